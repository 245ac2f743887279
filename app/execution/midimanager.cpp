#include "midimanager.h"

#include "apppreferences.h"
#include "midinames.h"
#include "threadhandoff.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSet>

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <rtmidi/RtMidi.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <shared_mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char *const outputClientName = "RtMidi Output Client";
const char *const outputPortName = "RtMidi Output";

// How much longer than its own waits a send may take before the caller gives
// up on it.
constexpr int sendGraceMs = 10000;

QString tr(const char *text)
{
    return QCoreApplication::translate("MIDIManager", text);
}

QString deviceNotFound(const QString &device)
{
    return tr("The MIDI output device \"%1\" was not found").arg(device);
}

QString notStarted()
{
    return tr("MIDI has not started: the MIDI system has not answered yet");
}

std::unique_ptr<RtMidiOut> createOutput(int api)
{
    return std::make_unique<RtMidiOut>(RtMidi::Api(api), outputClientName);
}

void ignoreJackMessage(const char *) {}

void ignoreAlsaError(const char *, int, const char *, int, const char *, ...) {}

// JACK and ALSA print their own diagnostics while they are probed (no
// server, no sequencer); the manager says what matters itself. RtMidi prints
// when it is asked for a system that does not run, so it is asked only for
// one that does.
void silenceMidiSystems()
{
    static std::once_flag silenced;
    std::call_once(silenced, [] {
        jack_set_error_function(&ignoreJackMessage);
        jack_set_info_function(&ignoreJackMessage);
        snd_lib_error_set_handler(&ignoreAlsaError);
    });
}

// Whether a JACK server may serve the clients of this process. libjack joins
// JACK's metadata database, which all JACK clients of the user share, before
// it finds that no server runs, and waits up to 18 s for a database that
// another process is setting up or taking down. JACK 2 serves its clients on
// a socket named after the server and the user: without one there is no
// server to ask. Other implementations (PipeWire's) are always asked.
bool jackServerMayRun()
{
    if (!QByteArray(jack_get_version_string()).startsWith("1.9."))
        return true;
    const QByteArray server = qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER")
        ? qgetenv("JACK_DEFAULT_SERVER").replace('/', '_').replace('\\', '_')
        : QByteArray("default");
    const QByteArray base = "/dev/shm/jack_" + server + '_';
    // Per user, and for every user (JACK_PROMISCUOUS_SERVER); cut as the
    // socket address cuts them.
    for (QByteArray path : {base + QByteArray::number(::getuid()) + "_0", base + '0'}) {
        path.truncate(int(sizeof(sockaddr_un::sun_path)) - 1);
        struct stat status;
        if (::stat(path.constData(), &status) == 0 && S_ISSOCK(status.st_mode))
            return true;
    }
    return false;
}

// Whether the ALSA sequencer can be opened.
bool alsaAvailable()
{
    snd_seq_t *sequencer = nullptr;
    if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0)
        return false;
    snd_seq_close(sequencer);
    return true;
}

} // namespace

// The open output of a device.
struct MidiOutput
{
    virtual ~MidiOutput() = default;
    // False with the reason in `error`.
    virtual bool send(const unsigned char *bytes, size_t size, QString &error) = 0;
};

namespace {

// An output port of the ALSA sequencer, through RtMidi.
struct AlsaMidiOutput : MidiOutput
{
    std::unique_ptr<RtMidiOut> output;

    static std::unique_ptr<MidiOutput> open(const QString &device, QString &error)
    {
        auto opened = std::make_unique<AlsaMidiOutput>();
        try {
            opened->output = createOutput(RtMidi::LINUX_ALSA);
            // Ports are numbered anew by each client: the device is looked up
            // by its name, so that a port that moved since the last refresh
            // is not mistaken for another.
            const unsigned count = opened->output->getPortCount();
            unsigned port = count;
            for (unsigned i = 0; i < count && port == count; ++i) {
                if (QString::fromStdString(opened->output->getPortName(i)) == device)
                    port = i;
            }
            if (port == count) {
                error = deviceNotFound(device);
                return nullptr;
            }
            opened->output->openPort(port, outputPortName);
        } catch (const RtMidiError &e) {
            error = QString::fromStdString(e.getMessage());
            return nullptr;
        }
        return opened;
    }

    ~AlsaMidiOutput() override
    {
        if (output && output->isPortOpen())
            output->closePort();
    }

    bool send(const unsigned char *bytes, size_t size, QString &error) override
    {
        try {
            output->sendMessage(bytes, size);
        } catch (const RtMidiError &e) {
            error = QString::fromStdString(e.getMessage());
            return false;
        }
        return true;
    }
};

// A JACK client of its own with one port connected to the device. Messages
// go through a ring buffer to the client's process callback. The client is
// deactivated, which ends its thread, before its port and its buffer go.
// (RtMidi's JACK output unregisters its port while the client runs, which
// libjack's thread of the client may meet in the middle of walking the
// client's ports, and frees its buffer before it closes the client.)
class JackMidiOutput : public MidiOutput
{
public:
    static std::unique_ptr<MidiOutput> open(const QString &device, QString &error)
    {
        std::unique_ptr<JackMidiOutput> opened(new JackMidiOutput);
        jack_status_t status;
        opened->client = jack_client_open(outputClientName, JackNoStartServer, &status);
        if (!opened->client) {
            error = tr("Failed to create the JACK client of a MIDI output");
            return nullptr;
        }
        const QByteArray target = device.toUtf8();
        if (!jack_port_by_name(opened->client, target.constData())) {
            error = deviceNotFound(device);
            return nullptr;
        }
        opened->buffer = jack_ringbuffer_create(bufferSize);
        opened->port = jack_port_register(opened->client, outputPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (!opened->buffer || !opened->port
            || jack_set_process_callback(opened->client, &JackMidiOutput::process, opened.get()) != 0
            || jack_activate(opened->client) != 0) {
            error = tr("Failed to open a JACK MIDI output port");
            return nullptr;
        }
        if (jack_connect(opened->client, jack_port_name(opened->port), target.constData()) != 0) {
            error = tr("Failed to connect to the MIDI output device \"%1\"").arg(device);
            return nullptr;
        }
        return opened;
    }

    ~JackMidiOutput() override
    {
        if (client) {
            jack_deactivate(client);
            // The port goes first, so that other clients are told of it.
            if (port)
                jack_port_unregister(client, port);
            jack_client_close(client);
        }
        if (buffer)
            jack_ringbuffer_free(buffer);
    }

    // One writer: the manager sends under its lock.
    bool send(const unsigned char *bytes, size_t size, QString &error) override
    {
        const quint32 length = quint32(size);
        if (jack_ringbuffer_write_space(buffer) < sizeof length + size) {
            error = tr("The MIDI output's queue is full");
            return false;
        }
        jack_ringbuffer_write(buffer, reinterpret_cast<const char *>(&length), sizeof length);
        jack_ringbuffer_write(buffer, reinterpret_cast<const char *>(bytes), size);
        return true;
    }

private:
    static constexpr size_t bufferSize = 16384;

    JackMidiOutput() = default;

    // On JACK's thread: the queued messages, whole, at the cycle's start.
    static int process(jack_nframes_t frames, void *arg)
    {
        auto *self = static_cast<JackMidiOutput *>(arg);
        void *portBuffer = jack_port_get_buffer(self->port, frames);
        jack_midi_clear_buffer(portBuffer);
        quint32 length = 0;
        while (jack_ringbuffer_peek(self->buffer, reinterpret_cast<char *>(&length), sizeof length) == sizeof length
               && jack_ringbuffer_read_space(self->buffer) >= sizeof length + length) {
            jack_ringbuffer_read_advance(self->buffer, sizeof length);
            if (jack_midi_data_t *event = jack_midi_event_reserve(portBuffer, 0, length))
                jack_ringbuffer_read(self->buffer, reinterpret_cast<char *>(event), length);
            else
                jack_ringbuffer_read_advance(self->buffer, length);
        }
        return 0;
    }

    jack_client_t *client = nullptr;
    jack_port_t *port = nullptr;
    jack_ringbuffer_t *buffer = nullptr;
};

} // namespace

// Counts the manager's tasks on the thread pool.
struct MidiPoolTasks
{
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};

// The manager for what may outlive it; null once it has gone. Its users
// hold the lock shared while they call the manager.
struct MidiLink
{
    std::shared_mutex mutex;
    MIDIManager *manager = nullptr;
};

// Follows the MIDI setup: tells the manager when ports come, go or change.
struct MidiSetupWatcher
{
    virtual ~MidiSetupWatcher() = default;

protected:
    explicit MidiSetupWatcher(std::shared_ptr<MidiLink> link) : link(std::move(link)) {}
    // On the MIDI system's own thread.
    void changed()
    {
        std::shared_lock<std::shared_mutex> lock(link->mutex);
        if (link->manager)
            link->manager->setupChanged();
    }

private:
    std::shared_ptr<MidiLink> link;
};

// What a start of MIDI found. What the manager does not take goes with it.
struct MidiStartOutcome
{
    std::unique_ptr<RtMidiOut> portListing;
    int api = 0;   // RtMidi::Api of the port listing
    std::unique_ptr<MidiSetupWatcher> watcher;
    bool started = false;
    QString error;
};

namespace {

// A JACK server's ports and clients that come, go or change their names.
struct JackSetupWatcher : MidiSetupWatcher
{
    jack_client_t *client = nullptr;

    static std::unique_ptr<MidiSetupWatcher> open(const std::shared_ptr<MidiLink> &link)
    {
        std::unique_ptr<JackSetupWatcher> watcher(new JackSetupWatcher(link));
        jack_status_t status;
        watcher->client = jack_client_open("Quintaro MIDI client", JackNoStartServer, &status);
        if (!watcher->client)
            return nullptr;
        JackSetupWatcher *self = watcher.get();
        jack_set_port_registration_callback(
            watcher->client, [](jack_port_id_t, int, void *arg) { static_cast<JackSetupWatcher *>(arg)->changed(); },
            self);
        jack_set_port_rename_callback(
            watcher->client,
            [](jack_port_id_t, const char *, const char *, void *arg) {
                static_cast<JackSetupWatcher *>(arg)->changed();
            },
            self);
        // A client that closes is taken out of the graph before its ports
        // go, and its ports are told gone already then: the list is built
        // again once the client has gone.
        jack_set_client_registration_callback(
            watcher->client, [](const char *, int, void *arg) { static_cast<JackSetupWatcher *>(arg)->changed(); },
            self);
        jack_on_shutdown(watcher->client, [](void *arg) { static_cast<JackSetupWatcher *>(arg)->changed(); }, self);
        if (jack_activate(watcher->client) != 0) {
            jack_client_close(watcher->client);
            watcher->client = nullptr;
            return nullptr;
        }
        return watcher;
    }

    ~JackSetupWatcher() override
    {
        if (client)
            jack_client_close(client);
    }

private:
    using MidiSetupWatcher::MidiSetupWatcher;
};

// The ALSA sequencer's announcements of clients and ports that start, end
// or change, read on a thread of the watcher's own.
struct AlsaSetupWatcher : MidiSetupWatcher
{
    snd_seq_t *sequencer = nullptr;
    int wakeFd = -1;
    std::atomic<bool> stopping{false};
    std::thread reader;

    static std::unique_ptr<MidiSetupWatcher> open(const std::shared_ptr<MidiLink> &link, QString &error)
    {
        std::unique_ptr<AlsaSetupWatcher> watcher(new AlsaSetupWatcher(link));
        int result = snd_seq_open(&watcher->sequencer, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
        if (result >= 0) {
            snd_seq_set_client_name(watcher->sequencer, "Quintaro MIDI client");
            // A port that only this client uses, not listed as a device.
            result = snd_seq_create_simple_port(watcher->sequencer, "Setup changes",
                                                SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                SND_SEQ_PORT_TYPE_APPLICATION);
        }
        if (result >= 0)
            result = snd_seq_connect_from(watcher->sequencer, result, SND_SEQ_CLIENT_SYSTEM,
                                          SND_SEQ_PORT_SYSTEM_ANNOUNCE);
        if (result >= 0)
            watcher->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (result < 0 || watcher->wakeFd < 0) {
            error = QStringLiteral("Failed to create the ALSA sequencer client that follows the MIDI setup: %1")
                        .arg(QString::fromLocal8Bit(snd_strerror(result < 0 ? result : -errno)));
            return nullptr;
        }
        AlsaSetupWatcher *self = watcher.get();
        watcher->reader = std::thread([self] { self->read(); });
        return watcher;
    }

    ~AlsaSetupWatcher() override
    {
        if (reader.joinable()) {
            stopping = true;
            const quint64 one = 1;
            ssize_t written = ::write(wakeFd, &one, sizeof one);
            Q_UNUSED(written)
            reader.join();
        }
        if (sequencer)
            snd_seq_close(sequencer);
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

private:
    using MidiSetupWatcher::MidiSetupWatcher;

    void read()
    {
        const int count = snd_seq_poll_descriptors_count(sequencer, POLLIN);
        std::vector<pollfd> fds(size_t(qMax(0, count)) + 1);
        snd_seq_poll_descriptors(sequencer, fds.data(), unsigned(count), POLLIN);
        fds.back() = {wakeFd, POLLIN, 0};
        while (!stopping) {
            if (::poll(fds.data(), nfds_t(fds.size()), 1000) <= 0)
                continue;
            bool setupChanged = false;
            snd_seq_event_t *event = nullptr;
            while (!stopping && snd_seq_event_input(sequencer, &event) >= 0 && event) {
                switch (event->type) {
                case SND_SEQ_EVENT_CLIENT_START: case SND_SEQ_EVENT_CLIENT_EXIT:
                case SND_SEQ_EVENT_CLIENT_CHANGE: case SND_SEQ_EVENT_PORT_START:
                case SND_SEQ_EVENT_PORT_EXIT: case SND_SEQ_EVENT_PORT_CHANGE:
                    setupChanged = true;
                    break;
                default:
                    break;
                }
            }
            // A burst of announcements is one change.
            if (setupChanged && !stopping)
                changed();
        }
    }
};

// JACK when its server runs, else the ALSA sequencer; without either there
// are no devices. The setup of either is followed. Runs without the
// manager's lock: a JACK server that takes the connection and never answers
// holds only the thread that asked.
MidiStartOutcome probeMidiSystems(const std::shared_ptr<MidiLink> &link)
{
    MidiStartOutcome outcome;
    silenceMidiSystems();
    std::unique_ptr<MidiSetupWatcher> watcher = jackServerMayRun() ? JackSetupWatcher::open(link) : nullptr;
    if (!watcher && !alsaAvailable()) {
        outcome.error =
            QStringLiteral("Failed to create a MIDI client: neither a JACK server nor the ALSA sequencer is running");
        return outcome;
    }
    outcome.api = watcher ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
    try {
        outcome.portListing = createOutput(outcome.api);
    } catch (const RtMidiError &e) {
        outcome.error = QString::fromStdString(e.getMessage());
        return outcome;
    }
    if (!watcher) {
        watcher = AlsaSetupWatcher::open(link, outcome.error);
        if (!watcher)
            return outcome;   // output works; changes of the setup are not followed
    }
    outcome.watcher = std::move(watcher);
    outcome.started = true;
    return outcome;
}

} // namespace

MIDIManager *MIDIManager::get()
{
    static MIDIManager *const manager = new MIDIManager;
    return manager;
}

void MIDIManager::runOnPool(const std::function<void()> &task)
{
    MidiPoolTasks *tasks = poolTasks.get();
    {
        std::lock_guard<std::mutex> lock(tasks->mutex);
        ++tasks->running;
    }
    executeInSeparateThread([tasks, task] {
        task();
        std::lock_guard<std::mutex> lock(tasks->mutex);
        --tasks->running;
        tasks->idle.notify_all();
    });
}

MIDIManager::MIDIManager()
    : link(std::make_shared<MidiLink>())
    , poolTasks(std::make_unique<MidiPoolTasks>())
{
    link->manager = this;
    installMidiNaming({&MIDIManager::noteToString, &MIDIManager::controllerDescription});
}

MIDIManager::~MIDIManager()
{
    {
        std::unique_lock<std::shared_mutex> lock(link->mutex);
        link->manager = nullptr;
    }
    deinitialize();
    MidiPoolTasks *tasks = poolTasks.get();
    std::unique_lock<std::mutex> lock(tasks->mutex);
    if (!tasks->idle.wait_for(lock, std::chrono::milliseconds(sendGraceMs), [tasks] { return tasks->running == 0; })) {
        // Better a leak than a task running into a destroyed manager.
        qWarning() << "Warning: MIDI tasks still running while the MIDI manager goes";
        lock.unlock();
        poolTasks.release();
    }
}

bool MIDIManager::beginStart(int &startGeneration, bool &setUp)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    setUp = portListing != nullptr;
    if (setUp || starting)
        return false;
    starting = true;
    startGeneration = generation;
    return true;
}

bool MIDIManager::completeStart(std::shared_ptr<MidiLink> link, int startGeneration, QString &error)
{
    MidiStartOutcome outcome = probeMidiSystems(link);
    {
        std::shared_lock<std::shared_mutex> lock(link->mutex);
        if (link->manager)
            link->manager->takeStart(outcome, startGeneration);
        else
            outcome.started = false;
    }
    error = outcome.error;
    // What was not taken goes here, outside the locks: closing a JACK client
    // waits for its notifications, which take the link.
    return outcome.started;
}

void MIDIManager::takeStart(MidiStartOutcome &outcome, int startGeneration)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    starting = false;
    if (startGeneration != generation) {
        outcome.started = false;
        outcome.error = tr("MIDI was stopped while it started");
        return;
    }
    if (!outcome.portListing)
        return;
    portListing = std::move(outcome.portListing);
    api = outcome.api;
    setupWatcher = std::move(outcome.watcher);
    refreshMIDIDevices();
}

void MIDIManager::noteStartOnce(bool succeeded, const QString &error)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    startFinished = true;
    started = succeeded;
    startError = error;
    startEnded.notify_all();
}

bool MIDIManager::initialize(QString &error)
{
    // Only the link is used once the start waits for the MIDI system.
    int startGeneration = 0;
    bool setUp = false;
    if (beginStart(startGeneration, setUp))
        return completeStart(link, startGeneration, error);
    if (!setUp)
        error = notStarted();
    return setUp;
}

bool MIDIManager::startOnce(QString &error)
{
    std::shared_ptr<MidiLink> keep;
    {
        std::unique_lock<std::recursive_mutex> lock(mutex);
        if (startAttempted) {
            // The start of a send that came first may still run.
            if (!startEnded.wait_for(lock, std::chrono::milliseconds(sendGraceMs), [this] { return startFinished; })) {
                error = notStarted();
                return false;
            }
            error = startError;
            return started;
        }
        startAttempted = true;
        keep = link;
    }
    // initialize() no longer touches the manager once it waits for the MIDI
    // system, which may answer after the manager has gone: from then on it
    // is reached through the link.
    QString outcomeError;
    const bool succeeded = initialize(outcomeError);
    std::shared_lock<std::shared_mutex> lock(keep->mutex);
    if (keep->manager)
        keep->manager->noteStartOnce(succeeded, outcomeError);
    error = outcomeError;
    return succeeded;
}

bool MIDIManager::startForFirstUse(QString &error)
{
    std::unique_lock<std::recursive_mutex> lock(mutex);
    // Set up already, by the start or by a direct initialize, or the start
    // failed: the send goes on to find its device or not.
    if (portListing || startFinished)
        return true;
    if (startAttempted || starting) {
        error = notStarted();
        return false;
    }
    startAttempted = true;
    starting = true;
    const int startGeneration = generation;
    // On a thread of its own, which a MIDI system that never answers keeps.
    std::thread([keep = link, startGeneration] {
        QString outcomeError;
        const bool succeeded = completeStart(keep, startGeneration, outcomeError);
        std::shared_lock<std::shared_mutex> linkLock(keep->mutex);
        if (keep->manager)
            keep->manager->noteStartOnce(succeeded, outcomeError);
    }).detach();
    if (!startEnded.wait_for(lock, std::chrono::milliseconds(sendGraceMs), [this] { return startFinished; })) {
        error = notStarted();
        return false;
    }
    // The send that asked waits for this: its device must be listed.
    rebuildDeviceList();
    return true;
}

void MIDIManager::deinitialize()
{
    // Closed outside the lock: JACK waits for a notification in progress,
    // which may be waiting for the lock.
    std::unique_ptr<MidiSetupWatcher> watcher;
    std::unique_ptr<RtMidiOut> listing;
    bool hadDevices = false;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        ++generation;
        watcher = std::move(setupWatcher);
        listing = std::move(portListing);
        const QStringList open = outputs.keys();
        for (const QString &device : open)
            closeOutput(device);
        hadDevices = !devices.isEmpty();
        devices.clear();
    }
    watcher.reset();
    listing.reset();
    if (hadDevices)
        emit devicesChanged();
}

void MIDIManager::setupChanged()
{
    qDebug() << "Detected change in MIDI setup";
    refreshMIDIDevices();
}

void MIDIManager::refreshMIDIDevices()
{
    runOnPool([this] { rebuildDeviceList(); });
}

void MIDIManager::rebuildDeviceList()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!portListing)
        return;
    const QStringList old = devices;
    devices.clear();
    try {
        const unsigned count = portListing->getPortCount();
        for (unsigned port = 0; port < count; ++port)
            devices << QString::fromStdString(portListing->getPortName(port));
    } catch (const RtMidiError &e) {
        qWarning().noquote() << "Error: could not list MIDI devices:" << QString::fromStdString(e.getMessage());
    }
    for (const QString &device : old) {
        if (!devices.contains(device) && outputs.contains(device))
            closeOutput(device);
    }
    emit devicesChanged();
}

void MIDIManager::closeOutput(const QString &device)
{
    delete outputs.take(device);
}

QStringList MIDIManager::availableMIDIOutDevices() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return devices;
}

void MIDIManager::setAvailableMIDIOutDevicesForTesting(const QStringList &names)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        devices = names;
    }
    emit devicesChanged();
}

QString MIDIManager::applicationDefaultMIDIDevice() const
{
    const QString preferred = getAppPreference(QStringLiteral("defaultMIDIDevice")).toString();
    if (!preferred.isEmpty())
        return preferred;
    return availableMIDIOutDevices().value(0);
}

MidiOutput *MIDIManager::midiOutForDevice(const QString &device, QString &error)
{
    if (MidiOutput *open = outputs.value(device))
        return open;
    if (!devices.contains(device)) {
        error = deviceNotFound(device);
        return nullptr;
    }
    std::unique_ptr<MidiOutput> output =
        api == RtMidi::UNIX_JACK ? JackMidiOutput::open(device, error) : AlsaMidiOutput::open(device, error);
    if (!output)
        return nullptr;
    MidiOutput *opened = output.release();
    outputs.insert(device, opened);
    return opened;
}

bool MIDIManager::sendNow(const QString &device, const Message &message, QString &error)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    MidiOutput *output = midiOutForDevice(device, error);
    return output && output->send(message.bytes, size_t(message.size), error);
}

bool MIDIManager::send(const QString &device, const Message &first, int duration, const Message *second,
                       QString &error)
{
    struct Outcome
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool sent = false;
        QString error;
    };
    if (!startForFirstUse(error))
        return false;
    const auto outcome = std::make_shared<Outcome>();
    const bool twoMessages = second != nullptr;
    const Message last = twoMessages ? *second : Message{};
    runOnPool([this, outcome, device, first, duration, twoMessages, last] {
        QString sendError;
        bool sent = sendNow(device, first, sendError);
        if (sent && twoMessages) {
            // The lock is free while the note or bend lasts.
            std::this_thread::sleep_for(std::chrono::milliseconds(qMax(0, duration)));
            sent = sendNow(device, last, sendError);
        }
        std::lock_guard<std::mutex> lock(outcome->mutex);
        outcome->finished = true;
        outcome->sent = sent;
        outcome->error = sendError;
        outcome->done.notify_all();
    });
    std::unique_lock<std::mutex> lock(outcome->mutex);
    const auto limit = std::chrono::milliseconds(qMax(0, twoMessages ? duration : 0) + sendGraceMs);
    if (!outcome->done.wait_for(lock, limit, [&outcome] { return outcome->finished; })) {
        error = tr("The MIDI message to \"%1\" could not be sent in time").arg(device);
        return false;
    }
    error = outcome->error;
    return outcome->sent;
}

namespace {

// The first value outside its range, as the message of its check; empty when
// all are in range.
struct RangeCheck
{
    int value;
    int maximum;
    const char *message;
};

QString firstOutOfRange(std::initializer_list<RangeCheck> checks)
{
    for (const RangeCheck &check : checks) {
        if (check.value < 0 || check.value > check.maximum)
            return tr(check.message).arg(check.value);
    }
    return QString();
}

unsigned char byte(int value)
{
    return static_cast<unsigned char>(value);
}

} // namespace

bool MIDIManager::sendNote(QString device, int channel, int note, int velocity, int duration, QString &error)
{
    error = firstOutOfRange({{channel, 15, QT_TRANSLATE_NOOP("MIDIManager", "Invalid MIDI channel: %1")},
                             {note, 127, QT_TRANSLATE_NOOP("MIDIManager", "Invalid MIDI note: %1")},
                             {velocity, 127, QT_TRANSLATE_NOOP("MIDIManager", "Invalid MIDI velocity: %1")}});
    if (!error.isEmpty())
        return false;
    const Message on{{byte(0x90 + channel), byte(note), byte(velocity)}, 3};
    const Message off{{byte(0x80 + channel), byte(note), 64}, 3};
    return send(device, on, duration, &off, error);
}

bool MIDIManager::sendControllerValue(QString device, int channel, int controller, int value, QString &error)
{
    error = firstOutOfRange({{channel, 15, QT_TRANSLATE_NOOP("MIDIManager", "Invalid MIDI channel: %1")},
                             {controller, 127, QT_TRANSLATE_NOOP("MIDIManager", "Invalid MIDI controller: %1")},
                             {value, 127, QT_TRANSLATE_NOOP("MIDIManager", "Invalid controller value: %1")}});
    if (!error.isEmpty())
        return false;
    return send(device, {{byte(0xB0 + channel), byte(controller), byte(value)}, 3}, 0, nullptr, error);
}

bool MIDIManager::sendPitchBend(QString device, int channel, int value, int duration, QString &error)
{
    error = firstOutOfRange({{channel, 15, QT_TRANSLATE_NOOP("MIDIManager", "Invalid MIDI channel: %1")},
                             {value, 16383, QT_TRANSLATE_NOOP("MIDIManager", "Invalid MIDI pitch bend value: %1")}});
    if (!error.isEmpty())
        return false;
    const Message bend{{byte(0xE0 + channel), byte(value & 0x7F), byte((value >> 7) & 0x7F)}, 3};
    const Message centre{{byte(0xE0 + channel), 0, 64}, 3};
    return send(device, bend, duration, &centre, error);
}

bool MIDIManager::sendProgramChange(QString device, int channel, int program, QString &error)
{
    error = firstOutOfRange({{channel, 15, QT_TRANSLATE_NOOP("MIDIManager", "Invalid MIDI channel: %1")},
                             {program, 127, QT_TRANSLATE_NOOP("MIDIManager", "Invalid program change value: %1")}});
    if (!error.isEmpty())
        return false;
    return send(device, {{byte(0xC0 + channel), byte(program), 0}, 2}, 0, nullptr, error);
}

// ---- Names ----

QString MIDIManager::noteToString(int note)
{
    static const char *const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (note < 0 || note > highestNote())
        return QString();
    return QStringLiteral("%1%2").arg(QLatin1String(names[note % 12])).arg(note / 12 - 2);
}

QString MIDIManager::controllerDescription(int controller)
{
    const QMap<int, QString> &names = definedControllers();
    const auto found = names.constFind(controller);
    if (found == names.cend())
        return QStringLiteral("%1").arg(controller);
    return QStringLiteral("%1: %2").arg(controller).arg(found.value());
}

const QMap<int, QString> &MIDIManager::definedControllers()
{
    static const QMap<int, QString> controllers = [] {
        static const struct
        {
            int number;
            const char *name;
        } table[] = {
            {0, QT_TRANSLATE_NOOP("MIDIManager", "Bank Select (MSB)")},
            {1, QT_TRANSLATE_NOOP("MIDIManager", "Modulation Wheel")},
            {2, QT_TRANSLATE_NOOP("MIDIManager", "Breath controller")},
            {4, QT_TRANSLATE_NOOP("MIDIManager", "Foot Pedal")},
            {5, QT_TRANSLATE_NOOP("MIDIManager", "Portamento Time")},
            {6, QT_TRANSLATE_NOOP("MIDIManager", "Data Entry")},
            {7, QT_TRANSLATE_NOOP("MIDIManager", "Volume")},
            {8, QT_TRANSLATE_NOOP("MIDIManager", "Balance")},
            {10, QT_TRANSLATE_NOOP("MIDIManager", "Pan position")},
            {11, QT_TRANSLATE_NOOP("MIDIManager", "Expression")},
            {12, QT_TRANSLATE_NOOP("MIDIManager", "Effect Control 1 (MSB)")},
            {13, QT_TRANSLATE_NOOP("MIDIManager", "Effect Control 2 (MSB)")},
            {16, QT_TRANSLATE_NOOP("MIDIManager", "General Purpose Slider 1")},
            {17, QT_TRANSLATE_NOOP("MIDIManager", "General Purpose Slider 2")},
            {18, QT_TRANSLATE_NOOP("MIDIManager", "General Purpose Slider 3")},
            {19, QT_TRANSLATE_NOOP("MIDIManager", "General Purpose Slider 4")},
            {32, QT_TRANSLATE_NOOP("MIDIManager", "Bank Select (LSB)")},
            {33, QT_TRANSLATE_NOOP("MIDIManager", "Modulation Wheel (LSB)")},
            {34, QT_TRANSLATE_NOOP("MIDIManager", "Breath controller (LSB)")},
            {36, QT_TRANSLATE_NOOP("MIDIManager", "Foot Pedal (LSB)")},
            {37, QT_TRANSLATE_NOOP("MIDIManager", "Portamento Time (LSB)")},
            {38, QT_TRANSLATE_NOOP("MIDIManager", "Data Entry (LSB)")},
            {39, QT_TRANSLATE_NOOP("MIDIManager", "Volume (LSB)")},
            {40, QT_TRANSLATE_NOOP("MIDIManager", "Balance (LSB)")},
            {42, QT_TRANSLATE_NOOP("MIDIManager", "Pan position (LSB)")},
            {43, QT_TRANSLATE_NOOP("MIDIManager", "Expression (LSB)")},
            {44, QT_TRANSLATE_NOOP("MIDIManager", "Effect Control 1 (LSB)")},
            {45, QT_TRANSLATE_NOOP("MIDIManager", "Effect Control 2 (LSB)")},
            {64, QT_TRANSLATE_NOOP("MIDIManager", "Hold Pedal (on/off)")},
            {65, QT_TRANSLATE_NOOP("MIDIManager", "Portamento (on/off)")},
            {66, QT_TRANSLATE_NOOP("MIDIManager", "Sustenuto Pedal (on/off)")},
            {67, QT_TRANSLATE_NOOP("MIDIManager", "Soft Pedal (on/off)")},
            {68, QT_TRANSLATE_NOOP("MIDIManager", "Legato Pedal (on/off)")},
            {69, QT_TRANSLATE_NOOP("MIDIManager", "Hold 2 Pedal (on/off)")},
            {70, QT_TRANSLATE_NOOP("MIDIManager", "Sound Variation")},
            {71, QT_TRANSLATE_NOOP("MIDIManager", "Sound Timbre")},
            {72, QT_TRANSLATE_NOOP("MIDIManager", "Sound Release Time")},
            {73, QT_TRANSLATE_NOOP("MIDIManager", "Sound Attack Time")},
            {74, QT_TRANSLATE_NOOP("MIDIManager", "Sound Brightness")},
            {75, QT_TRANSLATE_NOOP("MIDIManager", "Sound Control 6")},
            {76, QT_TRANSLATE_NOOP("MIDIManager", "Sound Control 7")},
            {77, QT_TRANSLATE_NOOP("MIDIManager", "Sound Control 8")},
            {78, QT_TRANSLATE_NOOP("MIDIManager", "Sound Control 9")},
            {79, QT_TRANSLATE_NOOP("MIDIManager", "Sound Control 10")},
            {80, QT_TRANSLATE_NOOP("MIDIManager", "General Purpose Button 1 (on/off)")},
            {81, QT_TRANSLATE_NOOP("MIDIManager", "General Purpose Button 2 (on/off)")},
            {82, QT_TRANSLATE_NOOP("MIDIManager", "General Purpose Button 3 (on/off)")},
            {83, QT_TRANSLATE_NOOP("MIDIManager", "General Purpose Button 4 (on/off)")},
            {91, QT_TRANSLATE_NOOP("MIDIManager", "Effects Level")},
            {92, QT_TRANSLATE_NOOP("MIDIManager", "Tremulo Level")},
            {93, QT_TRANSLATE_NOOP("MIDIManager", "Chorus Level")},
            {94, QT_TRANSLATE_NOOP("MIDIManager", "Celeste Level")},
            {95, QT_TRANSLATE_NOOP("MIDIManager", "Phaser Level")},
            {96, QT_TRANSLATE_NOOP("MIDIManager", "Data Button increment")},
            {97, QT_TRANSLATE_NOOP("MIDIManager", "Data Button decrement")},
            {98, QT_TRANSLATE_NOOP("MIDIManager", "Non-registered Parameter (MSB)")},
            {99, QT_TRANSLATE_NOOP("MIDIManager", "Non-registered Parameter (LSB)")},
            {100, QT_TRANSLATE_NOOP("MIDIManager", "Registered Parameter (MSB)")},
            {101, QT_TRANSLATE_NOOP("MIDIManager", "Registered Parameter (LSB)")},
            {120, QT_TRANSLATE_NOOP("MIDIManager", "All Sound Off")},
            {121, QT_TRANSLATE_NOOP("MIDIManager", "All Controllers Off")},
            {122, QT_TRANSLATE_NOOP("MIDIManager", "Local Keyboard (on/off)")},
            {123, QT_TRANSLATE_NOOP("MIDIManager", "All Notes Off")},
            {124, QT_TRANSLATE_NOOP("MIDIManager", "Omni Mode Off")},
            {125, QT_TRANSLATE_NOOP("MIDIManager", "Omni Mode On")},
            {126, QT_TRANSLATE_NOOP("MIDIManager", "Mono Operation")},
            {127, QT_TRANSLATE_NOOP("MIDIManager", "Poly Operation")},
        };
        QMap<int, QString> map;
        for (const auto &entry : table)
            map.insert(entry.number, tr(entry.name));
        return map;
    }();
    return controllers;
}
