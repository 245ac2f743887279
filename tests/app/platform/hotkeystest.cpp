/*
 * Checks how a key sequence becomes a native key code and modifier mask, and how a
 * QxtGlobalShortcut registers, fires and releases its hot key. Modifiers map without a desktop,
 * while key codes also depend on the selected keyboard layout and need the fixture. Registration
 * is judged from the desktop's side, by the hot keys it holds and by simulated presses, and
 * refusals are counted in the captured log.
 */
#include "desktoptest.h"
#include "keyboardlayout.h"
#include "qxtglobalshortcut.h"

#include <QCoreApplication>
#include <QSignalSpy>

namespace {

using HotKeysTest = DesktopTest;

TEST(GlobalShortcutTables, ModifiersMapBitByBit)
{
    const struct
    {
        Qt::KeyboardModifiers qt;
        // On macOS Qt's ControlModifier stands for Command and MetaModifier for Control, hence
        // 0x0100 and 0x1000. Combined modifiers are joined bit by bit: 0x0200 + 0x0100 + 0x1000 =
        // 0x1300.
        quint32 native;
    } rows[] = {
        {Qt::ShiftModifier, 0x0200},   {Qt::ControlModifier, 0x0100}, {Qt::AltModifier, 0x0800},
        {Qt::MetaModifier, 0x1000},    {Qt::KeypadModifier, 0x10000},
        {Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier, 0x1300},
        {Qt::NoModifier, 0},
    };
    for (const auto &row : rows)
        EXPECT_EQ(QxtGlobalShortcut::nativeModifiers(row.qt), row.native) << row.native;
}

TEST_F(HotKeysTest, KeysMapThroughTheTablesAndTheLayout)
{
    const struct
    {
        Qt::Key key;
        bool keypad;
        // The keypad flag picks between two keys with the same label: 1 is 83 on the keypad and 18
        // in the main row. Keypad codes have gaps, as 90 belongs to F20.
        quint32 code;
    } rows[] = {
        {Qt::Key_Space, false, 49},  {Qt::Key_Return, true, 36}, {Qt::Key_F20, false, 90},
        {Qt::Key_Help, false, 114},  {Qt::Key_VolumeUp, false, 72},
        {Qt::Key_1, true, 83},       {Qt::Key_8, true, 91},      {Qt::Key_9, true, 92},
        {Qt::Key_Clear, true, 71},   {Qt::Key_Asterisk, true, 67},
        {Qt::Key_1, false, 18},      // the layout's key for "1"
        {Qt::Key_A, false, 0},       // "A" is Shift and key 0 on a U.S. layout
        {Qt::Key_K, false, 40},
    };
    for (const auto &row : rows)
        EXPECT_EQ(QxtGlobalShortcut::nativeKeycode(row.key, row.keypad), row.code) << row.key;
}

TEST_F(HotKeysTest, KeypadOneRegistersTheKeypadCodeWithNumLock)
{
    QxtGlobalShortcut keypad(QKeySequence(Qt::KeypadModifier | Qt::Key_1));
    QxtGlobalShortcut plain(QKeySequence(Qt::Key_1));
    const auto held = desktop.registeredHotKeys();
    // Each entry pairs the key code with the native modifiers, so both shortcuts can be held at
    // once although they share a digit.
    EXPECT_TRUE(held.contains(qMakePair(83u, 0x10000u)));
    EXPECT_TRUE(held.contains(qMakePair(18u, 0u)));
    EXPECT_EQ(keypad.shortcut(), QKeySequence(Qt::KeypadModifier | Qt::Key_1));
}

TEST_F(HotKeysTest, PressingFiresOnlyWhileEnabledAndTheKeyStaysTaken)
{
    QxtGlobalShortcut shortcut(QKeySequence(Qt::ControlModifier | Qt::Key_K));
    QSignalSpy fired(&shortcut, &QxtGlobalShortcut::activated);
    EXPECT_TRUE(desktop.pressHotKey(40, 0x0100));
    EXPECT_EQ(fired.count(), 1);

    // Disabling only silences the signal. The registration stays, so the press below is still
    // taken but not reported.
    shortcut.setDisabled(true);
    EXPECT_TRUE(desktop.pressHotKey(40, 0x0100));   // still taken system-wide
    EXPECT_EQ(fired.count(), 1);
    shortcut.setEnabled(true);
    EXPECT_TRUE(desktop.pressHotKey(40, 0x0100));
    EXPECT_EQ(fired.count(), 2);
}

TEST_F(HotKeysTest, IdsAreNeverReused)
{
    // The counter goes on across objects and tests, so the test compares with its value at the
    // start.
    const quint32 before = QxtGlobalShortcut::lastHotKeyId();
    QxtGlobalShortcut shortcut;
    EXPECT_TRUE(shortcut.setShortcut(QKeySequence(Qt::Key_F5)));
    EXPECT_EQ(QxtGlobalShortcut::lastHotKeyId(), before + 1);
    EXPECT_TRUE(shortcut.setShortcut(QKeySequence(Qt::Key_F5)));   // unregisters, registers again
    EXPECT_EQ(QxtGlobalShortcut::lastHotKeyId(), before + 2);
    // Two ids were used, but the first registration was released before the second was made.
    EXPECT_EQ(desktop.registeredHotKeys().size(), 1);
}

TEST_F(HotKeysTest, ARefusedCombinationKeepsItsSequenceAndWarnsWhenReleased)
{
    LogCapture log;
    desktop.reserveHotKey(122, 0);   // F1, held by another application
    {
        // The inner scope destroys the shortcuts before the log is read, because the unregister
        // warnings come from their release.
        QxtGlobalShortcut first(QKeySequence(Qt::Key_F2));
        QxtGlobalShortcut second;
        EXPECT_FALSE(second.setShortcut(QKeySequence(Qt::Key_F2)));
        EXPECT_EQ(second.shortcut(), QKeySequence(Qt::Key_F2));
        QxtGlobalShortcut refused;
        EXPECT_FALSE(refused.setShortcut(QKeySequence(Qt::Key_F1)));
    }
    // The two refusals are the second F2, already held by the first object, and the reserved F1.
    EXPECT_EQ(countContaining(log, "QxtGlobalShortcut failed to register:"), 2);
    // A refused shortcut keeps its sequence and so still tries to release it, which fails. The
    // first object releases F2 without a warning.
    EXPECT_EQ(countContaining(log, "QxtGlobalShortcut failed to unregister:"), 2);
    EXPECT_TRUE(desktop.registeredHotKeys().isEmpty());
}

TEST_F(HotKeysTest, ALayoutSwitchDoesNotKeepTheKeyOrTheObjectAfterRelease)
{
    LogCapture log;
    {
        QxtGlobalShortcut shortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Z));   // key 6 on U.S.
        desktop.selectKeyboardLayout(KeyboardLayout::germanIdentifier);              // "z" is key 16 there
        // Lets the program handle the layout change before the key is looked up again.
        QCoreApplication::processEvents();
        EXPECT_EQ(QxtGlobalShortcut::nativeKeycode(Qt::Key_Z, false), 16u);
    }
    EXPECT_TRUE(desktop.registeredHotKeys().isEmpty());
    // The hot key was registered with code 6, but a lookup now gives 16. Releasing by a fresh
    // lookup would miss it and leave key 6 taken.
    EXPECT_FALSE(desktop.pressHotKey(6, 0x0100));
    EXPECT_EQ(countContaining(log, "QxtGlobalShortcut failed to unregister:"), 0);
    desktop.selectKeyboardLayout(KeyboardLayout::usIdentifier);
}

TEST_F(HotKeysTest, AnObjectWithoutSequenceHasTheEmptyOne)
{
    QxtGlobalShortcut shortcut;
    EXPECT_TRUE(shortcut.shortcut().isEmpty());
    EXPECT_TRUE(shortcut.isEnabled());
}

} // namespace
