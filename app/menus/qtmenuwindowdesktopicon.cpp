// The desktop icon window: when it shows, where it stands, fading, dragging
// and opening its menu.

#include "qtmenuwindowdesktopicon.h"

#include "geometryhelpers.h"
#include "menuactionmanager.h"
#include "menuengine.h"
#include "nwmenu.h"
#include "nwproject.h"
#include "platform.h"
#include "qmenuwindowimpl.h"
#include "uiconstants.h"
#include "workspacemanager.h"

#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QTimer>

#include <cmath>

QPixmap *QtMenuWindowDesktopIcon::moveButtonIcon = nullptr;
QPixmap *QtMenuWindowDesktopIcon::moveButtonIconRetina = nullptr;

void QtMenuWindowDesktopIcon::install()
{
    // The window is created without a parent, so no parent widget deletes it.
    QMenuWindowImpl::setDesktopIconFactory(
        [](QMenuWindowImpl *window, NWMenu *menu) -> QObject * { return new QtMenuWindowDesktopIcon(window, menu); });
}

QtMenuWindowDesktopIcon::QtMenuWindowDesktopIcon(QMenuWindowImpl *menuWindow, NWMenu *menu)
    : QWidget(nullptr)
    , m_pressAndHoldTimer(new QTimer(this))
{
    initializeIcons();
    m_menuWindow = menuWindow;
    m_menu = menu;
    connect(MenuActionManager::get(), &MenuActionManager::macroActionFinished, this,
            &QtMenuWindowDesktopIcon::onMacroActionFinished);

    // These run before the repaint connections below are made and so only set the starting values.
    setPressed(false);
    setWindowFade(0.0);
    setMovingFade(0.0);
    const auto repaint = [this] { update(); };
    connect(this, &QtMenuWindowDesktopIcon::pressedChanged, this, repaint);
    connect(this, &QtMenuWindowDesktopIcon::windowFadeChanged, this, repaint);
    connect(this, &QtMenuWindowDesktopIcon::movingFadeChanged, this, repaint);

    if (menu) {
        connect(menu, &NWMenu::desktopIconColorChanged, this, repaint);
        connect(menu, &NWMenu::desktopIconLabelChanged, this, repaint);
        // A size change also moves the icon, because its place is worked out from its width and
        // height.
        connect(menu, &NWMenu::desktopIconSizeChanged, this, [this] {
            moveToPositionLater();
            update();
        });
        for (auto signal : {&NWMenu::desktopIconPositionChanged, &NWMenu::desktopIconDisplayChanged,
                            &NWMenu::desktopIconPositionOffsetXChanged, &NWMenu::desktopIconPositionOffsetYChanged})
            connect(menu, signal, this, &QtMenuWindowDesktopIcon::moveToPositionLater);
        // The size signal has already started a deferred move above; setupLater() replaces that
        // with a full set-up, so one size change ends in one deferred run.
        connect(menu, &NWMenu::desktopIconSizeChanged, this, &QtMenuWindowDesktopIcon::setupLater);
        connect(menu, &NWMenu::desktopIconShowBehaviorChanged, this, &QtMenuWindowDesktopIcon::setupLater);
        connect(menu, &NWMenu::desktopIconShowWithAppIdentifierChanged, this,
                &QtMenuWindowDesktopIcon::setupApplicationAssociation);
        connect(menu, &NWMenu::desktopIconSizeChanged, this, &QtMenuWindowDesktopIcon::resetCachedLabelFont);
        connect(menu, &NWMenu::desktopIconLabelChanged, this, &QtMenuWindowDesktopIcon::resetCachedLabelFont);
        connect(menu, &NWMenu::desktopIconIconChanged, this, &QtMenuWindowDesktopIcon::onIconChanged);
        connect(menu, &NWMenu::desktopIconRememberLastPositionChanged, this,
                &QtMenuWindowDesktopIcon::moveToPositionLater);
    }
    if (menuWindow)
        connect(menuWindow, &QMenuWindow::moved, this, &QtMenuWindowDesktopIcon::onMenuWindowMoved);

    m_pressAndHoldTimer->setInterval(UIConstants::menuPressTimeMS);
    m_pressAndHoldTimer->setSingleShot(true);
    connect(m_pressAndHoldTimer, &QTimer::timeout, this, &QtMenuWindowDesktopIcon::beginMoving);

    setStyleSheet(QStringLiteral("background:transparent;"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Showing the icon must not take activation from the frontmost application, because
    // shouldBeInvoked() compares that application with the menu's.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                   | Qt::NoDropShadowWindowHint);
    platformSpecificDesktopIconWindowSetup(this);

    // Comes after the window flags, since changing those hides a widget and setup() may already
    // show it.
    setup();
    setupApplicationAssociation();
}

QtMenuWindowDesktopIcon::~QtMenuWindowDesktopIcon() = default;

QSize QtMenuWindowDesktopIcon::sizeHint() const
{
    if (!m_menu)
        return QSize(40, 40);
    return QSize(m_menu->desktopIconSize(), m_menu->desktopIconSize());
}

// ---- Properties ----

void QtMenuWindowDesktopIcon::setPressed(bool value)
{
    // Both signals go out even when the value is unchanged, so once the constructor has connected
    // them each call asks for a repaint.
    const bool old = m_pressed;
    m_pressed = value;
    emit pressedChanged();
    emit pressedChangedToValue(old, value);
}

void QtMenuWindowDesktopIcon::setWindowFade(double value)
{
    const double old = m_windowFade;
    m_windowFade = value;
    emit windowFadeChanged();
    emit windowFadeChangedToValue(old, value);
}

void QtMenuWindowDesktopIcon::setMovingFade(double value)
{
    const double old = m_movingFade;
    m_movingFade = value;
    emit movingFadeChanged();
    emit movingFadeChangedToValue(old, value);
}

// ---- When the icon shows ----

bool QtMenuWindowDesktopIcon::shouldBeInvoked() const
{
    if (!m_menu || !m_menuWindow)
        return false;
    // An empty identifier ties the icon to no application and matches whichever is in front.
    const QString application = m_menu->desktopIconShowWithAppIdentifier();
    const bool applicationMatch = application.isEmpty() || applicationIdentifierOfFrontmostApp() == application;
    // With 0 the icon gives way while its menu is open, with 1 it also waits for the submenus to
    // close, and with 2 it stays beside the open menu. Other values never show it.
    switch (m_menu->desktopIconShowBehavior()) {
    case 0:
        return applicationMatch && !m_menuWindow->isInvoked();
    case 1:
        return applicationMatch && !m_menuWindow->isInvoked() && m_menuWindow->allSubmenusClosed();
    case 2:
        return applicationMatch;
    default:
        return false;
    }
}

void QtMenuWindowDesktopIcon::setFixedIconSize()
{
    if (m_menu) {
        const int side = m_menu->desktopIconSize();
        setFixedSize(side, side);
        // Without a compositor only the disc may cover what lies beneath.
        setMask(QRegion(0, 0, side, side, QRegion::Ellipse));
    }
    adjustSize();
}

void QtMenuWindowDesktopIcon::setWindowSize()
{
    setFixedIconSize();
}

void QtMenuWindowDesktopIcon::setup()
{
    if (!m_menu || !m_menuWindow)
        return;
    // The size has to be set first, because moveToPosition() centres and limits the icon by its
    // current width and height.
    setFixedIconSize();
    moveToPosition();
    // Connections of the previous behaviour are dropped first; otherwise a change from 0 to 1
    // would still bring the icon back as soon as the menu itself hides.
    for (QMetaObject::Connection *connection : {&m_hiddenConnection, &m_chainHiddenConnection, &m_visibleConnection}) {
        disconnect(*connection);
        *connection = QMetaObject::Connection();
    }
    // Behaviour 2 gets none of these connections, as the menu's visibility does not matter to it.
    const int behavior = m_menu->desktopIconShowBehavior();
    if (behavior == 0)
        m_hiddenConnection =
            connect(m_menuWindow.data(), &QMenuWindow::becameHidden, this, &QtMenuWindowDesktopIcon::invoke);
    else if (behavior == 1)
        m_chainHiddenConnection =
            connect(m_menuWindow.data(), &QMenuWindow::menuChainBecameHidden, this, &QtMenuWindowDesktopIcon::invoke);
    if (behavior == 0 || behavior == 1)
        m_visibleConnection =
            connect(m_menuWindow.data(), &QMenuWindow::willBecomeVisible, this, &QtMenuWindowDesktopIcon::uninvoke);
    // invoke() checks shouldBeInvoked() itself, so this does nothing when the icon may not show
    // yet.
    if (!m_invoked)
        invoke();
}

void QtMenuWindowDesktopIcon::setupApplicationAssociation()
{
    if (!m_menu)
        return;
    // The flag prevents double connections. Going from one application to another needs no
    // reconnecting, because the handlers read the identifier from the menu when they run.
    const bool wanted = !m_menu->desktopIconShowWithAppIdentifier().isEmpty();
    if (wanted && !m_applicationAssociationConnected) {
        WorkspaceManager *workspace = WorkspaceManager::get();
        m_frontAppConnection = connect(workspace, &WorkspaceManager::frontAppChanged, this,
                                       &QtMenuWindowDesktopIcon::onFrontApplicationChanged);
        m_runningAppConnection = connect(workspace, &WorkspaceManager::runningAppChanged, this,
                                         &QtMenuWindowDesktopIcon::onRunningApplicationChanged);
        m_applicationAssociationConnected = true;
    } else if (!wanted && m_applicationAssociationConnected) {
        disconnect(m_frontAppConnection);
        disconnect(m_runningAppConnection);
        m_applicationAssociationConnected = false;
    }
}

void QtMenuWindowDesktopIcon::onRunningApplicationChanged(QString appId, bool running)
{
    // The end of the chosen application is treated like a change of the front application, so the
    // icon is checked again and can fade out.
    if (!running && m_menu && appId == m_menu->desktopIconShowWithAppIdentifier())
        onFrontApplicationChanged(appId, true);
}

void QtMenuWindowDesktopIcon::onFrontApplicationChanged(QString, bool active)
{
    // An application losing the front is ignored; the check happens when one comes to the front.
    if (!active)
        return;
    if (!m_invoked) {
        if (shouldBeInvoked())
            invoke();
        return;
    }
    if (shouldBeInvoked())
        return;
    m_invoked = false;
    if (!m_previewMode)
        startFadeAnimation(m_windowFadeAnimation, 1.0, 0.0, "windowFade", [this] { hideAfterFade(); });
}

// ---- Showing and hiding ----

void QtMenuWindowDesktopIcon::invoke()
{
    if (!shouldBeInvoked())
        return;
    // In preview mode the state and the place are still kept up to date, but setPreviewMode()
    // decides whether the window is visible.
    m_invoked = true;
    moveToPosition();
    if (m_previewMode)
        return;
    // Started before show(), so windowFade is already at 0 when the window appears and it does not
    // flash at full strength.
    startFadeAnimation(m_windowFadeAnimation, 0.0, 1.0, "windowFade", [this] { emit invoked(); });
    setFixedIconSize();
    show();
}

void QtMenuWindowDesktopIcon::uninvoke()
{
    // Cleared at once although the window stays visible until the fade ends, so an invoke() in
    // between is treated as a new showing.
    m_invoked = false;
    if (m_previewMode)
        return;
    startFadeAnimation(m_windowFadeAnimation, 1.0, 0.0, "windowFade", [this] { hideAfterFade(); });
}

void QtMenuWindowDesktopIcon::hideAfterFade()
{
    hide();
    emit uninvoked();
}

// Runs one fade per slot: a new fade replaces the one still running there, and the completion is
// called when a fade reaches its end. The slot must be a member, because its address is kept until
// then.
void QtMenuWindowDesktopIcon::startFadeAnimation(QPointer<QPropertyAnimation> &slot, double from, double to,
                                                 const char *property, const std::function<void()> &completion)
{
    if (slot) {
        QPropertyAnimation *old = slot;
        // Disconnecting drops the old completion. Without this, a replaced fade-out could still
        // hide the window that a newer fade-in has just shown.
        old->disconnect(this);
        old->stop();
        old->deleteLater();
        slot.clear();
    }
    auto *animation = new QPropertyAnimation(this, property, this);
    animation->setStartValue(from);
    animation->setEndValue(to);
    // fadeTime is in seconds and Qt wants milliseconds, so 0.25 would become 250.
    animation->setDuration(int(UIConstants::fadeTime * 1000));
    slot = animation;
    QPointer<QPropertyAnimation> *slotAddress = &slot;
    connect(animation, &QPropertyAnimation::finished, this, [animation, slotAddress, completion] {
        animation->deleteLater();
        // The slot is emptied before the completion runs, so the completion may start another fade
        // in it. The comparison keeps a newer animation from being cleared.
        if (*slotAddress == animation)
            slotAddress->clear();
        if (completion)
            completion();
    }, Qt::DirectConnection);
    animation->start();
}

// ---- Deferred set-up ----

void QtMenuWindowDesktopIcon::startDeferred(bool isSetup)
{
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // A zero interval fires once control is back in the event loop, so several menu changes made
    // in a row lead to one run that sees their final values.
    timer->setInterval(0);
    // Lets setupLater() tell a pending set-up from a pending move.
    timer->setProperty("isSetupLater", isSetup ? 1 : 0);
    connect(timer, &QTimer::timeout, this, [this, timer, isSetup] {
        if (isSetup)
            setup();
        else
            moveToPosition();
        timer->deleteLater();
        if (m_deferredTimer == timer)
            m_deferredTimer.clear();
    });
    m_deferredTimer = timer;
    timer->start();
}

void QtMenuWindowDesktopIcon::moveToPositionLater()
{
    // Either kind of pending run will do, since setup() moves the icon too.
    if (m_deferredTimer)
        return;
    startDeferred(false);
}

void QtMenuWindowDesktopIcon::setupLater()
{
    if (m_deferredTimer) {
        if (m_deferredTimer->property("isSetupLater").toInt() == 1)
            return;
        // A pending move is not enough for a set-up, so it is stopped and replaced. Stopping it at
        // once keeps it from firing before its deletion.
        m_deferredTimer->stop();
        m_deferredTimer->deleteLater();
        m_deferredTimer.clear();
    }
    startDeferred(true);
}

// ---- Positioning ----

int QtMenuWindowDesktopIcon::effectivePositionType() const
{
    return effectivePositionTypeOfMenu(m_menu);
}

int QtMenuWindowDesktopIcon::effectivePositionTypeOfMenu(const NWMenu *menu)
{
    if (!menu)
        return 7;
    const int code = menu->desktopIconPosition();
    // Code 11 places the icon on the menu window. When the menu's own position is 0, that is
    // replaced by 7, which is also the answer without a menu.
    if (code == 11 && menu->position() == 0)
        return 7;
    return code;
}

QPoint QtMenuWindowDesktopIcon::menuWindowPosition() const
{
    // Centres the icon on the menu window. With edges at 100 and 299 the middle is 199, and an
    // icon 40 wide starts at 179. Without a menu window the null rectangle gives minus half the
    // icon's size.
    const QRect window = m_menuWindow ? m_menuWindow->windowGeometryAtPosition() : QRect();
    return QPoint((window.left() + window.right()) / 2 - width() / 2,
                  (window.top() + window.bottom()) / 2 - height() / 2);
}

QRect QtMenuWindowDesktopIcon::calculateDisplayRect() const
{
    QRect display;
    if (m_menu && m_menu->desktopIconPosition() == 11) {
        display = rectOfScreenContainingPoint(menuWindowPosition());
    } else {
        // 0 stands for the display under the mouse pointer; higher numbers count from 1, so 2
        // picks screens.at(1). A number beyond the list, as after a display is unplugged, falls
        // back to the first display.
        const int chosen = m_menu ? m_menu->desktopIconDisplay() : 0;
        const QList<QRect> screens = allScreenGeometry();
        if (chosen == 0)
            display = rectOfScreenContainingPoint(currentMouseLocation());
        else if (chosen >= 1 && chosen <= screens.size())
            display = screens.at(chosen - 1);
        else if (!screens.isEmpty())
            display = screens.first();
        else
            display = rectOfScreenContainingPoint(currentMouseLocation());
    }
    return menuFriendlyAreaOfDisplayRect(display);
}

QPoint QtMenuWindowDesktopIcon::calculatePosition(const QRect &displayRect) const
{
    if (!m_menu)
        return displayRect.topLeft();
    // The menu window's place is used as it is, without regard to displayRect; moveToPosition()
    // limits the result afterwards.
    if (m_menu->desktopIconPosition() == 11 && m_menu->position() != 0)
        return menuWindowPosition();
    return NWMenu::calculateDesktopIconPositionInDisplayRect(effectivePositionType(), width(), height(),
                                                             displayRect);
}

QPoint QtMenuWindowDesktopIcon::constrainDesktopIconPositionToInsideOfRect(QPoint point, const QRect &rect) const
{
    // QRect::right() is the last pixel inside, so on a display from 0 to 1919 an icon 40 wide can
    // go no further than 1879. The outer qMin means that the right and bottom limits win if the
    // icon is larger than the rectangle.
    point.setX(qMin(rect.right() - width(), qMax(point.x(), rect.left())));
    point.setY(qMin(rect.bottom() - height(), qMax(point.y(), rect.top())));
    return point;
}

void QtMenuWindowDesktopIcon::moveToPosition()
{
    if (!m_menu)
        return;
    const int code = effectivePositionType();
    QPoint point;
    QRect bounds;
    // A remembered place counts only for positions relative to a display, and it replaces the
    // computed point together with its offsets.
    if (NWMenu::positionIndicatesRelativeToDisplay(code) && m_menu->desktopIconRememberLastPosition()
        && m_menu->desktopIconHasLastPosition()) {
        point = m_menu->getDesktopIconLastPosition();
        bounds = rectOfScreenContainingPoint(point);
    } else {
        bounds = calculateDisplayRect();
        // Offsets are added before the limit is applied, so a large offset ends at the edge: a
        // point of (100, 100) with offsets 10 and -5 becomes (110, 95).
        point = calculatePosition(bounds)
            + QPoint(m_menu->desktopIconPositionOffsetX(), m_menu->desktopIconPositionOffsetY());
    }
    move(constrainDesktopIconPositionToInsideOfRect(point, bounds));
}

void QtMenuWindowDesktopIcon::onMenuWindowMoved()
{
    if (!m_menu || m_menu->desktopIconPosition() != 11)
        return;
    // A move during a fade waits for its end. The unique connection keeps repeated moves of the
    // menu window from queueing more than one call.
    if (m_windowFadeAnimation && m_windowFadeAnimation->state() == QAbstractAnimation::Running) {
        connect(m_windowFadeAnimation.data(), &QPropertyAnimation::finished, this,
                &QtMenuWindowDesktopIcon::moveToPosition, Qt::UniqueConnection);
        return;
    }
    moveToPosition();
}

// ---- Modes ----

void QtMenuWindowDesktopIcon::setPreviewMode(bool on)
{
    m_previewMode = on;
    if (on) {
        setFixedIconSize();
        show();
        moveToPosition();
        // Set directly, because invoke() starts no fade in preview mode and the icon could
        // otherwise stay transparent.
        setWindowFade(1.0);
        return;
    }
    // An icon that may show anyway is left standing; otherwise it goes at once, without a fade and
    // without the uninvoked signal.
    if (shouldBeInvoked())
        return;
    hide();
    m_invoked = false;
}

void QtMenuWindowDesktopIcon::setRepositionMode(bool on)
{
    m_repositionMode = on;
    update();
}

// ---- Pointer input ----

void QtMenuWindowDesktopIcon::mousePressEvent(QMouseEvent *event)
{
    m_mouseDown = true;
    m_pointerInside = true;
    setPressed(true);
    event->accept();
    // Alt or reposition mode starts the drag right away, while a plain press has to be held. In
    // plain preview mode a press without Alt starts neither.
    if ((event->modifiers() & Qt::AltModifier) || m_repositionMode)
        beginMoving();
    else if (!m_previewMode)
        m_pressAndHoldTimer->start();
}

void QtMenuWindowDesktopIcon::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint global = event->globalPos();
    // Qt keeps sending moves to the pressed widget after the pointer has left it, so the position
    // is tested against the window's geometry.
    const bool inside = geometry().contains(global);
    if (inside && !m_pointerInside) {
        m_pointerInside = true;
        if (m_mouseDown)
            setPressed(true);
        // Coming back with the button down starts the hold time from the beginning, since leaving
        // has stopped the timer.
        if (!m_pressAndHoldTimer->isActive() && !m_moving && m_mouseDown)
            m_pressAndHoldTimer->start();
    } else if (!inside && m_pointerInside) {
        m_pointerInside = false;
        if (m_mouseDown)
            setPressed(false);
        m_pressAndHoldTimer->stop();
    }
    if (!m_moving || !m_menu)
        return;
    // Measured from the start of the drag and not from the last move, so the icon meets the
    // pointer again after being held at an edge. Started at (100, 100) and grabbed at (110, 110),
    // a pointer at (150, 130) puts it at (140, 120).
    QPoint point = global + m_moveStartPosition - m_moveStartMouseLocation;
    // The icon's centre picks the display, so it can cross to the next one once half of it is over
    // the border.
    const QPoint centre = point + QPoint(qRound(width() * 0.5), qRound(height() * 0.5));
    point = constrainDesktopIconPositionToInsideOfRect(point,
                                                       menuFriendlyAreaOfDisplayRect(rectOfScreenContainingPoint(centre)));
    move(point);
    if (!m_repositionMode) {
        m_menu->setDesktopIconLastPosition(point);
    } else {
        // Reports the distance from the place without offsets, which is what moveToPosition() adds
        // back: an icon at (50, 10) with its base at (20, 20) gives (30, -10).
        emit repositioned(point - calculatePosition(calculateDisplayRect()));
        // A remembered place would take precedence over the offsets in moveToPosition(), so it is
        // dropped.
        m_menu->clearDesktopIconLastPosition();
    }
}

void QtMenuWindowDesktopIcon::beginMoving()
{
    m_pressAndHoldTimer->stop();
    m_moving = true;
    m_moveStartPosition = pos();
    // The hold timer calls this without a mouse event, so the pointer has to be asked for its
    // location.
    m_moveStartMouseLocation = currentMouseLocation();
    update();
    if (!m_repositionMode)
        startFadeAnimation(m_movingFadeAnimation, 0.0, 1.0, "movingFade", nullptr);
}

void QtMenuWindowDesktopIcon::endMoving()
{
    m_moving = false;
    if (!m_repositionMode)
        startFadeAnimation(m_movingFadeAnimation, 1.0, 0.0, "movingFade", nullptr);
}

void QtMenuWindowDesktopIcon::onEnter()
{
    // Pressing, leaving and coming back shows the icon pressed again, as in mouseMoveEvent(), but
    // the hold timer is not restarted here.
    m_pointerInside = true;
    if (m_mouseDown)
        setPressed(true);
}

void QtMenuWindowDesktopIcon::onExit()
{
    m_pointerInside = false;
    if (m_mouseDown)
        setPressed(false);
    m_pressAndHoldTimer->stop();
}

void QtMenuWindowDesktopIcon::mouseReleaseEvent(QMouseEvent *event)
{
    m_mouseDown = false;
    setPressed(false);
    m_pressAndHoldTimer->stop();
    event->accept();
    // The release that ends a drag must not also count as a click and open the menu.
    if (m_moving) {
        endMoving();
        return;
    }
    // Letting go outside the icon cancels the click, and a preview never opens the menu.
    if (rect().contains(event->pos()) && !m_previewMode)
        invokeMenuWindow();
}

void QtMenuWindowDesktopIcon::invokeMenuWindow()
{
    if (!m_menu || !m_menuWindow)
        return;
    if (m_menu->desktopIconRunMacroBeforeShowingMenu()) {
        // The menu does not open here; onMacroActionFinished() opens it when this execution is
        // reported as finished.
        m_macroExecutionId = MenuEngine::get()->invokeMacroActionAtPath(m_menu->desktopIconMacroPath(),
                                                                        m_menu->openedProject(), false, nullptr, false);
        return;
    }
    m_menuWindow->invoke(false, QPointer<QMenuWindow>());
}

void QtMenuWindowDesktopIcon::onMacroActionFinished(int executionId, int)
{
    // The signal comes from a shared manager and reports other executions as well, so only the
    // number kept by invokeMenuWindow() counts. Zero and negative numbers stand for no macro being
    // awaited.
    if (executionId != m_macroExecutionId || executionId <= 0 || !m_menuWindow)
        return;
    // Reset before the menu opens, so that a second report with the same number does not open it
    // again.
    m_macroExecutionId = -1;
    m_menuWindow->invoke(false, QPointer<QMenuWindow>());
}
