// The menu editor window: construction, menu bar and popups, the current
// menu and button, following the active project, the common refresh and the
// undo state of its steps.

#include "qmenueditorwindow.h"

#include "childwidgetmenus.h"
#include "columnresizer.h"
#include "coreapplicationmanager.h"
#include "editoractionmanager.h"
#include "editoractionmanagercollection.h"
#include "geometryhelpers.h"
#include "nwabstractlibraryitem.h"
#include "nwmenu.h"
#include "nwproject.h"
#include "platform.h"
#include "propertyaction.h"
#include "qcheckboxeventfilter.h"
#include "qmacroactionlibrarymodel.h"
#include "qmenueditorwindowform.h"
#include "qmenuinteractivewidget.h"
#include "qobservablecombobox.h"
#include "qtadjustedcombobox.h"
#include "qtadjustedcustomundolineedit.h"
#include "qtadjustedcustomundospinbox.h"
#include "qtadjustedkeystrokelineedit.h"
#include "qtadjustedpushbutton.h"
#include "qtbugworkarounds.h"
#include "qtcustomundoplaintextedit.h"
#include "qtelidedbutton.h"
#include "qtmacrogroupbox.h"
#include "scrollwheeldisabler.h"
#include "tactrelmanager.h"
#include "uiconstants.h"
#include "uiutilities.h"
#include "updatepauser.h"
#include "windowsetup.h"
#include "windowplacement.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QGroupBox>
#include <QIntValidator>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace {

// Item data of combo-box entries: their running number among the entries
// that are not separators.
constexpr int itemNumberRole = Qt::UserRole + 1;
// A combo box entry with exactly this text stands for a separator line; setupComboBoxSeparators
// replaces it with a real one.
const QString separatorText = QStringLiteral("---");

// Gives the menu list and the button action pickers the same order, ignoring case: "b", "A", "c"
// becomes "A", "b", "c". Names that differ only in case compare as equal, so their order between
// themselves is not fixed. The project is dereferenced, so callers must check it for null first.
QStringList sortedMenuNames(const NWProject *project)
{
    QStringList names = project->menuNames();
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    return names;
}

} // namespace

// The order of the steps matters: the form comes first because the rest reaches into ui, then the
// menu bar, whose actions the undo managers and the Delete key handling take as arguments.
// Choosing the current menu comes near the end, because it refreshes the whole window and so needs
// the popups, lists and button properties to exist.
QMenuEditorWindow::QMenuEditorWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_QMenuEditorWindow)
{
    // The button icons and backgrounds of the image browser, and the form.
    Q_INIT_RESOURCE(menueditor);
    ui->setupUi(this);
    QtBugWorkarounds::joinFormTabOrder(this, QStringLiteral(":/forms/qmenueditorwindow.ui"));
    // Fills undoAction, redoAction, clearAction and deleteMenuAction, which are used further down
    // in this constructor.
    setupMenuBarAdditions();
    QtBugWorkarounds::fixTabWidgetAppearanceInBigSur(ui->menuSettingsTabWidget);
    platformSpecificMenuEditorWindowSetup(this);
    // Must run while the boxes still hold the entries they got from the form; entries added later
    // receive no number.
    setupComboBoxSeparators();
    ui->mainSplitter->setStretchFactor(0, 1);
    actionManagers = new EditorActionManagerCollection(undoAction, redoAction, this);
    // Has to exist before rightAlignLabelOfCheckBoxInGridLayout runs below, since that method
    // installs this one filter on each label it makes.
    checkBoxEventFilter = new QCheckBoxEventFilter(this);
    setupColorSwatches();

    // The preview takes the library's macros as the Macro box does.
    QMenuInteractiveWidget::setMacroDecoder(&QMacroActionLibraryModel::macroActionFromMimeData);
    previewBackgroundBrush = createCheckerBrush(16, QColor(224, 224, 224, 255), Qt::white);
    ui->menuPreviewWidget->setBackgroundBrush(previewBackgroundBrush);
    ui->menuPreviewWidget->setDrawStyle(QMenuWidget::PreviewDrawStyle);
    // The scroll area must be able to hold the keyboard focus, because the Delete key is later
    // tied to it for clearing the selected button.
    ui->menuPreviewScrollArea->setFocusPolicy(Qt::StrongFocus);
    ui->menuPreviewScrollArea->setAttribute(Qt::WA_MacShowFocusRect);

    connect(ui->menuPreviewWidget, &QMenuInteractiveWidget::buttonPressed, this,
            &QMenuEditorWindow::setSelectedButtonAndFocusLabel);
    connect(ui->menuPreviewWidget, &QMenuInteractiveWidget::buttonMoved, this, &QMenuEditorWindow::switchButtons);
    connect(ui->menuPreviewWidget, &QMenuInteractiveWidget::buttonCopied, this, &QMenuEditorWindow::copyButton);
    // Goes straight to the preview without a slot of this window: the button numbers are visible
    // there while the list of the button box is open.
    connect(ui->buttonComboBox, &QObservableComboBox::menuVisibilityChanged, ui->menuPreviewWidget,
            &QMenuInteractiveWidget::setNumbersVisible);
    connect(ApplicationManager::get(), &ApplicationManager::activeProjectChanged, this,
            &QMenuEditorWindow::onActiveProjectChanged);
    // Positioning ends in the project it began in.
    connect(ApplicationManager::get(), &ApplicationManager::activeProjectAboutToChange, this,
            &QMenuEditorWindow::endRepositioning);

    ui->menuShapeSizeSpinBox->setRange(UIConstants::minimumDiameter, UIConstants::maximumDiameter);
    setupPositionButtonProperties();
    for (QLineEdit *offset : {static_cast<QLineEdit *>(ui->menuPositionXLineEdit),
                              static_cast<QLineEdit *>(ui->menuPositionYLineEdit)})
        offset->setValidator(new QIntValidator(-999999, 999999, this));
    ui->buttonInfoTextEdit->setOverrideSizeHint(QSize(0, 48));
    for (QComboBox *box : {static_cast<QComboBox *>(ui->buttonActionClickComboBox),
                           static_cast<QComboBox *>(ui->buttonAppearanceTextAlignmentComboBox)})
        box->installEventFilter(new ScrollWheelDisabler(box));
    ui->menuSettingsTabWidget->setCurrentIndex(0);

    // Each box must already sit in its grid layout, since its new label is put into the cell found
    // there; a box outside a grid would get a label that no layout places.
    for (QCheckBox *box : {ui->menuColorOuterRingSelectedCheckBox, ui->menuColorInnerRingSelectedCheckBox,
                           ui->menuColorCenterCheckBox, ui->menuColorCenterSelectedCheckBox,
                           ui->menuColorSubmenuCheckBox, ui->menuColorTextCheckBox,
                           ui->buttonAppearanceTextColorCheckBox, ui->buttonAppearanceColorCheckBox,
                           ui->buttonAppearanceTextSizeCheckBox, ui->buttonAppearanceBackgroundPressedCheckBox})
        rightAlignLabelOfCheckBoxInGridLayout(box);
    ui->menuInfoTextEdit->setFont(QtBugWorkarounds::fixedWidthSystemFont());
    ui->buttonInfoTextEdit->setFont(QtBugWorkarounds::fixedWidthSystemFont());
    ui->menuInvocationKeystrokeLineEdit->setCheckAvailability(true);
    ui->menuInvocationPersistentKeystrokeLineEdit->setCheckAvailability(true);

    // No menu is current yet, so this only fills the list. The end of the constructor relies on it
    // when it takes the first name from the box.
    populateMenuComboBox();
    setupMenuButtons();
    refreshWindowTitle();

    // The table holds the addresses of the member pointers, so that the loop can store each new
    // popup in its member. Entries of all four popups are connected to the same slot, and the
    // number in the property "type" is the mark that differs between them.
    const struct
    {
        QMenu **menu;
        int type;
    } pickers[] = {{&openMenuPickerMenu, 3}, {&closeCurrentAndOpenMenuPickerMenu, 7}, {&closeMenuPickerMenu, 5},
                   {&toggleMenuPickerMenu, 6}};
    for (const auto &picker : pickers) {
        *picker.menu = new QMenu(this);
        (*picker.menu)->setProperty("type", picker.type);
        // The pickers start out empty and are filled each time they are about to open, so they
        // list the menus of the project that is active at that moment.
        connect(*picker.menu, &QMenu::aboutToShow, this, &QMenuEditorWindow::updateButtonActionMenuPickerMenu);
    }
    buttonActionMenu = new QMenu(this);
    ui->buttonActionMacroActionMenuButton->setMenu(buttonActionMenu);
    connect(buttonActionMenu, &QMenu::aboutToShow, this, &QMenuEditorWindow::updateButtonActionMenu);

    monitorWidgetsForFocusAndSelectionChanges();
    // Delete clears the selected button in the preview and deletes the menu
    // in the menu list.
    giveDeleteKeyToFocusedList(this, {{ui->menuPreviewScrollArea, clearAction}, {ui->menuComboBox, deleteMenuAction}});
    connect(QApplication::clipboard(), &QClipboard::changed, this, &QMenuEditorWindow::refreshEditMenu);
    connect(TactrelManager::get(), &TactrelManager::deviceDataChanged, this,
            &QMenuEditorWindow::refreshMenuPositionSettings);
    keepOutFromUnderMenuBar(this);
    keepWithinScreen(this);
    // A zero timer fires once control is back in the event loop, so the check sees the position
    // the window has after construction and not the one it has here.
    QTimer::singleShot(0, this, &QMenuEditorWindow::ensureMenuBarIsAccessible);

    // Gives the first column of the three group boxes a common width. The minimum width of the
    // scroll area is measured only after updateWidth, because the shared column can make the
    // contents wider.
    auto *resizer = new ColumnResizer(this);
    for (QGroupBox *box : {ui->buttonSettingsAppearanceGroupBox, ui->buttonSettingsLabelGroupBox,
                           static_cast<QGroupBox *>(ui->buttonSettingsMacroGroupBox)})
        resizer->addWidgetsFromLayout(box->layout(), 0);
    resizer->updateWidth();
    ui->buttonSettingsScrollArea->setMinimumWidth(
        ui->buttonSettingsScrollAreaWidgetContents->minimumSizeHint().width());

    // The first entry of the box is a menu name only if the project has menus. Otherwise it is a
    // notice such as "No menus have been created", which setCurrentMenu would reject as an unknown
    // menu.
    const NWProjectSharedPtr project = currentProject();
    if (project && !project->menuNames().isEmpty())
        setCurrentMenu(ui->menuComboBox->itemText(0));
    else
        setCurrentMenu(QString());
    ensureChildWidgetMenusCloseWhenActiveProjectChanges(this);
}

QMenuEditorWindow::~QMenuEditorWindow() = default;

// Extends the common menus with this window's own commands. The actions for quitting and for
// preferences serve as anchors: new entries go in front of them, so they appear in the order in
// which they are inserted here.
void QMenuEditorWindow::setupMenuBarAdditions()
{
    QAction *quit = nullptr;
    QAction *preferences = nullptr;
    // The call hands back its menus and actions through these addresses, so nothing below may use
    // them before it has run.
    CoreApplicationManager::get()->createCommonMenus(ui->menuBar, &undoAction, &redoAction, &cutAction, &copyAction,
                                                     &pasteAction, &clearAction, &quit, &preferences, &fileMenu,
                                                     &editMenu, &windowsMenu, &helpMenu);
    windowsMenu->addSeparator();
    windowsMenu->addAction(tr("Close Menu Editor"), this, &QMenuEditorWindow::close,
                           QKeySequence(QStringLiteral("Ctrl+W")));

    connect(undoAction, &QAction::triggered, this, &QMenuEditorWindow::undo);
    connect(redoAction, &QAction::triggered, this, &QMenuEditorWindow::redo);
    connect(copyAction, &QAction::triggered, this, &QMenuEditorWindow::copyActionTriggered);
    connect(pasteAction, &QAction::triggered, this, &QMenuEditorWindow::pasteActionTriggered);
    connect(cutAction, &QAction::triggered, this, &QMenuEditorWindow::cutActionTriggered);
    connect(clearAction, &QAction::triggered, this, &QMenuEditorWindow::clearActionTriggered);

    // Only creates and connects the action; the insertAction calls below place it. The edit menu
    // is merely the parent that owns it, which does not make it appear there.
    auto fileAction = [this](const QString &text, void (QMenuEditorWindow::*slot)()) {
        auto *action = new QAction(text, editMenu);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    importMenuAction = fileAction(tr("Import Menu..."), &QMenuEditorWindow::queryForMenuToImport);
    exportMenuAction = fileAction(tr("Export Menu..."), &QMenuEditorWindow::exportMenu);
    importButtonAction = fileAction(tr("Import Button..."), &QMenuEditorWindow::queryForButtonToImport);
    exportButtonAction = fileAction(tr("Export Button..."), &QMenuEditorWindow::exportButton);
    // Inserting before the same anchor each time keeps the order of the calls: the two menu
    // commands, a separator, the two button commands, a separator, then the quit action.
    fileMenu->insertAction(quit, importMenuAction);
    fileMenu->insertAction(quit, exportMenuAction);
    fileMenu->insertSeparator(quit);
    fileMenu->insertAction(quit, importButtonAction);
    fileMenu->insertAction(quit, exportButtonAction);
    fileMenu->insertSeparator(quit);

    // Unlike the helper above, this one also inserts the action, so the order of the calls below
    // is the order in the edit menu. The anchor is captured by value because it is a local
    // variable of this method.
    auto menuCommand = [this, preferences](const QString &text, const char *shortcut,
                                           void (QMenuEditorWindow::*slot)()) {
        auto *action = new QAction(text, editMenu);
        action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        connect(action, &QAction::triggered, this, slot);
        editMenu->insertAction(preferences, action);
        return action;
    };
    newMenuAction = menuCommand(tr("New Menu..."), "Ctrl+N", &QMenuEditorWindow::newMenu);
    renameMenuAction = menuCommand(tr("Rename Menu..."), "Ctrl+M", &QMenuEditorWindow::renameMenu);
    // Its key, Delete, is given while the menu list has the focus.
    deleteMenuAction = menuCommand(tr("Delete Menu..."), "", &QMenuEditorWindow::deleteMenu);
    duplicateMenuAction = menuCommand(tr("Duplicate Menu..."), "Ctrl+D", &QMenuEditorWindow::duplicateMenu);
    editMenu->insertSeparator(preferences);
}

// Builds the popups of the two option buttons. Their entries call the same slots as the menu bar
// but are separate QAction objects, so enabling or disabling a command in the menu bar leaves its
// counterpart here unchanged. The entries stored in members can be reached later for that.
void QMenuEditorWindow::setupMenuButtons()
{
    auto *buttonOptions = new QMenu(this);
    auto entry = [this](QMenu *menu, const QString &text, void (QMenuEditorWindow::*slot)()) {
        QAction *action = menu->addAction(text);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    entry(buttonOptions, tr("Cut Button"), &QMenuEditorWindow::cutSelectedButton);
    entry(buttonOptions, tr("Copy Button"), &QMenuEditorWindow::copySelectedButton);
    pasteButtonAction = entry(buttonOptions, tr("Paste Button"), &QMenuEditorWindow::pasteOverSelectedButton);
    entry(buttonOptions, tr("Clear Button"), &QMenuEditorWindow::clearSelectedButton);
    buttonOptions->addSeparator();
    entry(buttonOptions, tr("Import Button..."), &QMenuEditorWindow::queryForButtonToImport);
    entry(buttonOptions, tr("Export Button..."), &QMenuEditorWindow::exportButton);
    ui->buttonOptionsMenuButton->setMenu(buttonOptions);

    auto *menuOptions = new QMenu(this);
    menuButtonNewAction = entry(menuOptions, tr("New Menu..."), &QMenuEditorWindow::newMenu);
    menuButtonRenameAction = entry(menuOptions, tr("Rename Menu..."), &QMenuEditorWindow::renameMenu);
    menuButtonDeleteAction = entry(menuOptions, tr("Delete Menu..."), &QMenuEditorWindow::deleteMenu);
    menuButtonDuplicateAction = entry(menuOptions, tr("Duplicate Menu..."), &QMenuEditorWindow::duplicateMenu);
    menuOptions->addSeparator();
    menuButtonImportAction = entry(menuOptions, tr("Import Menu..."), &QMenuEditorWindow::queryForMenuToImport);
    menuButtonExportAction = entry(menuOptions, tr("Export Menu..."), &QMenuEditorWindow::exportMenu);
    ui->menuEditMenuButton->setMenu(menuOptions);
}

// Turns placeholder entries into separators and numbers the rest, so that the number does not
// depend on how many separators come before an entry. With the entries A, "---", B, A gets 0 and B
// gets 1, although B is at index 2.
void QMenuEditorWindow::setupComboBoxSeparators()
{
    for (QComboBox *box : ui->centralwidget->findChildren<QComboBox *>()) {
        int number = 0;
        for (int index = 0; index < box->count(); ++index) {
            if (box->itemText(index) == separatorText) {
                // One entry is removed and one inserted at the same index, so the count stays the
                // same and the loop neither skips an entry nor visits one twice.
                box->removeItem(index);
                box->insertSeparator(index);
            } else {
                box->setItemData(index, number++, itemNumberRole);
            }
        }
    }
}

// Gives the radio buttons the numbers they stand for, so that code can read the choice from the
// button itself. The numbers come from the position of the row in the table: inserting or moving a
// row renumbers the ones after it.
void QMenuEditorWindow::setupPositionButtonProperties()
{
    const struct
    {
        QRadioButton *location;
        QRadioButton *anchor;
        QRadioButton *targetAnchor;
    } rows[] = {
        {ui->menuPositionLeftButton, ui->menuPositionAnchorLeftButton, ui->menuPositionTargetAnchorLeftButton},
        {ui->menuPositionRightButton, ui->menuPositionAnchorRightButton, ui->menuPositionTargetAnchorRightButton},
        {ui->menuPositionTopButton, ui->menuPositionAnchorTopButton, ui->menuPositionTargetAnchorTopButton},
        {ui->menuPositionBottomButton, ui->menuPositionAnchorBottomButton, ui->menuPositionTargetAnchorBottomButton},
        {ui->menuPositionCenterButton, ui->menuPositionAnchorCenterButton, ui->menuPositionTargetAnchorCenterButton},
        {ui->menuPositionTopLeftButton, ui->menuPositionAnchorTopLeftButton,
         ui->menuPositionTargetAnchorTopLeftButton},
        {ui->menuPositionTopRightButton, ui->menuPositionAnchorTopRightButton,
         ui->menuPositionTargetAnchorTopRightButton},
        {ui->menuPositionBottomLeftButton, ui->menuPositionAnchorBottomLeftButton,
         ui->menuPositionTargetAnchorBottomLeftButton},
        {ui->menuPositionBottomRightButton, ui->menuPositionAnchorBottomRightButton,
         ui->menuPositionTargetAnchorBottomRightButton},
    };
    // Display locations count from 2 (left), anchors from 0, in the same order.
    int anchor = 0;
    for (const auto &row : rows) {
        // The first row, left, gets location 2 and anchor 0; the ninth and last, bottom right,
        // gets location 10 and anchor 8.
        row.location->setProperty("windowPosition", anchor + 2);
        row.anchor->setProperty("anchor", anchor);
        row.targetAnchor->setProperty("anchor", anchor);
        ++anchor;
    }
}

// Asked anew on each call and not cached here, so it follows a change of project at once. The
// result is null when no project is open.
NWProjectSharedPtr QMenuEditorWindow::currentProject() const
{
    return ApplicationManager::get()->activeProject();
}

// Steps go to the manager of the project that is active at the time of the call, so fetch it again
// after anything that could switch projects.
EditorActionManager *QMenuEditorWindow::actionManager() const
{
    return actionManagers->managerForProject(currentProject().data());
}

bool QMenuEditorWindow::hasUnsavedChanges() const
{
    return actionManagers->hasUnsavedChanges();
}

bool QMenuEditorWindow::hasUnsavedChangesForProject(const NWProjectSharedPtr &project) const
{
    return actionManagers->hasUnsavedChangesForProject(project.data());
}

NWMenu *QMenuEditorWindow::currentMenuObject() const
{
    return currentMenu;
}

// Also false when there is no project, so a false result does not mean that there is something to
// edit.
bool QMenuEditorWindow::readOnlyProject() const
{
    const NWProjectSharedPtr project = currentProject();
    return project && project->isReadOnly();
}

// Returns null both without a project and for a name the project does not have. The name must
// match in case as well.
NWMenu *QMenuEditorWindow::menuNamed(const QString &name) const
{
    const NWProjectSharedPtr project = currentProject();
    return project ? project->menus().value(name) : nullptr;
}

// ---- Current menu and selection ----

bool QMenuEditorWindow::setCurrentMenu(const QString &name)
{
    // Nothing is refreshed when the name is already current. Code that needs a refresh regardless
    // must call refreshSettings itself, as undoOrRedo does, or clear currentMenu first, as
    // onActiveProjectChanged does.
    if (currentMenu && currentMenu->menuName() == name)
        return true;
    // An empty name is a valid request for no menu and succeeds; a name that is not found fails.
    NWMenu *menu = name.isEmpty() ? nullptr : menuNamed(name);
    if (!name.isEmpty() && !menu) {
        // The current menu stays as it was, still connected.
        qWarning() << "Error: tried to set the current menu to a non-existent menu:" << name;
        return false;
    }
    // Undoes the connect made below for the menu being left. Otherwise going back and forth
    // between two menus would add a connection each time, and one signal would refresh the
    // position settings several times.
    if (currentMenu)
        disconnect(currentMenu, &NWMenu::lastPositionCreatedOrReset, this,
                   &QMenuEditorWindow::refreshLastPositionSettings);
    // Set before the refreshes, which read currentMenu to decide what to show.
    currentMenu = menu;
    if (!menu) {
        ui->menuPreviewWidget->setMenuData(nullptr);
        refreshSettings();
        return true;
    }
    // Setting the index from code does not emit activated, so on_menuComboBox_activated is not
    // entered again from here.
    ui->menuComboBox->setCurrentIndex(ui->menuComboBox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
    ui->menuPreviewWidget->setMenuData(menu);
    // Switching menus starts at the first button. Code that wants another one must select it after
    // this method, as setUiState and selectMenuButton do.
    ui->menuPreviewWidget->setSelectedButtonIndex(0);
    connect(menu, &NWMenu::lastPositionCreatedOrReset, this, &QMenuEditorWindow::refreshLastPositionSettings);
    refreshSettings();
    return true;
}

// Runs when the user picks an entry, not when code changes the index. The name follows the pattern
// by which Qt connects slots to the widgets of a form, so renaming the slot or the box would break
// that link.
void QMenuEditorWindow::on_menuComboBox_activated(const QString &name)
{
    setCurrentMenu(name);
}

// The button is selected only if the menu could be made current; otherwise the index would be
// applied to whichever menu is shown.
void QMenuEditorWindow::selectMenuButton(const QString &menuName, int buttonIndex)
{
    if (currentProject() && setCurrentMenu(menuName))
        setSelectedButtonAndFocusLabel(buttonIndex);
}

void QMenuEditorWindow::setSelectedButton(int index)
{
    // The pauser is a local object, so it stays in force until the method returns and covers both
    // the selection and the refresh.
    UpdatePauser pauser(this, true);
    if (index < 0)
        return;
    ui->menuPreviewWidget->setSelectedButtonIndex(index);
    refreshButtonSettings();
}

// The selection comes first because it refreshes the button's settings. The label text is then
// marked as a whole, so that typing replaces it.
void QMenuEditorWindow::setSelectedButtonAndFocusLabel(int index)
{
    setSelectedButton(index);
    ui->buttonAppearanceLabelLineEdit->setFocus(Qt::OtherFocusReason);
    ui->buttonAppearanceLabelLineEdit->selectAll();
}

// Valid indexes run from 0 to buttonCount() - 1: in a menu with 8 buttons, 7 is kept and 8 falls
// back to 0. Without a current menu the selection also goes to 0.
void QMenuEditorWindow::ensureExistentButtonIsSelected()
{
    const int index = ui->menuPreviewWidget->selectedButtonIndex();
    if (currentMenu && index >= 0 && index < currentMenu->buttonCount())
        return;
    UpdatePauser pauser(this, true);
    ui->menuPreviewWidget->setSelectedButtonIndex(0);
    refreshButtonSettings();
}

void QMenuEditorWindow::onActiveProjectChanged()
{
    endRepositioning();
    // Must be cleared before the calls below. If the new project has a menu of the same name,
    // setCurrentMenu would otherwise take it for the one already shown and return early, leaving
    // the old project's menu in place.
    currentMenu = nullptr;
    populateMenuComboBox();
    const NWProjectSharedPtr project = currentProject();
    if (project && !project->menuNames().isEmpty())
        setCurrentMenu(ui->menuComboBox->itemText(0));
    else
        setCurrentMenu(QString());
    refreshSettings();
    refreshWindowTitle();
}

void QMenuEditorWindow::populateMenuComboBox()
{
    QComboBox *box = ui->menuComboBox;
    // Rebuilding the list passes through intermediate selections; with the signals blocked, nobody
    // reacts to them.
    const QSignalBlocker blocker(box);
    box->clear();
    const NWProjectSharedPtr project = currentProject();
    if (!project) {
        // The notice is an ordinary entry, so the box is disabled to keep it from being picked as
        // if it were a menu name.
        box->addItem(tr("There is no open project"));
        box->setEnabled(false);
        return;
    }
    const QStringList names = sortedMenuNames(project.data());
    if (names.isEmpty()) {
        box->addItem(tr("No menus have been created"));
        box->setEnabled(false);
        return;
    }
    box->setEnabled(true);
    box->addItems(names);
    // Clearing the box lost its selection, so it is restored by name and not by the old index,
    // which may have shifted after a menu was added, renamed or deleted.
    if (currentMenu)
        box->setCurrentIndex(names.indexOf(currentMenu->menuName()));
}

// Brings the whole window in line with currentMenu and the active project. It also rebuilds the
// menu list, so it is enough after a step that added, removed or renamed a menu.
void QMenuEditorWindow::refreshSettings()
{
    UpdatePauser pauser(this);
    refreshMenuInvocationSettings();
    refreshMenuShapeSettings();
    refreshMenuPositionSettings();
    refreshMenuColor();
    refreshMenuBehavior();
    refreshButtonSettings();
    refreshWindowTitle();
    refreshMenuPreviewAndWindow();
    populateMenuComboBox();
    refreshEditMenu();
    updateEnabledStateOfUI();
    if (currentMenu)
        ui->menuInfoTextEdit->programaticallySetText(currentMenu->info());
}

void QMenuEditorWindow::refreshWindowTitle()
{
    const NWProjectSharedPtr project = currentProject();
    setWindowTitle(project ? tr("Menu Editor: %1").arg(project->name()) : tr("Menu Editor (no open project)"));
}

void QMenuEditorWindow::ensureMenuBarIsAccessible()
{
    const QRect screen = rectOfScreenContainingPoint(pos());
    // Only the vertical position is corrected. On a screen that begins at 0, a window at 5 moves
    // to 22, while one at 30 stays.
    if (y() < screen.top() + 22)
        move(x(), screen.top() + 22);
}

// ---- The button action popup ----

void QMenuEditorWindow::updateButtonActionMenu()
{
    // Clearing deletes the actions that belong to this popup. The four picker popups belong to the
    // window, so they survive and are attached again below.
    buttonActionMenu->clear();
    // The slot is passed as text, so a misspelt or renamed slot shows up only at run time.
    CoreApplicationManager::get()->createMacroActionMenu(buttonActionMenu, this,
                                                         SLOT(onButtonActionMacroActionPicked()),
                                                         [](QWidget *parent) { return new QMenu(parent); });
    buttonActionMenu->addSeparator();
    // The doubled ampersand appears as a single one in the menu; a lone one would mark the next
    // character as the shortcut key.
    const struct
    {
        const char *text;
        QMenu *picker;
    } pickers[] = {{"Open Menu", openMenuPickerMenu},
                   {"Toggle Menu", toggleMenuPickerMenu},
                   {"Close Menu", closeMenuPickerMenu},
                   {"Close Current Menu && Open Menu", closeCurrentAndOpenMenuPickerMenu}};
    for (const auto &picker : pickers)
        buttonActionMenu->addAction(tr(picker.text))->setMenu(picker.picker);
    QAction *closeCurrent = buttonActionMenu->addAction(tr("Close Current Menu"));
    connect(closeCurrent, &QAction::triggered, this, &QMenuEditorWindow::onButtonActionCloseCurrentMenuPicked);
    buttonActionMenu->addSeparator();
    QAction *noAction = buttonActionMenu->addAction(tr("No Action"));
    // Clearing the action uses the same slot as picking a macro, with a null item. The null is
    // stored under the pointer type, so the property exists and holds a null pointer of that type.
    noAction->setProperty("libraryItem", QVariant::fromValue(static_cast<NWAbstractLibraryItem *>(nullptr)));
    connect(noAction, &QAction::triggered, this, &QMenuEditorWindow::onButtonActionMacroActionPicked);
}

void QMenuEditorWindow::updateButtonActionMenuPickerMenu()
{
    // One slot serves the four pickers and finds out from the signal's sender which one is
    // opening. Called directly, outside a signal, it has no sender and does nothing.
    auto *picker = qobject_cast<QMenu *>(sender());
    if (!picker)
        return;
    // Cleared before the project is checked, so that names from a project that was closed do not
    // linger.
    picker->clear();
    const NWProjectSharedPtr project = currentProject();
    if (!project)
        return;
    for (const QString &name : sortedMenuNames(project.data())) {
        QAction *entry = picker->addAction(name);
        connect(entry, &QAction::triggered, this, &QMenuEditorWindow::onButtonActionMenuPicked);
    }
}

// ---- Closing and keys ----

void QMenuEditorWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape is used up here and is not passed on to the base class, whether or not a positioning
    // was under way.
    if (event->key() == Qt::Key_Escape) {
        endRepositioning();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QMenuEditorWindow::closeEvent(QCloseEvent *event)
{
    // Positioning ends while the window is still visible, and closed() is emitted last, when the
    // window is already hidden.
    endRepositioning();
    event->accept();
    hide();
    emit closed();
}

void QMenuEditorWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Macros are renamed, moved, described and deleted in the macro editor:
    // coming back here shows the current button's macro, and the names that
    // buttons take from their macros, as they are now.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // The event arrives both on gaining and on losing activation; the check for the active
        // window lets only the gain through.
        refreshButtonComboBox();
        refreshButtonAction();
    }
}

// ---- Undo state ----

UIStateRetriever QMenuEditorWindow::getUIStateRetriever(int flags)
{
    // The returned function may outlive the window, so it holds a guarded pointer and yields an
    // empty state once the window is gone. The state is read when the function is called, not when
    // it is created.
    QPointer<QMenuEditorWindow> window(this);
    return [window, flags]() { return window ? window->getUiState(flags) : UIState(); };
}

UIStateRetriever QMenuEditorWindow::getUIStateRetrieverForProject(const NWProjectSharedPtr &project, int flags,
                                                                  const UIState &elsewhere)
{
    return uiStateRetrieverForProject(this, project, flags, elsewhere);
}

// Takes a snapshot for stillShows to compare with later. The two flags record whether there was a
// menu and a button at all, because a guarded pointer turns null when its object is deleted and
// then looks the same as one that was null from the start.
QMenuEditorWindow::ShownObjects QMenuEditorWindow::shownObjects(bool menuAndButtonMatter) const
{
    ShownObjects shown;
    shown.project = currentProject();
    shown.menu = currentMenu.data();
    shown.button = currentMenuItem();
    shown.hadMenu = shown.menu;
    shown.hadButton = shown.button;
    shown.menuAndButtonMatter = menuAndButtonMatter;
    return shown;
}

// A strong reference can still be obtained after a project is closed, as long as something else
// holds it, so the list of open projects is checked too. Returns null if either test fails.
NWProjectSharedPtr QMenuEditorWindow::openProjectOf(const NWProjectWeakPtr &project)
{
    const NWProjectSharedPtr strong = project.toStrongRef();
    return strong && ApplicationManager::get()->openProjects().contains(strong) ? strong : NWProjectSharedPtr();
}

bool QMenuEditorWindow::stillShows(const ShownObjects &shown) const
{
    const NWProjectSharedPtr project = shown.project.toStrongRef();
    if (!project || project != currentProject())
        return false;
    // With the flag off, the same active project is enough, even if another menu or button has
    // been selected since.
    if (!shown.menuAndButtonMatter)
        return true;
    // A menu or button that went is not shown, whatever is shown instead.
    return shown.hadMenu == !shown.menu.isNull() && shown.hadButton == !shown.button.isNull()
        && shown.menu.data() == currentMenu.data() && shown.button.data() == currentMenuItem();
}

// Stores just the parts named in the flags, together with the flags themselves. The keys 1, 2, 3
// and 5 must match those read in setUiState.
UIState QMenuEditorWindow::getUiState(int flags) const
{
    UIState state;
    state.flags = flags;
    if (flags & CurrentMenuState)
        state.values.insert(1, currentMenu ? currentMenu->menuName() : QString(QLatin1String("")));
    if (flags & SelectedButtonState)
        state.values.insert(2, ui->menuPreviewWidget->selectedButtonIndex());
    if (flags & SettingsPageState)
        state.values.insert(3, ui->menuSettingsTabWidget->currentIndex());
    if (flags & ClickKindState)
        state.values.insert(5, ui->buttonActionClickComboBox->currentIndex());
    return state;
}

void QMenuEditorWindow::setUiState(const UIState &state)
{
    // The menu comes before the button, because switching menus selects button 0. Restoring button
    // 3 of another menu first selects that menu with button 0 and then button 3; the other way
    // round the 3 would be lost.
    if (state.flags & CurrentMenuState)
        setCurrentMenu(state.values.value(1).toString());
    if (state.flags & SelectedButtonState) {
        const int index = state.values.value(2).toInt();
        // A negative index means that no button was selected when the state was taken, so the
        // present selection is left alone.
        if (index >= 0) {
            UpdatePauser pauser(this, true);
            ui->menuPreviewWidget->setSelectedButtonIndex(index);
            refreshButtonSettings();
        }
    }
    if (state.flags & SettingsPageState)
        ui->menuSettingsTabWidget->setCurrentIndex(state.values.value(3).toInt());
    if (state.flags & ClickKindState)
        ui->buttonActionClickComboBox->setCurrentIndex(state.values.value(5).toInt());
}

void QMenuEditorWindow::undo()
{
    undoOrRedo(true);
}

void QMenuEditorWindow::redo()
{
    undoOrRedo(false);
}

void QMenuEditorWindow::undoOrRedo(bool undoing)
{
    if (!currentProject())
        return;
    // A field being edited first closes its open step.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    EditorActionManager *manager = actionManager();
    setUiState(undoing ? manager->undo() : manager->redo());
    // Needed even after setUiState: if the step belongs to the menu already shown, setCurrentMenu
    // returns early, and the changed values would not appear.
    refreshSettings();
}

void QMenuEditorWindow::executePropertyStep(QObject *target, int uiStateFlags, const QString &label,
                                            const PropertyChanges &changes)
{
    // Callers may pass a null menu or button; such a step is dropped, so nothing empty enters the
    // undo list.
    if (!target || changes.isEmpty())
        return;
    EditorActionManager *manager = actionManager();
    // A single change needs no block. Several are bundled under one label: with three changes, one
    // undo takes back all three. Each pair holds the property's name and its new value.
    if (changes.size() == 1) {
        manager->executeAction(new PropertyAction(target, changes.first().first, changes.first().second), label,
                               getUIStateRetriever(uiStateFlags));
        return;
    }
    manager->beginUndoBlock(label, getUIStateRetriever(uiStateFlags));
    for (const auto &change : changes)
        manager->addActionToUndoBlock(new PropertyAction(target, change.first, change.second));
    manager->endUndoBlockAndExecute();
}

void QMenuEditorWindow::executeMenuSettingStep(const QString &label, const PropertyChanges &changes)
{
    // The settings page is part of the state, so that undoing leads back to the page where the
    // setting is found.
    executePropertyStep(currentMenu, CurrentMenuState | SettingsPageState, label, changes);
}

void QMenuEditorWindow::executeButtonStep(const QString &label, const PropertyChanges &changes)
{
    // The menu and the button index are both needed to find the button again. The click kind is
    // included so that the same entry of the click box is shown after undoing.
    executePropertyStep(currentMenuItem(), CurrentMenuState | SelectedButtonState | ClickKindState, label,
                        changes);
}

// For edits that go on for a while, such as typing in a field. The caller supplies the old value
// along with the new one. False means there was no target and nothing was recorded.
bool QMenuEditorWindow::executeOpenEndedPropertyEdit(QObject *target, int uiStateFlags, const char *property,
                                                     const QVariant &newValue, const QVariant &oldValue,
                                                     const QString &label, QWidget *widget)
{
    if (!target)
        return false;
    // "resetUndoData" is passed as text and refers to a method of the widget, so renaming that
    // method must be matched here by hand.
    actionManager()->executeOpenEndedAction(new PropertyAction(target, property, newValue, oldValue), label,
                                            getUIStateRetriever(uiStateFlags), widget, "resetUndoData");
    return true;
}

void QMenuEditorWindow::closeOpenEndedAction()
{
    // Without a project there is no manager to ask, so the call then does nothing.
    if (currentProject())
        actionManager()->closeOpenEndedAction();
}
