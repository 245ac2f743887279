/*
 * Checks the exact entries that generic, device, HID, serial and touch calls send, and how reply
 * fields reach the caller's outputs. The fixture answers from a map of replies keyed by mode; a
 * mode without an entry gets an empty success. The test thread fills that map while the daemon's
 * thread reads it, so both go through one mutex. Touches take another path: they are wrapped into
 * requests of mode "posted", and the last test unpacks these to check their order under several
 * threads.
 */
#include "apitestkit.h"

#include <QSet>

#include <functional>
#include <map>
#include <thread>

namespace {

class ApiRequests : public ApiTest
{
protected:
    // The replier is installed before the connection is opened, so that it already answers
    // whatever the library sends while connecting. The log is cleared last, which leaves only the
    // requests of the test itself.
    void SetUp() override
    {
        ApiTest::SetUp();
        theDaemon.SetReplier([this](const DaemonMessage &aCommand) {
            std::lock_guard<std::mutex> lock(theMutex);
            const auto it = theReplies.find(aCommand.Arg("mode"));
            // An unlisted mode succeeds without any fields, so a test has to set a reply only
            // where it needs fields or a refusal.
            return it != theReplies.end() ? it->second : DaemonReply::Ok();
        });
        openConnected();
        theDaemon.ClearLog();
    }
    void TearDown() override
    {
        ApiTest::TearDown();
        // Its thread answers from this class's members.
        theDaemon.Stop();
    }

    // Holds for every later request of the mode until it is replaced; setting it again overwrites
    // the earlier reply.
    void reply(const QString &aMode, const DaemonReply &aReply)
    {
        std::lock_guard<std::mutex> lock(theMutex);
        theReplies[aMode] = aReply;
    }

    std::mutex theMutex;
    std::map<QString, DaemonReply> theReplies;
};

// Separates the entries in the text handed to the generic calls.
const QString Sep(QChar(4));

} // namespace

TEST_F(ApiRequests, GenericTextSendsItsEntriesAndHandsBackTheRawReply)
{
    reply("echo", DaemonReply::Ok({"a=1", "list:0=x"}));
    QByteArray raw;
    // The text has a doubled and a trailing separator; the empty entries these make are dropped,
    // which leaves two. The temporary byte array lives until the whole statement ends, so the
    // pointer from constData stays valid during the call.
    EXPECT_EQ(InternalApiGeneric(QString("mode=echo" + Sep + Sep + "b=2" + Sep).toLatin1().constData(), raw), 1);
    EXPECT_EQ(lastRequest(), (QStringList{"mode=echo", "b=2"}));
    EXPECT_EQ(raw, StandInDaemon::EncodeArgs({"a=1", "list:0=x"}));

    EXPECT_EQ(InternalApiGeneric(nullptr, raw), 1);
    EXPECT_EQ(InternalApiGenericWithTarget(QString(), "", raw), 1);
    // Skips the echo request already checked above.
    EXPECT_EQ(requests().mid(1), (QList<QStringList>{{}, {}}));
    EXPECT_EQ(raw, StandInDaemon::EncodeArgs({}));

    reply("fail", DaemonReply::Fail("Refused"));
    raw = "kept";
    EXPECT_EQ(InternalApiGeneric("mode=fail", raw), 0);
    EXPECT_EQ(raw, QByteArray("kept"));
    EXPECT_EQ(lastError(), QStringLiteral("Refused"));
    // Only the default connection exists in the library.
    EXPECT_EQ(InternalApiGenericWithTarget("elsewhere", "mode=echo", raw), 0);
    EXPECT_EQ(lastError(), QStringLiteral("Internal error"));
}

TEST_F(ApiRequests, DeviceFunctionsSendTheirEntriesAndReadTheirFields)
{
    reply("isdeviceconnected", DaemonReply::Ok({"connected=Y"}));
    // Too large for the 8-bit handle on purpose: 300 - 256 = 44 is what arrives.
    reply("adddevice", DaemonReply::Ok({"newhandle=300"}));
    // Text that is no number reads as 0 and the call still succeeds.
    reply("getmaxz", DaemonReply::Ok({"maxz=abc"}));
    uint16_t connected = 7;
    uint8_t handle = 0;
    int maximum = -1;
    struct Case
    {
        const char *name;
        std::function<uint16_t()> call;
        QStringList sent;
    };
    // The position of the mode entry is part of the check: "maximum Z" and "packet" send the id
    // first. The flags 2 and 65535 both travel as y, so any tested value other than 0 counts as
    // set, and "FourPoint" is sent in lower case.
    const Case cases[] = {
        {"connected", [&] { return NWApiIsDeviceConnected(4, &connected); }, {"mode=isdeviceconnected", "id=4"}},
        {"add", [&] { return NWApiAddDevice(-2, "Left Panel", &handle); },
         {"mode=adddevice", "controller=-2", "name=Left Panel"}},
        {"add without name or handle", [] { return NWApiAddDevice(1, nullptr, nullptr); },
         {"mode=adddevice", "controller=1", "name="}},
        {"delete", [] { return NWApiDeleteDevice(6); }, {"mode=deldevice", "device=6"}},
        {"maximum Z", [&] { return NWApiGetMaxZ(6, &maximum); }, {"id=6", "mode=getmaxz"}},
        {"calibrate", [] { return NWApiCalibrate(6, -1, "FourPoint"); },
         {"mode=calibrate", "id=6", "toolbar=-1", "calmode=fourpoint"}},
        {"register program", [] { return NWApiRegisterProgram("quintaro", 2, 0, 65535); },
         {"mode=registerprogram", "program=quintaro", "registerasrunning=y", "failifrunning=n",
          "signalrunningapps=y", "value=0"}},
        {"packet", [] { return NWApiPostPacketBytes(6, "0a0b"); }, {"id=6", "mode=postpacketbytes", "data=0a0b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), 1);
        EXPECT_EQ(lastRequest(), c.sent);
    }
    EXPECT_EQ(connected, 1);
    // Still the handle from the second case, since the third passes null for its output and stores
    // nothing.
    EXPECT_EQ(handle, 44);
    EXPECT_EQ(maximum, 0);

    // None of these counts as connected, not even "true" or "yes"; the Y used above does. The call
    // itself succeeds each time.
    for (const char *value : {"true", "yes", "n"}) {
        reply("isdeviceconnected", DaemonReply::Ok({QStringLiteral("connected=") + value}));
        EXPECT_EQ(NWApiIsDeviceConnected(4, &connected), 1);
        EXPECT_EQ(connected, 0) << value;
    }
    // An empty maximum fails without touching the output or the last error.
    NWApiGetMonitorMetricsForMonitor(1000, nullptr, nullptr, nullptr, nullptr);
    reply("getmaxz", DaemonReply::Ok({"maxz="}));
    maximum = 5;
    EXPECT_EQ(NWApiGetMaxZ(6, &maximum), 0);
    EXPECT_EQ(maximum, 5);
    EXPECT_EQ(lastError(), QStringLiteral("Invalid value for aMonitor"));
    reply("adddevice", DaemonReply::Ok());
    EXPECT_EQ(NWApiAddDevice(1, "x", &handle), 0);
    EXPECT_EQ(lastError(), QStringLiteral("Internal error missing scalar newhandle"));
}

TEST_F(ApiRequests, HidAndSerialBytesTravelAsBase64)
{
    const unsigned char report[] = {1, 2, 0, 4};
    EXPECT_EQ(NWApiHidSetFeature(3, 1, report, 4), 1);
    // The zero byte is part of the report: 1, 2, 0, 4 becomes AQIABA==, so the length and not a
    // terminator decides how much is sent.
    EXPECT_EQ(lastRequest(),
              (QStringList{"mode=hidsetfeature", "data=AQIABA==", "id=3", "buffer_length=4", "iface=1"}));
    EXPECT_EQ(NWApiHidSetFeature(3, 1, report, 0), 1);
    EXPECT_EQ(lastRequest().value(1), QStringLiteral("data="));

    unsigned char buffer[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    reply("hidgetfeature", DaemonReply::Ok({"response_data=" + QString::fromLatin1(QByteArray("\x05\x06\x07").toBase64())}));
    EXPECT_EQ(NWApiHidGetFeature(3, 2, buffer, 8), 1);
    // The current contents of the buffer go out with the request: CQkJCQkJCQk= is eight bytes of
    // value 9.
    EXPECT_EQ(lastRequest(),
              (QStringList{"mode=hidgetfeature", "data=CQkJCQkJCQk=", "id=3", "expected_length=8", "iface=2"}));
    // Only the three bytes received are written; the other five keep their 9.
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buffer), 8), QByteArray("\x05\x06\x07\x09\x09\x09\x09\x09"));
    reply("hidgetfeature", DaemonReply::Ok({"response_data=" + QString::fromLatin1(QByteArray(9, 'a').toBase64())}));
    EXPECT_EQ(NWApiHidGetFeature(3, 2, buffer, 8), 0);
    EXPECT_EQ(lastError(), QStringLiteral("Response length exceeds passed buffer length"));
    // Nine bytes don't fit into eight, and the reply is refused whole: the first byte is still the
    // 5 of the answer before, not an 'a'.
    EXPECT_EQ(buffer[0], 5);
    reply("hidgetfeature", DaemonReply::Ok());
    EXPECT_EQ(NWApiHidGetFeature(3, 2, buffer, 8), 0);
    EXPECT_EQ(lastError(), QStringLiteral("Internal error missing scalar response_data"));

    const unsigned char text[] = "ab\0cd";
    EXPECT_TRUE(NWApiSendRS232(5, text, 5, 20));
    EXPECT_EQ(lastRequest(), (QStringList{"mode=sendrs232", "id=5", "data=YWIAY2Q=", "delayms=20"}));
    // A negative length takes the bytes up to the first NUL.
    EXPECT_TRUE(NWApiSendRS232(5, text, -1, 0));
    EXPECT_EQ(lastRequest().value(2), QStringLiteral("data=YWI="));
    reply("sendrs232", DaemonReply::Fail("No port"));
    EXPECT_FALSE(NWApiSendRS232(5, text, 2, 0));
    EXPECT_EQ(lastError(), QStringLiteral("No port"));
}

TEST_F(ApiRequests, InjectedTouchesTravelInPostedBatches)
{
    EXPECT_EQ(NWApiInjectTouch(2, 100, 200, 3, 1), 1);
    // Separates the entries of one touch inside its args value, a level below the entries of the
    // request.
    const QString e(QChar(5));
    // The log is read right after the call without a wait in the test, so the batch has to have
    // reached the daemon by then. The plain call has no flags parameter and sends 12.
    EXPECT_EQ(lastRequest(),
              (QStringList{"mode=posted", "args:0=mode=injecttouch" + e + "id=2" + e + "x=100" + e + "y=200" + e + "st=3"
                                              + e + "touching=1" + e + "inject_flags=12"}));
    EXPECT_EQ(NWApiInjectTouchEx(2, 1, 1, 0, 65535, 99), 1);
    // The touching value goes out as the number given, whereas the bool of NWApiInjectTouchEx2
    // becomes 1.
    EXPECT_TRUE(lastRequest().value(1).endsWith("touching=65535" + e + "inject_flags=99"));

    // A failed batch is not reported to the caller.
    reply("posted", DaemonReply::Fail("Busy"));
    EXPECT_EQ(NWApiInjectTouch(2, 1, 1, 0, 0), 1);
    EXPECT_TRUE(NWApiInjectTouchEx2(2, QString(), 5, 6, 0, true, 1));
    EXPECT_TRUE(lastRequest().value(1).contains("touching=1"));
    // A named target gets a post thread of its own; the library has no
    // connection of that name, so its batch fails.
    EXPECT_TRUE(NWApiInjectTouchEx2(2, QStringLiteral("panel"), 5, 6, 0, false, 1));
    // The call answered true all the same; the failure can be seen only here.
    EXPECT_EQ(lastError(), QStringLiteral("Internal error"));
}

TEST_F(ApiRequests, TouchesFromManyThreadsAreEachSentOnceInTheirOrder)
{
    constexpr int Threads = 3;
    constexpr int Touches = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        // The thread number is captured by value, because the loop changes t while the threads
        // run. It becomes the device id, and the touch number becomes x, so both can be read back
        // from the log.
        threads.emplace_back([t] {
            for (int i = 0; i < Touches; ++i)
                NWApiInjectTouch(uint8_t(t + 1), uint32_t(i), 0, 0, 1);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QMap<int, QList<int>> perDevice;
    int batches = 0;
    for (const QStringList &request : requests()) {
        ASSERT_EQ(request.value(0), QStringLiteral("mode=posted"));
        ++batches;
        // Element 0 is the mode, so the touch at position i carries the index i - 1.
        for (int i = 1; i < request.size(); ++i) {
            ASSERT_TRUE(request[i].startsWith(QStringLiteral("args:%1=").arg(i - 1)));
            // Cuts off "args:N=" at the first equals sign and keeps the later ones, which belong
            // to the touch. The split then gives seven entries: mode, id, x, y, st, touching and
            // inject_flags.
            const QStringList entries = request[i].section('=', 1).split(QChar(5));
            ASSERT_EQ(entries.size(), 7);
            perDevice[entries[1].section('=', 1).toInt()] << entries[2].section('=', 1).toInt();
        }
    }
    // 3 threads with 20 touches make 60 requests, so no two touches share a batch.
    EXPECT_EQ(batches, Threads * Touches);
    QList<int> expected;
    for (int i = 0; i < Touches; ++i)
        expected << i;
    // Each device must show x from 0 to 19 without a gap, a repeat or a swap. How the threads
    // interleave is left open.
    for (int device = 1; device <= Threads; ++device)
        EXPECT_EQ(perDevice.value(device), expected) << device;
}
