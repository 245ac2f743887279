#pragma once

#include <QString>

// How the action descriptions name MIDI notes and controllers. The MIDI
// manager installs its names when it is created; until then notes and
// controllers read as their numbers.
struct MidiNaming
{
    QString (*noteToString)(int note) = nullptr;
    QString (*controllerDescription)(int controller) = nullptr;
};

void installMidiNaming(const MidiNaming &naming);
QString midiNoteName(int note);
QString midiControllerName(int controller);
