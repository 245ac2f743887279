/*
 * Checks how native key codes with Qt modifiers become text and how text leads back to a key, on a
 * simulated desktop whose keyboard layout can be exchanged. Two helpers run tables of cases, one
 * for each direction; other tests look at the map of a single layout or at when layouts are
 * translated. The translation follows a layout change through a notification, so a new layout is
 * selected with switchLayout and not on the desktop alone. Tests that leave the US layout select
 * it again at the end, because others expect it without choosing it.
 */
#include "desktoptest.h"

#include "keyboardlayout.h"
#include "logcapture.h"

#include <QCoreApplication>
#include <QJsonDocument>

namespace {

// Text that is not valid JSON raises no error here: Qt returns a null document, whose object() is
// empty. A typing mistake in a test's layout therefore shows up later, as missing keys.
QSharedPointer<KeyboardLayout> layoutFromJson(const char *json)
{
    return KeyboardLayout::fromJson(QJsonDocument::fromJson(json).object());
}

// Makes a layout current and lets the change notification arrive.
void switchLayout(SimulatedDesktop &desktop, const QString &identifier)
{
    desktop.selectKeyboardLayout(identifier);
    QCoreApplication::processEvents();
}

// What a key types with modifiers, and the modifiers left to show.
struct KeyTextCase { int keyCode; Qt::KeyboardModifiers mods; const char *text; Qt::KeyboardModifiers remaining; };

// The remaining modifiers are those the text does not already account for. Shift on key 0 gives
// "A" and is used up, while Shift on the space key alters nothing and is handed back.
void expectKeyTexts(std::initializer_list<KeyTextCase> cases)
{
    for (const KeyTextCase &c : cases) {
        SCOPED_TRACE(c.text);
        QString text;
        Qt::KeyboardModifiers remaining;
        nativeKeyCodeToStringRepresentation(text, remaining, c.keyCode, c.mods);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        EXPECT_EQ(remaining, c.remaining);
    }
}

// The key and modifiers that type a text.
struct TypedCase { const char *text; int keyCode; Qt::KeyboardModifiers mods; };

void expectTypedBy(std::initializer_list<TypedCase> cases)
{
    for (const TypedCase &c : cases) {
        SCOPED_TRACE(c.text);
        // Neither 99 nor Control is expected by a case, so the lookup has to write both results,
        // also when it fails and must give -1 with no modifiers.
        int keyCode = 99;
        Qt::KeyboardModifiers mods = Qt::ControlModifier;
        stringRepresentationToNativeKeyCode(keyCode, mods, QString::fromUtf8(c.text));
        EXPECT_EQ(keyCode, c.keyCode);
        EXPECT_EQ(mods, c.mods);
    }
}

} // namespace

using KeycodesTest = DesktopTest;

TEST_F(KeycodesTest, KeyTextWithRemainingModifiersUnderUS)
{
    // Shift and Option are judged separately. On key 50 Option is used up by "`" and Shift stays,
    // on key 10 Shift is used up by "±" and Option stays. Control and Meta are handed back in
    // these cases even when a character is typed.
    expectKeyTexts({
        {0, Qt::ShiftModifier, "A", Qt::NoModifier},
        {0, Qt::ShiftModifier | Qt::ControlModifier, "A", Qt::ControlModifier},
        {49, Qt::ShiftModifier, "Space", Qt::ShiftModifier},
        {0, Qt::AltModifier, "å", Qt::NoModifier},
        {0x53, Qt::ShiftModifier, "numpad1", Qt::ShiftModifier},   // Shift changes nothing on the keypad
        {50, Qt::AltModifier | Qt::ShiftModifier, "`", Qt::ShiftModifier},
        {10, Qt::AltModifier | Qt::ShiftModifier, "±", Qt::AltModifier},
        {0, Qt::MetaModifier, "a", Qt::MetaModifier},
    });
}

TEST_F(KeycodesTest, CanonicalText)
{
    struct Case { unsigned keyCode; Qt::KeyboardModifiers mods; const char *text; };
    // The canonical form names the key by what it types without modifiers and spells Shift out:
    // "Cmd+Shift+a", not "Cmd+A". Qt's Control is written Cmd and its Meta is written Ctrl, in the
    // fixed order Cmd, Ctrl, Option, Shift. The keypad modifier adds no word.
    const Case cases[] = {
        {0, Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier,
         "Cmd+Ctrl+Option+Shift+a"},
        {0, Qt::ControlModifier | Qt::ShiftModifier, "Cmd+Shift+a"},
        {36, Qt::NoModifier, "Return"},
        {0x53, Qt::KeypadModifier, "numpad1"},
        {96, Qt::ControlModifier | Qt::ShiftModifier, "Cmd+Shift+F5"},
        {49, Qt::AltModifier, "Option+Space"},
        {0x45, Qt::NoModifier, "numpad+"},
        {76, Qt::NoModifier, "Enter"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nativeKeyCodeAndModifiersToCanonicalRepresentation(c.keyCode, c.mods), c.text);
}

TEST_F(KeycodesTest, ReverseLookupUnderUS)
{
    LogCapture log;
    expectTypedBy({
        {"A", 0, Qt::ShiftModifier},
        {"a", 0, Qt::NoModifier},
        {"Return", 36, Qt::NoModifier},
        {"numpad1", 0x53, Qt::NoModifier},
        {"@", 19, Qt::ShiftModifier},
        {"å", 0, Qt::AltModifier},
        {"§", 10, Qt::NoModifier},      // also Option-6: no modifier wins
        {"±", 10, Qt::ShiftModifier},   // also Shift-Option-=
        {"", 52, Qt::NoModifier},       // lowest key code that types nothing
        {"€uro", -1, Qt::NoModifier},
    });
    // A text that no key types must be reported once, besides the -1 it returns. The captured
    // messages are printed if the count differs.
    EXPECT_EQ(log.messages().filter(QStringLiteral("\"€uro\" cannot be typed with the keyboard layout:")).size(), 1)
        << qPrintable(log.messages().join('\n'));
}

// An X11 layout: AltGr (Qt's group switch) types the third level, Alt
// changes nothing, and a key without a third level types its own character.
TEST_F(KeycodesTest, LevelThreeCharactersUnderAnX11Layout)
{
    switchLayout(desktop, KeyboardLayout::x11GermanIdentifier);
    const Qt::KeyboardModifiers altGr = Qt::GroupSwitchModifier;
    // AltGr counts as used up only where the third level has a character. Key 12 gives "@" and
    // keeps nothing, key 33 falls back to "ü" and hands AltGr back.
    expectKeyTexts({
        {12, altGr, "@", Qt::NoModifier},
        {12, altGr | Qt::ShiftModifier, "Ω", Qt::NoModifier},
        {12, altGr | Qt::AltModifier, "@", Qt::AltModifier},
        {14, altGr | Qt::ControlModifier, "€", Qt::ControlModifier},
        {12, Qt::AltModifier, "q", Qt::AltModifier},
        {33, altGr, "ü", altGr},    // a dead key there: nothing of its own
        {36, altGr, "Return", altGr},
    });
    // The canonical form ignores the third level: AltGr gets no word and the key is named "q", not
    // "@".
    EXPECT_EQ(nativeKeyCodeAndModifiersToCanonicalRepresentation(12, altGr | Qt::ControlModifier), "Cmd+q");
    expectTypedBy({
        {"@", 12, altGr}, {"€", 14, altGr}, {"{", 26, altGr}, {"\\", 27, altGr}, {"|", 10, altGr},
        {"~", 30, altGr}, {"Ω", 12, altGr | Qt::ShiftModifier}, {"q", 12, Qt::NoModifier},
        {"&", 22, Qt::ShiftModifier},   // also Shift+AltGr+k
    });
    switchLayout(desktop, KeyboardLayout::usIdentifier);
}

TEST_F(KeycodesTest, MapPrefersShiftOverOptionWhateverTheKeyCodes)
{
    // "x" is typed by AltGr on key 1, by Option on key 3 and by Shift on key
    // 9; "y" by Option on key 2 and by Shift on key 4. Neither is typed
    // without modifiers.
    desktop.addKeyboardLayout(layoutFromJson(R"({"id": "test.shiftOverOption", "keys": {
        "1": ["g", "h", "", "", "x", ""], "3": ["p", "q", "x", ""], "9": ["r", "x", "s", ""],
        "4": ["t", "y", "u", ""], "2": ["v", "w", "y", ""]}})"));
    // Taking keys in the order of their codes would find "x" on key 1 and "y" on key 2, so 9 and 4
    // show that the modifiers decide. Return is found on key 36 although the layout does not list
    // it.
    const KeycodeMap map = constructKeycodeMap(desktop.keyboardLayout("test.shiftOverOption").data());
    EXPECT_EQ(map.value("x").keyCode, 9);
    EXPECT_EQ(map.value("x").modifiers, Qt::ShiftModifier);
    EXPECT_EQ(map.value("y").keyCode, 4);
    EXPECT_EQ(map.value("y").modifiers, Qt::ShiftModifier);
    EXPECT_EQ(map.value("Return").keyCode, 36);
    EXPECT_EQ(map.value("Return").modifiers, Qt::NoModifier);
}

TEST_F(KeycodesTest, LayoutSwitchFollowsSystemAndReusesMaps)
{
    switchLayout(desktop, KeyboardLayout::germanIdentifier);
    EXPECT_EQ(nativeKeyCodeAndModifiersToCanonicalRepresentation(6, Qt::ControlModifier), "Cmd+y");
    int keyCode = -1;
    Qt::KeyboardModifiers mods;
    stringRepresentationToNativeKeyCode(keyCode, mods, "z");
    EXPECT_EQ(keyCode, 16);

    // A layout met for the first time is translated once, never again.
    desktop.addKeyboardLayout(layoutFromJson(R"({"id": "test.switchBack", "keys": {"0": ["q","Q","",""]}})"));
    // Held for the whole test so that the translation counter of this layout can be read again
    // after switching away and back.
    const auto fresh = desktop.keyboardLayout("test.switchBack");
    switchLayout(desktop, "test.switchBack");
    const int built = fresh->translationCount();
    // Without this check the comparison below would also succeed if the layout were never
    // translated, as 0 equals 0.
    EXPECT_GT(built, 0);
    // The count was taken before this lookup, so the final comparison also shows that looking up a
    // text translates nothing anew.
    stringRepresentationToNativeKeyCode(keyCode, mods, "Q");
    EXPECT_EQ(keyCode, 0);
    EXPECT_EQ(mods, Qt::ShiftModifier);
    switchLayout(desktop, KeyboardLayout::usIdentifier);
    switchLayout(desktop, "test.switchBack");
    EXPECT_EQ(fresh->translationCount(), built);
    switchLayout(desktop, KeyboardLayout::usIdentifier);
}

TEST_F(KeycodesTest, LayoutWithoutUnicodeDataFallsBackToAsciiCapable)
{
    desktop.addKeyboardLayout(layoutFromJson(R"({"id": "test.inputMethod", "unicode": false, "keys": {}})"));
    switchLayout(desktop, "test.inputMethod");
    // The layout has no characters of its own, yet key 0 still types "a", taken from another
    // layout.
    EXPECT_EQ(nativeKeyCodeToStringRepresentation(0), "a");
    switchLayout(desktop, KeyboardLayout::usIdentifier);
}

TEST_F(KeycodesTest, KeyboardTypeSampledAtLayoutChange)
{
    desktop.setKeyboardType(43);
    // Setting the type alone has no effect yet. Selecting a layout makes it count, even when that
    // layout is US, which is current already.
    EXPECT_EQ(getCurrentKeyboardType(), 40);
    switchLayout(desktop, KeyboardLayout::usIdentifier);
    EXPECT_EQ(getCurrentKeyboardType(), 43);
    // The old type needs a layout change as well, or later tests would still read 43.
    desktop.setKeyboardType(40);
    switchLayout(desktop, KeyboardLayout::usIdentifier);
}

TEST_F(KeycodesTest, AfterDeinitialisingLayoutChangesAreNotFollowed)
{
    deinitializeKeycodeTranslation();
    switchLayout(desktop, KeyboardLayout::germanIdentifier);
    EXPECT_EQ(nativeKeyCodeToStringRepresentation(6), "z");
    // Initialising reads the layout that is current by then, so key 6 turns from "z" to "y"
    // without another switch. It must come before the return to US, which would otherwise go
    // unnoticed.
    initializeKeycodeTranslation();
    EXPECT_EQ(nativeKeyCodeToStringRepresentation(6), "y");
    switchLayout(desktop, KeyboardLayout::usIdentifier);
}

TEST(KeycodeTables, NumpadKeysAndX11KeySyms)
{
    // Counts over all codes of one byte, so a key wrongly added to the keypad or dropped from it
    // changes the sum.
    int numpad = 0;
    for (int k = 0; k < 256; ++k)
        numpad += isNumpadKey(k) ? 1 : 0;
    EXPECT_EQ(numpad, 18);

    // Upper and lower case symbols of a letter lead to the same key, as 'k' and 'K' both give 40.
    // A symbol without a key gives -1.
    const struct { quint32 sym; int code; } cases[] = {
        {'k', 40}, {'K', 40}, {'a', 0}, {0xff0d, 36}, {0xff1b, 53}, {0xffbe, 122}, {0xffc1, 118},
        {0xffb1, 0x53}, {0xff8d, 76}, {0xffe3, 55}, {0xffeb, 59}, {0xffe9, 58}, {0xff52, 126},
        {0x1234567, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(nativeKeyCodeForX11KeySym(c.sym), c.code) << std::hex << c.sym;
}
