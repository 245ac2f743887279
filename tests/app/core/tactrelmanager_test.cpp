#include "tactrelmanager.h"

#include "logcapture.h"
#include "qtprinters.h"
#include "standindaemon.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <thread>

namespace {

using Devices = QList<QPair<int, QString>>;

// The control functions of the stand-in library.
struct FakeDriver
{
    // The library's statics belong to the process and outlive a single test, as the handle is
    // never closed. The reset keeps devices, callback and log of one test out of the next.
    FakeDriver()
    {
        void *handle = dlopen(TACTREL_FAKE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        reset = reinterpret_cast<void (*)()>(dlsym(handle, "FakeTactrelReset"));
        setDevice = reinterpret_cast<void (*)(uint8_t, const char *, int, int)>(dlsym(handle, "FakeTactrelSetDevice"));
        fireEvent = reinterpret_cast<void (*)(uint16_t)>(dlsym(handle, "FakeTactrelFire"));
        readLog = reinterpret_cast<void (*)(char *, int)>(dlsym(handle, "FakeTactrelLog"));
        reset();
    }

    // Fires a configuration event from a thread of the library's own.
    void fire(uint16_t aCode) const
    {
        // The join means the manager's callback has returned when fire() does. Work it handed to
        // another thread may still be running, so new devices need a wait.
        std::thread([this, aCode] { fireEvent(aCode); }).join();
    }

    QString log() const
    {
        char buffer[4096];
        readLog(buffer, sizeof buffer);
        return QString::fromLatin1(buffer);
    }

    void (*reset)() = nullptr;
    void (*setDevice)(uint8_t, const char *, int, int) = nullptr;
    void (*fireEvent)(uint16_t) = nullptr;
    void (*readLog)(char *, int) = nullptr;
};

// Counts the change signal as a main-thread receiver gets it: queued.
struct ChangeCounter
{
    explicit ChangeCounter(TactrelManager &aManager)
    {
        // Queued to the receiver's thread, so count changes only there and needs no lock, but it
        // stays put until that thread processes events.
        QObject::connect(&aManager, &TactrelManager::deviceDataChanged, &receiver, [this] { ++count; },
                         Qt::QueuedConnection);
    }

    bool waitFor(int aCount) const
    {
        return StandInDaemon::WaitFor([&] { return count >= aCount; });
    }

    // Lets every handed-off refresh end and its signal arrive.
    void settle() const
    {
        // The order matters: a refresh posts its signal before it ends, so only after the pool is
        // idle does processing events deliver them all.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    QObject receiver;
    int count = 0;
};

class TactrelManagerWithFake : public ::testing::Test
{
protected:
    void connectManager()
    {
        theManager.connect();
        ASSERT_EQ(theDriver.log(), QStringLiteral("register 0 0 0x20;open;"));
    }

    // The order of these members is needed: the driver's reset comes before the manager exists,
    // and the counter, which connects to the manager, is destroyed first.
    FakeDriver theDriver;
    TactrelManager theManager{TactrelLibrary::load({QStringLiteral(TACTREL_FAKE_LIBRARY)})};
    ChangeCounter theChanges{theManager};
};

} // namespace

TEST(TactrelManagerWithoutLibrary, RunsWithoutTheDriver)
{
    struct Case
    {
        const char *name;
        QString path;
    };
    const Case cases[] = {
        {"no library", QStringLiteral("/nonexistent/libtactrelapi.so")},
        {"library without NWApiOpen", QStringLiteral(TACTREL_OLD_FAKE_LIBRARY)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TactrelManager manager(TactrelLibrary::load({c.path}));
        // Starts after the loading, so the single message expected below is that of connect()
        // alone.
        LogCapture capture;
        manager.connect();
        EXPECT_EQ(capture.messages(), QStringList{QStringLiteral("Tactrel is not available")});
        manager.disconnect();
        EXPECT_FALSE(manager.isConnected());
        EXPECT_TRUE(manager.devicesAndNames().isEmpty());
        EXPECT_EQ(manager.displayIndexForDevice(1), -1);
    }
}

TEST_F(TactrelManagerWithFake, ConnectedEventFillsTheCacheAndSignalsOnlyChanges)
{
    theDriver.setDevice(1, "Left", 1, 0);
    theDriver.setDevice(3, "Right", 2, 0);
    connectManager();
    LogCapture capture;
    theDriver.fire(NWApiConfigurationConnected);
    ASSERT_TRUE(theChanges.waitFor(1));
    EXPECT_TRUE(capture.contains(QStringLiteral("Connected to Tactrel")));
    EXPECT_TRUE(theManager.isConnected());
    EXPECT_EQ(theManager.devicesAndNames(), (Devices{{1, "Left"}, {3, "Right"}}));
    // The driver counts displays from 1, the manager from 0: monitor 2 becomes index 1. Handle 2
    // was never set and gives -1.
    EXPECT_EQ(theManager.displayIndexForDevice(3), 1);
    EXPECT_EQ(theManager.displayIndexForDevice(1), 0);
    EXPECT_EQ(theManager.displayIndexForDevice(2), -1);

    // Nothing differs from the cache, so this refresh must end without a signal.
    theDriver.fire(NWApiConfigurationDevicesChanged);
    theChanges.settle();
    EXPECT_EQ(theChanges.count, 1);

    // Display 0 makes the library refuse the monitor number. The index falls to -1, and that alone
    // counts as a change although the name is the same.
    theDriver.setDevice(3, "Right", 0, 0);
    theDriver.fire(NWApiConfigurationDevicesChanged);
    ASSERT_TRUE(theChanges.waitFor(2));
    EXPECT_EQ(theManager.displayIndexForDevice(3), -1);
}

TEST_F(TactrelManagerWithFake, DeviceChangesCountOnlyWhileConnected)
{
    theDriver.setDevice(2, "Pad", 1, 0);
    connectManager();
    theDriver.fire(NWApiConfigurationDevicesChanged);
    theChanges.settle();
    EXPECT_EQ(theChanges.count, 0);
    EXPECT_TRUE(theManager.devicesAndNames().isEmpty());

    theDriver.fire(NWApiConfigurationConnected);
    ASSERT_TRUE(theChanges.waitFor(1));
    theDriver.fire(NWApiConfigurationDisconnected);
    // Needs no wait: the connection state has to change within the callback itself.
    EXPECT_FALSE(theManager.isConnected());
    theDriver.setDevice(2, "Renamed", 1, 0);
    theDriver.fire(NWApiConfigurationDevicesChanged);
    theDriver.fire(99);
    theChanges.settle();
    // The last devices stay known while disconnected.
    EXPECT_EQ(theManager.devicesAndNames(), (Devices{{2, "Pad"}}));
    EXPECT_EQ(theChanges.count, 1);
}

TEST_F(TactrelManagerWithFake, LongValuesAreReadIntoABufferOfTheirSize)
{
    // The manager asks for one byte more than the reported size: 1023 becomes 1024, and 5000
    // becomes 5001. The last size is the largest int, where adding one would overflow; the request
    // is expected to stop at 1048576 + 1.
    theDriver.setDevice(1, "a", 1, 1023);
    theDriver.setDevice(2, "b", 1, 1024);
    theDriver.setDevice(3, "c", 1, 5000);
    theDriver.setDevice(4, "d", 1, 0x7fffffff);
    connectManager();
    theDriver.fire(NWApiConfigurationConnected);
    ASSERT_TRUE(theChanges.waitFor(1));
    const QString log = theDriver.log();
    for (const char *call : {"get 1 device_name 1024;", "get 2 device_name 1025;", "get 3 device_name 5001;",
                             "get 4 device_name 1048577;"})
        EXPECT_TRUE(log.contains(QLatin1String(call))) << call << " in " << qPrintable(log);
}

TEST_F(TactrelManagerWithFake, ReceiversMayReadTheDevicesWhileTheSignalIsDelivered)
{
    theDriver.setDevice(1, "Left", 1, 0);
    connectManager();
    // Read on the refreshing thread after the counter's event was posted: the
    // test waits for the reading itself.
    std::mutex seenMutex;
    Devices seen;
    bool read = false;
    // A direct connection runs this inside the emission, on the thread that emits. If the manager
    // still held a non-recursive lock that devicesAndNames() takes, the reading would never finish
    // and the wait below would fail.
    QObject::connect(&theManager, &TactrelManager::deviceDataChanged, &theChanges.receiver, [&] {
        const Devices devices = theManager.devicesAndNames();
        std::lock_guard<std::mutex> lock(seenMutex);
        seen = devices;
        read = true;
    }, Qt::DirectConnection);
    theDriver.fire(NWApiConfigurationConnected);
    ASSERT_TRUE(StandInDaemon::WaitFor([&] {
        std::lock_guard<std::mutex> lock(seenMutex);
        return read;
    }));
    std::lock_guard<std::mutex> lock(seenMutex);
    EXPECT_EQ(seen, (Devices{{1, "Left"}}));
}

TEST_F(TactrelManagerWithFake, DisconnectUnregistersThenCloses)
{
    connectManager();
    theManager.disconnect();
    EXPECT_EQ(theDriver.log(), QStringLiteral("register 0 0 0x20;open;unregister;close;"));
    // The callback is gone from the library by now, so this event reaches nobody.
    theDriver.fire(NWApiConfigurationConnected);
    EXPECT_FALSE(theManager.isConnected());
}

// The real library against the stand-in daemon.
TEST(TactrelManagerWithLibrary, FollowsTheDaemonsDevices)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    qputenv("KVF_ALLUSERS_DATAROOT", root.path().toLocal8Bit());
    StandInDaemon daemon;
    ASSERT_TRUE(daemon.Start());
    QDir().mkpath(root.filePath(QStringLiteral("tactrel")));
    {
        // The inner scope ends before the manager connects, because QSettings writes the file at
        // the latest when it is destroyed, and the port must be readable by then.
        QSettings ini(root.filePath(QStringLiteral("tactrel/tactrel.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("server/port"), daemon.Port());
    }
    std::mutex settingsMutex;
    std::map<QString, QString> settings{{"1/device_name", "Left"},
                                        {"1/monitor_number", "1"},
                                        {"2/device_name", "Right"},
                                        {"2/monitor_number", "2"}};
    daemon.SetReplier([&](const DaemonMessage &aCommand) {
        std::lock_guard<std::mutex> lock(settingsMutex);
        return StandInDaemon::DriverReply(aCommand, settings);
    });

    TactrelManager manager(TactrelLibrary::load({QStringLiteral(TACTREL_REAL_LIBRARY)}));
    ChangeCounter changes(manager);
    manager.connect();
    ASSERT_TRUE(changes.waitFor(1));
    EXPECT_EQ(manager.devicesAndNames(), (Devices{{1, "Left"}, {2, "Right"}}));
    EXPECT_EQ(manager.displayIndexForDevice(2), 1);

    {
        // Released before the event is pushed, since the replier needs the same mutex to answer
        // the reads that follow. The new name alone tells the manager nothing; the event makes it
        // ask.
        std::lock_guard<std::mutex> lock(settingsMutex);
        settings["2/device_name"] = QStringLiteral("Right panel");
    }
    daemon.PushEvents({StandInDaemon::ConfigurationEvent(NWApiConfigurationDevicesChanged)});
    ASSERT_TRUE(changes.waitFor(2));
    EXPECT_EQ(manager.devicesAndNames(), (Devices{{1, "Left"}, {2, "Right panel"}}));

    manager.disconnect();
    bool unregistered = false;
    for (const DaemonMessage &command : daemon.Commands())
        unregistered |= command.Arg(QStringLiteral("mode")) == QLatin1String("unregisterevent");
    EXPECT_TRUE(unregistered);
    // Lets refreshes still under way finish before the environment and the locals they may use go
    // away.
    changes.settle();
    qunsetenv("KVF_ALLUSERS_DATAROOT");
}
