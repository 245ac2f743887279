/*
 * Runs a toolkit script as an X11 client and observes it over three channels: the lines it prints,
 * an X connection of this process, and the accessibility bus. start() switches accessibility on,
 * launches the script, takes the window's id from its lines and then polls the bus until the
 * wanted object appears. The X window found there is what geometry() and moveTo() work from later.
 * The D-Bus helpers make blocking calls limited by hangTimeoutMs, on connections opened for the
 * purpose and closed by name.
 */
#include "gtkfixtureprocess.h"

#include "eventloopwait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The system's Python: the one that has the toolkits' bindings.
const QString python = QStringLiteral("/usr/bin/python3");

// An object on the accessibility bus.
struct AccessibleObject
{
    // The bus name of the application that owns the object, and the object's path within that
    // application; both are needed to address a call.
    QString service;
    QDBusObjectPath path;
};

} // namespace

// The meta-type system must know both types before accessibilityBus() can register them with
// QtDBus.
Q_DECLARE_METATYPE(AccessibleObject)
Q_DECLARE_METATYPE(QList<AccessibleObject>)

static QDBusArgument &operator<<(QDBusArgument &argument, const AccessibleObject &object)
{
    // On the wire an object is the structure (so), a string and an object path. Both operators
    // must keep this order.
    argument.beginStructure();
    argument << object.service << object.path;
    argument.endStructure();
    return argument;
}

static const QDBusArgument &operator>>(const QDBusArgument &argument, AccessibleObject &object)
{
    argument.beginStructure();
    argument >> object.service >> object.path;
    argument.endStructure();
    return argument;
}

namespace {

// The session bus named now: Qt's own session connection stays with the
// bus that was named when it was first used.
QDBusConnection sessionBus()
{
    // connectToBus() hands back the existing connection when a name is already in use, so a fixed
    // name could lead to an earlier bus. A fresh UUID makes the address in the environment count
    // each time.
    const QString name = QStringLiteral("gtkfixture-session-") + QUuid::createUuid().toString();
    return QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), name);
}

// Tells the session's applications that an assistive program listens, as
// one does when it starts: GTK publishes its trees only then.
void enableAccessibility()
{
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Set"));
    // Set takes the property's value as a D-Bus variant, hence the QDBusVariant around the
    // boolean.
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    const QDBusConnection bus = sessionBus();
    bus.call(set, QDBus::Block, hangTimeoutMs);
    // Qt keeps a named connection open until it is removed by its name; letting the object go is
    // not enough.
    QDBusConnection::disconnectFromBus(bus.name());
}

// The address of the session's accessibility bus, started on demand.
QString accessibilityBusAddress()
{
    const QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
        QStringLiteral("GetAddress"));
    const QDBusConnection bus = sessionBus();
    const QDBusMessage reply = bus.call(get, QDBus::Block, hangTimeoutMs);
    QDBusConnection::disconnectFromBus(bus.name());
    return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
}

// The accessibility bus of the session, on a connection of its own.
QDBusConnection accessibilityBus()
{
    qDBusRegisterMetaType<AccessibleObject>();
    qDBusRegisterMetaType<QList<AccessibleObject>>();
    return QDBusConnection::connectToBus(accessibilityBusAddress(),
                                         QStringLiteral("gtkfixture-") + QUuid::createUuid().toString());
}

QDBusMessage ask(const QDBusConnection &bus, const AccessibleObject &object, const QString &interface,
                 const QString &member, const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(object.service, object.path.path(), interface, member);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, hangTimeoutMs);
}

QList<AccessibleObject> childrenOf(const QDBusConnection &bus, const AccessibleObject &object)
{
    // The reply is an array of (so) structures, which arrives as a QDBusArgument and is unpacked
    // by the operator above. An error gives an empty list, so an object that vanishes during a
    // walk counts as one without children.
    const QDBusMessage reply = ask(bus, object, QStringLiteral("org.a11y.atspi.Accessible"),
                                   QStringLiteral("GetChildren"));
    QList<AccessibleObject> children;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        reply.arguments().constFirst().value<QDBusArgument>() >> children;
    return children;
}

QString nameOf(const QDBusConnection &bus, const AccessibleObject &object)
{
    const QDBusMessage reply = ask(bus, object, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("Get"),
                                   {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QString();
    // Get wraps the property in a variant, so the string is unwrapped in two steps: the reply's
    // argument, then the variant within it.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
}

int pidOf(const QDBusConnection &bus, const QString &service)
{
    // Answered by the bus daemon itself, which knows the process behind each connection. Without
    // an answer the result is 0, which no running fixture has as its pid.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    call << service;
    const QDBusMessage reply = bus.call(call, QDBus::Block, hangTimeoutMs);
    return reply.arguments().isEmpty() ? 0 : int(reply.arguments().constFirst().toUInt());
}

} // namespace

GtkFixtureProcess::~GtkFixtureProcess()
{
    m_process.stop();
    if (m_display)
        XCloseDisplay(m_display);
}

bool GtkFixtureProcess::start(const QString &script, const QStringList &arguments, const QString &published,
                              QString *error)
{
    // filePath() returns an absolute path unchanged, which lets a caller name a script outside the
    // fixtures' directory.
    const QString path = QDir(QStringLiteral(QUINTARO_GTK_FIXTURES)).filePath(script);
    if (!QFileInfo(python).isExecutable()) {
        if (error)
            *error = python + QStringLiteral(" is not installed (Debian package python3)");
        return false;
    }
    // Has to come before the launch, so that the toolkit finds accessibility enabled when it
    // starts.
    enableAccessibility();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    // Drawn without OpenGL, which a virtual server renders slowly.
    environment.insert(QStringLiteral("GSK_RENDERER"), QStringLiteral("cairo"));
    // The bus of this session, not one that a session before it left named
    // on the root window.
    environment.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), accessibilityBusAddress());
    // An inherited NO_AT_BRIDGE would keep GTK 3 off the accessibility bus, and GTK_A11Y can
    // select another backend or none in GTK 4. Either would make the wait for the tree below run
    // out.
    environment.remove(QStringLiteral("NO_AT_BRIDGE"));
    // The source tree stays as it is.
    environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    environment.remove(QStringLiteral("GTK_A11Y"));
    if (!m_process.start(python, QStringList{path} + arguments, error, environment)) {
        if (error)
            *error += QStringLiteral(" (%1; it needs python3-gi and gir1.2-gtk-3.0 or gir1.2-gtk-4.0)").arg(script);
        return false;
    }
    m_display = XOpenDisplay(nullptr);
    for (const QString &line : m_process.lines()) {
        // The id follows the seven characters of "window " in decimal. When several such lines
        // were printed, the last one counts.
        if (line.startsWith(QLatin1String("window ")))
            m_window = line.mid(7).toULong();
    }
    if (!m_display || !m_window) {
        if (error)
            *error = QStringLiteral("the fixture named no X window");
        return false;
    }
    // A window that shows does not mean that its tree is on the bus yet, so the whole walk is
    // repeated until the object turns up or the wait ends.
    if (!waitUntil([&] { return treeHolds(published); })) {
        if (error)
            *error = QStringLiteral("the accessibility bus never published %1 of the fixture").arg(published);
        return false;
    }
    return true;
}

bool GtkFixtureProcess::command(const QString &command)
{
    return m_process.command(command);
}

QRect GtkFixtureProcess::windowRect() const
{
    return windowRect(m_window);
}

QRect GtkFixtureProcess::windowRect(unsigned long window) const
{
    if (!m_display || !window)
        return QRect();
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    // Of this answer only the root and the size are used: x and y are relative to the parent,
    // which is the frame under a window manager that reparents. The translation below replaces
    // them with the position on the root window.
    if (!XGetGeometry(m_display, Window(window), &root, &x, &y, &width, &height, &border, &depth))
        return QRect();
    XTranslateCoordinates(m_display, Window(window), root, 0, 0, &x, &y, &child);
    return QRect(x, y, int(width), int(height));
}

QRect GtkFixtureProcess::geometry(const QString &name)
{
    if (!m_process.command(QStringLiteral("geometry")))
        return QRect();
    const QStringList lines = m_process.lines();
    // Earlier answers stay among the lines, so the search runs from the end to meet the newest
    // bounds of the widget first.
    for (int i = lines.size() - 1; i >= 0; --i) {
        const QStringList parts = lines.at(i).split(QLatin1Char(' '));
        // Within the fixture's window, or the X window that it names.
        if ((parts.size() == 6 || parts.size() == 7) && parts.at(0) == QLatin1String("bounds")
            && parts.at(1) == name) {
            // For example, "bounds ok 10 20 80 30" with the fixture's window at (100, 50) gives an
            // 80 by 30 rectangle at (110, 70). A seventh part names another X window to measure
            // from. Since lines are split at blanks, a name containing one never matches.
            const QRect inWindow(parts.at(2).toInt(), parts.at(3).toInt(), parts.at(4).toInt(), parts.at(5).toInt());
            const unsigned long window = parts.size() == 7 ? parts.at(6).toULong() : m_window;
            return inWindow.translated(windowRect(window).topLeft());
        }
    }
    return QRect();
}

bool GtkFixtureProcess::moveTo(const QPoint &topLeft)
{
    if (!m_display || !m_window)
        return false;
    const Window root = DefaultRootWindow(m_display);
    // From a pager (source 2), gravity north-west, x and y given.
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_window;
    event.xclient.message_type = XInternAtom(m_display, "_NET_MOVERESIZE_WINDOW", False);
    event.xclient.format = 32;
    // Gravity is in the low byte, bits 8 and 9 mark x and y as given, and the source starts at bit
    // 12: 1 + 256 + 512 + 8192 = 8961. The bits for width and height stay clear, so the size is
    // left alone.
    event.xclient.data.l[0] = NorthWestGravity | (1L << 8) | (1L << 9) | (2L << 12);
    event.xclient.data.l[1] = topLeft.x();
    event.xclient.data.l[2] = topLeft.y();
    XSendEvent(m_display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Xlib buffers requests; this sends the message out before the wait begins.
    XSync(m_display, False);
    // The decoration the window manager adds, if any, lies before the window.
    const auto frameExtents = [this] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        QPoint offset;
        if (XGetWindowProperty(m_display, m_window, XInternAtom(m_display, "_NET_FRAME_EXTENTS", False), 0, 4,
                               False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
            && data && format == 32 && count == 4) {
            // Xlib delivers items of format 32 as longs, whatever the size of a long. Their order
            // is left, right, top, bottom, so items 0 and 2 are the offset from the frame's corner
            // to the window.
            const auto *values = reinterpret_cast<const long *>(data);
            offset = QPoint(int(values[0]), int(values[2]));
        }
        if (data)
            XFree(data);
        return offset;
    };
    // With topLeft (200, 100) and extents of 5 left and 30 on top, the window itself must reach
    // (205, 130). The extents are read anew at each try, as the window manager may set them late;
    // without them the offset is zero.
    return waitUntil([&] { return windowRect().topLeft() == topLeft + frameExtents(); });
}

bool GtkFixtureProcess::treeHolds(const QString &name) const
{
    const QDBusConnection bus = accessibilityBus();
    if (!bus.isConnected())
        return false;
    // The registry's root object has the applications on the bus as its children.
    const AccessibleObject registry{QStringLiteral("org.a11y.atspi.Registry"),
                                    QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
    QList<AccessibleObject> level;
    for (const AccessibleObject &application : childrenOf(bus, registry)) {
        // Other programs may publish trees too, so only those of the fixture's own process are
        // searched.
        if (pidOf(bus, application.service) == pid())
            level << application;
    }
    bool found = false;
    // Goes down breadth first, with the application objects as the first level, through at most
    // twelve levels. Each object costs up to two blocking calls, so the walk ends as soon as the
    // name is found.
    for (int depth = 0; depth < 12 && !level.isEmpty() && !found; ++depth) {
        QList<AccessibleObject> next;
        for (const AccessibleObject &object : qAsConst(level)) {
            if (nameOf(bus, object) == name) {
                found = true;
                break;
            }
            next += childrenOf(bus, object);
        }
        level = next;
    }
    // start() polls this method, and every call opens a connection under a new name, so it is
    // removed here rather than left to pile up.
    QDBusConnection::disconnectFromBus(bus.name());
    return found;
}
