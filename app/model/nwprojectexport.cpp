// Export of a self-contained project copy, and backups of the project file.

#include "nwproject.h"

#include "entityfiles.h"
#include "geometryhelpers.h"
#include "nwaction.h"
#include "nwactiondirectory.h"
#include "nwactionoptions.h"
#include "nwfilesystemactiondirectory.h"
#include "nwmacroaction.h"
#include "nwmenuitemaction.h"
#include "platform.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QScopedPointer>

// Replaces the first element, the library root, with a translated title. The result is for showing
// to the user, as in the failure list; it cannot be used to look the macro up again.
QString NWProject::globalMacroDisplayPath(const QStringList &globalPath)
{
    return joinPaths(tr("Global Macros"), globalPath.mid(1));
}

// The holders of a macro reference store it in different ways, so each caller passes its own
// setter. References outside the global library are left alone. If the macro cannot be copied, the
// holder keeps its old path and the macro is listed in failedFiles, which later stops
// exportProject from saving.
void NWProject::exportGlobalMacroReference(const QStringList &path, QSet<QString> &failedFiles,
                                           const std::function<void(const QStringList &)> &setPath)
{
    if (!NWActionDirectory::pathIsInGlobalLibrary(path))
        return;
    const QStringList exported = copyGlobalMacroAndReturnExportedPath(path);
    if (exported.isEmpty())
        failedFiles.insert(globalMacroDisplayPath(path));
    else
        setPath(exported);
}

// Works on a temporary copy, so the open project keeps its own references, images and positions.
// Failures are collected instead of ending the export at once, which gives the caller the full
// list. The project file comes last and is written only if nothing failed; after a failure the
// folder and the files copied so far stay on disk.
NWDataError NWProject::exportProject(const QString &parentDirectory, const QString &name, ExportOptions options,
                                     QSet<QString> &failedFiles, QSet<QString> &nonRelativeFiles) const
{
    failedFiles.clear();
    nonRelativeFiles.clear();
    const QDir parent(parentDirectory);
    const QString folder = parent.filePath(name);
    // The folder must be a direct child of the parent directory.
    const bool nameUsable = !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
                            && name != QLatin1String("..");
    // mkdir also returns false for a folder that already exists, so an existing one is accepted
    // only with UseExistingFolder and if it really is a directory. The name is tested first, so
    // that nothing is created for a name such as "..".
    if (!nameUsable
        || (!parent.mkdir(name) && !(options.testFlag(UseExistingFolder) && QFileInfo(folder).isDir()))) {
        failedFiles.insert(folder);
        return AccessDenied;
    }
    const QDir exportDirectory(folder);

    // The copy carries the original's path until just before the save. The scoped pointer deletes
    // it on each return below.
    QScopedPointer<NWProject> copy(new NWProject(filePath));
    duplicateQuintaroEntities(this, copy.data(), true);
    const bool exportGlobalMacros = options.testFlag(ExportGlobalMacros);
    const bool embedImages = options.testFlag(EmbedImages);

    NWMacroActionList macros;
    if (copy->m_actionLibrary)
        copy->m_actionLibrary->recursivelyGetMacroActions(macros);
    // Exporting a nested global macro adds to the copy's library while this loop runs. The loop
    // walks a list gathered beforehand, so the additions do not disturb it.
    for (NWMacroAction *macro : qAsConst(macros)) {
        for (NWAction *action : macro->actions()) {
            if (!action)
                continue;
            if (action->hasActionIcon()) {
                // The result of maybeExportProjectFile can be ignored here and below, because it
                // records its failures in failedFiles itself.
                if (embedImages)
                    action->convertActionIconToEmbedded(failedFiles);
                else
                    maybeExportProjectFile(action->options()->getOption(QStringLiteral("iconPath")).toString(),
                                           exportDirectory, failedFiles, nonRelativeFiles);
            }
            if (exportGlobalMacros && action->isNestedMacro()) {
                NWActionOptions *actionOptions = action->options();
                // Called on the copy because it adds macros to the library of the object it is
                // called on. The setter runs before the call returns, so capturing the plain
                // options pointer is enough.
                copy->exportGlobalMacroReference(
                    actionOptions->getOption(QStringLiteral("macroActionPath")).toStringList(), failedFiles,
                    [actionOptions](const QStringList &path) {
                        actionOptions->setOption(QStringLiteral("macroActionPath"), path);
                    });
            }
        }
    }

    for (NWMenu *menu : copy->m_menus) {
        if (!menu)
            continue;
        if (embedImages)
            menu->convertImagesToEmbedded(failedFiles);
        else if (menu->hasDesktopIconIcon())
            maybeExportProjectFile(menu->desktopIconIconPath(), exportDirectory, failedFiles, nonRelativeFiles);
        for (NWMenuItem *item : menu->menuItems()) {
            if (!item)
                continue;
            if (embedImages) {
                item->convertImagesToEmbedded(failedFiles);
            } else {
                if (item->hasIcon())
                    maybeExportProjectFile(item->iconPath(), exportDirectory, failedFiles, nonRelativeFiles);
                if (item->hasBackgroundImage())
                    maybeExportProjectFile(item->backgroundImagePath(), exportDirectory, failedFiles,
                                           nonRelativeFiles);
                if (item->hasBackgroundPressedImage())
                    maybeExportProjectFile(item->backgroundPressedImagePath(), exportDirectory, failedFiles,
                                           nonRelativeFiles);
            }
            // This only moves on to the next item; the position reset after the item loop still
            // runs for the menu.
            if (!exportGlobalMacros)
                continue;
            for (NWMenuItemAction *click : item->allMenuItemActions()) {
                if (click && click->isMacroAction())
                    copy->exportGlobalMacroReference(click->macroPath(), failedFiles,
                                                     [click](const QStringList &path) { click->setMacroPath(path); });
            }
        }
        if (options.testFlag(ResetLastPositions)) {
            menu->clearLastPosition();
            menu->clearDesktopIconLastPosition();
        }
    }

    if (exportGlobalMacros) {
        for (NWHotkeyAction *hotkey : copy->m_hotkeys) {
            if (hotkey)
                copy->exportGlobalMacroReference(hotkey->macroPath(), failedFiles,
                                                 [hotkey](const QStringList &path) { hotkey->setMacroPath(path); });
        }
    }

    // Gathered anew, because the steps above may have added global macros to the copy's library,
    // and files named in their options have to be handled too.
    macros.clear();
    if (copy->m_actionLibrary)
        copy->m_actionLibrary->recursivelyGetMacroActions(macros);
    for (NWMacroAction *macro : qAsConst(macros)) {
        for (NWAction *action : macro->actions()) {
            if (!action || !action->options())
                continue;
            for (const QString &option : action->options()->optionsReferencingFiles()) {
                const QString value = action->options()->getOption(option).toString();
                if (!value.isEmpty())
                    maybeExportProjectFile(value, exportDirectory, failedFiles, nonRelativeFiles);
            }
        }
    }

    // Paths in nonRelativeFiles do not count as failures: the export goes on, and it is up to the
    // caller to report them.
    if (!failedFiles.isEmpty())
        return FileNotFound;
    // save() takes no path, so the copy has to be pointed at the export folder first. The name
    // "Desk" gives Desk/Desk.qnproj.
    copy->setPath(exportDirectory.filePath(name + projectFileSuffix));
    return copy->save();
}

// True means that nothing went wrong, not that a file was copied: empty, built-in and non-relative
// paths also return true. False is returned for a missing source or a failed copy, and the source
// is then in failedFiles.
bool NWProject::maybeExportProjectFile(const QString &path, const QDir &exportDirectory, QSet<QString> &failedFiles,
                                       QSet<QString> &nonRelativeFiles) const
{
    if (path.isEmpty() || isProjectPathBuiltIn(path))
        return true;
    // Absolute and home-relative paths stay as they are in the exported project, so they only work
    // where the same file exists. They are listed for the caller instead of being copied.
    if (QDir::isAbsolutePath(path) || path.startsWith(QLatin1String("~/")) || path.startsWith(QLatin1String("~\\"))) {
        nonRelativeFiles.insert(path);
        return true;
    }
    const QString directory = projectDirectory();
    const QString source = QDir(directory).filePath(path);
    if (!QFileInfo::exists(source)) {
        qWarning() << "Could not export non-existent project file:" << source;
        failedFiles.insert(source);
        return false;
    }
    if (!pathIsInsideDirectory(QFileInfo(source).canonicalFilePath(), directory))
        return true;
    // Cleaning resolves ".." in the text of the path, so the check below sees where the file would
    // really land.
    const QString destination = QDir::cleanPath(exportDirectory.filePath(path));
    // A path that reaches inside the project through a detour ("../Proj/x")
    // would land beside the export folder: it is not copied and is listed
    // like a path that is not project-relative.
    if (!pathIsInsideDirectory(destination, exportDirectory.absolutePath())) {
        nonRelativeFiles.insert(path);
        return true;
    }
    // Several buttons may share one image, which is copied once. Without this test the second
    // QFile::copy would fail, as it does not overwrite. In a reused folder, files already there
    // are therefore kept.
    if (QFileInfo::exists(destination))
        return true;
    // The subfolders of the path are created first, since QFile::copy does not create them:
    // "icons/a.png" needs "icons" in the export folder.
    if (!QDir().mkpath(QFileInfo(destination).absolutePath()) || !QFile::copy(source, destination)) {
        qWarning() << "Failed to copy the file:" << source;
        qWarning() << "                     to:" << destination;
        failedFiles.insert(source);
        return false;
    }
    return true;
}

// Returns an empty list on failure, and also for a path without an element after the root.
QStringList NWProject::copyGlobalMacroAndReturnExportedPath(const QStringList &globalPath)
{
    if (!m_actionLibrary || globalPath.size() < 2)
        return QStringList();
    const QStringList newPath =
        m_actionLibrary->fullPath() + QStringList(tr("Exported Global Macros")) + globalPath.mid(1);
    // With the library at "@project", a global path of root, "Audio", "Mute" becomes "@project",
    // "Exported Global Macros", "Audio", "Mute". Leaving out the first and last elements gives the
    // folder below the library: "Exported Global Macros", "Audio".
    NWActionDirectory *folder = m_actionLibrary->recursivelyGetSubdirectoryCreatingIfNecessary(newPath.mid(1, newPath.size() - 2));
    if (!folder)
        return QStringList();
    // A macro referenced from several places is copied once; later references get the path of the
    // first copy.
    if (folder->actionWithName(newPath.last()))
        return newPath;
    const NWActionDirectory *globalLibrary = NWFilesystemActionDirectory::globalActionLibrary();
    // The cast gives null if the path leads to something other than a macro, which then counts as
    // a failure like a missing item.
    const NWMacroAction *global =
        globalLibrary ? qobject_cast<const NWMacroAction *>(globalLibrary->getItemByPath(globalPath.mid(1), true)) : nullptr;
    if (!global)
        return QStringList();
    auto *macro = new NWMacroAction;
    duplicateQuintaroEntities(global, macro, false);
    folder->addItem(macro);
    return newPath;
}

// Copies the file on disk, without unsaved changes, to a name with the current day beside it. The
// stamp goes before the first dot: "desk.v2.qnproj" becomes "desk_", the day, then ".v2.qnproj".
bool NWProject::backupProject() const
{
    const QFileInfo info(filePath);
    const QString folder = info.path();
    const QString suffix = info.completeSuffix();
    const QDate today = QDate::currentDate();
    const QString stem = info.baseName()
                         + QStringLiteral("_%1-%2-%3")
                               .arg(today.year())
                               .arg(today.month(), 2, 10, QLatin1Char('0'))
                               .arg(today.day(), 2, 10, QLatin1Char('0'));
    const QString dottedSuffix = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    QString destination = QDir(folder).filePath(stem + dottedSuffix);
    // QFile::copy does not overwrite, so further backups on the same day get _1, _2 and so on, up
    // to the first free name.
    for (int n = 1; QFileInfo::exists(destination); ++n)
        destination = QDir(folder).filePath(QStringLiteral("%1_%2").arg(stem).arg(n) + dottedSuffix);
    return QFile::copy(filePath, destination);
}

// Unlike backupProject, this stamps to the second, keeps within the file name limit and reports an
// error code. The stamp goes before the last suffix, so "desk.v2.qnproj" keeps "desk.v2" in front.
NWDataError NWProject::createBackup() const
{
    const QFileInfo info(filePath);
    const QDir directory = info.absoluteDir();
    const QString baseName = info.completeBaseName();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hhmmss"));
    const QString suffix = QLatin1Char('.') + info.suffix();
    const int limit = maximumFileNameLength();
    QString destination;
    // A second backup within the same second gets a numbered name.
    for (int n = 0; n < 1000; ++n) {
        const QString tail = QLatin1Char('.') + stamp + (n ? QStringLiteral("_%1").arg(n) : QString()) + suffix;
        // Only the base name is shortened, so stamp, number and suffix stay whole. The tail for
        // ".qnproj" takes 18 + 7 = 25 bytes; with a limit of 255, that leaves 230 bytes for the
        // base name, or 228 with "_1".
        const QString name = truncatedToUtf8Bytes(baseName, limit - tail.toUtf8().size()) + tail;
        destination = directory.filePath(name);
        if (!QFileInfo::exists(destination))
            break;
    }
    // If all the numbered names were taken, destination still names an existing file, and the copy
    // fails here instead of overwriting it.
    if (!QFile::copy(filePath, destination)) {
        qWarning() << "Failed to backup project file to:" << destination;
        return FileCopyError;
    }
    return NoError;
}
