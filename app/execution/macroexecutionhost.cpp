#include "macroexecutionhost.h"

#include "applicationmanager.h"
#include "librarylookup.h"
#include "nwprojectidentifier.h"
#include "nwproject.h"
#include "qmenuwindow.h"

#include <QDebug>
#include <QFileInfo>

#include <atomic>

namespace {

std::atomic<MacroExecutionHost *> installedHost{nullptr};

QList<NWProjectSharedPtr> openProjects()
{
    return ApplicationManager::get()->openProjects();
}

} // namespace

MacroExecutionHost *MacroExecutionHost::get()
{
    static MacroExecutionHost defaultHost;
    MacroExecutionHost *host = installedHost.load();
    return host ? host : &defaultHost;
}

MacroExecutionHost *MacroExecutionHost::install(MacroExecutionHost *host)
{
    return installedHost.exchange(host);
}

NWMacroAction *MacroExecutionHost::macroActionAtPath(const QStringList &path, NWProjectSharedPtr project, bool warn)
{
    return ::macroActionAtPath(path, project ? project : activeProject(), warn);
}

NWProjectSharedPtr MacroExecutionHost::activeProject()
{
    const QList<NWProjectSharedPtr> projects = openProjects();
    return projects.isEmpty() ? NWProjectSharedPtr() : projects.first();
}

NWProjectSharedPtr MacroExecutionHost::openProject(const QString &path, bool)
{
    NWProjectSharedPtr project = projectWithPath(path);
    if (!project)
        qWarning() << "Warning: no application core to open the project:" << path;
    return project;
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

bool MacroExecutionHost::closeProject(const NWProjectWeakPtr &project, int)
{
    if (NWProjectSharedPtr open = project.toStrongRef())
        ApplicationManager::get()->removeOpenProject(open.data());
    return true;
}

NWProjectSharedPtr MacroExecutionHost::projectForProjectIdentifier(const NWProjectIdentifier *identifier,
                                                                   const NWProjectSharedPtr &baseProject,
                                                                   QList<NWProjectSharedPtr> &candidates)
{
    candidates.clear();
    if (!identifier)
        return {};
    const QString baseDirectory = baseProject ? baseProject->projectDirectory() : QString();
    return identifier->matchingProjectInList(openProjects(), baseDirectory, candidates);
}

void MacroExecutionHost::selectActionInMacroEditorWindow(const QStringList &macroPath, int actionIndex,
                                                         NWProjectSharedPtr)
{
    qWarning() << "Warning: no macro editor to select action" << actionIndex << "of" << macroPath;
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
