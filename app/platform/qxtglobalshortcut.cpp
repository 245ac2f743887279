/*
 * Holds system-wide hot keys through the platform backend and emits a signal on the object whose
 * key was pressed. Setting a shortcut splits the key sequence, translates key and modifiers to
 * native codes and registers them under a new id. A press travels the other way: the backend
 * reports the id, hotKeyIds gives the combination, and shortcuts gives the object. Both tables are
 * shared by the whole process and are filled after a successful registration, so a shortcut has to
 * be unset before its object goes away.
 */
#include "qxtglobalshortcut.h"

#include "keyboardlayout.h"
#include "platformbackend.h"

#include <QDebug>
#include <QHash>
#include <QPair>

namespace {

using Combination = QPair<quint32, quint32>;

// Process-wide, main thread only.
QHash<Combination, QxtGlobalShortcut *> shortcuts;   // (key, modifiers)
QHash<quint32, Combination> hotKeyIds;               // id -> (key, modifiers)
// Raised before use, so ids start at 1 and unregisterShortcut can take 0 for "not found". A
// refused registration uses up an id as well.
quint32 hotKeySerial = 0;

enum : quint32 {
    cmdKey = 0x0100,
    shiftKey = 0x0200,
    optionKey = 0x0800,
    controlKey = 0x1000,
    numLockMask = 0x10000,
};

void activateShortcut(quint32 nativeKey, quint32 nativeMods)
{
    QxtGlobalShortcut *shortcut = shortcuts.value(qMakePair(nativeKey, nativeMods));
    // A disabled shortcut stays registered with the system; its presses are dropped here.
    if (shortcut && shortcut->isEnabled())
        emit shortcut->activated();
}

void handleHotKey(quint32 id)
{
    const auto found = hotKeyIds.constFind(id);
    // The codes are passed by value and nothing is read after the signal, so a connected slot may
    // set or delete shortcuts, which changes both tables.
    if (found != hotKeyIds.constEnd())
        activateShortcut(found->first, found->second);
}

bool registerShortcut(quint32 nativeKey, quint32 nativeMods)
{
    PlatformBackend *backend = platformBackend();
    // The handler is in place before the key is registered, so that no press can arrive without
    // one.
    backend->setHotKeyHandler(&handleHotKey);
    const quint32 id = ++hotKeySerial;
    if (backend->registerHotKey(nativeKey, nativeMods, id) != 0)
        return false;
    hotKeyIds.insert(id, qMakePair(nativeKey, nativeMods));
    return true;
}

bool unregisterShortcut(quint32 nativeKey, quint32 nativeMods)
{
    // Few hot keys are held, and they are released far less often than pressed.
    const quint32 id = hotKeyIds.key(qMakePair(nativeKey, nativeMods), 0);
    if (id == 0)
        return false;
    // Forgotten before the backend is asked, so a press still reported under this id finds
    // nothing, even if the release fails.
    hotKeyIds.remove(id);
    return platformBackend()->unregisterHotKey(id) == 0;
}

quint32 keyFromLayout(quint32 character)
{
    QSharedPointer<const KeyboardLayout> layout = platformBackend()->currentKeyboardLayout();
    if (!layout || !layout->hasUnicodeData())
        return 0;
    // Each modifier state's table in turn, key codes ascending.
    const QString wanted = QString(QChar(ushort(character)));
    // The plain state comes first, so a character that one key types directly is not taken from
    // another key that needs Shift or Option for it. The state itself is not returned, just the
    // key code.
    for (int state : {0, int(KeyboardLayout::ShiftState), int(KeyboardLayout::OptionState),
                      KeyboardLayout::ShiftState | KeyboardLayout::OptionState}) {
        for (int keyCode = 0; keyCode < 128; ++keyCode) {
            QString text;
            if (layout->translate(keyCode, state, text) && text == wanted)
                return quint32(keyCode);
        }
    }
    return 0;
}

QString portableText(Qt::Key key, Qt::KeyboardModifiers mods)
{
    return QKeySequence(int(key) | int(mods)).toString(QKeySequence::PortableText);
}

} // namespace

quint32 QxtGlobalShortcut::nativeModifiers(Qt::KeyboardModifiers modifiers)
{
    quint32 native = 0;
    if (modifiers & Qt::ShiftModifier)
        native |= shiftKey;
    // Qt's Control stands for the Command key and Qt's Meta for the Control key, as Qt names them
    // on macOS. Control with Shift gives 0x0100 | 0x0200 = 0x0300.
    if (modifiers & Qt::ControlModifier)
        native |= cmdKey;
    if (modifiers & Qt::AltModifier)
        native |= optionKey;
    if (modifiers & Qt::MetaModifier)
        native |= controlKey;
    if (modifiers & Qt::KeypadModifier)
        native |= numLockMask;
    return native;
}

// Keys with a fixed code come from the tables, the others from the current layout, so the result
// can change when the user switches layouts. The digit 5 with the keypad flag gives 87; without it
// the layout is searched for "5".
quint32 QxtGlobalShortcut::nativeKeycode(Qt::Key key, bool keypad)
{
    static const QHash<int, quint32> direct = {
        {Qt::Key_Space, 49},     {Qt::Key_Tab, 48},       {Qt::Key_Backspace, 51}, {Qt::Key_Return, 36},
        {Qt::Key_Enter, 76},     {Qt::Key_Delete, 117},   {Qt::Key_Home, 115},     {Qt::Key_End, 119},
        {Qt::Key_Left, 123},     {Qt::Key_Up, 126},       {Qt::Key_Right, 124},    {Qt::Key_Down, 125},
        {Qt::Key_PageUp, 116},   {Qt::Key_PageDown, 121}, {Qt::Key_Shift, 56},     {Qt::Key_Control, 55},
        {Qt::Key_Meta, 59},      {Qt::Key_CapsLock, 57},  {Qt::Key_Alt, 58},       {Qt::Key_F1, 122},
        {Qt::Key_F2, 120},       {Qt::Key_F3, 99},        {Qt::Key_F4, 118},       {Qt::Key_F5, 96},
        {Qt::Key_F6, 97},        {Qt::Key_F7, 98},        {Qt::Key_F8, 100},       {Qt::Key_F9, 101},
        {Qt::Key_F10, 109},      {Qt::Key_F11, 103},      {Qt::Key_F12, 111},      {Qt::Key_F13, 105},
        {Qt::Key_F14, 107},      {Qt::Key_F15, 113},      {Qt::Key_F16, 106},      {Qt::Key_F17, 64},
        {Qt::Key_F18, 79},       {Qt::Key_F19, 80},       {Qt::Key_F20, 90},       {Qt::Key_Help, 114},
        {Qt::Key_VolumeDown, 73}, {Qt::Key_VolumeUp, 72},
    };
    static const QHash<int, quint32> keypadKeys = {
        {Qt::Key_Asterisk, 67}, {Qt::Key_Plus, 69}, {Qt::Key_Minus, 78}, {Qt::Key_Period, 65},
        {Qt::Key_Slash, 75},    {Qt::Key_0, 82},    {Qt::Key_1, 83},     {Qt::Key_2, 84},
        {Qt::Key_3, 85},        {Qt::Key_4, 86},    {Qt::Key_5, 87},     {Qt::Key_6, 88},
        {Qt::Key_7, 89},        {Qt::Key_8, 91},    {Qt::Key_9, 92},     {Qt::Key_Clear, 71},
    };
    if (direct.contains(key))
        return direct.value(key);
    if (keypad && keypadKeys.contains(key))
        return keypadKeys.value(key);
    // Qt's code for Escape has no bits in the low 16, so its control character is given by hand.
    // Letters arrive as capitals: Key_A is 0x41, which a usual layout yields in the Shift table,
    // at the key that types "a".
    const quint32 character = key == Qt::Key_Escape ? 27 : (quint32(key) & 0xFFFF);
    return keyFromLayout(character);
}

quint32 QxtGlobalShortcut::lastHotKeyId()
{
    return hotKeySerial;
}

namespace {

// The key and modifiers of a shortcut's first key.
void splitShortcut(const QKeySequence &shortcut, Qt::Key &key, Qt::KeyboardModifiers &mods)
{
    const Qt::KeyboardModifiers all =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier;
    // A sequence of several chords counts by its first: "Ctrl+K, Ctrl+C" is handled as Ctrl+K. An
    // empty one gives key 0 and no modifiers.
    const int first = shortcut.isEmpty() ? 0 : shortcut[0];
    key = Qt::Key(first & ~int(all));
    mods = Qt::KeyboardModifiers(first & int(all));
}

} // namespace

bool QxtGlobalShortcut::isAvailable(const QKeySequence &shortcut)
{
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    splitShortcut(shortcut, key, mods);
    if (key == 0)
        return false;
    const quint32 nativeKey = nativeKeycode(key, mods & Qt::KeypadModifier);
    const quint32 nativeMods = nativeModifiers(mods);
    // The backend is not asked about a combination that this program holds itself.
    if (shortcuts.contains(qMakePair(nativeKey, nativeMods)))
        return true;
    return platformBackend()->hotKeyIsAvailable(nativeKey, nativeMods);
}

bool QxtGlobalShortcutPrivate::setShortcut(const QKeySequence &shortcut)
{
    // Key and modifiers are stored before the outcome is known, so after a refusal shortcut()
    // still returns what was asked for.
    splitShortcut(shortcut, key, mods);
    keypad = mods & Qt::KeypadModifier;
    nativeKey = QxtGlobalShortcut::nativeKeycode(key, keypad);
    nativeMods = QxtGlobalShortcut::nativeModifiers(mods);
    if (registerShortcut(nativeKey, nativeMods)) {
        shortcuts.insert(qMakePair(nativeKey, nativeMods), &qxt_p());
        return true;
    }
    // The owner of the shortcut tells the user which key it could not have.
    qDebug() << "QxtGlobalShortcut failed to register:" << portableText(key, mods);
    return false;
}

bool QxtGlobalShortcutPrivate::unsetShortcut()
{
    // The codes registered, not those of the layout current now.
    bool done = false;
    const Combination pair(nativeKey, nativeMods);
    // After a refusal the same combination may belong to another object; comparing the pointer
    // keeps this one from releasing it.
    const bool held = shortcuts.value(pair) == &qxt_p();
    if (held && unregisterShortcut(nativeKey, nativeMods)) {
        shortcuts.remove(pair);
        done = true;
    } else if (held) {
        qWarning() << "QxtGlobalShortcut failed to unregister:" << portableText(key, mods);
    } else {
        // A key that it never had: told when it was refused.
        qDebug() << "QxtGlobalShortcut failed to unregister:" << portableText(key, mods);
    }
    // Key 0 marks that there is nothing to unset, which the destructor and the public setShortcut
    // test.
    key = Qt::Key(0);
    mods = Qt::NoModifier;
    return done;
}

QxtGlobalShortcut::QxtGlobalShortcut(QObject *parent)
    : QObject(parent)
{
    d.QXT_setPublic(this);
}

// Delegating sets the back pointer first; setShortcut needs it to enter the object in the table.
// The result is dropped here, so a caller that must know of a refusal calls setShortcut itself.
QxtGlobalShortcut::QxtGlobalShortcut(const QKeySequence &shortcut, QObject *parent)
    : QxtGlobalShortcut(parent)
{
    setShortcut(shortcut);
}

QxtGlobalShortcut::~QxtGlobalShortcut()
{
    // Otherwise the table would keep a pointer to a deleted object.
    if (d.key != 0)
        d.unsetShortcut();
}

QKeySequence QxtGlobalShortcut::shortcut() const
{
    if (d.key == 0 && d.mods == Qt::NoModifier)
        return QKeySequence();
    return QKeySequence(int(d.key) | int(d.mods));
}

bool QxtGlobalShortcut::setShortcut(const QKeySequence &shortcut)
{
    // The old key is released first, so setting the same combination again works; if the new one
    // is refused, the old one is not restored.
    if (d.key != 0)
        d.unsetShortcut();
    return d.setShortcut(shortcut);
}

bool QxtGlobalShortcut::isEnabled() const
{
    return d.enabled;
}

void QxtGlobalShortcut::setEnabled(bool enabled)
{
    d.enabled = enabled;
}

void QxtGlobalShortcut::setDisabled(bool disabled)
{
    d.enabled = !disabled;
}
