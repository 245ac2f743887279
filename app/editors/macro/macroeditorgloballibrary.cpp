// Copies between the libraries: quick copies into the project library (one
// undo step) and into the global library on disk, copies into any folder,
// and global items moved to the Trash. Disk writes are not undoable; they
// stage everything beside the target first and replace nothing unless the
// new files were written.

#include "qtmacroeditorwindow.h"
#include "ui_qtmacroeditorwindow.h"

#include "deepcopy.h"
#include "dialogresponder.h"
#include "entityfiles.h"
#include "geometryhelpers.h"
#include "librarylookup.h"
#include "nwactiondirectory.h"
#include "nwfilesystemactiondirectory.h"
#include "nwfilesystemmacroaction.h"
#include "nwproject.h"
#include "platform.h"
#include "qmacroactionlibrarymodel.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

enum SortingFlags { FoldersFirstByName = 3 };

bool existsOrIsLink(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Whether the path, links resolved, lies inside the folder (itself resolved).
bool liesInside(const QString &path, const QString &canonicalFolder)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonical.isEmpty() && !canonicalFolder.isEmpty()
        && canonical.startsWith(canonicalFolder + QLatin1Char('/'));
}

// Writes the items into a directory that exists and is new: folders as
// directories, macros as macro files. What fails is named in `problems`.
void writeItemsIntoNewDirectory(const QString &directory, const NWAbstractLibraryItemList &items,
                                QStringList &problems)
{
    for (NWAbstractLibraryItem *item : items) {
        const QString target = QDir(directory).filePath(item->fileName());
        if (auto *folder = qobject_cast<NWActionDirectory *>(item)) {
            if (!QDir().mkdir(target)) {
                problems.append(QtMacroEditorWindow::tr("The folder \"%1\" could not be created.").arg(item->name()));
                continue;
            }
            writeItemsIntoNewDirectory(target, folder->allItems(FoldersFirstByName), problems);
        } else if (auto *macro = qobject_cast<NWMacroAction *>(item)) {
            // Without trailer lines: the file says how long it is instead.
            const NWDataError error = saveObjectToFileWithListSizes(target, macro);
            if (error != NoError)
                problems.append(QtMacroEditorWindow::tr("The macro \"%1\" could not be written: %2")
                                    .arg(item->name(), dataErrorName(error)));
        }
    }
}

// Where an item of a disk library is: the file or directory it was read
// from, which need not be its name in file-name form.
QString onDiskPath(NWAbstractLibraryItem *item)
{
    if (auto *macro = qobject_cast<NWFilesystemMacroAction *>(item))
        return macro->filesystemPath();
    if (auto *folder = qobject_cast<NWFilesystemActionDirectory *>(item))
        return folder->filesystemDirectory();
    return QString();
}

// Whether a path, of which only a part may exist yet, stays in the folder:
// its deepest existing ancestor, links resolved, is the folder or lies in it.
bool staysInside(QString path, const QString &folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    while (!existsOrIsLink(path)) {
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            return false;
        path = parent;
    }
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonicalFolder.isEmpty() && (canonical == canonicalFolder || liesInside(path, canonicalFolder));
}

} // namespace

bool QtMacroEditorWindow::writeLibraryItemsToDisk(const QString &path, const NWAbstractLibraryItemList &items)
{
    QStringList problems;
    auto report = [this, &problems] {
        if (problems.isEmpty())
            return true;
        ApplicationManager::get()->displayErrorDialog(
            tr("Error Copying Library Items"),
            tr("The library items could not all be written:\n\n%1").arg(problems.join(QLatin1Char('\n'))),
            QMessageBox::Warning);
        return false;
    };
    if (!QDir().mkpath(path)) {
        problems.append(tr("The folder \"%1\" could not be created.").arg(path));
        return report();
    }
    const QString folder = QFileInfo(path).canonicalFilePath();
    // Every target must stay in the folder, also through a link of the same
    // name, before anything is written or trashed.
    QStringList targets;
    for (NWAbstractLibraryItem *item : items) {
        const QString target = QDir(folder).filePath(item->fileName());
        if (existsOrIsLink(target) && !liesInside(target, folder))
            problems.append(tr("\"%1\" leads outside the folder \"%2\".").arg(target, folder));
        targets.append(target);
    }
    if (!problems.isEmpty())
        return report();

    // Everything new is written beside the targets first.
    QTemporaryDir staging(QDir(folder).filePath(QStringLiteral(".quintaro-copy-XXXXXX")));
    if (!staging.isValid()) {
        problems.append(tr("The folder \"%1\" cannot be written to.").arg(folder));
        return report();
    }
    writeItemsIntoNewDirectory(staging.path(), items, problems);
    if (!problems.isEmpty())
        return report();

    QStringList replaced;
    for (const QString &target : qAsConst(targets)) {
        if (existsOrIsLink(target) && !replaced.contains(target))
            replaced.append(target);
    }
    if (!replaced.isEmpty())
        moveToTrash(replaced);
    for (int i = 0; i < items.size(); ++i) {
        const QString &target = targets.at(i);
        const QString staged = QDir(staging.path()).filePath(items.at(i)->fileName());
        // Two items of one file name: the later one was written last.
        if (!existsOrIsLink(staged))
            continue;
        if (existsOrIsLink(target)) {
            problems.append(tr("\"%1\" could not be moved to the Trash.").arg(target));
            continue;
        }
        if (!QDir().rename(staged, target))
            problems.append(tr("\"%1\" could not be written.").arg(target));
    }
    return report();
}

bool QtMacroEditorWindow::libraryPathBelowRoot(NWAbstractLibraryItem *item, QStringList &path) const
{
    NWActionDirectory *folder = item ? item->parentDirectory() : nullptr;
    if (!folder)
        return false;
    path = folder->fullPath().mid(1);
    return true;
}

void QtMacroEditorWindow::copySelectedLibraryItemsToProjectLibraryWithSamePath()
{
    const NWAbstractLibraryItemList items = selectedLibraryItems();
    const NWProjectSharedPtr project = currentProject();
    QStringList path;
    if (items.isEmpty() || items.contains(nullptr) || !project || project->isReadOnly() || !actionManager()
        || !libraryPathBelowRoot(items.constFirst(), path))
        return;
    NWAbstractLibraryItemList copies;
    deepCopyStructure(&items, &copies, false, nullptr);
    if (copies.isEmpty())
        return;
    if (libraryModel->insertItems(copies, project->actionLibrary(), path, tr("Copy Library Items")))
        selectItemInLibraryBrowser(copies.constFirst()->parentDirectory());
    else
        qDeleteAll(copies);
}

void QtMacroEditorWindow::copySelectedLibraryItemsToGlobalLibraryWithSamePath()
{
    const NWAbstractLibraryItemList items = selectedLibraryItems();
    QStringList path;
    if (items.isEmpty() || !currentProject() || !libraryPathBelowRoot(items.constFirst(), path))
        return;
    for (QString &name : path)
        name = sanitizeFileName(name);
    const QString library = NWFilesystemActionDirectory::globalActionLibraryPath();
    const QString savePath = joinPaths(library, path);
    QDir().mkpath(library);
    // A linked folder of the global library must not carry the copy out of it.
    if (!staysInside(savePath, library)) {
        ApplicationManager::get()->displayErrorDialog(
            tr("Error Copying Library Items"),
            tr("The folder \"%1\" lies outside the global library.").arg(savePath), QMessageBox::Warning);
        return;
    }
    copySelectedLibraryItemsToGlobalLibraryAtPath(savePath);
}

void QtMacroEditorWindow::copySelectedLibraryItemsToGlobalLibrary()
{
    if (selectedLibraryItems().isEmpty() || rootLibraryItemsSelected())
        return;
    const QString directory = askFilePath(DialogRequest::OpenDirectory, this, tr("Select a folder"),
                                          NWFilesystemActionDirectory::globalActionLibraryPath());
    if (!directory.isEmpty())
        copySelectedLibraryItemsToGlobalLibraryAtPath(directory);
}

void QtMacroEditorWindow::copySelectedLibraryItemsToGlobalLibraryAtPath(const QString &savePath)
{
    const NWAbstractLibraryItemList items = selectedLibraryItems();
    if (items.isEmpty() || items.contains(nullptr) || rootLibraryItemsSelected())
        return;
    const LibraryItemsGuard asked(items);
    if (QFileInfo::exists(savePath) && !checkForAndHandleConflictingFileNames(items, savePath))
        return;
    // Their project may have closed while the question showed.
    if (asked.allAlive())
        writeLibraryItemsToDisk(savePath, items);
}

void QtMacroEditorWindow::queryMoveSelectedGlobalLibraryItemsToTrash()
{
    const NWAbstractLibraryItemList items = selectedLibraryItems();
    if (items.isEmpty() || items.contains(nullptr) || !librarySelectionIsInGlobalLibrary())
        return;
    auto *folder = qobject_cast<NWFilesystemActionDirectory *>(items.constFirst()->parentDirectory());
    if (!folder)
        return;
    // The question runs an event loop, in which the library may be read
    // again from disk (and these items deleted): only names and paths are
    // kept across it.
    const QStringList folderPath = folder->fullPath();
    QStringList names;
    QStringList onDisk;
    for (NWAbstractLibraryItem *item : items) {
        names.append(item->name());
        onDisk.append(onDiskPath(item));
    }
    DialogRequest request;
    request.icon = QMessageBox::Warning;
    request.windowTitle = tr("Quintaro");
    request.title = tr("<b>Move to trash?</b>");
    request.text = QStringLiteral("<p>")
        + (items.size() == 1 ? tr("Are you sure you want to move the following global library item to the trash:")
                             : tr("Are you sure you want to move the following global library items to the trash:"))
        + QStringLiteral("</p><p>") + names.join(QStringLiteral("<br />")) + QStringLiteral("</p><p><b>")
        + tr("This cannot be undone. Other projects that use any removed macros will be affected.")
        + QStringLiteral("</b></p>");
    request.buttonList = {{tr("Remove"), QMessageBox::AcceptRole}, {tr("Cancel"), QMessageBox::RejectRole}};
    request.defaultIndex = 1;
    request.parent = this;
    if (askDialog(request).role != QMessageBox::AcceptRole)
        return;

    // The entries as they are on disk, and only inside the global library.
    const QString library = QFileInfo(NWFilesystemActionDirectory::globalActionLibraryPath()).canonicalFilePath();
    QStringList paths;
    QStringList refused;
    for (int i = 0; i < onDisk.size(); ++i) {
        const QString &path = onDisk.at(i);
        if (path.isEmpty() || !existsOrIsLink(path) || !liesInside(path, library))
            refused.append(names.at(i));
        else
            paths.append(path);
    }
    if (!paths.isEmpty() && !moveToTrash(paths)) {
        for (const QString &path : qAsConst(paths)) {
            if (existsOrIsLink(path))
                refused.append(QFileInfo(path).fileName());
        }
    }
    if (!refused.isEmpty())
        ApplicationManager::get()->displayErrorDialog(
            tr("Error Moving to Trash"),
            tr("The following items could not be moved to the trash:\n\n%1").arg(refused.join(QLatin1Char('\n'))),
            QMessageBox::Warning);
    if (NWAbstractLibraryItem *shown = libraryItemAtPath(folderPath, currentProject(), true))
        selectItemInLibraryBrowser(shown);
    reloadFilesystemLibraryItems();
}

void QtMacroEditorWindow::reloadFilesystemLibraryItems()
{
    QList<QStringList> paths;
    for (NWAbstractLibraryItem *item : selectedLibraryItems()) {
        if (item)
            paths.append(item->fullPath());
    }
    ui->libraryColumnView->reset();
    NWFilesystemActionDirectory::globalActionLibrary()->clearCache();
    NWAbstractLibraryItemList found;
    for (const QStringList &path : qAsConst(paths)) {
        if (NWAbstractLibraryItem *item = libraryItemAtPath(path, currentProject(), true))
            found.append(item);
    }
    selectItemsInLibraryBrowser(found);
    ui->libraryColumnView->setFocus();
}
