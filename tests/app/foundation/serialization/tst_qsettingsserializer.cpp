/*
 * Pins down the text that the settings stores write and the values they read from it, down to
 * bytes, log messages and status codes. Some tests save objects and compare text, others write INI
 * text themselves and question the store about single paths. A store can answer from a cache, from
 * the groups directly or from text held in memory, and the same questions are put to these routes
 * to show that they agree. A file store builds its cache in preReadOperation(), so tests that
 * depend on the cache call that first.
 */
#include "testobjects.h"

#include "entityfiles.h"
#include "objecttreeserialization.h"
#include "qsettingsserializer.h"
#include "quintaroqsettingsserializer.h"

#include <logcapture.h>
#include <ordinaryfileaccess.h>
#include <testdata.h>

#include <QDir>
#include <QFile>
#include <QPoint>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// These values match both worked-example files in the test data. A value changed here has to be
// changed in both of them, and in the checks of WorkedExampleReadsBack.
void fillWorkedExample(ExampleObject &object)
{
    object.title = "Demo";
    object.count = 3;
    object.enabled = true;
    object.extra = true;
    object.margins = QMargins(1, 2, 3, 4);
    object.items = {QVariant::fromValue(new ExampleItem("first", &object)),
                    QVariant::fromValue(new ExampleItem("second", &object))};
    object.labels = {{"a/b", "one"}, {"z", "two"}};
}

// Saves into a file of its own and returns the raw bytes. The block ends the store before the file
// is read. The store class is a parameter so that the same object can be written by the base store
// and by the application store.
template<typename Store>
QByteArray savedText(QObject *object, QSettingsSerializer::Options options)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tree.ini");
    {
        Store store(path, options);
        saveObject(store, object);
        store.synchronize();
    }
    return readFile(path);
}

} // namespace

// Two forms exist: the application store writes no variant types here, while the base store with
// StoreVariantTypes does. The byte array functions must give the same bytes as the files,
// serializeObjectToByteArray() the typed form and serializeQuintaroObjectToByteArray() the untyped
// one.
TEST(QSettingsSerializer, WorkedExampleIsByteExact)
{
    ExampleObject object;
    fillWorkedExample(object);
    EXPECT_EQ(savedText<QuintaroQSettingsSerializer>(&object, {}),
              readFile(testDataPath("serialization/worked-example.ini")));
    EXPECT_EQ(savedText<QSettingsSerializer>(&object, QSettingsSerializer::StoreVariantTypes),
              readFile(testDataPath("serialization/worked-example-typed.ini")));
    EXPECT_EQ(serializeObjectToByteArray(&object), readFile(testDataPath("serialization/worked-example-typed.ini")));

    QByteArray clipboard;
    EXPECT_EQ(serializeQuintaroObjectToByteArray(&object, clipboard), NoError);
    EXPECT_EQ(clipboard, readFile(testDataPath("serialization/worked-example.ini")));
}

TEST(QSettingsSerializer, WorkedExampleReadsBack)
{
    for (const char *file : {"serialization/worked-example.ini", "serialization/worked-example-typed.ini"}) {
        SCOPED_TRACE(file);
        ExampleObject object;
        QSettingsSerializer::Options options = QSettingsSerializer::DontCreateFile;
        // The option must fit the file: with it, a variant without a saved type logs an error on
        // reading, as TypeRestoration shows.
        if (QByteArray(file).contains("typed"))
            options |= QSettingsSerializer::StoreVariantTypes;
        QuintaroQSettingsSerializer store(testDataPath(file), options);
        loadObject(store, &object);
        EXPECT_EQ(store.status(), NoError);
        EXPECT_EQ(object.title, "Demo");
        EXPECT_EQ(object.count, 3);
        EXPECT_TRUE(object.enabled);
        // The untyped file gives the text "1" and the typed one a bool, so the check converts
        // before it compares.
        EXPECT_EQ(object.extra.toBool(), true);
        EXPECT_EQ(object.margins, QMargins(1, 2, 3, 4));
        ASSERT_EQ(object.items.size(), 2);
        ExampleItem *second = object.items.at(1).value<ExampleItem *>();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->name, "second");
        EXPECT_EQ(second->parent(), &object);
        EXPECT_EQ(object.labels, (NWSerializableStringMap{{"a/b", "one"}, {"z", "two"}}));
    }
}

TEST(QSettingsSerializer, PathQuestionsWithAndWithoutCache)
{
    const QString path = testDataPath("serialization/worked-example.ini");
    // Mode 0 questions text held in memory, mode 1 the file through the cache and mode 2 the file
    // without it. The answers below are the same for the three, except for builtCache().
    for (const int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        const bool cached = mode != 2;
        QSettingsSerializer fileStore(path, cached ? QSettingsSerializer::DontCreateFile
                                                   : QSettingsSerializer::DontCreateFile
                                                       | QSettingsSerializer::DontUseCaches);
        // Mode 0 reads the text in memory.
        QSettingsSerializer inMemory(QSettingsSerializer::DontCreateFile);
        if (mode == 0) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            ASSERT_EQ(inMemory.readIniText(file.readAll()), 0);
            ASSERT_TRUE(inMemory.holdsTextInMemory());
        }
        QSettingsSerializer &store = mode == 0 ? inMemory : fileStore;
        store.preReadOperation(QString());
        EXPECT_EQ(store.builtCache(), cached);
        EXPECT_TRUE(store.itemAtPathIsObjectOrStructure({"items", "0"}));
        EXPECT_FALSE(store.itemAtPathIsObjectOrStructure({"items", "0", "name"}));
        EXPECT_TRUE(store.itemAtPathExists({"items", "0"}));
        EXPECT_TRUE(store.itemAtPathExists({"items", "0", "name"}));
        EXPECT_FALSE(store.itemAtPathExists({"items", "2"}));
        EXPECT_FALSE(store.itemAtPathExists({}));
        // Callers pass names unescaped, one component for each level: "a/b" here is a single key
        // below labels, stored as a@QNfslash_b.
        EXPECT_TRUE(store.itemAtPathExists({"labels", "a/b"}));
        EXPECT_EQ(store.childItemsAtPath({"items", "0"}), QStringList{"name"});
        EXPECT_EQ(store.childItemsAtPath({"labels"}), (QStringList{"a/b", "z"}));
        EXPECT_EQ(store.objectTypeAtPath({"items", "1"}), qMetaTypeId<ExampleItem *>());
        EXPECT_EQ(store.objectTypeAtPath({"items", "5"}), 0);
        EXPECT_EQ(store.readValue({"labels", "a/b"}, QMetaType::QString), QVariant("one"));
        // Margins are recognised from their stored form even when a variant is asked for, whereas
        // extra stays the text "1", as nothing in this file records that it was a bool.
        EXPECT_EQ(store.readValue({"margins"}, QMetaType::QVariant), QVariant::fromValue(QMargins(1, 2, 3, 4)));
        EXPECT_EQ(store.readValue({"extra"}, QMetaType::QVariant), QVariant("1"));
    }
}

// The cache is built in one pass over the sorted keys: groups whose names
// share a prefix with keys or other groups, escaped names and names that
// only a hand-edited file holds must answer as the groups themselves do.
TEST(QSettingsSerializer, CacheAnswersLikeTheGroupsForNamesSharingPrefixes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefixes.ini");
    {
        QSettings settings(path, QSettings::IniFormat);
        // The keys are chosen for their order. As '-' sorts before '/' and letters after it, the
        // keys around b come as b, b-c/y, b/q/r, b/x, ba/z: a foreign group cuts the key b off
        // from the group b. The names b and a/b are values and groups at once.
        for (const char *key : {"b/x", "b-c/y", "b", "ba/z", "b/q/r", "a!", "a/b/c", "a/b", "a@QNfslash_b/k",
                                "x__type/v", "x__type/__objectType", "@QNesc_@u@u/v", "list/0/name", "list/1/name",
                                "list/10/name", "list/2", "top"})
            settings.setValue(QString::fromLatin1(key), QStringLiteral("value"));
    }
    QSettingsSerializer fromFile(path, QSettingsSerializer::DontCreateFile);
    // The store without a cache asks the groups directly and serves as the measure for the two
    // cached ones.
    QSettingsSerializer plain(path, QSettingsSerializer::DontCreateFile | QSettingsSerializer::DontUseCaches);
    fromFile.preReadOperation(QString());
    ASSERT_TRUE(fromFile.builtCache());
    // The same text read in memory answers through its cache alone.
    QSettingsSerializer inMemory(QSettingsSerializer::DontCreateFile);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_EQ(inMemory.readIniText(file.readAll()), 0);
    ASSERT_TRUE(inMemory.holdsTextInMemory());
    for (QSettingsSerializer *store : {&fromFile, &inMemory}) {
    SCOPED_TRACE(store == &inMemory ? "in memory" : "from the file");
    QSettingsSerializer &cached = *store;

    const QList<QStringList> groups = {{},         {"b"},  {"b-c"},         {"ba"},         {"b", "q"},
                                       {"a"},      {"a", "b"}, {"a/b"},     {"list"},       {"list", "1"},
                                       {"missing"}, {"b", "x"}};
    for (const QStringList &group : groups) {
        SCOPED_TRACE(group.join('|').toStdString());
        QStringList fromCache = cached.childItemsAtPath(group);
        QStringList fromGroups = plain.childItemsAtPath(group);
        std::sort(fromCache.begin(), fromCache.end());
        std::sort(fromGroups.begin(), fromGroups.end());
        EXPECT_EQ(fromCache, fromGroups);
        for (const QString &item : fromGroups + QStringList{"q", "absent"}) {
            // Only the cache knows how these two names are stored (below).
            if (item == "x__type" || item == "__")
                continue;
            const QStringList itemPath = group + QStringList{item};
            EXPECT_EQ(cached.itemAtPathExists(itemPath), plain.itemAtPathExists(itemPath)) << item.toStdString();
            EXPECT_EQ(cached.itemAtPathIsObjectOrStructure(itemPath), plain.itemAtPathIsObjectOrStructure(itemPath))
                << item.toStdString();
            EXPECT_EQ(cached.readValue(itemPath, QMetaType::QString), plain.readValue(itemPath, QMetaType::QString))
                << item.toStdString();
        }
    }
    // Values come before groups in the cached order, so x precedes q although it sorts after it.
    EXPECT_EQ(cached.childItemsAtPath({"b"}), (QStringList{"x", "q"}));
    // The path a, b is a value and a group. Asked as a group it lists c, and not the k of the
    // separate name "a/b", which is checked next.
    EXPECT_EQ(cached.childItemsAtPath({"a", "b"}), QStringList{"c"});
    EXPECT_TRUE(cached.itemAtPathExists({"a/b", "k"}));
    // Names that escaping would write otherwise are found through the names
    // as stored, which only the cache knows.
    EXPECT_EQ(cached.childItemsAtPath({"x__type"}), QStringList{"v"});
    EXPECT_EQ(cached.readValue({"x__type", "v"}, QMetaType::QString), QVariant("value"));
    // The file holds this name as @QNesc_@u@u, which reads as two underscores.
    EXPECT_EQ(cached.childItemsAtPath({"__"}), QStringList{"v"});
    EXPECT_EQ(cached.readValue({"__", "v"}, QMetaType::QString), QVariant("value"));
    }
}

TEST(QSettingsSerializer, EscapingKeepsThePartBytesAndRoundTripsEveryName)
{
    struct Case { QString component; QString encoded; };
    // A slash or backslash becomes a mark. Text that already looks like a mark gets one more
    // underscore: @QNfslash_ is stored as @QNfslash__, so decoding does not turn it into a slash.
    const Case handled[] = {
        {"a/b", "a@QNfslash_b"},
        {"x\\y", "x@QNbslash_y"},
        {"@QNfslash_", "@QNfslash__"},
        {"@QNbslash__", "@QNbslash___"},
        {"plain", "plain"},
        {"0", "0"},
    };
    for (const Case &c : handled) {
        SCOPED_TRACE(c.component.toStdString());
        EXPECT_EQ(QSettingsSerializer::computeEncodedPathComponent(c.component), c.encoded);
        EXPECT_EQ(QSettingsSerializer::computeDecodedPathComponent(c.encoded), c.component);
    }
    // Names that the marks alone do not cover, such as an underscore right after a slash, a name
    // that ends like a companion key, or the empty name. By the marks alone "A/_B" would become
    // A@QNfslash__B, which is also what the literal name A@QNfslash_B would give, and decoding
    // could not tell the two apart.
    const QString unhandled[] = {"A/_B", "a\\_b", "speed__type", "__type", "__objectType", "", "@QNesc_x",
                                 "/_/_\\_", "@@", "a/__objectType", "a@QNfslash_type"};
    QSet<QString> encodings;
    for (const QString &component : unhandled) {
        SCOPED_TRACE(component.toStdString());
        const QString encoded = QSettingsSerializer::computeEncodedPathComponent(component);
        EXPECT_EQ(QSettingsSerializer::computeDecodedPathComponent(encoded), component);
        // A companion key carries the type of another item. A name encoded as one would be taken
        // for that type and lost as an entry.
        EXPECT_FALSE(QSettingsSerializer::isCompanionKeyName(encoded));
        EXPECT_FALSE(encoded.contains('/') || encoded.contains('\\') || encoded.isEmpty());
        encodings.insert(encoded);
    }
    // Two names with the same encoding would overwrite each other in the file, so the set must be
    // as large as the list.
    EXPECT_EQ(encodings.size(), int(std::size(unhandled)));
}

TEST(QSettingsSerializer, AwkwardNamesSaveAndLoadUnchanged)
{
    // speed stands next to speed__type because the type of the value speed would be stored under
    // just that name. General is the section that QSettings uses for keys without a group, and
    // several others hold characters that INI text gives a meaning.
    const QStringList names = {"A/_B", "a/b", "x\\y", "speed__type", "speed", "__objectType", "__type",
                               "", "General", "with space", "semi;colon=eq,comma", "50%", "ünï", "@at",
                               "@QNfslash_", "#hash", "[section]"};
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed);
        RichObject source;
        for (const QString &name : names) {
            source.map.insert(name, name + " value");
            source.stringMap.insert(name, name);
        }
        source.map.insert("nested", QVariant::fromValue(NWSerializableVariantMap{{"A/_B", 1}, {"__objectType", 2}}));
        QTemporaryDir dir;
        const QString path = dir.filePath("names.ini");
        {
            QuintaroQSettingsSerializer store(path, typed ? QSettingsSerializer::StoreVariantTypes
                                                          : QSettingsSerializer::Options());
            saveObject(store, &source);
            store.synchronize();
        }
        RichObject loaded;
        QuintaroQSettingsSerializer store(path, typed ? QSettingsSerializer::DontCreateFile
                                                            | QSettingsSerializer::StoreVariantTypes
                                                      : QSettingsSerializer::DontCreateFile);
        loadObject(store, &loaded);
        EXPECT_EQ(loaded.stringMap, source.stringMap);
        EXPECT_EQ(loaded.map.keys(), source.map.keys());
        for (const QString &name : names)
            EXPECT_EQ(loaded.map.value(name).toString(), name + " value") << name.toStdString();
        const NWSerializableVariantMap nested = loaded.map.value("nested").value<NWSerializableVariantMap>();
        EXPECT_EQ(nested.keys(), (QStringList{"A/_B", "__objectType"}));
    }
}

TEST(QSettingsSerializer, ValueFormsInTheFile)
{
    RichObject object;
    object.text = "@starts with at";
    object.margins = QMargins(-1, 2, -3, 4);
    object.variant = false;
    object.strings = QStringList{"a", "b"};
    object.real = 0.1;
    object.map.insert("flag", true);
    object.map.insert("color", QColor(1, 2, 3, 4));
    const QByteArray text = savedText<QuintaroQSettingsSerializer>(&object, {});
    // QSettings doubles a leading @ to tell text from its own forms such as @ByteArray(...).
    // Margins are handed over as text, @Margins(-1 2 -3 4), so they gain a second @ too.
    EXPECT_TRUE(text.contains("\ntext=@@starts with at\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nmargins=@@Margins(-1 2 -3 4)\n"));
    // A bool in a variant becomes 0 or 1 in this untyped form, but false with its type beside it
    // in the typed form below.
    EXPECT_TRUE(text.contains("\nvariant=0\n"));
    EXPECT_TRUE(text.contains("\nstrings=a, b\n"));
    EXPECT_TRUE(text.contains("\nreal=0.1\n"));
    EXPECT_TRUE(text.contains("\nflag=1\n"));
    // Colours keep their type even without StoreVariantTypes, since 1,2,3,4 alone would read back
    // as text. The quotes keep QSettings from splitting the value at its commas.
    EXPECT_TRUE(text.contains("\ncolor=\"1,2,3,4\"\ncolor__type=QColor\n"));
    EXPECT_TRUE(text.contains("\ncolor=\"0,0,0,255\"\n")) << "an invalid colour is written as opaque black";

    const QByteArray typed = savedText<QSettingsSerializer>(&object, QSettingsSerializer::StoreVariantTypes);
    EXPECT_TRUE(typed.contains("\nvariant=false\nvariant__type=bool\n")) << typed.constData();
    // A property declared as text needs no type key, as its type is known from the class.
    EXPECT_FALSE(typed.contains("text__type"));
    object.variant = QVariant();
    const QByteArray invalid = savedText<QSettingsSerializer>(&object, QSettingsSerializer::StoreVariantTypes);
    EXPECT_TRUE(invalid.contains("\nvariant=@Invalid()\nvariant__type=\n")) << invalid.constData();
}

TEST(QSettingsSerializer, TypeRestoration)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("typed.ini");
    // The file combines a fitting type, an unknown type, a missing type, and margins with and
    // without negative numbers. QSettings reads a leading @@ as @, which is why the log names
    // @Margins.
    writeFile(path, "[General]\nextra=true\nextra__type=bool\nodd=true\nodd__type=NoSuchType\nbare=3\n"
                    "margins=@@Margins(-1 -2 3 4)\nmargins__type=QMargins\npositive=@@Margins(1 2 3 4)\n");
    QSettingsSerializer store(path, QSettingsSerializer::DontCreateFile | QSettingsSerializer::StoreVariantTypes);
    LogCapture log;
    EXPECT_EQ(store.readValue({"extra"}, QMetaType::QVariant), QVariant(true));
    // An unknown type does not cost the value: the stored text is returned and the error logged.
    // The same goes for bare, which has no type key.
    EXPECT_EQ(store.readValue({"odd"}, QMetaType::QVariant), QVariant("true"));
    EXPECT_TRUE(log.contains("Error: unknown or invalid saved type: \"NoSuchType\" ...for setting at path: \"odd\""));
    EXPECT_EQ(store.readValue({"bare"}, QMetaType::QVariant), QVariant("3"));
    EXPECT_TRUE(log.contains("Error: no saved type for setting at path: \"bare\""));
    // A negative margin does not match the stored form: zero margins.
    EXPECT_EQ(store.readValue({"margins"}, QMetaType::QVariant), QVariant::fromValue(QMargins()));
    EXPECT_EQ(store.readValue({"margins"}, qMetaTypeId<QMargins>()), QVariant::fromValue(QMargins()));
    EXPECT_TRUE(log.contains("Error: invalid Margins value when parsing using QSettingsSerializer: \"@Margins(-1 -2 3 4)\""));
    EXPECT_EQ(store.readValue({"positive"}, qMetaTypeId<QMargins>()), QVariant::fromValue(QMargins(1, 2, 3, 4)));
    // What a missing key gives depends on the type asked for: zero margins for the declared type,
    // but an invalid variant where the caller wants a variant.
    EXPECT_EQ(store.readValue({"missing"}, qMetaTypeId<QMargins>()), QVariant::fromValue(QMargins()));
    EXPECT_FALSE(store.readValue({"missing"}, QMetaType::QVariant).isValid());
}

TEST(QSettingsSerializer, ColoursMenuColoursAndPixmaps)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("colours.ini");
    // A colour needs four numbers. Quoted, they reach the store as one text; bare, QSettings
    // splits them at the commas into a list, and both must give the same colour. With three or
    // five numbers the result is invalid.
    writeFile(path, "[General]\nthree=\"1,2,3\"\nfour=\"1,2,3,4\"\nbare=1,2,3,4\nfive=\"1,2,3,4,1\"\nempty=@ByteArray()\n"
                    "junk=@ByteArray(!!!!)\nnotpng=@ByteArray(aGVsbG8=)\n");
    QuintaroQSettingsSerializer store(path, QSettingsSerializer::DontCreateFile);
    LogCapture log;
    EXPECT_EQ(store.readValue({"four"}, QMetaType::QColor), QVariant(QColor(1, 2, 3, 4)));
    EXPECT_EQ(store.readValue({"bare"}, QMetaType::QColor), QVariant(QColor(1, 2, 3, 4)));
    EXPECT_FALSE(store.readValue({"three"}, QMetaType::QColor).isValid());
    EXPECT_TRUE(log.contains("Error: invalid color data at: \"three\""));
    EXPECT_FALSE(store.readValue({"five"}, QMetaType::QColor).isValid());
    EXPECT_EQ(store.readValue({"four"}, QMetaType::QString), QVariant("1,2,3,4"));

    log.clear();
    // An empty or missing pixmap is a normal state and gives a null pixmap without a message.
    // Content that is no base64, or base64 whose bytes are no image, also gives a null pixmap, but
    // with an error that names the path.
    EXPECT_TRUE(store.readValue({"empty"}, QMetaType::QPixmap).value<QPixmap>().isNull());
    EXPECT_TRUE(store.readValue({"missing"}, QMetaType::QPixmap).value<QPixmap>().isNull());
    EXPECT_TRUE(log.messages().isEmpty());
    EXPECT_TRUE(store.readValue({"junk"}, QMetaType::QPixmap).value<QPixmap>().isNull());
    EXPECT_TRUE(log.contains("Error: invalid base64 pixmap data at: \"junk\""));
    EXPECT_TRUE(store.readValue({"notpng"}, QMetaType::QPixmap).value<QPixmap>().isNull());
    EXPECT_TRUE(log.contains("Error: failed to read pixmap value at: \"notpng\""));
}

// Encoded images are reused between saves: a pixmap painted on, or filled,
// after a save must be written with its new pixels.
TEST(QSettingsSerializer, PixmapChangedAfterASaveIsWrittenAnew)
{
    PixmapObject object;
    object.pixmap = QPixmap(8, 8);
    object.pixmap.fill(Qt::red);
    const QByteArray red = savedText<QuintaroQSettingsSerializer>(&object, {});
    EXPECT_EQ(savedText<QuintaroQSettingsSerializer>(&object, {}), red);

    {
        // The painter ends with this block, so the drawing is finished before the pixmap is saved.
        QPainter painter(&object.pixmap);
        painter.fillRect(0, 0, 4, 4, Qt::blue);
    }
    const QByteArray painted = savedText<QuintaroQSettingsSerializer>(&object, {});
    EXPECT_NE(painted, red);
    PixmapObject fresh;
    // A pixmap made from the image has no earlier save behind it, so equal text proves that the
    // painted pixels were encoded, and not just that something changed.
    fresh.pixmap = QPixmap::fromImage(object.pixmap.toImage());
    EXPECT_EQ(savedText<QuintaroQSettingsSerializer>(&fresh, {}), painted);

    object.pixmap.fill(Qt::red);
    EXPECT_EQ(savedText<QuintaroQSettingsSerializer>(&object, {}), red);
}

TEST(QSettingsSerializer, ColoursAndPixmapsInVariantsComeBackAsThemselves)
{
    PixmapObject source;
    QPixmap pixmap(4, 3);
    pixmap.fill(QColor(10, 20, 30));
    source.pixmap = pixmap;
    source.map = {{"color", QColor(0, 0, 255)}, {"image", pixmap}};
    QByteArray bytes;
    ASSERT_EQ(serializeQuintaroObjectToByteArray(&source, bytes), NoError);
    // QSettings quotes a value that contains an equals sign, and base64 text may end in one or two
    // of them depending on its length. Either spelling is right.
    EXPECT_TRUE(bytes.contains("\npixmap=@ByteArray(iVBORw0KGgo") || bytes.contains("\npixmap=\"@ByteArray(iVBORw0KGgo"));
    EXPECT_TRUE(bytes.contains("\ncolor__type=QColor\n"));
    EXPECT_TRUE(bytes.contains("\nimage__type=QPixmap\n"));
    PixmapObject loaded;
    ASSERT_EQ(deserializeQuintaroObjectFromByteArray(&loaded, bytes, false), NoError);
    EXPECT_EQ(loaded.pixmap.toImage(), pixmap.toImage());
    const NWSerializableVariantMap map = loaded.map;
    EXPECT_EQ(map.value("color"), QVariant(QColor(0, 0, 255)));
    EXPECT_EQ(map.value("image").value<QPixmap>().toImage(), pixmap.toImage());

    PixmapObject empty;
    ASSERT_EQ(serializeQuintaroObjectToByteArray(&empty, bytes), NoError);
    EXPECT_TRUE(bytes.contains("pixmap=@ByteArray()\n")) << bytes.constData();
}

TEST(QSettingsSerializer, MissingFileIsNotCreated)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("missing.ini");
    QSettingsSerializer store(path, QSettingsSerializer::DontCreateFile);
    EXPECT_EQ(store.status(), FileNotFound);
    EXPECT_FALSE(store.itemAtPathExists({"a"}));
    ExampleObject object;
    loadObject(store, &object);
    store.synchronize();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(QSettingsSerializer, ListItemsThatAreNoIndexesAreSkipped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.ini");
    // 0 and 1 are usable indexes, x is no number, and -1 and 2000000 lie outside the accepted
    // range. The list must come out with two elements, not stretched with empty ones to reach the
    // large index.
    writeFile(path, "[stringList]\n0=a\n1=b\nx=c\n-1=d\n2000000=e\n");
    RichObject object;
    QSettingsSerializer store(path, QSettingsSerializer::DontCreateFile);
    LogCapture log;
    loadObject(store, &object);
    EXPECT_EQ(object.stringList, (NWSerializableStringList{"a", "b"}));
    EXPECT_EQ(log.count("Warning: non-integer list index at: (\"stringList\")"), 1);
    // Told once for the list, however many items are out of range.
    EXPECT_EQ(log.count("Warning: list index out of range at: (\"stringList\")"), 1);
    EXPECT_EQ(log.messages().filter("refused list index").size(), 0);
}

// For every user, root included: a folder in the file's place, and a file
// without read permission.
TEST(QSettingsSerializer, StatusOfUnreadableFile)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("folder.ini");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString locked = dir.filePath("locked.ini");
    writeFile(locked, "[General]\na=1\n");
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    // The missing read permission stops an ordinary user, but root passes over permissions, so
    // this object stays in scope for the rest of the test. The assertion after it makes sure that
    // the file really cannot be opened, as the status would prove nothing otherwise.
    OrdinaryFileAccess asAUser;
    ASSERT_FALSE(QFile(locked).open(QIODevice::ReadOnly));
    for (const QString &path : {folder, locked}) {
        SCOPED_TRACE(path.toStdString());
        QSettingsSerializer store(path, QSettingsSerializer::DontCreateFile);
        EXPECT_EQ(store.status(), AccessDenied);
    }
}

// Names are given for object classes, without the asterisk of the pointer type, and for
// serializable structures. QString is neither, so it gives an empty name and an error.
TEST(QSettingsSerializer, ObjectTypeNames)
{
    LogCapture log;
    EXPECT_EQ(objectTypeNameForMetaTypeId(qMetaTypeId<ExampleItem *>()), "ExampleItem");
    EXPECT_EQ(objectTypeNameForMetaTypeId(qMetaTypeId<NWSerializableVariantMap>()), "NWSerializableVariantMap");
    EXPECT_EQ(objectTypeNameForMetaTypeId(QMetaType::QString), "");
    EXPECT_TRUE(log.contains("Error: tried to get type name for a value that is neither an object nor a "
                             "serializable structure: QString"));
}

// Text with forms that only QSettings reads is read by QSettings, from a
// private file that goes with the store.
TEST(QSettingsSerializer, TextInMemoryLeavesOddFormsToQSettings)
{
    QSettingsSerializer odd(QSettingsSerializer::DontCreateFile);
    // An "@" form that QSettings reads loosely.
    ASSERT_EQ(odd.readIniText("k=a;b\nloose=@Point(1  2)\npoint=@Point(1 2)\n"), 0);
    EXPECT_FALSE(odd.holdsTextInMemory());
    odd.preReadOperation(QString());
    EXPECT_EQ(odd.readValue({"k"}, QMetaType::QString), QVariant("a"));
    EXPECT_EQ(odd.readValue({"point"}, QMetaType::QVariant), QVariant(QPoint(1, 2)));
    EXPECT_EQ(odd.status(), 0);

    // Text that QSettings would find badly formed is refused as such before
    // QSettings holds it.
    QSettingsSerializer garbage(QSettingsSerializer::DontCreateFile);
    // A result other than 0 reports the refusal. The text still counts as held in memory, as it
    // was not handed to QSettings.
    EXPECT_EQ(garbage.readIniText("[General]\nno equals sign\n"), 3);
    EXPECT_TRUE(garbage.holdsTextInMemory());

    // Writing: a value that only QSettings writes takes the whole text there.
    QSettingsSerializer written{QSettingsSerializer::Options()};
    // The point goes in first and moves the store to QSettings, and name has to follow it there.
    // The text comes out sorted, with name ahead of point.
    written.writeValue({"point"}, QPoint(1, 2), QMetaType::QPoint);
    written.writeValue({"name"}, "x", QMetaType::QString);
    QByteArray text;
    EXPECT_EQ(written.iniText(text), 0);
    EXPECT_EQ(text, "[General]\nname=x\npoint=@Point(1 2)\n");
}
