/*
 * Saves object trees through a settings store, loads them into fresh objects and checks the copy,
 * the written text and the logged warnings. Trees built in code travel through a file or a byte
 * array, while other tests write INI text by hand to show the loader forms of their own choosing.
 * Objects are owned through QObject parents, so freeing the root frees the rest. A saving store is
 * synchronized before its file is read back. The later tests probe the nesting limit from both
 * sides, where saving and loading must fail with a status.
 */
#include "testobjects.h"

#include "deepcopy.h"
#include "entityfiles.h"
#include "objecttreeserialization.h"
#include "qsettingsserializer.h"
#include "quintaroqsettingsserializer.h"

#include <logcapture.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Saves through the application store into a file and loads into a fresh
// object of the same class, with or without the read caches.
template<typename T>
std::unique_ptr<T> roundTrip(T *source, bool useCaches = true, QByteArray *text = nullptr)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tree.ini");
    {
        // The inner block ends the writing store before the reading one opens the same path, so
        // the load can draw on nothing but what reached the file.
        QuintaroQSettingsSerializer store(path, QSettingsSerializer::Options());
        saveObject(store, source);
        store.synchronize();
    }
    if (text) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        *text = file.readAll();
    }
    auto loaded = std::make_unique<T>();
    QSettingsSerializer::Options options = QSettingsSerializer::DontCreateFile;
    if (!useCaches)
        options |= QSettingsSerializer::DontUseCaches;
    QuintaroQSettingsSerializer store(path, options);
    loadObject(store, loaded.get());
    return loaded;
}

// Gives the properties values that are hard to carry through INI text. The object passed in
// becomes the parent of the created children, including those reachable through a variant, since a
// variant holding a pointer does not own it.
void fillEverything(RichObject &object)
{
    object.text = "text with \"quotes\", commas; = and \\ \n newline ünïcödé";
    object.number = -42;
    object.real = 2.718281828459045;
    object.flag = true;
    object.margins = QMargins(4, 0, 7, 1);
    object.color = QColor(84, 80, 80, 236);
    object.strings = QStringList{"one", "two, three"};
    object.date = QDate(2024, 2, 29);
    object.variant = 17;
    // Variant values other than text, text lists and colours read back as
    // text in application files, which structural equality tells apart.
    object.map = {{"name", "x"}, {"color", QColor(0, 0, 255)},
                  {"list", QVariant::fromValue(NWSerializableVariantList{"b", QVariant::fromValue(
                                                                                    new ExampleItem("deep", &object))})},
                  {"strings", QStringList{"p", "q"}}};
    object.list = {QVariant::fromValue(new ExampleItem("in list", &object)),
                   QVariant::fromValue(NWSerializableVariantMap{{"k", "v"}}), "3.5"};
    object.stringList = {"alpha", "", "gamma"};
    // A slash separates groups in a settings key, so a map key holding one has to be escaped to
    // stay a single name.
    object.stringMap = {{"key/with/slashes", "value"}, {"other", ""}};
    object.items = {new ExampleItem("first", &object), new ExampleItem("second", &object)};
    object.child = new ExampleItem("child", &object);
    // This may replace an options object that the caller set before. The old one stays a child of
    // the object and is freed with it.
    object.options = new ExampleOptions(&object);
    object.options->options = {{"targetName", "Finder"}, {"count", 2}};
}

} // namespace

TEST(ObjectTreeSerialization, TreesOfEveryPropertyKindCompareEqualAfterReload)
{
    // An invalid colour is stored as opaque black, and the USER options object
    // is always created on loading; the trees start with both.
    struct Case { const char *name; std::function<void(RichObject &)> fill; };
    const Case cases[] = {
        {"defaults", [](RichObject &) {}},
        {"everything", fillEverything},
        {"nested lists", [](RichObject &o) {
             // The item sits at index 0 of a list in a list in the outer list, so its path is
             // list/0/0/0 and two list types must be restored before it.
             o.list = {QVariant::fromValue(NWSerializableVariantList{
                 QVariant::fromValue(NWSerializableVariantList{QVariant::fromValue(new ExampleItem("x", &o))})})};
         }},
        {"twelve items", [](RichObject &o) {
             // Twelve items give the indexes 0 to 11. Sorted as text, "10" and "11" come before
             // "2", so the comparison fails unless the indexes are taken as numbers.
             for (int i = 0; i < 12; ++i)
                 o.items.append(new ExampleItem(QString::number(i), &o));
         }},
    };
    for (const Case &c : cases) {
        for (const bool caches : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (caches ? " with caches" : " without caches"));
            RichObject source;
            source.color = Qt::black;
            source.options = new ExampleOptions(&source);
            c.fill(source);
            const std::unique_ptr<RichObject> loaded = roundTrip(&source, caches);
            EXPECT_TRUE(objectsAreEqual(&source, loaded.get()));
            for (ExampleItem *item : loaded->items)
                EXPECT_EQ(item->parent(), loaded.get());
        }
    }
}

// One object carries properties that are left out, held as one value, flattened or read back as
// text. The file text shows how they were written and the loaded object what came back. The opaque
// child gets the full set of awkward values, so its nested form has to survive being escaped again
// inside a single value.
TEST(ObjectTreeSerialization, ClassInformationSteersTheWalk)
{
    SteeredObject source;
    source.transient = "not written";
    source.opaque = new RichObject(&source);
    fillEverything(*source.opaque);
    source.simple = {{"a", 1}, {"b", true}};
    source.zero = 0;
    source.flat = new ExampleItem("flat", &source);
    QByteArray text;
    const std::unique_ptr<SteeredObject> loaded = roundTrip(&source, true, &text);

    EXPECT_FALSE(text.contains("transient"));
    EXPECT_FALSE(text.contains("note=")) << "empty text left out";
    EXPECT_FALSE(text.contains("when=")) << "invalid date left out";
    EXPECT_FALSE(text.contains("nothing=")) << "null variant left out";
    EXPECT_TRUE(text.contains("zero=0")) << "0 is not empty";
    EXPECT_TRUE(text.contains("\nname=flat\n")) << "the flat child is written at its owner's path";
    EXPECT_TRUE(text.contains("\nopaque=\"@ByteArray(W0dlbmVyYWxd")) << text.constData();

    EXPECT_TRUE(loaded->transient.isEmpty());
    ASSERT_TRUE(loaded->opaque);
    EXPECT_EQ(loaded->opaque->parent(), loaded.get());
    EXPECT_TRUE(objectsAreEqual(source.opaque, loaded->opaque));

    // The number 1 and the bool true both come back as the text "1", so a simple map does not keep
    // them apart.
    EXPECT_EQ(loaded->simple.value("a"), QVariant(QString("1"))) << "simple maps read back as strings";
    EXPECT_EQ(loaded->simple.value("b"), QVariant(QString("1")));
    ASSERT_TRUE(loaded->flat);
    EXPECT_EQ(loaded->flat->name, "flat");
}

// The class information keeps transient out of the text on saving, as the test before shows, but
// it does not stop loading: a value found in the file is taken.
TEST(ObjectTreeSerialization, DisabledPropertyIsReadWhenTheStoreHoldsIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("steered.ini");
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("[General]\ntransient=from file\n");
    }
    SteeredObject object;
    QuintaroQSettingsSerializer store(path, QSettingsSerializer::DontCreateFile);
    loadObject(store, &object);
    EXPECT_EQ(object.transient, "from file");
}

TEST(ObjectTreeSerialization, SimpleMapWithComplexValueLeavesItOut)
{
    SteeredObject source;
    source.simple = {{"plain", "x"}, {"nested", QVariant::fromValue(NWSerializableVariantMap{{"a", 1}})}};
    LogCapture log;
    const std::unique_ptr<SteeredObject> loaded = roundTrip(&source);
    EXPECT_TRUE(log.contains("Warning: property marked as simple map contains complex value. Path: (\"simple\", "
                             "\"nested\")"));
    EXPECT_EQ(loaded->simple.keys(), QStringList{"plain"});
}

TEST(ObjectTreeSerialization, ObjectsWithoutPropertiesAndNullChildren)
{
    LogCapture log;
    EmptyObject empty;
    const std::unique_ptr<EmptyObject> loadedEmpty = roundTrip(&empty);
    EXPECT_TRUE(log.contains("Warning: trying to save object with no properties!"));
    EXPECT_TRUE(log.contains("Warning: trying to load object with no properties!"));

    RichObject source;
    source.setObjectName("not written");
    // Nulls write nothing, so the file holds items at 0 and 2. Loading fills the gap at 1 with a
    // null, as index 2 follows it, but nothing tells it of index 3, which gives a list of 3 from
    // one of 4.
    source.items = {new ExampleItem("a", &source), nullptr, new ExampleItem("c", &source), nullptr};
    QByteArray text;
    const std::unique_ptr<RichObject> loaded = roundTrip(&source, true, &text);
    EXPECT_FALSE(text.contains("child")) << "a null child writes nothing";
    EXPECT_FALSE(text.contains("not written"));
    ASSERT_EQ(loaded->items.size(), 3) << "null elements at the end are not restored";
    EXPECT_EQ(loaded->items.at(1), nullptr);
    EXPECT_EQ(loaded->items.at(2)->name, "c");
    EXPECT_EQ(loaded->child, nullptr);
    ASSERT_TRUE(loaded->options) << "a USER child is always created";
    EXPECT_EQ(loaded->options->parent(), loaded.get());
}

TEST(ObjectTreeSerialization, RootPathIsOneComponent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("rooted.ini");
    ExampleItem source("rooted");
    {
        QSettingsSerializer store(path, QSettingsSerializer::Options());
        // settings() bypasses the serializer's escaping, so the second group is spelled here in
        // its stored form. Saving under "two/words" replaces that group, stale key included, and
        // leaves the group outside alone.
        store.settings()->setValue("outside/name", "kept");
        store.settings()->setValue("two@QNfslash_words/stale", "removed");
        saveObject(store, &source, "two/words");
        store.synchronize();
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    // QSettings writes the @ in a section name as %40. Without escaping, the slash would have
    // split the path into a group two with a subgroup words.
    EXPECT_EQ(file.readAll(), "[outside]\nname=kept\n\n[two%40QNfslash_words]\nname=rooted\n");
    ExampleItem loaded;
    QSettingsSerializer store(path, QSettingsSerializer::DontCreateFile);
    loadObject(store, &loaded, "two/words");
    EXPECT_EQ(loaded.name, "rooted");
}

TEST(ObjectTreeSerialization, SkippedPropertiesOfTheRoot)
{
    RichObject source;
    source.text = "skipped";
    source.number = 5;
    source.child = new ExampleItem("text", &source);
    QTemporaryDir dir;
    const QString path = dir.filePath("skip.ini");
    {
        QuintaroQSettingsSerializer store(path, QSettingsSerializer::Options());
        saveObjectSkippingProperties(store, &source, {"text"});
        store.synchronize();
    }
    RichObject loaded;
    // The file holds the number 5, as saving skipped just text. Keeping 9 therefore shows that
    // loading left the property alone instead of resetting it.
    loaded.number = 9;
    QuintaroQSettingsSerializer store(path, QSettingsSerializer::DontCreateFile);
    loadObjectSkippingProperties(store, &loaded, {"number"});
    EXPECT_TRUE(loaded.text.isEmpty());
    EXPECT_EQ(loaded.number, 9);
    ASSERT_TRUE(loaded.child);
    EXPECT_EQ(loaded.child->name, "text");
}

TEST(ObjectTreeSerialization, ByteFormRoundTripsAndLeavesNoFile)
{
    RichObject source;
    fillEverything(source);
    const QByteArray bytes = serializeObjectToByteArray(&source);
    EXPECT_TRUE(bytes.contains("\nvariant=17\nvariant__type=int\n"));
    RichObject loaded;
    deserializeObjectFromByteArray(&loaded, bytes);
    EXPECT_TRUE(objectsAreEqual(&source, &loaded));

    NWSerializableVariantMap typedValues{{"pauseTime", 250}, {"flag", true}, {"real", 0.25}, {"one", QStringList{"x"}}};
    source.map = typedValues;
    deserializeObjectFromByteArray(&loaded, serializeObjectToByteArray(&source));
    EXPECT_EQ(loaded.map, typedValues) << "the byte form restores variant types";
    // Two variants of different types can compare equal after a conversion, so the types are
    // compared as well.
    for (const QString &key : typedValues.keys())
        EXPECT_EQ(loaded.map.value(key).userType(), typedValues.value(key).userType()) << key.toStdString();

    const QString prefix = QCoreApplication::applicationName() + "-";
    // Hidden entries are searched too. The test makes no QTemporaryDir, whose default name starts
    // with the application name and would be found here.
    const QStringList left = QDir(QDir::tempPath()).entryList({prefix + "*"}, QDir::AllEntries | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
}

// A type name in the file decides which class is created in an untyped list, so it must name a
// model class. The four entries try a registered foreign class, plain QObject, a model class and
// int. Index 2 is accepted, and the list ends there with a size of 3.
TEST(ObjectTreeSerialization, RecordedTypesCreateOnlyModelClassesThatFit)
{
    // Registration makes the name known to the meta type system, so the refusal below rests on the
    // class and not on an unknown name.
    qRegisterMetaType<ForeignObject *>();
    QTemporaryDir dir;
    const QString path = dir.filePath("hostile.ini");
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("[list]\n0\\__objectType=ForeignObject\n0\\name=evil\n1\\__objectType=QObject\n1\\x=1\n"
                   "2\\__objectType=ExampleItem\n2\\name=fine\n3\\__objectType=int\n3\\x=1\n"
                   "[items]\n0\\name=typed\n0\\__objectType=ForeignObject\n");
    }
    RichObject object;
    LogCapture log;
    QuintaroQSettingsSerializer store(path, QSettingsSerializer::DontCreateFile);
    loadObject(store, &object);
    EXPECT_EQ(object.findChildren<ForeignObject *>().size(), 0);
    EXPECT_EQ(object.list.size(), 3);
    ASSERT_TRUE(object.list.value(2).value<ExampleItem *>());
    EXPECT_EQ(object.list.value(2).value<ExampleItem *>()->name, "fine");
    ASSERT_EQ(object.items.size(), 1);
    EXPECT_EQ(object.items.at(0)->name, "typed") << "typed lists create their element class";
}

TEST(ObjectTreeSerialization, DeepNestingIsBounded)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("deep.ini");
    {
        QByteArray text = "[list]\n";
        QByteArray prefix;
        // The passes write 0\__objectType, then 0\0\__objectType, and so on, as the prefix grows
        // by one index a pass. The leaf ends up behind 400 nested lists, a number that has to stay
        // above maximumTreeDepth for the test to hold.
        for (int depth = 0; depth < 400; ++depth) {
            text += prefix + "0\\__objectType=NWSerializableVariantList\n";
            prefix += "0\\";
        }
        text += prefix + "0=leaf\n";
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }
    LogCapture log;
    for (const QSettingsSerializer::Options options :
         {QSettingsSerializer::Options(QSettingsSerializer::DontCreateFile),
          QSettingsSerializer::DontCreateFile | QSettingsSerializer::DontUseCaches}) {
        // Nothing of a tree past the bound is loaded, and the store fails.
        RichObject object;
        object.text = "untouched";
        QuintaroQSettingsSerializer store(path, options);
        loadObject(store, &object);
        EXPECT_EQ(store.status(), InvalidData);
        EXPECT_EQ(object.text, "untouched");
        // The top list may keep one element here, whereas loadObjectFromFile() below must leave it
        // empty.
        EXPECT_LE(object.list.size(), 1);
    }
    RichObject object;
    EXPECT_EQ(loadObjectFromFile(path, &object), InvalidData);
    EXPECT_TRUE(object.list.isEmpty());
    EXPECT_FALSE(log.messages().filter("Error: object tree nested too deeply").isEmpty());
}

// The object holds itself in its map, so a walk without a bound would not end. Both ways of saving
// must report the failure and leave nothing behind: the byte array stays empty and no file
// appears.
TEST(ObjectTreeSerialization, CyclicTreesFailAtTheDepthBound)
{
    RichObject object;
    object.map.insert("self", QVariant::fromValue<QObject *>(&object));
    LogCapture log;
    QByteArray bytes;
    EXPECT_EQ(serializeQuintaroObjectToByteArray(&object, bytes), InvalidData);
    EXPECT_TRUE(bytes.isEmpty());
    QTemporaryDir dir;
    EXPECT_EQ(saveObjectToFile(dir.filePath("cycle.qnmenu"), &object), InvalidData);
    EXPECT_FALSE(QFile::exists(dir.filePath("cycle.qnmenu")));
    EXPECT_FALSE(log.messages().filter("nested too deeply").isEmpty());

}

TEST(ObjectTreeSerialization, TreesUpToTheBoundRoundTripAndDeeperOnesFail)
{
    // Lists nested `levels` deep below "list", a value in the innermost.
    const auto nested = [](int levels) {
        // One level is {"leaf"} itself, and each pass of the loop wraps the list once: three
        // levels give a leaf at 0/0/0 below "list".
        NWSerializableVariantList list{"leaf"};
        for (int i = 1; i < levels; ++i)
            list = NWSerializableVariantList{QVariant::fromValue(list)};
        return list;
    };
    LogCapture log;
    RichObject inside;
    inside.list = nested(maximumTreeDepth);
    QByteArray bytes;
    ASSERT_EQ(serializeQuintaroObjectToByteArray(&inside, bytes), NoError);
    RichObject loaded;
    EXPECT_EQ(deserializeQuintaroObjectFromByteArray(&loaded, bytes, false), NoError);
    QByteArray again;
    EXPECT_EQ(serializeQuintaroObjectToByteArray(&loaded, again), NoError);
    EXPECT_EQ(again, bytes);
    // With N lists there are N indexes on the way to the leaf. The last is the key itself, so N -
    // 1 of them appear as prefixes.
    EXPECT_TRUE(bytes.contains(QByteArray("0\\").repeated(maximumTreeDepth - 1) + "0=leaf"));

    RichObject past;
    past.list = nested(maximumTreeDepth + 1);
    EXPECT_EQ(serializeQuintaroObjectToByteArray(&past, bytes), InvalidData);
    // The same tree written by hand fails to load.
    QByteArray text = "[list]\n";
    // The group [list] is the first level and each type line adds one, which makes
    // maximumTreeDepth + 1 lists. The innermost stays empty, so the depth of the lists counts even
    // without a value inside.
    for (int depth = 1; depth <= maximumTreeDepth; ++depth)
        text += QByteArray("0\\").repeated(depth) + "__objectType=NWSerializableVariantList\n";
    RichObject refused;
    EXPECT_EQ(deserializeQuintaroObjectFromByteArray(&refused, text, false), InvalidData);
    EXPECT_TRUE(refused.list.isEmpty());
}
