/*
 * Names MIDI notes and controllers through replaceable functions, with plain numbers as the
 * fallback.
 */
#include "midinames.h"

#include <atomic>

namespace {

std::atomic<QString (*)(int)> noteNames{nullptr};
std::atomic<QString (*)(int)> controllerNames{nullptr};

} // namespace

void installMidiNaming(const MidiNaming &naming)
{
    noteNames = naming.noteToString;
    controllerNames = naming.controllerDescription;
}

QString midiNoteName(int note)
{
    // Loaded once, so the pointer tested is also the one called, even when another thread installs
    // names in between.
    const auto names = noteNames.load();
    return names ? names(note) : QString::number(note);
}

QString midiControllerName(int controller)
{
    const auto names = controllerNames.load();
    return names ? names(controller) : QString::number(controller);
}
