#pragma once

#include "qmenuwindow.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSharedPointer>
#include <QVector2D>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class NWMenuItemAction;
class NWProject;
class QMenuWidget;
class QTimer;
struct AppRunningChangedCallbackData;
struct FrontAppChangedCallbackData;

// The drawn window of one menu, the common part of the radial and the
// rectangular window: the showing state and its fades, the invocation rules
// (direct calls, keystrokes, hot corner, application association, buttons of
// other menus), the submenu chain, positioning and position mode, and
// pointer input with move mode, resizing and button actions. The subclass
// makes the menu widget and supplies the shape's geometry.
class QMenuWindowImpl : public QMenuWindow
{
    Q_OBJECT
public:
    enum MenuWindowState {
        Hidden = 0,
        Shown = 1,
        FadingIn = 2,
        FadingOut = 3,
    };

    explicit QMenuWindowImpl(NWMenu *menu);
    ~QMenuWindowImpl() override;

    bool isInvoked() const override;
    bool isPersistentlyInvoked() const override;
    bool isInPositionMode() const override;
    std::shared_ptr<const QMenuWindowBounds> boundingArea() const override;

    MenuWindowState state() const { return MenuWindowState(windowState.load()); }
    bool isReady() const { return ready; }
    bool allSubmenusClosed() const;
    bool inMoveMode() const { return moveMode; }
    QSharedPointer<NWProject> project() const;

    virtual QMenuWidget *menuWidget() const;
    virtual void setMenuWidget(QMenuWidget *newWidget);

    // ---- Positioning ----
    void moveWindowToPosition();
    QPoint getWindowHotSpotScreenCoordinates();
    QPoint screenCoordinatesForWindowPosition(int code, bool withOffset);
    QPoint screenCoordinatesForWindowPositionRelativeToMenu(const QPoint &offset);
    static QPoint anchorPosition(const QRect &rect, int anchor);
    QRect menuDisplayRectForPositionOnDisplayValue(int value) const;
    QRect displayBoundsContainingWindow();
    bool menuAtHotSpotCoordinatesIsSufficientlyVisibleWithinRect(const QPoint &hotSpot, const QRect &rect) const;
    bool menuAtHotSpotCoordinatesIsSufficientlyVisibleOnAnyScreen(const QPoint &hotSpot) const;
    QRect windowGeometryAtPosition();
    QPoint windowCoordinatesForHotSpotCoordinates(const QPoint &point) const;
    QPoint hotSpotCoordinatesForWindowCoordinates(const QPoint &point) const;

    virtual QPoint getWindowOffset();
    // The position code that places the window.
    virtual int getWindowPosition() = 0;
    // The point of the window, in window coordinates, placed at the position.
    virtual QPoint windowHotSpot() const = 0;
    virtual QPoint constrainToInsideOfDisplay(const QPoint &hotSpot, const QRect &display) const = 0;
    // The window's size relative to the menu's stored size.
    virtual QVector2D getWindowScale() const = 0;
    virtual void setWindowScale(const QVector2D &scale) = 0;

    // Makes the desktop icon of a menu that closes to one; the desktop icon
    // installs it. The icon belongs to the window.
    using DesktopIconFactory = std::function<QObject *(QMenuWindowImpl *window, NWMenu *menu)>;
    static void setDesktopIconFactory(const DesktopIconFactory &factory);

    // Runs an open, close or toggle of menus for a button or a macro action.
    static void performMenuWindowAction(const QStringList &menuNames, int type,
                                        const QSharedPointer<NWProject> &project,
                                        QPointer<QMenuWindow> triggeringMenuWindow, bool force);

    using QMenuWindow::persistentToggle;
    using QMenuWindow::toggle;

public slots:
    void invoke(bool force, QPointer<QMenuWindow> triggeringMenuWindow) override;
    void persistentInvoke(bool force, QPointer<QMenuWindow> triggeringMenuWindow) override;
    void uninvoke(QPointer<QMenuWindow> triggeringMenuWindow) override;
    void toggle(QPointer<QMenuWindow> triggeringMenuWindow) override;
    void persistentToggle(QPointer<QMenuWindow> triggeringMenuWindow) override;
    void beginPositionMode(bool referenceMode) override;
    void endPositionMode() override;
    void enterMoveMode();
    void exitMoveMode();
    void setReady();
    void fadeInCompleted();
    void fadeOutCompleted();
    void doubleClickTimerExpired();
    void updateGlobalShortcuts();
    void updateHotCornerSetup();
    void onHotCornerActivated(int hotCorner);
    void updateApplicationAssociation();
    void handleAppInvocationOptionsChanged();
    void onFrontApplicationChanged(const QString &appId, bool active);
    void onRunningAppChanged(const QString &appId, bool running);
    void updateWindowPosition();
    void setupDesktopIcon();
    void onSubmenuBecameHidden();
    void onSubmenuDestroyed(QObject *submenu);
    void onLastPositionCreatedOrReset();

protected:
    virtual void onReady() {}
    virtual bool handleSpecialCaseOnButtonUp() { return false; }
    virtual void selectButtonAtPoint(const QPoint &point) = 0;
    virtual void selectedButtonChanged(int) {}
    virtual void setupBeforeShowingMenu() {}
    virtual void beginResizing(QMouseEvent *event) = 0;
    virtual void doResize(QMouseEvent *event) = 0;
    virtual bool shouldResize(QMouseEvent *event) const;
    virtual bool isButtonIndexMoveButton(int) const { return false; }
    // Makes the bounds that boundingArea() hands out; run on the main thread
    // whenever the window's or widget's geometry changes.
    virtual std::shared_ptr<const QMenuWindowBounds> calculateBounds() const = 0;
    void refreshBounds();

    // The window flags, attributes and platform set-up of a menu window.
    void setupMenuWindow();
    void updateSelectedButton(int index);
    // The steps of every close: stop this window's repeating macro, fade out.
    void closeWindow();
    // Moves the window without its own move handling noticing (resizing).
    bool movingItself() const { return settingGeometry; }
    void setMovingItself(bool on) { settingGeometry = on; }
    void setMoveModeFocalPoint();

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupInvocation();
    void invokeWindow(bool persistentInvocation, bool force, QPointer<QMenuWindow> trigger);
    bool allowedToInvoke() const;
    void showMenu();
    void notifySubmenuOpened(QMenuWindowImpl *submenu);
    void forgetSubmenu(const QObject *submenu);
    void onMenuDestroyed();
    void startDoubleClickTimer();
    void startPressToMoveTimer();
    void clickAndDoubleClickActions(NWMenuItemAction **click, NWMenuItemAction **doubleClick, int index) const;
    void performMenuItemAction(NWMenuItemAction *action);
    void selectMenuItemActionTarget(NWMenuItemAction *action);
    void performPendingClickAction();
    QRect displayBoundsContainingWindowRec(QSet<QMenuWindowImpl *> visited);
    QPoint hotSpotForOffsetOnDisplay(int code, const QRect &display, const QPoint &offset) const;
    QMenuWindowImpl *targetWindow() const;

    QPointer<QObject> desktopIcon;
    QPointer<QMenuWidget> widget;
    QTimer *doubleClickTimer = nullptr;
    bool secondClickOfDoubleClick = false;
    bool commandHeld = false;
    bool commandShiftHeld = false;
    QPointer<NWMenuItemAction> pendingClickAction;
    int pendingClickButtonIndex = -1;
    int pendingClickMouseButton = 0;
    int lastMouseButton = 0;
    QString registeredInvocationKeystroke;
    QString registeredPersistentInvocationKeystroke;
    bool hotCornerConnected = false;
    QSharedPointer<FrontAppChangedCallbackData> frontAppToken;
    QSharedPointer<AppRunningChangedCallbackData> runningAppToken;
    std::atomic<int> windowState{Hidden};
    bool ready = false;
    std::function<void()> pendingInvocation;
    std::atomic<bool> persistent{false};
    bool resizing = false;
    bool moveMode = false;
    QPoint moveFocalPoint;
    bool wasInvokedBeforePositionMode = false;
    bool mousePressed = false;
    QElapsedTimer lastMoveTimer;
    bool forcedRepaintInProgress = false;
    bool settingGeometry = false;
    // Keyed by address: a window that dies stays findable until removed.
    QHash<const QObject *, QPointer<QMenuWindow>> ancestorWindows;
    QHash<const QObject *, QPointer<QMenuWindow>> openSubmenus;
    QTimer *pressToMoveTimer = nullptr;

    mutable std::mutex boundsMutex;
    std::shared_ptr<const QMenuWindowBounds> bounds;
};
