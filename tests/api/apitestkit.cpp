#include "apitestkit.h"

#include <QDir>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Arguments that requestEntries() leaves out, so that tests compare only what is particular to a
// request.
const QStringList StandardNames{
    QStringLiteral("_host_name_"), QStringLiteral("_user_name_"), QStringLiteral("_session_name_"),
    QStringLiteral("_user_id_"),   QStringLiteral("_pid_"),       QStringLiteral("computer_key"),
    QStringLiteral("session_ix"),  QStringLiteral("tzoffsetmins"), QStringLiteral("program_name")};

QTemporaryDir &dataRoot()
{
    // Made on first use and removed with its contents when the program ends.
    static QTemporaryDir theRoot;
    return theRoot;
}

class ApiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(dataRoot().isValid());
        // The library reads its settings from the all-users root.
        qputenv("KVF_ALLUSERS_DATAROOT", dataRoot().path().toLocal8Bit());
        QDir().mkpath(apiSettingsFolder());
        // Until a test starts its daemon, the settings name a port where nothing listens.
        setDaemonPort(closedPort());
    }
};
// Registered before main() runs; GoogleTest owns the object and deletes it.
const auto *const theEnvironment = ::testing::AddGlobalTestEnvironment(new ApiEnvironment);

std::mutex theEventMutex;
QList<EventLog::Entry> theEvents;

// Atomic because the callback sets it on the event thread while the test polls it.
std::atomic<bool> theConnectionSeen{false};

void watchConnection(unsigned long, _PointerEvent *anEvent)
{
    // The code is stored low byte first: bytes 1 and 2 read as 1 + 2 * 256 = 513.
    if (anEvent->type == _EventConfiguration
        && (anEvent->data[0] | (anEvent->data[1] << 8)) == NWApiConfigurationConnected)
        theConnectionSeen = true;
}

} // namespace

QString apiSettingsFolder()
{
    return dataRoot().filePath(QStringLiteral("tactrel"));
}

void setDaemonPort(quint16 aPort)
{
    QSettings settings(apiSettingsFolder() + QStringLiteral("/tactrel.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("server/port"), aPort);
    // Writes the file now, so that the library finds the new port when it next reads the settings.
    settings.sync();
}

quint16 closedPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free one; the probe closes on return, which leaves that port
    // without a listener.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString lastError()
{
    char buffer[1024] = {};
    // The last byte is held back and stays zero, so the text ends within the buffer.
    NWApiGetLastError(buffer, int(sizeof buffer) - 1);
    return QString::fromLatin1(buffer);
}

QString markLastError()
{
    // The call's own result is ignored; what counts is the error text that stands after it.
    NWApiGetMonitorMetricsForMonitor(1000, nullptr, nullptr, nullptr, nullptr);
    return lastError();
}

QStringList requestEntries(const DaemonMessage &aMessage)
{
    QStringList entries;
    for (const QString &entry : aMessage.args) {
        // The name is the part before the first "=": "mode=registerevent" gives "mode" and is
        // kept, while "_pid_=12" is dropped.
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        if (!StandardNames.contains(name))
            entries << entry;
    }
    return entries;
}

void ApiTest::SetUp()
{
    ASSERT_TRUE(theDaemon.Start());
    // The port is known only once the daemon has started.
    setDaemonPort(theDaemon.Port());
}

void ApiTest::TearDown()
{
    if (theOpen)
        NWApiClose();
    setDaemonPort(closedPort());
}

void ApiTest::openConnected()
{
    // The connection's event reaches the event thread some time after the
    // library reports the connection, and registers every callback of the
    // table again. A watcher, the table's last entry, holds the test back
    // until that renewal has ended, so that it never falls among the test's
    // own requests.
    const QString watcher = QString::number(quint64(reinterpret_cast<quintptr>(&watchConnection)));
    // Compared as a whole list, so the order and the text of the entries must match the request
    // exactly.
    const QStringList renewal{QStringLiteral("mode=registerevent"), QStringLiteral("types=32"),
                              QStringLiteral("context=0"), QStringLiteral("handle=") + watcher};
    // Counted before the open, because the wait below needs one such request more than the log
    // already holds.
    const int renewed = requests().count(renewal);
    theConnectionSeen = false;
    ASSERT_EQ(NWApiRegisterEvent(0, 0, _EventConfiguration, &watchConnection), 1);
    NWApiOpen();
    // Set before the checks, so that TearDown() closes the library even when one of them fails.
    theOpen = true;
    ASSERT_TRUE(waitConnected()) << "connections to the daemon: " << theDaemon.Connections()
                                 << ", introductions: " << theDaemon.Introductions();
    ASSERT_TRUE(StandInDaemon::WaitFor([&] { return theConnectionSeen && requests().count(renewal) > renewed; }));
    ASSERT_EQ(NWApiUnregisterEvent(&watchConnection), 1);
}

bool ApiTest::waitConnected(bool aConnected)
{
    return StandInDaemon::WaitFor([aConnected] { return NWApiIsDriverConnected() == (aConnected ? 1 : 0); });
}

QList<QStringList> ApiTest::requests() const
{
    QList<QStringList> result;
    for (const DaemonMessage &message : theDaemon.Commands()) {
        if (message.type == 6145)
            result << requestEntries(message);
    }
    return result;
}

QStringList ApiTest::lastRequest() const
{
    const QList<QStringList> all = requests();
    if (all.isEmpty()) {
        ADD_FAILURE() << "the daemon received no request";
        // Returns here because constLast() must not be called on an empty list.
        return {};
    }
    return all.constLast();
}

void DriverTest::SetUp()
{
    ApiTest::SetUp();
    // Installed before the connection opens, so that its first requests already get these answers.
    theDaemon.SetReplier([this](const DaemonMessage &aCommand) { return _Answer(aCommand); });
    openConnected();
    // Comes last, to remove the requests that openConnected() caused.
    theDaemon.ClearLog();
}

void DriverTest::TearDown()
{
    // Closes the library first, while the daemon is still there.
    ApiTest::TearDown();
    theDaemon.Stop();
}

DaemonReply DriverTest::_Answer(const DaemonMessage &aCommand)
{
    Replier replier;
    {
        std::lock_guard<std::mutex> lock(theMutex);
        const auto it = theReplies.find(aCommand.Arg(QStringLiteral("mode")));
        if (it != theReplies.end())
            replier = it->second;
    }
    // Called on a copy after the lock is released: a replier may itself call setSetting() or
    // reply(), which take the same mutex. A reply set by the test goes before the built-in ones.
    if (replier)
        return replier(aCommand);
    if (StandInDaemon::IsMacroRequest(aCommand))
        return theDaemon.ControllerReply(aCommand);
    std::lock_guard<std::mutex> lock(theMutex);
    return StandInDaemon::DriverReply(aCommand, theSettings);
}

void DriverTest::setSetting(quint8 aDevice, const QString &aName, const QString &aValue)
{
    std::lock_guard<std::mutex> lock(theMutex);
    // The key joins device and name, such as "3/eeprom.protocol".
    theSettings[QString::number(aDevice) + QLatin1Char('/') + aName] = aValue;
}

std::map<QString, QString> DriverTest::settings() const
{
    std::lock_guard<std::mutex> lock(theMutex);
    std::map<QString, QString> result = theSettings;
    // An internal counter rather than a setting, so comparisons do not see it.
    result.erase(QStringLiteral("#nexthandle"));
    return result;
}

void DriverTest::reply(const QString &aMode, const DaemonReply &aReply)
{
    reply(aMode, [aReply](const DaemonMessage &) { return aReply; });
}

void DriverTest::reply(const QString &aMode, const Replier &aReplier)
{
    std::lock_guard<std::mutex> lock(theMutex);
    // A later reply for the same mode replaces the earlier one.
    theReplies[aMode] = aReplier;
}

std::shared_ptr<StandInController> DriverTest::attach(quint8 aDevice, StandInController::Kind aKind,
                                                      const QString &aProtocol, int anEepromBytes)
{
    auto controller = std::make_shared<StandInController>(aKind, anEepromBytes);
    theDaemon.AttachController(aDevice, controller);
    setSetting(aDevice, QStringLiteral("eeprom.protocol"), aProtocol);
    return controller;
}

QList<QStringList> DriverTest::requests(const QString &aMode) const
{
    QList<QStringList> result;
    for (const QStringList &request : requests()) {
        // Relies on the mode being the first entry that requestEntries() keeps; value(0) gives an
        // empty string for an empty request.
        if (request.value(0) == QStringLiteral("mode=") + aMode)
            result << request;
    }
    return result;
}

void EventLog::Record(unsigned long aContext, _PointerEvent *anEvent)
{
    std::lock_guard<std::mutex> lock(theEventMutex);
    // Copies the whole event, so the entry does not depend on the caller's memory after the
    // callback returns.
    theEvents.append({aContext, QByteArray(reinterpret_cast<const char *>(anEvent), int(sizeof(_PointerEvent)))});
}

void EventLog::RecordToo(unsigned long aContext, _PointerEvent *anEvent)
{
    // Fills the same log from a function with its own address, for tests that register two
    // callbacks.
    Record(aContext, anEvent);
}

QList<EventLog::Entry> EventLog::Entries()
{
    std::lock_guard<std::mutex> lock(theEventMutex);
    return theEvents;
}

void EventLog::Clear()
{
    std::lock_guard<std::mutex> lock(theEventMutex);
    theEvents.clear();
}

QByteArray pointerRecord(quint8 aDevice, quint64 aType, const QByteArray &aData)
{
    QByteArray record(int(sizeof(_PointerEvent)), '\0');
    record[0] = char(aDevice);
    for (int i = 0; i < 8; ++i) {
        // Both numbers are stored low byte first: type 0x0102 puts 0x02 in byte 2 and 0x01 in byte
        // 3. The length follows from byte 10.
        record[2 + i] = char((aType >> (8 * i)) & 0xFF);
        record[10 + i] = char((quint64(aData.size()) >> (8 * i)) & 0xFF);
    }
    // The data starts at byte 88 and at most 84 bytes are copied; the length field above still
    // gives the full size.
    std::memcpy(record.data() + 88, aData.constData(), size_t(qMin(aData.size(), 84)));
    return record;
}
