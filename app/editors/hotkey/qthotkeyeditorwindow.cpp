/*
 * Runs the single hotkey editor window: its lifetime, menus, selection and undo, and the changes
 * to the active project's list of hotkeys. A change to the list is made on a copy, handed as an
 * action to the active project's manager, and comes back through the project's hotkeysChanged
 * signal, which refreshes the table. Table rows correspond to indexes of that list, so the
 * selection is carried across a refresh as hotkeys and turned into rows again afterwards. When the
 * active project changes, refresh() moves the signal connection to the new one and fills the table
 * from it.
 */
#include "qthotkeyeditorwindow.h"

#include "automaticscroller.h"
#include "childwidgetmenus.h"
#include "coreapplicationmanager.h"
#include "createobjectaction.h"
#include "deleteobjectaction.h"
#include "editoractionmanager.h"
#include "editoractionmanagercollection.h"
#include "focussignaller.h"
#include "hotkeycelldelegate.h"
#include "nwmacroaction.h"
#include "nwproject.h"
#include "platform.h"
#include "propertyaction.h"
#include "qkeystrokelineedit.h"
#include "qthotkeytablewidget.h"
#include "textwidgetproxy.h"
#include "uiutilities.h"
#include "windowplacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>

// Turns null by itself when the window is destroyed in some other way than by deleteHotkeyEditor,
// so the next showHotkeyEditor makes a new one.
QPointer<QtHotkeyEditorWindow> QtHotkeyEditorWindow::instance;

namespace {

QVariant hotkeyListValue(const NWHotkeyActionList &list)
{
    return QVariant::fromValue(list);
}

} // namespace

// ---- The one window ----

QtHotkeyEditorWindow *QtHotkeyEditorWindow::get()
{
    return instance;
}

void QtHotkeyEditorWindow::showHotkeyEditor()
{
    CoreApplicationManager::get()->updateDockIconVisibility(true);
    // Closing only hides the window, so the same one is used again. The connection belongs in
    // here: made at each showing, it would run the dock icon update several times for one close.
    if (!instance) {
        instance = new QtHotkeyEditorWindow;
        connect(instance, &QtHotkeyEditorWindow::closed, CoreApplicationManager::get(),
                [] { CoreApplicationManager::get()->updateDockIconVisibility(false); });
    }
    instance->showNormal();
    bringAppAndWindowToFront(instance);
}

// Unlike closing, this ends the window together with its undo histories. Without a window it does
// nothing, as deleting null is allowed.
void QtHotkeyEditorWindow::deleteHotkeyEditor()
{
    delete instance.data();
    instance = nullptr;
}

bool QtHotkeyEditorWindow::hotkeyEditorHasUnsavedChanges()
{
    return instance && instance->hasUnsavedChanges();
}

bool QtHotkeyEditorWindow::hotkeyEditorHasUnsavedChangesForProject(const NWProjectSharedPtr &project)
{
    return instance && instance->hasUnsavedChangesForProject(project);
}

bool QtHotkeyEditorWindow::hotkeyEditorIsVisible()
{
    return instance && instance->isVisible();
}

// The window has to be shown first, since that is what creates `instance` when there is none.
void QtHotkeyEditorWindow::editHotkeyForMacro(NWMacroAction *macro)
{
    showHotkeyEditor();
    instance->maybeCreateAndEditHotkeyForMacro(macro);
}

// ---- Construction ----

QtHotkeyEditorWindow::QtHotkeyEditorWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_QtHotkeyEditorWindow)
{
    // The order matters: createMenus fills the menu bar that setupUi makes, the collection needs
    // the undoAction and redoAction that createMenus sets, and refresh() further down needs the
    // collection, the shared macroMenu and the table's delegate in place.
    ui->setupUi(this);
    createMenus();
    keepWithinScreen(this);
    actionManagerCollection = new EditorActionManagerCollection(undoAction, redoAction, this);

    macroMenu = new QMenu(this);
    connect(macroMenu, &QMenu::aboutToShow, this, &QtHotkeyEditorWindow::refreshMacroMenu);

    QtHotkeyTableWidget *table = ui->hotkeyTableWidget;
    table->setItemDelegate(new HotkeyCellDelegate(table));
    table->viewport()->installEventFilter(new AutomaticScroller(table));
    table->setFocusPolicy(Qt::ClickFocus);
    table->setAutoScroll(false);
    table->setAutoScrollMargin(20);
    table->verticalHeader()->setDefaultSectionSize(table->verticalHeader()->defaultSectionSize() + 2);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    connect(table, &QtHotkeyTableWidget::itemsDroppedOnRow, this, &QtHotkeyEditorWindow::onItemsDroppedOnRow);
    connect(table, &QtHotkeyTableWidget::cellWidgetShown, this, &QtHotkeyEditorWindow::styleMacroButtonShown);
    connect(table, &QtHotkeyTableWidget::macroDroppedOnRow, this, &QtHotkeyEditorWindow::onMacroDroppedOnRow);
    connect(ApplicationManager::get(), &ApplicationManager::activeProjectChanged, this,
            &QtHotkeyEditorWindow::onActiveProjectChanged);

    tableFocusSignaller = new FocusSignaller(FocusSignaller::Callback(), table);
    table->installEventFilter(tableFocusSignaller);
    // The labels' colour depends on the table's focus as well as on its selection, so both changes
    // lead to the same slot.
    connect(tableFocusSignaller, &FocusSignaller::focusChanged, this, &QtHotkeyEditorWindow::recolorMacroInfoLabels);
    connect(table, &QTableWidget::itemSelectionChanged, this, &QtHotkeyEditorWindow::recolorMacroInfoLabels);

    refresh();
    refreshWindowTitle();
    resizeColumnsToSensibleDefaultsOnceWhenWindowOpened();
    ensureChildWidgetMenusCloseWhenActiveProjectChanges(this);
}

QtHotkeyEditorWindow::~QtHotkeyEditorWindow()
{
    // The field that has the focus finishes its edit now, while the window is
    // whole, rather than when the hiding window takes the focus away.
    QWidget *focus = QApplication::focusWidget();
    // The focus may be in another window, which must keep it.
    if (focus && isAncestorOf(focus))
        focus->clearFocus();
    // The widgets go after `ui`, and focus moves among them as they go:
    // none of their focus or selection changes may reach this window then.
    disconnect(ui->hotkeyTableWidget, nullptr, this, nullptr);
    // The search covers the whole widget tree, so the signallers in the cells go along with the
    // table's own. A deleted object no longer filters events, so their callbacks can't run while
    // `ui` is taken down.
    qDeleteAll(findChildren<FocusSignaller *>());
    delete ui;
}

// createCommonMenus stores the actions and menus through the addresses it is given. The lines
// after it use them, so it has to come first.
void QtHotkeyEditorWindow::createMenus()
{
    CoreApplicationManager::get()->createCommonMenus(ui->menuBar, &undoAction, &redoAction, &cutAction, &copyAction,
                                                     &pasteAction, &clearAction, nullptr, &preferencesAction,
                                                     nullptr, &editMenu, &windowsMenu, nullptr);
    windowsMenu->addSeparator();
    QAction *close =
        createActionWithTitleAndShortcut(tr("Close Hotkey Editor"), QKeySequence(QStringLiteral("Ctrl+W")), this);
    connect(close, &QAction::triggered, this, &QWidget::close);
    windowsMenu->addAction(close);
    connect(editMenu, &QMenu::aboutToShow, this, &QtHotkeyEditorWindow::refreshEditMenu);
    connect(copyAction, &QAction::triggered, this, &QtHotkeyEditorWindow::copyActionTriggered);
    connect(pasteAction, &QAction::triggered, this, &QtHotkeyEditorWindow::pasteActionTriggered);
    connect(cutAction, &QAction::triggered, this, &QtHotkeyEditorWindow::cutActionTriggered);
    connect(clearAction, &QAction::triggered, this, &QtHotkeyEditorWindow::clearActionTriggered);
    connect(undoAction, &QAction::triggered, this, &QtHotkeyEditorWindow::undo);
    connect(redoAction, &QAction::triggered, this, &QtHotkeyEditorWindow::redo);
    newHotkeyAction = createActionWithTitleAndShortcut(tr("New Hotkey"), QKeySequence(QStringLiteral("Ctrl+N")), this);
    connect(newHotkeyAction, &QAction::triggered, this, &QtHotkeyEditorWindow::newHotkey);
    deleteSelectedHotkeysAction =
        createActionWithTitleAndShortcut(tr("Delete Selected Hotkeys"), QKeySequence::Delete, this);
    connect(deleteSelectedHotkeysAction, &QAction::triggered, this, &QtHotkeyEditorWindow::deleteSelectedHotkeys);
    // Delete deletes hotkeys only while their table has the focus.
    giveDeleteKeyToFocusedList(this, {{ui->hotkeyTableWidget, deleteSelectedHotkeysAction}});
    // Each action goes directly before Preferences, so the two appear in the order of these lines.
    editMenu->insertAction(preferencesAction, newHotkeyAction);
    editMenu->insertAction(preferencesAction, deleteSelectedHotkeysAction);
}

// ---- State ----

bool QtHotkeyEditorWindow::hasUnsavedChanges() const
{
    return actionManagerCollection->hasUnsavedChanges();
}

bool QtHotkeyEditorWindow::hasUnsavedChangesForProject(const NWProjectSharedPtr &project) const
{
    return actionManagerCollection->hasUnsavedChangesForProject(project.data());
}

NWProjectSharedPtr QtHotkeyEditorWindow::currentProject() const
{
    return ApplicationManager::get()->activeProject();
}

// Each project has a manager, and with it an undo history, of its own. The result is null without
// an active project, so callers have to test it.
EditorActionManager *QtHotkeyEditorWindow::actionManager() const
{
    const NWProjectSharedPtr project = currentProject();
    return project ? actionManagerCollection->managerForProject(project.data()) : nullptr;
}

// Also true when there is no project, unlike editableProject(). This one decides how the widgets
// look and behave; code that changes a project asks editableProject().
bool QtHotkeyEditorWindow::isEditable() const
{
    const NWProjectSharedPtr project = currentProject();
    return !project || !project->isReadOnly();
}

// Null for a missing project as well as for a read-only one, so one test covers both before a
// change. The plain pointer doesn't keep the project alive.
NWProject *QtHotkeyEditorWindow::editableProject() const
{
    const NWProjectSharedPtr project = currentProject();
    return project && !project->isReadOnly() ? project.data() : nullptr;
}

// The returned function may be called after the window has gone, so it holds a tracked pointer and
// then gives an empty state.
UIStateRetriever QtHotkeyEditorWindow::getUIStateRetriever() const
{
    const QPointer<const QtHotkeyEditorWindow> window(this);
    return [window] { return window ? window->getUiState() : UIState(); };
}

// The window has no state of its own to restore with undo, which is why setUiState ignores what it
// is given.
UIState QtHotkeyEditorWindow::getUiState() const
{
    return UIState();
}

void QtHotkeyEditorWindow::setUiState(const UIState &) {}

// ---- Selection ----

QList<int> QtHotkeyEditorWindow::hotkeyListCurrentSelectedRows() const
{
    // selectedRows() reports a row only when all its columns are selected. The order is the
    // selection model's and not that of the row numbers, so code that depends on the order has to
    // sort.
    QList<int> rows;
    for (const QModelIndex &index : ui->hotkeyTableWidget->selectionModel()->selectedRows())
        rows << index.row();
    return rows;
}

// The hotkeys come from the rows' items, not from the project's list, because during a refresh the
// list may have changed while the table still shows the old one. With five rows and a list of
// three, selected rows 3 and 4 are left out. The result can contain null for a row without items.
NWHotkeyActionList QtHotkeyEditorWindow::hotkeyListCurrentSelectedHotkeys() const
{
    NWHotkeyActionList hotkeys;
    const NWProjectSharedPtr project = currentProject();
    const int count = project ? project->hotkeys().size() : 0;
    for (int row : hotkeyListCurrentSelectedRows())
        if (row >= 0 && row < count)
            hotkeys << hotkeyForRow(row);
    return hotkeys;
}

void QtHotkeyEditorWindow::setHotkeyListSelectedRows(const QList<int> &rows)
{
    QtHotkeyTableWidget *table = ui->hotkeyTableWidget;
    table->clearSelection();
    for (int row : rows) {
        const QModelIndex index = table->model()->index(row, 0);
        // Select without Clear adds to the rows selected so far, and Rows widens the index in
        // column 0 to the whole row.
        table->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table->scrollTo(index);
    }
    // The cell widgets lay themselves out again.
    const QSize size = table->size();
    // A resize to the present size would do nothing, hence one pixel more and back.
    table->resize(size.width() + 1, size.height());
    table->resize(size);
}

// Rows are taken from the project's list, so the table must already show that list. Null hotkeys
// and those not in the list are skipped; if none remains the selection is cleared, while without a
// project it is left alone.
void QtHotkeyEditorWindow::setHotkeyListSelectedHotkeys(const NWHotkeyActionList &hotkeys)
{
    const NWProjectSharedPtr project = currentProject();
    if (!project)
        return;
    const NWHotkeyActionList all = project->hotkeys();
    QList<int> rows;
    for (NWHotkeyAction *hotkey : hotkeys) {
        const int row = hotkey ? all.indexOf(hotkey) : -1;
        if (row >= 0)
            rows << row;
    }
    setHotkeyListSelectedRows(rows);
}

// Null when the hotkey isn't in the active project's list or its row has no widget. The field may
// be the cell widget itself or a child of it.
QWidget *QtHotkeyEditorWindow::keystrokeLineEditForHotkey(NWHotkeyAction *hotkey) const
{
    const NWProjectSharedPtr project = currentProject();
    const int row = project ? project->hotkeys().indexOf(hotkey) : -1;
    if (row < 0)
        return nullptr;
    QWidget *cell = ui->hotkeyTableWidget->cellWidget(row, HotkeyColumn);
    if (!cell)
        return nullptr;
    if (auto *edit = qobject_cast<QKeystrokeLineEdit *>(cell))
        return edit;
    return cell->findChild<QKeystrokeLineEdit *>();
}

// ---- Menus and buttons ----

void QtHotkeyEditorWindow::refreshEditMenu()
{
    // Runs when the Edit menu is about to show. In between, a shortcut can trigger an action whose
    // state is out of date, so the handlers make tests of their own.
    const NWProjectSharedPtr project = currentProject();
    const bool readOnly = project && project->isReadOnly();
    newHotkeyAction->setEnabled(project && !readOnly);
    // No test for a project is needed here: without one the table has no rows and so no selection.
    deleteSelectedHotkeysAction->setEnabled(!readOnly && !hotkeyListCurrentSelectedRows().isEmpty());
    const TextWidgetProxy proxy(QApplication::focusWidget());
    copyAction->setEnabled(proxy.canCopy());
    cutAction->setEnabled(!readOnly && proxy.canCutOrClear());
    clearAction->setEnabled(!readOnly && proxy.canCutOrClear());
    pasteAction->setEnabled(!readOnly && proxy.canPaste());
}

// Copy, cut, paste and clear act on the text widget that has the focus and not on the selected
// hotkeys; with the focus elsewhere they do nothing.
void QtHotkeyEditorWindow::copyActionTriggered()
{
    const TextWidgetProxy proxy(QApplication::focusWidget());
    if (proxy.isTextWidget())
        proxy.copy();
}

void QtHotkeyEditorWindow::pasteActionTriggered()
{
    const TextWidgetProxy proxy(QApplication::focusWidget());
    if (proxy.isTextWidget())
        proxy.paste();
}

void QtHotkeyEditorWindow::cutActionTriggered()
{
    const TextWidgetProxy proxy(QApplication::focusWidget());
    if (proxy.isTextWidget())
        proxy.cut();
}

void QtHotkeyEditorWindow::clearActionTriggered()
{
    const TextWidgetProxy proxy(QApplication::focusWidget());
    if (proxy.isTextWidget())
        proxy.clear();
}

void QtHotkeyEditorWindow::refreshAddRemoveButtons()
{
    ui->addHotkeyButton->setEnabled(editableProject() != nullptr);
    ui->removeHotkeyButton->setEnabled(isEditable() && !hotkeyListCurrentSelectedRows().isEmpty());
}

// This slot and the next two are connected by their names in setupUi(), so renaming one of them,
// or its widget, breaks the connection without a compile error.
void QtHotkeyEditorWindow::on_addHotkeyButton_clicked()
{
    newHotkeyWithMacro(nullptr);
}

void QtHotkeyEditorWindow::on_removeHotkeyButton_clicked()
{
    deleteSelectedHotkeys();
}

void QtHotkeyEditorWindow::on_hotkeyTableWidget_itemSelectionChanged()
{
    refreshAddRemoveButtons();
}

// ---- Refreshing ----

void QtHotkeyEditorWindow::refresh()
{
    // The connection to the previous project must go, or changes in a project that is no longer
    // active would keep refreshing the table. On the first run there is none yet, and
    // disconnecting does nothing.
    disconnect(hotkeysChangedConnection);
    if (const NWProjectSharedPtr project = currentProject())
        hotkeysChangedConnection = connect(project.data(), &NWProject::hotkeysChanged, this,
                                           &QtHotkeyEditorWindow::refreshHotkeyTableWidget);
    refreshAddRemoveButtons();
    refreshHotkeyTableWidget();
}

void QtHotkeyEditorWindow::onActiveProjectChanged()
{
    refresh();
    refreshWindowTitle();
}

void QtHotkeyEditorWindow::refreshWindowTitle()
{
    const NWProjectSharedPtr project = currentProject();
    setWindowTitle(project ? tr("Hotkey Editor: %1").arg(project->name()) : tr("Hotkey Editor (no open project)"));
}

// The window is hidden and not deleted, so its undo histories are still there at the next showing.
// It is hidden before closed() is sent, so listeners already find it out of view.
void QtHotkeyEditorWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    hide();
    emit closed();
}

// ---- Undo ----

void QtHotkeyEditorWindow::moveThroughHistory(bool undoing)
{
    EditorActionManager *manager = actionManager();
    if (!manager)
        return;
    // An edit in progress in a field ends before the history moves.
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    // If clearing the focus finished an edit, that edit is now the newest step, and this undo
    // takes back just that one.
    if (undoing)
        manager->undo();
    else
        manager->redo();
}

void QtHotkeyEditorWindow::undo()
{
    moveThroughHistory(true);
}

void QtHotkeyEditorWindow::redo()
{
    moveThroughHistory(false);
}

// ---- Changing the list ----

void QtHotkeyEditorWindow::newHotkey()
{
    newHotkeyWithMacro(nullptr);
}

// Adds an enabled hotkey below the selection, or at the end of the list when nothing is selected,
// and selects it. Returns null when the project can't be edited.
NWHotkeyAction *QtHotkeyEditorWindow::newHotkeyWithMacro(NWMacroAction *macro)
{
    NWProject *project = editableProject();
    EditorActionManager *manager = actionManager();
    if (!project || !manager)
        return nullptr;
    const QList<int> selected = hotkeyListCurrentSelectedRows();
    NWHotkeyActionList hotkeys = project->hotkeys();
    // In a list of four, a selection ending with row 1 gives row 2, and no selection gives 4, the
    // end. The bounds catch a row beyond the list.
    const int row = qBound(0, selected.isEmpty() ? hotkeys.size() : selected.last() + 1, hotkeys.size());
    auto *hotkey = new NWHotkeyAction(project);
    // Set before the actions run, so these values belong to the new hotkey from the start and are
    // no undo steps of their own.
    hotkey->setEnabled(true);
    if (macro)
        hotkey->setMacroPath(macro->fullPath());
    // `hotkeys` is a copy; the project gets the new list only through the PropertyAction below.
    hotkeys.insert(row, hotkey);
    manager->beginUndoBlock(tr("Add Hotkey"), getUIStateRetriever());
    // Creating the hotkey and listing it form one block, so one undo removes both.
    manager->addActionToUndoBlock(new CreateObjectAction(hotkey));
    manager->addActionToUndoBlock(new PropertyAction(project, "hotkeys", hotkeyListValue(hotkeys)));
    manager->endUndoBlockAndExecute();
    setHotkeyListSelectedHotkeys(NWHotkeyActionList({hotkey}));
    return hotkey;
}

void QtHotkeyEditorWindow::deleteSelectedHotkeys()
{
    NWProject *project = editableProject();
    EditorActionManager *manager = actionManager();
    QList<int> rows = hotkeyListCurrentSelectedRows();
    if (!project || !manager || rows.isEmpty())
        return;
    manager->beginUndoBlock(rows.size() < 2 ? tr("Remove Hotkey") : tr("Remove Hotkeys"), getUIStateRetriever());
    // Highest row first: taking a hotkey out shifts only those after it, so the smaller indexes
    // still to come stay right. Of rows 1 and 3, row 3 goes first and row 1 is still row 1.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    NWHotkeyActionList remaining = project->hotkeys();
    for (int row : qAsConst(rows)) {
        if (row < 0 || row >= remaining.size())
            continue;
        manager->addActionToUndoBlock(new DeleteObjectAction(remaining.takeAt(row)));
    }
    manager->addActionToUndoBlock(new PropertyAction(project, "hotkeys", hotkeyListValue(remaining)));
    manager->endUndoBlockAndExecute();
    ui->hotkeyTableWidget->clearSelection();
}

// `row` is the place in the list as it was before the move. With A B C D, A and B selected and a
// drop at row 3, taking out B and then A lowers `row` to 1; C D remain, and the result is C A B D.
void QtHotkeyEditorWindow::onItemsDroppedOnRow(int row)
{
    NWProject *project = editableProject();
    EditorActionManager *manager = actionManager();
    if (!project || !manager)
        return;
    NWHotkeyActionList remaining = project->hotkeys();
    QList<int> rows = hotkeyListCurrentSelectedRows();
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    NWHotkeyActionList moved;
    for (int r : qAsConst(rows)) {
        if (r < 0 || r >= remaining.size())
            continue;
        // The rows come highest first, so prepending puts the moved hotkeys back in their old
        // order.
        moved.prepend(remaining.takeAt(r));
        // A hotkey taken from above the drop place moves that place up by one.
        if (r < row)
            --row;
    }
    if (moved.isEmpty())
        return;
    // A negative row puts the hotkeys at the top, one past the end puts them at the bottom.
    row = qBound(0, row, remaining.size());
    const NWHotkeyActionList reordered = remaining.mid(0, row) + moved + remaining.mid(row);
    manager->executeAction(new PropertyAction(project, "hotkeys", hotkeyListValue(reordered)),
                           tr("Reorder Hotkeys"), getUIStateRetriever());
    setHotkeyListSelectedHotkeys(moved);
}

void QtHotkeyEditorWindow::onMacroDroppedOnRow(NWMacroAction *macro, int row)
{
    NWProject *project = editableProject();
    EditorActionManager *manager = actionManager();
    // The size test comes last because it needs the project; at(row) below requires an index
    // inside the list.
    if (!macro || row < 0 || !project || !manager || row >= project->hotkeys().size())
        return;
    manager->executeAction(new PropertyAction(project->hotkeys().at(row), "macroPath", macro->fullPath()),
                           tr("Edit Hotkey Macro"), getUIStateRetriever());
}

// Uses the first hotkey with the macro's path, or makes one, and puts the focus in its keystroke
// field. In a read-only project an existing hotkey is still selected, but none is made and the
// method ends there.
void QtHotkeyEditorWindow::maybeCreateAndEditHotkeyForMacro(NWMacroAction *macro)
{
    const NWProjectSharedPtr project = currentProject();
    if (!project || !macro)
        return;
    const QStringList path = macro->fullPath();
    NWHotkeyAction *hotkey = nullptr;
    for (NWHotkeyAction *candidate : project->hotkeys()) {
        // A hotkey refers to its macro by path, so paths are compared and not objects.
        if (candidate && candidate->macroPath() == path) {
            hotkey = candidate;
            break;
        }
    }
    if (!hotkey)
        hotkey = newHotkeyWithMacro(macro);
    if (!hotkey)
        return;
    // A new hotkey is already selected by newHotkeyWithMacro; one that was found still needs it.
    setHotkeyListSelectedHotkeys(NWHotkeyActionList({hotkey}));
    if (QWidget *field = keystrokeLineEditForHotkey(hotkey))
        field->setFocus(Qt::OtherFocusReason);
}
