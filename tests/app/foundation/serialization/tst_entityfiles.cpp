/*
 * Saves object trees as INI text and loads them back, through files and through byte arrays. A
 * test typically builds a tree, saves it in its own QTemporaryDir, and loads it into a fresh
 * object that objectsAreEqual compares with the source. Comment lines after the INI text carry a
 * source hash and a checksum; tests alter or cut these bytes to see how loading and validation
 * answer separately. Failing saves are checked for their error code, their log line and the
 * untouched previous file. ExampleItem::setupLog is shared by the whole process, so the test that
 * reads it clears it first.
 */
#include "testobjects.h"

#include "deepcopy.h"
#include "entityfiles.h"
#include "filetrailers.h"

#include <limitedfilesystem.h>
#include <logcapture.h>
#include <qtprinters.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A file that cannot be opened reads as an empty array, so only a comparison with contents that
// are not empty shows that the file is there.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Truncates first, so a shorter text leaves no tail of the previous one. The QFile destructor
// closes the file before the caller loads it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

// The list items, the child and the options are parented to object and die with it. Tests depend
// on these values: setup after pasting is expected to log first, second and child, and Menu A is
// the text that a changed copy replaces.
void fillTree(RichObject &object)
{
    object.text = "Menu A";
    object.number = 12;
    object.flag = true;
    object.color = QColor(84, 80, 80, 236);
    object.margins = QMargins(2, 3, 4, 5);
    object.map = {{"color", QColor(255, 0, 0)}, {"target", "Finder"}};
    object.items = {new ExampleItem("first", &object), new ExampleItem("second", &object)};
    object.child = new ExampleItem("child", &object);
    object.options = new ExampleOptions(&object);
}

} // namespace

TEST(EntityFiles, SavedFileWithTrailersLoadsAndValidates)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("project.qnproj");
    RichObject source;
    fillTree(source);
    ASSERT_EQ(saveObjectToFileWithSourceHashAndChecksum(path, &source), NoError);

    // The file is compared in two parts: its first plain.size() bytes equal the plain
    // serialization, and the rest starts with the source hash line, followed by the checksum line.
    const QByteArray bytes = readFile(path);
    QByteArray plain;
    ASSERT_EQ(serializeQuintaroObjectToByteArray(&source, plain), NoError);
    EXPECT_TRUE(bytes.startsWith(plain));
    EXPECT_TRUE(bytes.mid(plain.size()).startsWith("; sourceHash=" + getComputerKey().toUtf8() + "\n; checksum="));

    RichObject loaded;
    QString sourceHash;
    bool valid = false;
    EXPECT_EQ(loadObjectFromFileWithSourceHashAndValidateChecksum(path, &loaded, sourceHash, valid), NoError);
    EXPECT_TRUE(valid);
    EXPECT_EQ(sourceHash, getComputerKey());
    EXPECT_TRUE(objectsAreEqual(&source, &loaded));
}

// Loading and validation are two answers: each changed copy still loads with NoError, even one cut
// in half, and only the valid flag tells that the bytes differ from what was saved.
TEST(EntityFiles, ChangedFilesFailValidation)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("project.qnproj");
    RichObject source;
    fillTree(source);
    ASSERT_EQ(saveObjectToFileWithSourceHashAndChecksum(path, &source), NoError);
    const QByteArray good = readFile(path);

    struct Case { const char *name; std::function<QByteArray(QByteArray)> change; bool valid; };
    // Line ends do not count, so the CRLF copy stays valid. The checksum covers the source hash
    // line, so an added X fails. Cutting one byte takes just the line end of the checksum line,
    // and that is enough to fail.
    const Case cases[] = {
        {"unchanged", [](QByteArray b) { return b; }, true},
        {"CRLF copy", [](QByteArray b) { return b.replace("\n", "\r\n"); }, true},
        {"value character", [](QByteArray b) { return b.replace("text=Menu A", "text=Menu B"); }, false},
        {"source hash", [](QByteArray b) { return b.replace("; sourceHash=", "; sourceHash=X"); }, false},
        {"trailer removed", [](QByteArray b) { return b.left(b.indexOf("; checksum=")); }, false},
        {"truncated", [](QByteArray b) { return b.left(b.size() / 2); }, false},
        {"truncated by one", [](QByteArray b) { return b.left(b.size() - 1); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each change starts from good, so the cases do not build on each other.
        writeFile(path, c.change(good));
        RichObject loaded;
        QString sourceHash;
        // Starts as the opposite of the expected answer, so a load that leaves it alone fails the
        // case.
        bool valid = !c.valid;
        EXPECT_EQ(loadObjectFromFileWithSourceHashAndValidateChecksum(path, &loaded, sourceHash, valid), NoError);
        EXPECT_EQ(valid, c.valid);
        // A copy that fails validation may have lost or altered values, so its tree is not
        // compared.
        if (c.valid) {
            EXPECT_TRUE(objectsAreEqual(&source, &loaded));
        }
    }
}

TEST(EntityFiles, FileWithoutTrailersLoads)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("menu.qnmenu");
    RichObject source;
    fillTree(source);
    ASSERT_EQ(saveObjectToFile(path, &source), NoError);
    // Trailer lines begin with a semicolon and a space, so finding none shows that
    // saveObjectToFile adds no trailers.
    EXPECT_FALSE(readFile(path).contains("; "));

    RichObject loaded;
    // Both outputs start with wrong values: a file without trailers must turn the hash into a null
    // string and the flag into false, while the load itself succeeds.
    QString sourceHash = "stale";
    bool valid = true;
    EXPECT_EQ(loadObjectFromFileWithSourceHashAndValidateChecksum(path, &loaded, sourceHash, valid), NoError);
    EXPECT_TRUE(sourceHash.isNull());
    EXPECT_FALSE(valid);
    EXPECT_TRUE(objectsAreEqual(&source, &loaded));

    RichObject again;
    EXPECT_EQ(loadObjectFromFile(path, &again), NoError);
    EXPECT_TRUE(objectsAreEqual(&source, &again));
}

// Loading a missing file gives FileNotFound, resets the hash and the flag, keeps the object as it
// was and creates no file. The three calls at the end only require some error: a save into an
// absent folder, a save onto a directory and a load from one.
TEST(EntityFiles, MissingAndUnwritableFiles)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing.qnproj");
    RichObject object;
    object.text = "untouched";
    QString sourceHash = "stale";
    bool valid = true;
    EXPECT_EQ(loadObjectFromFile(missing, &object), FileNotFound);
    EXPECT_EQ(loadObjectFromFileWithSourceHashAndValidateChecksum(missing, &object, sourceHash, valid), FileNotFound);
    EXPECT_TRUE(sourceHash.isNull());
    EXPECT_FALSE(valid);
    EXPECT_EQ(object.text, "untouched");
    EXPECT_FALSE(QFile::exists(missing));

    EXPECT_NE(saveObjectToFile(dir.filePath("no/such/folder/x.qnmenu"), &object), NoError);
    EXPECT_NE(saveObjectToFileWithSourceHashAndChecksum(dir.path(), &object), NoError);
    EXPECT_NE(loadObjectFromFile(dir.path(), &object), NoError);
}

// The system's calls (and QFile's open) end a path at a zero byte: such a
// path would read or replace the file named by what comes before it.
TEST(EntityFiles, APathWithAZeroByteReachesNoOtherFile)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath("victim");
    // The victim exists, so a call that cut the path at the zero byte would succeed instead of
    // reporting FileNotFound.
    const QString path = victim + QChar(0) + QStringLiteral(".qnmacro");
    RichObject saved;
    fillTree(saved);
    ASSERT_EQ(saveObjectToFileWithSourceHashAndChecksum(victim, &saved), NoError);
    const QByteArray before = readFile(victim);
    LogCapture log;

    QByteArray data = "stale";
    EXPECT_EQ(readRegularFile(path, data), FileNotFound);
    EXPECT_TRUE(data.isEmpty());
    RichObject object;
    object.text = "untouched";
    QString sourceHash;
    bool valid = true;
    EXPECT_EQ(loadObjectFromFile(path, &object), FileNotFound);
    EXPECT_EQ(loadObjectFromFileWithSourceHashAndValidateChecksum(path, &object, sourceHash, valid), FileNotFound);
    EXPECT_FALSE(valid);
    EXPECT_EQ(object.text, "untouched");
    getSourceHashAndValidateChecksumFromFile(path, sourceHash, valid);
    EXPECT_FALSE(valid);

    EXPECT_EQ(writeWholeFile(path, "replaced"), AccessDenied);
    // The text of object differs from the saved tree, so a write that reached the victim would
    // show in the comparison with before.
    EXPECT_NE(saveObjectToFile(path, &object), NoError);
    EXPECT_NE(saveObjectToFileWithSourceHashAndChecksum(path, &object), NoError);
    EXPECT_EQ(readFile(victim), before);
    // With the victim gone, a save that cut the path would create it anew. The listing includes
    // hidden entries, so a leftover temporary file would show as well.
    ASSERT_TRUE(QFile::remove(victim));
    EXPECT_NE(saveObjectToFile(path, &object), NoError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    // The log spells the zero byte as a backslash and a 0. Several calls above may report it,
    // hence at least one message.
    EXPECT_GE(log.count(QStringLiteral("Error: the path \"%1\\0.qnmacro\" holds a zero byte and names no file")
                            .arg(victim)),
              1);
}

TEST(EntityFiles, FailedSaveLeavesThePreviousFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("project.qnproj");
    RichObject object;
    fillTree(object);
    ASSERT_EQ(saveObjectToFileWithSourceHashAndChecksum(path, &object), NoError);
    const QByteArray before = readFile(path);
    // A directory where the save file's commit must rename into place.
    const QString blocked = dir.filePath("blocked.qnproj");
    ASSERT_TRUE(QDir().mkpath(blocked + "/inside"));
    EXPECT_NE(saveObjectToFileWithSourceHashAndChecksum(blocked, &object), NoError);
    EXPECT_EQ(readFile(path), before);
    // The pattern asks for something after the second dot, so it matches a temporary file named
    // after its target but not project.qnproj itself.
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.qnproj.*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// The third argument of deserializeQuintaroObjectFromByteArray decides whether the new objects are
// set up: false leaves the log empty, true logs the list items in order and then the child.
// Setting up a hierarchy directly goes from the root down, and duplicateQuintaroEntities with true
// logs three objects as well.
TEST(EntityFiles, PastedBytesAreSetUpLikeDuplicates)
{
    RichObject source;
    fillTree(source);
    QByteArray bytes;
    ASSERT_EQ(serializeQuintaroObjectToByteArray(&source, bytes), NoError);

    ExampleItem::setupLog.clear();
    RichObject pasted;
    EXPECT_EQ(deserializeQuintaroObjectFromByteArray(&pasted, bytes, false), NoError);
    EXPECT_TRUE(ExampleItem::setupLog.isEmpty());
    EXPECT_TRUE(objectsAreEqual(&source, &pasted));

    RichObject prepared;
    EXPECT_EQ(deserializeQuintaroObjectFromByteArray(&prepared, bytes, true), NoError);
    EXPECT_EQ(ExampleItem::setupLog, (QStringList{"first", "second", "child"}));

    ExampleItem::setupLog.clear();
    ExampleItem root("root");
    new ExampleItem("below", &root);
    setupObjectHierarchyAfterDuplication(&root);
    EXPECT_EQ(ExampleItem::setupLog, (QStringList{"root", "below"}));

    ExampleItem::setupLog.clear();
    RichObject duplicate;
    duplicateQuintaroEntities(&source, &duplicate, true);
    EXPECT_TRUE(objectsAreEqual(&source, &duplicate));
    EXPECT_EQ(ExampleItem::setupLog.size(), 3);
    // Equal contents are not enough: the duplicate must own a child of its own instead of pointing
    // at the one in the source.
    EXPECT_NE(duplicate.child, source.child);
}

TEST(EntityFiles, EmptyTreeBytesAreInvalidData)
{
    EmptyObject empty;
    // The error must also clear the output, so that old bytes cannot be taken for a result.
    QByteArray bytes = "stale";
    EXPECT_EQ(serializeQuintaroObjectToByteArray(&empty, bytes), InvalidData);
    EXPECT_TRUE(bytes.isEmpty());
}

// A save that fails says why and leaves the previous file whole, also one
// small enough that a buffered writer would hold all of it until its commit
// (the file of the report: a project of 2,326 bytes).
TEST(EntityFiles, AFailedSaveNamesItsReasonAndKeepsThePreviousFile)
{
    QTemporaryDir dir;
    // A value whose INI text is made in memory: nothing else is written.
    ExampleItem object(QString(2300, QLatin1Char('n')));
    QByteArray bytes;
    ASSERT_EQ(serializeQuintaroObjectToByteArray(&object, bytes), NoError);
    // The text exceeds the limit of 100 set below, as its value alone has 2300 characters, yet it
    // stays under 16 KiB, so a buffered writer might notice the failure only when it flushes.
    ASSERT_LT(bytes.size(), 16 * 1024);
    const QString path = dir.filePath("project.qnproj");
    writeFile(path, "previous");
    LogCapture log;
    {
        // The limit lives for this block only, so the checks and the second save below run after
        // its destructor.
        FileSizeLimit limit(100);
        ASSERT_TRUE(limit.isSet());
        EXPECT_EQ(saveObjectToFileWithSourceHashAndChecksum(path, &object), FileSizeLimitExceeded);
    }
    EXPECT_EQ(readFile(path), QByteArray("previous"));
    // The absent folder is reported, not created: the listing below holds the one project file and
    // no temporary file.
    EXPECT_EQ(saveObjectToFile(dir.filePath("deleted/project.qnproj"), &object), FolderNotFound);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"project.qnproj"});
    // Both values go in with one arg call, so a percent sign in the path is not taken for a place
    // marker. The count of 1 also rules out a second report of the same failure.
    EXPECT_EQ(log.count(QStringLiteral("Error: cannot write \"%1\": %2").arg(path, fileTooLarge())), 1);
}

TEST(EntityFiles, AFullOrReadOnlyDiskIsNamedAndKeepsThePreviousFile)
{
    QTemporaryDir dir;
    const QString disk = dir.filePath("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    RichObject object;
    fillTree(object);
    // The lambda hands its findings back as text instead of asserting inside. An empty text means
    // that both saves gave the expected code and the previous file was kept; a failed preparation
    // returns early with its own text.
    const SmallFileSystemRun run = runOnSmallFileSystem(disk, 64, [&]() -> QString {
        const QString path = disk + "/project.qnproj";
        // The previous file goes in before the disk is filled, since afterwards there would be no
        // room for it.
        if (writeWholeFile(path, "previous") != NoError || !fillFileSystem(disk))
            return "the disk could not be prepared";
        QString wrong;
        const NWDataError full = saveObjectToFileWithSourceHashAndChecksum(path, &object);
        if (full != NoSpace)
            wrong += QStringLiteral("a full disk gave %1; ").arg(full);
        // Freeing the space makes sure that the second save fails because the disk is read-only,
        // not because it is full. It has to come before the remount, after which nothing can be
        // removed.
        QFile::remove(disk + "/filler");
        if (!remountReadOnly(disk))
            return "the disk could not be made read-only";
        const NWDataError readOnly = saveObjectToFileWithSourceHashAndChecksum(path, &object);
        if (readOnly != ReadOnlyFileSystem)
            wrong += QStringLiteral("a read-only disk gave %1; ").arg(readOnly);
        if (readFile(path) != "previous")
            wrong += "the previous file changed";
        return wrong;
    });
    // Where no mount is possible, neither error can be provoked, so the test is skipped with the
    // reason from run.text.
    if (!run.mounted)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << run.text.toStdString();
    EXPECT_EQ(run.text, QString());
}

// What is saved must open again: past the limit of what loading reads, the
// save is refused before anything is written.
TEST(EntityFiles, ASaveThatCouldNotBeOpenedAgainIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.qnproj");
    writeFile(path, "previous");
    // The value alone has as many characters as the limit allows bytes, so the key and the section
    // line around it push the text over.
    ExampleItem object(QString(int(maximumEntityFileSize), QLatin1Char('x')));
    LogCapture log;
    EXPECT_EQ(saveObjectToFileWithSourceHashAndChecksum(path, &object), FileTooLargeToOpen);
    // Compared inside EXPECT_TRUE so that a failure does not print the contents, which could be
    // huge.
    EXPECT_TRUE(readFile(path) == "previous");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"huge.qnproj"});
    // Filtered by its beginning, since the rest of the message is left open here, but it must
    // appear exactly once.
    EXPECT_EQ(log.messages().filter(QStringLiteral("Error: refused to write \"%1\"").arg(path)).size(), 1);
}

// A file without trailer lines may say how many items each list of its
// entity holds: it reads back as written, without a word about the entries,
// and bytes that nothing else vouches for are whole only with every size,
// each the list's own.
TEST(EntityFiles, ListSizesSayWhetherAFileWithoutTrailersIsWhole)
{
    QTemporaryDir dir;
    ExampleSequence source;
    source.name = "Three";
    source.items = {new ExampleItem("first", &source), new ExampleItem("second", &source),
                    new ExampleItem("third", &source)};
    const QString sized = dir.filePath("sized.qnmacro");
    ASSERT_EQ(saveObjectToFileWithListSizes(sized, &source), NoError);
    const QByteArray bytes = readFile(sized);
    // Items are numbered from 0 and the size line comes last in its section, so a file cut
    // anywhere before that line lacks the size.
    EXPECT_EQ(bytes, "[General]\nname=Three\n\n[items]\n0\\name=first\n1\\name=second\n2\\name=third\nsize=3\n");
    LogCapture log;
    ExampleSequence loaded;
    EXPECT_EQ(loadObjectFromFile(sized, &loaded), NoError);
    EXPECT_TRUE(objectsAreEqual(&source, &loaded));
    EXPECT_EQ(log.messages(), QStringList());

    QByteArray plain;
    ASSERT_EQ(serializeQuintaroObjectToByteArray(&source, plain), NoError);
    // Doubles as the marker of the unverifiable cases: the last check in the loop expects the flag
    // for this flaw alone.
    const QString noSize = "no line says how many items it holds";
    // The same bytes are judged by what vouches for them. With Nothing, a missing size is a flaw,
    // and so is size=2 over three items. Trailers excuse the missing size, and a checksum excuses
    // the changed one.
    const struct
    {
        const char *name;
        QByteArray bytes;
        FileVouch vouch;
        QString flaw;
    } cases[] = {
        {"sized", bytes, FileVouch::Nothing, {}},
        {"sized, vouched for by trailers", bytes, FileVouch::Trailers, {}},
        {"cut before its size", bytes.left(bytes.indexOf("size=")), FileVouch::Nothing, noSize},
        {"cut after the first item", bytes.left(bytes.indexOf("1\\")), FileVouch::Nothing, noSize},
        {"without sizes", plain, FileVouch::Nothing, noSize},
        {"without sizes, vouched for by trailers", plain, FileVouch::Trailers, {}},
        {"a size changed", QByteArray(bytes).replace("size=3", "size=2"), FileVouch::Nothing,
         "the entry \"items/size\" does not read as it is written"},
        {"a size changed, vouched for by a checksum", QByteArray(bytes).replace("size=3", "size=2"),
         FileVouch::Checksum, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExampleSequence read;
        QString flaw;
        // Starts as true, so that the cases expecting false prove that the call writes it.
        bool unverifiable = true;
        EXPECT_EQ(loadObjectFromFileBytes(c.bytes, &read, c.vouch, &flaw, &unverifiable),
                  c.flaw.isEmpty() ? NoError : InvalidFormat);
        EXPECT_EQ(flaw, c.flaw);
        // Without its sizes it is not damaged as far as it shows: only not
        // shown to be whole.
        EXPECT_EQ(unverifiable, c.flaw == noSize);
    }
}

// The items counted before an entity is built are those its reader reads
// into the list, however the file spells their keys: in the list's own
// section, under [General], in a section whose name is escaped (by the INI
// text or by the store), or with an escaped index, with any line ends; a key
// written twice or in two spellings is one item, and the list's size entry
// and names that are no index are none. Text that only QSettings reads is
// counted as QSettings reads it; text that QSettings finds badly formed (a
// byte-order mark before a section line, a "#" line) loads nothing.
TEST(EntityFiles, ListItemsAreCountedAsTheReaderReadsThem)
{
    // Percent escapes are hexadecimal character codes: %69 is i, %30 is 0, %31 is 1 and %40 is the
    // at sign. In the case with two spellings, item 0 appears under [General] and again in
    // [items], and together with item 1 that makes 2. The two texts that fail to load count 0
    // items.
    const struct
    {
        const char *name;
        QByteArray text;
        qint64 items;
        NWDataError loaded;
    } cases[] = {
        {"own section", "[items]\n0\\name=a\n1\\name=b\n2\\name=c\n", 3, NoError},
        {"under [General]", "[General]\nitems\\0\\name=a\nitems\\1\\name=b\n", 2, NoError},
        {"escaped section", "[%69tems]\n0\\name=a\n1\\name=b\n", 2, NoError},
        {"section escaped by the store", "[%40QNesc_items]\n0\\name=a\n1\\name=b\n", 2, NoError},
        {"escaped in a key", "[General]\n%69tems\\0\\name=a\n", 1, NoError},
        {"escaped by the store in a key", "[General]\n%40QNesc_items\\0\\name=a\n", 1, NoError},
        {"escaped index", "[items]\n%30\\name=a\n%31\\name=b\n", 2, NoError},
        {"an index with a leading zero", "[items]\n0\\name=a\n01\\name=b\n", 2, NoError},
        {"two spellings of one item", "[General]\nitems\\0\\name=a\n\n[items]\n0\\failureAction=1\n1\\name=b\n", 2,
         NoError},
        {"a size and names that are no index", "[items]\n0\\name=a\nsize=9\nx\\name=b\n-1\\name=c\n", 1, NoError},
        {"line ends of another system", "[items]\r\n0\\name=a\r\n1\\name=b\r\n", 2, NoError},
        {"carriage returns alone", "[items]\r0\\name=a\r1\\name=b\r", 2, NoError},
        {"another list", "[list]\n0=a\n1=b\n", 0, NoError},
        {"a byte-order mark", "\xEF\xBB\xBF[items]\n0\\name=a\n1\\name=b\n", 0, InvalidFormat},
        {"a # line", "[items]\n# a note\n0\\name=a\n1\\name=b\n", 0, InvalidFormat},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The limit of 100 is far above the largest count here, 3, so it does not cut the result
        // short.
        EXPECT_EQ(listItemsInFileBytes(c.text, "items", 100), c.items);
        ExampleSequence read;
        ASSERT_EQ(loadObjectFromFileBytes(c.text, &read), c.loaded);
        // The reader is the yardstick: the list it builds must have as many items as were counted
        // beforehand.
        EXPECT_EQ(read.items.size(), c.items);
    }
    // Counting stops once it passes the limit.
    QByteArray many = "[items]\n";
    for (int i = 0; i < 1000; ++i)
        many += QByteArray::number(i) + "\\name=a\n";
    EXPECT_EQ(listItemsInFileBytes(many, "items", 1000), 1000);
    // A result one past the limit tells a caller that there are more than 10 items, while exactly
    // 1000 items under a limit of 1000 give the true count.
    EXPECT_EQ(listItemsInFileBytes(many, "items", 10), 11);
}
