/*
 * Checks how a text leads to its counterparts in other languages: in application bundles with
 * strings tables, for Linux applications with .desktop entries and catalogues, and in the index of
 * the desktop's standard texts. Much of the test data is built here: moCatalogue and qmCatalogue
 * lay out a catalogue's bytes, writeFile puts them where the look-up searches, and the damaged
 * variants patch fixed positions in that layout. Application look-ups return the query along with
 * what they found, while StandardTexts returns an empty set for an unknown text. A bundle's
 * mapping is cached by its path, so its files must exist before the first look-up.
 */
#include "desktoptest.h"

#include "applicationcatalogues.h"
#include "propertylist.h"
#include "standardtexts.h"
#include "translationmapping.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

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

// Stops at the first entry that cannot be copied and leaves what was copied so far. QFile::copy
// does not overwrite, so a file that already exists in the target counts as a failure.
bool copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir source(from);
    // Without NoDotAndDotDot the recursion would enter the folder itself and its parent and not
    // end.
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
    // The query is part of each expected set, even when nothing else is found. A query in lower
    // case gets its counterpart in lower case too: "save" leads to "sichern", though the table's
    // text is "Sichern".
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
    // Bundle identifier and process id lead to the same answer as the path does. Without a process
    // there is no bundle to search, and only the query is left.
    EXPECT_EQ(translationsOfStringForApplicationWithID("Save", "com.apple.TextEdit"), set({"Save", "Sichern"}));
    EXPECT_EQ(findTranslationsOfStringForApplicationWithID("Save", "com.apple.TextEdit"), set({"Save", "Sichern"}));
    EXPECT_EQ(translationsOfStringForProcess("Save", 201), set({"Save", "Sichern"}));
    EXPECT_EQ(translationsOfStringForProcess("Save", 99999), set({"Save"})) << "no such process";
}

TEST_F(TranslationsTest, AnswersComeFromTheCacheOfTheBundlePath)
{
    QTemporaryDir root;
    // Works on a copy, because bundles are added below and the test data is shared with other
    // tests.
    ASSERT_TRUE(copyTree(testDataPath("platform/desktop"), root.path()));
    // From here on paths such as /Applications/TextEdit.app are looked up below the temporary
    // folder. Files are therefore written under root.path() + copied, while the look-ups are given
    // just the copied path.
    desktop.setBundleRoot(root.path());
    const QString app = "/Applications/TextEdit.app";
    // A path of its own: the mapping of TextEdit.app may already be cached by another test in the
    // same process, and then the first look-up would prove nothing.
    const QString copied = "/Applications/CacheProbe.app";
    ASSERT_TRUE(copyTree(root.path() + app, root.path() + copied));
    // This look-up fills the cache and has to come before the new framework is written.
    EXPECT_EQ(translationsOfStringForAppAtPath("Font", copied), set({"Font", "Schrift"}));

    // A bundle added afterwards is not seen: the mapping of the path stays.
    const QString extra = root.path() + copied + "/Contents/Frameworks/Extra.framework/Resources/";
    QDir().mkpath(extra + "en.lproj");
    QDir().mkpath(extra + "de.lproj");
    QFile en(extra + "en.lproj/Extra.strings"), de(extra + "de.lproj/Extra.strings");
    ASSERT_TRUE(en.open(QIODevice::WriteOnly) && de.open(QIODevice::WriteOnly));
    // Either key would show up if the path were read again: FONT as a second translation of
    // "Font", NEW as a text unknown until now.
    en.write("\"FONT\" = \"Font\";\n\"NEW\" = \"New\";\n");
    de.write("\"FONT\" = \"Zeichensatz\";\n\"NEW\" = \"Neu\";\n");
    // Closing writes the buffered tables to disk, so the unchanged answers below come from the
    // cache and not from files that are still empty.
    en.close();
    de.close();
    EXPECT_EQ(translationsOfStringForAppAtPath("Font", copied), set({"Font", "Schrift"}));
    EXPECT_EQ(translationsOfStringForAppAtPath("New", copied), set({"New"}));
}

TEST_F(TranslationsTest, MissingBundleIsReportedOnce)
{
    LogCapture log;
    // The look-up by bundle path gives nothing at all for a missing bundle, whereas the one by
    // application path still gives back the query.
    EXPECT_EQ(translationsOfStringForBundleAtPath("Save", "/Applications/Gone.app"), QSet<QString>());
    EXPECT_EQ(translationsOfStringForAppAtPath("Save", "/Applications/Gone.app"), set({"Save"}));
    // Two look-ups failed on the same path, but one message is expected, so the failure has to be
    // remembered too.
    EXPECT_EQ(countContaining(log, "Error: failed to create translation mapping for the application at path: /Applications/Gone.app"), 1);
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
    // Sorted because the order of the locations is not part of what is checked.
    files.sort();
    EXPECT_EQ(files, (QStringList{"Localizable.strings:OPEN", "Menus/Menu.strings:OPEN_MENU"}));
    // Only text values are kept (a bare word is text); an unreadable table stays empty.
    const auto &en = mapping->allStrings().value("en").value("/Applications/TextEdit.app");
    EXPECT_EQ(en.value("Menus/Menu.strings").keys(), (QStringList{"COUNT", "OPEN_MENU"}));
    EXPECT_TRUE(mapping->allStrings().value("fr").value("/Applications/TextEdit.app")
                    .value("Localizable.strings").isEmpty());
    // White space is replaced one for one and not collapsed: the line feed and the blank after it
    // give two blanks, and so do the tab and the no-break space.
    EXPECT_EQ(TranslationMapping::normalizeString(QString::fromUtf8("a\n b\t\u00a0c")), QString::fromUtf8("a  b  c"));
}

TEST(PropertyList, HostileAndOddInputs)
{
    struct Case { const char *name; QByteArray data; bool valid; };
    // An empty file is a valid, empty table, but a text that ends too early is not. The 5000 open
    // braces or parentheses must come back as invalid; a parser that recursed once for each
    // without a limit could exhaust the stack before it returned.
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
    // Being valid is not enough here: the escaped quotes, the tab and the four-digit \U00e9 must
    // also have been decoded, the last to one character.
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
    // Following the link leads from Loop.app to Self.framework, whose Frameworks folder holds
    // Self.framework again, and so on. The test passes only if the search notices this and
    // returns.
    EXPECT_EQ(translationsOfStringForAppAtPath("Loop text", "/Applications/Loop.app"), set({"Loop text"}));
}

// ---- Linux applications: .desktop entries and catalogues ----

namespace {

// Writes the lowest byte first unless bigEndian is set; the conversion to char keeps the low eight
// bits of the shifted value. 28 becomes 1c 00 00 00, or 00 00 00 1c in big-endian order.
void put32(QByteArray &data, quint32 value, bool bigEndian = false)
{
    for (int i = 0; i < 4; ++i)
        data.append(char(bigEndian ? value >> (24 - 8 * i) : value >> (8 * i)));
}

// A compiled gettext catalogue, laid out as the format describes it: header,
// the table of originals, the table of translations, then the strings.
QByteArray moCatalogue(const QList<QPair<QByteArray, QByteArray>> &entries, bool bigEndian = false)
{
    const quint32 count = quint32(entries.size());
    // The header is seven 32-bit words, 28 bytes, and a table entry is a length and an offset, 8
    // bytes. With two entries the translations' table starts at 28 + 16 = 44 and the strings at
    // 60. The tests for damaged catalogues depend on these positions.
    const quint32 originals = 28;
    const quint32 translations = originals + 8 * count;
    QByteArray strings;
    QByteArray tables[2];
    // Offset from the start of the whole file, not of the strings, at which the next string will
    // stand.
    quint32 at = translations + 8 * count;
    // Originals first, then translations, so that the strings follow each other in the same order
    // as the table entries that point to them.
    for (int side = 0; side < 2; ++side) {
        for (const auto &entry : entries) {
            const QByteArray &text = side == 0 ? entry.first : entry.second;
            put32(tables[side], quint32(text.size()), bigEndian);
            put32(tables[side], at, bigEndian);
            strings += text + '\0';
            // The stored length leaves out the closing NUL, but the offset has to step over it.
            at += quint32(text.size()) + 1;
        }
    }
    QByteArray data;
    // The magic is written in the chosen byte order too, because a reader recognises the order of
    // the other words by it.
    put32(data, 0x950412de, bigEndian);
    // Revision 0, the number of entries and the two table offsets. The last two words are the size
    // and offset of the optional hash table, and size 0 means there is none.
    for (quint32 value : {0u, count, originals, translations, 0u, 0u})
        put32(data, value, bigEndian);
    return data + tables[0] + tables[1] + strings;
}

// A Qt catalogue: its magic, then a messages block of records.
QByteArray qmCatalogue(const QList<QPair<QByteArray, QString>> &messages)
{
    QByteArray block;
    for (const auto &message : messages) {
        // A field is a tag byte, a big-endian length and the bytes. The record below holds the
        // translation, the context and the source text, and a lone tag 1 without a length ends it.
        const auto field = [&block](char tag, const QByteArray &bytes) {
            block.append(tag);
            put32(block, quint32(bytes.size()), true);
            block += bytes;
        };
        QByteArray utf16;
        // Goes by UTF-16 code unit, high byte first. A character beyond 16 bits comes out as its
        // two surrogates, and a lone surrogate passes unchanged, which a test below makes use of.
        for (QChar c : message.second)
            utf16.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
        field(3, utf16);
        field(7, "MainWindow");
        field(6, message.first);
        block.append(char(1));
    }
    QByteArray data = QByteArray::fromHex("3cb86418caef9c95cd211cbf60a1bddd");
    // The block's tag is at 16 and its length at 17, after the 16 bytes of magic. The first
    // record's tag is then at 21, its length at 22 and its text at 26; later tests patch these
    // places.
    data.append(char(0x69));
    put32(data, quint32(block.size()), true);
    return data + block;
}

// Returns nothing because ASSERT_TRUE needs a void function; when it fails, it leaves this helper
// only and the calling test goes on. The file is closed on return, so its data can be read at
// once.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

} // namespace

TEST_F(TranslationsTest, ALinuxApplicationsEntryAndCataloguesAreTranslatedBothWays)
{
    QTemporaryDir folder;
    const QString entry = folder.filePath("org.example.Notes.desktop");
    writeFile(entry, "[Desktop Entry]\nName=Notes\nName[de]=Notizen\nName[fr]=Notes\nGenericName=Text Editor\n"
                     "GenericName[de]=Texteditor\nExec=notes-app %F\nX-GNOME-Gettext-Domain=example-notes\n"
                     "[Desktop Action New]\nName[de]=Neues Fenster\n");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The entry with the empty original is the header with the character set, not a text. In
    // "menu\x04File" the part before \x04 is a context and is not matched. The plural entries need
    // explicit lengths, as the constructor would otherwise stop at the inner NUL: "%d note", NUL
    // and "%d notes" are 7 + 1 + 8 = 16 bytes. An empty translation adds no counterpart.
    writeFile(data + "/locale/de/LC_MESSAGES/example-notes.mo",
              moCatalogue({{"", "Content-Type: text/plain; charset=UTF-8\n"},
                           {"Open", "\xc3\x96" "ffnen"},
                           {"menu\x04" "File", "Datei"},
                           {QByteArray("%d note\0%d notes", 16), QByteArray("%d Notiz\0%d Notizen", 19)},
                           {"Untranslated", ""}}));
    // Written in big-endian order, so "Abrir" is found only if both byte orders are read.
    writeFile(data + "/locale/es/LC_MESSAGES/example-notes.mo", moCatalogue({{"Open", "Abrir"}}, true));
    // The executable's name is a text domain too, and a Qt catalogue of it.
    writeFile(data + "/notes-app/translations/notes-app_it.qm", qmCatalogue({{"Close", "Chiudi"}}));
    // The French Name equals the source text and therefore adds nothing to "Notes". The last row
    // shows that case counts for these entries: "open" does not find "Open", unlike the bundle
    // look-up, where "save" finds "Save".
    const struct
    {
        const char *text;
        QSet<QString> expected;
    } rows[] = {
        {"Notizen", set({"Notizen", "Notes"})},
        {"Notes", set({"Notes", "Notizen"})},
        {"Texteditor", set({"Texteditor", "Text Editor"})},
        // A translation pairs with its source text, not with another language's.
        {"\xc3\x96" "ffnen", set({"\xc3\x96" "ffnen", "Open"})},
        {"Abrir", set({"Abrir", "Open"})},
        {"Open", set({"Open", "\xc3\x96" "ffnen", "Abrir"})},
        {"File", set({"File", "Datei"})},
        {"%d Notiz", set({"%d Notiz", "%d note"})},
        {"Chiudi", set({"Chiudi", "Close"})},
        {"Close", set({"Close", "Chiudi"})},
        {"Untranslated", set({"Untranslated"})},
        {"Neues Fenster", set({"Neues Fenster"})},   // another group's key
        {"open", set({"open"})},
    };
    for (const auto &row : rows)
        EXPECT_EQ(translationsOfStringForAppAtPath(QString::fromUtf8(row.text), entry), row.expected) << row.text;
}

// An application's own labels keep their mnemonic marks in its catalogues,
// where they stand elsewhere in each language; and a text that is the
// source of one message is never another message's translation in an
// unrelated language.
TEST_F(TranslationsTest, ApplicationLabelsAreFoundWithoutTheirMarksAndOnlyWithinOneLanguagePair)
{
    QTemporaryDir folder;
    const QString entry = folder.filePath("example-calc.desktop");
    writeFile(entry, "[Desktop Entry]\nName=Calc\nExec=calc-app\nX-GNOME-Gettext-Domain=example-calc\n");
    // This location is shared with other tests and nothing in this one removes the files, so it
    // uses a text domain of its own.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    writeFile(data + "/locale/de/LC_MESSAGES/example-calc.mo",
              moCatalogue({{"_Edit", "_Bearbeiten"}, {"Number _Bases", "Zahlen_basen"}, {"OK", "OK"}, {"Apply", "Anwenden"}}));
    // Here "OK" is the translation of "Apply", while the German catalogue has "OK" as a source
    // text. The rows for "Apply" and "OK" expect this pair to be dropped.
    writeFile(data + "/locale/nds/LC_MESSAGES/example-calc.mo", moCatalogue({{"Apply", "OK"}}));
    writeFile(data + "/calc-app/translations/calc-app_fr.qm", qmCatalogue({{"&Edit", QString::fromUtf8("&\u00c9diter")}}));
    // A match brings the stored form and the form without its mark, on both sides. "Edit" is the
    // unmarked form of "_Edit" and of "&Edit" and so joins both catalogues, but "Bearbeiten" pairs
    // with "_Edit" alone and does not reach the French text. A mark inside a word is left out as
    // well: "Zahlen_basen" is found as "Zahlenbasen".
    const struct
    {
        const char *text;
        QSet<QString> expected;
    } rows[] = {
        {"Bearbeiten", set({"Bearbeiten", "_Bearbeiten", "_Edit", "Edit"})},
        {"Edit", set({"Edit", "_Edit", "_Bearbeiten", "Bearbeiten", "&Edit", "&\u00c9diter", "\u00c9diter"})},
        {"Zahlenbasen", set({"Zahlenbasen", "Zahlen_basen", "Number _Bases", "Number Bases"})},
        {"\u00c9diter", set({"\u00c9diter", "&\u00c9diter", "&Edit", "Edit"})},
        // "OK" is a source text of its own: the Low German "OK" for "Apply"
        // is not taken for it, either way round.
        {"Apply", set({"Apply", "Anwenden"})},
        {"OK", set({"OK"})},
        {"Anwenden", set({"Anwenden", "Apply"})},
    };
    for (const auto &row : rows)
        EXPECT_EQ(translationsOfStringForAppAtPath(QString::fromUtf8(row.text), entry), row.expected) << row.text;
}

TEST(ApplicationCatalogues, HostileCataloguesAreRefusedOrCutShort)
{
    // 68 bytes: tables at 28 and 44, then the strings "a" at 60, "c" at 62, "b" at 64 and "d" at
    // 66, each with its NUL. The patches below rely on this.
    const QByteArray good = moCatalogue({{"a", "b"}, {"c", "d"}});
    QByteArray hugeCount = good;
    // The count becomes 0x7fffffff. Eight bytes for each entry no longer fit in 32 bits, so a size
    // computed in that width would wrap.
    hugeCount.replace(8, 4, QByteArray("\xff\xff\xff\x7f", 4));
    QByteArray tableOutside = good;
    // The originals' table moves to 0xfffffff0. Adding its 16 bytes in 32 bits gives 0, which
    // would pass a plain comparison of the end with the file size.
    tableOutside.replace(12, 4, QByteArray("\xf0\xff\xff\xff", 4));
    QByteArray stringOutside = good;   // the first original's offset
    stringOutside.replace(28 + 4, 4, QByteArray("\xff\xff\xff\xff", 4));
    QByteArray lengthOverflow = good;   // the second translation's length
    // The second translation's entry is at 44 + 8 = 52. Its string starts at 66, and 66 +
    // 0xffffffff wraps to 65 in 32 bits, which lies within the file.
    lengthOverflow.replace(28 + 16 + 8, 4, QByteArray("\xff\xff\xff\xff", 4));
    QByteArray newRevision = good;
    // The upper 16 bits of the revision are the major number. These bytes make it 2, and a layout
    // of an unknown major revision cannot be relied on.
    newRevision.replace(4, 4, QByteArray("\x00\x00\x02\x00", 4));
    // A wrong header or table refuses the whole catalogue, while a wrong string costs only its own
    // message. With the last three bytes gone, 65 remain: "b" at 64 is still complete without its
    // NUL, but "d" at 66 is lost, so one message is read.
    const struct
    {
        const char *name;
        QByteArray data;
        bool read;
        int messages;
    } mo[] = {
        {"good", good, true, 2},
        {"empty", QByteArray(), false, 0},
        {"header cut short", good.left(20), false, 0},
        {"wrong magic", QByteArray(64, 'x'), false, 0},
        {"count beyond the data", hugeCount, false, 0},
        {"table beyond the data", tableOutside, false, 0},
        {"string beyond the data", stringOutside, true, 1},
        {"length that wraps", lengthOverflow, true, 1},
        {"unknown major revision", newRevision, false, 0},
        {"strings cut off", good.left(good.size() - 3), true, 1},
    };
    for (const auto &c : mo) {
        SCOPED_TRACE(c.name);
        // New for each case, so the count also shows that a refused catalogue leaves no messages
        // behind.
        QList<CatalogueMessage> messages;
        EXPECT_EQ(readGettextCatalogue(c.data, messages), c.read);
        EXPECT_EQ(messages.size(), c.messages);
    }
    const QByteArray qm = qmCatalogue({{"Close", "Chiudi"}});
    QByteArray blockTooLong = qm;
    blockTooLong.replace(17, 4, QByteArray("\x7f\xff\xff\xff", 4));
    QByteArray fieldTooLong = qm;   // the translation's length
    fieldTooLong.replace(22, 4, QByteArray("\x00\x00\xff\xff", 4));
    QByteArray unknownTag = qm;
    unknownTag[21] = char(0x42);
    // Fields are found by stepping over lengths, so one wrong tag or length refuses the whole
    // catalogue here. A magic with no block after it is a valid catalogue without messages. In the
    // last row the block length is set to 0x11 = 17, just the translation's field (1 + 4 + 12
    // bytes); with no end tag the record is incomplete and yields no message.
    const struct
    {
        const char *name;
        QByteArray data;
        bool read;
        int messages;
    } qms[] = {
        {"good", qm, true, 1},
        {"magic only", qm.left(16), true, 0},
        {"wrong magic", QByteArray(40, '\0'), false, 0},
        {"block longer than the data", blockTooLong, false, 0},
        {"field longer than its block", fieldTooLong, false, 0},
        {"unknown tag", unknownTag, false, 0},
        {"record cut short", qm.left(qm.size() - 1).replace(17, 4, QByteArray("\x00\x00\x00\x11", 4)), true, 0},
    };
    for (const auto &c : qms) {
        SCOPED_TRACE(c.name);
        QList<CatalogueMessage> messages;
        EXPECT_EQ(readQtCatalogue(c.data, messages), c.read);
        EXPECT_EQ(messages.size(), c.messages);
    }
}

TEST(ApplicationCatalogues, ATextIsReadAgainFromItsOffsetAndNothingBeyondTheFile)
{
    // 700 bytes, and twice as many in the Qt catalogue, so a reader with a small fixed buffer
    // would return it short.
    const QByteArray longText(700, 'x');
    const QList<QPair<QByteArray, QByteArray>> messages = {
        {"", "Content-Type: text/plain; charset=UTF-8\n"},
        {"menu\x04" "File", "Datei"},
        {QByteArray("%d note\0%d notes", 16), QByteArray("%d Notiz\0%d Notizen", 19)},
        {"Long", longText}};
    const struct
    {
        const char *name;
        QByteArray data;
        bool qt;
    } catalogues[] = {
        {"gettext", moCatalogue(messages), false},
        {"gettext, big endian", moCatalogue(messages, true), false},
        {"Qt", qmCatalogue({{"Close", "Chiudi"}, {"Open", QString::fromUtf8("\xf0\x9f\x98\x80")}, {"Long", longText}}),
         true},
    };
    QTemporaryDir folder;
    for (const auto &c : catalogues) {
        SCOPED_TRACE(c.name);
        QList<CatalogueSpan> spans;
        const auto take = [&](const CatalogueEntry &e) { spans << e.source << e.translation; };
        // The visitor is given spans, that is offsets and lengths within the data. These offsets
        // are what readCatalogueTextAt takes later, when the data itself is no longer in memory.
        ASSERT_TRUE(c.qt ? visitQtCatalogue(c.data, take) : visitGettextCatalogue(c.data, take));
        // Source and translation of three messages. The gettext catalogues have four entries, but
        // the header entry is not visited.
        ASSERT_EQ(spans.size(), 6);
        QFile file(folder.filePath(c.name));
        writeFile(file.fileName(), c.data);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const CatalogueSpan &span : spans) {
            QString text;
            // The size is passed separately from the open file. The second call names a size one
            // byte short of the text's end while the file on disk is still whole, so only the
            // comparison with that size can refuse it.
            ASSERT_TRUE(readCatalogueTextAt(file.handle(), c.data.size(), c.qt, span.offset, text));
            EXPECT_EQ(text, span.text(c.data));
            // The file cut short within the text.
            EXPECT_FALSE(readCatalogueTextAt(file.handle(), span.offset + span.length - 1, c.qt, span.offset, text));
        }
        // One offset is just past the last byte, and the other two are so near 2^32 that adding a
        // few bytes in 32 bits wraps: 0xfffffffb + 5 gives 0.
        for (quint32 offset : {quint32(c.data.size()), 0xfffffffbu, 0xffffffffu}) {
            QString text;
            EXPECT_FALSE(readCatalogueTextAt(file.handle(), c.data.size(), c.qt, offset, text)) << offset;
        }
    }
    // Where no field of a text begins.
    const QByteArray qm = qmCatalogue({{"Close", "Chiudi"}});
    QFile file(folder.filePath("fields.qm"));
    writeFile(file.fileName(), qm);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first text begins at 26. 0 and 4 lie in the magic, 21 is the field's tag and 30 is in
    // the middle of "Chiudi", which takes the bytes 26 to 37.
    for (quint32 offset : {0u, 4u, 21u, 30u}) {
        QString text;
        EXPECT_FALSE(readCatalogueTextAt(file.handle(), qm.size(), true, offset, text)) << offset;
    }
}

TEST(ApplicationCatalogues, TextDomainsNameNoFolders)
{
    QTemporaryDir folder;
    const QString entry = folder.filePath("tool.desktop");
    writeFile(entry, "[Desktop Entry]\nName=Tool\nExec=/usr/bin/real-tool --x\nX-GNOME-Gettext-Domain=../../etc\n"
                     "X-Ubuntu-Gettext-Domain=tool-ubuntu\n");
    // The order is declared domains, then the executable's name without folder and arguments, then
    // the entry's own file name. A declared domain with path separators is dropped whole rather
    // than shortened, since the name becomes part of a catalogue's path.
    EXPECT_EQ(textDomainsOfApplication(entry), QStringList({"tool-ubuntu", "real-tool", "tool"}));
    EXPECT_EQ(textDomainsOfApplication("/opt/bin/editor"), QStringList({"editor"}));
}

// ---- The desktop's standard texts (its real catalogues) ----

namespace {

// A Linux application whose own catalogue translates "Close" unlike GTK.
QString writeApplicationWithOwnClose(const QTemporaryDir &folder, const QString &domain)
{
    // The entry stands in the caller's temporary folder and its path is valid only as long as that
    // folder exists. The catalogue goes to the generic data location, under the caller's domain
    // name.
    const QString entry = folder.filePath(domain + ".desktop");
    writeFile(entry, "[Desktop Entry]\nName=Viewer\nExec=viewer-app\nX-GNOME-Gettext-Domain=" + domain.toUtf8() + "\n");
    writeFile(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/locale/de/LC_MESSAGES/"
                  + domain + ".mo",
              moCatalogue({{"Close", "Zumachen"}}));
    return entry;
}

} // namespace

TEST_F(TranslationsTest, RoleNamesAndStandardLabelsAreTranslatedBothWaysBesideTheApplicationsOwnTexts)
{
    desktop.setStandardTextsInDesktopCatalogues(true);
    // Started before the first look-up, so that the count of 0 at the end covers the whole test.
    LogCapture log;
    QTemporaryDir folder;
    const QString entry = writeApplicationWithOwnClose(folder, "example-viewer");
    // An unrelated language of the application's that gives one button's
    // label as another's, which GTK has as a source text of its own.
    writeFile(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                  + "/locale/nds/LC_MESSAGES/example-viewer.mo",
              moCatalogue({{"Apply", "OK"}}));
    const struct
    {
        const char *text;
        QStringList counterparts;
    } rows[] = {
        // AT-SPI's role names (at-spi2-core), and Qt's (qtbase).
        {"Druckknopf", {"push button"}},
        {"push button", {"Druckknopf", "Schaltfl\u00e4che"}},
        // GTK 4's role names.
        {"Knopf", {"button"}},
        // Labels are found with and without their mnemonic marks.
        {"Abbrechen", {"_Cancel", "Cancel", "&Cancel"}},
        {"_Abbrechen", {"Cancel"}},
        {"Ja", {"Yes", "&Yes"}},
        // The application's own translation and GTK's, both.
        {"Close", {"Schlie\u00dfen", "Zumachen"}},
        {"Zumachen", {"Close"}},
    };
    for (const auto &row : rows) {
        // The GTK, AT-SPI and Qt texts come from catalogues outside this test and may bring more
        // counterparts than listed. The rows are therefore tested for containing the listed ones
        // and not for equality.
        const QSet<QString> translations = translationsOfStringForAppAtPath(QString::fromUtf8(row.text), entry);
        for (const QString &counterpart : row.counterparts)
            EXPECT_TRUE(translations.contains(counterpart)) << row.text << " -> " << qPrintable(counterpart);
        EXPECT_TRUE(translations.contains(QString::fromUtf8(row.text)));
    }
    // The Low German catalogue gives "OK" for "Apply", but "OK" is a source text in GTK. The rule
    // must hold across the application's catalogues and the desktop's, and in both directions.
    EXPECT_FALSE(translationsOfStringForAppAtPath("Apply", entry).contains("OK"));
    EXPECT_FALSE(translationsOfStringForAppAtPath("OK", entry).contains("Apply"));
    EXPECT_EQ(translationsOfStringForAppAtPath("No label says this", entry), set({"No label says this"}));
    EXPECT_EQ(translationsOfStringForAppAtPath("druckknopf", entry), set({"druckknopf"})) << "case-sensitive";
    // A process that is gone still has the desktop's texts; the other
    // system's accessibility bundle is never looked for.
    EXPECT_TRUE(translationsOfStringForProcess("Druckknopf", 99999).contains("push button"));
    EXPECT_EQ(countContaining(log, "failed to create translation mapping"), 0);
}

TEST_F(TranslationsTest, CataloguesAreReadOnceOnTheThreadPoolBeforeAnyoneAsks)
{
    desktop.setStandardTextsInDesktopCatalogues(true);
    QTemporaryDir folder;
    RunningApplication viewer;
    viewer.bundleIdentifier = "example-prepared";
    viewer.bundlePath = writeApplicationWithOwnClose(folder, "example-prepared");
    // The application has to be running before the preparation starts for its catalogues to be
    // among those read ahead. The returned pid is what the look-ups below ask with.
    const int pid = desktop.addRunningApplication(viewer);

    // The counters are totals that earlier tests may have raised, so only differences from this
    // snapshot mean anything.
    const CatalogueReads before = catalogueReads();
    beginPreparingTranslations();
    // An ASSERT, because the counts taken next say nothing while reading is still under way.
    ASSERT_TRUE(waitForPreparedTranslations(120000));
    const CatalogueReads prepared = catalogueReads();
    EXPECT_GT(prepared.files, before.files);
    // More files were read in all, but none on the main thread, so the reading was done on other
    // threads.
    EXPECT_EQ(prepared.filesOnMainThread, before.filesOnMainThread);

    // Asked twice, so that neither the first answer nor a repeated one may read a catalogue.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(translationsOfStringForProcess("Zumachen", pid).contains("Close"));
        EXPECT_TRUE(translationsOfStringForProcess("Druckknopf", pid).contains("push button"));
    }
    EXPECT_EQ(catalogueReads().files, prepared.files) << "asked, nothing is read again";
    endPreparingTranslations();
}

// ---- The index of the desktop's standard texts ----

namespace {

// Catalogues of the standard texts' domains in a data folder of their own.
class StandardTextsTest : public ::testing::Test
{
protected:
    void writeMo(const QString &language, const QString &domain, const QList<QPair<QByteArray, QByteArray>> &entries)
    {
        writeFile(catalogue(language, domain), moCatalogue(entries));
    }
    QString catalogue(const QString &language, const QString &domain) const
    {
        return folder.path() + "/locale/" + language + "/LC_MESSAGES/" + domain + ".mo";
    }
    // Qt's catalogues carry the language in the file name, where the gettext ones have it as a
    // folder.
    QString qmCataloguePath(const QString &language) const
    {
        return folder.path() + "/qt/qtbase_" + language + ".qm";
    }
    // The catalogues of the folder, each checked for a change at most once
    // in `changeCheckMs` before a look-up.
    std::unique_ptr<StandardTexts> read(int changeCheckMs = 1000) const
    {
        // Builds a new index on each call from catalogues written before it. The gettext and Qt
        // folders are passed as separate lists because their files are named and laid out
        // differently.
        return std::make_unique<StandardTexts>(QStringList{folder.path()}, QStringList{folder.path() + "/qt"},
                                               changeCheckMs);
    }
    // The lines of the process's memory map that name a file of the folder.
    QStringList mappedFilesOfTheFolder() const
    {
        QFile maps("/proc/self/maps");
        EXPECT_TRUE(maps.open(QIODevice::ReadOnly));
        QStringList mapped;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            // The memory map lists resolved paths. If the temporary folder were reached through a
            // symbolic link, its plain path would match no line and the list would be empty for
            // the wrong reason.
            if (line.contains(QFile::encodeName(QFileInfo(folder.path()).canonicalFilePath())))
                mapped << QString::fromUtf8(line);
        }
        return mapped;
    }

    // Google Test makes a new fixture object for each test, so each one starts with an empty
    // folder.
    QTemporaryDir folder;
};

} // namespace

TEST_F(StandardTextsTest, EveryFormOfEveryTextFindsItsEntryInEveryLanguage)
{
    // In the second entry the tab gives one blank and the two line feeds give two. In its
    // translation the no-break space gives one, and the line separator with the blank after it
    // two. Both sides thus keep "one  two" or "eins  zwei" with a double blank.
    writeMo("de", "gtk30", {{"_Cancel", "_Abbrechen"},
                            {"Line\tone\n\ntwo", "Zeile\xc2\xa0" "eins\xe2\x80\xa8 zwei"},
                            {"Tabbed\tword", "Mit\tTab"},
                            {"Save __as", "Speichern __unter"},
                            {"Trail_", "Ende_"},
                            {"_Open", "_\xc3\x96" "ffnen"},
                            {"Smile", "L\xc3\xa4" "cheln \xf0\x9f\x98\x80"},
                            {"Broken", "Kaputt\xff!"},
                            {"Marked", "\xef\xbb\xbf" "Markiert"},
                            {"menu\x04" "Close", "Schlie\xc3\x9f" "en"}});
    writeMo("fr", "gtk30", {{"_Cancel", "_Annuler"}});
    writeMo("de", "gtk40", {{"menu\x04" "Close", "Zumachen"}});
    writeMo("de", "at-spi2-core", {{"push_button", "Druck_knopf"}});
    writeFile(qmCataloguePath("de"),
              qmCatalogue({{"&Yes", "&Ja"},
                           {"Two  words", QString::fromUtf8("Zwei\u2029\u3000W\u00f6rter &&Co")},
                           {"Odd", QString("Seltsam ") + QChar(0xd800)}}));
    const auto texts = read();
    // Three from GTK, one from AT-SPI and one from Qt.
    EXPECT_EQ(texts->catalogueCount(), 5);
    // Decoded by the same Qt call that callers use, so the index must agree with whatever Qt makes
    // of the invalid byte and of the leading byte order mark.
    const QString brokenForm = QString::fromUtf8("Kaputt\xff!");
    const QString markedForm = QString::fromUtf8("\xef\xbb\xbf" "Markiert");
    const QString oddForm = QString("Seltsam ") + QChar(0xd800);
    // "Save __as" is also found as "Save _as", because a doubled mark is one literal character.
    // "Trail_" has no second form, since nothing follows its mark. "Close" is the key of two
    // entries and collects both translations, while "Zumachen" belongs to one of them and does not
    // bring "Schließen". A text that matches nothing gives an empty set, without the query.
    const struct
    {
        QString text;
        QSet<QString> expected;
    } rows[] = {
        // The same key in two languages, with and without mnemonics.
        {"Annuler", set({"_Cancel", "Cancel", "_Annuler", "Annuler"})},
        {"_Cancel", set({"_Cancel", "Cancel", "_Abbrechen", "Abbrechen", "_Annuler", "Annuler"})},
        // White space, one blank for each, in the query too.
        {QString::fromUtf8("Zeile eins  zwei"), set({"Line one  two", "Zeile eins  zwei"})},
        {"Line\rone\t\vtwo", set({"Line one  two", "Zeile eins  zwei"})},
        {"Line one two", {}},
        {"Tabbed word", set({"Tabbed word", "Mit Tab"})},
        // A doubled mark stands for itself; a mark that ends the text stays.
        {"Save _as", set({"Save __as", "Save _as", "Speichern __unter", "Speichern _unter"})},
        {"Ende_", set({"Trail_", "Ende_"})},
        {"Ende", {}},
        // Beyond ASCII, beyond 16 bits, and bytes that are no UTF-8.
        {QString::fromUtf8("\xc3\x96" "ffnen"), set({"_Open", "Open", "_\xc3\x96" "ffnen", "\xc3\x96" "ffnen"})},
        {QString::fromUtf8("L\xc3\xa4" "cheln \xf0\x9f\x98\x80"), set({"Smile", "L\xc3\xa4" "cheln \xf0\x9f\x98\x80"})},
        {brokenForm, {QString("Broken"), brokenForm}},
        {markedForm, {QString("Marked"), markedForm}},
        // Another domain's entry of the same key is another entry.
        {"Zumachen", set({"Close", "Zumachen"})},
        {"Close", set({"Close", "Schlie\xc3\x9f" "en", "Zumachen"})},
        // Role names have no mnemonic.
        {"Druck_knopf", set({"push_button", "Druck_knopf"})},
        {"Druckknopf", {}},
        // Qt's catalogues: UTF-16 texts, "&" marks.
        {"Ja", set({"&Yes", "Yes", "&Ja", "Ja"})},
        {QString::fromUtf8("Zwei  W\u00f6rter &Co"),
         set({"Two  words", "Zwei  W\u00f6rter &&Co", "Zwei  W\u00f6rter &Co"})},
        {oddForm, {QString("Odd"), oddForm}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(qPrintable(row.text));
        EXPECT_EQ(texts->translationsOf(row.text), row.expected);
    }
}

// Two texts are the same within one language pair only: a source text and
// its translation, or two translations of one text in one language.
TEST_F(StandardTextsTest, ATextPairsOnlyWithinOneLanguagePair)
{
    writeMo("de", "gtk30", {{"_Apply", "An_wenden"}, {"_OK", "_OK"}, {"_Close", "_Schlie\xc3\x9f" "en"}});
    writeMo("de_CH", "gtk30", {{"_Apply", "\xc3\x9c" "ber_nehmen"}});
    writeMo("fr", "gtk30", {{"_Apply", "_Appliquer"}, {"_Close", "_Fermer"}});
    // Low German gives one button's label as another's.
    writeMo("nds", "gtk30", {{"_Apply", "OK"}, {"_Close", "Dicht"}});
    const auto texts = read();
    // "Apply" is the source text and reaches all its languages. "Anwenden" also brings the Swiss
    // "Übernehmen", as de and de_CH count as one language, but not the French text. "OK" stays
    // alone: "_OK" is a source text, so the Low German "OK" for "Apply" is not used.
    const struct
    {
        const char *text;
        QSet<QString> expected;
    } rows[] = {
        {"Apply", set({"_Apply", "Apply", "An_wenden", "Anwenden", "\xc3\x9c" "ber_nehmen", "\xc3\x9c" "bernehmen",
                       "_Appliquer", "Appliquer"})},
        {"OK", set({"_OK", "OK"})},
        {"Anwenden", set({"_Apply", "Apply", "An_wenden", "Anwenden", "\xc3\x9c" "ber_nehmen", "\xc3\x9c" "bernehmen"})},
        {"Appliquer", set({"_Apply", "Apply", "_Appliquer", "Appliquer"})},
        {"Dicht", set({"_Close", "Close", "Dicht"})},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(texts->translationsOf(QString::fromUtf8(row.text)), row.expected);
    }
    // The mark makes no difference here: "OK" is stored as "_OK", and "_Close" is asked with its
    // mark. A text known only as a translation is not a source text.
    EXPECT_TRUE(texts->isSourceText("OK"));
    EXPECT_TRUE(texts->isSourceText("_Close"));
    EXPECT_FALSE(texts->isSourceText("Anwenden"));
}

TEST_F(StandardTextsTest, NoCatalogueStaysMappedAndTextsAreReadAgainWhenAskedFor)
{
    writeMo("de", "gtk30", {{"_Cancel", "_Abbrechen"}, {"_Close", "_Schlie\xc3\x9f" "en"}});
    writeFile(qmCataloguePath("de"), qmCatalogue({{"&Yes", "&Ja"}}));
    const CatalogueReads before = catalogueReads();
    const auto texts = read();
    EXPECT_EQ(catalogueReads().files, before.files + 2);
    // A mapped file that is cut short by another program ends the process with a bus error on
    // access, so no mapping may remain after indexing. The same check after the look-ups shows
    // that reading single texts creates none either.
    EXPECT_EQ(mappedFilesOfTheFolder(), QStringList());
    EXPECT_EQ(texts->translationsOf("Abbrechen"), set({"_Cancel", "Cancel", "_Abbrechen", "Abbrechen"}));
    EXPECT_EQ(texts->translationsOf("Yes"), set({"&Yes", "Yes", "&Ja", "Ja"}));
    EXPECT_EQ(mappedFilesOfTheFolder(), QStringList());
    EXPECT_EQ(catalogueReads().files, before.files + 2) << "a look-up reads no catalogue whole";
}

// A package upgrade renames new catalogues over the old ones while the
// program runs: their texts are read again, not lost. (Every look-up here
// checks every catalogue; the program does so at most once a second.)
TEST_F(StandardTextsTest, ACatalogueReplacedByRenameIsReadAgainAndOneGoneGivesNoTexts)
{
    // The source text is the same everywhere and the translation names its language, so each
    // look-up below tells which file is still in use.
    for (const char *language : {"de", "es", "fr", "it"})
        writeMo(language, "gtk30", {{"_Cancel", QByteArray("_Cancel in ") + language}, {"Help", "?"}});
    const auto texts = read(0);
    // Asked before any file changes, so the index is known to work with the old catalogues first.
    EXPECT_EQ(texts->translationsOf("Cancel in de"), set({"_Cancel", "Cancel", "_Cancel in de", "Cancel in de"}));
    QFile::remove(catalogue("fr", "gtk30"));
    // Another file renamed over the old one, and a file cut short.
    const QString renamed = folder.path() + "/gtk30.mo.new";
    writeFile(renamed, moCatalogue({{"_Cancel", "_Annulla ora"}, {"Help", "!"}}));
    // Uses the C function because QFile::rename refuses to replace an existing file. The new file
    // is in the same temporary folder, so this is a plain rename and not a copy.
    ASSERT_EQ(::rename(QFile::encodeName(renamed).constData(), QFile::encodeName(catalogue("it", "gtk30")).constData()), 0);
    QFile es(catalogue("es", "gtk30"));
    // The header's 28 bytes survive, but the first table would end at 28 + 16 = 44, beyond the 40
    // that are left, so the catalogue is refused.
    ASSERT_TRUE(es.resize(40));
    EXPECT_EQ(texts->translationsOf("Annulla ora"), set({"_Cancel", "Cancel", "_Annulla ora", "Annulla ora"}));
    for (const char *text : {"Cancel in es", "Cancel in fr", "Cancel in it"})
        EXPECT_EQ(texts->translationsOf(text), QSet<QString>()) << text;
    // The German catalogue and the new Italian one remain; the French file is gone and the Spanish
    // one can no longer be read.
    EXPECT_EQ(texts->catalogueCount(), 2);
    // The file that gave the entry's source text is gone: another gives it.
    QFile::remove(catalogue("de", "gtk30"));
    // The German "?" has gone with its file, while "Help" itself must now be read from the Italian
    // catalogue.
    EXPECT_EQ(texts->translationsOf("Help"), set({"Help", "!"}));
}
