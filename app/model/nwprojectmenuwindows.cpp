// The menu windows of a project, one per menu, by menu name.

#include "nwproject.h"

#include "qmenuwindow.h"

#include <QDebug>

// An earlier window of the same name is replaced. The NoUpdate methods do not emit
// menuWindowsChanged, so that a caller making several changes can emit it once at the end.
void NWProject::createMenuWindowNoUpdate(const QString &name, NWMenu *menu)
{
    QMenuWindow *window = QMenuWindow::create(menu);
    connect(window, &QMenuWindow::willBecomeHidden, this, &NWProject::menuWindowWillClose);
    connect(window, &QMenuWindow::wasInvoked, this, &NWProject::menuWindowWasOpened);
    QMenuWindow *previous = nullptr;
    {
        std::lock_guard<std::mutex> locker(menuWindowsMutex);
        previous = menuWindows.value(name);
        menuWindows.insert(name, window);
    }
    // Closed and deleted after the lock is released: the mutex is not recursive, so a listener
    // that asked for the visible windows during close() would otherwise block forever.
    if (previous) {
        previous->close();
        delete previous;
    }
}

void NWProject::createMenuWindow(const QString &name, NWMenu *menu)
{
    createMenuWindowNoUpdate(name, menu);
    emit menuWindowsChanged();
}

void NWProject::deleteMenuWindowNoUpdate(const QString &name)
{
    QMenuWindow *window = nullptr;
    {
        std::lock_guard<std::mutex> locker(menuWindowsMutex);
        window = menuWindows.take(name);
    }
    // An unknown name is only logged; deleteMenuWindow emits its signal even then.
    if (!window) {
        qWarning() << "Error: tried to delete non-existent menu window:" << name;
        return;
    }
    delete window;
}

void NWProject::deleteMenuWindow(const QString &name)
{
    deleteMenuWindowNoUpdate(name);
    emit menuWindowsChanged();
}

void NWProject::deleteMenuWindowsNoUpdate()
{
    // Windows leave the map under the lock and are deleted outside it, so a
    // reader on another thread never sees a window being destroyed.
    QList<QMenuWindow *> windows;
    {
        std::lock_guard<std::mutex> locker(menuWindowsMutex);
        windows = menuWindows.values();
        menuWindows.clear();
    }
    // The map is already empty here, so code reacting to a closing window finds none of the others
    // through it.
    for (QMenuWindow *window : qAsConst(windows)) {
        window->close();
        delete window;
    }
}

void NWProject::deleteMenuWindows()
{
    deleteMenuWindowsNoUpdate();
    emit menuWindowsChanged();
}

// Rebuilds the whole set, so windows that were open are closed. Null menus get no window, and
// listeners are told once, after the last one.
void NWProject::createMenuWindows()
{
    deleteMenuWindowsNoUpdate();
    for (auto it = m_menus.cbegin(); it != m_menus.cend(); ++it) {
        if (it.value())
            createMenuWindowNoUpdate(it.key(), it.value());
    }
    emit menuWindowsChanged();
}

// Lets callers of the NoUpdate methods announce their changes.
void NWProject::handleChangeToMenuWindows()
{
    emit menuWindowsChanged();
}

QList<QMenuWindow *> NWProject::getMenuWindows() const
{
    // The map changes only on the main thread, where this is called.
    return menuWindows.values();
}

QList<QMenuWindow *> NWProject::getVisibleMenuWindows() const
{
    // The lock is held through the loop, so no window can be taken from the map and deleted while
    // it is being asked. isInvoked must therefore not call back into a method that takes this
    // lock.
    std::lock_guard<std::mutex> locker(menuWindowsMutex);
    QList<QMenuWindow *> visible;
    for (QMenuWindow *window : menuWindows) {
        if (window->isInvoked())
            visible.append(window);
    }
    return visible;
}

// Reads the map without the lock, so it belongs on the main thread. An unknown name gives null and
// a warning.
QMenuWindow *NWProject::getMenuWindow(const QString &name) const
{
    QMenuWindow *window = menuWindows.value(name);
    if (!window)
        qWarning() << "Error: menu" << name << "does not exist";
    return window;
}

// A menu without a window counts as closed.
bool NWProject::menuIsOpen(const QString &name) const
{
    const QMenuWindow *window = getMenuWindow(name);
    return window && window->isInvoked();
}

// False for an empty list.
bool NWProject::anyMenusOpen(const QStringList &names) const
{
    return std::any_of(names.cbegin(), names.cend(), [this](const QString &name) { return menuIsOpen(name); });
}

void NWProject::openMenu(const QString &menuName, bool persistent, bool force, QMenuWindow *triggeringMenuWindow)
{
    QMenuWindow *window = getMenuWindow(menuName);
    if (!window) {
        qWarning() << "Error: Tried to open non-existent window for menu named" << menuName;
        return;
    }
    if (persistent)
        window->persistentInvoke(force, triggeringMenuWindow);
    else
        window->invoke(force, triggeringMenuWindow);
}

void NWProject::closeMenu(const QString &menuName, QMenuWindow *triggeringMenuWindow)
{
    QMenuWindow *window = getMenuWindow(menuName);
    if (!window) {
        qWarning() << "Error: Tried to close non-existent window for menu named" << menuName;
        return;
    }
    // A window that is already hidden is left alone, so closing twice has no further effect.
    if (window->isInvoked())
        window->uninvoke(triggeringMenuWindow);
}

void NWProject::toggleMenu(const QString &name, QMenuWindow *triggeringMenuWindow)
{
    QMenuWindow *window = getMenuWindow(name);
    if (!window) {
        qWarning() << "Error: Tried to toggle non-existent window for menu named" << name;
        return;
    }
    window->toggle(triggeringMenuWindow);
}

void NWProject::persistentlyOpenMenu(const QString &name, QMenuWindow *triggeringMenuWindow)
{
    openMenu(name, true, false, triggeringMenuWindow);
}

void NWProject::openMenus(const QStringList &menuNames, bool persistent, bool force,
                          QMenuWindow *triggeringMenuWindow)
{
    // The argument may refer to a list that changes while a window opens. The loop runs over its
    // own copy, whose iterators stay valid.
    const QStringList names = menuNames;
    for (const QString &name : names)
        openMenu(name, persistent, force, triggeringMenuWindow);
}

void NWProject::closeMenus(const QStringList &menuNames, QMenuWindow *triggeringMenuWindow)
{
    const QStringList names = menuNames;
    for (const QString &name : names)
        closeMenu(name, triggeringMenuWindow);
}

// Treats the menus as one group: with one of two open, the first call closes it and the next opens
// both. persistent and force matter only when opening.
void NWProject::toggleMenus(const QStringList &menuNames, bool persistent, bool force,
                            QMenuWindow *triggeringMenuWindow)
{
    if (anyMenusOpen(menuNames))
        closeMenus(menuNames, triggeringMenuWindow);
    else
        openMenus(menuNames, persistent, force, triggeringMenuWindow);
}

void NWProject::closeNonPersistentMenus()
{
    const QList<QMenuWindow *> windows = getMenuWindows();
    for (QMenuWindow *window : windows) {
        // Windows opened persistently or being positioned stay open, as do those without a menu or
        // whose menu does not ask to be hidden by a touch outside.
        if (window->isInvoked() && !window->isPersistentlyInvoked() && !window->isInPositionMode() && window->menu()
            && window->menu()->hideOnTouchOutsideMenu())
            window->uninvoke(nullptr);
    }
}

// The windows have to exist already, so createMenuWindows comes first; a menu without one is
// logged and skipped. The menus open non-persistently, so closeNonPersistentMenus can close them
// again.
void NWProject::openMenusAtProjectOpen()
{
    for (NWMenu *menu : qAsConst(m_menus)) {
        if (!menu || !menu->invokeWhenProjectOpened())
            continue;
        if (QMenuWindow *window = getMenuWindow(menu->menuName()))
            window->invoke(false, nullptr);
    }
}
