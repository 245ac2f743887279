// The window itself: construction, menus, the Edit and File menus' state,
// refreshing, following the active project, the undo state and undo/redo.

#include "qtmacroeditorwindow.h"
#include "ui_qtmacroeditorwindow.h"

#include "applicationmanager.h"
#include "coreapplicationmanager.h"
#include "editoractionmanager.h"
#include "editoractionmanagercollection.h"
#include "elementhighlighters.h"
#include "eventfiltering.h"
#include "childwidgetmenus.h"
#include "focussignaller.h"
#include "geometryhelpers.h"
#include "uielementidentifier.h"
#include "librarylookup.h"
#include "macroeditormimetypes.h"
#include "midimanager.h"
#include "nwactiondirectory.h"
#include "nwproject.h"
#include "platform.h"
#include "qmacroactionlibrarymodel.h"
#include "qtactionslisttablemodel.h"
#include "qtdraggableitemmenu.h"
#include "textwidgetproxy.h"
#include "uiutilities.h"
#include "updatepauser.h"
#include "visibilitysignaller.h"
#include "windowplacement.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>

// The order of the steps matters. setupUi() makes the widgets the rest works on, createMenus()
// supplies the undo and redo entries for the action managers, and setupLibraryBrowser() creates
// the model that the closing refresh() uses.
QtMacroEditorWindow::QtMacroEditorWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_QtMacroEditorWindow)
{
    ui->setupUi(this);
    createMenus();
    editorActionManagers = new EditorActionManagerCollection(undoMenuAction, redoMenuAction, this);

    ApplicationManager *manager = ApplicationManager::get();
    connect(manager, &ApplicationManager::activeProjectChanged, this, &QtMacroEditorWindow::onActiveProjectChanged);
    connect(MIDIManager::get(), &MIDIManager::devicesChanged, this, &QtMacroEditorWindow::onMIDIDevicesChanged);

    setupLibraryBrowser();
    setupActionList();
    populateAddActionButtonMenu();
    populateCopyLibraryButtonsMenus();
    // A zero timer fires from the event loop, so the splitter is sized after this constructor has
    // returned.
    QTimer::singleShot(0, this, &QtMacroEditorWindow::setupAfterCreation);
    setupAndConnectUIElements();
    // Covers the child widgets that exist at this moment, which is why it follows the setup calls;
    // a widget added later gets no focus filter from here.
    monitorWidgetsForFocusAndSelectionChanges();
    // Delete clears the selected library items or actions.
    giveDeleteKeyToFocusedList(this,
                               {{ui->libraryColumnView, clearMenuAction}, {ui->buttonActionList, clearMenuAction}});
    // Whether Paste is available depends on the clipboard's content, which can change while this
    // window is left alone.
    connect(QApplication::clipboard(), &QClipboard::changed, this, &QtMacroEditorWindow::refreshEditMenu);
    installEventFilter(new VisibilitySignaller(&preventBadWindowPosition, this));
    keepWithinScreen(this);
    refresh();
    ensureChildWidgetMenusCloseWhenActiveProjectChanges(this);
}

QtMacroEditorWindow::~QtMacroEditorWindow()
{
    // Nothing in the window may call into it once it is half destroyed: a
    // name being edited in the browser is dropped, and the field that has the
    // focus finishes its edit now, while the window is whole, rather than
    // when the hiding window takes the focus away.
    ui->libraryColumnView->discardEdits();
    QWidget *focus = QApplication::focusWidget();
    // isAncestorOf() leaves a field in some other window alone; its edit is no concern of this
    // one.
    if (focus && isAncestorOf(focus))
        focus->clearFocus();
    // The widgets lose their focus while the base class deletes them.
    delete focusSignaller.data();
    // A capture that outlives the window must not deliver into it.
    if (isCapturing())
        endInterceptingKeystrokes();
    delete screenPositionHighlighter.data();
    delete dragDeltaHighlighter.data();
    // The generated ui object just holds pointers. The widgets are children of the window and are
    // deleted by the base class afterwards, so ui goes last, after the steps that reach widgets
    // through it.
    delete ui;
}

void QtMacroEditorWindow::setupLibraryBrowser()
{
    libraryModel = new QMacroActionLibraryModel(this, this);
    // Without an open project the model is not given a project folder here;
    // onActiveProjectChanged() supplies it later.
    if (const NWProjectSharedPtr project = currentProject())
        libraryModel->setProjectActionsTopLevelDirectory(project->actionLibrary());
    QtColumnView *browser = ui->libraryColumnView;
    browser->setModel(libraryModel);
    browser->setDragEnabled(true);
    // Dragging without a modifier key moves the item instead of copying it.
    browser->setDefaultDropAction(Qt::MoveAction);
    browser->setDescriptionFunction(
        [this](const QModelIndex &index) { return createMacroActionDescriptionWidgetForModelIndex(index); });
    connect(browser, &QtColumnView::selectionChanged, this, &QtMacroEditorWindow::libraryColumnViewSelectionChanged);
    connect(browser, &QtColumnView::selectionAboutToChange, this,
            &QtMacroEditorWindow::libraryColumnViewSelectionAboutToChange);
    connect(browser, &QtColumnView::contextMenuRequestedForModelIndex, this,
            &QtMacroEditorWindow::onContextMenuRequestedForLibrary);
}

// Nothing here deletes the window or asks about unsaved changes. It is hidden before closed() is
// emitted, so a listener finds it invisible already and can decide what becomes of it.
void QtMacroEditorWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    hide();
    emit closed();
}

void QtMacroEditorWindow::setupAfterCreation()
{
    setActionOptionSectionToIdealWidth();
}

// Gives the options pane the width of its widest page and leaves the rest to the other pane. In a
// splitter 900 wide whose widest page needs 320, the sizes are 580 and 320.
void QtMacroEditorWindow::setActionOptionSectionToIdealWidth()
{
    QStackedWidget *stack = ui->actionOptionsStackedWidget;
    int width = 0;
    // All pages are measured, not just the visible one, so the pane need not grow when another
    // kind of action is selected.
    for (int i = 0; i < stack->count(); ++i)
        width = qMax(width, stack->widget(i)->minimumSizeHint().width());
    QSplitter *splitter = ui->actionOptionsSplitter;
    splitter->setSizes({splitter->width() - width, width});
    // Page 0 keeps its children visible. The others are hidden after the measuring, because
    // layouts leave hidden widgets out of their size hints and the width would come out too small.
    for (int i = 1; i < stack->count(); ++i)
        hideDirectChildren(stack->widget(i));
    // The label lays itself out again.
    const QString text = ui->noOptionsLabel->text();
    // QLabel ignores a text equal to its present one, hence the empty text in between.
    ui->noOptionsLabel->setText(QString());
    ui->noOptionsLabel->setText(text);
}

// ---- Menus ----

void QtMacroEditorWindow::createMenus()
{
    // Needed within this method only, as the entries before which the editor's own ones are
    // inserted.
    QAction *quitEntry = nullptr;
    QAction *preferencesEntry = nullptr;
    // Must come first: it fills in the menus and the standard entries that all the later lines add
    // to or connect.
    CoreApplicationManager::get()->createCommonMenus(ui->menuBar, &undoMenuAction, &redoMenuAction, &cutMenuAction,
                                                     &copyMenuAction, &pasteMenuAction, &clearMenuAction, &quitEntry,
                                                     &preferencesEntry, &fileMenu, &editMenu, &windowsMenu,
                                                     &helpMenu);

    windowsMenu->addSeparator();
    windowsMenu->addAction(tr("Close Macro Editor"), this, &QWidget::close, QKeySequence(QStringLiteral("Ctrl+W")));

    // Each insertion goes directly before Quit, so the calls build the menu from top to bottom:
    // separator, import and export, separator, run macro and run action, separator, Quit.
    fileMenu->insertSeparator(quitEntry);
    importMacroMenuAction = createMenuEntry(tr("Import Macro..."), fileMenu, QStringLiteral("Ctrl+Shift+I"),
                                            &QtMacroEditorWindow::queryForMacroActionToImport);
    exportMacroMenuAction = createMenuEntry(tr("Export Macro..."), fileMenu, QStringLiteral("Ctrl+Shift+E"),
                                            &QtMacroEditorWindow::exportSelectedMacroAction);
    fileMenu->insertActions(quitEntry, {importMacroMenuAction, exportMacroMenuAction});
    fileMenu->insertSeparator(quitEntry);
    runMacroMenuAction = createMenuEntry(tr("Run Macro"), fileMenu, QStringLiteral("Ctrl+R"),
                                         &QtMacroEditorWindow::runSelectedMacroAction);
    runActionMenuAction = createMenuEntry(tr("Run Action"), fileMenu, QStringLiteral("Ctrl+Alt+R"),
                                          &QtMacroEditorWindow::runSelectedActions);
    fileMenu->insertActions(quitEntry, {runMacroMenuAction, runActionMenuAction});
    fileMenu->insertSeparator(quitEntry);

    // Kept apart instead of being given to an entry, because two quick copies share it and Qt
    // triggers neither of two enabled actions with the same shortcut. refreshEditMenu() decides
    // which one has it.
    quickCopyShortcut = QKeySequence(QStringLiteral("Ctrl+Alt+C"));
    quickCopyToProjectMenuAction = createMenuEntry(tr("Quick Copy to Project"), editMenu, QString(),
                                                   &QtMacroEditorWindow::copySelectedLibraryItemsToProjectLibraryWithSamePath);
    quickCopyToGlobalLibraryMenuAction =
        createMenuEntry(tr("Quick Copy to Global Library"), editMenu, QString(),
                        &QtMacroEditorWindow::copySelectedLibraryItemsToGlobalLibraryWithSamePath);
    copyToGlobalLibraryMenuAction = createMenuEntry(tr("Copy to Global Library..."), editMenu,
                                                    QStringLiteral("Ctrl+Shift+Alt+C"),
                                                    &QtMacroEditorWindow::copySelectedLibraryItemsToGlobalLibrary);
    moveGlobalItemsToTrashMenuAction = createMenuEntry(tr("Move Global Library Items to Trash"), editMenu, QString(),
                                                       &QtMacroEditorWindow::queryMoveSelectedGlobalLibraryItemsToTrash);
    // The same technique as in the File menu, with Preferences as the fixed point.
    editMenu->insertActions(preferencesEntry, {quickCopyToProjectMenuAction, quickCopyToGlobalLibraryMenuAction,
                                               copyToGlobalLibraryMenuAction, moveGlobalItemsToTrashMenuAction});
    editMenu->insertSeparator(preferencesEntry);

    // Labels and states are worked out again just before the menu opens, so they match the focus
    // and selection of that moment.
    connect(editMenu, &QMenu::aboutToShow, this, &QtMacroEditorWindow::refreshEditMenu);
    connect(copyMenuAction, &QAction::triggered, this, &QtMacroEditorWindow::copyActionTriggered);
    connect(pasteMenuAction, &QAction::triggered, this, &QtMacroEditorWindow::pasteActionTriggered);
    connect(cutMenuAction, &QAction::triggered, this, &QtMacroEditorWindow::cutActionTriggered);
    connect(clearMenuAction, &QAction::triggered, this, &QtMacroEditorWindow::clearActionTriggered);
    connect(undoMenuAction, &QAction::triggered, this, &QtMacroEditorWindow::undo);
    connect(redoMenuAction, &QAction::triggered, this, &QtMacroEditorWindow::redo);

    macroActionButtonMenu = new QtDraggableItemMenu(this);
    macroActionButtonMenu->setItemMimeType(MacroEditorMimeTypes::macroActionPath());
    ui->buttonActionAddMacroActionButton->setMenu(macroActionButtonMenu);
    // updateMacroActionButtonMenu() runs before each opening, so the menu need not be kept up to
    // date in between.
    connect(macroActionButtonMenu, &QMenu::aboutToShow, this, &QtMacroEditorWindow::updateMacroActionButtonMenu);
}

// The new entry belongs to the parent but is not shown in it: passing a menu as parent does not
// insert the action, so the caller still has to place it. An empty shortcut leaves the entry
// without one.
QAction *QtMacroEditorWindow::createMenuEntry(const QString &text, QObject *parent, const QString &shortcut,
                                              void (QtMacroEditorWindow::*slot)())
{
    auto *entry = new QAction(text, parent);
    if (!shortcut.isEmpty())
        entry->setShortcut(QKeySequence(shortcut));
    connect(entry, &QAction::triggered, this, slot);
    return entry;
}

namespace {

// Entries that another part of the editor may not have made yet.
void enableEntry(QAction *entry, bool enabled)
{
    if (entry)
        entry->setEnabled(enabled);
}

} // namespace

// Collects the permitted commands in flags that start as false, then applies them in one go at the
// end. A focused text field takes precedence; otherwise the library browser or the action list
// decides, and Paste is judged separately. Any case that matches nothing therefore leaves the
// commands disabled.
void QtMacroEditorWindow::refreshEditMenu()
{
    const NWProjectSharedPtr project = currentProject();
    const bool hasProject = !project.isNull();
    const bool writableProject = hasProject && !project->isReadOnly();

    // An earlier call may have left a longer label such as "Cut Macro", so the plain ones are
    // restored before a case is chosen.
    cutMenuAction->setText(tr("Cut"));
    copyMenuAction->setText(tr("Copy"));
    pasteMenuAction->setText(tr("Paste"));
    clearMenuAction->setText(tr("Clear"));

    bool copyEnabled = false;
    bool cutAndClearEnabled = false;
    bool pasteEnabled = false;
    bool quickCopyToProject = false;
    bool quickCopyToGlobal = false;
    bool moveToTrash = false;

    // This is the window's own focus widget, which stays set while another window is active,
    // unlike the hasFocus() tests below.
    const TextWidgetProxy text(focusWidget());
    const QModelIndexList selection = librarySelection();
    const QList<int> rows = buttonActionListCurrentSelectedRows();
    if (text.isTextWidget()) {
        copyEnabled = text.canCopy();
        pasteEnabled = text.canPaste();
        cutAndClearEnabled = text.canCutOrClear();
    } else {
        if (ui->libraryColumnView->hasFocus() && !selection.isEmpty()) {
            // A top-level row has no parent index. Such rows cannot be copied, cut or cleared, and
            // the first selected index answers for the whole selection.
            const bool belowRoot = selection.constFirst().parent().isValid();
            const bool editable = librarySelectionIsEditable();
            // Both lookups give null unless exactly one row is selected, so the last branch serves
            // selections of several items.
            if (currentMacroAction()) {
                cutMenuAction->setText(tr("Cut Macro"));
                copyMenuAction->setText(tr("Copy Macro"));
                clearMenuAction->setText(tr("Clear Macro"));
            } else if (currentActionDirectory()) {
                cutMenuAction->setText(tr("Cut Folder"));
                copyMenuAction->setText(tr("Copy Folder"));
                clearMenuAction->setText(tr("Clear Folder"));
            } else {
                cutMenuAction->setText(tr("Cut Library Items"));
                copyMenuAction->setText(tr("Copy Library Items"));
                clearMenuAction->setText(tr("Clear Library Items"));
            }
            copyEnabled = belowRoot;
            cutAndClearEnabled = belowRoot && editable;
            // The two quick copies exclude each other: this one needs a selection that cannot be
            // edited, the next one an editable selection. An editable macro in an open project
            // thus enables the copy to the global library.
            quickCopyToProject = belowRoot && !editable && hasProject && writableProject;
            quickCopyToGlobal = belowRoot && editable && hasProject;
            moveToTrash = belowRoot && librarySelectionIsInGlobalLibrary();
        } else if (ui->buttonActionList->hasFocus() && !rows.isEmpty()) {
            const bool one = rows.size() == 1;
            cutMenuAction->setText(one ? tr("Cut Action") : tr("Cut Actions"));
            copyMenuAction->setText(one ? tr("Copy Action") : tr("Copy Actions"));
            clearMenuAction->setText(one ? tr("Clear Action") : tr("Clear Actions"));
            if (!one)
                pasteMenuAction->setText(tr("Paste Actions"));
            NWMacroAction *macro = currentMacroAction();
            // Copying leaves the macro as it is, so a read-only macro allows it; cutting and
            // clearing do not.
            copyEnabled = hasProject;
            cutAndClearEnabled = macro && !macro->isReadOnly() && hasProject;
        }
        // Paste depends on the clipboard and the target, not on which list has the focus. Library
        // items are tested first and need a writable folder; actions need a single selected macro
        // that is writable.
        NWActionDirectory *folder = libraryModel->directoryForModelIndex(getParentIndexForLibraryAction());
        NWMacroAction *macro = currentMacroAction();
        if (folder && clipboardContainsActionLibraryItems() && !folder->isReadOnly()) {
            pasteMenuAction->setText(tr("Paste Library Items"));
            pasteEnabled = true;
        } else if (clipboardContainsActions() && macro && !macro->isReadOnly()) {
            pasteMenuAction->setText(tr("Paste Actions"));
            pasteEnabled = true;
        }
    }

    copyMenuAction->setEnabled(copyEnabled);
    pasteMenuAction->setEnabled(pasteEnabled);
    cutMenuAction->setEnabled(cutAndClearEnabled);
    clearMenuAction->setEnabled(cutAndClearEnabled);
    // The shortcut belongs to at most one of the two quick copies.
    QAction *quickCopy = nullptr;
    if (quickCopyToProject)
        quickCopy = quickCopyToProjectMenuAction;
    else if (quickCopyToGlobal)
        quickCopy = quickCopyToGlobalLibraryMenuAction;
    giveShortcutTo(quickCopy, quickCopyShortcut, {quickCopyToProjectMenuAction, quickCopyToGlobalLibraryMenuAction});
    enableEntry(quickCopyToProjectMenuAction, quickCopyToProject);
    enableEntry(quickCopyToGlobalLibraryMenuAction, quickCopyToGlobal);
    // Follows the same condition as the quick copy to the global library, but keeps its own
    // shortcut.
    enableEntry(copyToGlobalLibraryMenuAction, quickCopyToGlobal);
    enableEntry(moveGlobalItemsToTrashMenuAction, moveToTrash);
}

// Import needs a valid place in the library and a writable project, export a single macro and any
// open project. Running asks just for a selection, since it changes nothing in the library.
void QtMacroEditorWindow::refreshFileMenu()
{
    const NWProjectSharedPtr project = currentProject();
    const bool hasProject = !project.isNull();
    enableEntry(importMacroMenuAction, getParentIndexForLibraryActionAccountingForNoSelection().isValid()
                                           && hasProject && !project->isReadOnly());
    enableEntry(exportMacroMenuAction, currentMacroAction() && hasProject);
    runMacroMenuAction->setEnabled(currentMacroAction() != nullptr);
    const int selected = selectedActions().size();
    runActionMenuAction->setEnabled(selected > 0);
    // With none or one selected the label is singular; from two on it becomes "Run Actions".
    runActionMenuAction->setText(selected < 2 ? tr("Run Action") : tr("Run Actions"));
}

// One signaller is installed as event filter on all child widgets, at any depth, so that a change
// of focus anywhere in the window reaches onFocusChanged().
void QtMacroEditorWindow::monitorWidgetsForFocusAndSelectionChanges()
{
    // The method is named as text, so the compiler does not notice when onFocusChanged() is
    // renamed without this line.
    auto *signaller = new FocusSignaller(this, QByteArrayLiteral("onFocusChanged"), this);
    focusSignaller = signaller;
    const QList<QWidget *> widgets = findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        widget->installEventFilter(signaller);
        // In a text field Copy and Cut depend on the selected text, which can change without a
        // change of focus. SLOT() is matched by name at run time too.
        const TextWidgetProxy text(widget);
        if (text.isTextWidget())
            text.connectSelectionChangedToSlot(this, SLOT(refreshEditMenu()));
    }
}

void QtMacroEditorWindow::onFocusChanged(QWidget *, bool focused)
{
    // When the focus moves between two widgets here, one loses it and the other gains it;
    // answering the gain alone avoids a refresh in between.
    if (focused)
        refreshEditMenu();
}

// ---- Refreshing and the active project ----

NWProjectSharedPtr QtMacroEditorWindow::currentProject() const
{
    return ApplicationManager::get()->activeProject();
}

bool QtMacroEditorWindow::hasUnsavedChanges() const
{
    return editorActionManagers->hasUnsavedChanges();
}

bool QtMacroEditorWindow::hasUnsavedChangesForProject(const NWProjectSharedPtr &project) const
{
    return editorActionManagers->hasUnsavedChangesForProject(project.data());
}

// Null without an open project, so callers have to test the result. Undo steps are looked up by
// project, which keeps one project's steps away from another's.
EditorActionManager *QtMacroEditorWindow::actionManager() const
{
    const NWProjectSharedPtr project = currentProject();
    return project ? editorActionManagers->managerForProject(project.data()) : nullptr;
}

void QtMacroEditorWindow::refresh()
{
    // refreshActions() holds a pauser on this same window as well, so the two are nested during
    // this call.
    UpdatePauser pauser(this);
    refreshActions();
    refreshLibraryBrowserButtons();
    libraryModel->refresh();
    refreshEditMenu();
    refreshWindowTitle();
}

void QtMacroEditorWindow::refreshWindowTitle()
{
    const NWProjectSharedPtr project = currentProject();
    setWindowTitle(project ? tr("Macro Editor: %1").arg(project->name()) : tr("Macro Editor (no open project)"));
}

// Brings the action list, its buttons and its title in line with the selected macro. With no
// selection, several items or a folder, macro is null and the list is emptied of its entity and
// disabled.
void QtMacroEditorWindow::refreshActions()
{
    UpdatePauser pauser(this);
    NWMacroAction *macro = currentMacroAction();
    actionsListModel->setContainingEntity(macro);
    const bool editable = macro && !macro->isReadOnly();
    const NWProjectSharedPtr project = currentProject();
    // A read-only macro keeps its list enabled so that its actions can be looked at; the buttons
    // that add or remove actions need an editable one.
    ui->buttonActionList->setEnabled(macro != nullptr);
    ui->buttonActionAddActionButton->setEnabled(editable);
    ui->buttonActionAddMacroActionButton->setEnabled(editable);
    ui->buttonActionRemoveActionButton->setEnabled(editable && !buttonActionListCurrentSelectedRows().isEmpty());
    ui->configureMacroRunMacroButton->setEnabled(macro != nullptr);
    // Here the project has to be writable, not the macro, so a read-only macro can still be given
    // a hotkey.
    ui->configureMacroEditHotkeyButton->setEnabled(macro && project && !project->isReadOnly());
    if (!macro)
        ui->actionListGroupBox->setTitle(tr("Configure Macro"));
    else if (macro->isReadOnly())
        ui->actionListGroupBox->setTitle(tr("View Read-only Macro: %1").arg(macro->name()));
    else
        ui->actionListGroupBox->setTitle(tr("Configure Macro: %1").arg(macro->name()));
    // Comes last because the options shown belong to the action selected in the list that was just
    // set up.
    refreshButtonActionOptions();
}

void QtMacroEditorWindow::onActiveProjectChanged()
{
    const NWProjectSharedPtr project = currentProject();
    // The view is reset while the old tree is still in the model, so it keeps no indexes into a
    // library that is about to be replaced.
    ui->libraryColumnView->reset();
    // A null folder takes the old project's library out of the model when no project is open.
    libraryModel->setProjectActionsTopLevelDirectory(project ? project->actionLibrary() : nullptr);
    refreshActions();
    refreshWindowTitle();
    enableEntry(quickCopyToProjectButtonMenuAction, project && !project->isReadOnly());
    // The columns may have been scrolled far to the right for a deep folder of the previous
    // project.
    ui->libraryColumnView->horizontalScrollBar()->setValue(0);
}

void QtMacroEditorWindow::onMIDIDevicesChanged()
{
    NWAction *action = currentAction();
    // Other kinds of action do not show MIDI devices, so their options are left undisturbed.
    if (!action || action->name() != QLatin1String("midiEvent"))
        return;
    // value() gives an empty function for a name that is not in the table, which must not be
    // called.
    const RefreshFunction refreshPage = getActionSpecificRefreshFunctions().value(action->name());
    if (refreshPage)
        refreshPage();
}

// ---- Selection ----

QModelIndexList QtMacroEditorWindow::librarySelection() const
{
    return ui->libraryColumnView->selection();
}

// Null for an empty selection, for several selected items and for a folder. Many methods here use
// it as their test for "one macro is selected".
NWMacroAction *QtMacroEditorWindow::currentMacroAction() const
{
    const QModelIndexList selection = librarySelection();
    return selection.size() == 1 ? libraryModel->actionForModelIndex(selection.constFirst()) : nullptr;
}

NWActionDirectory *QtMacroEditorWindow::currentActionDirectory() const
{
    const QModelIndexList selection = librarySelection();
    return selection.size() == 1 ? libraryModel->directoryForModelIndex(selection.constFirst()) : nullptr;
}

// Rows count from 0 and come in the order the selection model reports, which need not be
// ascending. The result is empty unless a single macro is selected.
QList<int> QtMacroEditorWindow::buttonActionListCurrentSelectedRows() const
{
    QList<int> rows;
    NWMacroAction *macro = currentMacroAction();
    if (!macro)
        return rows;
    const int count = macro->actions().size();
    const QModelIndexList selected = ui->buttonActionList->selectionModel()->selectedRows(0);
    for (const QModelIndex &index : selected) {
        // Drops rows beyond the macro's actions, which lets selectedActions() use at() without a
        // check of its own.
        if (index.row() >= 0 && index.row() < count)
            rows.append(index.row());
    }
    return rows;
}

NWAction *QtMacroEditorWindow::currentAction() const
{
    const QList<int> rows = buttonActionListCurrentSelectedRows();
    if (rows.size() != 1)
        return nullptr;
    // The macro cannot be null here: without one the list of rows would have been empty.
    return currentMacroAction()->actions().value(rows.constFirst());
}

NWActionList QtMacroEditorWindow::selectedActions() const
{
    NWActionList result;
    NWMacroAction *macro = currentMacroAction();
    if (!macro)
        return result;
    QList<int> rows = buttonActionListCurrentSelectedRows();
    // Puts the actions in the macro's order rather than the order of selection: rows 4, 1 and 2
    // give the actions at 1, 2 and 4.
    std::sort(rows.begin(), rows.end());
    const NWActionList actions = macro->actions();
    for (int row : qAsConst(rows))
        result.append(actions.at(row));
    return result;
}

// ---- Undo state ----

UIStateRetriever QtMacroEditorWindow::getUIStateRetriever(int flags) const
{
    // The function may be called after the window is gone; it then returns an empty state. While
    // the window lives, the state is read at each call, not when the function is made.
    QPointer<const QtMacroEditorWindow> window(this);
    return [window, flags]() { return window ? window->getUiState(flags) : UIState(); };
}

UIState QtMacroEditorWindow::getUiState(int flags) const
{
    UIState state;
    // The flags travel with the values, so setUiState() can tell a selection that was empty from
    // one that was never recorded.
    state.flags = flags;
    if (flags & LibrarySelectionUIState) {
        // Paths, not indexes: an undo step outlives the model's rows.
        QVariantList paths;
        const QModelIndexList selection = librarySelection();
        for (const QModelIndex &index : selection) {
            NWAbstractLibraryItem *item = libraryModel->itemForModelIndex(index);
            // An item that cannot be resolved is stored as an empty path. libraryIndexForPath()
            // turns that into an invalid index, and setUiState() then leaves the selection alone.
            paths.append(item ? item->fullPath() : QStringList());
        }
        state.values.insert(LibrarySelectionKey, paths);
    }
    if (flags & ActionSelectionUIState) {
        // Both the rows and the action itself are recorded. The action can be found again after it
        // has moved, while the rows serve for several selected actions or one that was deleted.
        state.values.insert(SelectedActionRowsKey, QVariant::fromValue(buttonActionListCurrentSelectedRows()));
        state.values.insert(CurrentActionKey, QVariant::fromValue(QPointer<NWAction>(currentAction())));
    }
    return state;
}

QModelIndex QtMacroEditorWindow::libraryIndexForPath(const QStringList &path) const
{
    // An empty path gives an invalid index without a search, and so does a path at which nothing
    // is found.
    NWAbstractLibraryItem *item = path.isEmpty() ? nullptr : libraryItemAtPath(path, currentProject(), false);
    return item ? libraryModel->indexCorrespondingToItem(item) : QModelIndex();
}

// Restores the library selection before the action rows, because the rows refer to whichever macro
// is then selected. A part whose flag is missing is left as it is.
void QtMacroEditorWindow::setUiState(const UIState &state)
{
    if (state.flags & LibrarySelectionUIState) {
        const QVariantList paths = state.values.value(LibrarySelectionKey).toList();
        QModelIndexList indexes;
        for (const QVariant &path : paths)
            indexes.append(libraryIndexForPath(path.toStringList()));
        // A selection of which an item is gone is not restored; an empty one
        // is.
        if (!ui->libraryColumnView->indexListContainsInvalidIndexes(indexes))
            ui->libraryColumnView->setSelection(indexes, QtColumnView::kEnsureFinalColumnVisible);
        // If action rows are to be restored too, the focus is left for the action list below.
        if (!(state.flags & ActionSelectionUIState))
            ui->libraryColumnView->setFocus();
    }
    if ((state.flags & ActionSelectionUIState) && currentMacroAction()) {
        NWAction *action = state.values.value(CurrentActionKey).value<QPointer<NWAction>>().data();
        // An action recorded at row 2 that now stands at row 5 is selected at 5. If it is gone or
        // belongs to another macro, the recorded rows are used instead.
        const int row = action ? currentMacroAction()->actions().indexOf(action) : -1;
        if (row >= 0)
            setActionListSelectedRows({row});
        else
            setActionListSelectedRows(state.values.value(SelectedActionRowsKey).value<QList<int>>());
        ui->buttonActionList->setFocus(Qt::OtherFocusReason);
    }
}

void QtMacroEditorWindow::undo()
{
    if (EditorActionManager *manager = actionManager()) {
        // A field being edited finishes its edit first.
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
        // The manager returns the window state that belongs to the undone step, so the user sees
        // the place where the change happened.
        applyUndoState(manager->undo());
    }
}

void QtMacroEditorWindow::redo()
{
    // As in undo(), the focus is cleared before the step is applied; an edit finished afterwards
    // would land on top of the redone state.
    if (EditorActionManager *manager = actionManager()) {
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
        applyUndoState(manager->redo());
    }
}

void QtMacroEditorWindow::applyUndoState(const UIState &state)
{
    // The selection has to be restored first, since refresh() takes the macro, the title and the
    // enabled buttons from it.
    setUiState(state);
    refresh();
}
