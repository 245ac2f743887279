// The small interfaces through which the core reaches the hot keys and the
// MIDI devices.

#include "globalhotkeys.h"
#include "mididevicelist.h"

#include <QCoreApplication>

namespace {

GlobalHotkeys *installedHotkeys = nullptr;

} // namespace

GlobalHotkeys *GlobalHotkeys::get()
{
    static GlobalHotkeys base;
    return installedHotkeys ? installedHotkeys : &base;
}

void GlobalHotkeys::install(GlobalHotkeys *hotkeys)
{
    installedHotkeys = hotkeys;
}

bool GlobalHotkeys::registerHotkey(const QString &, QObject *, const std::function<void()> &)
{
    return true;
}

void GlobalHotkeys::deregisterHotkey(const QString &, QObject *) {}

MidiDeviceList *MidiDeviceList::get()
{
    static MidiDeviceList *list = [] {
        auto *created = new MidiDeviceList;
        if (QCoreApplication::instance())
            created->moveToThread(QCoreApplication::instance()->thread());
        return created;
    }();
    return list;
}

QStringList MidiDeviceList::availableMIDIOutDevices() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return devices;
}

void MidiDeviceList::setAvailableMIDIOutDevices(const QStringList &names)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        devices = names;
    }
    emit devicesChanged();
}
