#pragma once

// A JACK server with the dummy driver under a private name, and a MIDI
// reader on it. Clients in this process find the server through
// JACK_DEFAULT_SERVER, which start() sets and stop() restores. Header only:
// the test executable links JACK (through the MIDI manager).
//
// A loaded machine makes JACK refuse a client now and then (its requests
// time out while the server waits for a slow client's cycle), so opening a
// client is tried again until a generous time limit.

#include "tiedprocess.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTest>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// How long a JACK client may be refused before the test gives up.
constexpr int jackOpenLimitMs = 30000;

// Test programs that run at the same time take turns with JACK. libjack
// shares files per user between all servers: a client's socket is named
// after the client alone, so two servers' clients of one name meet, and a
// server that quits deletes the metadata database that every client maps,
// which crashes a client that opens meanwhile. Those files are per user, so
// is the turn, whose lock lies beside them whatever TMPDIR each run names.
// Held for the life of a test's server, and by tests that probe JACK
// without one.
class JackTurn
{
public:
    explicit JackTurn(int timeoutMs = 300000)
    {
        const QByteArray path = "/dev/shm/quintaro-jack-tests-" + QByteArray::number(::getuid()) + ".lock";
        // Close-on-exec: a server left running must not keep the turn.
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            return;
        held = QTest::qWaitFor([this] { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }, timeoutMs);
    }
    ~JackTurn()
    {
        if (fd >= 0)
            ::close(fd);
    }
    JackTurn(const JackTurn &) = delete;
    JackTurn &operator=(const JackTurn &) = delete;

    bool isHeld() const { return held; }

private:
    int fd = -1;
    bool held = false;
};

// Opens a client of the server named by JACK_DEFAULT_SERVER under a name
// unique to this process; null after the time limit.
inline jack_client_t *openJackClient(const char *name, int timeoutMs = jackOpenLimitMs)
{
    const QByteArray unique = QByteArray(name) + '-' + QByteArray::number(QCoreApplication::applicationPid());
    jack_client_t *client = nullptr;
    const bool opened = QTest::qWaitFor(
        [&] {
            jack_status_t status;
            client = jack_client_open(unique.constData(), JackNoStartServer, &status);
            return client != nullptr;
        },
        timeoutMs);
    return opened ? client : nullptr;
}

class JackDummyServer
{
public:
    ~JackDummyServer() { stop(); }

    bool start(QString *error)
    {
        turn = std::make_unique<JackTurn>();
        if (!turn->isHeld()) {
            *error = QStringLiteral("no turn with JACK: another test program kept its server for too long, or the "
                                    "lock file in /dev/shm could not be opened");
            turn.reset();
            return false;
        }
        // One name for the user's servers, which the turn lets run one at a
        // time: jackd takes back the entry that a server of the same name
        // left in its registry when it was killed. Names of their own filled
        // the registry's eight entries after as many killed servers, and no
        // server started on the machine again.
        serverName = QStringLiteral("quintaro-test-%1").arg(::getuid());
        previousDefault = qgetenv("JACK_DEFAULT_SERVER");
        hadDefault = qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("JACK_NO_AUDIO_RESERVATION"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        // What jackd says, for a server that ends at its start.
        logPath = QDir::temp().filePath(
            QStringLiteral("quintaro-jackd-%1.log").arg(QCoreApplication::applicationPid()));
        QFile::remove(logPath);
        process.setStandardErrorFile(logPath, QIODevice::Append);
        qputenv("JACK_DEFAULT_SERVER", serverName.toUtf8());
        // Clients that find no server complain on standard error while the
        // server comes up.
        jack_set_error_function([](const char *) {});
        jack_set_info_function([](const char *) {});
        // A server that ended by itself at its start ("server already
        // active": one of the same name that a client of a test before this
        // one started, or that has not let go of its files yet) is started
        // again until it comes up or the time limit passes.
        const QDeadlineTimer deadline(jackOpenLimitMs);
        for (;;) {
            // Synchronous cycles with a long client time-out: on a loaded
            // machine a test's client may be late, and the server must wait
            // for it rather than drop its cycle or the client.
            process.start(QStringLiteral("jackd"),
                          {QStringLiteral("--no-realtime"), QStringLiteral("--sync"), QStringLiteral("-t"),
                           QStringLiteral("30000"), QStringLiteral("-n"), serverName, QStringLiteral("-d"),
                           QStringLiteral("dummy"), QStringLiteral("-p"), QStringLiteral("1024")});
            if (!process.waitForStarted(10000)) {
                *error = QStringLiteral("jackd could not be started (package jackd2): ") + process.errorString();
                stop();
                return false;
            }
            const bool up = QTest::qWaitFor(
                [this] {
                    if (process.state() != QProcess::Running)
                        return true;
                    jack_client_t *probe = openJackClient("quintaro-probe", 0);
                    if (!probe)
                        return false;
                    jack_client_close(probe);
                    return true;
                },
                jackOpenLimitMs);
            if (up && process.state() == QProcess::Running)
                return true;
            if (!up || deadline.hasExpired())
                break;
            process.waitForFinished(5000);
        }
        QFile log(logPath);
        const QByteArray said = log.open(QIODevice::ReadOnly) ? log.readAll().right(2000) : QByteArray();
        *error = QStringLiteral("the JACK server %1 did not come up; jackd said:\n%2")
                     .arg(serverName, QString::fromLocal8Bit(said));
        stop();
        return false;
    }

    void stop()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
        if (!logPath.isEmpty())
            QFile::remove(logPath);
        if (hadDefault)
            qputenv("JACK_DEFAULT_SERVER", previousDefault);
        else
            qunsetenv("JACK_DEFAULT_SERVER");
        turn.reset();
    }

    QString name() const { return serverName; }

    // How many connections the port has; -1 when it does not exist.
    static int connectionsOf(const QString &portName)
    {
        jack_client_t *client = openJackClient("quintaro-inspector");
        if (!client)
            return -1;
        int count = -1;
        if (jack_port_t *port = jack_port_by_name(client, portName.toUtf8().constData())) {
            count = 0;
            if (const char **connections = jack_port_get_all_connections(client, port)) {
                while (connections[count])
                    ++count;
                jack_free(connections);
            }
        }
        jack_client_close(client);
        return count;
    }

private:
    TiedProcess process;
    QString serverName;
    QString logPath;
    QByteArray previousDefault;
    bool hadDefault = false;
    std::unique_ptr<JackTurn> turn;
};

// An input port on the JACK server that records what arrives, with the time
// of arrival in milliseconds of a steady clock. A port that could not be
// opened within the time limit leaves the reader closed, with the reason.
class MidiReader
{
public:
    explicit MidiReader(const QString &clientName, int timeoutMs = jackOpenLimitMs)
        : client(clientName)
    {
        if (!QTest::qWaitFor([this] { return open(); }, timeoutMs) && openError.isEmpty())
            openError = QStringLiteral("the MIDI reader %1 could not open its port").arg(client);
    }
    ~MidiReader()
    {
        // Deactivating ends JACK's thread of the client, which walks the
        // client's ports: unregistering a port of an active client races
        // with it. The port goes before the client, so that the others are
        // told of it as of any port that goes.
        if (jackClient) {
            jack_deactivate(jackClient);
            jack_port_unregister(jackClient, port);
            jack_client_close(jackClient);
        }
    }

    bool isOpen() const { return jackClient != nullptr; }
    QString error() const { return openError; }

    // The name under which senders see the port.
    QString portName() const { return client + QStringLiteral(":in"); }

    struct Message
    {
        QByteArray bytes;
        double atMs;
    };

    // Waits until at least `count` messages came; all of them so far.
    QList<Message> waitForMessages(int count, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return messages.size() >= count; });
        return messages;
    }
    QList<QByteArray> bytes(int count, int timeoutMs = 10000)
    {
        QList<QByteArray> result;
        for (const Message &message : waitForMessages(count, timeoutMs))
            result << message.bytes;
        return result;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        messages.clear();
    }

    static double nowMs()
    {
        using namespace std::chrono;
        return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
    }

private:
    bool open()
    {
        jack_status_t status;
        jack_client_t *candidate =
            jack_client_open(client.toUtf8().constData(), JackOptions(JackNoStartServer | JackUseExactName), &status);
        if (!candidate) {
            openError = QStringLiteral("JACK refused the client %1 (status 0x%2)").arg(client).arg(int(status), 0, 16);
            return false;
        }
        port = jack_port_register(candidate, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (!port || jack_set_process_callback(candidate, &MidiReader::process, this) != 0
            || jack_activate(candidate) != 0) {
            openError = QStringLiteral("the MIDI reader %1 could not open its port").arg(client);
            jack_client_close(candidate);
            return false;
        }
        jackClient = candidate;
        return true;
    }

    // On JACK's thread.
    static int process(jack_nframes_t frames, void *self)
    {
        auto *reader = static_cast<MidiReader *>(self);
        void *buffer = jack_port_get_buffer(reader->port, frames);
        const quint32 count = jack_midi_get_event_count(buffer);
        if (count == 0)
            return 0;
        std::lock_guard<std::mutex> lock(reader->mutex);
        for (quint32 i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) == 0)
                reader->messages.append(
                    {QByteArray(reinterpret_cast<const char *>(event.buffer), int(event.size)), nowMs()});
        }
        reader->arrived.notify_all();
        return 0;
    }

    // What the callback touches exists before the input starts JACK's threads.
    std::mutex mutex;
    std::condition_variable arrived;
    QList<Message> messages;
    QString client;
    QString openError;
    jack_port_t *port = nullptr;
    jack_client_t *jackClient = nullptr;
};

// A JACK server under a private name that takes every connection and never
// answers: a client's open waits for it for as long as the connection
// stays. It serves on a thread of its own, and holds the test programs'
// turn with JACK while it lives.
class SilentJackServer
{
public:
    SilentJackServer()
    {
        static int counter = 0;
        serverName =
            QStringLiteral("quintaro-silent-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        // Where libjack looks for the request socket of the server of that name.
        path = QFile::encodeName(QStringLiteral("/dev/shm/jack_%1_%2_0").arg(serverName).arg(::getuid()));
    }
    ~SilentJackServer()
    {
        if (serving.joinable()) {
            ::shutdown(listening, SHUT_RDWR);
            serving.join();
        }
        for (int descriptor : held)
            ::close(descriptor);
        if (listening >= 0) {
            ::close(listening);
            ::unlink(path.constData());
        }
        if (replacedDefault) {
            if (hadDefault)
                qputenv("JACK_DEFAULT_SERVER", previousDefault);
            else
                qunsetenv("JACK_DEFAULT_SERVER");
        }
    }
    SilentJackServer(const SilentJackServer &) = delete;
    SilentJackServer &operator=(const SilentJackServer &) = delete;

    bool start(QString *error)
    {
        turn = std::make_unique<JackTurn>();
        if (!turn->isHeld()) {
            *error = QStringLiteral("no turn with JACK: another test program kept its server for too long");
            return false;
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        ::unlink(path.constData());
        listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listening < 0 || ::bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::chmod(path.constData(), 0600) != 0 || ::listen(listening, 16) != 0) {
            *error = QStringLiteral("the silent JACK server could not listen at %1: %2")
                         .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        serving = std::thread([this] { serve(); });
        return true;
    }
    QString name() const { return serverName; }
    // Makes it the server of JACK clients in this process, until it goes.
    void makeDefault()
    {
        if (!replacedDefault) {
            hadDefault = qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER");
            previousDefault = qgetenv("JACK_DEFAULT_SERVER");
            replacedDefault = true;
        }
        qputenv("JACK_DEFAULT_SERVER", serverName.toUtf8());
    }
    // Waits until `count` connections have come in all.
    bool waitForClient(int count = 1, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([this, count] { return accepted.load() >= count; }, timeoutMs);
    }
    // Ends every connection, from any thread, and every one that comes
    // later: a client that waits for an answer fails then.
    void hangUp()
    {
        std::lock_guard<std::mutex> lock(mutex);
        hungUp = true;
        for (int descriptor : held)
            ::shutdown(descriptor, SHUT_RDWR);
    }
    bool hasHungUp() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return hungUp;
    }

private:
    void serve()
    {
        for (;;) {
            const int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                if (errno == EINTR)
                    continue;
                return;   // shut down
            }
            std::lock_guard<std::mutex> lock(mutex);
            held.push_back(connection);
            if (hungUp)
                ::shutdown(connection, SHUT_RDWR);
            ++accepted;
        }
    }

    QString serverName;
    QByteArray path;
    int listening = -1;
    std::thread serving;
    std::atomic<int> accepted{0};
    mutable std::mutex mutex;
    std::vector<int> held;
    bool hungUp = false;
    bool replacedDefault = false;
    bool hadDefault = false;
    QByteArray previousDefault;
    std::unique_ptr<JackTurn> turn;
};

// Runs `call` on this thread. When it has not returned after `limitMs`, the
// silent server hangs up, which ends whatever waits for it, so that a call
// that waits shows as a failure instead of a hang. True when the call
// returned while the server was still silent.
inline bool returnsWhileTheServerIsSilent(SilentJackServer &server, const std::function<void()> &call,
                                          int limitMs = 20000)
{
    std::promise<void> returned;
    std::thread watchdog([&server, future = returned.get_future(), limitMs] {
        if (future.wait_for(std::chrono::milliseconds(limitMs)) != std::future_status::ready)
            server.hangUp();
    });
    call();
    returned.set_value();
    watchdog.join();
    return !server.hasHungUp();
}
