// The menus that belong to no window: the application-menu entries, the Dock
// menu, the menu-bar icon's menu, the Menus menus, and the macro editor's
// system-wide hot keys.

#include "coreapplicationmanager.h"

#include "apppreferences.h"
#include "editorwindows.h"
#include "globalhotkeys.h"
#include "hotkeyactionmanager.h"
#include "hotkeymanager.h"
#include "nwmenu.h"
#include "nwproject.h"
#include "qmenuwindow.h"
#include "periphery.h"
#include "platformbackend.h"
#include "qrecentprojectsmenuaction.h"
#include "uiutilities.h"

#include <QCursor>
#include <QPainter>
#include <QPixmap>
#include <QDebug>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>

// dockMenus and iconMenus are made before updateMenusMenu, which fills both of them.
// createSystemTrayIcon hangs iconMenus in the tray menu, so this method has to run before it.
void CoreApplicationManager::createGlobalMenuItems()
{
    dockMenus = new QMenu;
    iconMenus = new QMenu;
    // Menus are widgets and cannot take the manager as parent; they go with it.
    connect(this, &QObject::destroyed, dockMenus, &QObject::deleteLater);
    connect(this, &QObject::destroyed, iconMenus, &QObject::deleteLater);
    updateMenusMenu();

    auto *applicationMenuBar = new QMenuBar;
    connect(this, &QObject::destroyed, applicationMenuBar, &QObject::deleteLater);
    auto *applicationMenu = new QMenu(tr("_"), applicationMenuBar);
    auto *updates = new QAction(tr("Check For Updates..."), applicationMenu);
    connect(updates, &QAction::triggered, this, &CoreApplicationManager::checkForUpdates);
    auto *ignore = new QAction(tr("ignore"), applicationMenu);
    for (QAction *entry : {updates, ignore}) {
        // On macOS, Qt moves actions with this role into the application menu, whichever menu of
        // the bar holds them.
        entry->setMenuRole(QAction::ApplicationSpecificRole);
        applicationMenu->addAction(entry);
    }
    applicationMenuBar->addMenu(applicationMenu);

    dockMenuPointer = new QMenu;
    connect(this, &QObject::destroyed, dockMenuPointer, &QObject::deleteLater);
    dockMenuPointer->addAction(tr("Menu Editor"), this, &CoreApplicationManager::showMenuEditorWindow);
    dockMenuPointer->addAction(tr("Macro Editor"), this, &CoreApplicationManager::showMacroEditorWindow);
    dockMenuPointer->addAction(tr("Hotkey Editor"), this, [] { EditorWindows::get()->showHotkeyEditor(); });
    dockMenuPointer->addAction(tr("Preferences"), this, &CoreApplicationManager::showPreferencesWindow);
    dockMenuPointer->addSeparator();
    // The entry holds the shared dockMenus object. rebuildMenusMenu empties and refills that
    // object in place, so this entry stays valid when projects or keys change.
    dockMenuPointer->addAction(tr("&Menus"))->setMenu(dockMenus);
    createSetActiveProjectMenu(dockMenuPointer);
    // Linux has no Dock: the menu is kept for the platforms that show one.
}

QIcon CoreApplicationManager::programIcon()
{
    QIcon icon;
    // Both places of %1 take the same number, so 16 gives ":/icons/quintaro/16x16.png". Each file
    // is added with its size, which lets QIcon pick the nearest one for a panel.
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quintaro/%1x%1.png").arg(side), QSize(side, side));
    return icon;
}

void CoreApplicationManager::createSystemTrayIcon()
{
    trayMenu = new QMenu;
    connect(this, &QObject::destroyed, trayMenu, &QObject::deleteLater);
    trayMenu->addAction(QStringLiteral("Quintaro"))->setEnabled(false);
    trayMenu->addSeparator();
    trayMenu->addAction(tr("&Preferences..."), this, &CoreApplicationManager::showPreferencesWindow);
    auto *projects = new QMenu(tr("&Projects"), trayMenu);
    projects->addAction(tr("New Project..."), this, &CoreApplicationManager::newProjectDialog);
    projects->addAction(tr("Open Project..."), this, &CoreApplicationManager::openProjectDialog);
    projects->addAction(new QRecentProjectsMenuAction(tr("Recent Projects"), trayMenu));
    createSetActiveProjectMenu(projects);
    createCloseProjectMenu(projects, NoShortcut);
    createCloseAllProjectsMenu(projects);
    createSaveAllProjectsMenu(projects, NoShortcut);
    trayMenu->addMenu(projects);
    trayMenu->addAction(tr("&Menus"))->setMenu(iconMenus);
    trayMenu->addSeparator();
    trayMenu->addAction(tr("Menu &Editor"), this, &CoreApplicationManager::showMenuEditorWindow);
    trayMenu->addAction(tr("M&acro Editor"), this, &CoreApplicationManager::showMacroEditorWindow);
    trayMenu->addAction(tr("&Hotkey Editor"), this, [] { EditorWindows::get()->showHotkeyEditor(); });
    trayMenu->addSeparator();
    trayMenu->addAction(tr("&Help System"), this, &CoreApplicationManager::showDocumentationWindow);
    trayMenu->addAction(tr("Online &Documentation..."), this, &CoreApplicationManager::openOnlineDocumentation);
    trayMenu->addAction(tr("&Support..."), this, &CoreApplicationManager::openSupportWebpage);
    trayMenu->addAction(tr("&Log Window"), this, &CoreApplicationManager::openLogWindow);
    trayMenu->addSeparator();
    trayMenu->addAction(tr("&Change History"), this, &CoreApplicationManager::showChangeHistoryWindow);
    trayMenu->addAction(tr("Check For &Updates"), this, &CoreApplicationManager::checkForUpdates);
    trayMenu->addAction(tr("About Quintaro"), this, &CoreApplicationManager::showAboutWindow);
    trayMenu->addSeparator();
    trayMenu->addAction(tr("&Quit Quintaro"), this, [this] { quit(false); });

    // The smallest icon that carries the menu; the sized system tray icon
    // takes its place.
    trayIcon = new QtFixedSystemTrayIcon(this);
    trayIcon->setContextMenu(trayMenu);
    // The program's own icon, as the desktop's panels show it.
    trayIcon->setIcon(programIcon());
    // Comes last, so that the icon has its picture and its menu by the time it can first appear.
    updateTrayIconVisibility();
}

// The refresh for callers that are not about to open a window. It does nothing until
// createSystemTrayIcon has made the icon.
void CoreApplicationManager::updateTrayIconVisibility()
{
    showTrayIconAsWanted(false);
}

// `aboutToOpenWindow` only reaches panelIconWanted, so it has no effect where the platform's tray
// icon is not its panel icon. With the preference off, the icon still shows if trayIconIsPanelIcon
// and panelIconWanted both return true.
void CoreApplicationManager::showTrayIconAsWanted(bool aboutToOpenWindow)
{
    if (!trayIcon)
        return;
    // Without a Dock the tray icon is the program's icon in the panel too:
    // it also shows when the panel icon's choice asks for it, so that
    // either preference keeps a way into the program in the panel.
    const bool wanted = getAppPreference(QStringLiteral("showMenuBarOrSystemTrayIcon")).toBool()
        || (platformBackend()->trayIconIsPanelIcon() && panelIconWanted(aboutToOpenWindow));
    // show and hide are called only on a real change, so repeated calls leave an icon that is
    // already right untouched.
    if (wanted && !trayIcon->isVisible())
        trayIcon->show();
    else if (!wanted && trayIcon->isVisible())
        trayIcon->hide();
}

// isVisible only tells that the icon was asked to show. Without a tray host nothing is drawn, so
// the host's presence is checked as well.
bool CoreApplicationManager::trayIconShows() const
{
    return trayIcon && trayIcon->isVisible() && QtFixedSystemTrayIcon::isSystemTrayAvailable();
}

// Shows `entries` only while no tray icon can be seen. The menu owns the connection and the
// closure keeps plain pointers, so the entries and the manager must live as long as the menu does.
void CoreApplicationManager::showWhileNoTrayIcon(QMenu *menu, const QList<QAction *> &entries)
{
    // A tray host may come or go while the program runs: asked each time
    // the menu opens.
    const auto refresh = [this, entries] {
        const bool shown = !trayIconShows();
        for (QAction *entry : entries)
            entry->setVisible(shown);
    };
    // Run once now too, so that the entries are right before the menu is first opened.
    refresh();
    connect(menu, &QMenu::aboutToShow, menu, refresh);
}

// The tray is checked now and the window opens 350 ms later without a second check. The timer is
// bound to the manager, so nothing opens once the manager is destroyed.
void CoreApplicationManager::showMenuEditorWhenNoTrayIconShows()
{
    if (!trayIconShows())
        QTimer::singleShot(350, this, &CoreApplicationManager::showMenuEditorWindow);
}

void CoreApplicationManager::trayIconActivated(int reason)
{
    // `reason` is a QSystemTrayIcon::ActivationReason passed as an int. Only Trigger, the plain
    // click, opens the menu here; other reasons do nothing.
    if (reason == QSystemTrayIcon::Trigger && trayIcon && trayIcon->contextMenu())
        trayIcon->contextMenu()->popup(QCursor::pos());
}

// Rebuilds every Menus menu: the Dock's, the tray icon's and those in menu bars. It is also the
// slot for key changes, so it runs often. Qt::UniqueConnection keeps each run from adding another
// connection, which would make one key change rebuild the menus several times.
void CoreApplicationManager::updateMenusMenu()
{
    // The entries show the menus' keys: followed for every menu listed,
    // also one made after its project opened.
    for (const NWProjectSharedPtr &project : openProjects()) {
        for (NWMenu *menu : project->menus()) {
            if (menu)
                connect(menu, &NWMenu::invocationKeystrokeChanged, this, &CoreApplicationManager::updateMenusMenu,
                        Qt::UniqueConnection);
        }
    }
    for (QMenu *menusMenu : {dockMenus, iconMenus}) {
        if (menusMenu)
            rebuildMenusMenu(menusMenu);
    }
    // Null entries go first, because rebuildMenusMenu uses its argument unchecked.
    menuBarMenusMenus.removeAll(nullptr);
    for (QMenu *menusMenu : qAsConst(menuBarMenusMenus))
        rebuildMenusMenu(menusMenu);
}

// Empties the menu and fills it again from the open projects. With one project its menus are
// listed directly; with two or more, each project gets a submenu of its own. With none, a single
// disabled line is shown and "Close All Menus" is left out.
void CoreApplicationManager::rebuildMenusMenu(QMenu *menusMenu)
{
    // Release the old per-project submenus (children of this menu).
    for (QAction *entry : menusMenu->actions()) {
        // clear() removes the actions but not the submenus attached to them. Those are children of
        // menusMenu and would pile up with every rebuild.
        if (QMenu *submenu = entry->menu())
            submenu->deleteLater();
    }
    menusMenu->clear();
    const QList<NWProjectSharedPtr> projects = sortedProjects();
    if (projects.isEmpty()) {
        addItalicizedDisabledAction(menusMenu, tr("No menus available"));
        return;
    }
    for (const NWProjectSharedPtr &project : projects) {
        QMenu *container = menusMenu;
        if (projects.size() > 1) {
            container = new QMenu(project->name(), menusMenu);
            menusMenu->addAction(project->name())->setMenu(container);
        }
        // The container starts disabled and is enabled by the first menu that has a window, so a
        // project without one gets a greyed submenu. With a single project the container is
        // menusMenu itself.
        container->setEnabled(false);
        QList<NWMenu *> menus;
        for (NWMenu *menu : project->menus()) {
            if (menu)
                menus.append(menu);
        }
        // The copy leaves out null menus, so the comparison is handed real ones only, and the
        // project's own order stays as it is.
        std::sort(menus.begin(), menus.end(), &NWMenu::compareMenusByName);
        for (NWMenu *menu : menus) {
            // A menu without a window has nothing to toggle and is not listed.
            QPointer<QMenuWindow> window = project->getMenuWindow(menu->menuName());
            if (!window)
                continue;
            menusMenu->setEnabled(true);
            container->setEnabled(true);
            QAction *entry = container->addAction(menu->menuName());
            entry->setShortcut(correctKeySequenceFromString(menu->getInvocationKeystroke()));
            // The window is the connection's context, so the connection ends with it. The guarded
            // pointer in the closure also keeps the window from being used after its destruction.
            connect(entry, &QAction::triggered, window.data(), [window] {
                if (window)
                    window->toggle(QPointer<QMenuWindow>());
            });
        }
    }
    menusMenu->addSeparator();
    menusMenu->addAction(tr("Close All Menus"), this, &CoreApplicationManager::closeAllMenus);
}

// Brings the two hot keys in line with the preferences and may be called again after they change.
// Each text is compared with the one remembered from the last call, so an unchanged key stays
// registered. Going from "Ctrl+R" to an empty text releases "Ctrl+R" and registers nothing.
void CoreApplicationManager::setupMacroEditorGlobalHotkeys()
{
    // The projects' hotkey bindings register through the engine from now on.
    HotkeyActionManager::get();
    struct Hotkey
    {
        const char *key;
        // A reference to the manager's member, so that assigning to it in the loop updates
        // runMacroHotkeyText or runActionHotkeyText itself.
        QString &remembered;
        void (CoreApplicationManager::*slot)();
    };
    const Hotkey hotkeys[] = {
        {"runMacroKeystroke", runMacroHotkeyText, &CoreApplicationManager::runMacroHotkeyTriggered},
        {"runActionKeystroke", runActionHotkeyText, &CoreApplicationManager::runActionHotkeyTriggered},
    };
    GlobalHotkeys *registrar = GlobalHotkeys::get();
    for (const Hotkey &hotkey : hotkeys) {
        const QString text = getAppPreference(QLatin1String(hotkey.key)).toString();
        if (text == hotkey.remembered)
            continue;
        // The old key is released under its remembered text, since the preference already holds
        // the new one.
        if (!hotkey.remembered.isEmpty())
            registrar->deregisterHotkey(hotkey.remembered, this);
        if (!text.isEmpty()) {
            const auto slot = hotkey.slot;
            QPointer<CoreApplicationManager> self(this);
            if (!registrar->registerHotkey(text, this, [self, slot] {
                    if (self)
                        (self.data()->*slot)();
                }))
                qWarning().noquote() << HotkeyManager::unregisteredHotkeyLine(text);
        }
        // Remembered even when the registration was refused, so the same text is not tried and
        // warned about again on each call. Releasing it later is harmless: HotkeyManagerHotkeys
        // ignores a text it holds no relay for.
        hotkey.remembered = text;
    }
}

// The key is system-wide and can fire while another program is in front, so it acts only while the
// macro editor window is visible.
void CoreApplicationManager::runMacroHotkeyTriggered()
{
    if (macroEditor && macroEditor->isVisible())
        EditorWindows::get()->runMacroGlobalHotkeyTriggered(macroEditor);
}

// Bound to the macro editor's visibility in the same way as runMacroHotkeyTriggered.
void CoreApplicationManager::runActionHotkeyTriggered()
{
    if (macroEditor && macroEditor->isVisible())
        EditorWindows::get()->runActionGlobalHotkeyTriggered(macroEditor);
}
