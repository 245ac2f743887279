#include "platform.h"

#include <qtprinters.h>

#include <gtest/gtest.h>

TEST(KeystrokeNames, StoredWordsAreShownWithTheKeysOfThisKeyboard)
{
    struct Case { const char *stored; const char *shown; };
    const Case cases[] = {
        {"Cmd+Option+w", "Ctrl+Alt+w"},
        {"Cmd+Ctrl+Option+Shift+a", "Ctrl+Super+Alt+Shift+a"},
        {"Command+Control+Option+Shift+[12] pause=250 Return ", "Ctrl+Super+Alt+Shift+[12] pause=250 Return "},
        {"ctrl+c  alt+option+x", "Super+c  Alt+Alt+x"},   // any case, blanks kept
        {"super+F5", "Ctrl+F5"},
        {"Cmd++", "Ctrl++"},            // Cmd with the key "+"
        {"Cmd+", "Cmd+"},               // no key: the word is the key
        {"Shift+Option", "Shift+Option"},
        {"Meta+a", "Meta+a"},           // no stored modifier word
        {"numpad+ a+b", "numpad+ a+b"},
        {"", ""},
        // Keys stored under the other system's names, bare or by position.
        {"Cmd+Help Clear Option+[Help] [Clear] Helpful", "Ctrl+Ins NumLock Alt+[Ins] [NumLock] Helpful"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(keystrokeTextForDisplay(QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown));
    }
}

// A single keystroke names its letter as the key shows it; sequences keep
// what they type, where a capital is another character.
TEST(KeystrokeNames, ASingleKeystrokeShowsItsLetterInUpperCase)
{
    struct Case { const char *stored; const char *shown; };
    const Case cases[] = {
        {"Cmd+Option+y", "Ctrl+Alt+Y"},
        {"Cmd+Ctrl+M", "Ctrl+Super+M"},
        {"Shift+\xc3\xa9", "Shift+\xc3\x89"},   // é
        {"Cmd+\xc3\x9f", "Ctrl+\xc3\x9f"},     // ß has no one-letter capital
        {"Cmd++", "Ctrl++"},
        {"Cmd+numpad+", "Ctrl+numpad+"},
        {"Option+Help", "Alt+Ins"},
        {"F5", "F5"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(singleKeystrokeTextForDisplay(QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown));
    }
    EXPECT_EQ(keystrokeTextForDisplay(QStringLiteral("Command+y a")), QStringLiteral("Ctrl+y a"));
}

TEST(KeystrokeNames, ShownWordsGoBackToTheStoredForm)
{
    struct Case { const char *shown; const char *stored; };
    const Case cases[] = {
        {"Ctrl+Alt+w", "Command+Option+w"},
        {"Ctrl+Super+Alt+Shift+[12] pause=250 ", "Command+Control+Option+Shift+[12] pause=250 "},
        {"control+c meta+v super+x", "Command+c Control+v Control+x"},
        {"Cmd+Option+a", "Command+Option+a"},   // the words of another system
        {"Ctrl++", "Command++"},
        {"Alt+", "Alt+"},
        {"pause=100", "pause=100"},
        {"Ctrl+Ins NumLock [Ins]", "Command+Help Clear [Help]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(keystrokeTextFromDisplay(QString::fromUtf8(c.shown)), QString::fromUtf8(c.stored));
    }
    // Shown and read back, every stored word names the same modifier again.
    for (const char *stored : {"Cmd+Ctrl+Option+Shift+a", "super+control+alt+b"}) {
        SCOPED_TRACE(stored);
        const QString back = keystrokeTextFromDisplay(keystrokeTextForDisplay(QString::fromUtf8(stored)));
        EXPECT_EQ(keystrokeTextForDisplay(back), keystrokeTextForDisplay(QString::fromUtf8(stored)));
    }
}
