/*
 * Runs a core application manager through the life of project files: opening, upgrading, saving,
 * closing, creating and exporting them, and reopening them at launch. A test writes a project
 * file, queues the user's reply in `dialogs`, calls the manager or the macro host, then compares
 * the returned project, the recorded boxes, the bytes on disk and the stored lists of projects.
 * Replies have to be queued before the call, because the question is asked and answered inside it.
 * Table cases share one manager and one growing record of boxes, so their counts are taken
 * relative to the start of a case, and some cases build on what earlier ones left behind.
 */
#include "apppreferences.h"
#include "corefixture.h"
#include "filetrailers.h"
#include "macroexecutionhost.h"

#include <limitedfilesystem.h>
#include <ordinaryfileaccess.h>
#include <qtprinters.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <cerrno>
#include <cstring>
#include <functional>

#include <sys/stat.h>

namespace {

// The outcome of readWholeFile is dropped, so a failed read reaches the caller only through the
// bytes that it compares.
QByteArray contents(const QString &path)
{
    QByteArray data;
    readWholeFile(path, data);
    return data;
}

// Files beside `path` whose names begin with its base name and a dot: backups.
int backupsOf(const QString &path)
{
    const QFileInfo info(path);
    // The project file matches the pattern too and is subtracted: "upgraded.qnproj" with one
    // backup gives 2 - 1 = 1. The dot in the pattern keeps "opened" from counting "opened without
    // backup.qnproj". The file itself must exist, or the result is -1.
    return info.dir().entryList({info.completeBaseName() + ".*"}, QDir::Files).size() - 1;
}

using Projects = CoreFixture;

} // namespace

TEST_F(Projects, TheOriginOfAFileDecidesTheQuestion)
{
    struct Case
    {
        const char *name;
        // Filled by position. The third value is the project version, the fourth the source that
        // ends up in "trustedSources", and false as the fifth makes the source impossible to
        // determine.
        ProjectContents given;
        QString answer;  // empty: take the defaults
        // Handed over together with the answer, so it has no effect in a case whose answer is
        // empty.
        QList<bool> checked;
        QString question;  // empty: nothing asked
        bool opened;
    };
    // The order matters: "trusted once" answers with its box checked, which stores FOREIGN3, and
    // only therefore does "same source later" open without a question.
    const Case cases[] = {
        {"this computer", {}, {}, {}, {}, true},
        {"another computer", {{}, {}, 12, "FOREIGN1"}, "Open", {false},
         "The project \"another computer\" was created on another computer. Are you sure you want to open this "
         "project?",
         true},
        {"refused", {{}, {}, 12, "FOREIGN2"}, "Cancel", {}, "The project \"refused\" was created on another "
         "computer. Are you sure you want to open this project?", false},
        {"trusted once", {{}, {}, 12, "FOREIGN3"}, "Open", {true}, "The project \"trusted once\" was created on "
         "another computer. Are you sure you want to open this project?", true},
        {"same source later", {{}, {}, 12, "FOREIGN3"}, {}, {}, {}, true},
        {"damaged", {{}, {}, 12, {}, false}, {}, {},
         "Quintaro is unable to determine the source of this project. Are you sure you want to open it?", false},
        {"damaged but wanted", {{}, {}, 12, {}, false}, "Open", {},
         "Quintaro is unable to determine the source of this project. Are you sure you want to open it?", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeProject(c.name, c.given);
        const int asked = dialogs.count();
        // With nothing queued the box takes its default button. That is how "damaged" comes to
        // stay closed: its default is Cancel.
        if (!c.answer.isEmpty())
            dialogs.answerNextButton(c.answer, c.checked);
        const NWProjectSharedPtr project = manager->openProject(path, true);
        EXPECT_EQ(!project.isNull(), c.opened);
        // The returned pointer and the manager's own list have to agree: a refused project must
        // not stay registered under its path.
        EXPECT_EQ(!manager->projectWithPath(path).isNull(), c.opened);
        if (c.question.isEmpty()) {
            EXPECT_EQ(dialogs.count(), asked);
        } else {
            // Stops here if no box came, since last() would otherwise return the box of an earlier
            // case.
            ASSERT_EQ(dialogs.count(), asked + 1);
            EXPECT_EQ(dialogs.last().title, c.question);
            EXPECT_EQ(dialogs.last().text, "Malicious functions could be embedded within a project so please be "
                                           "careful when utilising macros from an unknown source.");
        }
    }
    // FOREIGN1 was opened with the box unchecked and FOREIGN2 was refused, so neither is
    // remembered.
    EXPECT_EQ(getAppPreference("trustedSources").toStringList(), QStringList{"FOREIGN3"});
    // The unknown-source question defaults to Cancel.
    EXPECT_EQ(dialogs.requests().at(2).buttonList.at(dialogs.requests().at(2).defaultIndex).text, "Open");
    // Request 2 above is the question of "trusted once", the third one asked, because "this
    // computer" asks nothing. The last request is that of "damaged but wanted".
    EXPECT_EQ(dialogs.last().buttonList.at(dialogs.last().defaultIndex).text, "Cancel");
}

TEST_F(Projects, AnOlderProjectIsUpgradedAfterItsQuestion)
{
    struct Case { const char *name; QString answer; QList<bool> checked; bool opened; int backups; };
    // "no such button" matches none of the buttons and so plays a box closed without a choice,
    // which must count as declining.
    const Case cases[] = {
        {"upgraded", "Upgrade", {true}, true, 1},
        {"no backup", "Upgrade", {false}, true, 0},
        {"declined", "Cancel and Close Project", {true}, false, 0},
        {"box closed", "no such button", {true}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Version 0 is below the current 12, which is what brings up the upgrade question.
        const QString path = writeProject(c.name, {{"Main"}, {}, 0});
        const QByteArray before = contents(path);
        dialogs.answerNextButton(c.answer, c.checked);
        const NWProjectSharedPtr project = manager->openProject(path, true);
        // Has to be an ASSERT: the branch for opened projects below dereferences the pointer.
        ASSERT_EQ(!project.isNull(), c.opened);
        const DialogRequest &question = dialogs.last();
        EXPECT_EQ(question.title,
                  "Do you want to upgrade the project:\n\n" + path + "\n\n...to the latest version of Quintaro?");
        EXPECT_EQ(question.text, QString("The project \"%1\" was created using an older version of Quintaro and "
                                         "needs to be upgraded before it can be opened. Please note that upgrading "
                                         "the project may make it unreadable to older versions of Quintaro.")
                                     .arg(c.name));
        EXPECT_EQ(question.checkBoxes, QStringList{"Create backup of project before upgrading"});
        // This is the state in which the box was first shown, not the one answered: "no backup"
        // replies with false and still expects true here.
        EXPECT_EQ(question.checked, QList<bool>{true});
        EXPECT_EQ(question.buttonList.at(question.defaultIndex).text, "Upgrade");
        // A backup needs both the checked box and the consent: "declined" leaves the box checked
        // and still gets none.
        EXPECT_EQ(backupsOf(path), c.backups);
        if (c.opened) {
            // Saved at once in the current version.
            EXPECT_NE(contents(path), before);
            EXPECT_FALSE(project->hasUnsavedChanges());
            EXPECT_TRUE(contents(path).contains("projectVersion=12"));
        } else {
            // Declining must leave the file byte for byte as it was, still in its old version.
            EXPECT_EQ(contents(path), before);
        }
    }
}

TEST_F(Projects, ANewerProjectOpensOnlyWhenWantedAndIsNeverSaved)
{
    struct Case { const char *name; QString answer; QList<bool> checked; bool opened; int backups; };
    // The first case queues no reply and stays closed, so the default button of this warning is
    // not the one that opens.
    const Case cases[] = {
        {"default answer", {}, {}, false, 0},
        {"opened", "Open Project", {true}, true, 1},
        {"opened without backup", "Open Project", {false}, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One above the current version 12, the smallest step that counts as newer.
        const QString path = writeProject(c.name, {{"Main"}, {}, 13});
        const QByteArray before = contents(path);
        if (!c.answer.isEmpty())
            dialogs.answerNextButton(c.answer, c.checked);
        const NWProjectSharedPtr project = manager->openProject(path, true);
        EXPECT_EQ(!project.isNull(), c.opened);
        EXPECT_EQ(dialogs.last().title, "The project:\n\n" + path + "\n\n...was created with a newer version of "
                                        "Quintaro. Do you still want to open it?");
        EXPECT_EQ(dialogs.last().icon, QMessageBox::Warning);
        EXPECT_EQ(dialogs.last().checkBoxes, QStringList{"Create backup of project before opening"});
        // Holds for the opened cases too: unlike an upgrade, opening a newer project writes
        // nothing back to it.
        EXPECT_EQ(contents(path), before);
        EXPECT_EQ(backupsOf(path), c.backups);
    }
}

// A project, menu, button or macro file that cannot be read is reported
// with the system's reason, and nothing opens.
TEST_F(Projects, AFileThatCannotBeReadIsReportedWithItsReasonAndNothingOpens)
{
    // Created before the first attempt, so that one emission in any of the cases shows in the
    // count at the end.
    QSignalSpy changed(manager.get(), &ApplicationManager::projectsChanged);
    const QString aFile = dir.filePath("a-file");
    // The temporary QFile creates the empty file and closes it at the end of the statement. The
    // file later stands where a folder is expected.
    ASSERT_TRUE(QFile(aFile).open(QIODevice::WriteOnly));
    struct Case
    {
        QString name;
        // Puts something unreadable at the given path and returns whether that worked. Cases in
        // which the path itself is the trouble have nothing to make and return true.
        std::function<bool(const QString &)> make;
        QString reason;
    };
    // The 300 letters exceed the 255 bytes that common Linux file systems allow for a name. "loop"
    // makes two links that point at each other. "read-error" links to the process's own memory,
    // which opens but fails with EIO when read from address 0, so the failure comes from the read
    // and not from the opening.
    const Case cases[] = {
        {"missing", [](const QString &) { return true; }, "The file was not found."},
        {QString(300, 'n'), [](const QString &) { return true; }, "The file name is too long for this disk."},
        {"loop",
         [&](const QString &p) { return QFile::link(p + ".other", p) && QFile::link(p, p + ".other"); },
         "Too many levels of links."},
        {"read-error", [](const QString &p) { return QFile::link("/proc/self/mem", p); },
         QString::fromLocal8Bit(std::strerror(EIO)) + "."},
        {"in-a-file", [](const QString &) { return true; }, "The folder was not found."},
        {"unreadable", [](const QString &p) { return QFile(p).open(QIODevice::WriteOnly) && ::chmod(QFile::encodeName(p), 0) == 0; },
         "Access is denied."},
    };
    for (const Case &c : cases) {
        // Shortened so that the name of 300 letters does not flood the failure messages.
        SCOPED_TRACE(c.name.left(20).toStdString());
        // Kept out of the folder in which the case's name is made.
        const QString folder = c.name == "in-a-file" ? aFile : dir.path();
        const QString project = folder + "/" + c.name + ".qnproj";
        const QString macro = folder + "/" + c.name + ".qnmacro";
        const QString menu = folder + "/" + c.name + ".qnmenu";
        // The three files are made before `asAUser` exists. It lives until the end of the
        // iteration, so the files of the next case are again made without it.
        ASSERT_TRUE(c.make(project) && c.make(macro) && c.make(menu));
        // Also for the superuser, who may read any file.
        OrdinaryFileAccess asAUser;

        const int shown = dialogs.count();
        EXPECT_TRUE(manager->openProject(project, true).isNull());
        ASSERT_EQ(dialogs.count(), shown + 1);
        EXPECT_EQ(dialogs.last().title, "File Error");
        EXPECT_EQ(dialogs.last().text, "Could not open the project:\n" + project + "\n\n" + c.reason);

        QByteArray bytes;
        QString sourceHash;
        bool checksumValid = false;
        QString damage;
        // The readers of macros and menus report through an error value instead of a box. Turned
        // into text, it must give the same reason as the project's box above.
        EXPECT_EQ(CoreApplicationManager::generalFileErrorReason(
                      CoreApplicationManager::readWholeMacroFile(macro, bytes, sourceHash, checksumValid, damage)),
                  c.reason);
        NWDataError error = NoError;
        EXPECT_EQ(NWMenu::importMenu(menu, &error), nullptr);
        EXPECT_EQ(CoreApplicationManager::generalFileErrorReason(error), c.reason);
        // Reset so that the second import has to set the error itself; a value left by importMenu
        // would otherwise pass for its own. Both imports read the same file.
        error = NoError;
        EXPECT_EQ(NWMenuItem::importMenuItem(menu, &error), nullptr);
        EXPECT_EQ(CoreApplicationManager::generalFileErrorReason(error), c.reason);
    }
    EXPECT_TRUE(manager->openProjects().isEmpty());
    EXPECT_EQ(changed.count(), 0);
}

// A macro opens a project where the user works: its boxes leave the
// keyboard, those that only tell are not waited for, and what opened
// nothing says why. The user's own opening asks and tells as before.
TEST_F(Projects, AMacrosOpeningAsksAndTellsInBoxesThatLeaveTheKeyboard)
{
    // Readable, but not a project: the failure must come from the format, not from reading the
    // file.
    const QString notes = dir.filePath("notes.txt");
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Shopping\n");
    file.close();
    const QString foreign = writeProject("Foreign", {{}, {}, 12, "FOREIGN1"});
    MacroExecutionHost *host = MacroExecutionHost::get();
    struct Case
    {
        const char *name;
        QString path;
        QString answer;
        QString title;
        bool opened;
        QString whyNot;
    };
    // "refused" and "wanted" use the same file. The refusal is not remembered, so the second
    // attempt asks again.
    const Case cases[] = {
        {"not a project", notes, {}, "File Error", false,
         "could not open the project: The file's format is invalid. The file may be corrupted."},
        {"refused", foreign, "Cancel",
         "The project \"Foreign\" was created on another computer. Are you sure you want to open this project?",
         false, "cancelled by the user"},
        {"wanted", foreign, "Open",
         "The project \"Foreign\" was created on another computer. Are you sure you want to open this project?",
         true, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int shown = dialogs.count();
        if (!c.answer.isEmpty())
            dialogs.answerNextButton(c.answer);
        // New for each case, so the empty text expected of "wanted" shows that a successful
        // opening gives no reason.
        QString whyNot;
        EXPECT_EQ(!host->openProject(c.path, true, &whyNot).isNull(), c.opened);
        EXPECT_EQ(whyNot, c.whyNot);
        ASSERT_EQ(dialogs.count(), shown + 1);
        EXPECT_EQ(dialogs.last().title, c.title);
        EXPECT_TRUE(dialogs.last().leaveKeyboard);
    }
    // The mode must end with the macro's opening. The same file is then opened as the user would,
    // and its box takes the keyboard again.
    EXPECT_FALSE(BoxesLeaveTheKeyboard::inForce());
    EXPECT_TRUE(manager->openProject(notes, true).isNull());
    EXPECT_EQ(dialogs.last().title, "File Error");
    EXPECT_FALSE(dialogs.last().leaveKeyboard);
}

// A macro's question is not modal: the user may open the same file while it
// waits, and the file is open once all the same.
TEST_F(Projects, AFileOpenedWhileAMacrosQuestionWaitsIsOpenOnce)
{
    const QString foreign = writeProject("Foreign", {{}, {}, 12, "FOREIGN1"});
    NWProjectSharedPtr byTheUser;
    // Runs while the macro's question is up, so the user's opening finishes inside the macro's
    // call. No reply is queued, as the question about another computer defaults to Open.
    dialogs.whileShowing([&](const DialogRequest &) { byTheUser = manager->openProject(foreign, true); });
    QString whyNot;
    const NWProjectSharedPtr byTheMacro = MacroExecutionHost::get()->openProject(foreign, true, &whyNot);
    // Needed before the comparison: if neither opening had given a project, two null pointers
    // would compare equal.
    ASSERT_TRUE(byTheUser);
    EXPECT_EQ(byTheMacro, byTheUser);
    EXPECT_EQ(manager->openProjects().size(), 1);
}

TEST_F(Projects, APathOpensOnceAndTheFirstProjectBecomesActive)
{
    QSignalSpy changed(manager.get(), &ApplicationManager::projectsChanged);
    QSignalSpy openState(manager.get(), &ApplicationManager::openProjectStateChanged);
    const QString first = writeProject("First");
    // The second argument asks for the project to become active. Even with false this one does,
    // because there is no other to stay active.
    const NWProjectSharedPtr a = manager->openProject(first, false);
    ASSERT_TRUE(a);
    EXPECT_EQ(manager->activeProject(), a);  // none was open
    EXPECT_EQ(openState.count(), 1);
    // With a project already active, false opens the second one behind it.
    const NWProjectSharedPtr b = manager->openProject(writeProject("Second"), false);
    EXPECT_EQ(manager->activeProject(), a);
    EXPECT_EQ(changed.count(), 2);
    // With the file gone, a second read would fail, so getting `a` back shows that the path was
    // found among the open projects.
    QFile::remove(first);
    EXPECT_EQ(manager->openProject(first, true), a);  // not read again
    EXPECT_EQ(manager->activeProject(), a);
    EXPECT_EQ(manager->openProject(b->path(), true), b);
    EXPECT_EQ(manager->activeProject(), b);
    // The two lists run in opposite directions: the one for the next launch ends with the active
    // project, the recent one begins with the project used last.
    EXPECT_EQ(getLastOpenedProjects(), (QStringList{first, b->path()}));
    EXPECT_EQ(getRecentProjects(), (QStringList{b->path(), first}));
}

TEST_F(Projects, CloseQuestionsAndTheirAnswers)
{
    struct Case
    {
        const char *name;
        QString answer;  // empty: no question expected
        ApplicationManager::CloseProjectOptions options;
        bool closed;
        bool saved;
    };
    const Case cases[] = {
        {"save", "Save", ApplicationManager::QueryUserToSaveChanges, true, true},
        {"discard", "Discard Changes", ApplicationManager::QueryUserToSaveChanges, true, false},
        {"cancel", "Cancel", ApplicationManager::QueryUserToSaveChanges, false, false},
        {"box closed", "no such button", ApplicationManager::QueryUserToSaveChanges, false, false},
        {"no question", {}, {}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = pathOf(c.name);
        // A new project counts as unsaved and has no file yet, so the existence of the file after
        // closing tells whether it was saved.
        manager->newProject(path);
        const NWProjectSharedPtr project = manager->projectWithPath(path);
        ASSERT_TRUE(project && project->hasUnsavedChanges());
        const int asked = dialogs.count();
        if (!c.answer.isEmpty())
            dialogs.answerNextButton(c.answer);
        // Made anew in each case, so the count is 1 or 0 and not a running total.
        QSignalSpy closedSpy(manager.get(), &ApplicationManager::projectClosed);
        EXPECT_EQ(manager->closeProject(project, c.options), c.closed);
        EXPECT_EQ(closedSpy.count(), c.closed ? 1 : 0);
        EXPECT_EQ(dialogs.count(), asked + (c.answer.isEmpty() ? 0 : 1));
        if (!c.answer.isEmpty()) {
            EXPECT_EQ(dialogs.last().title, QString("Save changes to the project \"%1\" before closing it?").arg(c.name));
            EXPECT_EQ(dialogs.last().buttonList.size(), 3);
        }
        EXPECT_EQ(QFile::exists(path), c.saved);
        EXPECT_EQ(manager->openProjects().contains(project), !c.closed);
        if (!c.closed) {
            EXPECT_EQ(manager->activeProject(), project);
        }
        // Empty options close without a question. This clears away the projects that "cancel" and
        // "box closed" left open, so that the next case does not start with them.
        manager->closeProject(project, {});
    }
}

TEST_F(Projects, ASaveThatFailsInsideTheQuestionCountsAsCancel)
{
    const QString folder = dir.filePath("locked");
    QDir().mkpath(folder);
    manager->newProject(folder + "/p.qnproj");
    const NWProjectSharedPtr project = manager->activeProject();
    ::chmod(QFile::encodeName(folder).constData(), 0500);
    // Only root writes into a folder without write permission.
    const bool writable = QFileInfo(folder).isWritable() && QFile(folder + "/probe").open(QIODevice::WriteOnly);
    // The probe file exists only if the folder took it; it must be gone before the save is tried.
    QFile::remove(folder + "/probe");
    // Permission bits do not hold back root, so the folder is replaced by a plain file of the same
    // name. A path below a plain file cannot be written by any user.
    if (writable) {
        QDir(folder).removeRecursively();
        QFile(folder).open(QIODevice::WriteOnly);  // a file where the folder was
    }
    dialogs.answerNextButton("Save");
    EXPECT_FALSE(manager->closeProject(project, ApplicationManager::QueryUserToSaveChanges));
    // The question and the error: a failed save adds its own box after the answer.
    ASSERT_EQ(dialogs.count(), 2);
    EXPECT_EQ(dialogs.last().title, "File Error");
    // Only the beginning is compared, because the reason differs between a locked folder and a
    // file in its place.
    EXPECT_TRUE(dialogs.last().text.startsWith("Could not save the project:\n" + folder + "/p.qnproj"));
    EXPECT_TRUE(manager->openProjects().contains(project));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

// A save that fails keeps the file, tells the user why and leaves the
// project unsaved; the same save succeeds once the disk takes it.
TEST_F(Projects, AFailedSaveKeepsTheFileAndSaysWhy)
{
    const QString reason = "\n\nThe file would be larger than the file system or the file size limit of this "
                           "session allows.";
    const NWProjectSharedPtr studio = open("Studio", {{"Main"}});
    const QString path = studio->path();
    const QByteArray before = contents(path);
    // Gives the project something to save, so that hasUnsavedChangesForProject can tell a failed
    // save from a successful one.
    studio->menus().value("Main")->setHasUnsavedInternalChanges();
    QSignalSpy saved(studio.data(), &NWProject::projectSaved);
    {
        // Half the present size, so a full write of the project cannot fit. The limit ends with
        // the block, and the save further down runs without it.
        FileSizeLimit limit(before.size() / 2);
        ASSERT_TRUE(limit.isSet());
        manager->saveActiveProject();
    }
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, "File Error");
    EXPECT_EQ(dialogs.last().text, "Could not save the project:\n" + path + reason);
    // The old file must survive whole, neither cut off at the limit nor emptied.
    EXPECT_EQ(contents(path), before);
    EXPECT_EQ(saved.count(), 0);
    EXPECT_TRUE(manager->hasUnsavedChangesForProject(studio));

    manager->saveActiveProject();
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(manager->hasUnsavedChangesForProject(studio));

    // A folder deleted since the project was opened is named as such.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("sub")));
    const NWProjectSharedPtr moved = open("sub/Moved");
    QDir(dir.filePath("sub")).removeRecursively();
    // The newly opened project is the active one. Nothing in it was changed, yet this save goes to
    // the disk, unlike saveAllProjects, which passes over unchanged projects.
    manager->saveActiveProject();
    ASSERT_EQ(dialogs.count(), 2);
    EXPECT_EQ(dialogs.last().text, "Could not save the project:\n" + moved->path() + "\n\nThe folder was not found.");
}

TEST_F(Projects, TheNextActiveProjectIsTheFirstByNameThenByPath)
{
    QDir().mkpath(dir.filePath("x"));
    QDir().mkpath(dir.filePath("y"));
    // Opened before its namesake in "x", so that an order by opening would differ from the
    // expected order by path.
    const NWProjectSharedPtr sameLater = open("y/Same");
    const NWProjectSharedPtr sameEarlier = open("x/Same");
    open("alpha");
    open("Gamma");
    const NWProjectSharedPtr beta = open("Beta");
    EXPECT_EQ(manager->activeProject(), beta);
    // Upper case sorts before lower case.
    QStringList order;
    for (const NWProjectSharedPtr &project : manager->sortedProjects())
        order.append(QDir(dir.path()).relativeFilePath(project->path()));
    // Names are compared by character code, so "Same" comes before "alpha" ('S' is 83, 'a' is 97).
    // The two equal names are then ordered by path, "x" before "y".
    EXPECT_EQ(order, (QStringList{"Beta.qnproj", "Gamma.qnproj", "x/Same.qnproj", "y/Same.qnproj", "alpha.qnproj"}));

    QSignalSpy changed(manager.get(), &ApplicationManager::projectsChanged);
    // Closing a project in the background leaves the active one alone.
    EXPECT_TRUE(manager->closeProject(sameLater, {}));
    EXPECT_EQ(manager->activeProject(), beta);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(manager->closeProject(beta, {}));
    EXPECT_EQ(manager->activeProject()->name(), "Gamma");
    manager->closeProject(manager->activeProject(), {});
    // After Gamma the order has "Same" next. The one in "y" is closed already, which leaves the
    // one in "x".
    EXPECT_EQ(manager->activeProject(), sameEarlier);

    QSignalSpy openState(manager.get(), &ApplicationManager::openProjectStateChanged);
    for (const NWProjectSharedPtr &project : manager->openProjects())
        manager->closeProject(project, {});
    EXPECT_TRUE(manager->activeProject().isNull());
    ASSERT_GE(openState.count(), 1);
    EXPECT_FALSE(openState.last().at(0).toBool());
    // Projects closed one by one also leave the list for the next launch, so nothing would be
    // reopened.
    EXPECT_TRUE(getLastOpenedProjects().isEmpty());
}

TEST_F(Projects, SavingAllWritesOnlyChangedProjects)
{
    const NWProjectSharedPtr kept = open("Kept");
    const NWProjectSharedPtr other = open("Other");
    manager->newProject(pathOf("New"));
    QSignalSpy keptSaved(kept.data(), &NWProject::projectSaved);
    QSignalSpy otherSaved(other.data(), &NWProject::projectSaved);
    manager->saveAllProjects();
    EXPECT_TRUE(QFile::exists(pathOf("New")));
    // Counts cannot be negative, so a sum of zero means that neither unchanged project was
    // written.
    EXPECT_EQ(keptSaved.count() + otherSaved.count(), 0);

    // The same for "Save" in the question about several projects.
    manager->newProject(pathOf("Newer"));
    dialogs.answerNextButton("Save");
    EXPECT_TRUE(manager->queryUserToSaveChangesToAllProjects("title", false));
    EXPECT_TRUE(QFile::exists(pathOf("Newer")));
    EXPECT_EQ(keptSaved.count() + otherSaved.count(), 0);
}

TEST_F(Projects, LaunchReopensTheLastProjectsWithTheActiveOneLast)
{
    const QString a = writeProject("A");
    const QString b = writeProject("B");
    const QString gone = pathOf("Gone");
    // Four entries yield two projects: `b` is listed twice but a path opens once, and `gone` has
    // no file.
    setLastOpenedProjects({b, gone, a, b}, b);
    manager->maybeOpenProjectsAtLaunch();
    EXPECT_EQ(manager->openProjects().size(), 2);
    EXPECT_EQ(manager->activeProject()->path(), b);
    ASSERT_EQ(dialogs.count(), 1);  // the missing file
    EXPECT_EQ(dialogs.last().title, "File Error");
    EXPECT_TRUE(dialogs.last().leaveKeyboard);
    // The list is rewritten from what really opened: the missing path and the duplicate are
    // dropped, and the active project stands last.
    EXPECT_EQ(getLastOpenedProjects(), (QStringList{a, b}));
    EXPECT_FALSE(manager->isOpeningProjectsAtLaunch());

    // Called by hand to get a second launch within one test; the framework still runs its own
    // TearDown at the end.
    TearDown();
    SetUp();
    setLastOpenedProjects({a}, a);
    setAppPreference("reopenLastProjectsAtLaunch", false);
    manager->maybeOpenProjectsAtLaunch();
    EXPECT_TRUE(manager->openProjects().isEmpty());
    // With the preference off, the stored list is emptied and not merely left unread.
    EXPECT_TRUE(getLastOpenedProjects().isEmpty());
}

TEST_F(Projects, ANewProjectIsRememberedForTheNextLaunchOnlyOnceSaved)
{
    // The old manager goes first, and objects waiting for deleteLater are destroyed by hand, as no
    // event loop runs here to do it. Only then does the new manager start. The record of boxes is
    // kept, so later counts include those of the relaunch.
    const auto relaunch = [this] {
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        manager = std::make_unique<TestCoreManager>();
        manager->maybeOpenProjectsAtLaunch();
    };
    const QString kept = writeProject("Kept");
    const QString fresh = pathOf("Fresh");
    manager->openProject(kept, true);
    manager->newProject(fresh);
    ASSERT_EQ(manager->activeProject()->path(), fresh);
    // The new project is active but has no file, so listing it would make the next launch report
    // it as missing.
    EXPECT_EQ(getLastOpenedProjects(), QStringList{kept});

    // Quitting without saving it: the next launch reopens the other one and
    // reports no missing file.
    relaunch();
    EXPECT_EQ(dialogs.count(), 0);
    ASSERT_EQ(manager->openProjects().size(), 1);
    EXPECT_EQ(manager->activeProject()->path(), kept);

    // With only new projects open there is nothing to reopen; the first save
    // puts the project on the list, active last.
    manager->closeProject(manager->activeProject(), {});
    manager->newProject(fresh);
    EXPECT_TRUE(getLastOpenedProjects().isEmpty());
    // Opened with false so that the new project stays active and is the one saved in the next
    // line.
    manager->openProject(kept, false);
    ASSERT_EQ(manager->activeProject()->save(), NoError);
    // Saving directly on the project, not through the manager, also updates the list.
    EXPECT_EQ(getLastOpenedProjects(), (QStringList{kept, fresh}));
    relaunch();
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(manager->openProjects().size(), 2);
    EXPECT_EQ(manager->activeProject()->path(), fresh);
}

TEST_F(Projects, ANewProjectAtThePathOfAnOpenOneReplacesItOnlyOnceItIsClosed)
{
    const NWProjectSharedPtr studio = open("Studio", {{"Main"}});
    const QString path = studio->path();
    const QByteArray before = contents(path);
    studio->menus().value("Main")->setHasUnsavedInternalChanges();  // a remembered position
    ASSERT_TRUE(manager->hasUnsavedChangesForProject(studio));

    dialogs.answerNextButton("Cancel");
    // A path holds one open project, so the one there has to be closed first. Cancelling that
    // question must leave it open and active, with no new project made.
    manager->newProject(path);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, "Save changes to the project \"Studio\" before closing it?");
    EXPECT_EQ(manager->openProjects(), QList<NWProjectSharedPtr>{studio});
    EXPECT_EQ(manager->activeProject(), studio);

    dialogs.answerNextButton("Discard Changes");
    manager->newProject(path);
    ASSERT_EQ(manager->openProjects().size(), 1);
    const NWProjectSharedPtr fresh = manager->activeProject();
    // `studio` still holds the old object, so its address cannot have been reused and the
    // comparison is meaningful.
    EXPECT_NE(fresh, studio);
    EXPECT_EQ(fresh->path(), path);
    EXPECT_TRUE(fresh->menus().isEmpty());
    EXPECT_EQ(contents(path), before);  // nothing written until it is saved

    // An unchanged project at the path closes without a question.
    manager->closeProject(fresh, {});
    manager->openProject(path, true);
    manager->newProject(path);
    // Still the two questions from above: the project just read from disk has nothing to lose.
    EXPECT_EQ(dialogs.count(), 2);
    ASSERT_EQ(manager->openProjects().size(), 1);
    EXPECT_TRUE(manager->activeProject()->isNewProject());
}

TEST_F(Projects, ExportAsksWhereAndRefusesAnExistingName)
{
    open("Studio", {{"Main"}});
    const QString target = dir.filePath("exported.qnproj");
    // The reply names the target and sets the three boxes in the order in which the panel lists
    // them.
    dialogs.answerNextText(target, {true, false, true});
    manager->exportProject();
    ASSERT_GE(dialogs.count(), 1);
    const DialogRequest &panel = dialogs.requests().at(0);
    EXPECT_EQ(panel.kind, DialogRequest::SaveFile);
    EXPECT_EQ(panel.title, "Export project as:");
    EXPECT_EQ(panel.checkBoxes, (QStringList{"Export global macros", "Embed custom icons and backgrounds",
                                              "Reset last positions of menus and desktop icons"}));
    // The boxes as first shown, all checked; the reply that unchecks the second one does not
    // appear here.
    EXPECT_EQ(panel.checked, (QList<bool>{true, true, true}));
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(QFile::exists(target));
    // The folder of the chosen target is remembered as the starting place for exports.
    EXPECT_EQ(manager->getFileBrowserDirectory(ApplicationManager::ExportDestinations), dir.path());

    dialogs.answerNextText(target);
    manager->exportProject();
    // The first panel, the second panel and the refusal: the name is checked after the panel has
    // been answered.
    ASSERT_EQ(dialogs.count(), 3);
    EXPECT_EQ(dialogs.last().title, "Cannot export the current project as \"exported.qnproj\" to that folder.");
    EXPECT_EQ(dialogs.last().text, "The specified location already contains a file or folder named \"exported.qnproj\".");
}
