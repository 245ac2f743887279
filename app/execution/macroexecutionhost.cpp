/*
 * Gives running macros their view of the application: projects, macros, menu windows and the
 * magnifier. Callers fetch the host through get(), which prefers an installed one and otherwise
 * uses the default built here, whose methods mostly forward to ApplicationManager. Project lookups
 * and the gathering of menu windows ask for the list of open projects at each call, so nothing is
 * cached between calls. Opening and closing a project hold a BoxesLeaveTheKeyboard object for the
 * length of the call.
 */
#include "macroexecutionhost.h"

#include "applicationmanager.h"
#include "librarylookup.h"
#include "nwprojectidentifier.h"
#include "nwproject.h"
#include "qmagnifierwindow.h"
#include "qmenuwindow.h"


#include <atomic>

namespace {

// Null means that nothing is installed, and get() then falls back to the default host.
std::atomic<MacroExecutionHost *> installedHost{nullptr};

QList<NWProjectSharedPtr> openProjects()
{
    return ApplicationManager::get()->openProjects();
}

} // namespace

MacroExecutionHost *MacroExecutionHost::get()
{
    // Built on the first call and kept until the program exits, so the reference handed out stays
    // good after another host is installed and removed.
    static MacroExecutionHost defaultHost;
    MacroExecutionHost *host = installedHost.load();
    return host ? host : &defaultHost;
}

MacroExecutionHost *MacroExecutionHost::install(MacroExecutionHost *host)
{
    // The exchange swaps and reads in one step, so a caller can put the returned host back later;
    // null comes back when the default was in use.
    return installedHost.exchange(host);
}

NWMacroAction *MacroExecutionHost::macroActionAtPath(const QStringList &path, NWProjectSharedPtr project, bool warn)
{
    return ::macroActionAtPath(path, project ? project : activeProject(), warn);
}

NWProjectSharedPtr MacroExecutionHost::activeProject()
{
    return ApplicationManager::get()->activeProject();
}

NWProjectSharedPtr MacroExecutionHost::openProject(const QString &path, bool setActive, QString *whyNot)
{
    // A macro acts where the user works: its boxes leave that window the
    // keyboard, and the run does not wait for a box that only tells.
    BoxesLeaveTheKeyboard leave;
    return ApplicationManager::get()->openProject(path, setActive, whyNot);
}

NWProjectSharedPtr MacroExecutionHost::projectWithPath(const QString &path)
{
    const QList<NWProjectSharedPtr> projects = openProjects();
    for (const NWProjectSharedPtr &project : projects) {
        if (project->path() == path)
            return project;
    }
    return {};
}

bool MacroExecutionHost::closeProject(const NWProjectWeakPtr &project, int options)
{
    BoxesLeaveTheKeyboard leave;
    return ApplicationManager::get()->closeProject(project, ApplicationManager::CloseProjectOptions(options));
}

NWProjectSharedPtr MacroExecutionHost::projectForProjectIdentifier(const NWProjectIdentifier *identifier,
                                                                   const NWProjectSharedPtr &baseProject,
                                                                   QList<NWProjectSharedPtr> &candidates)
{
    // Cleared before the null check, so a caller never sees candidates left from an earlier
    // lookup.
    candidates.clear();
    if (!identifier)
        return {};
    const QString baseDirectory = baseProject ? baseProject->projectDirectory() : QString();
    return identifier->matchingProjectInList(openProjects(), baseDirectory, candidates);
}

void MacroExecutionHost::selectActionInMacroEditorWindow(const QStringList &macroPath, int actionIndex,
                                                         NWProjectSharedPtr project)
{
    ApplicationManager::get()->selectActionInMacroEditorWindow(macroPath, actionIndex, project);
}

QList<QMenuWindow *> MacroExecutionHost::getMenuWindows()
{
    QList<QMenuWindow *> windows;
    const QList<NWProjectSharedPtr> projects = openProjects();
    for (const NWProjectSharedPtr &project : projects)
        windows += project->getMenuWindows();
    return windows;
}

void MacroExecutionHost::performMenuWindowAction(const QStringList &menus, int kind, NWProjectSharedPtr project,
                                                 QPointer<QMenuWindow> window, bool force)
{
    // Menus opened from a menu take over its persistence.
    const bool persistent = window && window->isPersistentlyInvoked();
    // Hiding needs no project, so this comes before the project check: kind 4 works with a null
    // project and ends here, while kind 7 hides the window and goes on to the same opening as kind
    // 3.
    if (kind == 4 || kind == 7) {
        if (window)
            window->uninvoke(window);
        if (kind == 4)
            return;
    }
    if (!project)
        return;
    switch (kind) {
    case 3:
    case 7:
        project->openMenus(menus, persistent, force, window);
        break;
    case 5:
        project->closeMenus(menus, window);
        break;
    case 6:
        project->toggleMenus(menus, persistent, force, window);
        break;
    default:
        break;
    }
}

QMagnifierWindow *MacroExecutionHost::getMagnifierWindow()
{
    // The cast gives null both when there is no magnifier yet and when the object is of another
    // class.
    return qobject_cast<QMagnifierWindow *>(ApplicationManager::get()->getMagnifierWindow());
}
