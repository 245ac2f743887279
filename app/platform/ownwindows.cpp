// Set-ups of the program's own windows and their placement.

#include "platform.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// The bits serve two different fields: nonactivatingPanel goes into styleMask, the others into
// collectionBehavior.
enum : quint64 {
    canJoinAllSpaces = 1,
    stationary = 16,
    transientIgnoresCycleFullScreenAuxiliary = 8 | 64 | 256,
    fullScreenAuxiliary = 256,
    nonactivatingPanel = 128,
};
constexpr int screenSaverLevel = 1000;
constexpr int noAnimation = 2;

// Reads, changes and writes back the window-system settings of a widget.
template <typename Change>
void changeWindow(QWidget *widget, Change change)
{
    // A null widget ends here before `change` runs, so the set-up functions that merely forward to
    // this template accept null.
    if (!widget)
        return;
    PlatformBackend *backend = platformBackend();
    NativeWindowState state = backend->windowState(widget);
    // The change works on the state read a moment ago, so fields it leaves alone are written back
    // as they were.
    change(state, backend);
    backend->setWindowState(widget, state);
}

// Replaces the whole collection behaviour, so bits set earlier are lost; the window level and
// style mask stay as they are.
void floatingPanelSetup(QWidget *window, quint64 collectionBehavior)
{
    changeWindow(window, [window, collectionBehavior](NativeWindowState &s, PlatformBackend *backend) {
        s.hidesOnDeactivate = false;
        s.collectionBehavior = collectionBehavior;
        s.unconstrained = true;
        if (backend->windowSupportsPreventsActivation(window)) {
            s.preventsActivation = true;
        } else {
            qWarning() << "Warning: the window system cannot keep this window from activating Quintaro: "
                          "menu windows may activate it!";
        }
    });
}

// Adds its bit to the style mask but overwrites the collection behaviour and the level. The level
// is the one bringWindowToFront() uses for raised windows.
void screenSaverLevelSetup(QWidget *window, quint64 collectionBehavior)
{
    changeWindow(window, [window, collectionBehavior](NativeWindowState &s, PlatformBackend *backend) {
        s.styleMask |= nonactivatingPanel;
        s.hidesOnDeactivate = false;
        s.collectionBehavior = collectionBehavior;
        s.level = screenSaverLevel;
        s.ignoresMouseEvents = true;
        // Written just where the backend supports it; elsewhere the value read is kept.
        if (backend->windowSupportsAnimationBehavior(window))
            s.animationBehavior = noAnimation;
        s.unconstrained = true;
    });
}

void setCollectionBehavior(QWidget *window, quint64 behavior)
{
    changeWindow(window, [behavior](NativeWindowState &s, PlatformBackend *) { s.collectionBehavior = behavior; });
}

} // namespace

void setupNonActivatingOverlayWindow(QWidget *widget)
{
    if (!widget)
        return;
    widget->setAttribute(Qt::WA_TranslucentBackground, true);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // Past the window manager: above other applications' pop-up menus too,
    // which bypass it and show over every window it stacks.
    widget->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint
                           | Qt::X11BypassWindowManagerHint);
    // Comes last because setWindowFlags() can make Qt replace the native window, and settings
    // written earlier could go with the old one. It also hides a visible widget, so the caller has
    // to show it afterwards.
    screenSaverLevelSetup(widget, canJoinAllSpaces | stationary);
}

void platformSpecificMenuWindowSetup(QWidget *window)
{
    floatingPanelSetup(window, transientIgnoresCycleFullScreenAuxiliary);
}

void platformSpecificDesktopIconWindowSetup(QWidget *window)
{
    floatingPanelSetup(window, transientIgnoresCycleFullScreenAuxiliary | canJoinAllSpaces);
}

void platformSpecificMagnifierWindowSetup(QWidget *window)
{
    screenSaverLevelSetup(window, canJoinAllSpaces);
}

void platformSpecificMenuEditorWindowSetup(QWidget *window)
{
    setCollectionBehavior(window, fullScreenAuxiliary);
}

void platformSpecificConfigInfoWindowSetup(QWidget *window)
{
    setCollectionBehavior(window, fullScreenAuxiliary);
}

// Paired with platformSpecificAfterInvokeWindow(): a menu window set up with 8 | 64 | 256 = 328
// has 329 between the two calls and 328 again after the second.
void platformSpecificBeforeInvokeWindow(QWidget *window)
{
    changeWindow(window, [](NativeWindowState &s, PlatformBackend *) { s.collectionBehavior |= canJoinAllSpaces; });
}

void platformSpecificAfterInvokeWindow(QWidget *window)
{
    // Clears the one bit and keeps the rest. A window whose set-up included canJoinAllSpaces loses
    // it here too.
    changeWindow(window, [](NativeWindowState &s, PlatformBackend *) { s.collectionBehavior &= ~quint64(canJoinAllSpaces); });
}

void bringWindowToFront(QWidget *widget, bool raiseLevel)
{
    if (!widget)
        return;
    platformBackend()->orderWindowFront(widget);
    // The raised level outlasts the call; nothing here lowers it again.
    if (raiseLevel)
        changeWindow(widget, [](NativeWindowState &s, PlatformBackend *) { s.level = screenSaverLevel; });
}

void addChildWindow(QWidget *parent, QWidget *child)
{
    platformBackend()->addChildWindow(parent, child);
}

int systemMenuBarHeight()
{
    return platformBackend()->menuBarHeight();
}

QRect menuFriendlyAreaOfDisplayRect(QRect displayRect)
{
    // setTop() moves the top edge and leaves the bottom, so the height shrinks: a display from 0
    // with height 1080 and a bar of 25 gives top 25 and height 1055.
    displayRect.setTop(displayRect.top() + platformBackend()->menuBarHeightOfDisplay(displayRect));
    return displayRect;
}

void preventBadWindowPosition(QWidget *widget, bool enabled)
{
    if (!widget || !enabled)
        return;
    // Checked on a later pass of the event loop, when a position just requested can have taken
    // effect. With the widget as context, the call is dropped if the widget is destroyed first.
    QTimer::singleShot(0, widget, [widget] {
        if (!widget->windowHandle())
            return;
        const std::optional<PlatformScreen> screen = platformBackend()->screenOfWindow(widget);
        // A window on no screen has no menu bar to move out from under.
        if (!screen)
            return;
        const QRect visible = QRectFromInvertedGlobalNSRect(screen->visibleFrame);
        const QPoint position = widget->pos();
        // Corrects the top edge alone: with the available area starting at 25, a window at y = 10
        // moves to 25 and keeps its x.
        if (position.y() < visible.top()) {
            qWarning() << "Moving window" << widget->objectName() << "down into the screen's available area!";
            qWarning() << "Old position:" << position;
            widget->move(position.x(), visible.top());
        }
    });
}

bool overlayWindowsAreTranslucent()
{
    return platformBackend()->windowsAreComposited();
}

void getScreenGrab(QPixmap &pixmap, QRectF rect, QWidget *widget)
{
    // A failed grab leaves the caller's pixmap untouched, so it can hold a fallback beforehand.
    const QPixmap grab = platformBackend()->grabScreenBelowWindow(rect, widget);
    if (!grab.isNull())
        pixmap = grab;
}
