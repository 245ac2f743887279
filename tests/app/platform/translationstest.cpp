#include "desktoptest.h"

#include "propertylist.h"
#include "translationmapping.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

class TranslationsTest : public DesktopTest
{
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        loadFixture("applications.json");
    }
};

QSet<QString> set(std::initializer_list<const char *> texts)
{
    QSet<QString> s;
    for (const char *t : texts)
        s.insert(QString::fromUtf8(t));
    return s;
}

bool copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo &entry : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = to + "/" + entry.fileName();
        if (entry.isDir() ? !copyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

} // namespace

TEST_F(TranslationsTest, TranslationsOfApplicationTexts)
{
    const QString app = "/Applications/TextEdit.app";
    struct Case { const char *text; QSet<QString> expected; };
    const Case cases[] = {
        {"Nowhere", set({"Nowhere"})},
        {"Save", set({"Save", "Sichern"})},
        {"save", set({"save", "sichern"})},
        {"Save As…", set({"Save As…", "Sichern unter …"})},
        // Line breaks are blanks on both sides; the query itself comes back unchanged.
        {"Two\nLines", set({"Two\nLines", "Two Lines", "Zwei Zeilen"})},
        // One value under two keys in two files: the counterparts of both.
        {"Open", set({"Open", "Öffnen", "Öffnen …"})},
        // Nested framework and plug-in bundles.
        {"Font", set({"Font", "Schrift"})},
        {"Share", set({"Share", "Teilen"})},
        // The system's accessibility texts win over the application's own.
        {"button", set({"button", "Taste"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(translationsOfStringForAppAtPath(QString::fromUtf8(c.text), app), c.expected);
    }
    EXPECT_EQ(translationsOfStringForApplicationWithID("Save", "com.apple.TextEdit"), set({"Save", "Sichern"}));
    EXPECT_EQ(findTranslationsOfStringForApplicationWithID("Save", "com.apple.TextEdit"), set({"Save", "Sichern"}));
    EXPECT_EQ(translationsOfStringForProcess("Save", 201), set({"Save", "Sichern"}));
    EXPECT_EQ(translationsOfStringForProcess("Save", 99999), set({"Save"})) << "no such process";
}

TEST_F(TranslationsTest, AnswersComeFromTheCacheOfTheBundlePath)
{
    QTemporaryDir root;
    ASSERT_TRUE(copyTree(testDataPath("platform/desktop"), root.path()));
    desktop.setBundleRoot(root.path());
    const QString app = "/Applications/TextEdit.app";
    const QString copied = "/Applications/CacheProbe.app";
    ASSERT_TRUE(copyTree(root.path() + app, root.path() + copied));
    EXPECT_EQ(translationsOfStringForAppAtPath("Font", copied), set({"Font", "Schrift"}));

    // A bundle added afterwards is not seen: the mapping of the path stays.
    const QString extra = root.path() + copied + "/Contents/Frameworks/Extra.framework/Resources/";
    QDir().mkpath(extra + "en.lproj");
    QDir().mkpath(extra + "de.lproj");
    QFile en(extra + "en.lproj/Extra.strings"), de(extra + "de.lproj/Extra.strings");
    ASSERT_TRUE(en.open(QIODevice::WriteOnly) && de.open(QIODevice::WriteOnly));
    en.write("\"FONT\" = \"Font\";\n\"NEW\" = \"New\";\n");
    de.write("\"FONT\" = \"Zeichensatz\";\n\"NEW\" = \"Neu\";\n");
    en.close();
    de.close();
    EXPECT_EQ(translationsOfStringForAppAtPath("Font", copied), set({"Font", "Schrift"}));
    EXPECT_EQ(translationsOfStringForAppAtPath("New", copied), set({"New"}));
}

TEST_F(TranslationsTest, MissingBundleIsReportedOnce)
{
    LogCapture log;
    EXPECT_EQ(translationsOfStringForBundleAtPath("Save", "/Applications/Gone.app"), QSet<QString>());
    EXPECT_EQ(translationsOfStringForAppAtPath("Save", "/Applications/Gone.app"), set({"Save"}));
    EXPECT_EQ(countContaining(log, "Error: failed to create translation mapping for bundle at path: /Applications/Gone.app"), 1);
}

TEST_F(TranslationsTest, LocationsOfAText)
{
    auto mapping = TranslationMapping::translationMappingForBundleAtPath("/Applications/TextEdit.app");
    const QList<TranslationLocation> locations = mapping->findFileAndKeyForString("Open");
    ASSERT_EQ(locations.size(), 2);
    QStringList files;
    for (const TranslationLocation &l : locations) {
        EXPECT_EQ(l.locale, "en");
        EXPECT_EQ(l.bundlePath, "/Applications/TextEdit.app");
        files << l.file + ":" + l.key;
    }
    files.sort();
    EXPECT_EQ(files, (QStringList{"Localizable.strings:OPEN", "Menus/Menu.strings:OPEN_MENU"}));
    // Only text values are kept (a bare word is text); an unreadable table stays empty.
    const auto &en = mapping->allStrings().value("en").value("/Applications/TextEdit.app");
    EXPECT_EQ(en.value("Menus/Menu.strings").keys(), (QStringList{"COUNT", "OPEN_MENU"}));
    EXPECT_TRUE(mapping->allStrings().value("fr").value("/Applications/TextEdit.app")
                    .value("Localizable.strings").isEmpty());
    EXPECT_EQ(TranslationMapping::normalizeString(QString::fromUtf8("a\n b\t\u00a0c")), QString::fromUtf8("a  b  c"));
}

TEST(PropertyList, HostileAndOddInputs)
{
    struct Case { const char *name; QByteArray data; bool valid; };
    const Case cases[] = {
        {"empty", "", true},
        {"unterminated string", "\"a\" = \"b", false},
        {"missing semicolon", "\"a\" = \"b\"", false},
        {"deep nesting", QByteArray(5000, '{'), false},
        {"deep arrays", "\"a\" = " + QByteArray(5000, '(') + ";", false},
        {"binary", "bplist00\x01\x02", false},
        {"bad xml", "<?xml version=\"1.0\"?><plist><dict><key>a</key>", false},
        {"braced table", "{ \"a\" = \"b\"; c = d; }", true},
        {"escapes", "\"a\" = \"\\\"q\\\"\\t\\U00e9\";", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PropertyList::parse(c.data).isValid(), c.valid);
    }
    EXPECT_EQ(PropertyList::parse("\"a\" = \"\\\"q\\\"\\t\\U00e9\";").toMap().value("a").toString(),
              QString::fromUtf8("\"q\"\té"));
}

TEST_F(TranslationsTest, NestedBundleLoopEnds)
{
    QTemporaryDir root;
    desktop.setBundleRoot(root.path());
    const QString bundle = root.path() + "/Applications/Loop.app/Contents";
    QDir().mkpath(bundle + "/Resources/en.lproj");
    QDir().mkpath(bundle + "/Frameworks");
    QFile strings(bundle + "/Resources/en.lproj/L.strings");
    ASSERT_TRUE(strings.open(QIODevice::WriteOnly));
    strings.write("\"K\" = \"Loop text\";\n");
    strings.close();
    // A framework that is the application itself again.
    ASSERT_TRUE(QFile::link(root.path() + "/Applications/Loop.app", bundle + "/Frameworks/Self.framework"));
    EXPECT_EQ(translationsOfStringForAppAtPath("Loop text", "/Applications/Loop.app"), set({"Loop text"}));
}
