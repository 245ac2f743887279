// The action list of the current macro: its add menus, where new actions go,
// its selection, double-click and context menu, removing and running.

#include "qtmacroeditorwindow.h"
#include "ui_qtmacroeditorwindow.h"

#include "automaticscroller.h"
#include "coreapplicationmanager.h"
#include "editorwindows.h"
#include "macroeditormimetypes.h"
#include "menuactionmanager.h"
#include "nwproject.h"
#include "qtactionslisttablemodel.h"
#include "qtdraggableitemmenu.h"
#include "qttableviewfullrowdropindicatorstyle.h"
#include "uiutilities.h"

#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>

void QtMacroEditorWindow::setupActionList()
{
    actionsListModel = new QtActionsListTableModel(this, this);
    QTableView *list = ui->buttonActionList;
    // The model has to be set before the connections below: setModel() gives the list a new
    // selection model, and selectionModel() must return that one. Setting another model later
    // would leave buttonActionListSelectionChanged() connected to the old selection model.
    list->setModel(actionsListModel);
    list->horizontalHeader()->setFixedHeight(9);
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->setStyle(new QtTableViewFullRowDropIndicatorStyle(list->style(), list));
    list->setColumnWidth(0, 180);
    // Also stops the view from scrolling to a new current row by itself, which is why
    // setActionListSelectedRows() calls scrollTo().
    list->setAutoScroll(false);
    list->setAutoScrollMargin(20);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->viewport()->installEventFilter(new AutomaticScroller(list));
    setupDoubleColumnTableViewToStretchLastColumn(list);

    connect(list, &QWidget::customContextMenuRequested, this,
            &QtMacroEditorWindow::onButtonActionListContextMenuRequested);
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QtMacroEditorWindow::buttonActionListSelectionChanged);
    connect(actionsListModel, &QtActionsListTableModel::itemsListChanged, this,
            &QtMacroEditorWindow::onActionsListChanged);
    connect(actionsListModel, &QtActionsListTableModel::itemsListAboutToChange, this,
            &QtMacroEditorWindow::onActionsListAboutToChange);
    // Rows the model reports as added become the selection, so the next action picked from a menu
    // goes in after them.
    connect(actionsListModel, &QtActionsListTableModel::itemsAdded, this,
            &QtMacroEditorWindow::setActionListSelectedRows);
}

void QtMacroEditorWindow::populateAddActionButtonMenu()
{
    addActionButtonMenu = new QtDraggableItemMenu(ui->buttonActionAddActionButton);
    addActionButtonMenu->setItemMimeType(MacroEditorMimeTypes::action());
    for (const QString &kind : MenuActionManager::availableOrderedActions()) {
        if (kind == QLatin1String("---")) {
            addActionButtonMenu->addSeparator();
            continue;
        }
        QAction *entry = addActionButtonMenu->addAction(MenuActionManager::displayNameForActionName(kind));
        // The entry shows the display name, while its data keeps the kind, which
        // onAddActionButtonMenuPicked() uses as the new action's name.
        entry->setData(kind);
        connect(entry, &QAction::triggered, this, &QtMacroEditorWindow::onAddActionButtonMenuPicked);
    }
    ui->buttonActionAddActionButton->setMenu(addActionButtonMenu);
}

// Works only as the slot of a menu entry, since the kind is read from sender(); a direct call
// finds no entry and returns.
void QtMacroEditorWindow::onAddActionButtonMenuPicked()
{
    auto *entry = qobject_cast<QAction *>(sender());
    NWMacroAction *macro = currentMacroAction();
    if (!entry || !macro || macro->isReadOnly() || !actionManager())
        return;
    auto *action = new NWAction(macro);
    action->setName(entry->data().toString());
    actionsListModel->addOrDiscard(action, actionListInsertionRow());
}

void QtMacroEditorWindow::updateMacroActionButtonMenu()
{
    // The submenus of the last showing go with their entries.
    qDeleteAll(macroActionButtonMenu->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly));
    // clear() takes out the entries but does not delete submenus that are children of the menu;
    // without the deletion above they would pile up with each refill.
    macroActionButtonMenu->clear();
    // The slot is named by text, so renaming onMacroActionMenuItemPicked() still compiles but
    // leaves the entries without effect. The function passed last makes the submenus, so that
    // their items too can be dragged, as macro paths.
    CoreApplicationManager::get()->createMacroActionMenu(
        macroActionButtonMenu, this, SLOT(onMacroActionMenuItemPicked()), [](QWidget *parent) -> QMenu * {
            auto *menu = new QtDraggableItemMenu(parent);
            menu->setItemMimeType(MacroEditorMimeTypes::macroActionPath());
            return menu;
        });
}

void QtMacroEditorWindow::onMacroActionMenuItemPicked()
{
    auto *entry = qobject_cast<QAction *>(sender());
    // An entry without this property gives null, and the slot then returns without adding
    // anything.
    NWAbstractLibraryItem *item =
        entry ? entry->property("libraryItem").value<NWAbstractLibraryItem *>() : nullptr;
    NWMacroAction *macro = currentMacroAction();
    if (!item || !macro || macro->isReadOnly() || !actionManager())
        return;
    auto *action = new NWAction(macro);
    action->setName(QStringLiteral("macroAction"));
    // The nested macro is held by its library path, not by pointer;
    // selectMacroFromSelectedNestedMacroAction() reads the same option to find it again.
    action->options()->setOption(QStringLiteral("macroActionPath"), item->fullPath());
    actionsListModel->addOrDiscard(action, actionListInsertionRow());
}

// With rows 3 and 1 of six selected, the new action goes to row 4; with nothing selected it goes
// to row 6, the end of the list.
int QtMacroEditorWindow::actionListInsertionRow() const
{
    const QList<int> rows = buttonActionListCurrentSelectedRows();
    if (rows.isEmpty())
        return actionsListModel->rowCount();
    // After the selection's largest row, whatever order the rows come in.
    return *std::max_element(rows.cbegin(), rows.cend()) + 1;
}

// Replaces the selection with the given rows, which may be unsorted or repeated: 5, 2, 3, 3 sorts
// to 2, 3, 3, 5 and becomes the ranges 2 to 3 and 5 to 5.
void QtMacroEditorWindow::setActionListSelectedRows(const QList<int> &rows)
{
    QTableView *list = ui->buttonActionList;
    // One selection change for any number of rows: consecutive rows become
    // one range.
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QItemSelection selection;
    const int count = actionsListModel->rowCount();
    const int lastColumn = actionsListModel->columnCount() - 1;
    for (int i = 0; i < sorted.size();) {
        int j = i;
        // Comparing with "at most one more" keeps a repeated row within its run instead of
        // starting a new range.
        while (j + 1 < sorted.size() && sorted.at(j + 1) <= sorted.at(j) + 1)
            ++j;
        const int first = sorted.at(i);
        const int last = sorted.at(j);
        i = j + 1;
        // A run that reaches outside the model is left out whole, not cut to fit.
        if (first < 0 || last >= count)
            continue;
        selection.select(actionsListModel->index(first, 0), actionsListModel->index(last, lastColumn));
    }
    // An empty selection still goes through here, so passing no rows clears the list's selection.
    list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (rows.isEmpty())
        return;
    // This is the last row as the caller ordered them, not the largest: for 5, 2 it is row 2. The
    // index is persistent because the scroll below runs later, when rows may have moved or gone.
    const QPersistentModelIndex shown(actionsListModel->index(rows.constLast(), 0));
    // The keyboard goes on from the row shown, without another selection.
    if (shown.isValid())
        list->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::NoUpdate);
    // Scrolls once control is back in the event loop. With the list as the timer's context, the
    // call is dropped if the list is destroyed first.
    QTimer::singleShot(0, list, [list, shown] {
        if (shown.isValid())
            list->scrollTo(shown);
    });
}

void QtMacroEditorWindow::buttonActionListSelectionChanged(const QItemSelection &, const QItemSelection &)
{
    refreshActions();
    refreshFileMenu();
    refreshEditMenu();
}

// First half of a pair with onActionsListChanged(): the user's column widths are noted before the
// model changes its items and put back afterwards.
void QtMacroEditorWindow::onActionsListAboutToChange()
{
    savedActionListColumnWidths.clear();
    for (int column = 0; column < actionsListModel->columnCount(); ++column)
        savedActionListColumnWidths.append(ui->buttonActionList->columnWidth(column));
}

void QtMacroEditorWindow::onActionsListChanged()
{
    // Runs over the saved widths, not the model's columns, so it does nothing before the first
    // save.
    for (int column = 0; column < savedActionListColumnWidths.size(); ++column)
        ui->buttonActionList->setColumnWidth(column, savedActionListColumnWidths.at(column));
    refreshActions();
}

void QtMacroEditorWindow::on_buttonActionRemoveActionButton_clicked()
{
    removeSelectedActions(tr("Remove Action"), tr("Remove Actions"));
}

// Callers supply both labels, and the number of selected rows picks one: a single row takes the
// singular, two or more the plural. A read-only macro or an empty selection changes nothing.
void QtMacroEditorWindow::removeSelectedActions(const QString &singularLabel, const QString &pluralLabel)
{
    NWMacroAction *macro = currentMacroAction();
    const QList<int> rows = buttonActionListCurrentSelectedRows();
    if (!macro || macro->isReadOnly() || rows.isEmpty() || !actionManager())
        return;
    actionsListModel->removeItems(rows, rows.size() == 1 ? singularLabel : pluralLabel);
}

void QtMacroEditorWindow::on_buttonActionList_doubleClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The handlers called below take no row, so the clicked row has to be the selected one before
    // currentAction() is asked.
    ui->buttonActionList->selectRow(index.row());
    NWAction *action = currentAction();
    NWMacroAction *macro = currentMacroAction();
    if (!action || !macro || !currentProject())
        return;
    const QString kind = action->name();
    // Handled ahead of the read-only check at the end, because going to the nested macro in the
    // library changes nothing in this one.
    if (kind == QLatin1String("macroAction")) {
        selectMacroFromSelectedNestedMacroAction();
        return;
    }
    // The other kinds open the dialog of their page that changes the action.
    using Dialog = void (QtMacroEditorWindow::*)();
    static const QHash<QString, Dialog> dialogs = {
        {QStringLiteral("runAppleScript"), &QtMacroEditorWindow::on_runAppleScriptBrowseButton_clicked},
        {QStringLiteral("performKeystroke"), &QtMacroEditorWindow::on_performKeystrokeSetButton_clicked},
        {QStringLiteral("openFile"), &QtMacroEditorWindow::on_openFileBrowseButton_clicked},
        {QStringLiteral("runAutomatorWorkflow"), &QtMacroEditorWindow::on_runAutomatorWorkflowBrowseButton_clicked},
        {QStringLiteral("openProject"), &QtMacroEditorWindow::on_openProjectBrowseButton_clicked},
        {QStringLiteral("closeProject"), &QtMacroEditorWindow::on_closeProjectBrowseButton_clicked},
    };
    // A kind that is not in the table yields a null member pointer, so a double-click on it only
    // selects its row.
    const Dialog dialog = dialogs.value(kind);
    if (dialog && !macro->isReadOnly())
        (this->*dialog)();
}

void QtMacroEditorWindow::onButtonActionListContextMenuRequested(const QPoint &p)
{
    NWMacroAction *macro = currentMacroAction();
    // Off the rows indexAt() gives an invalid index, whose row is -1, and no menu opens.
    const int row = ui->buttonActionList->indexAt(p).row();
    if (!macro || row < 0 || row >= macro->actions().size()
        || macro->actions().at(row)->name() != QLatin1String("macroAction"))
        return;
    auto *menu = new QMenu(this);
    menu->addAction(tr("Select Macro in Library"), this, &QtMacroEditorWindow::selectMacroFromSelectedNestedMacroAction);
    // popup() returns while the menu is still open, so the menu lives on the heap and goes after
    // it hides. Deletion waits for the event loop, as the menu is still at work when it sends this
    // signal.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    // The request's position is in the viewport's coordinates, not the list's, which also include
    // the headers.
    menu->popup(ui->buttonActionList->viewport()->mapToGlobal(p));
}

// Reached by double-click and from the context menu. The kind is checked again here because only
// this kind of action is given the path option.
void QtMacroEditorWindow::selectMacroFromSelectedNestedMacroAction()
{
    NWAction *action = currentAction();
    if (!action || action->name() != QLatin1String("macroAction"))
        return;
    selectLibraryItem(action->options()->getOption(QStringLiteral("macroActionPath")).toStringList());
}

// The macro page's button and the global hotkey both end here, so they run the macro with the same
// arguments.
void QtMacroEditorWindow::runSelectedMacroAction()
{
    MenuActionManager::get()->executeMacroAction(currentMacroAction(), currentProject(), false, nullptr, false);
}

// Counterpart of runSelectedMacroAction() that runs just the selected actions, again for both a
// button and a global hotkey.
void QtMacroEditorWindow::runSelectedActions()
{
    MenuActionManager::get()->executeActions(selectedActions(), currentProject(), nullptr, false);
}

void QtMacroEditorWindow::on_configureMacroRunMacroButton_clicked()
{
    runSelectedMacroAction();
}

void QtMacroEditorWindow::on_actionOptionsRunActionButton_clicked()
{
    runSelectedActions();
}

void QtMacroEditorWindow::runMacroGlobalHotkeyTriggered()
{
    runSelectedMacroAction();
}

void QtMacroEditorWindow::runActionGlobalHotkeyTriggered()
{
    runSelectedActions();
}

void QtMacroEditorWindow::on_configureMacroEditHotkeyButton_clicked()
{
    NWMacroAction *macro = currentMacroAction();
    const NWProjectSharedPtr project = currentProject();
    // Hotkeys belong to the project, so its read-only state decides here, not the macro's.
    if (macro && project && !project->isReadOnly())
        EditorWindows::get()->editHotkeyForMacro(macro);
}
