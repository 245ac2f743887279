/*
 * Keeps the invocation state of a menu's window without drawing anything. Invoking, uninvoking and
 * position-mode requests are recorded as text first, then the atomic flags change, and a signal
 * follows only if the window was really invoked or uninvoked. Both ways of invoking meet in
 * show(), and the toggles choose between them and uninvoke() by the current state. New windows
 * come from the installed factory or, without one, are of this plain class.
 */
#include "qmenuwindow.h"

#include "nwmenu.h"

// Being a local static, the factory is built on first use, so it can be set even while other
// files' statics are initialised.
static QMenuWindow::Factory &menuWindowFactory()
{
    static QMenuWindow::Factory factory;
    return factory;
}

static const int menuWindowPointerType = qRegisterMetaType<QMenuWindow *>("QMenuWindow*");

QMenuWindow::QMenuWindow(NWMenu *menu)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool)
    , m_menu(menu)
{
}

QMenuWindow::~QMenuWindow() = default;

NWMenu *QMenuWindow::menu() const
{
    return m_menu;
}

QMenuWindowBounds::~QMenuWindowBounds() = default;

namespace {
class NoBounds : public QMenuWindowBounds
{
public:
    bool contains(const QPoint &) const override { return false; }
};
} // namespace

std::shared_ptr<const QMenuWindowBounds> QMenuWindow::boundingArea() const
{
    // One instance without state serves all windows, and its initialisation is thread-safe, which
    // callers on other threads need.
    static const auto none = std::make_shared<const NoBounds>();
    return none;
}

void QMenuWindow::setFactory(const Factory &factory)
{
    menuWindowFactory() = factory;
}

QMenuWindow *QMenuWindow::create(NWMenu *menu)
{
    const Factory &factory = menuWindowFactory();
    return factory ? factory(menu) : new QMenuWindow(menu);
}

void QMenuWindow::record(const QString &request, bool force, const QPointer<QMenuWindow> &trigger)
{
    QString text = request;
    if (force)
        text += QStringLiteral(" force");
    // The triggering window or its menu may already be gone; the QPointers then read as null.
    if (trigger && trigger->menu())
        text += QStringLiteral(" trigger=") + trigger->menu()->menuName();
    recordedRequests.append(text);
}

void QMenuWindow::show(bool persistentInvocation, bool force, const QPointer<QMenuWindow> &trigger)
{
    record(persistentInvocation ? QStringLiteral("persistentInvoke") : QStringLiteral("invoke"), force, trigger);
    // A repeated request is recorded but changes nothing: persistentInvoke() on a window already
    // invoked does not make it persistent.
    if (invoked)
        return;
    invoked = true;
    persistent = persistentInvocation;
    emit wasInvoked(persistentInvocation);
}

void QMenuWindow::invoke(bool force, QPointer<QMenuWindow> triggeringMenuWindow)
{
    show(false, force, triggeringMenuWindow);
}

void QMenuWindow::persistentInvoke(bool force, QPointer<QMenuWindow> triggeringMenuWindow)
{
    show(true, force, triggeringMenuWindow);
}

void QMenuWindow::uninvoke(QPointer<QMenuWindow> triggeringMenuWindow)
{
    record(QStringLiteral("uninvoke"), false, triggeringMenuWindow);
    if (!invoked)
        return;
    // As a drawn window, which fades out, it is no longer invoked when it
    // says that it will hide.
    invoked = false;
    persistent = false;
    positionMode = false;
    emit willBecomeHidden();
}

void QMenuWindow::toggle(QPointer<QMenuWindow> triggeringMenuWindow)
{
    if (invoked)
        uninvoke(triggeringMenuWindow);
    else
        invoke(false, triggeringMenuWindow);
}

void QMenuWindow::persistentToggle(QPointer<QMenuWindow> triggeringMenuWindow)
{
    if (invoked)
        uninvoke(triggeringMenuWindow);
    else
        persistentInvoke(false, triggeringMenuWindow);
}

void QMenuWindow::toggle()
{
    toggle(nullptr);
}

void QMenuWindow::persistentToggle()
{
    persistentToggle(nullptr);
}

void QMenuWindow::beginPositionMode(bool)
{
    record(QStringLiteral("beginPositionMode"), false, nullptr);
    // The flag is set after this call, because isInPositionMode() also requires the window to be
    // invoked.
    if (!invoked)
        invoke(false, nullptr);
    positionMode = true;
}

void QMenuWindow::endPositionMode()
{
    record(QStringLiteral("endPositionMode"), false, nullptr);
    positionMode = false;
}
