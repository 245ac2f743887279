/*
 * Translates between key texts and native key codes, through installed functions or a fixed table.
 * Each public lookup copies the installed services under a mutex, then calls the matching
 * function, or the built-in lookup if that one is empty. The two directions fall back
 * independently, so installing only one mixes both sources.
 */
#include "keystrokelayoutservices.h"

#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct KeyRow
{
    int keyCode;
    const char *plain;
    const char *shifted;
};

// macOS virtual key codes of the U.S. layout.
const KeyRow characterKeys[] = {
    {0, "a", "A"},   {1, "s", "S"},   {2, "d", "D"},   {3, "f", "F"},   {4, "h", "H"},
    {5, "g", "G"},   {6, "z", "Z"},   {7, "x", "X"},   {8, "c", "C"},   {9, "v", "V"},
    {11, "b", "B"},  {12, "q", "Q"},  {13, "w", "W"},  {14, "e", "E"},  {15, "r", "R"},
    {16, "y", "Y"},  {17, "t", "T"},  {18, "1", "!"},  {19, "2", "@"},  {20, "3", "#"},
    {21, "4", "$"},  {22, "6", "^"},  {23, "5", "%"},  {24, "=", "+"},  {25, "9", "("},
    {26, "7", "&"},  {27, "-", "_"},  {28, "8", "*"},  {29, "0", ")"},  {30, "]", "}"},
    {31, "o", "O"},  {32, "u", "U"},  {33, "[", "{"},  {34, "i", "I"},  {35, "p", "P"},
    {37, "l", "L"},  {38, "j", "J"},  {39, "'", "\""}, {40, "k", "K"},  {41, ";", ":"},
    {42, "\\", "|"}, {43, ",", "<"},  {44, "/", "?"},  {45, "n", "N"},  {46, "m", "M"},
    {47, ".", ">"},  {50, "`", "~"},
};

const struct { int keyCode; const char *name; } namedKeys[] = {
    {36, "Return"}, {48, "Tab"}, {49, "Space"}, {51, "Backspace"}, {53, "Esc"},
    {64, "F17"}, {71, "Clear"}, {76, "Enter"}, {79, "F18"}, {80, "F19"}, {90, "F20"},
    {96, "F5"}, {97, "F6"}, {98, "F7"}, {99, "F3"}, {100, "F8"}, {101, "F9"},
    {103, "F11"}, {105, "F13"}, {106, "F16"}, {107, "F14"}, {109, "F10"}, {111, "F12"},
    {113, "F15"}, {114, "Help"}, {115, "Home"}, {116, "PgUp"}, {117, "Del"}, {118, "F4"},
    {119, "End"}, {120, "F2"}, {121, "PgDown"}, {122, "F1"}, {123, "Left"}, {124, "Right"},
    {125, "Down"}, {126, "Up"},
};

// The default of -1 marks no key, since 0 is a real code, that of "a".
struct KeyEntry
{
    int keyCode = -1;
    Qt::KeyboardModifiers modifiers;
};

struct BuiltInTable
{
    QHash<int, QString> names;           // key code -> name typed without modifiers
    QHash<QString, KeyEntry> keyCodes;   // text -> key code and modifiers that type it

    // Each character key is entered twice by text but once by code: "a" gives 0 without modifiers
    // and "A" gives 0 with Shift, while code 0 gives back only "a".
    BuiltInTable()
    {
        for (const auto &key : namedKeys) {
            names.insert(key.keyCode, QString::fromLatin1(key.name));
            keyCodes.insert(QString::fromLatin1(key.name), {key.keyCode, Qt::NoModifier});
        }
        for (const KeyRow &row : characterKeys) {
            names.insert(row.keyCode, QString::fromLatin1(row.plain));
            keyCodes.insert(QString::fromLatin1(row.plain), {row.keyCode, Qt::NoModifier});
            keyCodes.insert(QString::fromLatin1(row.shifted), {row.keyCode, Qt::ShiftModifier});
        }
    }
};

// Built on first use, which C++ makes thread-safe, and constant afterwards, so reading it needs no
// lock.
const BuiltInTable &builtInTable()
{
    static const BuiltInTable table;
    return table;
}

QMutex servicesMutex;
// Returns the shared object itself, so servicesMutex must be held while the reference is used.
KeystrokeLayoutServices &installedServices()
{
    static KeystrokeLayoutServices services;
    return services;
}

// Returns a copy so that the lock is released before a service runs. A service called under this
// non-recursive mutex would deadlock if it looked up a key or installed services itself.
KeystrokeLayoutServices currentServices()
{
    QMutexLocker locker(&servicesMutex);
    return installedServices();
}

} // namespace

void installKeystrokeLayoutServices(const KeystrokeLayoutServices &services)
{
    QMutexLocker locker(&servicesMutex);
    installedServices() = services;
}

namespace KeystrokeLayout {

void builtInStringRepresentationToNativeKeyCode(int &keyCode, Qt::KeyboardModifiers &modifiers,
                                                const QString &keyText)
{
    // The match is exact, including case: "?" gives 44 with Shift, "Esc" gives 53, but "esc" is
    // not found. Both outputs are set either way.
    const auto found = builtInTable().keyCodes.constFind(keyText);
    if (found == builtInTable().keyCodes.cend()) {
        qWarning() << "Warning: the string" << keyText << "cannot be typed with the built-in key table";
        keyCode = -1;
        modifiers = Qt::NoModifier;
        return;
    }
    keyCode = found->keyCode;
    modifiers = found->modifiers;
}

QString builtInNativeKeyCodeToStringRepresentation(unsigned keyCode)
{
    // Large values are refused before the cast, which could turn them negative. Codes absent from
    // the table also give an empty string.
    return keyCode > 0xffff ? QString() : builtInTable().names.value(int(keyCode));
}

void stringRepresentationToNativeKeyCode(int &keyCode, Qt::KeyboardModifiers &modifiers,
                                         const QString &keyText)
{
    const KeystrokeLayoutServices services = currentServices();
    if (services.stringRepresentationToNativeKeyCode)
        services.stringRepresentationToNativeKeyCode(keyCode, modifiers, keyText);
    else
        builtInStringRepresentationToNativeKeyCode(keyCode, modifiers, keyText);
}

QString nativeKeyCodeToStringRepresentation(unsigned keyCode)
{
    const KeystrokeLayoutServices services = currentServices();
    return services.nativeKeyCodeToStringRepresentation
        ? services.nativeKeyCodeToStringRepresentation(keyCode)
        : builtInNativeKeyCodeToStringRepresentation(keyCode);
}

} // namespace KeystrokeLayout
