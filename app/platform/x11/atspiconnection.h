#pragma once

#include <QHash>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVariant>

#include "elementactionreply.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QDBusArgument;
class QDBusMessage;

// An accessible object of another application on the accessibility bus:
// the unique name of the application's connection and the object's path.
struct AtspiReference
{
    QString service;
    QString path;
    int timeoutMs = 0;   // of requests about it; 0 the connection's own

    bool isNull() const;
    bool isApplicationRoot() const;
    friend bool operator==(const AtspiReference &a, const AtspiReference &b)
    {
        return a.service == b.service && a.path == b.path;
    }
    friend bool operator!=(const AtspiReference &a, const AtspiReference &b) { return !(a == b); }
};

// What the applications tell of their own accord: an object gone (its
// state "defunct", or removed from its parent's children), an application
// gone (its connection closed, `object` naming only the service).
struct AtspiEvent
{
    enum Kind { ObjectGone, ApplicationGone };
    Kind kind = ObjectGone;
    AtspiReference object;
};

// Positions: on the screen, or relative to the object's window.
enum class AtspiCoordinates : uint { Screen = 0, Window = 1 };

// One action an object offers, as the application names it: its name,
// which no language changes ("click"), and as the user's language says it
// ("Klicken").
struct AtspiAction
{
    QString name;
    QString description;
    QString localizedName;
};

// The client side of AT-SPI 2, spoken over D-Bus: the applications that
// publish their element trees, and the requests on their objects. Each
// request is one round trip to the application, bounded by a time-out; an
// application that let one time out is not asked again for a few seconds,
// so that a hung application cannot hold the caller request after request,
// unless it answers meanwhile a question sent after the time-out (one slow
// answer does not make it unresponsive). An interface an object does not
// list is never asked (toolkits complain loudly of such requests). Cached
// are the process id of each connection, which the bus never gives to
// another process, the interfaces of each object, and the focused object of
// each application as its events told it. An object gains the Component
// interface once it has a place on screen (Qt's menu items while their menu
// shows), so where it lacks it, it is asked again.
//
// The connection is made on first use. Without a D-Bus session or the
// AT-SPI bus it says so once in the log, and every request fails.
class AtspiConnection
{
public:
    // `rootWindowAddress` reads the bus address that the AT-SPI launcher
    // leaves on the X display, the last place looked at.
    explicit AtspiConnection(std::function<QString()> rootWindowAddress);
    ~AtspiConnection();
    AtspiConnection(const AtspiConnection &) = delete;
    AtspiConnection &operator=(const AtspiConnection &) = delete;

    bool available();

    // Called on the main thread with each event; set before first use.
    void setEventHandler(const std::function<void(const AtspiEvent &)> &handler) { m_eventHandler = handler; }
    // The object of the application's connection that last said it took
    // the focus (and has not said it lost it); null when none did.
    AtspiReference lastFocused(const QString &service);

    // The requests sent so far, to any application or to the bus.
    int requests() const { return m_requests.load(); }
    // The requests to applications that gave no answer in time, or were
    // not sent while the application counted as unresponsive.
    quint64 unansweredRequests() const { return m_unanswered.load(); }
    // How long an application that let a request time out is not asked
    // again, unless it answers meanwhile.
    int unresponsivePause() const { return m_unresponsivePauseMs.load(); }
    void setUnresponsivePause(int ms) { m_unresponsivePauseMs = ms; }

    // The root object of the application of a process; null when that
    // process publishes no tree (or is this one).
    AtspiReference applicationOfPid(int pid);
    int pidOfService(const QString &service);
    // The toolkit that publishes the application's tree ("gtk", "Qt");
    // kept per application.
    int toolkitName(const QString &service, QString &name);

    // Requests. Each returns an accessibility error code (0 success).
    int role(const AtspiReference &object, int &role);
    int children(const AtspiReference &object, QList<AtspiReference> &children);
    int childCount(const AtspiReference &object, int &count);
    int parent(const AtspiReference &object, AtspiReference &parent);
    int name(const AtspiReference &object, QString &name);
    int description(const AtspiReference &object, QString &description);
    // What the application calls the object's role (its AT-SPI `role`) in
    // its own language; kept per application and role.
    int localizedRoleName(const AtspiReference &object, int role, QString &name);
    // The state bits (AtspiStateType positions).
    int states(const AtspiReference &object, quint64 &states);
    // The interfaces the object offers (cached).
    int interfaces(const AtspiReference &object, QStringList &interfaces);
    // Whether it offers the interface; an error when it cannot be asked.
    int offers(const AtspiReference &object, const QString &interface, bool &offered);
    // The frame, as the application gives it in that coordinate type; no
    // value where it gives no place on screen.
    int extents(const AtspiReference &object, QRect &extents,
                AtspiCoordinates coordinates = AtspiCoordinates::Screen);
    // The actions as the Action interface lists them, which may be in the
    // application's language: `name` and `localizedName` are then both the
    // localised name, and actionName() gives the other.
    int actions(const AtspiReference &object, QList<AtspiAction> &actions);
    int actionName(const AtspiReference &object, int index, QString &name);
    // Sends the action without waiting: the reply tells the application's
    // answer, or that it is carrying the action out meanwhile (it answers a
    // question sent after the action before the action itself). Whether the
    // application answers an action before it acts on it tells what its
    // silence means.
    std::shared_ptr<ElementActionReply> sendAction(const AtspiReference &object, int index,
                                                   bool answersBeforeActing);
    int text(const AtspiReference &object, QString &text);
    int setText(const AtspiReference &object, const QString &text);
    // The Value interface: "CurrentValue", "MinimumValue", "MaximumValue".
    int numericValue(const AtspiReference &object, const char *property, double &value);
    int setCurrentValue(const AtspiReference &object, double value);
    // The child at a point; null when none.
    int accessibleAtPoint(const AtspiReference &object, const QPoint &point, AtspiReference &child,
                          AtspiCoordinates coordinates = AtspiCoordinates::Screen);
    int grabFocus(const AtspiReference &object);
    // The Collection interface: the object's children (or, with
    // `traverse`, all its descendants) whose role is one of `roles` (or,
    // with `rolesExcluded`, none of them) and that have every state of
    // `states`, in tree order, at most `count` (0 for all). Unsupported
    // where the object offers no Collection.
    int matches(const AtspiReference &object, const QList<int> &roles, bool rolesExcluded, quint64 states,
                bool traverse, int count, QList<AtspiReference> &found);

    static constexpr int requestTimeoutMs = 2000;
    // How long the answer to an action is awaited at most, by whoever waits.
    static constexpr int actionAnswerLimitMs = 60000;

private:
    bool connect(QString &reason);
    // Listens to the events of focus and of objects and applications
    // going, and asks the applications to send them.
    void listen();
    void stateChanged(const QDBusMessage &message);
    void childrenChanged(const QDBusMessage &message);
    void serviceGone(const QString &service);
    void serviceAnswered(const QString &service);
    // Sends the application a question that it answers at once once it
    // answers at all; its answer lifts the pause of a time-out.
    void probeAfterTimeOut(const QString &service);
    int readInterfaces(const AtspiReference &object, QStringList &interfaces);
    // Whether the application is not asked, after a time-out.
    bool paused(const QString &service);
    friend class AtspiEventReceiver;
    QString sessionBusAddress() const;
    QString busAddressFromSession(const QString &sessionAddress, QString &reason);
    void enableAccessibilityOfApplications(const QString &sessionAddress);
    // One request; the reply or the error code.
    int call(const QString &service, const QString &path, const QString &interface, const QString &method,
             const QVariantList &arguments, QDBusMessage &reply, int timeoutMs = requestTimeoutMs);
    // A request whose reply's first value is wanted: as it is, structured,
    // or as whether the application did what it was asked.
    int ask(const AtspiReference &object, const QString &interface, const QString &method,
            const QVariantList &arguments, QVariant &result);
    int askStructured(const AtspiReference &object, const QString &interface, const QString &method,
                      const QVariantList &arguments, const std::function<void(const QDBusArgument &)> &read);
    int askToDo(const AtspiReference &object, const QString &interface, const QString &method,
                const QVariantList &arguments);
    int property(const AtspiReference &object, const QString &interface, const QString &name, QVariant &value);
    // A text kept in `table` (under the mutex) by `key`, asked with
    // `request` the first time.
    int keptText(QHash<QString, QString> &table, const QString &key, QString &text,
                 const std::function<int(QVariant &)> &request);

    std::function<QString()> m_rootWindowAddress;
    std::once_flag m_connected;
    bool m_available = false;
    bool m_enabledApplications = false;   // switched on here, so off again at the end
    QString m_connectionName;
    QString m_sessionConnectionName;
    std::atomic<int> m_requests{0};
    std::atomic<quint64> m_unanswered{0};
    std::mutex m_mutex;                       // the tables below
    QHash<QString, int> m_pids;               // service -> pid
    QHash<QString, qint64> m_unresponsive;    // service -> when it may be asked again
    std::atomic<int> m_unresponsivePauseMs{5000};
    QHash<QString, QStringList> m_interfaces; // service|path -> interfaces
    QHash<QString, QString> m_focused;        // service -> path
    QHash<QString, QString> m_roleNames;      // service|role -> localised name
    QHash<QString, QString> m_toolkits;       // service -> toolkit name
    std::function<void(const AtspiEvent &)> m_eventHandler;
    QObject *m_receiver = nullptr;            // main thread; deleted with the connection

    static constexpr int interfaceCacheLimit = 50000;
};
