#include "midinames.h"

#include <QCoreApplication>
#include <QHash>

namespace MidiNames {

QString noteToString(int note)
{
    static const char *const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (note < 0 || note > 127)
        return QString();
    return QStringLiteral("%1%2").arg(QLatin1String(names[note % 12])).arg(note / 12 - 2);
}

QString controllerDescription(int controller)
{
    static const QHash<int, const char *> names = {
        {0, "Bank Select (MSB)"}, {1, "Modulation Wheel"}, {2, "Breath controller"},
        {4, "Foot Pedal"}, {5, "Portamento Time"}, {6, "Data Entry"}, {7, "Volume"},
        {8, "Balance"}, {10, "Pan position"}, {11, "Expression"},
        {12, "Effect Control 1 (MSB)"}, {13, "Effect Control 2 (MSB)"},
        {16, "General Purpose Slider 1"}, {17, "General Purpose Slider 2"},
        {18, "General Purpose Slider 3"}, {19, "General Purpose Slider 4"},
        {32, "Bank Select (LSB)"}, {33, "Modulation Wheel (LSB)"}, {34, "Breath controller (LSB)"},
        {36, "Foot Pedal (LSB)"}, {37, "Portamento Time (LSB)"}, {38, "Data Entry (LSB)"},
        {39, "Volume (LSB)"}, {40, "Balance (LSB)"}, {42, "Pan position (LSB)"},
        {43, "Expression (LSB)"}, {44, "Effect Control 1 (LSB)"}, {45, "Effect Control 2 (LSB)"},
        {64, "Hold Pedal (on/off)"}, {65, "Portamento (on/off)"}, {66, "Sustenuto Pedal (on/off)"},
        {67, "Soft Pedal (on/off)"}, {68, "Legato Pedal (on/off)"}, {69, "Hold 2 Pedal (on/off)"},
        {70, "Sound Variation"}, {71, "Sound Timbre"}, {72, "Sound Release Time"},
        {73, "Sound Attack Time"}, {74, "Sound Brightness"}, {75, "Sound Control 6"},
        {76, "Sound Control 7"}, {77, "Sound Control 8"}, {78, "Sound Control 9"},
        {79, "Sound Control 10"}, {80, "General Purpose Button 1 (on/off)"},
        {81, "General Purpose Button 2 (on/off)"}, {82, "General Purpose Button 3 (on/off)"},
        {83, "General Purpose Button 4 (on/off)"}, {91, "Effects Level"}, {92, "Tremulo Level"},
        {93, "Chorus Level"}, {94, "Celeste Level"}, {95, "Phaser Level"},
        {96, "Data Button increment"}, {97, "Data Button decrement"},
        {98, "Non-registered Parameter (MSB)"}, {99, "Non-registered Parameter (LSB)"},
        {100, "Registered Parameter (MSB)"}, {101, "Registered Parameter (LSB)"},
        {120, "All Sound Off"}, {121, "All Controllers Off"}, {122, "Local Keyboard (on/off)"},
        {123, "All Notes Off"}, {124, "Omni Mode Off"}, {125, "Omni Mode On"},
        {126, "Mono Operation"}, {127, "Poly Operation"},
    };
    const auto found = names.constFind(controller);
    if (found == names.cend())
        return QStringLiteral("%1").arg(controller);
    return QStringLiteral("%1: %2").arg(controller).arg(QLatin1String(found.value()));
}

} // namespace MidiNames
