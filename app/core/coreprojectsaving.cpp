// Saving, closing and exporting projects, and the questions about unsaved
// changes.

#include "coreapplicationmanager.h"

#include "editorwindows.h"
#include "menuactionmanager.h"
#include "nwmenu.h"
#include "nwproject.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The roles, not the positions, carry the meaning: Yes saves, No discards and Reject cancels.
// Without the cancel button the callers must still cope with a box closed without a choice.
DialogButtonList saveQuestionButtons(bool disallowCancel)
{
    DialogButtonList buttons = {{QObject::tr("Save"), QMessageBox::YesRole},
                                {QObject::tr("Discard Changes"), QMessageBox::NoRole}};
    if (!disallowCancel)
        buttons.append({QObject::tr("Cancel"), QMessageBox::RejectRole});
    return buttons;
}

// Asks the menus themselves for changes they hold internally, which project->hasUnsavedChanges()
// is not relied on to report. Empty entries in the list are skipped.
bool anyMenuUnsaved(const NWProjectSharedPtr &project)
{
    for (NWMenu *menu : project->menus()) {
        if (menu && menu->anyUnsavedInternalChanges())
            return true;
    }
    return false;
}

} // namespace

// Saves and passes the result to the error dialog function, even when it is NoError. The return
// value lets callers stop when the file was not written.
bool CoreApplicationManager::saveProjectReportingErrors(const NWProjectSharedPtr &project)
{
    const NWDataError error = project->save();
    displayGeneralFileErrorDialog(project->path(), tr("save"), tr("project"), error);
    return error == NoError;
}

void CoreApplicationManager::saveActiveProject()
{
    const NWProjectSharedPtr project = activeProject();
    if (!project)
        return;
    // The backup is tried before the save, while the file can still be in its earlier state. For a
    // project that was not upgraded the second test is never run, so no backup is made.
    if (project->wasUpgraded() && !project->backupProject()) {
        const QMessageBox::StandardButton answer = displayMessageWithOptionToNotShowAgain(
            QMessageBox::Warning, tr("Failed To Backup Project After Upgrade"),
            tr("Quintaro was unable to make a backup of your project as it was before it was upgraded. Do you "
               "still want to save changes to the project?"),
            QStringLiteral("dontShowProjectBackupWarning"), QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // NoButton counts as consent along with Yes; any other answer leaves the project unsaved.
        if (answer != QMessageBox::Yes && answer != QMessageBox::NoButton)
            return;
    }
    saveProjectReportingErrors(project);
    // The state is worked out again rather than set to false, since the save may have failed or
    // other projects may still have changes.
    emit unsavedChangesStateChanged(hasUnsavedChanges());
}

// Projects without changes are not written. A failed save is reported, and the loop goes on with
// the next project.
void CoreApplicationManager::saveAllProjects()
{
    for (const NWProjectSharedPtr &project : openProjects()) {
        if (hasUnsavedChangesForProject(project))
            saveProjectReportingErrors(project);
    }
}

// Changes can sit outside the project object, in open editors, info windows or menus, so each of
// these is asked in turn. Built-in projects and a null pointer count as having none, which also
// keeps them out of saveAllProjects().
bool CoreApplicationManager::hasUnsavedChangesForProject(const NWProjectSharedPtr &project) const
{
    if (!project || project->isBuiltInProject())
        return false;
    EditorWindows *editors = EditorWindows::get();
    // The editor windows are created on demand, so each is asked only if it exists.
    return project->hasUnsavedChanges()
        || (menuEditor && editors->hasUnsavedChangesForProject(menuEditor, project))
        || (macroEditor && editors->hasUnsavedChangesForProject(macroEditor, project))
        || editors->hotkeyEditorHasUnsavedChangesForProject(project) || projectInfoWindowsModified(project)
        || anyMenuUnsaved(project);
}

// The answer for the whole application. The editors are asked without naming a project, so a
// change counts whichever project it belongs to; after that the open projects are gone through
// until one has changes.
bool CoreApplicationManager::hasUnsavedChanges() const
{
    EditorWindows *editors = EditorWindows::get();
    if ((menuEditor && editors->hasUnsavedChanges(menuEditor)) || (macroEditor && editors->hasUnsavedChanges(macroEditor))
        || editors->hotkeyEditorHasUnsavedChanges() || projectInfoWindowsModified(NWProjectSharedPtr()))
        return true;
    for (const NWProjectSharedPtr &project : openProjects()) {
        if ((!project->isBuiltInProject() && project->hasUnsavedChanges()) || anyMenuUnsaved(project))
            return true;
    }
    return false;
}

void CoreApplicationManager::signalUnsavedChangesStateChanged()
{
    emit unsavedChangesStateChanged(hasUnsavedChanges());
}

// Returns true only if the project was closed. It is false for a project that is gone or not in
// the list, and when the question was cancelled or the save failed. Without
// QueryUserToSaveChanges, unsaved changes are dropped without a question.
bool CoreApplicationManager::closeProject(NWProjectWeakPtr weakProject, CloseProjectOptions options)
{
    // The strong reference keeps the object alive through the whole function, even after it has
    // left the list of open projects.
    NWProjectSharedPtr project = weakProject.toStrongRef();
    if (!project || !openProjects().contains(project))
        return false;
    if (options.testFlag(QueryUserToSaveChanges) && !project->isBuiltInProject()
        && hasUnsavedChangesForProject(project)) {
        const QString title = tr("Save changes to the project \"%1\" before closing it?").arg(project->name());
        if (!queryUserToSaveChangesToProject(title, project, options.testFlag(DisallowCancel)))
            return false;
    }
    // The project leaves the list before a successor is picked, or sortedProjects() could hand
    // back the one being closed.
    QList<NWProjectSharedPtr> list = openProjects();
    list.removeAll(project);
    setOpenProjectList(list);
    // The first remaining project by name takes over: closing an active B with C and A still open
    // makes A active. With none left the active project becomes null, and setActiveProject() sends
    // the state signals itself.
    if (project == activeProject()) {
        MenuActionManager::get()->stopRepeatingMacroActionAtNextCycle();
        const QList<NWProjectSharedPtr> remaining = sortedProjects();
        setActiveProject(remaining.isEmpty() ? NWProjectSharedPtr() : remaining.constFirst());
    } else {
        // The active project is not affected here, so setActiveProject() does not run, and the
        // state and the record for the next launch have to be updated by hand.
        emit openProjectStateChanged(true);
        handleProjectsChanged();
    }
    // The project is still held at this point, so receivers can turn the weak pointer into a
    // strong one and clean up what they keep for it.
    emit projectClosed(weakProject);
    // The editors let go of the project's undo histories on projectClosed:
    // only from now on does the answer leave the project's changes out.
    signalUnsavedChangesStateChanged();
    // Drops this function's hold before the menu list is rebuilt. Even if it was the last one, the
    // deleter is deleteLater, so the object goes only when control is back in the event loop.
    project.reset();
    updateMenusMenu();
    return true;
}

// Returns true if the caller may go on. Saving gives the result of the save, so a file that could
// not be written stops the close; discarding always goes on.
bool CoreApplicationManager::queryUserToSaveChangesToProject(const QString &title, const NWProjectSharedPtr &project,
                                                             bool disallowCancel)
{
    const int answer =
        displayQueryDialog(title, QString(), saveQuestionButtons(disallowCancel), 0, QMessageBox::Question);
    if (answer == QMessageBox::YesRole)
        return saveProjectReportingErrors(project);
    if (answer == QMessageBox::NoRole)
        return true;
    // Cancel, or the box closed without a choice: go on only where the
    // question could not be cancelled.
    return disallowCancel;
}

bool CoreApplicationManager::queryUserToSaveChangesToAllProjects(const QString &title, bool disallowCancel)
{
    const int answer =
        displayQueryDialog(title, QString(), saveQuestionButtons(disallowCancel), 0, QMessageBox::Question);
    if (answer == QMessageBox::YesRole) {
        // One failure does not end the loop, so the remaining projects still get saved. If one of
        // two saves fails, the result is false, but true when disallowCancel is set, because the
        // caller then cannot be held back.
        bool allSaved = true;
        for (const NWProjectSharedPtr &project : openProjects()) {
            if (hasUnsavedChangesForProject(project) && !saveProjectReportingErrors(project))
                allSaved = false;
        }
        return allSaved || disallowCancel;
    }
    if (answer == QMessageBox::NoRole)
        return true;
    return disallowCancel;
}

// Sorts a copy, so openProjects() keeps the order of opening, on which other look-ups depend.
// Names are compared by character code, which puts "Zoo" before "apple".
QList<NWProjectSharedPtr> CoreApplicationManager::sortedProjects() const
{
    QList<NWProjectSharedPtr> projects = openProjects();
    std::sort(projects.begin(), projects.end(), [](const NWProjectSharedPtr &a, const NWProjectSharedPtr &b) {
        const QString nameA = a->name();
        const QString nameB = b->name();
        if (nameA != nameB)
            return nameA < nameB;
        // Projects with equal names are ordered by path, so the result does not depend on the
        // order in which they were opened.
        return a->path() < b->path();
    });
    return projects;
}

// Keeps the order of sortedProjects() and leaves out built-in projects, which
// hasUnsavedChangesForProject() never reports.
QList<NWProjectSharedPtr> CoreApplicationManager::sortedOpenProjectsWithUnsavedChanges() const
{
    QList<NWProjectSharedPtr> unsaved;
    for (const NWProjectSharedPtr &project : sortedProjects()) {
        if (hasUnsavedChangesForProject(project))
            unsaved.append(project);
    }
    return unsaved;
}

void CoreApplicationManager::closeNonPersistentMenus()
{
    for (const NWProjectSharedPtr &project : openProjects())
        project->closeNonPersistentMenus();
}

// Asks for the target and the options, warns about global macros left behind, refuses a target
// that exists, and then exports. Nothing is written before exportProject() is called, so each
// earlier return leaves the disk unchanged.
void CoreApplicationManager::exportProject()
{
    const NWProjectSharedPtr project = activeProject();
    if (!project)
        return;
    DialogRequest panel;
    panel.kind = DialogRequest::SaveFile;
    panel.title = tr("Export project as:");
    panel.directory = getFileBrowserDirectory(ExportDestinations);
    // The order of these boxes is a contract with the reply, which is read back by index below: 0
    // for global macros, 1 for images and 2 for positions. Change both places together.
    panel.checkBoxes = QStringList{tr("Export global macros"), tr("Embed custom icons and backgrounds"),
                        tr("Reset last positions of menus and desktop icons")};
    panel.checked = {true, true, true};
    const DialogReply chosen = askDialog(panel);
    const QString path = chosen.text;
    if (path.isEmpty())
        return;
    // The folder is remembered as soon as a path is chosen, even if one of the later checks stops
    // the export.
    updateFileBrowserDirectoryWithFilePath(path, ExportDestinations);
    // A reply without a value for a box counts as ticked, matching the state in which the boxes
    // are offered.
    const bool exportGlobalMacros = chosen.checked.value(0, true);
    const bool embedImages = chosen.checked.value(1, true);
    const bool resetPositions = chosen.checked.value(2, true);

    // The question comes up only if the choice has an effect, that is, when the project really
    // refers to global macros.
    if (!exportGlobalMacros && project->referencesGlobalMacros()) {
        const int answer = displayQueryDialogWithOptionToNotAskAgain(
            tr("The project you are exporting uses global macros. Are you sure you want to export the project with "
               "these settings?"),
            tr("When 'Export Global Macros' is unchecked, any buttons, hotkeys, or macros that reference a global "
               "macro will not work on a system that does not have those same global macros in its global macro "
               "library.\n\nIn order to ensure that an exported project can be fully utilized on any system, "
               "consider either:\na) using the 'Export Global Macros' feature, or\nb) copying any global macros "
               "into the project's macro library first and editing any buttons, hotkeys, or macros that reference "
               "them so that they use the project macros instead."),
            {{tr("Export Project"), QMessageBox::YesRole}, {tr("Cancel"), QMessageBox::NoRole}}, 0,
            tr("Don't ask again and always export project"), QStringLiteral("dontShowGlobalMacroWarning"),
            QMessageBox::YesRole, QMessageBox::Warning);
        if (answer != QMessageBox::YesRole)
            return;
    }

    const QFileInfo target(path);
    // The export takes the parent folder and the new name separately: "/x/Demo" gives "/x" and
    // "Demo".
    const QString directory = target.absolutePath();
    const QString fileName = target.fileName();
    // An existing file or folder is never merged into or replaced; the user has to start again
    // with another name.
    if (target.exists()) {
        displayErrorDialog(tr("Cannot export the current project as \"%1\" to that folder.").arg(fileName),
                           tr("The specified location already contains a file or folder named \"%1\".").arg(fileName),
                           QMessageBox::Warning);
        return;
    }
    NWProject::ExportOptions options;
    if (exportGlobalMacros)
        options |= NWProject::ExportGlobalMacros;
    if (embedImages)
        options |= NWProject::EmbedImages;
    if (resetPositions)
        options |= NWProject::ResetLastPositions;
    // Both sets are filled by the export but mean different things: failedFiles explains a
    // failure, while absolutePathFiles is only a warning after success.
    QSet<QString> failedFiles;
    QSet<QString> absolutePathFiles;
    const NWDataError error = project->exportProject(directory, fileName, options, failedFiles, absolutePathFiles);
    // A list of failed files says more than the error code, so it is shown in place of the general
    // box whenever there is one.
    if (error != NoError) {
        if (!failedFiles.isEmpty())
            displayErrorDialog(tr("Error Exporting Project"),
                               tr("Errors occurred while exporting the project. The following files did not export "
                                  "because they could not be found or read:\n\n%1")
                                   .arg(failedFiles.values().join(QStringLiteral("\n\n"))),
                               QMessageBox::Warning);
        else
            displayGeneralFileErrorDialog(target.absoluteFilePath(), tr("export"), tr("project"), error);
        return;
    }
    // Reached only after a successful export: the new copy exists, but it still points at these
    // files in their old places.
    if (!absolutePathFiles.isEmpty())
        displayErrorDialog(tr("Warning: project uses files with absolute paths"),
                           tr("The following files are used by the project but were not exported as they were not "
                              "specified with project-relative paths:\n\n%1\n\nIn order for the menus and macros in "
                              "the exported project to work correctly, make sure these files are available at the "
                              "paths listed above.")
                               .arg(absolutePathFiles.values().join(QLatin1Char('\n'))),
                           QMessageBox::Warning);
}

void CoreApplicationManager::openProjectInfo()
{
    // With no active project this passes a null pointer, which the function below ignores.
    openProjectInfoForProject(activeProject());
}

void CoreApplicationManager::openProjectInfoForProject(NWProjectSharedPtr project)
{
    if (project)
        showProjectInfoWindow(project);
}
