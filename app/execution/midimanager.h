#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

class RtMidiOut;
struct MidiOutput;
struct MidiPoolTasks;
struct MidiSetupWatcher;

// The application's link to MIDI output: the output devices of the MIDI
// system (JACK when a server runs, else ALSA), kept up to date as devices
// come and go, one open output per device in use, and the four messages of
// the MIDI event action. Sends are called on
// the action thread and return once their last message is out; the device
// list may be read on any thread and never waits for a send.
class MIDIManager : public QObject
{
    Q_OBJECT
public:
    // The process-wide manager. Other instances serve tests.
    static MIDIManager *get();
    MIDIManager();
    ~MIDIManager() override;

    // Sets MIDI up once; false with the reason in `error`. Main thread.
    bool initialize(QString &error);
    // The application's start of MIDI, on any thread: the first call
    // initializes, every call answers that first outcome. The application
    // starts MIDI after its first window shows; a send that comes earlier
    // starts it at once.
    bool startOnce(QString &error);
    // Closes the open outputs and stops following the MIDI setup.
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
    // Starts MIDI for a send that comes before the application started it,
    // with the device list the send looks its device up in.
    void startForFirstUse();
    // Runs `task` on the global thread pool; the manager waits for its tasks
    // before it goes.
    void runOnPool(const std::function<void()> &task);

    mutable std::recursive_mutex mutex;
    std::unique_ptr<RtMidiOut> portListing;
    int api = 0;   // RtMidi::Api of the port listing
    QStringList devices;
    QMap<QString, MidiOutput *> outputs;
    std::unique_ptr<MidiSetupWatcher> setupWatcher;
    std::unique_ptr<MidiPoolTasks> poolTasks;
    // startOnce's outcome.
    bool startAttempted = false;
    bool started = false;
    QString startError;
    friend struct MidiSetupWatcher;
};
