// Key codes and keystroke text under the current keyboard layout.

#include "platform.h"

#include "keyboardlayout.h"
#include "threadhandoff.h"

#include <QDebug>
#include <mutex>

namespace {

// The current layout and what was derived from it, shared by the functions below. The fields are
// read and written under the mutex, because the layout can be replaced on the main thread while
// another thread translates.
struct TranslationState
{
    // It has to be recursive: initializeKeycodeTranslation holds it while calling
    // onKeyboardLayoutChanged, which locks it again.
    std::recursive_mutex mutex; // a standard one, so ThreadSanitizer sees it
    QString layoutIdentifier;
    QSharedPointer<const KeyboardLayout> layout;
    // Reverse maps by layout identifier. They are kept when the layout changes, so returning to an
    // earlier layout costs no rebuild.
    QMap<QString, KeycodeMap> keycodeMaps;
    qint64 keyboardType = 0;
    int receiver = 0;   // layout-change observer token, 0 when none
};

TranslationState &state()
{
    static TranslationState s;
    return s;
}

// Keys whose name depends on neither layout nor modifiers. They are looked up before any
// translation, so 71 and 76, which isNumpadKey also accepts, appear as "Clear" and "Enter" without
// the numpad prefix.
const QMap<int, QString> &namedKeys()
{
    static const QMap<int, QString> keys = {
        {36, "Return"}, {48, "Tab"}, {49, "Space"}, {51, "Backspace"}, {53, "Esc"},
        {64, "F17"}, {71, "Clear"}, {76, "Enter"}, {79, "F18"}, {80, "F19"}, {90, "F20"},
        {96, "F5"}, {97, "F6"}, {98, "F7"}, {99, "F3"}, {100, "F8"}, {101, "F9"},
        {103, "F11"}, {105, "F13"}, {106, "F16"}, {107, "F14"}, {109, "F10"}, {111, "F12"},
        {113, "F15"}, {114, "Help"}, {115, "Home"}, {116, "PgUp"}, {117, "Del"}, {118, "F4"},
        {119, "End"}, {120, "F2"}, {121, "PgDown"}, {122, "F1"}, {123, "Left"}, {124, "Right"},
        {125, "Down"}, {126, "Up"},
    };
    return keys;
}

int modifierCount(Qt::KeyboardModifiers modifiers)
{
    int count = 0;
    for (Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier,
                                   Qt::MetaModifier, Qt::KeypadModifier, Qt::GroupSwitchModifier}) {
        if (modifiers & m)
            ++count;
    }
    return count;
}

// Returns an empty text for a null layout or a refused key code; translate clears the text before
// refusing, so its result can be ignored.
QString translateWith(const KeyboardLayout *layout, int keyCode, Qt::KeyboardModifiers modifiers)
{
    QString text;
    // The shift moves the modifier bits down to the state bits translate expects: 0x0200 becomes
    // ShiftState 0x02, and 0x0800 becomes OptionState 0x08.
    if (layout)
        layout->translate(keyCode & 0xffff, getCarbonModifiers(modifiers) >> 8, text);
    return text;
}

// Follows the system's keyboard layout; runs on the main thread.
void onKeyboardLayoutChanged()
{
    TranslationState &s = state();
    std::lock_guard<std::recursive_mutex> locker(s.mutex);
    PlatformBackend *backend = platformBackend();
    QSharedPointer<const KeyboardLayout> source = backend->currentKeyboardLayout();
    // A layout without Unicode data cannot be translated with, so the ASCII-capable one takes its
    // place. That may be null as well, which the code below allows for.
    if (!source || !source->hasUnicodeData())
        source = backend->currentASCIICapableKeyboardLayout();
    s.layoutIdentifier = source && !source->identifier().isEmpty() ? source->identifier()
                                                                   : QStringLiteral("none");
    s.layout = source;
    // Built once per identifier. Even a null layout gets a map, under "none", so the named keys
    // can still be looked up.
    if (!s.keycodeMaps.contains(s.layoutIdentifier))
        s.keycodeMaps.insert(s.layoutIdentifier, constructKeycodeMap(source.data()));
    s.keyboardType = backend->keyboardType();
}

} // namespace

void initializeKeycodeTranslation()
{
    executeInMainThread([] {
        TranslationState &s = state();
        std::lock_guard<std::recursive_mutex> locker(s.mutex);
        // A token other than 0 means the observer is registered, so repeated calls do not add a
        // second one.
        if (s.receiver)
            return;
        s.receiver = platformBackend()->addKeyboardLayoutObserver(onKeyboardLayoutChanged);
        // Loads the layout that is current now, instead of waiting for the first change to be
        // reported.
        onKeyboardLayoutChanged();
    });
}

// Only stops following changes. The last layout and its maps stay, so translations go on working
// with them, and the cleared token lets initializeKeycodeTranslation register again.
void deinitializeKeycodeTranslation()
{
    executeInMainThread([] {
        TranslationState &s = state();
        std::lock_guard<std::recursive_mutex> locker(s.mutex);
        if (!s.receiver)
            return;
        platformBackend()->removeKeyboardLayoutObserver(s.receiver);
        s.receiver = 0;
    });
}

bool isNumpadKey(int keyCode)
{
    switch (keyCode) {
    case 0x41: case 0x43: case 0x45: case 0x47: case 0x4B: case 0x4C: case 0x4E: case 0x51:
    case 0x52: case 0x53: case 0x54: case 0x55: case 0x56: case 0x57: case 0x58: case 0x59:
    case 0x5B: case 0x5C:
        return true;
    default:
        return false;
    }
}

// Gives the text typed and, in `remaining`, the modifiers that still have to be shown beside it.
// Besides Command and Control these are the ones that made no difference to the text; the keypad
// modifier is dropped.
QString translateNativeKeyCodeToCharacter(Qt::KeyboardModifiers &remaining, int keyCode,
                                          Qt::KeyboardModifiers modifiers,
                                          const KeyboardLayout *layout)
{
    // Command and Control never take part in the translation.
    remaining = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    const Qt::KeyboardModifiers typing = modifiers & (Qt::ShiftModifier | Qt::AltModifier | Qt::GroupSwitchModifier);
    QString text = translateWith(layout, keyCode, typing);
    // A modifier that does not change the character stays to be shown.
    for (Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::AltModifier, Qt::GroupSwitchModifier}) {
        // Each held modifier is taken away alone and the key translated again. On the U.S. layout
        // Shift+Option+E types "´": without Shift it is still "´", so Shift remains, but without
        // Option it is "E", so Option is used up.
        if ((typing & m) && translateWith(layout, keyCode, typing & ~m) == text)
            remaining |= m;
    }
    // Added after the comparisons, which need the bare character. It keeps the keypad's "numpad1"
    // apart from the "1" of the top row.
    if (isNumpadKey(keyCode))
        text.prepend(QStringLiteral("numpad"));
    return text;
}

void nativeKeyCodeToStringRepresentation(QString &text, Qt::KeyboardModifiers &remaining,
                                         int keyCode, Qt::KeyboardModifiers modifiers,
                                         const KeyboardLayout *layout)
{
    const auto named = namedKeys().constFind(keyCode);
    if (named != namedKeys().cend()) {
        text = *named;
        // A name takes up no modifier, so they all stay to be shown.
        remaining = modifiers;
        return;
    }
    text = translateNativeKeyCodeToCharacter(remaining, keyCode, modifiers, layout);
}

void nativeKeyCodeToStringRepresentation(QString &text, Qt::KeyboardModifiers &remaining,
                                         int keyCode, Qt::KeyboardModifiers modifiers)
{
    TranslationState &s = state();
    // Held through the whole translation: it keeps the shared pointer from being replaced while
    // the raw layout pointer is in use.
    std::lock_guard<std::recursive_mutex> locker(s.mutex);
    nativeKeyCodeToStringRepresentation(text, remaining, keyCode, modifiers, s.layout.data());
}

QString nativeKeyCodeToStringRepresentation(unsigned keyCode)
{
    QString text;
    Qt::KeyboardModifiers remaining;
    nativeKeyCodeToStringRepresentation(text, remaining, int(keyCode), Qt::NoModifier);
    return text;
}

// The key is named as it types without modifiers, so Command, Shift and key 0 give "Cmd+Shift+a"
// on the U.S. layout, not "Cmd+A". The keypad and level-three modifiers are not written.
QString nativeKeyCodeAndModifiersToCanonicalRepresentation(unsigned keyCode,
                                                           Qt::KeyboardModifiers modifiers)
{
    static const struct { Qt::KeyboardModifier modifier; const char *word; } words[] = {
        {Qt::ControlModifier, "Cmd+"},
        {Qt::MetaModifier, "Ctrl+"},
        {Qt::AltModifier, "Option+"},
        {Qt::ShiftModifier, "Shift+"},
    };
    QString text;
    for (const auto &w : words) {
        if (modifiers & w.modifier)
            text += QLatin1String(w.word);
    }
    return text + nativeKeyCodeToStringRepresentation(keyCode);
}

// Reverses the canonical text by trying the codes 0 to 127 under the current layout. Several keys
// can bear the same name, hence a list, in ascending order; it is empty when none matches.
QList<int> nativeKeyCodesForCanonicalRepresentation(const QString &keystroke, Qt::KeyboardModifiers &modifiers)
{
    static const struct { const char *word; Qt::KeyboardModifier modifier; } words[] = {
        {"Cmd+", Qt::ControlModifier},
        {"Ctrl+", Qt::MetaModifier},
        {"Option+", Qt::AltModifier},
        {"Shift+", Qt::ShiftModifier},
    };
    modifiers = Qt::NoModifier;
    QString name = keystroke;
    // The prefixes are taken once each and in the order they are written above. "Shift+Cmd+a"
    // loses only "Shift+", and no key is called "Cmd+a".
    for (const auto &w : words) {
        const QLatin1String word(w.word);
        // The key's own name is never empty: "Cmd+" alone names no key.
        if (name.startsWith(word) && name.size() > word.size()) {
            modifiers |= w.modifier;
            name.remove(0, word.size());
        }
    }
    QList<int> keyCodes;
    for (unsigned keyCode = 0; keyCode < 128; ++keyCode) {
        if (nativeKeyCodeToStringRepresentation(keyCode) == name)
            keyCodes.append(int(keyCode));
    }
    return keyCodes;
}

// Maps a text to the simplest way of typing it, by translating each key code under each modifier
// set. "A" on the U.S. layout first enters with Shift and level three, then is replaced by Shift
// alone.
KeycodeMap constructKeycodeMap(const KeyboardLayout *layout)
{
    // The level-three sets first, as the Option ones: a way without either
    // beats them at an equal count.
    static const Qt::KeyboardModifiers sets[] = {
        Qt::ShiftModifier | Qt::GroupSwitchModifier, Qt::GroupSwitchModifier,
        Qt::ShiftModifier | Qt::AltModifier, Qt::AltModifier, Qt::ShiftModifier, Qt::NoModifier,
    };
    const Qt::KeyboardModifiers unwanted = Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier
        | Qt::GroupSwitchModifier;
    KeycodeMap map;
    for (int keyCode = 0; keyCode < 128; ++keyCode) {
        for (Qt::KeyboardModifiers set : sets) {
            QString text;
            Qt::KeyboardModifiers remaining;
            const auto named = namedKeys().constFind(keyCode);
            if (named != namedKeys().cend())
                text = *named;
            else
                text = translateNativeKeyCodeToCharacter(remaining, keyCode, set, layout);
            auto it = map.find(text);
            if (it == map.end()) {
                map.insert(text, {keyCode, set});
                continue;
            }
            const bool fewer = modifierCount(set) < modifierCount(it->modifiers);
            // Decides between equal counts. On the German layout "'" is first found as Option with
            // key 24; Shift with key 42 also needs one modifier, but replaces it because Shift is
            // not unwanted. On any other tie the way found first stays.
            const bool plainer = (it->modifiers & unwanted) && !(set & unwanted);
            if (fewer || plainer)
                *it = {keyCode, set};
        }
    }
    return map;
}

void stringRepresentationToNativeKeyCode(int &keyCode, Qt::KeyboardModifiers &modifiers,
                                         const QString &keyText)
{
    TranslationState &s = state();
    std::lock_guard<std::recursive_mutex> locker(s.mutex);
    // Set before the lookups, so both early returns report failure as -1 with no modifiers.
    keyCode = -1;
    modifiers = Qt::NoModifier;
    const auto map = s.keycodeMaps.constFind(s.layoutIdentifier);
    // The identifier and its map are stored under one lock, so this happens only before the first
    // layout has been loaded.
    if (map == s.keycodeMaps.cend()) {
        qWarning() << "Error: have not constructed keycode map for keyboard layout:" << s.layoutIdentifier;
        return;
    }
    const auto found = map->constFind(keyText);
    if (found == map->cend()) {
        qWarning() << "Warning: the string" << keyText << "cannot be typed with the keyboard layout:"
                   << s.layoutIdentifier;
        return;
    }
    keyCode = found->keyCode;
    modifiers = found->modifiers;
}

// Answers from the value stored at the last layout change, without asking the backend; 0 before
// the first.
qint64 getCurrentKeyboardType()
{
    TranslationState &s = state();
    std::lock_guard<std::recursive_mutex> locker(s.mutex);
    return s.keyboardType;
}
