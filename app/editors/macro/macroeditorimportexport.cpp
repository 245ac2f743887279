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
#include "nwproject.h"
#include "periphery.h"
#include "platform.h"
#include "qmacroactionlibrarymodel.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

const QString singleSuffix = QStringLiteral("qnmacro");
const QString nestedSuffix = QStringLiteral("qnmacros");

// Reports a file that cannot be read as a macro file; the outcome says why.
FileOpenOutcome reportUnreadableMacroFile(const QString &path, NWDataError error)
{
    ApplicationManager::get()->displayGeneralFileErrorDialog(path, QtMacroEditorWindow::tr("open"),
                                                             QtMacroEditorWindow::tr("macro"), error);
    return FileOpenOutcome::notOpened(QtMacroEditorWindow::tr("could not open the macro: %1")
                                          .arg(CoreApplicationManager::generalFileErrorReason(error)));
}

FileOpenOutcome reportDamagedMacroFile(const QString &path, const QString &damage)
{
    ApplicationManager::get()->displayErrorDialog(ApplicationManager::tr("File Error"),
                                                  QtMacroEditorWindow::tr("Could not open the macro:\n%1\n\n%2")
                                                      .arg(path, damage),
                                                  QMessageBox::Warning);
    return FileOpenOutcome::notOpened(QtMacroEditorWindow::tr("could not open the macro: %1").arg(damage));
}

// The macro of a macro file's bytes: a named macro of known action kinds.
std::unique_ptr<NWMacroAction> macroOfFile(const QByteArray &bytes, bool checksumValid, NWDataError &error,
                                           QString &damage)
{
    auto macro = std::make_unique<NWMacroAction>();
    error = CoreApplicationManager::loadMacroFileBytes(bytes, checksumValid, macro.get(), damage);
    if (error == NoError && !MenuActionManager::isNamedMacroOfKnownActions(macro.get()))
        error = InvalidFormat;
    return error == NoError ? std::move(macro) : nullptr;
}

// The holder of a nested-macros file's bytes, with a folder of nested macros
// or a macro (named, of known action kinds), or both; only the first of each
// is imported.
std::unique_ptr<NWActionDirectory> nestedMacrosOfFile(const QByteArray &bytes, bool checksumValid,
                                                      NWDataError &error, QString &damage)
{
    auto holder = std::make_unique<NWActionDirectory>();
    error = CoreApplicationManager::loadMacroFileBytes(bytes, checksumValid, holder.get(), damage);
    NWActionDirectory *nested = holder->subdirectories().value(0);
    NWMacroAction *macro = holder->actions().value(0);
    if (error == NoError
        && ((!nested && !macro) || (macro && !MenuActionManager::isNamedMacroOfKnownActions(macro))))
        error = InvalidFormat;
    return error == NoError ? std::move(holder) : nullptr;
}

FileOpenOutcome notAdded()
{
    return FileOpenOutcome::notOpened(QtMacroEditorWindow::tr("the macro library did not take it"));
}

FileOpenOutcome changedWhileAsked()
{
    return FileOpenOutcome::notOpened(
        QtMacroEditorWindow::tr("the folder or the active project changed while the question showed"));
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

FileOpenOutcome QtMacroEditorWindow::queryToImportMacroAction(const QString &path)
{
    // A selection that designates no folder of its own (a folder and a macro
    // together) or only one that cannot change keeps no file out.
    QModelIndex index = getParentIndexForLibraryActionAccountingForNoSelection();
    const NWActionDirectory *folder = libraryModel->directoryForModelIndex(index);
    const NWProjectSharedPtr project = currentProject();
    if ((!folder || folder->isReadOnly()) && project)
        index = libraryModel->indexCorrespondingToItem(project->actionLibrary());
    return queryToImportMacroActionUnderModelIndex(path, index);
}

FileOpenOutcome QtMacroEditorWindow::queryToImportMacroActionUnderModelIndex(const QString &path,
                                                                            const QModelIndex &index)
{
    const QFileInfo file(path);
    const bool nested = file.suffix() == nestedSuffix;
    const QString refusal =
        (nested ? tr("Could not import the macros in \"%1\"") : tr("Could not import the macro \"%1\""))
            .arg(file.completeBaseName());
    const NWProjectSharedPtr project = currentProject();
    if (!project)
        return FileOpenOutcome::refused(
            refusal, tr("No project is open. Open or create a project, then import the file again."),
            tr("no project is open"));
    const QPointer<NWActionDirectory> folder = libraryModel->directoryForModelIndex(index);
    if (!folder || folder->isReadOnly())
        return FileOpenOutcome::refused(refusal,
                                        tr("The macros of the project \"%1\" cannot be changed.").arg(project->name()),
                                        tr("the project's macros cannot be changed"));
    const QString title = nested ? tr("Do you want to import the macros in \"%1\" into the folder \"%2\"?")
                                 : tr("Do you want to import the macro \"%1\" into the folder \"%2\"?");
    const int role = ApplicationManager::get()->displayQueryDialogWithOptionToNotAskAgain(
        title.arg(file.completeBaseName(), folder->displayName()), tr("This action can be undone."),
        {{tr("Cancel"), QMessageBox::RejectRole}, {tr("Import"), QMessageBox::AcceptRole}}, 1,
        tr("Don't ask again and always import macros"), QStringLiteral("dontAskAboutImportingMacros"),
        QMessageBox::AcceptRole, QMessageBox::Question);
    if (role != QMessageBox::AcceptRole)
        return FileOpenOutcome::cancelled();
    const QModelIndex target = importFolderAfterQuestion(folder, project);
    if (!target.isValid())
        return changedWhileAsked();
    return importMacroActionUnderModelIndex(path, target);
}

FileOpenOutcome QtMacroEditorWindow::importMacroActionUnderModelIndex(const QString &path, const QModelIndex &index)
{
    const QPointer<NWActionDirectory> folder = importFolder(index);
    if (!folder)
        return notAdded();
    const NWProjectSharedPtr project = currentProject();
    // A file that cannot be read, or that is not whole, is reported as such
    // before any question about where it came from, and nothing of it is
    // imported; what is imported is what was read here.
    QByteArray bytes;
    QString sourceHash;
    bool checksumValid = false;
    QString damage;
    NWDataError error = CoreApplicationManager::readWholeMacroFile(path, bytes, sourceHash, checksumValid, damage);
    std::unique_ptr<NWMacroAction> macro;
    std::unique_ptr<NWActionDirectory> holder;
    if (error == NoError) {
        if (path.endsWith(singleSuffix))
            macro = macroOfFile(bytes, checksumValid, error, damage);
        else if (path.endsWith(nestedSuffix))
            holder = nestedMacrosOfFile(bytes, checksumValid, error, damage);
        else
            return FileOpenOutcome::notOpened(tr("not a macro file"));
    }
    if (!damage.isEmpty())
        return reportDamagedMacroFile(path, damage);
    if (error != NoError)
        return reportUnreadableMacroFile(path, error);
    if (!CoreApplicationManager::get()->queryUserForLoadWithSourceHashAndChecksumResult(
            sourceHash, checksumValid, QFileInfo(path).completeBaseName(), tr("macro")))
        return FileOpenOutcome::cancelled();
    const QModelIndex target = importFolderAfterQuestion(folder, project);
    if (!target.isValid())
        return changedWhileAsked();
    if (macro)
        return importSingleMacroUnderModelIndex(std::move(macro), target);
    return importNestedMacrosIntoDirectory(std::move(holder), folder);
}

FileOpenOutcome QtMacroEditorWindow::importSingleMacroUnderModelIndex(std::unique_ptr<NWMacroAction> macro,
                                                                      const QModelIndex &index)
{
    if (!macro || !importFolder(index))
        return notAdded();
    // Message boxes of the copy get identifiers of their own.
    setupObjectHierarchyAfterDuplication(macro.get());
    if (!libraryModel->addQuintaroAction(macro.get(), index))
        return notAdded();
    selectItemInLibraryBrowser(macro.release());
    return FileOpenOutcome::done();
}

FileOpenOutcome QtMacroEditorWindow::importNestedMacrosIntoDirectory(std::unique_ptr<NWActionDirectory> holder,
                                                                     NWActionDirectory *folder)
{
    if (!holder || !folder || folder->isReadOnly() || !actionManager())
        return notAdded();
    NWActionDirectory *nested = holder->subdirectories().value(0);
    NWMacroAction *macro = holder->actions().value(0);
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
        return notAdded();
    for (const auto &entry : qAsConst(readPaths)) {
        if (entry.first)
            folder->updateNestedMacroActionPath(entry.second, entry.first->fullPath());
    }
    selectItemsInLibraryBrowser(items);
    return FileOpenOutcome::done();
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
