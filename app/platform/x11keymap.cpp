// The one table from X11 key symbols to macOS virtual key codes. The physical
// Ctrl key is Qt's ControlModifier and so stands for Command; the Super
// keys are Qt's MetaModifier and stand for Control.

#include "platform.h"

#include <QHash>
#include <QKeyEvent>

namespace {

// Key identities pass through two steps here: an X11 key symbol is looked up in one shared hash to
// get a key code, and a Qt key is first turned into such a symbol and then takes the same lookup.
// Key events try their native symbol first and fall back to the Qt key. The hash is built on the
// first call and is constant afterwards, so callers may hold the reference. Several symbols may
// share one code, so the mapping can't be inverted. Code 0 is a real result (the letter a), which
// is why a failed lookup gives -1.
const QHash<quint32, int> &keySymTable()
{
    static const QHash<quint32, int> table = [] {
        QHash<quint32, int> t;
        // Letters, both cases.
        const char letters[] = "asdfhgzxcvbqweryt";
        // Paired with the letters by position, so both must change together. 10 is skipped because
        // it belongs to the symbols 0xa7 and 0xb1 below.
        const int letterCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17};
        for (int i = 0; letters[i]; ++i) {
            t.insert(quint32(letters[i]), letterCodes[i]);
            // The upper case symbol gets the same code: 's' (115) and 'S' (83) both give 1.
            t.insert(quint32(letters[i] - 'a' + 'A'), letterCodes[i]);
        }
        const struct { char c; int code; } more[] = {
            {'o', 31}, {'u', 32}, {'i', 34}, {'p', 35}, {'l', 37}, {'j', 38}, {'k', 40},
            {'n', 45}, {'m', 46},
        };
        for (const auto &m : more) {
            t.insert(quint32(m.c), m.code);
            t.insert(quint32(m.c - 'a' + 'A'), m.code);
        }
        // U.S. symbol positions, plain and shifted.
        const struct { quint32 sym; int code; } symbols[] = {
            {'1', 18}, {'!', 18}, {'2', 19}, {'@', 19}, {'3', 20}, {'#', 20}, {'4', 21}, {'$', 21},
            {'6', 22}, {'^', 22}, {'5', 23}, {'%', 23}, {'=', 24}, {'+', 24}, {'9', 25}, {'(', 25},
            {'7', 26}, {'&', 26}, {'-', 27}, {'_', 27}, {'8', 28}, {'*', 28}, {'0', 29}, {')', 29},
            {']', 30}, {'}', 30}, {'[', 33}, {'{', 33}, {'\'', 39}, {'"', 39}, {';', 41}, {':', 41},
            {'\\', 42}, {'|', 42}, {',', 43}, {'<', 43}, {'/', 44}, {'?', 44}, {'.', 47}, {'>', 47},
            {'`', 50}, {'~', 50}, {0xa7, 10}, {0xb1, 10}, {' ', 49},
            // Function and editing keys.
            {0xff0d, 36}, {0xff09, 48}, {0xfe20, 48}, {0xff08, 51}, {0xff1b, 53}, {0xffff, 117},
            {0xff0b, 71}, {0xff6a, 114}, {0xff63, 114}, {0xff50, 115}, {0xff55, 116}, {0xff57, 119},
            {0xff56, 121}, {0xff51, 123}, {0xff53, 124}, {0xff54, 125}, {0xff52, 126},
            // Modifier keys.
            {0xffe1, 56}, {0xffe2, 60}, {0xffe3, 55}, {0xffe4, 54}, {0xffeb, 59}, {0xffec, 62},
            {0xffe7, 59}, {0xffe8, 62}, {0xffe9, 58}, {0xffea, 61}, {0xfe03, 61}, {0xffe5, 57},
            // Keypad.
            {0xffae, 0x41}, {0xffaa, 0x43}, {0xffab, 0x45}, {0xff7f, 0x47}, {0xffaf, 0x4B},
            {0xff8d, 0x4C}, {0xffad, 0x4E}, {0xffbd, 0x51}, {0xffb0, 0x52}, {0xffb1, 0x53},
            {0xffb2, 0x54}, {0xffb3, 0x55}, {0xffb4, 0x56}, {0xffb5, 0x57}, {0xffb6, 0x58},
            {0xffb7, 0x59}, {0xffb8, 0x5B}, {0xffb9, 0x5C},
        };
        for (const auto &s : symbols)
            t.insert(s.sym, s.code);
        // F1 (0xffbe) to F20.
        const int functionCodes[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                     103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
        // The symbols are consecutive but the codes are not: F5 is i = 4, symbol 0xffc2, code 96.
        // The bound must equal the array's length and the F1 to F20 range in keySymForQtKey.
        for (int i = 0; i < 20; ++i)
            t.insert(0xffbe + quint32(i), functionCodes[i]);
        return t;
    }();
    return table;
}

} // namespace

int nativeKeyCodeForX11KeySym(quint32 keySym)
{
    return keySymTable().value(keySym, -1);
}

namespace {

// Qt's keys beyond Latin-1 as X11 key symbols (Latin-1 keys are their own
// symbols); the keypad ones when the keypad modifier is held.
quint32 keySymForQtKey(int key, bool keypad)
{
    // Each symbol here must also be in keySymTable, or the key ends as -1.
    static const QHash<int, quint32> keys = {
        {Qt::Key_Return, 0xff0d}, {Qt::Key_Tab, 0xff09}, {Qt::Key_Backtab, 0xfe20},
        {Qt::Key_Backspace, 0xff08}, {Qt::Key_Escape, 0xff1b}, {Qt::Key_Delete, 0xffff},
        {Qt::Key_Clear, 0xff0b}, {Qt::Key_Help, 0xff6a}, {Qt::Key_Home, 0xff50},
        {Qt::Key_PageUp, 0xff55}, {Qt::Key_End, 0xff57}, {Qt::Key_PageDown, 0xff56},
        {Qt::Key_Left, 0xff51}, {Qt::Key_Right, 0xff53}, {Qt::Key_Down, 0xff54}, {Qt::Key_Up, 0xff52},
        {Qt::Key_Enter, 0xff8d}, {Qt::Key_Shift, 0xffe1}, {Qt::Key_Control, 0xffe3},
        {Qt::Key_Meta, 0xffeb}, {Qt::Key_Alt, 0xffe9}, {Qt::Key_AltGr, 0xfe03}, {Qt::Key_CapsLock, 0xffe5},
    };
    static const QHash<int, quint32> keypadKeys = {
        {Qt::Key_Period, 0xffae}, {Qt::Key_Asterisk, 0xffaa}, {Qt::Key_Plus, 0xffab},
        {Qt::Key_Slash, 0xffaf}, {Qt::Key_Minus, 0xffad}, {Qt::Key_Equal, 0xffbd},
    };
    if (key >= Qt::Key_F1 && key <= Qt::Key_F20)
        return 0xffbe + quint32(key - Qt::Key_F1);
    // Must come before the Latin-1 test, which would also accept these keys: 5 on the keypad
    // becomes 0xffb5 and code 0x57, while the plain 5 gives code 23. Keypad keys not matched here,
    // such as Home, go on to the general rules.
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return 0xffb0 + quint32(key - Qt::Key_0);
        if (keypadKeys.contains(key))
            return keypadKeys.value(key);
    }
    if (key >= 0x20 && key <= 0xff)
        return quint32(key);
    // 0 means that the key has no symbol.
    return keys.value(key, 0);
}

} // namespace

int nativeKeyCodeForKeyEvent(const QKeyEvent *event)
{
    if (event->nativeVirtualKey()) {
        const int keyCode = nativeKeyCodeForX11KeySym(event->nativeVirtualKey());
        // Tests for >= 0, since 0 is a valid code. An unknown native symbol is not final: 0xff95
        // (keypad Home) is missing from the table, but Qt::Key_Home then leads to 0xff50 and code
        // 115.
        if (keyCode >= 0)
            return keyCode;
    }
    const quint32 keySym = keySymForQtKey(event->key(), event->modifiers() & Qt::KeypadModifier);
    return keySym ? nativeKeyCodeForX11KeySym(keySym) : -1;
}

// Caps Lock (57) counts as a modifier too. The table's modifier codes fill 54 to 62 without gaps,
// so a range test is enough, and -1 for an unknown key falls outside it.
bool isModifierKeyCode(int keyCode)
{
    return keyCode >= 54 && keyCode <= 63;
}
