// Construction, readiness, invocation, states and the submenu chain of menu
// windows; positioning and pointer input live in menuwindowpositioning.cpp
// and menuwindowinput.cpp.

#include "qmenuwindowimpl.h"

#include "hotcornermanager.h"
#include "hotkeymanager.h"
#include "menuengine.h"
#include "nwmenu.h"
#include "nwproject.h"
#include "platform.h"
#include "qmenuwidget.h"

#include <QDebug>
#include <QMoveEvent>
#include <QTimer>

namespace {

// The factory is created on the first call, so it can be set at any point of start-up. Callers get
// a reference, which lets setDesktopIconFactory replace it. Until then it is empty, and
// setupDesktopIcon checks for that.
QMenuWindowImpl::DesktopIconFactory &desktopIconFactory()
{
    static QMenuWindowImpl::DesktopIconFactory factory;
    return factory;
}

// That the menu's keystroke could not be had, with the key, the menu and
// its project named as the editors show them.
QString unregisteredKeystrokeLine(const QString &keystroke, const NWMenu &menu, const NWProjectSharedPtr &project)
{
    // For a menu "Main" in a project "Work" the text becomes: of the menu "Main" in the project
    // "Work". Without an opened project the second half is left out.
    QString owner = QStringLiteral("of the menu \"%1\"").arg(menu.menuName());
    if (project)
        owner += QStringLiteral(" in the project \"%1\"").arg(project->name());
    return HotkeyManager::unregisteredHotkeyLine(keystroke, owner);
}

} // namespace

QMenuWindowImpl::QMenuWindowImpl(NWMenu *menu)
    : QMenuWindow(menu)
{
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // Without a menu nothing is connected and setReady is never scheduled; invokeWindow turns such
    // a window away.
    if (!menu) {
        qWarning() << "Cannot create menu window without menu data";
        return;
    }
    setWindowTitle(menu->menuName());
    // This may already ask for an opening, when the associated application is running or in front.
    // The window is not ready yet, so invokeWindow stores the request and setReady carries it out.
    setupInvocation();
    // The native window is made on the first pass of the event loop, after
    // the subclass has set the window up; the window is ready shortly after.
    QTimer::singleShot(0, this, [this] {
        // Asking for the id forces Qt to create the native window. Both timers have this window as
        // their context, so they lapse if it is deleted first.
        winId();
        QTimer::singleShot(2, this, &QMenuWindowImpl::setReady);
    });
    // The project owns and deletes its windows; a window whose menu has gone
    // only closes, so that the project never holds a deleted window.
    connect(menu, &QObject::destroyed, this, &QMenuWindowImpl::onMenuDestroyed);
    connect(menu, &NWMenu::closesToDesktopIconChanged, this, &QMenuWindowImpl::setupDesktopIcon);
}

QMenuWindowImpl::~QMenuWindowImpl()
{
    MenuEngine *engine = MenuEngine::get();
    // The recorded keystroke is used, not the menu's: the menu may be gone by now.
    if (!registeredInvocationKeystroke.isEmpty())
        engine->deregisterForHotkeyNotifications(registeredInvocationKeystroke, this);
    if (!registeredPersistentInvocationKeystroke.isEmpty())
        engine->deregisterForHotkeyNotifications(registeredPersistentInvocationKeystroke, this);
    if (hotCornerConnected)
        disconnect(HotCornerManager::get(), &HotCornerManager::hotCornerActivated, this,
                   &QMenuWindowImpl::onHotCornerActivated);
    unregisterForFrontAppChangedNotifications(frontAppToken);
    unregisterForAppRunningNotifications(runningAppToken);
    // The icon has no parent: it goes with its window.
    delete desktopIcon.data();
}

void QMenuWindowImpl::setupMenuWindow()
{
    // The attributes and flags must be set before the constructor's timer creates the native
    // window, since translucency is decided at its creation.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Menus place themselves: the window manager neither moves, decorates
    // nor focuses them.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                   | Qt::NoDropShadowWindowHint | Qt::X11BypassWindowManagerHint);
    platformSpecificMenuWindowSetup(this);
}

QMenuWidget *QMenuWindowImpl::menuWidget() const
{
    return widget;
}

// Moves the fade connections to the new widget; the old one is not deleted here. The window's
// states depend on these signals: only they lead from FadingIn to Shown and from FadingOut to
// Hidden. A replaced widget must therefore not report a late fade.
void QMenuWindowImpl::setMenuWidget(QMenuWidget *newWidget)
{
    if (widget) {
        disconnect(widget, &QMenuWidget::fadeInCompleted, this, &QMenuWindowImpl::fadeInCompleted);
        disconnect(widget, &QMenuWidget::fadeOutCompleted, this, &QMenuWindowImpl::fadeOutCompleted);
    }
    widget = newWidget;
    if (widget) {
        connect(widget, &QMenuWidget::fadeInCompleted, this, &QMenuWindowImpl::fadeInCompleted);
        connect(widget, &QMenuWidget::fadeOutCompleted, this, &QMenuWindowImpl::fadeOutCompleted);
    }
}

QSharedPointer<NWProject> QMenuWindowImpl::project() const
{
    return menu() ? menu()->openedProject() : QSharedPointer<NWProject>();
}

void QMenuWindowImpl::setReady()
{
    hide();
    setupDesktopIcon();
    // Set before the stored call runs, or invokeWindow would only store it again.
    ready = true;
    onReady();
    if (pendingInvocation) {
        // The call is copied out and the member cleared before it runs, because invokeWindow may
        // store a new request, which clearing afterwards would lose. It also keeps the running
        // function from being overwritten.
        const std::function<void()> call = pendingInvocation;
        pendingInvocation = nullptr;
        call();
    }
}

void QMenuWindowImpl::onMenuDestroyed()
{
    pendingInvocation = nullptr;
    closeWindow();
}

// ---- States ----

bool QMenuWindowImpl::isInvoked() const
{
    // The atomic state is read once, so that both comparisons see the same value. FadingOut does
    // not count as invoked, though the window is still on screen.
    const int s = windowState.load();
    return s == Shown || s == FadingIn;
}

bool QMenuWindowImpl::isPersistentlyInvoked() const
{
    // The flag keeps its value after the menu closes, so it means something only together with
    // isInvoked.
    return isInvoked() && persistent;
}

bool QMenuWindowImpl::isInPositionMode() const
{
    return isInvoked() && widget && widget->isInPositionMode();
}

bool QMenuWindowImpl::allSubmenusClosed() const
{
    // Covers submenus of submenus too, since notifySubmenuOpened enters a submenu in every window
    // of the chain above it.
    return openSubmenus.isEmpty();
}

// ---- Bounds ----

std::shared_ptr<const QMenuWindowBounds> QMenuWindowImpl::boundingArea() const
{
    // The lock covers only the pointer. A caller keeps the snapshot it received alive even if
    // refreshBounds replaces it meanwhile; the base class answers until the first refresh.
    std::lock_guard<std::mutex> locker(boundsMutex);
    return bounds ? bounds : QMenuWindow::boundingArea();
}

void QMenuWindowImpl::refreshBounds()
{
    // Calculated before locking, so that readers wait only for the pointer swap.
    std::shared_ptr<const QMenuWindowBounds> fresh = calculateBounds();
    std::lock_guard<std::mutex> locker(boundsMutex);
    bounds = std::move(fresh);
}

void QMenuWindowImpl::moveEvent(QMoveEvent *event)
{
    QMenuWindow::moveEvent(event);
    refreshBounds();
}

void QMenuWindowImpl::resizeEvent(QResizeEvent *event)
{
    QMenuWindow::resizeEvent(event);
    refreshBounds();
}

// ---- Invocation ----

bool QMenuWindowImpl::allowedToInvoke() const
{
    // The condition applies only to a menu tied to the visibility of another. Such a menu needs an
    // opened project in which the named menu is open; without a project it is refused.
    if (!menu() || !menu()->invokesWhenMenuVisible())
        return true;
    const QSharedPointer<NWProject> owner = project();
    return owner && owner->menuIsOpen(menu()->invokesWhenMenuVisibleName());
}

void QMenuWindowImpl::invoke(bool force, QPointer<QMenuWindow> triggeringMenuWindow)
{
    invokeWindow(false, force, triggeringMenuWindow);
}

void QMenuWindowImpl::persistentInvoke(bool force, QPointer<QMenuWindow> triggeringMenuWindow)
{
    invokeWindow(true, force, triggeringMenuWindow);
}

void QMenuWindowImpl::invokeWindow(bool persistentInvocation, bool force, QPointer<QMenuWindow> trigger)
{
    // An open or opening menu is never invoked again; one that is fading out
    // fades in again.
    if (isInvoked() || !menu())
        return;
    // Force skips this condition only; the check above for an open menu or missing menu data still
    // holds.
    if (!force && !allowedToInvoke())
        return;
    if (!ready || !widget) {
        // Only the latest request is kept. It goes through every check again when it runs, and a
        // trigger deleted by then has become null, so the menu opens without ancestors.
        pendingInvocation = [this, persistentInvocation, force, trigger] {
            invokeWindow(persistentInvocation, force, trigger);
        };
        return;
    }
    auto *triggerWindow = qobject_cast<QMenuWindowImpl *>(trigger.data());
    if (trigger) {
        // The ancestors are those of the trigger plus the trigger itself. If A opens B and B opens
        // C, B has {A} and C has {A, B}; B then enters C as open in itself and in A.
        ancestorWindows = triggerWindow ? triggerWindow->ancestorWindows : decltype(ancestorWindows)();
        ancestorWindows.insert(trigger.data(), trigger);
        if (triggerWindow)
            triggerWindow->notifySubmenuOpened(this);
    } else {
        ancestorWindows.clear();
    }
    showMenu();
    // Set after showMenu, so listeners to willBecomeVisible still see the flag of the previous
    // opening, while those of wasInvoked see the new one.
    persistent = persistentInvocation;
    emit wasInvoked(persistentInvocation);
}

void QMenuWindowImpl::showMenu()
{
    if (!widget) {
        qDebug() << "Error: tried to show menu before its widget was created!";
        return;
    }
    emit willBecomeVisible();
    // Set before the fade starts, so that fadeInCompleted can only come after it and its Shown is
    // not overwritten.
    windowState = FadingIn;
    // Also stops a running fade-out without its signal; otherwise fadeOutCompleted would hide the
    // menu that is just being reopened.
    widget->fadeIn();
    setupBeforeShowingMenu();
    widget->setSelectedButtonIndex(QMenuWidget::noButton);
    // Placed before it becomes visible, so that it does not flash up at its old position.
    moveWindowToPosition();
    platformSpecificBeforeInvokeWindow(this);
    setVisible(true);
    raise();
    platformSpecificAfterInvokeWindow(this);
}

void QMenuWindowImpl::uninvoke(QPointer<QMenuWindow>)
{
    closeWindow();
}

void QMenuWindowImpl::closeWindow()
{
    // Makes a second close during the fade-out harmless: the fade is not restarted and
    // willBecomeHidden is not repeated.
    if (!isInvoked())
        return;
    MenuEngine::get()->stopRepeatingMacroActionAtNextCycleForWindow(this);
    // From here isInvoked is false, so a toggle during the fade opens the menu again. The window
    // itself is hidden only in fadeOutCompleted.
    windowState = FadingOut;
    if (widget)
        widget->fadeOut();
    emit willBecomeHidden();
}

void QMenuWindowImpl::toggle(QPointer<QMenuWindow> triggeringMenuWindow)
{
    if (isInvoked())
        closeWindow();
    else
        invoke(false, triggeringMenuWindow);
}

void QMenuWindowImpl::persistentToggle(QPointer<QMenuWindow> triggeringMenuWindow)
{
    if (isInvoked())
        closeWindow();
    else
        persistentInvoke(false, triggeringMenuWindow);
}

void QMenuWindowImpl::fadeInCompleted()
{
    windowState = Shown;
}

void QMenuWindowImpl::fadeOutCompleted()
{
    setVisible(false);
    // The state changes before the signals go out, so that their listeners find the window hidden.
    windowState = Hidden;
    // Position mode lasts through the fade-out and ends here; endPositionMode relies on this when
    // it closes the window.
    if (widget)
        widget->setPositionMode(false, false);
    emit becameHidden();
    // While submenus are still open the chain has not ended, and forgetSubmenu sends the signal
    // when the last one goes.
    if (openSubmenus.isEmpty())
        emit menuChainBecameHidden();
    update();
}

// ---- Submenu chain ----

void QMenuWindowImpl::notifySubmenuOpened(QMenuWindowImpl *submenu)
{
    // The chain is this window and its ancestors that still exist; deleted ones have become null
    // and are skipped.
    QList<QMenuWindowImpl *> chain{this};
    for (const QPointer<QMenuWindow> &ancestor : qAsConst(ancestorWindows)) {
        auto *window = qobject_cast<QMenuWindowImpl *>(ancestor.data());
        if (window && window != this)
            chain << window;
    }
    for (QMenuWindowImpl *window : qAsConst(chain)) {
        window->openSubmenus.insert(submenu, submenu);
        // A submenu reopened during its fade-out has not sent becameHidden and is still connected.
        // The unique connection keeps the slot from being called twice for it.
        connect(submenu, &QMenuWindow::becameHidden, window, &QMenuWindowImpl::onSubmenuBecameHidden,
                Qt::UniqueConnection);
        // A submenu deleted while open counts as hidden, so that the chain
        // still ends.
        connect(submenu, &QObject::destroyed, window, &QMenuWindowImpl::onSubmenuDestroyed, Qt::UniqueConnection);
    }
}

void QMenuWindowImpl::onSubmenuBecameHidden()
{
    auto *submenu = qobject_cast<QMenuWindow *>(sender());
    if (!submenu) {
        qDebug() << "Error: wrong sender in onSubmenuBecameHidden:" << sender();
        return;
    }
    if (!openSubmenus.contains(submenu))
        return;
    // The connections last for one opening. If the submenu is later opened from elsewhere, this
    // window no longer hears of it.
    disconnect(submenu, &QMenuWindow::becameHidden, this, &QMenuWindowImpl::onSubmenuBecameHidden);
    disconnect(submenu, &QObject::destroyed, this, &QMenuWindowImpl::onSubmenuDestroyed);
    forgetSubmenu(submenu);
}

// A submenu being destroyed is no menu window any more and is not touched: its
// connections go with it.
void QMenuWindowImpl::onSubmenuDestroyed(QObject *submenu)
{
    forgetSubmenu(submenu);
}

// The pointer serves only as a key and is never dereferenced, which lets onSubmenuDestroyed pass
// an object that is half destroyed.
void QMenuWindowImpl::forgetSubmenu(const QObject *submenu)
{
    if (!openSubmenus.remove(submenu))
        return;
    // If A closes while its submenu B stays open, fadeOutCompleted of A holds the chain signal
    // back; it is sent here once B is hidden. While this window is open, the chain goes on and its
    // ancestors are kept.
    if (openSubmenus.isEmpty() && !isInvoked()) {
        ancestorWindows.clear();
        emit menuChainBecameHidden();
    }
}

// ---- Ways of opening ----

void QMenuWindowImpl::setupInvocation()
{
    NWMenu *m = menu();
    connect(m, &NWMenu::invocationKeystrokeChanged, this, &QMenuWindowImpl::updateGlobalShortcuts);
    connect(m, &NWMenu::hotCornerChanged, this, &QMenuWindowImpl::updateHotCornerSetup);
    connect(m, &NWMenu::positionOffsetChanged, this, &QMenuWindowImpl::updateWindowPosition);
    connect(m, &NWMenu::rememberLastPositionChanged, this, &QMenuWindowImpl::updateWindowPosition);
    connect(m, &NWMenu::invokeWithAppIdentifierChanged, this, &QMenuWindowImpl::updateApplicationAssociation);
    for (auto signal : {&NWMenu::openAtLaunchChanged, &NWMenu::closeOnExitChanged, &NWMenu::openWhenActiveChanged,
                        &NWMenu::closeWhenInactiveChanged})
        connect(m, signal, this, &QMenuWindowImpl::handleAppInvocationOptionsChanged);
    connect(m, &NWMenu::lastPositionCreatedOrReset, this, &QMenuWindowImpl::onLastPositionCreatedOrReset);
    // The signals report later changes only, so the values the menu already has are applied once
    // here.
    updateGlobalShortcuts();
    updateHotCornerSetup();
    updateApplicationAssociation();
}

void QMenuWindowImpl::updateGlobalShortcuts()
{
    if (!menu())
        return;
    MenuEngine *engine = MenuEngine::get();
    const auto update = [this, engine](QString &registered, const QString &keystroke, const char *slot) {
        // The signal may come without a change to this keystroke, and then its registration is
        // left alone.
        if (keystroke == registered)
            return;
        if (!registered.isEmpty())
            engine->deregisterForHotkeyNotifications(registered, this);
        if (!keystroke.isEmpty() && !engine->registerForHotkeyNotifications(keystroke, this, slot))
            qWarning().noquote() << unregisteredKeystrokeLine(keystroke, *menu(), project());
        // Recorded even if the registration failed: the warning then comes once per keystroke, and
        // the next attempt is made when the keystroke changes.
        registered = keystroke;
    };
    // The leading 1 is what Qt's SLOT macro puts before a slot's signature.
    update(registeredInvocationKeystroke, menu()->getInvocationKeystroke(), "1toggle()");
    update(registeredPersistentInvocationKeystroke, menu()->getPersistentInvocationKeystroke(),
           "1persistentToggle()");
}

void QMenuWindowImpl::updateHotCornerSetup()
{
    if (!menu())
        return;
    const bool wanted = menu()->getHotCorner() != 0;
    // The flag prevents a second connection, with which one activation would toggle twice, opening
    // the menu and closing it at once.
    if (wanted && !hotCornerConnected) {
        connect(HotCornerManager::get(), &HotCornerManager::hotCornerActivated, this,
                &QMenuWindowImpl::onHotCornerActivated);
        hotCornerConnected = true;
    } else if (!wanted && hotCornerConnected) {
        disconnect(HotCornerManager::get(), &HotCornerManager::hotCornerActivated, this,
                   &QMenuWindowImpl::onHotCornerActivated);
        hotCornerConnected = false;
    }
}

void QMenuWindowImpl::onHotCornerActivated(int hotCorner)
{
    // The manager reports whichever corner was activated, so each window picks out its own.
    if (menu() && hotCorner == menu()->getHotCorner())
        toggle(nullptr);
}

void QMenuWindowImpl::updateApplicationAssociation()
{
    if (!menu())
        return;
    if (!menu()->hasValidAppInvocationIdentifier()) {
        unregisterForFrontAppChangedNotifications(frontAppToken);
        unregisterForAppRunningNotifications(runningAppToken);
        frontAppToken.reset();
        runningAppToken.reset();
        return;
    }
    // The workspace notifications arrive on the main thread.
    const QPointer<QMenuWindowImpl> self(this);
    // The registration does not name an application; the handlers compare the identifier on each
    // notification. A changed identifier therefore needs no new registration, and an existing
    // token is kept.
    if (!frontAppToken) {
        frontAppToken = registerForFrontAppChangedNotifications([self](const QString &appId, bool active) {
            if (self)
                self->onFrontApplicationChanged(appId, active);
        });
    }
    if (!runningAppToken) {
        runningAppToken = registerForAppRunningNotifications([self](const QString &appId, bool running) {
            if (self)
                self->onRunningAppChanged(appId, running);
        });
    }
    // Takes care of an application that is already in front or running, instead of waiting for its
    // next change.
    handleAppInvocationOptionsChanged();
}

void QMenuWindowImpl::handleAppInvocationOptionsChanged()
{
    const NWMenu *m = menu();
    if (!m || !m->hasValidAppInvocationIdentifier())
        return;
    const QString identifier = m->invokeWithAppIdentifier();
    // Either option is enough. This only opens: switching an option off leaves an open menu as it
    // is.
    if ((m->openWhenActive() && identifier == applicationIdentifierOfFrontmostApp())
        || (m->openAtLaunch() && applicationIsRunning(identifier)))
        persistentInvoke(false, nullptr);
}

void QMenuWindowImpl::onFrontApplicationChanged(const QString &appId, bool active)
{
    const NWMenu *m = menu();
    if (!m || appId != m->invokeWithAppIdentifier())
        return;
    // The opening is not forced, so allowedToInvoke can still refuse it. The closing applies
    // however the menu was opened.
    if (active && m->openWhenActive())
        invoke(false, nullptr);
    else if (!active && m->closeWhenInactive())
        closeWindow();
}

void QMenuWindowImpl::onRunningAppChanged(const QString &appId, bool running)
{
    const NWMenu *m = menu();
    if (!m || appId != m->invokeWithAppIdentifier())
        return;
    if (running && m->openAtLaunch())
        invoke(false, nullptr);
    else if (!running && m->closeOnExit())
        closeWindow();
}

void QMenuWindowImpl::updateWindowPosition()
{
    // A menu that opens at the mouse is left where it is, as its place is chosen on each opening
    // by showMenu.
    if (menu() && menu()->position() != NWMenu::PositionAtMouse)
        moveWindowToPosition();
}

void QMenuWindowImpl::onLastPositionCreatedOrReset()
{
    const NWMenu *m = menu();
    // While the user is moving the window or positioning the menu, a newly stored position must
    // not move it in turn.
    if (!m || !m->rememberLastPosition() || moveMode || isInPositionMode())
        return;
    // Deferred to the event loop, so that the code that emitted the signal finishes before the
    // window moves.
    QTimer::singleShot(0, this, [this] { updateWindowPosition(); });
}

// ---- Desktop icon ----

void QMenuWindowImpl::setDesktopIconFactory(const DesktopIconFactory &factory)
{
    desktopIconFactory() = factory;
}

void QMenuWindowImpl::setupDesktopIcon()
{
    NWMenu *m = menu();
    if (!m)
        return;
    if (m->closesToDesktopIcon()) {
        // Creates at most one icon, so repeated calls do no harm. Without a factory the menu
        // simply has none.
        if (!desktopIcon && desktopIconFactory())
            desktopIcon = desktopIconFactory()(this, m);
        return;
    }
    if (!desktopIcon)
        return;
    QObject *icon = desktopIcon;
    // The icon is cut off from the signals of the window and the menu first, so that neither
    // reaches it while it is being closed and deleted.
    disconnect(this, nullptr, icon, nullptr);
    disconnect(m, nullptr, icon, nullptr);
    // Called by name, since the icon is known here only as a QObject.
    QMetaObject::invokeMethod(icon, "uninvoke");
    desktopIcon = nullptr;
    delete icon;
}

// ---- Position mode ----

void QMenuWindowImpl::beginPositionMode(bool referenceMode)
{
    // Remembered so that endPositionMode closes only a menu that was opened for the mode. One that
    // is fading out counts as closed.
    wasInvokedBeforePositionMode = isInvoked();
    if (!wasInvokedBeforePositionMode)
        invoke(false, nullptr);
    if (widget)
        widget->setPositionMode(true, referenceMode);
}

void QMenuWindowImpl::endPositionMode()
{
    if (wasInvokedBeforePositionMode) {
        if (widget)
            widget->setPositionMode(false, false);
        return;
    }
    // An opening that still waits for the window to be ready goes with the
    // mode, or the window would open later still in it.
    pendingInvocation = nullptr;
    // Closing leaves the mode to fadeOutCompleted, so the overlay fades out with the menu. A
    // window that is not open has no such fade to wait for, and its mode is switched off directly.
    if (isInvoked())
        closeWindow();
    else if (widget)
        widget->setPositionMode(false, false);
}
