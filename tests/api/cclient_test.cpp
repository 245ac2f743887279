/*
 * Runs the plain C client as a child process against the fixture's daemon and checks it from
 * outside, by its exit code, its printed lines, its log and the requests that reached the daemon.
 * runClient writes a settings file naming the daemon's port into a temporary folder and points the
 * client there. A replier set before the run scripts the daemon, pushing events while it answers
 * the client's requests. It runs on the daemon's thread, so data it shares with the test body
 * needs care.
 */
#include "apitestkit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <map>
#include <mutex>

namespace {

QByteArray withDriverByte(QByteArray aRecord, char aByte)
{
    // Offset 18 is the first byte of driverData, which the client prints as "driver=". The record
    // is taken by value, so the caller's copy stays as it was.
    aRecord[18] = aByte;
    return aRecord;
}

// Runs the C client against the test's daemon, with settings and log kept
// apart from this process's in the given folder.
struct ClientRun
{
    // Stays -1 when the client times out or crashes, which differs from its own results 0, 1 and
    // 3.
    int exitCode = -1;
    QStringList output;
};

ClientRun runClient(const QTemporaryDir &aRoot, quint16 aPort, const QStringList &anArgs = {})
{
    QDir().mkpath(aRoot.filePath(QStringLiteral("tactrel")));
    // The temporary QSettings object writes the file when it is destroyed at the end of this
    // statement, so the port is on disk before the client starts.
    QSettings(aRoot.filePath(QStringLiteral("tactrel/tactrel.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("server/port"), aPort);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KVF_ALLUSERS_DATAROOT"), aRoot.path());
    environment.insert(QStringLiteral("KVF_USER_DATAROOT"), aRoot.path());

    QProcess client;
    client.setProcessEnvironment(environment);
    // The client's error output goes to that of the test, which keeps it out of the lines compared
    // later.
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(QStringLiteral(TACTRELAPI_CCLIENT), anArgs);
    ClientRun run;
    if (!client.waitForFinished(120000)) {
        client.kill();
        // Waits again after the kill, so that the process has ended before its QProcess object is
        // destroyed.
        client.waitForFinished();
        return run;
    }
    run.output = QString::fromLatin1(client.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    if (client.exitStatus() == QProcess::NormalExit)
        run.exitCode = client.exitCode();
    return run;
}

} // namespace

// The C client checks its own calls; here the daemon's side is checked: the
// exact requests, the event it posted, and the events it received.
TEST_F(ApiTest, PlainCClientOpensReadsWritesListsReceivesAndCloses)
{
    // Kept across requests, so that the client can read back what it wrote.
    std::map<QString, QString> settings;
    QByteArray posted;
    std::mutex postedMutex;   // the replier runs on the daemon's thread
    const QByteArray first = withDriverByte(pointerRecord(1, 0x10, QByteArray("\x01\x02\x03")), char(0x7e));
    const QByteArray raw = pointerRecord(2, 0x08, QByteArray("\x09\x08\x07\x06\x05"));
    const QByteArray last = pointerRecord(2, 0x10);
    theDaemon.SetReplier([&](const DaemonMessage &aCommand) {
        const QString mode = aCommand.Arg(QStringLiteral("mode"));
        // The client waits for this event before its calls, so that the
        // renewal of its configuration callback comes first.
        if (mode == QLatin1String("registerevent") && aCommand.Arg(QStringLiteral("context")) == QLatin1String("0"))
            theDaemon.PushEvents({StandInDaemon::ConfigurationEvent(NWApiConfigurationDevicesChanged, 0)});
        if (mode == QLatin1String("postpointerevent")) {
            std::lock_guard<std::mutex> lock(postedMutex);
            posted = QByteArray::fromBase64(aCommand.Arg(QStringLiteral("encoded")).toLatin1());
            // Two records joined in one block and one in a block of its own: the library must
            // split the first block into separate events.
            theDaemon.PushEvents({first + raw, last});
        }
        return StandInDaemon::DriverReply(aCommand, settings);
    });

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const ClientRun run = runClient(root, theDaemon.Port());
    const QStringList &output = run.output;
    EXPECT_EQ(run.exitCode, 0) << qPrintable(output.join('\n'));
    ASSERT_GE(output.size(), 2);
    // Takes the text after the first '=', so "handle all=1234" gives "1234".
    const QString all = output[0].section('=', 1);
    const QString deviceTwo = output[1].section('=', 1);
    // The first record goes to context 42 alone, the second to 42 and 43, and the third to 42
    // alone because context 43 asked for type 8 only. That makes 1 + 2 + 1 = 4, the number of
    // deliveries the client waits for.
    EXPECT_EQ(output.mid(2), (QStringList{
                                 "event context=42 device=1 type=16 length=3 driver=126 data=010203",
                                 "event context=42 device=2 type=8 length=5 driver=0 data=0908070605",
                                 "event context=43 device=2 type=8 length=5 driver=0 data=0908070605",
                                 "event context=42 device=2 type=16 length=0 driver=0 data=",
                                 "failures=0",
                             }));
    {
        std::lock_guard<std::mutex> lock(postedMutex);
        // Comparing the whole record also shows that the bytes the client left at zero arrived as
        // zero.
        EXPECT_EQ(posted, pointerRecord(5, 0x10, QByteArray("hi")));
    }

    QList<QStringList> sent = requests();
    // The registration renewed after the connection came up, with the
    // context 0, before the client's own calls.
    ASSERT_FALSE(sent.isEmpty());
    // Removes the renewal from the list, which the count and the index below rely on. Entries
    // after the third are not compared.
    EXPECT_EQ(sent.takeFirst().mid(0, 3), (QStringList{"mode=registerevent", "types=32", "context=0"}));
    ASSERT_EQ(sent.size(), 17) << ::testing::PrintToString(sent);
    // Taken from the received request itself, so the list comparison proves nothing about it. Its
    // content is checked through posted above and its length here: 172 bytes make 58 groups of
    // three, the last one padded, and 58 * 4 = 232 characters.
    const QString encoded = sent[14].value(1);
    EXPECT_EQ(encoded.size(), QStringLiteral("encoded=").size() + 232);
    // Writing a device setting sends two requests, with "identified" first. The handles are the
    // addresses the client printed, and types=24 is its mask 0x18.
    const QList<QStringList> expected{
        {"mode=setsetting", "name=language", "id=0", "is_int=n", "is_device=n", "value=fr"},
        {"mode=getsetting", "name=language", "is_device=n", "id=0"},
        {"mode=setsetting", "name=identified", "id=1", "is_int=y", "is_device=y", "value=1"},
        {"mode=setsetting", "name=monitor_number", "id=1", "is_int=y", "is_device=y", "value=2"},
        {"mode=getsetting", "name=monitor_number", "is_device=y", "id=1"},
        {"mode=getsetting", "name=missing", "is_device=n", "id=0"},
        {"mode=getdriverversion"},
        {"mode=getrelativedevice", "index=0"},
        {"mode=getrelativedevice", "index=1"},
        {"mode=getrelativedevice", "index=2"},
        {"mode=getrelativedevicefromhandle", "handle=2"},
        {"mode=isdeviceconnected", "id=1"},
        {"mode=registerevent", "types=24", "handle=" + all, "context=42"},
        {"mode=registerevent", "types=8", "handle=" + deviceTwo, "context=43"},
        {"mode=postpointerevent", encoded},
        {"mode=unregisterevent", "handle=" + deviceTwo},
        {"mode=unregisterevent", "context=42"},
    };
    // Equality also shows that the registration refused before opening and the read after closing
    // sent nothing.
    EXPECT_EQ(sent, expected);
}

TEST_F(ApiTest, ClientThatEndsWithoutClosingExitsWithItsOwnCode)
{
    // The client ends while the events it asked for stream in: one command
    // of many records.
    theDaemon.SetReplier([this](const DaemonMessage &aCommand) {
        if (aCommand.Arg(QStringLiteral("mode")) == QLatin1String("postpointerevent")) {
            // 50 blocks of 20 records make 1000 events, far more than the single one the client
            // waits for.
            QList<QByteArray> blocks;
            for (int i = 0; i < 50; ++i)
                blocks << pointerRecord(1, 0x10).repeated(20);
            theDaemon.PushEvents(blocks);
        }
        return DaemonReply::Ok();
    });
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const ClientRun run = runClient(root, theDaemon.Port(), {QStringLiteral("ends-open")});
    // A crash while the client shuts down would leave -1 here instead of its own 3.
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.output, QStringList{"failures=0"});
}

TEST_F(ApiTest, TraceSwitchedOnBeforeOpenTracesTheCallsAfterIt)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const ClientRun run = runClient(root, theDaemon.Port(), {QStringLiteral("traces")});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.output.join('\n'));
    // The log lies under the client's own folder, apart from the one this process writes.
    QFile log(root.filePath(QStringLiteral("tactrel/log/tactrelapi.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << qPrintable(log.fileName());
    const QString text = QString::fromUtf8(log.readAll());
    for (const char *line : {"DBG: Leaving NWApiOpen\r\n", "DBG: Leaving NWApiIsDriverConnected rc=1\r\n"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
}
