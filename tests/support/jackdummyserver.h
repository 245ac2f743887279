#pragma once

// A JACK server with the dummy driver under a private name, and a MIDI
// reader on it. Clients in this process find the server through
// JACK_DEFAULT_SERVER, which start() sets and stop() restores. Header only:
// the test executable links JACK and RtMidi (through the MIDI manager).

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTest>

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class JackDummyServer
{
public:
    ~JackDummyServer() { stop(); }

    bool start(QString *error)
    {
        static int counter = 0;
        serverName = QStringLiteral("quintaro-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        previousDefault = qgetenv("JACK_DEFAULT_SERVER");
        hadDefault = qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("JACK_NO_AUDIO_RESERVATION"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        // Synchronous cycles with a long client time-out: on a loaded
        // machine a test's client may be late, and the server must wait for
        // it rather than drop its cycle or the client.
        process.start(QStringLiteral("jackd"), {QStringLiteral("--no-realtime"), QStringLiteral("--sync"), QStringLiteral("-t"), QStringLiteral("30000"),
                                                QStringLiteral("-n"), serverName, QStringLiteral("-d"),
                                                QStringLiteral("dummy"), QStringLiteral("-p"), QStringLiteral("1024")});
        if (!process.waitForStarted(10000)) {
            *error = QStringLiteral("jackd could not be started (package jackd2): ") + process.errorString();
            return false;
        }
        qputenv("JACK_DEFAULT_SERVER", serverName.toUtf8());
        // Clients that find no server complain on standard error while the
        // server comes up.
        jack_set_error_function([](const char *) {});
        jack_set_info_function([](const char *) {});
        const bool up = QTest::qWaitFor(
            [this] {
                if (process.state() != QProcess::Running)
                    return true;
                jack_status_t status;
                jack_client_t *probe = jack_client_open("quintaro-probe", JackNoStartServer, &status);
                if (!probe)
                    return false;
                jack_client_close(probe);
                return true;
            },
            10000);
        if (!up || process.state() != QProcess::Running) {
            *error = QStringLiteral("the JACK server %1 did not come up").arg(serverName);
            stop();
            return false;
        }
        return true;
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
        if (hadDefault)
            qputenv("JACK_DEFAULT_SERVER", previousDefault);
        else
            qunsetenv("JACK_DEFAULT_SERVER");
    }

    QString name() const { return serverName; }

    // How many connections the port has; -1 when it does not exist.
    static int connectionsOf(const QString &portName)
    {
        jack_status_t status;
        jack_client_t *client = jack_client_open("quintaro-inspector", JackNoStartServer, &status);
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
    QProcess process;
    QString serverName;
    QByteArray previousDefault;
    bool hadDefault = false;
};

// An input port on the JACK server that records what arrives, with the time
// of arrival in milliseconds of a steady clock.
class MidiReader
{
public:
    explicit MidiReader(const QString &clientName)
        : input(std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, clientName.toStdString()))
        , client(clientName)
    {
        input->setCallback(&MidiReader::received, this);
        input->openVirtualPort("in");
    }
    ~MidiReader()
    {
        input->cancelCallback();
        input.reset();
    }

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
    static void received(double, std::vector<unsigned char> *message, void *self)
    {
        auto *reader = static_cast<MidiReader *>(self);
        std::lock_guard<std::mutex> lock(reader->mutex);
        reader->messages.append({QByteArray(reinterpret_cast<const char *>(message->data()), int(message->size())),
                                 nowMs()});
        reader->arrived.notify_all();
    }

    // What the callback touches exists before the input starts JACK's threads.
    std::mutex mutex;
    std::condition_variable arrived;
    QList<Message> messages;
    std::unique_ptr<RtMidiIn> input;
    QString client;
};
