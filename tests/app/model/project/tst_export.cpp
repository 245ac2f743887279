/*
 * Exports a project into a folder of its own and checks what goes along: relative paths inside the
 * project are copied, others are reported or passed over, and options embed images, copy global
 * macros or clear stored positions. Several tests set up buttons in menu M, call exportTo and load
 * the result as a second NWProject, because the open one must stay as it was. Each export gets the
 * fixture's sets failed and nonRelative, which are read after the call. The last two tests cover
 * the two backup functions, which work on the file on disk without a load.
 */
#include "projectfixture.h"

#include "nwhotkeyaction.h"
#include "nwmenuitem.h"

#include <QDate>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

// A project in <tmp>/Proj with an export folder beside it in <tmp>/out.
class ExportFixture : public ProjectFixture
{
protected:
    void SetUp() override
    {
        ProjectFixture::SetUp();
        projectFolder = dir.filePath(QStringLiteral("Proj"));
        ASSERT_TRUE(QDir().mkpath(projectFolder));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
        // Moves the project from the temporary folder itself into Proj, so that ../shared lies
        // outside the project but is still removed with the test.
        project->setPath(QDir(projectFolder).filePath(QStringLiteral("p.qnproj")));
        menu = addMenu(project.data(), QStringLiteral("M"));
    }

    void writeImage(const QString &path)
    {
        QPixmap pixmap(4, 4);
        pixmap.fill(Qt::blue);
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(pixmap.save(path, "PNG"));
    }

    NWDataError exportTo(const QString &name, NWProject::ExportOptions options = {})
    {
        return project->exportProject(dir.filePath(QStringLiteral("out")), name, options, failed, nonRelative);
    }

    QString exported(const QString &name, const QString &relative) const
    {
        return dir.filePath(QStringLiteral("out/") + name + QLatin1Char('/') + relative);
    }

    NWMenuItem *button(int i) const { return menu->menuItems().at(i); }

    QString projectFolder;
    NWMenu *menu = nullptr;
    QSet<QString> failed;
    QSet<QString> nonRelative;
};

TEST_F(ExportFixture, ExistingFolderNeedsTheOption)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("out/E"))));
    EXPECT_EQ(exportTo(QStringLiteral("E")), AccessDenied);
    EXPECT_EQ(failed, QSet<QString>({dir.filePath(QStringLiteral("out/E"))}));
    EXPECT_EQ(exportTo(QStringLiteral("E"), NWProject::UseExistingFolder), NoError);
    // The project file takes the name of the export, E, and not that of the open project, p.
    EXPECT_TRUE(QFileInfo::exists(exported(QStringLiteral("E"), QStringLiteral("E.qnproj"))));
}

TEST_F(ExportFixture, NamesThatLeaveTheParentFolderAreRefused)
{
    // The option is passed so that a refusal cannot come from the folder being there already: ..
    // is the temporary folder and the empty name is out itself, and both exist. The name ../escape
    // would land beside out, where the last check looks.
    for (const char *name : {"../escape", "..", "a/b", ""}) {
        EXPECT_EQ(exportTo(QString::fromLatin1(name), NWProject::UseExistingFolder), AccessDenied) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("escape"))));
}

TEST_F(ExportFixture, ReferencedFilesInsideTheProjectAreCopied)
{
    writeImage(QDir(projectFolder).filePath(QStringLiteral("icons/a.png")));
    // Two buttons share one file of the project. The absolute path and the home path are listed in
    // nonRelative as written, without failing the export. The path that starts with a colon names
    // a Qt resource, and ../shared/pic.png an existing file outside the project; neither of these
    // is listed.
    button(0)->setIconPath(QStringLiteral("icons/a.png"));
    button(1)->setBackgroundImagePath(QStringLiteral("icons/a.png"));
    button(2)->setIconPath(QStringLiteral("/elsewhere/pic.png"));
    button(3)->setIconPath(QStringLiteral("~/pic.png"));
    button(4)->setIconPath(QStringLiteral(":/built/in.png"));
    QDir().mkpath(dir.filePath(QStringLiteral("shared")));
    writeImage(dir.filePath(QStringLiteral("shared/pic.png")));
    button(5)->setIconPath(QStringLiteral("../shared/pic.png"));

    EXPECT_EQ(exportTo(QStringLiteral("X")), NoError);
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_EQ(nonRelative, QSet<QString>({"/elsewhere/pic.png", "~/pic.png"}));
    EXPECT_EQ(readAll(exported(QStringLiteral("X"), QStringLiteral("icons/a.png"))),
              readAll(QDir(projectFolder).filePath(QStringLiteral("icons/a.png"))));
    // Seen from out/X, ../shared/pic.png leads to out/shared, which is where a copy that simply
    // kept the relative path would land.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("out/shared"))));

    // The export opens on its own and finds its icon.
    NWProject reopened(exported(QStringLiteral("X"), QStringLiteral("X.qnproj")));
    QString hash;
    bool valid = false;
    EXPECT_EQ(reopened.load(hash, valid), 0);
    EXPECT_TRUE(valid);
    // The relative icon path now resolves against out/X, so a pixmap shows that the copied file is
    // in the right place.
    EXPECT_FALSE(reopened.menus().value(QStringLiteral("M"))->menuItems().at(0)->iconPixmap().isNull());
}

TEST_F(ExportFixture, MissingFilesFailTheExport)
{
    // This path also leads out of the project, but to no file. That is enough to fail the export,
    // and no project file is left in the export folder.
    button(0)->setIconPath(QStringLiteral("../shared/missing.png"));
    EXPECT_EQ(exportTo(QStringLiteral("X")), FileNotFound);
    EXPECT_EQ(failed.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(exported(QStringLiteral("X"), QStringLiteral("X.qnproj"))));
}

TEST_F(ExportFixture, NothingIsWrittenOutsideTheExportFolder)
{
    // A sibling that shares the project folder's name prefix is outside.
    writeImage(dir.filePath(QStringLiteral("Proj2/x.png")));
    button(0)->setIconPath(QStringLiteral("../Proj2/x.png"));
    // A detour that comes back inside the project would land beside the
    // export folder.
    writeImage(QDir(projectFolder).filePath(QStringLiteral("icons/y.png")));
    button(1)->setIconPath(QStringLiteral("../Proj/icons/y.png"));
    EXPECT_EQ(exportTo(QStringLiteral("X")), NoError);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("out/Proj2"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("out/Proj"))));
    // Only the detour is listed, in the form the button holds it; the path into Proj2 is passed
    // over without a report.
    EXPECT_EQ(nonRelative, QSet<QString>({"../Proj/icons/y.png"}));
}

TEST_F(ExportFixture, GlobalMacrosAreCopiedOnce)
{
    writeGlobalMacro({"Tools"}, makeMacro(QStringLiteral("Reset"),
                                          {makeAction(QStringLiteral("comment"), QStringLiteral("text"),
                                                      QStringLiteral("hi"))}));
    // Four references lead to this one macro: two buttons, a hotkey and an action inside the macro
    // Local. Each of them has to end at the same copy.
    const QStringList global{"@global", "Tools", "Reset"};
    for (int i : {0, 1}) {
        button(i)->leftClickMacroAction()->setType(2);
        button(i)->leftClickMacroAction()->setMacroPath(global);
    }
    auto *hotkey = new NWHotkeyAction(project.data());
    hotkey->setMacroPath(global);
    project->setHotkeys(NWHotkeyActionList{hotkey});
    project->actionLibrary()->addItem(makeMacro(
        QStringLiteral("Local"), {makeAction(QStringLiteral("macroAction"), QStringLiteral("macroActionPath"), global, 3),
                                  makeAction(QStringLiteral("openFile"), QStringLiteral("filePath"),
                                             QStringLiteral("docs/readme.txt"))}));
    // The file must exist, since a missing relative file would fail the export.
    ASSERT_TRUE(writeAll(QDir(projectFolder).filePath(QStringLiteral("docs/readme.txt")), "read me"));

    ASSERT_EQ(exportTo(QStringLiteral("G"), NWProject::ExportGlobalMacros), NoError) << failed.values().join(',').toStdString();
    EXPECT_TRUE(QFileInfo::exists(exported(QStringLiteral("G"), QStringLiteral("docs/readme.txt"))));
    // The open project is not changed.
    EXPECT_EQ(button(0)->leftClickMacroAction()->macroPath(), global);

    NWProject reopened(exported(QStringLiteral("G"), QStringLiteral("G.qnproj")));
    QString hash;
    bool valid = false;
    ASSERT_EQ(reopened.load(hash, valid), 0);
    // The copy keeps its folders below a new one: @global, Tools, Reset becomes @project, Exported
    // Global Macros, Tools, Reset.
    const QStringList copied{"@project", "Exported Global Macros", "Tools", "Reset"};
    const NWMenu *menuCopy = reopened.menus().value(QStringLiteral("M"));
    EXPECT_EQ(menuCopy->menuItems().at(0)->leftClickMacroAction()->macroPath(), copied);
    EXPECT_EQ(menuCopy->menuItems().at(1)->leftClickMacroAction()->macroPath(), copied);
    EXPECT_EQ(reopened.hotkeys().at(0)->macroPath(), copied);
    const NWMacroAction *local = reopened.actionLibrary()->actionWithName(QStringLiteral("Local"));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->actions().at(0)->options()->getOption(QStringLiteral("macroActionPath")).toStringList(), copied);
    const NWActionDirectory *folder = reopened.actionLibrary()->getDirectoryByPath({"Exported Global Macros", "Tools"}, true);
    ASSERT_TRUE(folder);
    // One macro, in spite of the four references to it.
    EXPECT_EQ(folder->actions().size(), 1);
    EXPECT_FALSE(reopened.referencesGlobalMacros());
}

TEST_F(ExportFixture, MissingGlobalMacroIsListedByItsDisplayPath)
{
    button(0)->leftClickMacroAction()->setType(2);
    button(0)->leftClickMacroAction()->setMacroPath({"@global", "Tools", "Gone"});
    EXPECT_EQ(exportTo(QStringLiteral("G"), NWProject::ExportGlobalMacros), FileNotFound);
    // The entry is written for display: @global becomes Global Macros, and the elements are joined
    // with slashes.
    EXPECT_EQ(failed, QSet<QString>({QStringLiteral("Global Macros/Tools/Gone")}));
}

TEST_F(ExportFixture, EmbeddedImagesAreNotCopied)
{
    writeImage(QDir(projectFolder).filePath(QStringLiteral("icons/a.png")));
    button(0)->setIconPath(QStringLiteral("icons/a.png"));
    menu->setDesktopIconIconPath(QStringLiteral("icons/a.png"));
    project->actionLibrary()->addItem(makeMacro(
        QStringLiteral("Open"), {makeAction(QStringLiteral("openFile"), QStringLiteral("filePath"),
                                            QStringLiteral("docs/readme.txt")),
                                 makeAction(QStringLiteral("activateApplication"), QStringLiteral("application"),
                                            QStringLiteral("/Applications/Mail.app"))}));
    ASSERT_TRUE(writeAll(QDir(projectFolder).filePath(QStringLiteral("docs/readme.txt")), "read me"));
    ASSERT_EQ(exportTo(QStringLiteral("E"), NWProject::EmbedImages), NoError);
    // The images travel inside the project file, so no icons folder appears, while the text file
    // that a macro opens is still copied.
    EXPECT_FALSE(QFileInfo::exists(exported(QStringLiteral("E"), QStringLiteral("icons"))));
    EXPECT_TRUE(QFileInfo::exists(exported(QStringLiteral("E"), QStringLiteral("docs/readme.txt"))));
    // Paths in macro actions are reported like those of buttons: this one is absolute, so it is
    // listed and not copied.
    EXPECT_EQ(nonRelative, QSet<QString>({"/Applications/Mail.app"}));
    NWProject reopened(exported(QStringLiteral("E"), QStringLiteral("E.qnproj")));
    QString hash;
    bool valid = false;
    ASSERT_EQ(reopened.load(hash, valid), 0);
    const NWMenu *menuCopy = reopened.menus().value(QStringLiteral("M"));
    EXPECT_TRUE(menuCopy->menuItems().at(0)->hasEmbeddedIcon());
    EXPECT_FALSE(menuCopy->desktopIconEmbeddedIcon().isNull());
    // Embedding is done on the exported copy, and the button of the open project keeps its path.
    EXPECT_TRUE(button(0)->iconPath() == QStringLiteral("icons/a.png"));
}

TEST_F(ExportFixture, ResetLastPositions)
{
    const QPoint point = QGuiApplication::primaryScreen()->geometry().center();
    menu->setLastPosition(point);
    menu->setDesktopIconLastPosition(point);
    ASSERT_EQ(exportTo(QStringLiteral("R"), NWProject::ResetLastPositions), NoError);
    // The reset reaches only the exported copy, so the open menu still has its position.
    EXPECT_TRUE(menu->hasLastPosition());
    NWProject reopened(exported(QStringLiteral("R"), QStringLiteral("R.qnproj")));
    QString hash;
    bool valid = false;
    ASSERT_EQ(reopened.load(hash, valid), 0);
    EXPECT_FALSE(reopened.menus().value(QStringLiteral("M"))->hasLastPosition());
    EXPECT_FALSE(reopened.menus().value(QStringLiteral("M"))->desktopIconHasLastPosition());
}

// Backups.

TEST(ProjectBackup, BackupBeforeSavingAnUpgrade)
{
    QTemporaryDir dir;
    // The date goes in before the first dot, which gives a_yyyy-MM-dd.b.qnproj. The second backup
    // of the day adds _1 after the date, so the first is not overwritten.
    const QString path = dir.filePath(QStringLiteral("a.b.qnproj"));
    ASSERT_TRUE(writeAll(path, "old"));
    NWProject project(path);
    const QDate today = QDate::currentDate();
    const QString stem = QStringLiteral("a_") + today.toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_TRUE(project.backupProject());
    EXPECT_TRUE(project.backupProject());
    EXPECT_EQ(readAll(dir.filePath(stem + QStringLiteral(".b.qnproj"))), QByteArray("old"));
    EXPECT_EQ(readAll(dir.filePath(stem + QStringLiteral("_1.b.qnproj"))), QByteArray("old"));
}

TEST(ProjectBackup, BackupBeforeOpeningFindsAFreeNameAndCountsBytes)
{
    QTemporaryDir dir;
    struct Case
    {
        QString baseName;
    };
    // The first two names fill 255 bytes, the usual limit for a file name: 248 letters plus 7 for
    // .qnproj, and 124 letters of two UTF-8 bytes each plus 7. A longer backup name only fits if
    // the base is cut, and by bytes, since the second name has just 131 characters.
    const Case cases[] = {{QString(248, QLatin1Char('x'))}, {QString(124, QChar(0x00e9))}, {QStringLiteral("My Project")}};
    for (const Case &c : cases) {
        const QString path = dir.filePath(c.baseName + QStringLiteral(".qnproj"));
        ASSERT_TRUE(writeAll(path, "data"));
        NWProject project(path);
        EXPECT_EQ(project.createBackup(), NoError);
        EXPECT_EQ(project.createBackup(), NoError); // within the same second
        // Only the first five characters are matched because the rest may have been cut. The
        // project file itself has no .20 in its name and so is not counted.
        QStringList backups = QDir(dir.path()).entryList({c.baseName.left(5) + QStringLiteral("*.20*")}, QDir::Files);
        EXPECT_EQ(backups.size(), 2);
        for (const QString &name : backups) {
            EXPECT_LE(name.toUtf8().size(), 255) << qPrintable(name);
            EXPECT_TRUE(name.endsWith(QStringLiteral(".qnproj")));
            EXPECT_EQ(readAll(dir.filePath(name)), QByteArray("data"));
            // Backups and project file are removed after each case, so the next one counts only
            // its own.
            QFile::remove(dir.filePath(name));
        }
        QFile::remove(path);
    }
}
