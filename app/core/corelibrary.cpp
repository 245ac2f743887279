// The macro libraries, the menu windows of all projects and the way to the
// editor that edits an item.

#include "coreapplicationmanager.h"

#include "editorwindows.h"
#include "librarylookup.h"
#include "nwactiondirectory.h"
#include "nwfilesystemactiondirectory.h"
#include "nwmacroaction.h"
#include "nwmenu.h"
#include "nwproject.h"
#include "eventmonitor.h"
#include "qmenuwindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>

// Ties the open projects to the macro libraries, menu windows and editor windows. Library look-ups
// pass through to free functions, while the macro menus are filled in one shared helper that the
// createMacroActionMenu overloads reach with different arguments. The menu window queries walk
// openProjects(), so they cover projects that are not active. Navigation to an editor follows a
// fixed order: make the item's project active where needed, show the editor, then select in it.
// The active project is the shared state, as it decides whose macros a menu lists and whether
// navigation must switch first.
NWAbstractLibraryItem *CoreApplicationManager::libraryItemAtPath(const QStringList &path,
                                                                 const NWProjectSharedPtr &project,
                                                                 bool logging) const
{
    // The leading :: picks the free function. Without it the name would resolve to this member and
    // call itself without end.
    return ::libraryItemAtPath(path, project, logging);
}

NWMacroAction *CoreApplicationManager::macroActionAtPath(const QStringList &path, const NWProjectSharedPtr &project,
                                                         bool logging) const
{
    return ::macroActionAtPath(path, project, logging);
}

namespace {

// The entries of the three libraries, with `project`'s macros as the
// project's.
void fillMacroActionMenu(QMenu *menu, NWProject *project, QObject *receiver, const char *member,
                         const CoreApplicationManager::ActionCallback &callback,
                         const CoreApplicationManager::MenuFactory &factory)
{
    // The array order is the menu order. The titles name CoreApplicationManager::tr explicitly
    // because this is a free function and the translations are looked up under that class.
    const struct
    {
        QString title;
        const NWActionDirectory *root;
    } libraries[] = {
        {CoreApplicationManager::tr("Built-in Macros"), NWFilesystemActionDirectory::builtinActionLibrary()},
        {CoreApplicationManager::tr("Global Macros"), NWFilesystemActionDirectory::globalActionLibrary()},
        {CoreApplicationManager::tr("Project Macros"), projectActionLibrary(project)},
    };
    for (const auto &library : libraries) {
        // The title is added before the root is checked, so a library without a root still shows
        // as an entry with no submenu. The loop then ends: with a null project library, the
        // built-in and global submenus are already complete.
        QAction *entry = menu->addAction(library.title);
        if (!library.root)
            break;
        // The factory gets the outer menu as parent, which matters for lifetime because
        // QAction::setMenu does not take ownership of the submenu.
        QMenu *submenu = factory(menu);
        // The cast to NWAbstractLibraryItem * fixes the type stored in the variant, so readers
        // must ask for exactly that pointer type. The entry only refers to the library root and
        // does not own it.
        entry->setProperty("libraryItem",
                           QVariant::fromValue(static_cast<NWAbstractLibraryItem *>(
                               const_cast<NWActionDirectory *>(library.root))));
        library.root->createMacroActionMenu(submenu, receiver, member, callback, factory, 3);
        entry->setMenu(submenu);
    }
}

} // namespace

void CoreApplicationManager::createMacroActionMenu(QMenu *menu, QObject *receiver, const char *member,
                                                   const ActionCallback &callback, const MenuFactory &factory)
{
    // With no active project this passes a null project on to projectActionLibrary().
    fillMacroActionMenu(menu, activeProject().data(), receiver, member, callback, factory);
}

void CoreApplicationManager::createMacroActionMenu(QMenu *menu, QObject *receiver, const char *member,
                                                   const MenuFactory &factory)
{
    // An empty callback marks the receiver and member as the route for a picked entry; the
    // callback overload below does the reverse with a null receiver and member.
    createMacroActionMenu(menu, receiver, member, ActionCallback(), factory);
}

void CoreApplicationManager::createMacroActionMenu(QMenu *menu, const ActionCallback &callback,
                                                   const MenuFactory &factory)
{
    createMacroActionMenu(menu, nullptr, nullptr, callback, factory);
}

void CoreApplicationManager::createMacroActionMenu(QMenu *menu, const NWProjectSharedPtr &project,
                                                   const ActionCallback &callback, const MenuFactory &factory)
{
    // Goes straight to the helper, since the other overloads would put the active project in place
    // of the given one.
    fillMacroActionMenu(menu, project.data(), nullptr, nullptr, callback, factory);
}

// Falls back to the home folder when no project is active. A project path that is a folder is
// returned itself, otherwise its parent is: /work/show/a.xyz gives /work/show. A path that does
// not exist counts as a file here.
QString CoreApplicationManager::getActiveProjectRoot() const
{
    const NWProjectSharedPtr project = activeProject();
    if (!project)
        return QDir::homePath();
    const QFileInfo info(project->path());
    return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

void CoreApplicationManager::closeAllMenus()
{
    for (const NWProjectSharedPtr &project : openProjects()) {
        for (NWMenu *menu : project->menus()) {
            if (!menu)
                continue;
            // Menus are matched to their windows by name, and a menu for which no window is
            // returned is skipped.
            if (QMenuWindow *window = project->getMenuWindow(menu->menuName()))
                window->uninvoke(nullptr);
        }
    }
}

QList<QMenuWindow *> CoreApplicationManager::getVisibleMenuWindows() const
{
    QList<QMenuWindow *> windows;
    for (const NWProjectSharedPtr &project : openProjects())
        windows += project->getVisibleMenuWindows();
    return windows;
}

QList<QMenuWindow *> CoreApplicationManager::getMenuWindows() const
{
    QList<QMenuWindow *> windows;
    for (const NWProjectSharedPtr &project : openProjects())
        windows += project->getMenuWindows();
    return windows;
}

// The raw pointers keep no project alive, so use the list at once and do not store it across a
// project's closing.
QList<NWProject *> CoreApplicationManager::openProjectsList() const
{
    QList<NWProject *> list;
    for (const NWProjectSharedPtr &project : openProjects())
        list.append(project.data());
    return list;
}

bool CoreApplicationManager::anyOpenMenuWindows() const
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && !qobject_cast<QMenuWindow *>(widget))
            return true;
    }
    return false;
}

// A persistent menu leaves the hiding state as it was, so hiding stays on if a non-persistent menu
// had already switched it on.
void CoreApplicationManager::menuWindowWasOpened(bool persistent)
{
    if (!persistent)
        setHidingMenusEnabled(true);
    else
        refreshMenuAreas();
}

void CoreApplicationManager::menuWindowWillClose()
{
    if (anyOpenMenuWindows())
        return;
    // The closing window is no longer invoked; another one that was opened
    // non-persistently still closes with a click outside it.
    const QList<QMenuWindow *> windows = getMenuWindows();
    // getMenuWindows() is not limited to visible windows, hence the isInvoked() test. If one
    // persistent and one non-persistent menu remain invoked, hiding stays on; if only persistent
    // ones remain, it goes off.
    const bool nonPersistentOpen = std::any_of(windows.cbegin(), windows.cend(), [](const QMenuWindow *window) {
        return window && window->isInvoked() && !window->isPersistentlyInvoked();
    });
    if (!nonPersistentOpen)
        setHidingMenusEnabled(false);
}

// Switches without asking the user. On false the error box has been shown and the active project
// is unchanged, so callers just return.
bool CoreApplicationManager::switchToProjectForNavigation(const NWProjectSharedPtr &project, const QString &title,
                                                          const QString &text)
{
    if (!openProjects().contains(project)) {
        displayErrorDialog(title, text, QMessageBox::Warning);
        return false;
    }
    setActiveProject(project);
    return true;
}

void CoreApplicationManager::selectMacroActionInMacroEditorWindow(const QStringList &path,
                                                                  NWProjectSharedPtr project)
{
    // The order of the tests matters: a path outside the project library never switches projects,
    // whatever `project` is, and the switch with its possible error box is reached only when the
    // project differs from the active one.
    if (NWActionDirectory::pathIsInProjectLibrary(path) && project != activeProject()
        && !switchToProjectForNavigation(project, tr("Cannot Select Macro"),
                                         tr("The project containing the macro is not open.")))
        return;
    showMacroEditorWindow();
    // macroEditor is a QPointer that is null while no editor exists, so it is tested only after
    // the call that shows the window.
    if (macroEditor)
        EditorWindows::get()->selectLibraryItem(macroEditor, path);
}

void CoreApplicationManager::selectActionInMacroEditorWindow(const QStringList &path, int actionIndex,
                                                             NWProjectSharedPtr project)
{
    if (NWActionDirectory::pathIsInProjectLibrary(path) && project != activeProject()
        && !switchToProjectForNavigation(project, tr("Cannot Select Action"),
                                         tr("The project containing the action is not open.")))
        return;
    showMacroEditorWindow();
    // The index is handed on unchecked; nothing here compares it with the number of actions at the
    // path.
    if (macroEditor)
        EditorWindows::get()->selectAction(macroEditor, path, actionIndex);
}

void CoreApplicationManager::selectMenuInMenuEditorWindow(const QString &menuName, NWProjectSharedPtr project)
{
    // Unlike the macro paths, a menu name carries no library, so every project other than the
    // active one needs the switch.
    if (project != activeProject()
        && !switchToProjectForNavigation(project, tr("Cannot Select Button"),
                                         tr("The project containing the button is not open.")))
        return;
    showMenuEditorWindow();
    if (menuEditor)
        EditorWindows::get()->setCurrentMenu(menuEditor, menuName);
}

void CoreApplicationManager::selectButtonInMenuEditorWindow(const QString &menuName, int buttonIndex,
                                                            NWProjectSharedPtr project)
{
    // The switch comes before the editor is shown because only the menu name and index are passed
    // on, not the project they belong to.
    if (project != activeProject()
        && !switchToProjectForNavigation(project, tr("Cannot Select Button"),
                                         tr("The project containing the button is not open.")))
        return;
    showMenuEditorWindow();
    if (menuEditor)
        EditorWindows::get()->selectMenuButton(menuEditor, menuName, buttonIndex);
}
