#include "jackdummyserver.h"
#include "midimanager.h"
#include "qtprinters.h"
#include "testbytes.h"
#include "eventloopwait.h"

#include "apppreferences.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryFile>

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <thread>

#include <unistd.h>

TEST(MIDINames, NotesAndControllers)
{
    const struct
    {
        int note;
        const char *name;
    } notes[] = {{60, "C3"}, {0, "C-2"}, {127, "G8"}, {61, "C#3"}, {23, "B-1"}, {128, ""}, {-1, ""}};
    for (const auto &c : notes)
        EXPECT_EQ(MIDIManager::noteToString(c.note), QString::fromUtf8(c.name)) << c.note;

    const struct
    {
        int controller;
        const char *description;
    } controllers[] = {{7, "7: Volume"}, {3, "3"}, {0, "0: Bank Select (MSB)"}, {127, "127: Poly Operation"},
                       {66, "66: Sustenuto Pedal (on/off)"}, {119, "119"}, {128, "128"}, {-1, "-1"}};
    for (const auto &c : controllers)
        EXPECT_EQ(MIDIManager::controllerDescription(c.controller), QString::fromUtf8(c.description)) << c.controller;
    EXPECT_EQ(MIDIManager::definedControllers().size(), 67);
    EXPECT_EQ(&MIDIManager::definedControllers(), &MIDIManager::definedControllers());
    EXPECT_EQ(MIDIManager::highestNote(), 127);
    EXPECT_EQ(MIDIManager::highestControllerNumber(), 127);
}

// Values are checked in the order of their parameters, before any device is
// looked for.
TEST(MIDIManagerValues, BadValuesFailBeforeTheDeviceIsLookedFor)
{
    MIDIManager manager;
    const struct
    {
        const char *name;
        std::function<bool(QString &)> send;
        const char *error;
    } cases[] = {
        {"note channel", [&](QString &e) { return manager.sendNote("nowhere", 16, 200, 0, 0, e); },
         "Invalid MIDI channel: 16"},
        {"note", [&](QString &e) { return manager.sendNote("nowhere", 0, 200, 300, 0, e); }, "Invalid MIDI note: 200"},
        {"velocity", [&](QString &e) { return manager.sendNote("nowhere", 0, 1, -1, 0, e); },
         "Invalid MIDI velocity: -1"},
        {"controller", [&](QString &e) { return manager.sendControllerValue("nowhere", 0, 130, 0, e); },
         "Invalid MIDI controller: 130"},
        {"controller value", [&](QString &e) { return manager.sendControllerValue("nowhere", 0, 1, 128, e); },
         "Invalid controller value: 128"},
        {"bend channel", [&](QString &e) { return manager.sendPitchBend("nowhere", -1, 0, 0, e); },
         "Invalid MIDI channel: -1"},
        {"bend", [&](QString &e) { return manager.sendPitchBend("nowhere", 0, 16384, 0, e); },
         "Invalid MIDI pitch bend value: 16384"},
        {"program", [&](QString &e) { return manager.sendProgramChange("nowhere", 0, 128, e); },
         "Invalid program change value: 128"},
        {"good values, no such device", [&](QString &e) { return manager.sendProgramChange("nowhere", 15, 127, e); },
         "The MIDI output device \"nowhere\" was not found"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(c.send(error));
        EXPECT_EQ(error, QString::fromUtf8(c.error));
    }
}

TEST(MIDIManagerValues, DefaultDeviceComesFromThePreferenceEvenWhenAbsent)
{
    MIDIManager manager;
    setAppPreference(QStringLiteral("defaultMIDIDevice"), QString());
    EXPECT_EQ(manager.applicationDefaultMIDIDevice(), QString()) << "no preference, no devices";
    setAppPreference(QStringLiteral("defaultMIDIDevice"), QStringLiteral("Synth:in"));
    EXPECT_EQ(manager.applicationDefaultMIDIDevice(), "Synth:in");
    setAppPreference(QStringLiteral("defaultMIDIDevice"), QString());
}

namespace {

// What the process writes on standard error meanwhile, from JACK, ALSA and
// RtMidi as from the program.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        file.open();
        std::fflush(stderr);
        saved = ::dup(STDERR_FILENO);
        ::dup2(file.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture() { restore(); }

    QByteArray written()
    {
        restore();
        file.seek(0);
        return file.readAll();
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        std::cerr.flush();
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        saved = -1;
    }

    QTemporaryFile file;
    int saved = -1;
};

// JACK clients of this process look for a server of that name, which does
// not run, and take turns with the test programs' JACK meanwhile.
class NoJackServer
{
public:
    NoJackServer()
        : hadServer(qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER")), previous(qgetenv("JACK_DEFAULT_SERVER"))
    {
        qputenv("JACK_DEFAULT_SERVER", "quintaro-no-such-server");
    }
    ~NoJackServer()
    {
        if (hadServer)
            qputenv("JACK_DEFAULT_SERVER", previous);
        else
            qunsetenv("JACK_DEFAULT_SERVER");
    }
    NoJackServer(const NoJackServer &) = delete;
    NoJackServer &operator=(const NoJackServer &) = delete;

    JackTurn turn;

private:
    bool hadServer;
    QByteArray previous;
};

// JACK's metadata database of this user, as a process that stopped while it
// made it leaves it: its first region file empty. The database there before
// comes back afterwards.
class HalfMadeJackDatabase
{
public:
    HalfMadeJackDatabase()
        : path(QStringLiteral("/dev/shm/jack_db-%1").arg(::getuid()))
        , aside(path + QStringLiteral(".aside-%1").arg(QCoreApplication::applicationPid()))
    {
        movedAside = QFileInfo::exists(path) && QDir().rename(path, aside);
        made = !QFileInfo::exists(path) && QDir().mkpath(path)
            && QFile(path + QStringLiteral("/__db.001")).open(QIODevice::WriteOnly);
    }
    ~HalfMadeJackDatabase()
    {
        QDir(path).removeRecursively();
        if (movedAside)
            QDir().rename(aside, path);
    }
    HalfMadeJackDatabase(const HalfMadeJackDatabase &) = delete;
    HalfMadeJackDatabase &operator=(const HalfMadeJackDatabase &) = delete;

    bool isMade() const { return made; }

private:
    QString path;
    QString aside;
    bool movedAside = false;
    bool made = false;
};

} // namespace

// Without a MIDI system the start says why, once, and the libraries it probes
// print nothing of their own.
TEST(MIDIManagerStart, WithoutAMIDISystemTheStartSaysWhyAndNothingElse)
{
    if (QFileInfo::exists(QStringLiteral("/dev/snd/seq")))
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    const NoJackServer noServer;
    ASSERT_TRUE(noServer.turn.isHeld());
    MIDIManager manager;
    StandardErrorCapture capture;
    QString error;
    EXPECT_FALSE(manager.startOnce(error));
    EXPECT_EQ(error, QStringLiteral(
                         "Failed to create a MIDI client: neither a JACK server nor the ALSA sequencer is running"));
    QString again;
    EXPECT_FALSE(manager.startOnce(again));
    EXPECT_EQ(again, error) << "the first outcome, not a second probe";
    EXPECT_FALSE(manager.sendProgramChange(QStringLiteral("Synth"), 0, 1, again));
    EXPECT_EQ(capture.written(), QByteArray());
}

// Without a JACK server the start does not ask libjack, which first joins
// JACK's metadata database, shared by every JACK client of the user, and
// waits 3, 6 and 9 s for one that another process is making or left half
// made.
TEST(MIDIManagerStart, WithoutAJackServerTheStartLeavesJacksDatabaseAlone)
{
    // Holding the turn, no test program's JACK client uses the database.
    const NoJackServer noServer;
    ASSERT_TRUE(noServer.turn.isHeld());
    const HalfMadeJackDatabase database;
    ASSERT_TRUE(database.isMade());
    MIDIManager manager;
    QElapsedTimer clock;
    clock.start();
    QString error;
    manager.startOnce(error);
    EXPECT_LT(clock.elapsed(), 3000) << qPrintable(error);
}

// A send that comes before the application started MIDI starts it, with the
// device it names listed.
TEST(MIDIManagerStart, ASendBeforeTheStartStartsMIDIForIt)
{
    JackDummyServer server;
    QString error;
    ASSERT_TRUE(server.start(&error)) << qPrintable(error);
    MidiReader reader(QStringLiteral("First use reader"));
    ASSERT_TRUE(reader.isOpen()) << qPrintable(reader.error());
    // A loaded server may refuse the start's clients for a while; the start
    // is once per manager, so a new manager tries again.
    std::unique_ptr<MIDIManager> manager;
    const bool sent = QTest::qWaitFor(
        [&] {
            manager = std::make_unique<MIDIManager>();
            EXPECT_TRUE(manager->availableMIDIOutDevices().isEmpty()) << "nothing started yet";
            return manager->sendControllerValue(reader.portName(), 0, 7, 100, error);
        },
        jackOpenLimitMs);
    ASSERT_TRUE(sent) << qPrintable(error);
    // The server may route the first bytes a period late.
    bool flowing = !reader.bytes(1, 2000).isEmpty();
    for (int attempt = 0; attempt < 4 && !flowing; ++attempt) {
        ASSERT_TRUE(manager->sendControllerValue(reader.portName(), 0, 7, 100, error)) << qPrintable(error);
        flowing = !reader.bytes(1, 2000).isEmpty();
    }
    EXPECT_TRUE(flowing);
    EXPECT_TRUE(manager->startOnce(error)) << qPrintable(error);
    EXPECT_TRUE(manager->availableMIDIOutDevices().contains(reader.portName()));
}

// A JACK server that takes the start's connection and never answers holds
// the start and nothing else: the device list, the default device, a send,
// another start and the teardown answer at once, with what is known.
TEST(MIDIManagerStart, NothingWaitsForAStartThatTheServerNeverAnswers)
{
    SilentJackServer silent;
    QString error;
    ASSERT_TRUE(silent.start(&error)) << qPrintable(error);
    silent.makeDefault();
    setAppPreference(QStringLiteral("defaultMIDIDevice"), QString());
    const QString notStarted = QStringLiteral("MIDI has not started: the MIDI system has not answered yet");

    MIDIManager manager;
    std::atomic<bool> startEnded{false};
    std::thread start([&] {
        QString startError;
        manager.startOnce(startError);
        startEnded = true;
    });
    EXPECT_TRUE(silent.waitForClient(1));
    QStringList devices;
    QString defaultDevice;
    QString sendError;
    QString initializeError;
    bool sent = true;
    bool initialized = true;
    EXPECT_TRUE(returnsWhileTheServerIsSilent(silent, [&] {
        devices = manager.availableMIDIOutDevices();
        defaultDevice = manager.applicationDefaultMIDIDevice();
        sent = manager.sendNote(QStringLiteral("Synth:in"), 0, 60, 100, 0, sendError);
        initialized = manager.initialize(initializeError);
    }));
    EXPECT_TRUE(devices.isEmpty());
    EXPECT_TRUE(defaultDevice.isEmpty());
    EXPECT_FALSE(sent);
    EXPECT_EQ(sendError, notStarted);
    EXPECT_FALSE(initialized);
    EXPECT_EQ(initializeError, notStarted);
    EXPECT_FALSE(startEnded) << "the start still waits for the server";

    // A send that comes before any start starts MIDI on a thread of its own
    // and gives up waiting for it after a while.
    MIDIManager unstarted;
    EXPECT_TRUE(returnsWhileTheServerIsSilent(
        silent, [&] { sent = unstarted.sendProgramChange(QStringLiteral("Synth:in"), 0, 1, sendError); }, 60000));
    EXPECT_FALSE(sent);
    EXPECT_EQ(sendError, notStarted);
    EXPECT_TRUE(returnsWhileTheServerIsSilent(silent, [&] { manager.deinitialize(); }));

    // Once the server hangs up, the starts end on their own (libjack opens
    // one client at a time: the send's start reaches the server only now).
    silent.hangUp();
    EXPECT_TRUE(QTest::qWaitFor([&] { return startEnded.load(); }, 30000));
    start.join();
    // The send's start was the start, and it has ended.
    QString unstartedError;
    unstarted.startOnce(unstartedError);
    EXPECT_NE(unstartedError, notStarted);
}

namespace {

class MIDIManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new JackDummyServer;
        QString error;
        startError = server->start(&error) ? QString() : error;
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(startError.isEmpty()) << qPrintable(startError);
        QString error;
        ASSERT_TRUE(QTest::qWaitFor([&] { return manager.initialize(error); }, jackOpenLimitMs))
            << qPrintable(error);
    }

    // The first send opens the output and connects it to the reader; the
    // server may start routing a period later, and a loaded one may refuse
    // the output's client for a while, so send until bytes flow. The reader
    // is empty afterwards.
    bool bytesFlowTo(MidiReader &reader)
    {
        const bool flowing = QTest::qWaitFor(
            [&] {
                QString error;
                return manager.sendControllerValue(reader.portName(), 0, 0, 0, error)
                       && !reader.bytes(1, 2000).isEmpty();
            },
            jackOpenLimitMs);
        reader.clear();
        return flowing;
    }

    // Waits until the device list holds the device or, with `present` false,
    // no longer holds it.
    bool waitForDevice(const QString &device, bool present = true)
    {
        return QTest::qWaitFor(
            [&] { return manager.availableMIDIOutDevices().contains(device) == present; }, jackOpenLimitMs);
    }

    static JackDummyServer *server;
    static QString startError;
    MIDIManager manager;
};

JackDummyServer *MIDIManagerTest::server = nullptr;
QString MIDIManagerTest::startError;

} // namespace

TEST_F(MIDIManagerTest, TheFourSendsByteForByte)
{
    MidiReader reader(QStringLiteral("Bytes reader"));
    ASSERT_TRUE(reader.isOpen()) << qPrintable(reader.error());
    ASSERT_TRUE(waitForDevice(reader.portName()));
    const QString device = reader.portName();
    const struct
    {
        const char *name;
        std::function<bool(QString &)> send;
        QList<QByteArray> expected;
    } cases[] = {
        {"note", [&](QString &e) { return manager.sendNote(device, 0, 60, 80, 20, e); },
         {bytes({0x90, 60, 80}), bytes({0x80, 60, 64})}},
        {"note on the last channel", [&](QString &e) { return manager.sendNote(device, 15, 127, 0, 0, e); },
         {bytes({0x9F, 127, 0}), bytes({0x8F, 127, 64})}},
        {"controller", [&](QString &e) { return manager.sendControllerValue(device, 1, 7, 64, e); },
         {bytes({0xB1, 7, 64})}},
        {"highest bend", [&](QString &e) { return manager.sendPitchBend(device, 2, 16383, 10, e); },
         {bytes({0xE2, 0x7F, 0x7F}), bytes({0xE2, 0, 64})}},
        {"centre bend", [&](QString &e) { return manager.sendPitchBend(device, 0, 8192, 0, e); },
         {bytes({0xE0, 0, 64}), bytes({0xE0, 0, 64})}},
        {"lowest bend", [&](QString &e) { return manager.sendPitchBend(device, 0, 0, 0, e); },
         {bytes({0xE0, 0, 0}), bytes({0xE0, 0, 64})}},
        {"program change", [&](QString &e) { return manager.sendProgramChange(device, 3, 5, e); },
         {bytes({0xC3, 5})}},
    };
    ASSERT_TRUE(bytesFlowTo(reader));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reader.clear();
        QString error;
        EXPECT_TRUE(c.send(error)) << qPrintable(error);
        EXPECT_EQ(reader.bytes(c.expected.size()), c.expected);
    }
    EXPECT_EQ(JackDummyServer::connectionsOf(device), 1) << "one output opened for all the sends";
}

TEST_F(MIDIManagerTest, ANoteHoldsItsCallerButNotTheDeviceList)
{
    MidiReader reader(QStringLiteral("Held reader"));
    ASSERT_TRUE(reader.isOpen()) << qPrintable(reader.error());
    ASSERT_TRUE(waitForDevice(reader.portName()));
    const QString device = reader.portName();
    ASSERT_TRUE(bytesFlowTo(reader));
    // While the note lasts, the list is read and another send goes out: it
    // counts only when the send surely went out before the note's end, which
    // a busy machine may miss, so the note is played again until it did.
    bool duringTheNote = false;
    for (int attempt = 0; attempt < 10 && !duringTheNote; ++attempt) {
        reader.clear();
        QString noteError;
        bool noteSent = false;
        double calledAt = 0;
        double returnedAt = 0;
        const double beforeTheNote = MidiReader::nowMs();
        std::thread actionThread([&] {
            calledAt = MidiReader::nowMs();
            noteSent = manager.sendNote(device, 0, 64, 100, 1500, noteError);
            returnedAt = MidiReader::nowMs();
        });
        const QList<MidiReader::Message> started = reader.waitForMessages(1);
        const bool listed = manager.availableMIDIOutDevices().contains(device);
        QString error;
        const bool controlled = manager.sendControllerValue(device, 0, 1, 2, error);
        duringTheNote = MidiReader::nowMs() - beforeTheNote < 1500;
        actionThread.join();
        ASSERT_EQ(started.size(), 1);
        EXPECT_TRUE(noteSent) << qPrintable(noteError);
        const QList<MidiReader::Message> all = reader.waitForMessages(3);
        if (!duringTheNote)
            continue;
        EXPECT_TRUE(listed);
        EXPECT_TRUE(controlled) << qPrintable(error);
        ASSERT_EQ(all.size(), 3);
        EXPECT_EQ(all.at(1).bytes, bytes({0xB0, 1, 2})) << "before the note's end";
        EXPECT_EQ(all.at(2).bytes, bytes({0x80, 64, 64}));
        // From the call, not from the note's arrival, which a loaded server delays.
        EXPECT_GE(returnedAt - calledAt, 1500.0 - 50) << "the caller waited for the note's end";
    }
    ASSERT_TRUE(duringTheNote) << "no send went out before the note's end";
}

TEST_F(MIDIManagerTest, DevicesFollowTheSetupAndAGoneDeviceLosesItsOutput)
{
    // Emitted on a pool thread, so counted here through a queued connection.
    int changes = 0;
    QObject counter;
    QObject::connect(&manager, &MIDIManager::devicesChanged, &counter, [&changes] { ++changes; },
                     Qt::QueuedConnection);
    auto reader = std::make_unique<MidiReader>(QStringLiteral("Passing reader"));
    ASSERT_TRUE(reader->isOpen()) << qPrintable(reader->error());
    const QString device = reader->portName();
    ASSERT_TRUE(waitForDevice(device));
    EXPECT_TRUE(QTest::qWaitFor([&changes] { return changes >= 1; }, hangTimeoutMs));
    QString error;
    ASSERT_TRUE(manager.sendProgramChange(device, 0, 1, error)) << qPrintable(error);
    reader.reset();
    ASSERT_TRUE(waitForDevice(device, false));
    EXPECT_FALSE(manager.sendProgramChange(device, 0, 1, error));
    EXPECT_EQ(error, QStringLiteral("The MIDI output device \"%1\" was not found").arg(device));
}

// Stopped MIDI starts afresh: the devices are listed again as they are now,
// and the setup is followed again.
TEST_F(MIDIManagerTest, ADeinitializedManagerStartsAfresh)
{
    int changes = 0;
    QObject counter;
    QObject::connect(&manager, &MIDIManager::devicesChanged, &counter, [&changes] { ++changes; },
                     Qt::QueuedConnection);
    MidiReader before(QStringLiteral("Reader before the stop"));
    ASSERT_TRUE(before.isOpen()) << qPrintable(before.error());
    ASSERT_TRUE(waitForDevice(before.portName()));
    QCoreApplication::processEvents();
    changes = 0;

    manager.deinitialize();
    EXPECT_TRUE(manager.availableMIDIOutDevices().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&changes] { return changes >= 1; }, hangTimeoutMs)) << "the emptied list is told";
    MidiReader after(QStringLiteral("Reader after the stop"));
    ASSERT_TRUE(after.isOpen()) << qPrintable(after.error());

    QString error;
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.initialize(error); }, jackOpenLimitMs)) << qPrintable(error);
    EXPECT_TRUE(waitForDevice(after.portName())) << qPrintable(manager.availableMIDIOutDevices().join(", "));
    EXPECT_TRUE(manager.availableMIDIOutDevices().contains(before.portName()));
    EXPECT_TRUE(bytesFlowTo(after));
}

namespace {

// A client of the ALSA sequencer of the test's own, with one port that takes
// MIDI: a device for the manager.
class AlsaSequencerDevice
{
public:
    explicit AlsaSequencerDevice(const char *name)
    {
        if (snd_seq_open(&m_sequencer, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) {
            m_sequencer = nullptr;
            return;
        }
        snd_seq_set_client_name(m_sequencer, name);
        if (snd_seq_create_simple_port(m_sequencer, name, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION) < 0) {
            snd_seq_close(m_sequencer);
            m_sequencer = nullptr;
        }
    }
    ~AlsaSequencerDevice()
    {
        if (m_sequencer)
            snd_seq_close(m_sequencer);
    }
    bool isValid() const { return m_sequencer != nullptr; }

private:
    snd_seq_t *m_sequencer = nullptr;
};

} // namespace

// Without a JACK server the devices are the ALSA sequencer's, and one that
// comes or goes while the program runs is noticed.
TEST(MIDIManagerAlsa, ADeviceAddedToTheSequencerIsListedWithoutARestart)
{
    if (!QFileInfo::exists(QStringLiteral("/dev/snd/seq")))
        GTEST_SKIP() << "this machine has no ALSA sequencer (/dev/snd/seq is missing)";
    const NoJackServer noServer;
    ASSERT_TRUE(noServer.turn.isHeld());
    MIDIManager manager;
    QString error;
    ASSERT_TRUE(manager.initialize(error)) << qPrintable(error);
    const auto listed = [&manager] {
        return !manager.availableMIDIOutDevices().filter(QStringLiteral("Quintaro test synth")).isEmpty();
    };
    auto synth = std::make_unique<AlsaSequencerDevice>("Quintaro test synth");
    ASSERT_TRUE(synth->isValid());
    EXPECT_TRUE(QTest::qWaitFor(listed, hangTimeoutMs)) << qPrintable(manager.availableMIDIOutDevices().join(", "));
    synth.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !listed(); }, hangTimeoutMs));
}
