#pragma once

#include <QString>

// Names of MIDI notes and controllers, shared by the action descriptions and
// the MIDI manager.
namespace MidiNames {
// Note name and octave ("C3" for 60); empty outside 0 to 127.
QString noteToString(int note);
// "7: Volume" for a named controller, else the number alone.
QString controllerDescription(int controller);
constexpr int highestControllerNumber = 127;
} // namespace MidiNames
