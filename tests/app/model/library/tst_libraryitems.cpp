/*
 * Checks what macros and folders share as library items: their paths, the reports of a changed
 * path, the escaped text form of a path and the look-up of stored paths. The small tree in
 * LibraryTree serves the tests that need parents. A path report is sent on the ancestors of the
 * item that changes and carries the old and the new path, so the tests spy on the folders above
 * it.
 */
#include "librarylookup.h"
#include "logcapture.h"
#include "nwactiondirectory.h"
#include "nwfilesystemactiondirectory.h"
#include "nwmacroaction.h"
#include "nwproject.h"

#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using PathSpy = QSharedPointer<QSignalSpy>;

// Held by a shared pointer because a QSignalSpy can't be copied. Argument 0 of a recorded signal
// is the old path and argument 1 the new one.
PathSpy spyPaths(NWAbstractLibraryItem *item)
{
    return PathSpy::create(item, &NWAbstractLibraryItem::descendantLibraryItemPathChanged);
}

// @project / Mail / Archive, with the macro Send reply in Mail.
struct LibraryTree
{
    // The order of these members matters: each subfolder is made from the folder declared above
    // it. The root owns the whole tree once the constructor has added the macro.
    NWActionDirectory root{QStringLiteral("@project"), QStringLiteral("Project Macros")};
    NWActionDirectory *mail = root.subdirectoryWithNameCreateIfNeccessary(QStringLiteral("Mail"));
    NWActionDirectory *archive = mail->subdirectoryWithNameCreateIfNeccessary(QStringLiteral("Archive"));
    NWMacroAction *reply = new NWMacroAction(QStringLiteral("Send reply"));

    LibraryTree() { mail->addAction(reply); }
};

TEST(LibraryItem, PathsFromTheRoot)
{
    LibraryTree tree;
    EXPECT_EQ(tree.reply->fullPath(), (QStringList{"@project", "Mail", "Send reply"}));
    EXPECT_EQ(tree.reply->displayPath(), (QStringList{"Project Macros", "Mail", "Send reply"}));
    EXPECT_EQ(tree.root.fullPath(), QStringList{"@project"});
    EXPECT_EQ(tree.reply->root(), &tree.root);
    EXPECT_EQ(tree.root.root(), &tree.root);
    EXPECT_EQ(tree.reply->parentDirectory(), tree.mail);
    EXPECT_FALSE(tree.reply->hasNoParent());
    EXPECT_TRUE(tree.root.hasNoParent());
    EXPECT_TRUE(tree.mail->isDirectory());
    EXPECT_FALSE(tree.reply->isDirectory());

    // Without a parent a macro has no path, while a folder counts as a root and has its own name
    // as path.
    NWMacroAction loose(QStringLiteral("Loose"));
    EXPECT_TRUE(loose.fullPath().isEmpty());
    NWActionDirectory looseFolder(QStringLiteral("Folder"));
    EXPECT_EQ(looseFolder.fullPath(), QStringList{"Folder"});
}

TEST(LibraryItem, RenameReportsToEveryAncestor)
{
    LibraryTree tree;
    const PathSpy onMail = spyPaths(tree.mail);
    const PathSpy onRoot = spyPaths(&tree.root);
    QSignalSpy named(tree.reply, &NWAbstractLibraryItem::nameChanged);

    // Line breaks are dropped, which gives the old name again. The rename is reported all the
    // same, with equal old and new paths.
    tree.reply->setName(QStringLiteral("Send\n re\nply"));
    EXPECT_EQ(tree.reply->name(), QStringLiteral("Send reply"));
    EXPECT_EQ(named.count(), 1);
    ASSERT_EQ(onMail->count(), 1);
    ASSERT_EQ(onRoot->count(), 1);
    EXPECT_EQ(onRoot->at(0).at(0).toStringList(), onRoot->at(0).at(1).toStringList());

    tree.archive->setName(QStringLiteral("Old"));
    ASSERT_EQ(onRoot->count(), 2);
    EXPECT_EQ(onRoot->at(1).at(0).toStringList(), (QStringList{"@project", "Mail", "Archive"}));
    EXPECT_EQ(onRoot->at(1).at(1).toStringList(), (QStringList{"@project", "Mail", "Old"}));

    // A root has no ancestors to report to, and nothing is sent on the root itself.
    const PathSpy rootOwn = spyPaths(&tree.root);
    tree.root.setName(QStringLiteral("@project"));
    EXPECT_EQ(rootOwn->count(), 0);
}

TEST(LibraryItem, MoveReportsOnTheOldSideOnly)
{
    LibraryTree tree;
    const PathSpy onMail = spyPaths(tree.mail);
    const PathSpy onArchive = spyPaths(tree.archive);
    const PathSpy onRoot = spyPaths(&tree.root);

    // Archive lies below Mail, so Mail and the root are above both places, yet each gets a single
    // report. The new parent gets none.
    tree.reply->setParentDirectory(tree.archive);
    ASSERT_EQ(onMail->count(), 1);
    EXPECT_EQ(onRoot->count(), 1);
    EXPECT_EQ(onArchive->count(), 0);
    EXPECT_EQ(onMail->at(0).at(1).toStringList(), (QStringList{"@project", "Mail", "Archive", "Send reply"}));

    tree.reply->setParentDirectory(tree.archive);
    EXPECT_EQ(onArchive->count(), 0);
    EXPECT_EQ(onRoot->count(), 1);

    // A first placement has no old side, so the count on Mail stays at 1.
    auto *fresh = new NWMacroAction(QStringLiteral("New"));
    fresh->setParentDirectory(tree.mail);
    EXPECT_EQ(onMail->count(), 1);
}

TEST(LibraryItem, EscapedPathsRoundTrip)
{
    EXPECT_EQ(NWAbstractLibraryItem::pathToEscapedString({"@global", "up/down", "left\\right"}),
              QStringLiteral("@global/up\\/down/left\\\\right"));
    // Separators and escapes meet in these parts: "x/" and a lone backslash become x\//\\, where
    // the second slash is the separator and the first belongs to the name.
    const QList<QStringList> paths = {
        {"@global", "up/down", "left\\right"}, {"a"}, {"", ""}, {"\\", "/", "\\/"}, {"x/", "\\"},
    };
    for (const QStringList &path : paths) {
        SCOPED_TRACE(path.join('|').toStdString());
        EXPECT_EQ(NWAbstractLibraryItem::escapedPathStringToUnescapedList(
                      NWAbstractLibraryItem::pathToEscapedString(path)),
                  path);
    }
    // An empty list doesn't come back as one: its text is empty, and that reads as a single empty
    // part.
    EXPECT_EQ(NWAbstractLibraryItem::escapedPathStringToUnescapedList(
                  NWAbstractLibraryItem::pathToEscapedString({})),
              QStringList{QString()});
    EXPECT_EQ(NWAbstractLibraryItem::escapedPathStringToUnescapedList(QStringLiteral("one//two")),
              (QStringList{"one", "", "two"}));
    EXPECT_EQ(NWAbstractLibraryItem::escapedPathStringToUnescapedList(QStringLiteral("a\\")), QStringList{"a"});
}

TEST(LibraryItem, DebugOutputNamesClassAndItem)
{
    NWMacroAction macro(QStringLiteral("Send reply"));
    QString text;
    QDebug(&text) << &macro;
    EXPECT_EQ(text, QStringLiteral("NWMacroAction(\"Send reply\")"));
}

TEST(LibraryItem, LookUpAndDisplayOfStoredPaths)
{
    LibraryTree tree;
    auto project = QSharedPointer<NWProject>::create(QStringLiteral("/tmp/x.qnproj"));
    // Makes the tree the project's library, so that "@project" paths lead to it. The tree is
    // declared first and so outlives the project.
    project->setProperty("actionLibrary", QVariant::fromValue(&tree.root));

    EXPECT_EQ(libraryItemAtPath({"@project", "Mail", "Send reply"}, project, false), tree.reply);
    EXPECT_EQ(macroActionAtPath({"@project", "Mail"}, project, false), nullptr);
    EXPECT_EQ(libraryItemAtPath({"@project", "Mail"}, project, false), tree.mail);
    // The first part picks the library, so "@project" without a project gives null, as do an empty
    // path and an unknown root.
    EXPECT_EQ(libraryItemAtPath({"@project", "Mail"}, {}, false), nullptr);
    EXPECT_EQ(libraryItemAtPath({}, project, false), nullptr);
    EXPECT_EQ(libraryItemAtPath({"@other", "Mail"}, project, false), nullptr);
    EXPECT_EQ(libraryItemAtPath({"@global"}, project, false), NWFilesystemActionDirectory::globalActionLibrary());

    // Only the root's name is replaced by its title. Parts that can't be found are kept as
    // written, so a stale path can still be shown.
    EXPECT_EQ(NWAbstractLibraryItem::displayPath({"@global", "Missing", "Macro"}, project),
              (QStringList{"Global Macros", "Missing", "Macro"}));
    EXPECT_EQ(NWAbstractLibraryItem::displayPath({"@project", "Mail", "Gone"}, project),
              (QStringList{"Project Macros", "Mail", "Gone"}));
}

} // namespace
