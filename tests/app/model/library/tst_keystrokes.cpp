/*
 * Checks the conversion of keystroke text in three directions: text to a key code with modifiers,
 * the stored form to the form shown to the user, and the shown form back to the stored one. Tables
 * of cases feed one function at a time, with the text put in the trace so that a failure names its
 * row. The key for a character depends on the keyboard layout, so the last two tests select
 * another layout before they convert anything.
 */
#include "keyboardlayout.h"
#include "keystrokestrings.h"
#include "logcapture.h"
#include "simulateddesktopfixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Keystroke texts are read with the key maps of the current simulated layout.
class KeystrokeStrings : public SimulatedDesktopTest
{
};

struct ParseCase
{
    const char *text;
    int keyCode;
    Qt::KeyboardModifiers modifiers;
};

TEST_F(KeystrokeStrings, PositionKeys)
{
    // -1 stands for text that is not one whole bracketed number, but a negative number passes
    // through unchanged: "[-3]" gives -3. Refusing it is left to
    // keystrokeStringToKeycodeAndModifiers, which gives -1 for the same text.
    const struct { const char *text; int keyCode; } cases[] = {
        {"[12]", 12}, {"[0]", 0}, {"[-3]", -3}, {"[abc]", -1}, {"[12", -1}, {"12]", -1},
        {"[]", -1}, {"", -1}, {"a", -1}, {"[1]x", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(keycodeFromPositionKeyString(QString::fromUtf8(c.text)), c.keyCode);
    }
}

TEST_F(KeystrokeStrings, ParsesModifierWordsAndKeys)
{
    // Modifier words match without regard to case, and two words can mean the same modifier:
    // "alt+option+x" sets Alt and leaves "x", key 7. Command and super become ControlModifier,
    // while ctrl and control become MetaModifier.
    const ParseCase cases[] = {
        {"Shift+Command+a", 0, Qt::ShiftModifier | Qt::ControlModifier},
        {"COMMAND+a", 0, Qt::ControlModifier},
        {"super+a", 0, Qt::ControlModifier},
        {"ctrl+option+[12]", 12, Qt::MetaModifier | Qt::AltModifier},
        {"control+[12]", 12, Qt::MetaModifier},
        {"alt+option+x", 7, Qt::AltModifier},
        {"Return", 36, Qt::NoModifier},
        // A word in the middle is removed too; the rest is looked up as is.
        {"ashift+", 0, Qt::ShiftModifier},
        // The layout adds what typing the character needs.
        {"A", 0, Qt::ShiftModifier},
        {"command+?", 44, Qt::ControlModifier | Qt::ShiftModifier},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects either start value, so an output left unwritten, or flags merely added to
        // it, makes the test fail.
        int keyCode = -5;
        Qt::KeyboardModifiers modifiers = Qt::KeypadModifier;
        keystrokeStringToKeycodeAndModifiers(keyCode, modifiers, QString::fromUtf8(c.text));
        EXPECT_EQ(keyCode, c.keyCode);
        EXPECT_EQ(modifiers, c.modifiers);
    }
}

TEST_F(KeystrokeStrings, UntypableTextGivesMinusOneWithAWarning)
{
    for (const char *text : {"", "[-3]", "shift+nosuchkey"}) {
        SCOPED_TRACE(text);
        // A new capture for each text, so that a warning from an earlier row can't satisfy a later
        // one.
        LogCapture log;
        int keyCode = 0;
        Qt::KeyboardModifiers modifiers;
        keystrokeStringToKeycodeAndModifiers(keyCode, modifiers, QString::fromUtf8(text));
        EXPECT_EQ(keyCode, -1);
        EXPECT_FALSE(log.messages().isEmpty());
    }
}

TEST_F(KeystrokeStrings, DisplayFormNamesPositionKeysAndThisKeyboardsModifiers)
{
    // Runs of spaces shrink to one and each part ends with a space, while blank input gives an
    // empty text. The words "meta" and "cmd", and a bracket without a number like "[abc]", pass
    // through unchanged.
    const struct { const char *sequence; const char *display; } cases[] = {
        {"Command+[0] pause=200 ", "Ctrl+[a] pause=200 "},
        {"", ""},
        {"   ", ""},
        {"ctrl+Shift+[36]", "Super+Shift+[Return] "},
        {"meta+cmd+[122] x  y", "meta+cmd+[F1] x y "},
        {"Option+Command+q", "Alt+Ctrl+q "},
        {"Shift+a [abc]", "Shift+a [abc] "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sequence);
        EXPECT_EQ(convertKeystrokeToDisplayKeystroke(QString::fromUtf8(c.sequence)), QString::fromUtf8(c.display));
    }
}

TEST_F(KeystrokeStrings, TheShownFormGivesBackTheSequence)
{
    const struct { const char *display; const char *sequence; } cases[] = {
        {"Ctrl+[a] pause=200 ", "Command+[0] pause=200 "},
        {"", ""},
        {"super+Shift+[Return] x  y", "Control+Shift+[36] x y "},
        {"Ctrl+Alt+w", "Command+Option+w "},
        {"[[] [] ]", "[33] [] ] "},            // the key named "[", and no position keys
        {"Shift+[nokey] ", nullptr},            // a name no key has
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.display);
        const QString sequence = convertDisplayKeystrokeToKeystroke(QString::fromUtf8(c.display));
        // A null result means failure. It has to be tested with isNull, because QString compares a
        // null string equal to an empty one, which is what empty input is expected to give.
        if (!c.sequence) {
            EXPECT_TRUE(sequence.isNull());
            continue;
        }
        EXPECT_EQ(sequence, QString::fromUtf8(c.sequence));
    }
}

TEST_F(KeystrokeStrings, FollowsTheCurrentKeyboardLayout)
{
    desktop.selectKeyboardLayout(KeyboardLayout::germanIdentifier);
    // Lets anything posted by the layout change be handled before the look-ups below.
    QCoreApplication::processEvents();

    int keyCode = -1;
    Qt::KeyboardModifiers modifiers;
    keystrokeStringToKeycodeAndModifiers(keyCode, modifiers, QStringLiteral("Shift+y"));

    EXPECT_EQ(keyCode, 6); // the German layout types "y" with the key of the U.S. "z"
    EXPECT_EQ(modifiers, Qt::ShiftModifier);
    EXPECT_EQ(convertKeystrokeToDisplayKeystroke(QStringLiteral("[6]")), QStringLiteral("[y] "));
}

// A character of a layout's third level is typed with its key and the
// level-three key, beside the modifier words.
TEST_F(KeystrokeStrings, ThirdLevelCharactersTakeTheLevelThreeKey)
{
    desktop.selectKeyboardLayout(KeyboardLayout::x11GermanIdentifier);
    QCoreApplication::processEvents();
    // Key 12 gives "q" alone and "@" with the level-three key, so GroupSwitchModifier is added to
    // whatever the words already set.
    const ParseCase cases[] = {
        {"@", 12, Qt::GroupSwitchModifier},
        {"Command+@", 12, Qt::ControlModifier | Qt::GroupSwitchModifier},
        {"Shift+\xe2\x82\xac", 14, Qt::ShiftModifier | Qt::GroupSwitchModifier},   // €
        {"q", 12, Qt::NoModifier},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        int keyCode = -1;
        Qt::KeyboardModifiers modifiers;
        keystrokeStringToKeycodeAndModifiers(keyCode, modifiers, QString::fromUtf8(c.text));
        EXPECT_EQ(keyCode, c.keyCode);
        EXPECT_EQ(modifiers, c.modifiers);
    }
}

} // namespace
