#pragma once

#include <QObject>
#include <QStringList>

#include <mutex>

// The names of the MIDI output devices as the preferences window shows them.
// The MIDI manager keeps it current (from any thread); the list starts empty.
class MidiDeviceList : public QObject
{
    Q_OBJECT
public:
    static MidiDeviceList *get();

    QStringList availableMIDIOutDevices() const;
    void setAvailableMIDIOutDevices(const QStringList &names);

signals:
    void devicesChanged();

private:
    MidiDeviceList() = default;

    mutable std::mutex mutex;
    QStringList devices;
};
