#include "clienttestkit.h"

#include "kvfinit.h"
#include "kvfmessagetype.h"
#include "kvfprogram.h"
#include "kvfsettings.h"

namespace {

constexpr int DriverRequest = 6145;

class ClientEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        KVFSetUseAllUsers2(false);
        // As inside the driver API library: foreground steps run on the
        // request thread, so a plain caller may block.
        KVFSetProgramName(QStringLiteral("tactrelapi"));
        KVFSetIniName(QStringLiteral("kvfclienttest"));
        KVFSetDataFolder(QStringLiteral("kvfclienttest"), QString());
        KVFInit(QStringLiteral("1"), QStringLiteral("01_00"));
        KVFSettings::SetSetting(QStringLiteral("kvf"), QStringLiteral("connectiontimeoutseconds"), QStringLiteral("2"));
    }
};
// Registered during static initialisation, before the tests run. GoogleTest owns and deletes the
// object.
const auto *const theEnvironment = ::testing::AddGlobalTestEnvironment(new ClientEnvironment);

} // namespace

CallResult driverCall(const QStringList &anArgs)
{
    SynchronousObj call;
    for (const QString &entry : anArgs)
        call.theArgs.push_back(entry);
    call.theMsgType = KVFMessageType(DriverRequest);
    CallResult result;
    result.ok = call.Exec();
    // The results are copied out because the call object ends with this function.
    result.message = call.theError.message();
    result.errorEntries = call.theError.args();
    result.reply = call.theResult;
    return result;
}

void DaemonTest::SetUp()
{
    theMainObject = new QObject;
    theKVFMainObject = theMainObject;
    ASSERT_TRUE(theDaemon.Start());
    ClientSocket::theTestHost = QStringLiteral("127.0.0.1");
    // The port is read after the daemon has started and is set before communication begins, so the
    // client connects to this daemon.
    ClientSocket::theTestPort = theDaemon.Port();
    KVFRequest::Start(theMainObject);
    ASSERT_TRUE(ClientCommsInit(0, QString()));
    ASSERT_NE(ClientSocket::PrimaryInstance(), nullptr);
    ASSERT_TRUE(waitConnected());
}

void DaemonTest::TearDown()
{
    // Undoes SetUp backwards: communication ends first, then the requests, and only then is the
    // object they used deleted.
    ClientCommsTerminate();
    KVFRequest::Stop(theMainObject);
    theKVFMainObject = nullptr;
    delete theMainObject;
    ClientSocket::theTestPort = 0;
}

bool DaemonTest::waitConnected(bool aConnected, int aGuardMs)
{
    return StandInDaemon::WaitFor([aConnected] { return KVFRequest::theConnected == aConnected; }, aGuardMs);
}

bool DaemonTest::waitReintroduced(int aBefore, int aGuardMs)
{
    // The connected flag alone could still be true from the old connection, so the counter has to
    // rise first. Each wait has its own limit, so the default 30 seconds can add up to 60.
    return StandInDaemon::WaitFor([&] { return theDaemon.Introductions() > aBefore; }, aGuardMs)
        && waitConnected(true, aGuardMs);
}

void WindowedClientTest::SetUp()
{
    KVFSetProgramName(QStringLiteral("kvfwindowedtest"));
    kvfHasGui = true;
}

void WindowedClientTest::TearDown()
{
    // The base class cleans up first, while the windowed name and the GUI flag still apply.
    WindowedProgramTest::TearDown();
    ClientSocket::theAutoLoginAs.clear();
    kvfHasGui = false;
    KVFSetProgramName(QStringLiteral("tactrelapi"));
}

QMainWindow *WindowedClientTest::makeWindow(bool aSecondary)
{
    auto *window = new QMainWindow;
    window->setProperty("is_kvf_secondary", aSecondary);
    return window;
}
