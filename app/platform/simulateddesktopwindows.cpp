// The simulated desktop's view of the program's own windows: their native
// state, order, child windows and screens.

#include "simulateddesktop.h"
#include "simulateddesktop_p.h"

#include "geometryhelpers.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// The state lives in a dynamic property of the widget itself, so it goes away with the widget and
// needs no table here.
const char windowStateProperty[] = "_nw_nativeWindowState";
const char childWindowsProperty[] = "_nw_childWindows";

} // namespace

// winId() creates the native window if there is none yet, so asking for the number can have that
// effect. No widget gives 0.
quint64 SimulatedDesktop::windowNumber(QWidget *widget)
{
    return widget ? quint64(widget->winId()) : 0;
}

NativeWindowState SimulatedDesktop::windowState(QWidget *widget) const
{
    if (!widget)
        return {};
    // A widget whose state was never set has no such property, and the conversion gives a default
    // NativeWindowState.
    return widget->property(windowStateProperty).value<NativeWindowState>();
}

void SimulatedDesktop::setWindowState(QWidget *widget, const NativeWindowState &state)
{
    if (!widget)
        return;
    // Makes sure the native window exists; without it applyWindowState() could find no window
    // handle and return without setting the flags.
    widget->winId();
    // The whole state is kept, so windowState() also returns the parts that applyWindowState() has
    // no use for.
    widget->setProperty(windowStateProperty, QVariant::fromValue(state));
    applyWindowState(widget, state);
}

void SimulatedDesktop::applyWindowState(QWidget *widget, const NativeWindowState &state)
{
    // The nearest X11 equivalents: stay on top for the high level, no focus
    // for non-activating windows, input pass-through for ignored mouse events.
    QWindow *window = widget->windowHandle();
    if (!window)
        return;
    // Each call sets or clears the flag, so going from level 1000 down to 0 ends staying on top,
    // unless the widget's own flags ask for it.
    window->setFlag(Qt::WindowStaysOnTopHint,
                    state.level >= 1000 || widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Bit 128 of the style mask has the same effect as preventsActivation.
    window->setFlag(Qt::WindowDoesNotAcceptFocus,
                    state.preventsActivation || (state.styleMask & 128)
                        || widget->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    window->setFlag(Qt::WindowTransparentForInput, state.ignoresMouseEvents);
}

// Changes only the answer of windowSupportsPreventsActivation(); applyWindowState() does not
// consult it.
void SimulatedDesktop::setWindowSupportsPreventsActivation(bool supported)
{
    Locker locker(m_mutex);
    m_supportsPreventsActivation = supported;
}

bool SimulatedDesktop::windowSupportsPreventsActivation(QWidget *) const
{
    Locker locker(m_mutex);
    return m_supportsPreventsActivation;
}

bool SimulatedDesktop::windowSupportsAnimationBehavior(QWidget *) const
{
    return true;
}

void SimulatedDesktop::orderWindowFront(QWidget *widget)
{
    if (!widget)
        return;
    widget->raise();
    widget->activateWindow();
}

void SimulatedDesktop::addChildWindow(QWidget *parent, QWidget *child)
{
    if (!parent || !child)
        return;
    // Both native windows must exist before their handles are linked, which keeps the child above
    // its parent where the window manager honours transient windows.
    parent->winId();
    child->winId();
    if (child->windowHandle())
        child->windowHandle()->setTransientParent(parent->windowHandle());
    QVariantList children = parent->property(childWindowsProperty).toList();
    // Stored as QObject *, so a reader of the list must take the values out as that type.
    children << QVariant::fromValue(static_cast<QObject *>(child));
    parent->setProperty(childWindowsProperty, children);
}

std::optional<PlatformScreen> SimulatedDesktop::screenOfWindow(QWidget *widget) const
{
    if (!widget)
        return std::nullopt;
    // The centre decides, so a window across two screens belongs to one of them, and a window
    // whose centre is on none gets no screen.
    const QPoint centre = widget->frameGeometry().center();
    // Held over both calls, so setScreenLayout() cannot change the height between primaryHeight()
    // and the flip in screens().
    Locker locker(m_mutex);
    const int h = primaryHeight();
    for (const PlatformScreen &s : screens()) {
        const QRectF f = s.frame;
        // Undoes the flip of screens(): with h 1080, a frame at y -120 that is 1200 high returns
        // to 1080 + 120 - 1200 = 0.
        const QRect qt(int(f.x()), int(h - f.y() - f.height()), int(f.width()), int(f.height()));
        if (qt.contains(centre))
            return s;
    }
    return std::nullopt;
}

QPixmap SimulatedDesktop::grabScreenBelowWindow(const QRectF &rect, QWidget *widget)
{
    Q_UNUSED(widget)
    // Without a compositor the windows of the program cannot be left out:
    // this is what the screen shows in that area.
    const QRect area = rect.toAlignedRect();
    // An area whose centre is on no screen is grabbed relative to the primary one.
    QScreen *screen = QGuiApplication::screenAt(area.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect g = screen->geometry();
    // The offsets count from the screen's own corner: x 2000 on a screen that begins at 1920
    // becomes 80.
    return screen->grabWindow(0, area.x() - g.x(), area.y() - g.y(), area.width(), area.height());
}
