#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class RtMidiOut;
struct MidiLink;
struct MidiOutput;
struct MidiPoolTasks;
struct MidiSetupWatcher;
struct MidiStartOutcome;

// The application's link to MIDI output: the output devices of the MIDI
// system (JACK when a server runs, else ALSA), kept up to date as devices
// come and go, one open output per device in use, and the four messages of
// the MIDI event action. Sends are called on
// the action thread and return once their last message is out; the device
// list may be read on any thread and never waits for a send. Nothing waits
// for a start of MIDI in progress either (a MIDI system may take the
// connection and never answer): until it ends there are no devices, and a
// send fails at once, saying that MIDI has not started.
class MIDIManager : public QObject
{
    Q_OBJECT
public:
    // The process-wide manager. Other instances serve tests.
    static MIDIManager *get();
    MIDIManager();
    ~MIDIManager() override;

    // Sets MIDI up, on the calling thread, which waits for the MIDI system;
    // true at once when it is set up already. False with the reason in
    // `error`, also at once while another start runs.
    bool initialize(QString &error);
    // The application's start of MIDI, on any thread: the first call
    // initializes, every call answers that first outcome. The application
    // starts MIDI after its first window shows; a send that comes earlier
    // starts it at once.
    bool startOnce(QString &error);
    // Closes the open outputs, stops following the MIDI setup and forgets
    // the devices; initialize() sets MIDI up afresh. A start in progress is
    // not waited for: what it finds is dropped.
    void deinitialize();
    // Rebuilds the device list on the thread pool and emits devicesChanged.
    void refreshMIDIDevices();
    QStringList availableMIDIOutDevices() const;
    // Tests: the device list as if the MIDI system had answered it.
    void setAvailableMIDIOutDevicesForTesting(const QStringList &names);
    // The preference "defaultMIDIDevice" when set, else the first device.
    QString applicationDefaultMIDIDevice() const;

    // Channels 0 to 15; notes, velocities, controllers, values and programs
    // 0 to 127; bends 0 to 16383 (8192 the centre); durations in ms. False
    // with the reason in `error` when a message could not be sent.
    bool sendNote(QString device, int channel, int note, int velocity, int duration, QString &error);
    bool sendControllerValue(QString device, int channel, int controller, int value, QString &error);
    bool sendPitchBend(QString device, int channel, int value, int duration, QString &error);
    bool sendProgramChange(QString device, int channel, int program, QString &error);

    // Note name and octave ("C3" for 60); empty outside 0 to 127.
    static QString noteToString(int note);
    static int highestNote() { return 127; }
    static int highestControllerNumber() { return 127; }
    // "7: Volume" for a named controller, else the number alone.
    static QString controllerDescription(int controller);
    static const QMap<int, QString> &definedControllers();

signals:
    void devicesChanged();

private:
    struct Message
    {
        unsigned char bytes[3];
        int size;
    };
    // Sends `first`, waits `duration` ms when there is a `second`, then sends
    // it; on the thread pool, the caller waiting.
    bool send(const QString &device, const Message &first, int duration, const Message *second, QString &error);
    bool sendNow(const QString &device, const Message &message, QString &error);
    // The open output of a device, opened on first use. Mutex held.
    MidiOutput *midiOutForDevice(const QString &device, QString &error);
    void rebuildDeviceList();
    void closeOutput(const QString &device);
    void setupChanged();
    // Marks a start as running and answers the generation it belongs to;
    // false when MIDI is set up already (`setUp`) or another start runs.
    bool beginStart(int &startGeneration, bool &setUp);
    // Probes the MIDI systems on the calling thread without the manager's
    // lock, and hands what it found to the manager if it is still there.
    static bool completeStart(std::shared_ptr<MidiLink> link, int startGeneration, QString &error);
    void takeStart(MidiStartOutcome &outcome, int startGeneration);
    void noteStartOnce(bool started, const QString &error);
    // Starts MIDI for a send that comes before the application started it,
    // with the device list the send looks its device up in, and waits for it
    // a while. False with `error` set while a start is in progress.
    bool startForFirstUse(QString &error);
    // Runs `task` on the global thread pool; the manager waits for its tasks
    // before it goes.
    void runOnPool(const std::function<void()> &task);

    mutable std::recursive_mutex mutex;
    // What may outlive the manager reaches it through this: the MIDI
    // systems' threads and a start on a thread of its own.
    std::shared_ptr<MidiLink> link;
    std::unique_ptr<RtMidiOut> portListing;
    int api = 0;   // RtMidi::Api of the port listing
    QStringList devices;
    QMap<QString, MidiOutput *> outputs;
    std::unique_ptr<MidiSetupWatcher> setupWatcher;
    std::unique_ptr<MidiPoolTasks> poolTasks;
    // A start is probing; deinitialize() counts up the generation, which
    // drops what a start of an earlier one finds.
    bool starting = false;
    int generation = 0;
    // startOnce's outcome, known once startFinished.
    bool startAttempted = false;
    bool startFinished = false;
    bool started = false;
    QString startError;
    std::condition_variable_any startEnded;
    friend struct MidiSetupWatcher;
};
