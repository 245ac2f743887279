// The library browser: what the selection means, its buttons and context
// menu, adding and removing macros and folders, selecting by path, the
// description column and the question about replacing same-named items.

#include "qtmacroeditorwindow.h"
#include "ui_qtmacroeditorwindow.h"

#include "applicationmanager.h"
#include "dialogresponder.h"
#include "editoractionmanager.h"
#include "librarylookup.h"
#include "macroeditormimetypes.h"
#include "macroremovalchecks.h"
#include "nwactiondirectory.h"
#include "nwfilesystemactiondirectory.h"
#include "nwmenu.h"
#include "nwproject.h"
#include "propertyaction.h"
#include "qmacroactionlibrarymodel.h"
#include "qtbugworkarounds.h"
#include "qtcustomundoplaintextedit.h"
#include "updatepauser.h"

#include <QDir>
#include <QMenu>

namespace {

enum SortingFlags { FoldersFirstByName = 3 };

} // namespace

// ---- Queries ----

NWAbstractLibraryItemList QtMacroEditorWindow::selectedLibraryItems() const
{
    NWAbstractLibraryItemList items;
    const QModelIndexList selection = librarySelection();
    for (const QModelIndex &index : selection)
        items.append(index.isValid() ? libraryModel->itemForModelIndex(index) : nullptr);
    return items;
}

bool QtMacroEditorWindow::librarySelectionIsEditable() const
{
    const NWAbstractLibraryItemList items = selectedLibraryItems();
    return std::all_of(items.cbegin(), items.cend(),
                       [](NWAbstractLibraryItem *item) { return item && !item->isReadOnly(); });
}

bool QtMacroEditorWindow::librarySelectionIsInGlobalLibrary() const
{
    const NWAbstractLibraryItemList items = selectedLibraryItems();
    NWAbstractLibraryItem *global = NWFilesystemActionDirectory::globalActionLibrary();
    return std::all_of(items.cbegin(), items.cend(),
                       [global](NWAbstractLibraryItem *item) { return item && item->root() == global; });
}

bool QtMacroEditorWindow::rootLibraryItemsSelected() const
{
    const QModelIndexList selection = librarySelection();
    return std::any_of(selection.cbegin(), selection.cend(),
                       [](const QModelIndex &index) { return index.isValid() && !index.parent().isValid(); });
}

bool QtMacroEditorWindow::isLibraryItemInProjectLibrary(NWAbstractLibraryItem *item)
{
    return item && item->hasProject();
}

QModelIndex QtMacroEditorWindow::getParentIndexForLibraryAction() const
{
    const QModelIndexList selection = librarySelection();
    if (selection.isEmpty())
        return QModelIndex();
    const bool allMacros = std::all_of(selection.cbegin(), selection.cend(), [this](const QModelIndex &index) {
        return libraryModel->actionForModelIndex(index) != nullptr;
    });
    if (!allMacros && selection.size() != 1)
        return QModelIndex();
    const QModelIndex &first = selection.constFirst();
    if (libraryModel->actionForModelIndex(first))
        return first.parent();
    if (libraryModel->directoryForModelIndex(first))
        return first;
    return QModelIndex();
}

QModelIndex QtMacroEditorWindow::getParentIndexForLibraryActionAccountingForNoSelection() const
{
    if (!librarySelection().isEmpty())
        return getParentIndexForLibraryAction();
    const NWProjectSharedPtr project = currentProject();
    return project ? libraryModel->indexCorrespondingToItem(project->actionLibrary()) : QModelIndex();
}

NWActionDirectory *QtMacroEditorWindow::getParentDirectoryForLibraryAction() const
{
    return libraryModel->directoryForModelIndex(getParentIndexForLibraryAction());
}

NWMacroActionList QtMacroEditorWindow::getAllMacroActionsInModelIndexList(const QModelIndexList &indexes) const
{
    NWMacroActionList macros;
    for (const QModelIndex &index : indexes) {
        if (NWActionDirectory *folder = libraryModel->directoryForModelIndex(index))
            folder->recursivelyGetMacroActions(macros);
        else if (NWMacroAction *macro = libraryModel->actionForModelIndex(index))
            macros.append(macro);
    }
    return macros;
}

// ---- Selecting ----

void QtMacroEditorWindow::selectItemInLibraryBrowser(NWAbstractLibraryItem *item)
{
    ui->libraryColumnView->setSelection({libraryModel->indexCorrespondingToItem(item)},
                                        QtColumnView::kEnsureAllColumnsVisible);
}

void QtMacroEditorWindow::selectItemsInLibraryBrowser(const NWAbstractLibraryItemList &items)
{
    QModelIndexList indexes;
    for (NWAbstractLibraryItem *item : items) {
        const QModelIndex index = libraryModel->indexCorrespondingToItem(item);
        if (index.isValid())
            indexes.append(index);
    }
    ui->libraryColumnView->setSelection(indexes, QtColumnView::kEnsureAllColumnsVisible);
}

void QtMacroEditorWindow::editItemInLibraryBrowser(NWAbstractLibraryItem *item)
{
    ui->libraryColumnView->edit(libraryModel->indexCorrespondingToItem(item));
}

void QtMacroEditorWindow::selectLibraryItem(const QStringList &path)
{
    NWAbstractLibraryItem *item = libraryItemAtPath(path, currentProject(), true);
    if (!item) {
        reportMissingLibraryPath(tr("Library item not found"),
                                 tr("The library item at the following path could not be found:\n%1"), path);
        return;
    }
    selectItemInLibraryBrowser(item);
    ui->buttonActionList->clearSelection();
    ui->libraryColumnView->setFocus();
}

void QtMacroEditorWindow::selectAction(const QStringList &path, int row)
{
    NWMacroAction *macro = macroActionAtPath(path, currentProject(), true);
    if (!macro) {
        reportMissingLibraryPath(tr("Macro not found"), tr("The macro at the following path could not be found:\n%1"),
                                 path);
        return;
    }
    selectItemInLibraryBrowser(macro);
    if (row >= 0)
        ui->buttonActionList->selectRow(row);
    ui->buttonActionList->setFocus(Qt::OtherFocusReason);
}

void QtMacroEditorWindow::reportMissingLibraryPath(const QString &title, const QString &text,
                                                   const QStringList &path)
{
    ApplicationManager::get()->displayErrorDialog(title, text.arg(path.join(QLatin1Char('/'))), QMessageBox::Warning);
}

void QtMacroEditorWindow::libraryColumnViewSelectionChanged()
{
    const QModelIndexList selection = librarySelection();
    if (selection.size() == 1) {
        const QModelIndex &index = selection.constFirst();
        if (index.row() != currentLibraryIndex.row() || index.column() != currentLibraryIndex.column()
            || index.internalPointer() != currentLibraryIndex.internalPointer()
            || index.model() != currentLibraryIndex.model()) {
            currentLibraryIndex = index;
            refreshActions();
        }
    } else if (currentLibraryIndex.isValid()) {
        currentLibraryIndex = QModelIndex();
        refreshActions();
    }
    refreshLibraryBrowserButtons();
    refreshEditMenu();
    refreshFileMenu();
}

void QtMacroEditorWindow::libraryColumnViewSelectionAboutToChange(const QModelIndexList &newSelection)
{
    if (newSelection.size() != 1)
        return;
    if (auto *folder = qobject_cast<NWFilesystemActionDirectory *>(libraryModel->itemForModelIndex(newSelection.first())))
        folder->clearCache();
}

// ---- Buttons ----

void QtMacroEditorWindow::setLibraryButtonVisibility(QPushButton *button, bool visible)
{
    // A copy button whose menu offers nothing has nothing to do.
    const QMenu *menu = button->menu();
    button->setVisible(visible && menu && !menu->isEmpty());
}

void QtMacroEditorWindow::refreshLibraryBrowserButtons()
{
    UpdatePauser pauser(this);
    const NWProjectSharedPtr project = currentProject();
    NWAbstractLibraryItem *target = project ? libraryModel->itemForModelIndex(getParentIndexForLibraryAction()) : nullptr;
    const bool writableTarget = target && !target->isReadOnly();
    const bool editable = librarySelectionIsEditable();
    const bool roots = rootLibraryItemsSelected();
    const bool empty = librarySelection().isEmpty();

    ui->libraryAddActionButton->setEnabled(project && (!target || writableTarget));
    ui->libraryAddDirectoryButton->setEnabled(writableTarget && currentLibraryIndex.isValid());
    // Global items go to the Trash.
    ui->libraryRemoveButton->setEnabled((editable || librarySelectionIsInGlobalLibrary()) && !empty && !roots);
    if (!target || roots) {
        setLibraryButtonVisibility(ui->libraryCopyToProjectLibraryButton, false);
        setLibraryButtonVisibility(ui->libraryCopyToGlobalLibraryButton, false);
    } else if (target->hasProject()) {
        setLibraryButtonVisibility(ui->libraryCopyToProjectLibraryButton, false);
        setLibraryButtonVisibility(ui->libraryCopyToGlobalLibraryButton, true);
    } else {
        setLibraryButtonVisibility(ui->libraryCopyToGlobalLibraryButton, false);
        setLibraryButtonVisibility(ui->libraryCopyToProjectLibraryButton, true);
        ui->libraryCopyToProjectLibraryButton->setEnabled(project && !project->isReadOnly());
    }
    ui->libraryCopyToGlobalLibraryButton->setEnabled(!project.isNull());
}

void QtMacroEditorWindow::populateCopyLibraryButtonsMenus()
{
    auto *toGlobal = new QMenu(ui->libraryCopyToGlobalLibraryButton);
    toGlobal->addAction(tr("Quick copy to Global Library (using same name and path)"), this,
                        &QtMacroEditorWindow::copySelectedLibraryItemsToGlobalLibraryWithSamePath);
    toGlobal->addAction(tr("Copy to Global Library..."), this,
                        &QtMacroEditorWindow::copySelectedLibraryItemsToGlobalLibrary);
    ui->libraryCopyToGlobalLibraryButton->setMenu(toGlobal);
    auto *toProject = new QMenu(ui->libraryCopyToProjectLibraryButton);
    quickCopyToProjectButtonMenuAction =
        toProject->addAction(tr("Quick copy to project (using same name and path)"), this,
                             &QtMacroEditorWindow::copySelectedLibraryItemsToProjectLibraryWithSamePath);
    toProject->addAction(tr("Copy to clipboard"), this, &QtMacroEditorWindow::copySelectedLibraryItemsToClipboard);
    ui->libraryCopyToProjectLibraryButton->setMenu(toProject);
    const NWProjectSharedPtr project = currentProject();
    quickCopyToProjectButtonMenuAction->setEnabled(project && !project->isReadOnly());
}

// ---- Context menu ----

void QtMacroEditorWindow::onContextMenuRequestedForLibrary(const QModelIndex &index, const QPoint &pos)
{
    NWAbstractLibraryItem *clicked = libraryModel->itemForModelIndex(index);
    if (!clicked || (!clicked->parentDirectory() && clicked->isReadOnly()))
        return;
    const bool belowRoot = clicked->parentDirectory() != nullptr;
    NWMacroAction *clickedMacro = qobject_cast<NWMacroAction *>(clicked);
    const QPersistentModelIndex folder(clickedMacro ? index.parent() : index);
    const bool editable = librarySelectionIsEditable();
    NWActionDirectory *pasteTarget = getParentDirectoryForLibraryAction();
    const bool pastePossible = pasteTarget && !pasteTarget->isReadOnly() && clipboardContainsActionLibraryItems();
    NWAbstractLibraryItem *folderItem = libraryModel->itemForModelIndex(folder);
    const bool folderWritable = folder.isValid() && folderItem && !folderItem->isReadOnly() && currentProject();

    auto *menu = new QMenu(this);
    menu->addAction(tr("New Macro"), this, [this, folder] { addActionToLibrary(folder); })->setEnabled(folderWritable);
    menu->addAction(tr("New Folder"), this, [this, folder] { addDirectoryToLibrary(folder); })
        ->setEnabled(folderWritable);
    menu->addSeparator();
    if (belowRoot) {
        const bool macro = clickedMacro != nullptr;
        menu->addAction(macro ? tr("Cut Macro") : tr("Cut Folder"), this, &QtMacroEditorWindow::cutActionTriggered)
            ->setEnabled(editable);
        menu->addAction(macro ? tr("Copy Macro") : tr("Copy Folder"), this, &QtMacroEditorWindow::copyActionTriggered);
        menu->addAction(pastePossible ? tr("Paste Library Items") : tr("Paste"), this,
                        &QtMacroEditorWindow::pasteActionTriggered)
            ->setEnabled(editable && pastePossible);
        menu->addAction(macro ? tr("Clear Macro") : tr("Clear Folder"), this,
                        &QtMacroEditorWindow::clearActionTriggered)
            ->setEnabled(editable);
        menu->addSeparator();
        NWActionDirectory *clickedFolder = clicked->parentDirectory();
        if (clickedFolder->hasProject()) {
            menu->addAction(tr("Quick Copy to Global Library"), this,
                            &QtMacroEditorWindow::copySelectedLibraryItemsToGlobalLibraryWithSamePath);
            menu->addAction(tr("Copy to Global Library..."), this,
                            &QtMacroEditorWindow::copySelectedLibraryItemsToGlobalLibrary);
        } else {
            const NWProjectSharedPtr project = currentProject();
            menu->addAction(tr("Quick Copy to Project"), this,
                            &QtMacroEditorWindow::copySelectedLibraryItemsToProjectLibraryWithSamePath)
                ->setEnabled(project && !project->isReadOnly());
        }
        if (clickedFolder->root() == NWFilesystemActionDirectory::globalActionLibrary())
            menu->addAction(tr("Move to Trash"), this, &QtMacroEditorWindow::queryMoveSelectedGlobalLibraryItemsToTrash);
        menu->addSeparator();
    }
    menu->addAction(tr("Import Macro..."), this, [this, folder] { queryForMacroActionToImportUnderModelIndex(folder); })
        ->setEnabled(folderWritable);
    if (clickedMacro) {
        const QPointer<NWMacroAction> exported(clickedMacro);
        menu->addAction(tr("Export Macro..."), this, [this, exported] { exportMacroAction(exported); });
    }
    menu->exec(pos);
    menu->deleteLater();
}

// ---- Adding and removing ----

void QtMacroEditorWindow::on_libraryAddActionButton_clicked()
{
    addActionToLibrary(getParentIndexForLibraryActionAccountingForNoSelection());
}

void QtMacroEditorWindow::on_libraryAddDirectoryButton_clicked()
{
    addDirectoryToLibrary(getParentIndexForLibraryAction());
}

void QtMacroEditorWindow::addActionToLibrary(const QModelIndex &parentIndex)
{
    NWActionDirectory *folder = libraryModel->directoryForModelIndex(parentIndex);
    if (!parentIndex.isValid() || !folder || folder->isReadOnly() || !actionManager())
        return;
    auto *macro = new NWMacroAction(tr("Untitled macro"));
    if (!libraryModel->addQuintaroAction(macro, parentIndex)) {
        delete macro;
        return;
    }
    selectItemInLibraryBrowser(macro);
    editItemInLibraryBrowser(macro);
}

void QtMacroEditorWindow::addDirectoryToLibrary(const QModelIndex &parentIndex)
{
    NWActionDirectory *parent = libraryModel->directoryForModelIndex(parentIndex);
    if (!parentIndex.isValid() || !parent || parent->isReadOnly() || !actionManager())
        return;
    auto *folder = new NWActionDirectory();
    folder->setName(tr("Untitled folder"));
    if (!libraryModel->addDirectory(folder, parentIndex)) {
        delete folder;
        return;
    }
    selectItemInLibraryBrowser(folder);
    editItemInLibraryBrowser(folder);
}

void QtMacroEditorWindow::on_libraryRemoveButton_clicked()
{
    if (librarySelectionIsInGlobalLibrary())
        queryMoveSelectedGlobalLibraryItemsToTrash();
    else
        removeSelectedLibraryItems(tr("Delete Library Items"));
}

bool QtMacroEditorWindow::removeSelectedLibraryItems(const QString &label)
{
    const QModelIndexList selection = librarySelection();
    if (selection.isEmpty() || !librarySelectionIsEditable() || !actionManager())
        return false;
    if (!checkForNestedMacrosBeingRemovedAndReturnIfRemovalCanProceed(selection))
        return false;
    if (!checkForMacrosUsedInMenusBeingRemovedAndReturnIfRemovalCanProceed(selection))
        return false;
    // The questions run an event loop: only the items asked about go, and
    // only while they are still what is selected.
    if (librarySelection() != selection)
        return false;
    libraryModel->removeItems(selection, label);
    return true;
}

// ---- Description column ----

QWidget *QtMacroEditorWindow::createMacroActionDescriptionWidgetForModelIndex(const QModelIndex &index)
{
    NWMacroAction *found = libraryModel->actionForModelIndex(index);
    if (!found)
        return nullptr;
    const QPointer<NWMacroAction> macro(found);
    auto *edit = new QtCustomUndoPlainTextEdit(nullptr);
    edit->setFrameStyle(0);
    edit->setFont(QtBugWorkarounds::fixedWidthSystemFont());
    edit->setPlaceholderText(tr("Enter macro description here"));
    edit->programaticallySetText(found->info());
    edit->setReadOnly(found->isReadOnly());
    const QPointer<QtMacroEditorWindow> window(this);
    connect(edit, &QtCustomUndoPlainTextEdit::editUpdated, edit,
            [window, macro, edit](const QString &oldText, const QString &currentText) {
                EditorActionManager *manager = window ? window->actionManager() : nullptr;
                if (!macro || !manager || macro->isReadOnly())
                    return;
                manager->executeOpenEndedAction(new PropertyAction(macro, "info", currentText, oldText),
                                                tr("Edit Macro Description"),
                                                window->getUIStateRetriever(LibrarySelectionUIState), edit,
                                                "resetUndoData");
            });
    connect(edit, &QtCustomUndoPlainTextEdit::editingFinished, edit, [window, macro] {
        EditorActionManager *manager = window ? window->actionManager() : nullptr;
        if (macro && manager)
            manager->closeOpenEndedAction();
    });
    return edit;
}

// ---- Name conflicts ----

bool QtMacroEditorWindow::queryReplacingItems(const QString &folderName, const QStringList &names,
                                              const QString &extraText)
{
    const bool one = names.size() == 1;
    QString detail = QStringLiteral("<p>");
    detail += (one ? tr("The folder '%1' already contains an item with the following name:")
                   : tr("The folder '%1' already contains items with the following names:"))
                  .arg(folderName);
    detail += QStringLiteral("</p><p>") + names.join(QStringLiteral("<br />")) + QStringLiteral("</p><p>");
    detail += one ? tr("Do you want to replace it?") : tr("Do you want to replace them?");
    detail += QStringLiteral("</p>");
    if (!extraText.isEmpty())
        detail += QStringLiteral("<p>") + extraText + QStringLiteral("</p>");

    DialogRequest request;
    request.icon = QMessageBox::Warning;
    request.windowTitle = tr("Quintaro");
    request.title = tr("<b>Replace items?</b>");
    request.text = detail;
    request.buttonList = {{tr("Overwrite"), QMessageBox::AcceptRole}, {tr("Cancel"), QMessageBox::RejectRole}};
    request.defaultIndex = 1;
    request.parent = this;
    return askDialog(request).role == QMessageBox::AcceptRole;
}

bool QtMacroEditorWindow::checkForAndHandleConflictingNames(const QStringList &names,
                                                            const QStringList &existingNames,
                                                            const QString &folderName, const QString &extraText)
{
    const QSet<QString> existing(existingNames.cbegin(), existingNames.cend());
    QStringList clashing;
    QSet<QString> seen;
    for (const QString &name : names) {
        if (existing.contains(name) && !seen.contains(name)) {
            seen.insert(name);
            clashing.append(name);
        }
    }
    return clashing.isEmpty() || queryReplacingItems(folderName, clashing, extraText);
}

bool QtMacroEditorWindow::checkForAndHandleConflictingNames(const NWAbstractLibraryItemList &items,
                                                            NWActionDirectory *folder, const QString &extraText)
{
    if (!folder)
        return false;
    QStringList names;
    for (NWAbstractLibraryItem *item : items) {
        if (item)
            names.append(item->name());
    }
    return checkForAndHandleConflictingNames(names, folder->allItemNames(FoldersFirstByName), folder->displayName(),
                                             extraText);
}

bool QtMacroEditorWindow::checkForAndHandleConflictingFileNames(const NWAbstractLibraryItemList &items,
                                                                const QString &directoryPath)
{
    QStringList names;
    for (NWAbstractLibraryItem *item : items) {
        if (item)
            names.append(item->fileName());
    }
    const QDir directory(directoryPath);
    return checkForAndHandleConflictingNames(
        names, directory.entryList(QDir::NoFilter, QDir::Unsorted), directory.dirName(),
        QStringLiteral("<b>")
            + tr("Warning: this action cannot be undone. The replaced items will be moved to the trash. Other "
                 "projects that use any replaced macros will be affected.")
            + QStringLiteral("</b>"));
}

// ---- Checks before macros leave the library ----

namespace {

bool askToRemoveMacrosInUse(const QString &text, const QString &informativeText, const QStringList &lines)
{
    const DialogButtonList buttons = {{QtMacroEditorWindow::tr("Cancel"), QMessageBox::NoRole},
                                      {QtMacroEditorWindow::tr("Remove Macros"), QMessageBox::YesRole}};
    return ApplicationManager::get()->displayQueryDialog(
               text, informativeText.arg(MacroRemovalChecks::limitedListing(lines).join(QLatin1Char('\n'))), buttons,
               0, QMessageBox::Warning)
        == QMessageBox::YesRole;
}

QSet<NWMacroAction *> macroSet(const NWMacroActionList &macros)
{
    return QSet<NWMacroAction *>(macros.cbegin(), macros.cend());
}

} // namespace

bool QtMacroEditorWindow::checkForNestedMacrosBeingRemovedAndReturnIfRemovalCanProceed(const QModelIndexList &indexes)
{
    const NWProjectSharedPtr project = currentProject();
    if (!project)
        return false;
    const QList<NWMacroAction *> users = MacroRemovalChecks::macrosRunningRemovedMacros(
        project->actionLibrary(), macroSet(getAllMacroActionsInModelIndexList(indexes)));
    if (users.isEmpty())
        return true;
    QStringList names;
    for (NWMacroAction *user : users)
        names.append(user->name());
    names.sort(Qt::CaseInsensitive);
    return askToRemoveMacrosInUse(
        tr("One or more of the macros you are about to remove are used by other macros. Are you sure you want to "
           "remove them?"),
        tr("If they are removed, the following macros that reference them will no longer work:\n\n%1\n"), names);
}

bool QtMacroEditorWindow::checkForMacrosUsedInMenusBeingRemovedAndReturnIfRemovalCanProceed(
    const QModelIndexList &indexes)
{
    const NWProjectSharedPtr project = currentProject();
    if (!project)
        return false;
    const QList<QPair<NWMenu *, int>> buttons = MacroRemovalChecks::buttonsRunningRemovedMacros(
        project.data(), macroSet(getAllMacroActionsInModelIndexList(indexes)));
    if (buttons.isEmpty())
        return true;
    QStringList lines;
    for (const auto &button : buttons)
        lines.append(tr("Button #%1 of menu \"%2\"").arg(QString::number(button.second + 1), button.first->menuName()));
    return askToRemoveMacrosInUse(
        tr("One or more of the macros you are about to remove are used by menus. Are you sure you want to remove "
           "them?"),
        tr("If they are removed, the following menu buttons that use them will no longer work:\n\n%1\n"), lines);
}
