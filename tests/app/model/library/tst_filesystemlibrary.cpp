/*
 * Tests the macro library that mirrors a folder on disk, where subfolders become directories and
 * macro files become macros. A typical test writes files or links below the global folder, clears
 * the cache, and then asks the library for items, which makes it list the folder again. Listings
 * and loaded macros are kept until the cache is cleared, so that step decides when a change on
 * disk is seen. The later tests guard the walk itself against link loops, excessive depth and
 * files that would block on opening. RecordingResponder and LogCapture collect the dialogs and log
 * lines that come up on the way.
 */
#include "deepcopy.h"
#include "entityfiles.h"
#include "filetrailers.h"
#include "libraryfixture.h"
#include "nwfilesystemmacroaction.h"
#include "logcapture.h"
#include "testdata.h"

#include <QPointer>
#include <QStandardPaths>

#include <memory>

#include <sys/stat.h>

namespace {

using FilesystemLibrary = LibraryFixture;

// The two hidden entries, the text file and the file called just "qnmacro", which has no suffix,
// must all be left out.
TEST_F(FilesystemLibrary, ListsVisibleFoldersAndMacroFilesOnly)
{
    ASSERT_TRUE(QDir(globalPath).mkpath(QStringLiteral("Mail/Inner")));
    ASSERT_TRUE(QDir(globalPath).mkpath(QStringLiteral(".hidden")));
    writeFile(QStringLiteral("Notes.txt"), "text");
    writeFile(QStringLiteral(".old.qnmacro"), "hidden");
    writeFile(QStringLiteral("qnmacro"), "no extension");
    writeGlobalMacro({}, makeMacro(QStringLiteral("Send reply"), {comment("hi")}));
    writeGlobalMacro({}, makeMacro(QStringLiteral("a.b"), {}));
    writeGlobalMacro({"Mail"}, makeMacro(QStringLiteral("Inside"), {}));
    // A link to a folder is listed like a folder, under the name of the link.
    ASSERT_TRUE(QFile::link(QDir(globalPath).filePath(QStringLiteral("Mail")),
                            QDir(globalPath).filePath(QStringLiteral("Linked"))));

    // Folders come before macros. "a.b" sorts before "Send reply" only because case is ignored; by
    // character code the capital S would come first. Just the last suffix is removed from a file
    // name, so the dot in "a.b" survives.
    EXPECT_EQ(global()->allItemNames(3), (QStringList{"Linked", "Mail", "a.b", "Send reply"}));
    NWActionDirectory *mail = global()->subdirectoryWithName(QStringLiteral("Mail"));
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->allItemNames(3), (QStringList{"Inner", "Inside"}));
    // The path is built from the names walked through, so it contains "Linked" and not the "Mail"
    // the link points to.
    EXPECT_EQ(global()->getActionByPath({"Linked", "Inside"}, true)->fullPath(),
              (QStringList{"@global", "Linked", "Inside"}));
    EXPECT_TRUE(mail->isReadOnly());
    EXPECT_EQ(global()->displayName(), QStringLiteral("Global Macros"));
    EXPECT_EQ(global()->actionWithName(QStringLiteral("Send reply"))->actions().size(), 1);
}

// The cached listing hides later changes on disk until it is cleared, and clearing it invalidates
// the item pointers handed out before.
TEST_F(FilesystemLibrary, ListsOnceUntilTheCacheIsCleared)
{
    writeGlobalMacro({}, makeMacro(QStringLiteral("First"), {}));
    EXPECT_EQ(global()->itemCount(), 1);
    const QPointer<NWMacroAction> first = global()->actionWithName(QStringLiteral("First"));
    // An empty file is enough, since listing goes by the file name and does not need readable
    // contents.
    writeFile(QStringLiteral("Second.qnmacro"), QByteArray());
    EXPECT_EQ(global()->itemCount(), 1);

    global()->clearCache();
    // Clearing deletes the listed items, so code that holds such a pointer across the call is left
    // with a dangling one. The guarded pointer makes this visible.
    EXPECT_TRUE(first.isNull());
    const NWAbstractLibraryItemList items = global()->allItems(3);
    ASSERT_EQ(items.size(), 2);
    // Items created by the second listing must again belong to the directory, which is what lets
    // the next clearing delete them.
    for (NWAbstractLibraryItem *item : items)
        EXPECT_EQ(item->parent(), global());
}

// The file holds one name and is called by another. The file name wins, and it must still win
// after the contents have been loaded.
TEST_F(FilesystemLibrary, MacroKeepsTheNameItWasListedWith)
{
    NWMacroAction *inside = makeMacro(QStringLiteral("Stored name"), {comment("x")});
    // The suffix in capitals also checks that it is recognised regardless of case.
    const QString path = QDir(globalPath).filePath(QStringLiteral("Listed.QNMACRO"));
    {
        // The export gets a responder of its own that ends with this block, so the later one sees
        // only what reading the file brings up.
        RecordingResponder dialogs;
        ASSERT_EQ(inside->exportMacroAction(path), NoError);
    }
    delete inside;
    global()->clearCache();

    RecordingResponder dialogs;
    NWMacroAction *listed = global()->actionWithName(QStringLiteral("Listed"));
    ASSERT_NE(listed, nullptr);
    // Asking for the actions loads the file, so the name checks that follow would notice a load
    // that took over "Stored name".
    EXPECT_EQ(listed->actions().size(), 1);
    EXPECT_EQ(listed->name(), QStringLiteral("Listed"));
    EXPECT_EQ(listed->fullPath(), (QStringList{"@global", "Listed"}));
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

// A failed load is remembered like a successful one. Otherwise each access to the macro would open
// the same dialog again.
TEST_F(FilesystemLibrary, BrokenMacroFileIsReportedOnceUntilTheCacheIsCleared)
{
    QFile hostile(testDataPath(QStringLiteral("library/broken.qnmacro")));
    ASSERT_TRUE(hostile.open(QIODevice::ReadOnly));
    writeFile(QStringLiteral("Broken.qnmacro"), hostile.readAll());

    RecordingResponder dialogs;
    NWMacroAction *broken = global()->actionWithName(QStringLiteral("Broken"));
    // The listing does not depend on the contents, so a macro that cannot be read is still present
    // and can report its error.
    ASSERT_NE(broken, nullptr);
    // Three accesses through two different getters, which together may cause only one attempt to
    // load.
    broken->actions();
    broken->info();
    broken->actions();
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests.at(0).title, QStringLiteral("File Error"));
    // Only the beginning is compared, which leaves the reason given after the path open.
    EXPECT_TRUE(dialogs.requests.at(0).text.startsWith(
        QStringLiteral("Could not open the action:\n") + QDir(globalPath).filePath(QStringLiteral("Broken.qnmacro"))));
    EXPECT_EQ(broken->name(), QStringLiteral("Broken"));

    // The getter returns the base type, so this unchecked cast relies on the library creating its
    // macros as NWFilesystemMacroAction. Clearing the macro alone is enough for a second attempt,
    // and hence a second dialog.
    static_cast<NWFilesystemMacroAction *>(broken)->clearCache();
    broken->actions();
    EXPECT_EQ(dialogs.requests.size(), 2);
}

// The global library's macro files say how many actions they hold. Those of
// an earlier writer, without that line but whole as far as they show, are
// brought to that form when the library reads them, and then read whole
// without trailer lines; files with trailer lines, with an entry that does
// not read back as written, cut within a line, or reached through a link are
// read as they stand and left alone.
TEST_F(FilesystemLibrary, OldMacroFilesAreBroughtToTheLibrarysFormWhenRead)
{
    // An earlier writer's file, and the file the library writes now.
    const auto oldForm = [](NWMacroAction *macro) {
        // Plain serialization writes neither the action count nor trailer lines, which is what
        // makes it stand for an older file.
        QByteArray bytes;
        EXPECT_EQ(serializeQuintaroObjectToByteArray(macro, bytes), NoError);
        return bytes;
    };
    const auto newForm = [this](NWMacroAction *macro) {
        // The saving function works on a path, so the bytes take a detour through a file outside
        // the library. Each call overwrites the same one.
        const QString path = outputDir.filePath(QStringLiteral("sized.qnmacro"));
        EXPECT_EQ(saveObjectToFileWithListSizes(path, macro), NoError);
        QByteArray bytes;
        EXPECT_EQ(readWholeFile(path, bytes), QFileDevice::NoError);
        return bytes;
    };
    std::unique_ptr<NWMacroAction> none(makeMacro(QStringLiteral("None"), {}));
    std::unique_ptr<NWMacroAction> one(makeMacro(QStringLiteral("One"), {comment("a")}));
    std::unique_ptr<NWMacroAction> three(makeMacro(QStringLiteral("Three"), {comment("a"), comment("b"), comment("c")}));
    // An exported file ends in trailer lines, so it serves as the example that must be left as it
    // is.
    QByteArray signedBytes;
    {
        RecordingResponder dialogs;
        const QString path = outputDir.filePath(QStringLiteral("signed.qnmacro"));
        ASSERT_EQ(three->exportMacroAction(path), NoError);
        ASSERT_EQ(readWholeFile(path, signedBytes), QFileDevice::NoError);
    }
    // The real file lies outside the library and only a link to it is placed inside. The block
    // below closes the file, so its contents are written out before anything reads them.
    const QString linkTarget = outputDir.filePath(QStringLiteral("elsewhere.qnmacro"));
    {
        QFile target(linkTarget);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write(oldForm(three.get()));
    }
    ASSERT_TRUE(QFile::link(linkTarget, QDir(globalPath).filePath(QStringLiteral("Linked.qnmacro"))));
    // An empty "after" means the file must stay untouched, and empty "bytes" mean that nothing is
    // written because the link is already there. "Changed" holds 01 where the writer would put 1,
    // so it loads with the same value but does not read back byte for byte. "Cut" lacks its last
    // byte and still yields all three actions.
    const struct
    {
        const char *name;
        QByteArray bytes;
        QByteArray after;
        int actions;
    } cases[] = {
        {"None", oldForm(none.get()), newForm(none.get()), 0},
        {"One", oldForm(one.get()), newForm(one.get()), 1},
        {"Three", oldForm(three.get()), newForm(three.get()), 3},
        {"Signed", signedBytes, {}, 3},
        {"Changed", oldForm(three.get()).replace("failureAction=1", "failureAction=01"), {}, 3},
        {"Cut", oldForm(three.get()).chopped(1), {}, 3},
        {"Linked", {}, {}, 3},
    };
    for (const auto &c : cases) {
        if (!c.bytes.isEmpty())
            writeFile(QLatin1String(c.name) + QStringLiteral(".qnmacro"), c.bytes);
    }
    // All files are in place before the cache is cleared, so one listing covers every row.
    global()->clearCache();
    LogCapture log;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        NWMacroAction *macro = global()->actionWithName(QLatin1String(c.name));
        ASSERT_NE(macro, nullptr);
        // Asking for the actions is what reads the file and may rewrite it, so the bytes on disk
        // are fetched only afterwards.
        EXPECT_EQ(macro->actions().size(), c.actions);
        QByteArray bytes;
        ASSERT_EQ(readWholeFile(QDir(globalPath).filePath(QLatin1String(c.name) + QStringLiteral(".qnmacro")), bytes),
                  QFileDevice::NoError);
        // Picks the expected contents: the new form if the row has one, otherwise the bytes that
        // were written, and for the link the old form of its target, which is read through the
        // link.
        EXPECT_EQ(bytes, c.after.isEmpty() ? (c.bytes.isEmpty() ? oldForm(three.get()) : c.bytes) : c.after);
        if (!c.after.isEmpty()) {
            NWMacroAction whole;
            EXPECT_EQ(loadObjectFromFileBytes(bytes, &whole, FileVouch::Nothing), NoError);
        }
    }
    // One note for each rewritten file, namely None, One and Three; the four files left alone must
    // not add any.
    EXPECT_EQ(log.messages().filter(QStringLiteral("Note: \"")).size(), 3) << qPrintable(log.messages().join('\n'));
}

// A copy must not carry the library's nature along: its folders and macros become the ordinary
// classes, already loaded and free to edit, although the source is read-only.
TEST_F(FilesystemLibrary, CopiesAreOrdinaryEditableMacros)
{
    writeGlobalMacro({"Tools"}, makeMacro(QStringLiteral("Backup"), {comment("save")}));
    NWActionDirectory copy;
    deepCopyObject(global(), &copy, false);
    NWActionDirectory *tools = copy.subdirectoryWithName(QStringLiteral("Tools"));
    ASSERT_NE(tools, nullptr);
    // Comparing class names demands the exact class, whereas a cast would also accept the
    // filesystem variant derived from it.
    EXPECT_STREQ(tools->metaObject()->className(), "NWActionDirectory");
    NWMacroAction *backup = tools->actionWithName(QStringLiteral("Backup"));
    ASSERT_NE(backup, nullptr);
    EXPECT_STREQ(backup->metaObject()->className(), "NWMacroAction");
    EXPECT_FALSE(backup->isReadOnly());
    ASSERT_EQ(backup->actions().size(), 1);
    EXPECT_EQ(backup->actions().first()->options()->getOption(QStringLiteral("text")).toString(), "save");
}

// A missing folder is a normal state and not an error: nothing is listed, nothing is logged, and
// merely looking must not create the folder.
TEST_F(FilesystemLibrary, MissingDirectoryReadsAsEmpty)
{
    NWFilesystemActionDirectory missing(QStringLiteral("@builtin"), QString(),
                                        QDir(globalPath).filePath(QStringLiteral("nothing here")));
    LogCapture log;
    EXPECT_EQ(missing.itemCount(), 0);
    EXPECT_TRUE(log.messages().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(missing.filesystemDirectory()));
}

// Collects the full paths of all macros below the folder. Sorting makes the result independent of
// the order of the walk, so tests can compare it with a fixed list.
QStringList macroPaths(NWActionDirectory *folder)
{
    QStringList paths;
    for (NWMacroAction *macro : folder->recursivelyGetMacroActions())
        paths.append(macro->fullPath().join('/'));
    paths.sort();
    return paths;
}

// "up" and "self" lead to a folder the walk is already inside and are skipped. "Alias" leads to A
// from outside, so it is entered, and the same two links are skipped again below it.
TEST_F(FilesystemLibrary, LinksBackIntoTheWalkAreNotEntered)
{
    writeGlobalMacro({"A"}, makeMacro(QStringLiteral("M"), {}));
    const QDir root(globalPath);
    ASSERT_TRUE(QFile::link(globalPath, root.filePath(QStringLiteral("A/up"))));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("A")), root.filePath(QStringLiteral("A/self"))));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("A")), root.filePath(QStringLiteral("Alias"))));
    LogCapture log;
    // The second pass would lose the alias if the record of folders already entered outlived the
    // cache.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // Listed again from scratch, the alias is still followed once.
        global()->clearCache();
        EXPECT_EQ(macroPaths(global()), (QStringList{"@global/A/M", "@global/Alias/M"}));
        // The skipped links do not show up as empty folders either; they are missing from the
        // listing.
        EXPECT_EQ(global()->getDirectoryByPath({"A"}, false)->allItemNames(3), QStringList{"M"});
    }
    EXPECT_FALSE(log.messages().filter("leads back into itself").isEmpty());
}

// There is no loop here, so a check for links leading back would not help. The number of paths
// doubles at each step, from L0 alone 1 + 2 + 4 and so on up to 524288, together 1048575.
TEST_F(FilesystemLibrary, EachLinkedFolderIsEnteredOnce)
{
    // Twenty folders, each with two links to the next: followed blindly
    // they make a million paths.
    constexpr int folders = 20;
    const QDir root(globalPath);
    for (int i = 0; i < folders; ++i) {
        const QString name = QStringLiteral("L%1").arg(i);
        writeFile(name + QStringLiteral("/m.qnmacro"), QByteArray());
        if (i + 1 < folders) {
            const QString next = root.filePath(QStringLiteral("L%1").arg(i + 1));
            // The next folder is created only in the following round, so the link dangles for a
            // moment, which a symbolic link allows.
            ASSERT_TRUE(QFile::link(next, root.filePath(name + QStringLiteral("/a"))));
            ASSERT_TRUE(QFile::link(next, root.filePath(name + QStringLiteral("/b"))));
        }
    }
    global()->clearCache();
    const QStringList paths = macroPaths(global());
    // Each folder's own macro gives at least 20 paths. Being entered once more through a link adds
    // at most one for every folder but L0, to which nothing links, so 39 is the most and stays
    // below 40.
    EXPECT_GE(paths.size(), folders);
    EXPECT_LT(paths.size(), 2 * folders);
}

// Builds one chain of folders eight levels longer than the bound, with a macro at its end and
// another four levels down. Only the upper one may be found, and the cut must be logged.
TEST_F(FilesystemLibrary, FoldersPastTheDepthBoundAreNotListed)
{
    QStringList folders;
    for (int level = 0; level < NWFilesystemActionDirectory::maximumDepth + 8; ++level)
        folders.append(QStringLiteral("d"));
    writeFile(folders.join('/') + QStringLiteral("/Deep.qnmacro"), QByteArray());
    writeFile(folders.mid(0, 4).join('/') + QStringLiteral("/Shallow.qnmacro"), QByteArray());
    global()->clearCache();
    LogCapture log;
    const QStringList paths = macroPaths(global());
    EXPECT_EQ(paths, QStringList{"@global/" + folders.mid(0, 4).join('/') + "/Shallow"});
    EXPECT_FALSE(log.messages().filter("nested too deeply").isEmpty());
}

// Opening a pipe for reading normally waits until someone opens it for writing. Nobody does so
// here, so a plain open would hang the test instead of failing it.
TEST_F(FilesystemLibrary, MacroNamesOnFifosReadAsErrorsWithoutBlocking)
{
    const QDir root(globalPath);
    // This system call takes the path in the file system's encoding and returns 0 on success; mode
    // 0600 lets only the owner read and write.
    ASSERT_EQ(mkfifo(QFile::encodeName(root.filePath(QStringLiteral("Pipe.qnmacro"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("Pipe.qnmacro")), root.filePath(QStringLiteral("Link.qnmacro"))));
    global()->clearCache();
    RecordingResponder dialogs;
    // Whether such entries are listed at all is left open. Each one that is listed must have no
    // actions and cause exactly one dialog.
    int listed = 0;
    for (const QString &name : {QStringLiteral("Pipe"), QStringLiteral("Link")}) {
        if (NWMacroAction *macro = global()->actionWithName(name)) {
            ++listed;
            EXPECT_TRUE(macro->actions().isEmpty());
        }
    }
    EXPECT_EQ(dialogs.requests.size(), listed);
}

// The global library follows the user's documents folder, while the built-in macros and the
// documentation sit next to each other in the application's resources. The name "@builtin" is the
// one used in paths and differs from the name shown to users.
TEST(LibraryLocations, FollowTheDocumentsFolderAndTheResources)
{
    EXPECT_EQ(NWFilesystemActionDirectory::globalActionLibraryPath(),
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                  + QStringLiteral("/Quintaro/Global Macros"));
    const QString resources = NWFilesystemActionDirectory::applicationResourcePath();
    EXPECT_EQ(NWFilesystemActionDirectory::builtinActionLibraryPath(), resources + QStringLiteral("/Built-in Macros"));
    EXPECT_EQ(NWFilesystemActionDirectory::documentationFolderPath(), resources + QStringLiteral("/docs"));
    EXPECT_EQ(NWFilesystemActionDirectory::builtinActionLibrary()->name(), QStringLiteral("@builtin"));
    EXPECT_EQ(NWFilesystemActionDirectory::builtinActionLibrary()->displayName(), QStringLiteral("Built-in Macros"));
}

} // namespace
