#pragma once

// A start of MIDI that waits for a JACK server that never answers: the
// manager is stopped, the silent server becomes this process's default and
// the manager starts afresh on a thread of its own, which the server holds
// until it hangs up.

#include "jackdummyserver.h"
#include "midimanager.h"

#include <thread>

class SilentMIDIStart
{
public:
    explicit SilentMIDIStart(MIDIManager *manager) : manager(manager) {}
    ~SilentMIDIStart() { end(); }
    SilentMIDIStart(const SilentMIDIStart &) = delete;
    SilentMIDIStart &operator=(const SilentMIDIStart &) = delete;

    // True once the start waits for the server.
    bool begin(QString *error)
    {
        if (!server.start(error))
            return false;
        server.makeDefault();
        manager->deinitialize();
        start = std::thread([manager = manager] {
            QString startError;
            manager->initialize(startError);
        });
        if (!server.waitForClient(1)) {
            *error = QStringLiteral("the start of MIDI did not reach the silent server");
            return false;
        }
        return true;
    }
    // The server hangs up, the start ends and MIDI is stopped again.
    void end()
    {
        if (!start.joinable())
            return;
        server.hangUp();
        start.join();
        manager->deinitialize();
    }

    SilentJackServer server;

private:
    MIDIManager *manager;
    std::thread start;
};
