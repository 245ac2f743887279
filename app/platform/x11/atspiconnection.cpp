/*
 * Reads and operates other applications' user interfaces over the AT-SPI bus. The first request
 * connects, once, and subscribes to signals. Most requests pass through `call`, mostly by way of
 * `ask` and the helpers built on it, and return accessibility error codes; `sendAction` alone
 * sends without waiting for the answer. An application that fails to answer is paused, so that
 * later requests to it fail at once. Signals keep the last focused objects and drop outdated cache
 * entries. `m_mutex` guards these tables and is released before a request is sent or the event
 * handler runs.
 */
#include "atspiconnection.h"

#include "accessibility.h"   // frameIsOnScreenScale
#include "platformbackend.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDebug>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaType>
#include <QThread>

#include <atspi/atspi-constants.h>

#include <chrono>
#include <climits>
#include <thread>

namespace {

const QString kAccessible = QStringLiteral(ATSPI_DBUS_INTERFACE_ACCESSIBLE);
const QString kAction = QStringLiteral(ATSPI_DBUS_INTERFACE_ACTION);
const QString kComponent = QStringLiteral(ATSPI_DBUS_INTERFACE_COMPONENT);
const QString kText = QStringLiteral(ATSPI_DBUS_INTERFACE_TEXT);
const QString kEditableText = QStringLiteral(ATSPI_DBUS_INTERFACE_EDITABLE_TEXT);
const QString kValue = QStringLiteral(ATSPI_DBUS_INTERFACE_VALUE);
const QString kCollection = QStringLiteral(ATSPI_DBUS_INTERFACE_COLLECTION);
const QString kEventObject = QStringLiteral(ATSPI_DBUS_INTERFACE_EVENT_OBJECT);
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kRootPath = QStringLiteral(ATSPI_DBUS_PATH_ROOT);
const QString kNullPath = QStringLiteral(ATSPI_DBUS_PATH_NULL);

// The session bus's launcher of the accessibility bus, and its switch that
// tells applications to publish their trees.
const QString kBusService = QStringLiteral("org.a11y.Bus");
const QString kBusPath = QStringLiteral("/org/a11y/bus");
const QString kStatusInterface = QStringLiteral("org.a11y.Status");

// Numbers the connections, since Qt keeps them by name for the whole process and two objects must
// not share one.
std::atomic<int> connectionSerial{0};

// Milliseconds since the first call, on a clock that does not follow changes of the system time.
// Only comparisons between its values mean anything; the pauses of silent applications are kept in
// it.
qint64 monotonicMs()
{
    static QElapsedTimer clock;
    static std::once_flag started;
    std::call_once(started, [] { clock.start(); });
    return clock.elapsed();
}

// A property's value as sent: variants inside variants are opened.
QVariant unwrapped(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// An object reference, (so), read from a reply.
AtspiReference referenceFrom(const QDBusArgument &argument)
{
    QString service;
    QDBusObjectPath path;
    // On a const argument beginStructure() and endStructure() read; the non-const overloads of the
    // same names write. The parameter must therefore stay const.
    argument.beginStructure();
    argument >> service >> path;
    argument.endStructure();
    return {service, path.path()};
}

// Leaves `reference` untouched and returns false unless the value is a structure that Qt has not
// yet unpacked.
bool readReference(const QVariant &value, AtspiReference &reference)
{
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return false;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::StructureType)
        return false;
    reference = referenceFrom(argument);
    return true;
}

// Sorts D-Bus errors into three groups: the object or its application is gone, the object lacks
// what was asked, or no answer came. The last matters most, because call() pauses an application
// on that code. A name not in the table is a plain failure.
int errorCodeOf(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    const struct { const char *name; int code; } table[] = {
        {"org.freedesktop.DBus.Error.ServiceUnknown", kAXErrorInvalidUIElement},
        {"org.freedesktop.DBus.Error.NameHasNoOwner", kAXErrorInvalidUIElement},
        {"org.freedesktop.DBus.Error.UnknownObject", kAXErrorInvalidUIElement},
        {"org.freedesktop.DBus.Error.Disconnected", kAXErrorInvalidUIElement},
        {"org.freedesktop.DBus.Error.UnknownMethod", kAXErrorAttributeUnsupported},
        {"org.freedesktop.DBus.Error.UnknownInterface", kAXErrorAttributeUnsupported},
        {"org.freedesktop.DBus.Error.UnknownProperty", kAXErrorAttributeUnsupported},
        {"org.freedesktop.DBus.Error.InvalidArgs", kAXErrorAttributeUnsupported},
        {"org.freedesktop.DBus.Error.NotSupported", kAXErrorAttributeUnsupported},
        {"org.freedesktop.DBus.Error.NoReply", kAXErrorCannotComplete},
        {"org.freedesktop.DBus.Error.Timeout", kAXErrorCannotComplete},
        {"org.freedesktop.DBus.Error.TimedOut", kAXErrorCannotComplete},
    };
    for (const auto &entry : table) {
        if (name == QLatin1String(entry.name))
            return entry.code;
    }
    return kAXErrorFailure;
}

// The bar cannot occur in a bus name, so the part before it is exactly the service; serviceGone()
// removes an application's entries by that prefix.
QString keyOf(const AtspiReference &object)
{
    return object.service + QLatin1Char('|') + object.path;
}

// The Collection interface's filter, (aiia{ss}iaiiasib): states and roles
// as bit sets in 32-bit words, each with how they must match.
struct AtspiMatchRule
{
    QList<int> states;
    // ALL with an empty set demands nothing, so a rule restricts only by the sets that are filled.
    int stateMatch = ATSPI_Collection_MATCH_ALL;
    QMap<QString, QString> attributes;
    int attributeMatch = ATSPI_Collection_MATCH_ALL;
    QList<int> roles;
    int roleMatch = ATSPI_Collection_MATCH_ALL;
    QStringList interfaces;
    int interfaceMatch = ATSPI_Collection_MATCH_ALL;
    bool invert = false;
};

} // namespace

// Lets a QVariant carry the rule as an argument. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(AtspiMatchRule)

QDBusArgument &operator<<(QDBusArgument &argument, const AtspiMatchRule &rule)
{
    argument.beginStructure();
    // The order of the fields is the wire signature; moving one changes the type sent, and the
    // operator below must read in the same order.
    argument << rule.states << rule.stateMatch << rule.attributes << rule.attributeMatch << rule.roles
             << rule.roleMatch << rule.interfaces << rule.interfaceMatch << rule.invert;
    argument.endStructure();
    return argument;
}

// No reply here holds a rule, but qDBusRegisterMetaType() needs both directions to register the
// type.
const QDBusArgument &operator>>(const QDBusArgument &argument, AtspiMatchRule &rule)
{
    argument.beginStructure();
    argument >> rule.states >> rule.stateMatch >> rule.attributes >> rule.attributeMatch >> rule.roles
        >> rule.roleMatch >> rule.interfaces >> rule.interfaceMatch >> rule.invert;
    argument.endStructure();
    return argument;
}

// Takes the bus's signals on the main thread.
class AtspiEventReceiver : public QObject
{
    Q_OBJECT
public:
    // Made without a parent, because an object with one cannot be moved to another thread, as
    // listen() does.
    explicit AtspiEventReceiver(AtspiConnection *connection) : m_connection(connection) {}

public slots:
    void stateChanged(const QDBusMessage &message) { m_connection->stateChanged(message); }
    void childrenChanged(const QDBusMessage &message) { m_connection->childrenChanged(message); }
    void probeAnswered(const QDBusMessage &reply) { m_connection->serviceAnswered(reply.service()); }
    void nameOwnerChanged(const QString &name, const QString &, const QString &owner)
    {
        // Unique names begin with a colon, and an empty new owner means that the connection has
        // left the bus. Changes of well-known names are passed over, since the tables are keyed by
        // the unique names that signals carry.
        if (name.startsWith(QLatin1Char(':')) && owner.isEmpty())
            m_connection->serviceGone(name);
    }

private:
    AtspiConnection *m_connection;
};

// An object needs both a service and a path; the null path is how AT-SPI itself says "no object".
bool AtspiReference::isNull() const
{
    return service.isEmpty() || path.isEmpty() || path == kNullPath;
}

bool AtspiReference::isApplicationRoot() const
{
    return path == kRootPath;
}

AtspiConnection::AtspiConnection(std::function<QString()> rootWindowAddress)
    : m_rootWindowAddress(std::move(rootWindowAddress))
{
    const int serial = ++connectionSerial;
    m_connectionName = QStringLiteral("quintaro-atspi-%1").arg(serial);
    m_sessionConnectionName = QStringLiteral("quintaro-session-%1").arg(serial);
}

AtspiConnection::~AtspiConnection()
{
    if (m_receiver) {
        // A QObject may be deleted directly only on the thread it lives on; from elsewhere its own
        // event loop is asked to do it.
        if (m_receiver->thread() == QThread::currentThread())
            delete m_receiver;
        else
            m_receiver->deleteLater();
    }
    // Set only when this object switched the setting on, so a session that had it on before keeps
    // it.
    if (m_enabledApplications) {
        // Back as it was before this program asked.
        QDBusMessage set = QDBusMessage::createMethodCall(kBusService, kBusPath, kProperties, QStringLiteral("Set"));
        set << kStatusInterface << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(false));
        QDBusConnection(m_sessionConnectionName).call(set, QDBus::Block, requestTimeoutMs);
    }
    if (m_available)
        QDBusConnection::disconnectFromBus(m_connectionName);
    // Closed last, since the request above still travels over this connection.
    QDBusConnection::disconnectFromBus(m_sessionConnectionName);
}

bool AtspiConnection::available()
{
    // Connects on the first call, whichever thread makes it, while others wait. A failure is
    // remembered as well: it is warned about once and not tried again.
    std::call_once(m_connected, [this] {
        QString reason;
        m_available = connect(reason);
        if (!m_available) {
            qWarning().noquote() << "Warning: AT-SPI is not available (" + reason
                    + "): UI elements of other applications are limited to their X11 windows";
        }
    });
    return m_available;
}

QString AtspiConnection::sessionBusAddress() const
{
    // The environment's address comes first, then the socket in the user's runtime directory if it
    // exists. An empty result means that there is no session bus to ask.
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    // A per-user bus at its standard place; never a bus launched for us.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = runtime + QStringLiteral("/bus");
    if (!runtime.isEmpty() && QFileInfo(socket).exists())
        return QStringLiteral("unix:path=") + socket;
    return QString();
}

QString AtspiConnection::busAddressFromSession(const QString &sessionAddress, QString &reason)
{
    // The connection stays open under its name; enabling accessibility and the destructor use it
    // again.
    QDBusConnection session = QDBusConnection::connectToBus(sessionAddress, m_sessionConnectionName);
    if (!session.isConnected()) {
        reason = QStringLiteral("no D-Bus session: ") + session.lastError().message();
        return QString();
    }
    QDBusMessage message = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                          QStringLiteral("GetAddress"));
    ++m_requests;
    // The launcher may be started for this request.
    const QDBusMessage reply = session.call(message, QDBus::Block, 3 * requestTimeoutMs);
    // An error reply and a reply without a value are treated alike: `reason` is filled for the
    // warning and the address stays empty.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        reason = QStringLiteral("the D-Bus session has no accessibility bus: ") + reply.errorMessage();
        return QString();
    }
    return reply.arguments().constFirst().toString();
}

void AtspiConnection::enableAccessibilityOfApplications(const QString &sessionAddress)
{
    // Qt returns the open connection when the name is already taken. It is opened here when the
    // bus address came from the environment and the session was not asked for it.
    QDBusConnection session = QDBusConnection::connectToBus(sessionAddress, m_sessionConnectionName);
    QDBusMessage get = QDBusMessage::createMethodCall(kBusService, kBusPath, kProperties, QStringLiteral("Get"));
    get << kStatusInterface << QStringLiteral("IsEnabled");
    ++m_requests;
    const QDBusMessage reply = session.call(get, QDBus::Block, requestTimeoutMs);
    // Already on: nothing is changed, and nothing will be undone at the end.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && unwrapped(reply.arguments().constFirst()).toBool())
        return;
    // Some toolkits publish their trees only while an assistive program
    // says that it listens.
    QDBusMessage set = QDBusMessage::createMethodCall(kBusService, kBusPath, kProperties, QStringLiteral("Set"));
    // Set takes its value as a variant; without the QDBusVariant wrapper a bare boolean would go
    // out and the signature would not match.
    set << kStatusInterface << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    ++m_requests;
    const QDBusMessage answer = session.call(set, QDBus::Block, requestTimeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage) {
        // Recorded only after the setting was accepted, because the destructor switches it off on
        // the strength of this flag.
        m_enabledApplications = true;
        qDebug() << "Note: asked the applications of this session to publish their accessibility trees";
    }
}

// Tries the environment, then the session bus, then the root window's property reader, and stops
// at the first address. Runs inside the call_once of available(), so nothing called from here may
// ask available() again.
bool AtspiConnection::connect(QString &reason)
{
    QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    const QString session = sessionBusAddress();
    if (address.isEmpty() && !session.isEmpty())
        address = busAddressFromSession(session, reason);
    // Also reached when the session bus was asked in vain; the reason it left is then kept if this
    // source has nothing either.
    if (address.isEmpty() && m_rootWindowAddress)
        address = m_rootWindowAddress();
    if (address.isEmpty()) {
        if (reason.isEmpty())
            reason = QStringLiteral("no D-Bus session and no accessibility bus");
        return false;
    }
    if (!session.isEmpty())
        enableAccessibilityOfApplications(session);
    QDBusConnection bus = QDBusConnection::connectToBus(address, m_connectionName);
    if (!bus.isConnected()) {
        reason = QStringLiteral("cannot connect to the accessibility bus: ") + bus.lastError().message();
        // Removes the failed connection from Qt's table of names.
        QDBusConnection::disconnectFromBus(m_connectionName);
        return false;
    }
    qDebug().noquote() << "NB: AT-SPI accessibility bus:" << address;
    listen();
    return true;
}

// Needs an application object for its thread. Without one no receiver is made: no signals arrive,
// and time-outs send no probe.
void AtspiConnection::listen()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    QDBusConnection bus(m_connectionName);
    auto *receiver = new AtspiEventReceiver(this);
    // Whichever thread asked first is running this, but the slots must run in the main thread's
    // event loop. The move is made before any signal is connected.
    receiver->moveToThread(application->thread());
    m_receiver = receiver;
    // Empty service and path match every sender, so one connection covers all applications, also
    // those that start later.
    bus.connect(QString(), QString(), kEventObject, QStringLiteral("StateChanged"), receiver,
                SLOT(stateChanged(QDBusMessage)));
    bus.connect(QString(), QString(), kEventObject, QStringLiteral("ChildrenChanged"), receiver,
                SLOT(childrenChanged(QDBusMessage)));
    bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), receiver,
                SLOT(nameOwnerChanged(QString, QString, QString)));
    // Toolkits send events only of the kinds that someone registered.
    for (const char *event : {"object:state-changed:focused", "object:state-changed:defunct", "object:children-changed"}) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral(ATSPI_DBUS_NAME_REGISTRY), QStringLiteral(ATSPI_DBUS_PATH_REGISTRY),
            QStringLiteral(ATSPI_DBUS_INTERFACE_REGISTRY), QStringLiteral("RegisterEvent"));
        message << QString::fromLatin1(event);
        ++m_requests;
        // Sent on the bus directly and not through call(), which would ask available() and wait
        // for the call_once that is still running.
        const QDBusMessage reply = bus.call(message, QDBus::Block, requestTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage)
            qWarning().noquote() << "Warning: could not register for AT-SPI events" << event << reply.errorMessage();
    }
}

void AtspiConnection::stateChanged(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    // The first argument names the state and the second tells whether it was set or cleared; a
    // shorter signal is dropped.
    if (arguments.size() < 2)
        return;
    const QString kind = arguments.at(0).toString();
    const bool set = arguments.at(1).toInt() != 0;
    const AtspiReference object{message.service(), message.path()};
    if (kind == QLatin1String("focused")) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A gain replaces what was recorded, but a loss clears it only if it names the same
        // object. When focus moves from A to B and the gain of B arrives before the loss of A, B
        // stays.
        if (set)
            m_focused.insert(object.service, object.path);
        else if (m_focused.value(object.service) == object.path)
            m_focused.remove(object.service);
    } else if (kind == QLatin1String("defunct") && set) {
        {
            // The lock covers only the tables and ends before the handler runs: a handler that
            // asks this connection something would lock the same mutex again and hang.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_interfaces.remove(keyOf(object));
            if (m_focused.value(object.service) == object.path)
                m_focused.remove(object.service);
        }
        if (m_eventHandler)
            m_eventHandler({AtspiEvent::ObjectGone, object});
    }
}

void AtspiConnection::childrenChanged(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    // Only removals matter here. The prefix test also accepts kinds with something after "remove";
    // additions need no action, as no list of children is kept.
    if (arguments.size() < 4 || !arguments.at(0).toString().startsWith(QLatin1String("remove")))
        return;
    AtspiReference child;
    if (!readReference(unwrapped(arguments.at(3)), child) || child.isNull())
        return;
    // A service given as a bare ":" means the sender's own.
    if (child.service.isEmpty() || child.service == QLatin1String(":"))
        child.service = message.service();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_interfaces.remove(keyOf(child));
    }
    if (m_eventHandler)
        m_eventHandler({AtspiEvent::ObjectGone, child});
}

namespace {

template<typename T>
void removeKeysWithPrefix(QHash<QString, T> &table, const QString &prefix)
{
    // erase() returns the next position; stepping on from the erased one would use an invalid
    // iterator.
    for (auto it = table.begin(); it != table.end();) {
        if (it.key().startsWith(prefix))
            it = table.erase(it);
        else
            ++it;
    }
}

} // namespace

// Forgets what was kept about an application's focus, pause, toolkit, role names and interfaces,
// then reports it gone with an empty path, as the event concerns no single object.
void AtspiConnection::serviceGone(const QString &service)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_focused.remove(service);
        m_unresponsive.remove(service);
        m_toolkits.remove(service);
        // With the bar included, ":1.5" removes ":1.5|..." but leaves ":1.50|..." alone.
        const QString prefix = service + QLatin1Char('|');
        removeKeysWithPrefix(m_roleNames, prefix);
        removeKeysWithPrefix(m_interfaces, prefix);
    }
    if (m_eventHandler)
        m_eventHandler({AtspiEvent::ApplicationGone, {service, QString()}});
}

// Answers from the signals received so far, without a request; the reference is null when no focus
// is recorded for the service.
AtspiReference AtspiConnection::lastFocused(const QString &service)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_focused.constFind(service);
    return found == m_focused.cend() ? AtspiReference() : AtspiReference{service, *found};
}

// Sends one blocking request and turns the outcome into an error code. `reply` is filled only when
// the request was really sent. `timeoutMs` of zero or less selects the default limit.
int AtspiConnection::call(const QString &service, const QString &path, const QString &interface,
                          const QString &method, const QVariantList &arguments, QDBusMessage &reply, int timeoutMs)
{
    if (!available())
        return kAXErrorAPIDisabled;
    if (service.isEmpty() || path.isEmpty())
        return kAXErrorIllegalArgument;
    // Asking every element of a hung application would otherwise cost a full time-out each; during
    // the pause each request fails at once and is counted as unanswered.
    if (paused(service)) {
        ++m_unanswered;
        return kAXErrorCannotComplete;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    ++m_requests;
    reply = QDBusConnection(m_connectionName).call(message, QDBus::Block, timeoutMs > 0 ? timeoutMs : requestTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return kAXErrorSuccess;
    const int error = errorCodeOf(reply);
    if (error == kAXErrorCannotComplete) {
        ++m_unanswered;
        {
            // The pause is entered before the probe goes out. The other way round, a quick answer
            // could lift a pause not yet set, which would then run its full length. It is counted
            // from now, after the time-out has passed.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_unresponsive.insert(service, monotonicMs() + unresponsivePause());
        }
        qWarning().noquote() << "Warning: the application" << service << "did not answer an accessibility request:"
                             << reply.errorMessage();
        probeAfterTimeOut(service);
    }
    return error;
}

// Compares the kept end of the pause with the clock. An entry whose time is over is removed here,
// so the next request goes out normally.
bool AtspiConnection::paused(const QString &service)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto pause = m_unresponsive.constFind(service);
    if (pause == m_unresponsive.cend())
        return false;
    if (monotonicMs() < *pause)
        return true;
    m_unresponsive.remove(service);
    return false;
}

// Asks the application's root a simple question without waiting, so that a recovered application
// is used again before its pause ends. The limit equals the pause, because a later answer would
// have nothing left to lift.
void AtspiConnection::probeAfterTimeOut(const QString &service)
{
    if (!m_receiver)
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(service, kRootPath, kAccessible, QStringLiteral("GetRole"));
    ++m_requests;
    QDBusConnection(m_connectionName)
        .callWithCallback(message, m_receiver, SLOT(probeAnswered(QDBusMessage)), unresponsivePause());
}

// Ends the pause early. Called on the main thread through the receiver while other threads may be
// making requests, hence the lock.
void AtspiConnection::serviceAnswered(const QString &service)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unresponsive.remove(service);
}

// Gives the first value of the reply and ignores others. Success with an empty reply becomes "no
// value", so methods that return nothing must use call() instead. `result` is written only on
// success.
int AtspiConnection::ask(const AtspiReference &object, const QString &interface, const QString &method,
                         const QVariantList &arguments, QVariant &result)
{
    QDBusMessage reply;
    const int error = call(object.service, object.path, interface, method, arguments, reply, object.timeoutMs);
    if (error != kAXErrorSuccess)
        return error;
    if (reply.arguments().isEmpty())
        return kAXErrorNoValue;
    result = reply.arguments().constFirst();
    return kAXErrorSuccess;
}

// Qt hands over structures and their arrays still packed, as a QDBusArgument. `read` unpacks it
// and runs only when one arrived, so on an error the caller's output keeps what it had.
int AtspiConnection::askStructured(const AtspiReference &object, const QString &interface, const QString &method,
                                   const QVariantList &arguments,
                                   const std::function<void(const QDBusArgument &)> &read)
{
    QVariant value;
    const int error = ask(object, interface, method, arguments, value);
    if (error != kAXErrorSuccess)
        return error;
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return kAXErrorNoValue;
    read(value.value<QDBusArgument>());
    return kAXErrorSuccess;
}

// For methods that answer with a boolean: false, the application's refusal, becomes "cannot
// complete". Unlike a time-out this does not pause the application, since only call() does that.
int AtspiConnection::askToDo(const AtspiReference &object, const QString &interface, const QString &method,
                             const QVariantList &arguments)
{
    QVariant done;
    const int error = ask(object, interface, method, arguments, done);
    if (error != kAXErrorSuccess)
        return error;
    return done.toBool() ? kAXErrorSuccess : kAXErrorCannotComplete;
}

int AtspiConnection::property(const AtspiReference &object, const QString &interface, const QString &name,
                              QVariant &value)
{
    const int error = ask(object, kProperties, QStringLiteral("Get"), {interface, name}, value);
    // Get wraps the value in a variant; it is opened here so that callers can convert it directly.
    if (error == kAXErrorSuccess)
        value = unwrapped(value);
    return error;
}

// ---- applications ----

int AtspiConnection::pidOfService(const QString &service)
{
    {
        // A unique name is never given to a second connection, so a pid once learned stays right
        // and is not asked for again.
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto known = m_pids.constFind(service);
        if (known != m_pids.cend())
            return *known;
    }
    QDBusMessage reply;
    // Asks the bus itself, not the application, so this works for one that hangs. A failure gives
    // 0 and is not kept; the next call asks again.
    if (call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), {service}, reply)
            != kAXErrorSuccess
        || reply.arguments().isEmpty())
        return 0;
    const int pid = int(reply.arguments().constFirst().toUInt());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pids.insert(service, pid);
    return pid;
}

AtspiReference AtspiConnection::applicationOfPid(int pid)
{
    // This program's own tree is never asked: it would have to answer
    // itself while it waits.
    if (pid <= 0 || pid == int(QCoreApplication::applicationPid()) || !available())
        return {};
    QList<AtspiReference> applications;
    // The children of the registry's root are the applications on the bus. The first whose process
    // matches is taken, and as pids are kept, a repeated search mostly costs just this one
    // request.
    if (children({QStringLiteral(ATSPI_DBUS_NAME_REGISTRY), kRootPath}, applications) != kAXErrorSuccess)
        return {};
    for (const AtspiReference &application : qAsConst(applications)) {
        if (!application.isNull() && pidOfService(application.service) == pid)
            return application;
    }
    return {};
}

// Looks the key up, asks through `request` if it is missing, and keeps the answer. The mutex is
// free during the request, so two threads may ask the same thing and store it twice, which does no
// harm. Errors are not kept. `table` must be one that `m_mutex` guards.
int AtspiConnection::keptText(QHash<QString, QString> &table, const QString &key, QString &text,
                              const std::function<int(QVariant &)> &request)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto known = table.constFind(key);
        if (known != table.cend()) {
            text = *known;
            return kAXErrorSuccess;
        }
    }
    QVariant value;
    const int error = request(value);
    if (error != kAXErrorSuccess)
        return error;
    text = value.toString();
    std::lock_guard<std::mutex> lock(m_mutex);
    table.insert(key, text);
    return kAXErrorSuccess;
}

int AtspiConnection::toolkitName(const QString &service, QString &name)
{
    return keptText(m_toolkits, service, name, [&](QVariant &value) {
        return property({service, kRootPath}, QStringLiteral(ATSPI_DBUS_INTERFACE_APPLICATION),
                        QStringLiteral("ToolkitName"), value);
    });
}

// ---- requests ----

int AtspiConnection::role(const AtspiReference &object, int &role)
{
    QVariant value;
    const int error = ask(object, kAccessible, QStringLiteral("GetRole"), {}, value);
    if (error == kAXErrorSuccess)
        role = int(value.toUInt());
    return error;
}

int AtspiConnection::children(const AtspiReference &object, QList<AtspiReference> &children)
{
    // Emptied first, so a failed request leaves no children of an earlier object.
    children.clear();
    return askStructured(object, kAccessible, QStringLiteral("GetChildren"), {}, [&](const QDBusArgument &argument) {
        argument.beginArray();
        // Each reference read moves the argument on; the loop ends when the array is used up.
        while (!argument.atEnd())
            children.append(referenceFrom(argument));
        argument.endArray();
    });
}

int AtspiConnection::childCount(const AtspiReference &object, int &count)
{
    QVariant value;
    const int error = property(object, kAccessible, QStringLiteral("ChildCount"), value);
    if (error == kAXErrorSuccess)
        count = value.toInt();
    return error;
}

int AtspiConnection::parent(const AtspiReference &object, AtspiReference &parent)
{
    QVariant value;
    const int error = property(object, kAccessible, QStringLiteral("Parent"), value);
    if (error != kAXErrorSuccess)
        return error;
    // A value that is no object reference counts as "no value", and `parent` is then left as it
    // was.
    return readReference(value, parent) ? kAXErrorSuccess : kAXErrorNoValue;
}

int AtspiConnection::name(const AtspiReference &object, QString &name)
{
    QVariant value;
    const int error = property(object, kAccessible, QStringLiteral("Name"), value);
    if (error == kAXErrorSuccess)
        name = value.toString();
    return error;
}

int AtspiConnection::description(const AtspiReference &object, QString &description)
{
    QVariant value;
    const int error = property(object, kAccessible, QStringLiteral("Description"), value);
    if (error == kAXErrorSuccess)
        description = value.toString();
    return error;
}

int AtspiConnection::localizedRoleName(const AtspiReference &object, int role, QString &name)
{
    // Keyed by role and not by object: the application is asked once for, say, buttons, and the
    // name serves all of them. A key looks like ":1.7|43".
    const QString key = object.service + QLatin1Char('|') + QString::number(role);
    return keptText(m_roleNames, key, name, [&](QVariant &value) {
        return ask(object, kAccessible, QStringLiteral("GetLocalizedRoleName"), {}, value);
    });
}

int AtspiConnection::states(const AtspiReference &object, quint64 &states)
{
    // Cleared first, so a failure reads as no state set.
    states = 0;
    return askStructured(object, kAccessible, QStringLiteral("GetState"), {}, [&](const QDBusArgument &argument) {
        int word = 0;
        argument.beginArray();
        while (!argument.atEnd()) {
            uint bits = 0;
            argument >> bits;
            // The low word comes first: bit 1 of the second word is state 33. Further words are
            // read, to get through the array, but not used, since shifting a 64-bit value by 64 is
            // undefined.
            if (word < 2)
                states |= quint64(bits) << (32 * word);
            ++word;
        }
        argument.endArray();
    });
}

bool AtspiConnection::hasState(const AtspiReference &object, int state)
{
    quint64 bits = 0;
    // A failed request also gives false, so false does not prove that the state is off. `state`
    // must lie between 0 and 63.
    return states(object, bits) == kAXErrorSuccess && (bits & (quint64(1) << state));
}

// Answers from the cache when it can. An entry goes when its object is reported defunct or
// removed, or its application leaves.
int AtspiConnection::interfaces(const AtspiReference &object, QStringList &interfaces)
{
    const QString key = keyOf(object);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto known = m_interfaces.constFind(key);
        if (known != m_interfaces.cend()) {
            interfaces = *known;
            return kAXErrorSuccess;
        }
    }
    return readInterfaces(object, interfaces);
}

// Asks in any case and overwrites what was kept; offers() uses it to get past an outdated list.
int AtspiConnection::readInterfaces(const AtspiReference &object, QStringList &interfaces)
{
    QVariant value;
    const int error = ask(object, kAccessible, QStringLiteral("GetInterfaces"), {}, value);
    if (error != kAXErrorSuccess)
        return error;
    interfaces = value.toStringList();
    const QString key = keyOf(object);
    std::lock_guard<std::mutex> lock(m_mutex);
    // At the limit the whole table is emptied, which bounds its size without tracking age; the
    // price is asking again.
    if (m_interfaces.size() >= interfaceCacheLimit)
        m_interfaces.clear();
    m_interfaces.insert(key, interfaces);
    return kAXErrorSuccess;
}

int AtspiConnection::offers(const AtspiReference &object, const QString &interface, bool &offered)
{
    QStringList list;
    int error = interfaces(object, list);
    // A list without Component is read afresh before it is believed, as the kept one may be older
    // than the object's present state. For other interfaces the first list decides.
    if (error == kAXErrorSuccess && !list.contains(interface) && interface == kComponent)
        error = readInterfaces(object, list);
    // An application that cannot list them is asked as it is.
    offered = error != kAXErrorSuccess || list.contains(interface);
    // "Unsupported" here means that the application cannot list interfaces. It is turned into
    // success with `offered` true, so the real request goes out and its own answer decides.
    return error == kAXErrorAttributeUnsupported ? kAXErrorSuccess : error;
}

// Success when the object offers the interface; unsupported when it does
// not, without asking it.
static int gate(AtspiConnection &connection, const AtspiReference &object, const QString &interface)
{
    bool offered = false;
    const int error = connection.offers(object, interface, offered);
    if (error != kAXErrorSuccess)
        return error;
    return offered ? kAXErrorSuccess : kAXErrorAttributeUnsupported;
}

int AtspiConnection::extents(const AtspiReference &object, QRect &extents, AtspiCoordinates coordinates)
{
    // Testing the code as a condition works because success is zero. The gate spares a request
    // that the object could only reject.
    if (const int error = gate(*this, object, kComponent))
        return error;
    bool placed = false;
    const int error = askStructured(object, kComponent, QStringLiteral("GetExtents"),
                                    {QVariant::fromValue(uint(coordinates))}, [&](const QDBusArgument &argument) {
                                        int x = 0, y = 0, width = 0, height = 0;
                                        argument.beginStructure();
                                        argument >> x >> y >> width >> height;
                                        argument.endStructure();
                                        // GTK places what is not on screen at the smallest
                                        // int, beyond every screen's scale.
                                        placed = frameIsOnScreenScale(QRectF(x, y, width, height));
                                        // `extents` is written only for a usable frame; otherwise
                                        // it keeps its value and the result is "no value",
                                        // although the request itself succeeded.
                                        if (placed)
                                            extents = QRect(x, y, width, height);
                                    });
    if (error != kAXErrorSuccess)
        return error;
    return placed ? kAXErrorSuccess : kAXErrorNoValue;
}

int AtspiConnection::actions(const AtspiReference &object, QList<AtspiAction> &actions)
{
    // Cleared before the gate, so an object without actions leaves an empty list along with the
    // error.
    actions.clear();
    if (const int error = gate(*this, object, kAction))
        return error;
    return askStructured(object, kAction, QStringLiteral("GetActions"), {}, [&](const QDBusArgument &argument) {
        argument.beginArray();
        while (!argument.atEnd()) {
            QString name, description, keyBinding;
            argument.beginStructure();
            // The key binding is not kept, but it must be read for the structure to end in the
            // right place.
            argument >> name >> description >> keyBinding;
            argument.endStructure();
            actions.append({name, description, name});
        }
        argument.endArray();
    });
}

int AtspiConnection::actionName(const AtspiReference &object, int index, QString &name)
{
    if (const int error = gate(*this, object, kAction))
        return error;
    QVariant value;
    const int error = ask(object, kAction, QStringLiteral("GetName"), {index}, value);
    if (error == kAXErrorSuccess)
        name = value.toString();
    return error;
}

namespace {

// Whether the bus no longer knows the connection of that unique name,
// which it never gives to another: the application has left it.
bool serviceLeftBus(const QString &connectionName, const QString &service)
{
    QDBusMessage question = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    question << service;
    const QDBusMessage reply =
        QDBusConnection(connectionName).call(question, QDBus::Block, AtspiConnection::requestTimeoutMs);
    // Only a clear "no" from the bus counts as having left; an error or a missing reply does not.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && !reply.arguments().constFirst().toBool();
}

// Watches an action and the probe sent right behind it. Whichever finishes first tells whether the
// action is done or still running in the application.
class AtspiActionReply : public ElementActionReply
{
public:
    AtspiActionReply(const QDBusPendingCall &action, const QDBusPendingCall &probe, bool answersFirst,
                     const QString &connectionName, const QString &service)
        : m_action(action), m_probe(probe), m_answersFirst(answersFirst), m_connectionName(connectionName),
          m_service(service)
    {
    }

    // The pending calls are finished by the connection's own thread; they
    // are looked at here, on the waiting thread.
    Outcome wait(int timeoutMs, int &error) override
    {
        // QDeadlineTimer takes -1 as "never expires", so negative limits are raised to zero. Even
        // then the loop looks once at both calls before it gives up.
        const QDeadlineTimer deadline(qMax(0, timeoutMs));
        for (;;) {
            // The action is looked at before the probe: when both have finished, its result is
            // what counts.
            if (m_action.isFinished()) {
                const QDBusMessage reply = m_action.reply();
                if (reply.type() == QDBusMessage::ReplyMessage) {
                    const QVariantList values = reply.arguments();
                    // The application answered but did not perform the action; a reply without a
                    // value is read the same way, and `error` is not set.
                    if (values.isEmpty() || !values.constFirst().toBool())
                        return Refused;
                    error = kAXErrorSuccess;
                    return Answered;
                }
                // The bus answers for an application that left before it
                // answered (it "did not reply"), at once.
                if (serviceLeftBus(m_connectionName, m_service))
                    return Left;
                error = errorCodeOf(reply);
                // An action that the object no longer has (its list changed
                // since it was read) is answered as a method it does not know.
                if (error == kAXErrorAttributeUnsupported)
                    error = kAXErrorActionUnsupported;
                // A time-out of the request itself is no answer; every other error is one, with
                // its code in `error`.
                return error == kAXErrorCannotComplete ? NotAnswered : Answered;
            }
            // Asked after the action, answered before it: the action is
            // under way in a loop of its own (a modal dialog).
            if (m_probe.isFinished() && m_probe.reply().type() == QDBusMessage::ReplyMessage)
                return Acting;
            // Checked after both calls, so an answer that comes in just at the limit is still
            // seen. The pending calls remain, and a later wait() can go on from here.
            if (deadline.hasExpired())
                return NotAnswered;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

protected:
    bool answersBeforeActing() const override { return m_answersFirst; }

private:
    QDBusPendingCall m_action;
    QDBusPendingCall m_probe;
    bool m_answersFirst;
    QString m_connectionName;
    QString m_service;
};

} // namespace

// Sends the action and returns at once. Failures known beforehand come back as replies already
// answered, so the caller treats all cases alike. As this goes past call(), an action that runs
// long does not pause its application.
std::shared_ptr<ElementActionReply> AtspiConnection::sendAction(const AtspiReference &object, int index,
                                                                 bool answersBeforeActing)
{
    if (!available())
        return ElementActionReply::answered(kAXErrorAPIDisabled);
    if (object.isNull())
        return ElementActionReply::answered(kAXErrorIllegalArgument);
    if (paused(object.service))
        return ElementActionReply::answered(kAXErrorCannotComplete);
    QDBusConnection bus(m_connectionName);
    QDBusMessage action = QDBusMessage::createMethodCall(object.service, object.path, kAction,
                                                         QStringLiteral("DoAction"));
    action << index;
    // Goes to the application's root and not to the object, which the action may remove.
    QDBusMessage probe = QDBusMessage::createMethodCall(object.service, kRootPath, kAccessible,
                                                        QStringLiteral("GetRole"));
    m_requests += 2;
    // Sent in this order, and the application reads them in this order.
    const QDBusPendingCall sent = bus.asyncCall(action, actionAnswerLimitMs);
    const QDBusPendingCall asked = bus.asyncCall(probe, actionAnswerLimitMs);
    return std::make_shared<AtspiActionReply>(sent, asked, answersBeforeActing, m_connectionName, object.service);
}

int AtspiConnection::text(const AtspiReference &object, QString &text)
{
    if (const int error = gate(*this, object, kText))
        return error;
    QVariant value;
    // From offset 0 to -1, which stands for the end, so the whole text.
    const int error = ask(object, kText, QStringLiteral("GetText"), {0, -1}, value);
    if (error == kAXErrorSuccess)
        text = value.toString();
    return error;
}

int AtspiConnection::setText(const AtspiReference &object, const QString &text)
{
    if (const int error = gate(*this, object, kEditableText))
        return error;
    // Replaces the entire content; a false answer, as from a field that refuses the change, comes
    // back as "cannot complete".
    return askToDo(object, kEditableText, QStringLiteral("SetTextContents"), {text});
}

int AtspiConnection::numericValue(const AtspiReference &object, const char *name, double &value)
{
    if (const int error = gate(*this, object, kValue))
        return error;
    QVariant raw;
    const int error = property(object, kValue, QString::fromLatin1(name), raw);
    if (error != kAXErrorSuccess)
        return error;
    bool ok = false;
    value = raw.toDouble(&ok);
    return ok ? kAXErrorSuccess : kAXErrorNoValue;
}

int AtspiConnection::setCurrentValue(const AtspiReference &object, double value)
{
    if (const int error = gate(*this, object, kValue))
        return error;
    QDBusMessage reply;
    // Uses call() and not ask(), because Set returns nothing and ask() would report that as "no
    // value". Success means that the request was accepted; the value is not read back.
    return call(object.service, object.path, kProperties, QStringLiteral("Set"),
                {kValue, QStringLiteral("CurrentValue"), QVariant::fromValue(QDBusVariant(value))}, reply,
                object.timeoutMs);
}

int AtspiConnection::accessibleAtPoint(const AtspiReference &object, const QPoint &point, AtspiReference &child,
                                       AtspiCoordinates coordinates)
{
    // Reset first, so an error never leaves an earlier hit in place.
    child = {};
    if (const int error = gate(*this, object, kComponent))
        return error;
    QVariant value;
    const int error = ask(object, kComponent, QStringLiteral("GetAccessibleAtPoint"),
                          {point.x(), point.y(), QVariant::fromValue(uint(coordinates))}, value);
    if (error != kAXErrorSuccess)
        return error;
    // Success may still come with a null reference when the application reports nothing at the
    // point; the caller has to check isNull().
    return readReference(value, child) ? kAXErrorSuccess : kAXErrorNoValue;
}

int AtspiConnection::grabFocus(const AtspiReference &object)
{
    if (const int error = gate(*this, object, kComponent))
        return error;
    return askToDo(object, kComponent, QStringLiteral("GrabFocus"), {});
}

// Lets the application search its own tree in a single request instead of walking it object by
// object. The result stays empty when the object lacks the Collection interface, which the code
// reports as unsupported.
int AtspiConnection::matches(const AtspiReference &object, const QList<int> &roles, bool rolesExcluded,
                             quint64 states, bool traverse, int count, QList<AtspiReference> &found)
{
    found.clear();
    if (const int error = gate(*this, object, kCollection))
        return error;
    // The static makes the registration happen once, even with several threads; without it Qt
    // could not put the rule into a message.
    static const int registered = qDBusRegisterMetaType<AtspiMatchRule>();
    Q_UNUSED(registered)
    AtspiMatchRule rule;
    // The same layout as in states(), low word first: state 33 becomes bit 1 of the second number.
    rule.states = {int(states & 0xffffffffu), int(states >> 32)};
    rule.roles = {0, 0, 0, 0};
    for (int role : roles) {
        // Four words hold roles 0 to 127: role 43 goes to word 43 / 32 = 1, bit 43 % 32 = 11.
        // Other numbers are skipped, as they would index past the list. The shift is unsigned so
        // that bit 31 is well defined.
        if (role >= 0 && role < 128)
            rule.roles[role / 32] |= int(1u << (role % 32));
    }
    // An object has a single role, so a list of roles has to match by ANY, or by NONE to exclude
    // them. With no roles given ALL lets every role through.
    rule.roleMatch = roles.isEmpty() ? ATSPI_Collection_MATCH_ALL
        : rolesExcluded             ? ATSPI_Collection_MATCH_NONE
                                    : ATSPI_Collection_MATCH_ANY;
    // A count of 0 asks for all matches, and negative counts are raised to it.
    return askStructured(object, kCollection, QStringLiteral("GetMatches"),
                         {QVariant::fromValue(rule), QVariant::fromValue(uint(ATSPI_Collection_SORT_ORDER_CANONICAL)),
                          qMax(0, count), traverse},
                         [&](const QDBusArgument &argument) {
                             argument.beginArray();
                             while (!argument.atEnd())
                                 found.append(referenceFrom(argument));
                             argument.endArray();
                         });
}

#include "atspiconnection.moc"
