// Import of macro files into a library folder (one undo step, after the trust
// question for files of other computers) and export of a macro, alone or
// with copies of the macros it runs.

#include "qtmacroeditorwindow.h"
#include "ui_qtmacroeditorwindow.h"

#include "coreapplicationmanager.h"
#include "dialogresponder.h"
#include "entityfiles.h"
#include "filetrailers.h"
#include "menuactionmanager.h"
#include "nwactiondirectory.h"
#include "periphery.h"
#include "platform.h"
#include "qmacroactionlibrarymodel.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

const QString singleSuffix = QStringLiteral("qnmacro");
const QString nestedSuffix = QStringLiteral("qnmacros");

// What a macro file must describe: a named macro whose actions are of the
// known kinds. Another file of this program read as a macro (a project, the
// folder of a "qnmacros" file) has no name or actions of no known kind.
bool describesMacro(const NWMacroAction *macro)
{
    if (!macro || macro->name().isEmpty())
        return false;
    const NWActionList actions = macro->actions();
    return std::all_of(actions.cbegin(), actions.cend(), [](NWAction *action) {
        return action && MenuActionManager::isKnownActionName(action->name());
    });
}

void reportUnreadableMacroFile(const QString &path, NWDataError error)
{
    ApplicationManager::get()->displayGeneralFileErrorDialog(path, QtMacroEditorWindow::tr("open"),
                                                             QtMacroEditorWindow::tr("macro"), error);
}

} // namespace

// ---- Import ----

void QtMacroEditorWindow::queryForMacroActionToImport()
{
    queryForMacroActionToImportUnderModelIndex(getParentIndexForLibraryActionAccountingForNoSelection());
}

QPointer<NWActionDirectory> QtMacroEditorWindow::importFolder(const QModelIndex &index) const
{
    NWActionDirectory *folder = libraryModel->directoryForModelIndex(index);
    if (!folder || folder->isReadOnly() || !actionManager())
        return nullptr;
    return folder;
}

QModelIndex QtMacroEditorWindow::importFolderAfterQuestion(const QPointer<NWActionDirectory> &folder,
                                                           const NWProjectSharedPtr &project) const
{
    // While a question shows, a request of a later invocation may close the
    // folder's project or make another project active.
    if (!folder || folder->isReadOnly() || !project || currentProject() != project || !actionManager())
        return QModelIndex();
    return libraryModel->indexCorrespondingToItem(folder);
}

void QtMacroEditorWindow::queryForMacroActionToImportUnderModelIndex(const QModelIndex &parentIndex)
{
    const QPointer<NWActionDirectory> folder = importFolder(parentIndex);
    if (!folder)
        return;
    const NWProjectSharedPtr project = currentProject();
    ApplicationManager *manager = ApplicationManager::get();
    const QString path = askFilePath(DialogRequest::OpenFile, this, tr("Select a Quintaro macro file"),
                                     manager->getFileBrowserDirectory(ApplicationManager::GeneralFiles),
                                     tr("Quintaro Macro (*.qnmacro *.qnmacros)"));
    if (path.isEmpty())
        return;
    manager->updateFileBrowserDirectoryWithFilePath(path, ApplicationManager::GeneralFiles);
    const QModelIndex target = importFolderAfterQuestion(folder, project);
    if (target.isValid())
        importMacroActionUnderModelIndex(path, target);
}

void QtMacroEditorWindow::queryToImportMacroAction(const QString &path)
{
    queryToImportMacroActionUnderModelIndex(path, getParentIndexForLibraryActionAccountingForNoSelection());
}

void QtMacroEditorWindow::queryToImportMacroActionUnderModelIndex(const QString &path, const QModelIndex &index)
{
    const QPointer<NWActionDirectory> folder = libraryModel->directoryForModelIndex(index);
    const NWProjectSharedPtr project = currentProject();
    if (!project || !folder)
        return;
    const QFileInfo file(path);
    const QString title = file.suffix() == nestedSuffix
        ? tr("Do you want to import the macros in \"%1\" into the folder \"%2\"?")
        : tr("Do you want to import the macro \"%1\" into the folder \"%2\"?");
    const int role = ApplicationManager::get()->displayQueryDialogWithOptionToNotAskAgain(
        title.arg(file.completeBaseName(), folder->displayName()), tr("This action can be undone."),
        {{tr("Cancel"), QMessageBox::RejectRole}, {tr("Import"), QMessageBox::AcceptRole}}, 1,
        tr("Don't ask again and always import macros"), QStringLiteral("dontAskAboutImportingMacros"),
        QMessageBox::AcceptRole, QMessageBox::Question);
    if (role != QMessageBox::AcceptRole)
        return;
    const QModelIndex target = importFolderAfterQuestion(folder, project);
    if (target.isValid())
        importMacroActionUnderModelIndex(path, target);
}

void QtMacroEditorWindow::importMacroActionUnderModelIndex(const QString &path, const QModelIndex &index)
{
    const QPointer<NWActionDirectory> folder = importFolder(index);
    if (!folder)
        return;
    const NWProjectSharedPtr project = currentProject();
    // A file that cannot be read is reported as such, before any question
    // about where it came from.
    QByteArray bytes;
    const NWDataError readable = readRegularFile(path, bytes);
    if (readable != NoError) {
        reportUnreadableMacroFile(path, readable);
        return;
    }
    QString sourceHash;
    bool checksumValid = false;
    getSourceHashAndValidateChecksumFromData(bytes, sourceHash, checksumValid);
    if (!CoreApplicationManager::get()->queryUserForLoadWithSourceHashAndChecksumResult(
            sourceHash, checksumValid, QFileInfo(path).completeBaseName(), tr("macro")))
        return;
    const QModelIndex target = importFolderAfterQuestion(folder, project);
    if (!target.isValid())
        return;
    if (path.endsWith(singleSuffix))
        importSingleMacroUnderModelIndex(path, target);
    else if (path.endsWith(nestedSuffix))
        importNestedMacrosIntoDirectory(path, folder);
}

void QtMacroEditorWindow::importSingleMacroUnderModelIndex(const QString &path, const QModelIndex &index)
{
    if (!importFolder(index))
        return;
    auto macro = std::make_unique<NWMacroAction>();
    NWDataError error = loadObjectFromFile(path, macro.get());
    if (error == NoError && !describesMacro(macro.get()))
        error = InvalidFormat;
    if (error != NoError) {
        reportUnreadableMacroFile(path, error);
        return;
    }
    // Message boxes of the copy get identifiers of their own.
    setupObjectHierarchyAfterDuplication(macro.get());
    if (!libraryModel->addQuintaroAction(macro.get(), index))
        return;
    selectItemInLibraryBrowser(macro.release());
}

void QtMacroEditorWindow::importNestedMacrosIntoDirectory(const QString &path, NWActionDirectory *folder)
{
    if (!folder || folder->isReadOnly() || !actionManager())
        return;
    const auto holder = std::make_unique<NWActionDirectory>();
    NWDataError error = loadObjectFromFile(path, holder.get());
    NWActionDirectory *nested = holder->subdirectories().value(0);
    NWMacroAction *macro = holder->actions().value(0);
    if (error == NoError && ((!nested && !macro) || (macro && !describesMacro(macro))))
        error = InvalidFormat;
    if (error != NoError) {
        reportUnreadableMacroFile(path, error);
        return;
    }
    setupObjectHierarchyAfterDuplication(holder.get());

    // The macros' paths as the file has them, to rewrite the references
    // between them once they have their places.
    NWMacroActionList imported;
    if (nested)
        nested->recursivelyGetMacroActions(imported);
    if (macro)
        imported.append(macro);
    QList<QPair<QPointer<NWMacroAction>, QStringList>> readPaths;
    for (NWMacroAction *each : qAsConst(imported))
        readPaths.append({each, each->fullPath()});

    NWAbstractLibraryItemList items;
    if (nested) {
        nested->setName(folder->uniqueName(nested->name()));
        items.append(nested);
    }
    if (macro) {
        macro->setName(folder->uniqueName(macro->name()));
        items.append(macro);
    }
    if (!libraryModel->insertItems(items, folder, tr("Import Macro")))
        return;
    for (const auto &entry : qAsConst(readPaths)) {
        if (entry.first)
            folder->updateNestedMacroActionPath(entry.second, entry.first->fullPath());
    }
    selectItemsInLibraryBrowser(items);
}

// ---- Export ----

void QtMacroEditorWindow::exportSelectedMacroAction()
{
    if (NWMacroAction *macro = currentMacroAction())
        exportMacroAction(macro);
}

void QtMacroEditorWindow::exportMacroAction(NWMacroAction *action)
{
    if (!action)
        return;
    const QPointer<NWMacroAction> macro(action);
    const QString name = sanitizeFileName(action->name().isEmpty() ? tr("Untitled Macro") : action->name());
    const QString directory =
        ApplicationManager::get()->getFileBrowserDirectory(ApplicationManager::ExportDestinations);
    if (action->hasNonBuiltInNestedMacros()) {
        const QPointer<QtMacroEditorWindow> window(this);
        showExportNestedMacroDialog(fileNameWithExtension(name, nestedSuffix), directory,
                                    [window, macro](const QString &path, bool nested) {
            if (window)
                window->finishMacroExport(macro, path, nested);
        });
        return;
    }
    DialogRequest request;
    request.parent = this;
    request.title = tr("Select a location to export the current macro");
    request.directory = QDir(directory).filePath(fileNameWithExtension(name, singleSuffix));
    request.fileFilter = tr("Macro (*.%1)").arg(singleSuffix);
    const QString path =
        askSaveFile(request, [](const DialogReply &chosen) { return macroExportPath(chosen.text, false); }).text;
    finishMacroExport(macro, path, false);
}

void QtMacroEditorWindow::finishMacroExport(const QPointer<NWMacroAction> &macro, const QString &path, bool nested)
{
    if (path.isEmpty() || !macro)
        return;
    ApplicationManager::get()->updateFileBrowserDirectoryWithFilePath(path, ApplicationManager::ExportDestinations);
    if (nested)
        macro->exportMacroActionWithNestedMacros(path);
    else
        macro->exportMacroAction(path);
}
