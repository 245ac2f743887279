/*
 * Checks the image browser on its own and the desktop icon editor on a real menu and its icon. The
 * editor's form is worked through its widgets: some changes go to the menu at once, while others
 * are just collected and read back from the dialog. No dialog waits for a user, since file dialogs
 * get answers queued beforehand and the editor opens its image browser through a replaceable
 * function that the tests swap for a scripted choice. The later tests check that images and macros
 * belong to the menu's own project, using a manager and a core that replace the usual ones for the
 * length of one test.
 */
#include "menufixture.h"

#include "apppreferences.h"
#include "nwactiondirectory.h"
#include "nwmacroaction.h"
#include "nwmenuitemimage.h"
#include "qtdesktopiconeditdialog.h"
#include "qtimagebrowserdialog.h"
#include "qtmenuwindowdesktopicon.h"

#include <scripteddialogresponder.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>

namespace {

// A folder of images: one with a high-resolution variant, one template.
class ImageFolder
{
public:
    // The files are real PNGs, since the browser reads a folder on disk. The folder goes away with
    // this object, so it has to outlive the dialog that lists it.
    ImageFolder()
    {
        for (const char *name : {"circled_arrow_left.png", "circled_arrow_left@2x.png", "star&template.png"}) {
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::blue);
            pixmap.save(dir.filePath(QLatin1String(name)));
        }
    }
    QString path() const { return dir.path(); }
    QTemporaryDir dir;
};

QStringList captions(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

} // namespace

TEST(ImageBrowser, ListsEachImageOnceAfterTheBlankEntry)
{
    ImageFolder folder;
    QtImageBrowserDialog dialog(folder.path(), QStringLiteral(" [No icon] "), QStringLiteral("Pick"), QSize(96, 80));
    // Three files give two entries: the @2x file is dropped as a variant of the first. Captions
    // lose the extension and the part from "&" on, turn underscores into spaces and start with a
    // capital.
    EXPECT_EQ(captions(dialog.listWidget()), (QStringList{" [No icon] ", "Circled arrow left", "Star"}));
    EXPECT_EQ(dialog.getSelectedImage(), QString());
    EXPECT_EQ(QtImageBrowserDialog::imageNameFromFileName(QStringLiteral("circled_arrow_left.png")),
              QStringLiteral("Circled arrow left"));

    // A resource path of the list selects its entry; one not in it the blank.
    dialog.setSelectedImage(folder.path() + QStringLiteral("/circled_arrow_left.png"), false);
    EXPECT_EQ(dialog.getSelectedImage(), folder.path() + QStringLiteral("/circled_arrow_left.png"));
}

TEST(ImageBrowser, PresetsEmbeddedImagesFilePathsAndKeepsAChoice)
{
    ScriptedDialogResponder dialogs;
    QtImageBrowserDialog dialog(QStringLiteral(":/icons/icons"), QStringLiteral(" [No icon] "),
                                QStringLiteral("Pick"), QSize(96, 80));
    EXPECT_EQ(captions(dialog.listWidget()), (QStringList{" [No icon] ", "Cancel button", "Move"}));
    dialog.setSelectedImage(QStringLiteral(":/icons/icons/move.png"), false);
    EXPECT_EQ(dialog.getSelectedImage(), QStringLiteral(":/icons/icons/move.png"));
    // The path lies in the listed folder but has no entry, so the blank entry is selected and the
    // path is dropped. Compare the path from another folder further down, which is kept.
    dialog.setSelectedImage(QStringLiteral(":/icons/icons/missing.png"), false);
    EXPECT_EQ(dialog.getSelectedImage(), QString());
    EXPECT_TRUE(dialog.listWidget()->item(0)->isSelected());

    // Nothing selected for an embedded image: OK waits for a choice.
    dialog.setSelectedImage(QString(), true);
    // The second argument says that the menu has an embedded image, which no entry can stand for.
    // OK stays off so that accepting cannot replace that image without a choice.
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    dialog.listWidget()->item(2)->setSelected(true);
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    // Clearing the selection (a click on empty space) restores the last choice.
    dialog.listWidget()->clearSelection();
    // The dialog restores the entry within the same call, without a turn of the event loop.
    EXPECT_TRUE(dialog.listWidget()->item(2)->isSelected());

    // A file from outside the listed folder selects no entry, not even the blank one, yet it
    // counts as a choice: OK is on and the path is given back unchanged.
    dialog.setSelectedImage(QStringLiteral("/somewhere/picture.png"), false);
    EXPECT_TRUE(dialog.listWidget()->selectedItems().isEmpty());
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    EXPECT_EQ(dialog.getSelectedImage(), QStringLiteral("/somewhere/picture.png"));

    // Browsing accepts at once; outside the project folder the path stays absolute.
    dialogs.answerNextText(QStringLiteral("/elsewhere/chosen.png"));
    // The queued answer has to be there before this call, which opens the file dialog and takes
    // it. The browser is then accepted without its OK button.
    dialog.browseForImage();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.getSelectedImage(), QStringLiteral("/elsewhere/chosen.png"));
    EXPECT_EQ(dialogs.last().kind, DialogRequest::OpenFile);
    EXPECT_FALSE(getSavedWindowGeometry(QStringLiteral("QtImageBrowserDialog")).isEmpty());
}

namespace {

class IconEditDialog : public MenuWindowTest
{
protected:
    // The menu gets values that differ from one another, so a test can tell whether the dialog has
    // loaded each into the right field. The second display gives the display list something to
    // choose from.
    void SetUp() override
    {
        MenuWindowTest::SetUp();
        desktop.setScreenLayout({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
        menu = addMenu(QStringLiteral("Edited"));
        menu->setDesktopIconShowBehavior(2);
        menu->setDesktopIconPosition(8);
        menu->setDesktopIconPositionOffsetX(5);
        menu->setDesktopIconColor(QColor(10, 20, 30));
        menu->setClosesToDesktopIcon(true);
        icon = qobject_cast<QtMenuWindowDesktopIcon *>(readyWindow(QStringLiteral("Edited"))->desktopIconObject());
        // When this fails, googletest skips the test body but still runs TearDown, which therefore
        // has to cope with a dialog that was never made.
        ASSERT_NE(icon, nullptr);
        // In preview mode a click on the icon does not open the menu.
        icon->setPreviewMode(true);
        dialog = std::make_unique<QtDesktopIconEditDialog>(menu, icon, nullptr);
        ui = dialog->form();
    }

    void TearDown() override
    {
        // The dialog holds the menu and the icon, so it goes before the base class deletes the
        // windows. The runner is shared by all dialogs, and a lambda left in it by one test would
        // answer for the next, so the normal exec() is put back.
        dialog.reset();
        QtDesktopIconEditDialog::imageBrowserRunner() = [](QDialog *d) { return d->exec(); };
        MenuWindowTest::TearDown();
    }

    NWMenu *menu = nullptr;
    QtMenuWindowDesktopIcon *icon = nullptr;
    std::unique_ptr<QtDesktopIconEditDialog> dialog;
    Ui_QtDesktopIconEditDialog *ui = nullptr;
    ScriptedDialogResponder dialogs;
};

} // namespace

TEST_F(IconEditDialog, LoadsTheMenuAndWritesLiveChangesBack)
{
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Desktop Icon Editor"));
    EXPECT_EQ(dialog->selectedColor(), QColor(10, 20, 30));
    EXPECT_EQ(dialog->selectedPosition(), 8);
    EXPECT_EQ(dialog->selectedShowBehavior(), 2);
    EXPECT_EQ(dialog->selectedOffsetX(), 5);
    // One entry more than the fixture's two displays.
    EXPECT_EQ(ui->positionDisplayComboBox->count(), 3);
    EXPECT_EQ(ui->macroMenuButton->text(), QStringLiteral("No Macro"));
    EXPECT_TRUE(ui->positionDisplayComboBox->isEnabled());

    ui->labelLineEdit->setText(QStringLiteral("Tools"));
    ui->sizeSpinBox->setValue(80);
    EXPECT_EQ(menu->desktopIconLabel(), QStringLiteral("Tools"));
    EXPECT_EQ(menu->desktopIconSize(), 80);

    // Another location resets the offsets and forgets the remembered place.
    menu->setDesktopIconLastPosition(QPoint(100, 100));
    // The offset was 5 from SetUp and a last position has just been stored. Both belong to the old
    // location, so choosing another one clears them.
    ui->positionBottomLeftButton->click();
    EXPECT_EQ(menu->desktopIconPosition(), 9);
    EXPECT_EQ(menu->desktopIconPositionOffsetX(), 0);
    EXPECT_FALSE(menu->desktopIconHasLastPosition());

    // Same as menu: 11, and the display controls switch off.
    ui->positionComboBox->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt sends when a user picks an entry, so the
    // test sends it itself.
    emit ui->positionComboBox->activated(0);
    EXPECT_EQ(menu->desktopIconPosition(), 11);
    EXPECT_FALSE(ui->positionDisplayComboBox->isEnabled());
    EXPECT_FALSE(ui->rememberLocationIfMovedCheckBox->isEnabled());

    // Not an integer counts as 0.
    ui->offsetYLineEdit->setText(QString());
    EXPECT_EQ(dialog->selectedOffsetY(), 0);

    // Application and behaviour are only collected.
    ui->applicationCheckBox->click();
    ui->applicationLineEdit->setText(QStringLiteral("No Such Application"));
    EXPECT_EQ(dialog->selectedApplication(), QStringLiteral("No Such Application"));
    EXPECT_EQ(dialog->selectedApplicationIdentifier(), QString());
    // An application that cannot be found keeps its typed name but gets no identifier, and the
    // field is marked in red.
    EXPECT_TRUE(ui->applicationLineEdit->styleSheet().contains(QLatin1String("red")));
    ui->showWhenMenuClosedRadioButton->click();
    EXPECT_EQ(dialog->selectedShowBehavior(), 0);
    EXPECT_EQ(menu->desktopIconShowBehavior(), 2);
    EXPECT_TRUE(menu->desktopIconShowWithApp().isEmpty());
}

// Applications are chosen by their .desktop files, whose folders the
// dialog offers.
TEST_F(IconEditDialog, BrowsingOffersDesktopApplications)
{
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    // The folder may not exist on the machine that runs the tests, so it is made first. The
    // .desktop file itself is never created; the field takes the path as it was answered.
    ASSERT_TRUE(QDir().mkpath(applications));
    ui->applicationCheckBox->click();
    const QString chosen = applications + QStringLiteral("/editor.desktop");
    dialogs.answerNextText(chosen);
    ui->browseButton->click();
    EXPECT_EQ(dialogs.last().kind, DialogRequest::OpenFile);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Select an application"));
    EXPECT_EQ(dialogs.last().fileFilter, QStringLiteral("Application (*.desktop)"));
    // Checks for this one folder and not for the whole list, as the other places depend on the
    // machine. The list is printed when the check fails.
    EXPECT_TRUE(dialogs.last().places.contains(applications)) << qPrintable(dialogs.last().places.join(", "));
    EXPECT_EQ(ui->applicationLineEdit->text(), chosen);
}

TEST_F(IconEditDialog, PositionModeDragsTheIconIntoTheOffsetsAndEndsWithTheDialog)
{
    // While Position is down the other controls tested here are off, and the button itself stays
    // on so that the mode can be left.
    ui->positionButton->click();
    EXPECT_TRUE(icon->isRepositionMode());
    EXPECT_FALSE(ui->okButton->isEnabled());
    EXPECT_FALSE(ui->labelLineEdit->isEnabled());
    EXPECT_TRUE(ui->positionButton->isEnabled());
    // Stands in for a drag of the icon. The values replace the offsets and are not added to them:
    // the 5 from SetUp becomes -40, not -35.
    emit icon->repositioned(QPoint(-40, 25));
    EXPECT_EQ(ui->offsetXLineEdit->text(), QStringLiteral("-40"));
    EXPECT_EQ(menu->desktopIconPositionOffsetY(), 25);

    // Escape while Position is down still leaves reposition mode.
    dialog->reject();
    EXPECT_FALSE(icon->isRepositionMode());
    EXPECT_TRUE(ui->okButton->isEnabled());
    EXPECT_FALSE(ui->positionButton->isChecked());
}

TEST_F(IconEditDialog, AChosenImageReplacesAnEmbeddedOne)
{
    QPixmap embedded(8, 8);
    embedded.fill(Qt::red);
    menu->setDesktopIconEmbeddedIcon(embedded);
    // Takes the place of showing the browser: it picks an entry and reports acceptance, so the
    // click on the icon button returns with the choice made. Entry 2 is "Move", after the blank
    // entry and "Cancel button".
    QtDesktopIconEditDialog::imageBrowserRunner() = [](QDialog *d) {
        auto *browser = static_cast<QtImageBrowserDialog *>(d);
        EXPECT_FALSE(browser->okButton()->isEnabled());
        browser->listWidget()->item(2)->setSelected(true);
        return int(QDialog::Accepted);
    };
    ui->iconButton->click();
    EXPECT_EQ(menu->desktopIconIconPath(), QStringLiteral(":/icons/icons/move.png"));
    EXPECT_TRUE(menu->desktopIconEmbeddedIcon().isNull());
    EXPECT_FALSE(ui->iconButton->icon().isNull());

    QtDesktopIconEditDialog::imageBrowserRunner() = [](QDialog *d) {
        // Entry 0 is the blank one, so accepting it takes the image away again.
        static_cast<QtImageBrowserDialog *>(d)->listWidget()->item(0)->setSelected(true);
        return int(QDialog::Accepted);
    };
    ui->iconButton->click();
    EXPECT_EQ(menu->desktopIconIconPath(), QString());
    EXPECT_TRUE(ui->iconButton->icon().isNull());
    EXPECT_EQ(dialog->selectedIconPath(), QString());
}

namespace {

// A manager whose active project is one set here, its folder the browse root.
class ActiveProjectManager : public ApplicationManager
{
public:
    // The project is opened before it is made the active one, and the manager installs itself
    // last, when it is ready to be asked.
    explicit ActiveProjectManager(const NWProjectSharedPtr &project)
    {
        addOpenProject(project);
        setActiveProjectPointer(project);
        ApplicationManager::install(this);
    }
    // Clears the installed manager without restoring an earlier one. The fixture's TearDown asks
    // ApplicationManager::get() to close its project, so this object has to end inside the test
    // body.
    ~ActiveProjectManager() override { ApplicationManager::install(nullptr); }
    QString getActiveProjectRoot() const override { return activeProject()->projectDirectory(); }
};

} // namespace

TEST_F(IconEditDialog, ABrowsedImageIsStoredForTheMenusOwnProjectNotTheActiveOne)
{
    QTemporaryDir activeFolder;
    ActiveProjectManager manager(QSharedPointer<NWProject>::create(activeFolder.filePath(QStringLiteral("a.qnproj"))));
    // The menu's project was opened with the manager used in SetUp, so it has to be opened with
    // this one too. Two projects are now open, and the active one is not the menu's.
    manager.addOpenProject(project);
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::green);
    const QString inActive = activeFolder.filePath(QStringLiteral("pic.png"));
    const QString inOwn = dir.filePath(QStringLiteral("own.png"));
    ASSERT_TRUE(pixmap.save(inActive) && pixmap.save(inOwn));
    QtDesktopIconEditDialog::imageBrowserRunner() = [](QDialog *d) {
        static_cast<QtImageBrowserDialog *>(d)->browseForImage();
        return d->result();
    };

    // Outside the menu's project folder the path stays absolute.
    dialogs.answerNextText(inActive);
    ui->iconButton->click();
    // The picture lies in the active project's folder, so a path made relative to that project
    // would be just "pic.png". The menu belongs to the other project and needs the full path.
    EXPECT_EQ(menu->desktopIconIconPath(), inActive);
    EXPECT_EQ(QFileInfo(menu->desktopIconImage()->fullImagePath()).canonicalFilePath(),
              QFileInfo(inActive).canonicalFilePath());

    // Inside it, relative to it.
    dialogs.answerNextText(inOwn);
    ui->iconButton->click();
    // The stored path is the bare file name, and the image still resolves to the file in the
    // menu's own folder. Canonical paths are compared because a temporary folder may be reached
    // through a symbolic link.
    EXPECT_EQ(menu->desktopIconIconPath(), QStringLiteral("own.png"));
    EXPECT_EQ(QFileInfo(menu->desktopIconImage()->fullImagePath()).canonicalFilePath(),
              QFileInfo(inOwn).canonicalFilePath());
    EXPECT_FALSE(ui->iconButton->icon().isNull());
}

namespace {

// A core whose macro menu and look-ups know the given project's library
// only, as the real one lists and finds that project's macros.
class ProjectLibraryCore : public FakeCore
{
public:
    // Without a project the entry is still added, but it gets no submenu.
    void createMacroActionMenu(QMenu *menu, const NWProjectSharedPtr &project,
                               const std::function<void(QAction *)> &callback,
                               const std::function<QMenu *(QWidget *)> &factory) override
    {
        QAction *entry = menu->addAction(QStringLiteral("Project Macros"));
        if (!project)
            return;
        QMenu *submenu = factory(menu);
        project->actionLibrary()->createMacroActionMenu(submenu, nullptr, nullptr, callback, factory, 3);
        entry->setMenu(submenu);
    }
    NWMacroAction *macroActionAtPath(const QStringList &path, const NWProjectSharedPtr &project,
                                     bool) const override
    {
        // value(0) gives an empty string for an empty path, so that case ends here too. For
        // "@project", "Prepare" the library is asked for "Prepare". A folder found under the path
        // gives null through the cast.
        if (!project || path.value(0) != QLatin1String("@project"))
            return nullptr;
        return qobject_cast<NWMacroAction *>(project->actionLibrary()->getItemByPath(path.mid(1), false));
    }
};

// Emits what Qt sends when the menu is about to open, so that the entries are filled in without
// showing it. The submenu may be rebuilt by this, so a test has to fetch it anew after a change
// and not keep the old pointer. Gives null when there are no entries or the last one has no
// submenu.
QMenu *projectMacros(const QPushButton *button)
{
    emit button->menu()->aboutToShow();
    const QList<QAction *> entries = button->menu()->actions();
    return entries.isEmpty() ? nullptr : entries.constLast()->menu();
}

QStringList texts(const QMenu *menu)
{
    QStringList names;
    for (const QAction *entry : menu->actions())
        names << entry->text();
    return names;
}

} // namespace

TEST_F(IconEditDialog, APickedMacroShowsItsNameAndFoldersAreIgnored)
{
    // Hides the fixture's core and is installed over it until the test ends.
    ProjectLibraryCore core;
    auto *macro = new NWMacroAction(QStringLiteral("Prepare"));
    project->actionLibrary()->addItem(macro);
    project->actionLibrary()->addItem(new NWActionDirectory(QStringLiteral("Folder")));
    QMenu *entries = projectMacros(ui->macroMenuButton);
    ASSERT_NE(entries, nullptr);
    // The folder comes first although it was added after the macro.
    ASSERT_EQ(texts(entries), (QStringList{"Folder", "Prepare"}));
    entries->actions().at(0)->trigger();
    EXPECT_TRUE(dialog->selectedMacroPath().isEmpty());
    entries->actions().at(1)->trigger();
    EXPECT_EQ(dialog->selectedMacroPath(), (QStringList{"@project", "Prepare"}));
    EXPECT_EQ(ui->macroMenuButton->text(), QStringLiteral("Prepare"));
    // The macro is collected in the dialog and not yet written to the menu.
    EXPECT_TRUE(menu->desktopIconMacroPath().isEmpty());
}

// The macro menu lists the menu's own project's macros as they are when it
// opens; an entry whose macro went while the menu showed picks nothing.
TEST_F(IconEditDialog, TheMacroMenuListsTheMenusOwnMacrosAsTheyAreWhenItOpens)
{
    ProjectLibraryCore core;
    auto *first = new NWMacroAction(QStringLiteral("First"));
    project->actionLibrary()->addItem(first);
    QMenu *entries = projectMacros(ui->macroMenuButton);
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(texts(entries), QStringList{"First"});

    // Made and undone in the macro editor meanwhile.
    project->actionLibrary()->removeItem(first);
    // Taking an item out of the library does not delete it, so the test has to.
    delete first;
    project->actionLibrary()->addItem(new NWMacroAction(QStringLiteral("Second")));
    entries = projectMacros(ui->macroMenuButton);
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(texts(entries), QStringList{"Second"});

    // The QPointer shows whether the entry is still there once its macro is gone; triggering a
    // deleted action would prove nothing about the dialog.
    QPointer<QAction> stale = entries->actions().at(0);
    auto *second = qobject_cast<NWMacroAction *>(project->actionLibrary()->getItemByPath({"Second"}, false));
    project->actionLibrary()->removeItem(second);
    delete second;
    ASSERT_TRUE(stale);
    // The library no longer has "Second" and the object is deleted, so the entry has nothing left
    // to pick and the button has to keep its "No Macro" text.
    stale->trigger();
    EXPECT_TRUE(dialog->selectedMacroPath().isEmpty());
    EXPECT_EQ(ui->macroMenuButton->text(), QStringLiteral("No Macro"));
}
