#include "keystrokelayoutservices.h"
#include "keystrokestrings.h"
#include "logcapture.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase
{
    const char *text;
    int keyCode;
    Qt::KeyboardModifiers modifiers;
};

TEST(KeystrokeStrings, PositionKeys)
{
    const struct { const char *text; int keyCode; } cases[] = {
        {"[12]", 12}, {"[0]", 0}, {"[-3]", -3}, {"[abc]", -1}, {"[12", -1}, {"12]", -1},
        {"[]", -1}, {"", -1}, {"a", -1}, {"[1]x", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(keycodeFromPositionKeyString(QString::fromUtf8(c.text)), c.keyCode);
    }
}

TEST(KeystrokeStrings, ParsesModifierWordsAndKeys)
{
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
        int keyCode = -5;
        Qt::KeyboardModifiers modifiers = Qt::KeypadModifier;
        keystrokeStringToKeycodeAndModifiers(keyCode, modifiers, QString::fromUtf8(c.text));
        EXPECT_EQ(keyCode, c.keyCode);
        EXPECT_EQ(modifiers, c.modifiers);
    }
}

TEST(KeystrokeStrings, UntypableTextGivesMinusOneWithAWarning)
{
    for (const char *text : {"", "[-3]", "shift+nosuchkey"}) {
        SCOPED_TRACE(text);
        LogCapture log;
        int keyCode = 0;
        Qt::KeyboardModifiers modifiers;
        keystrokeStringToKeycodeAndModifiers(keyCode, modifiers, QString::fromUtf8(text));
        EXPECT_EQ(keyCode, -1);
        EXPECT_FALSE(log.messages().isEmpty());
    }
}

TEST(KeystrokeStrings, DisplayFormNamesPositionKeys)
{
    const struct { const char *sequence; const char *display; } cases[] = {
        {"Command+[0] pause=200 ", "Command+[a] pause=200 "},
        {"", ""},
        {"   ", ""},
        {"ctrl+Shift+[36]", "ctrl+Shift+[Return] "},
        {"meta+cmd+[122] x  y", "meta+cmd+[F1] x y "},
        {"Shift+a [abc]", "Shift+a [abc] "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sequence);
        EXPECT_EQ(convertKeystrokeToDisplayKeystroke(QString::fromUtf8(c.sequence)), QString::fromUtf8(c.display));
    }
}

TEST(KeystrokeStrings, InstalledLayoutServicesReplaceTheBuiltInTable)
{
    KeystrokeLayoutServices services;
    services.nativeKeyCodeToStringRepresentation = [](unsigned keyCode) {
        return QStringLiteral("K%1").arg(keyCode);
    };
    services.stringRepresentationToNativeKeyCode = [](int &keyCode, Qt::KeyboardModifiers &modifiers,
                                                      const QString &text) {
        keyCode = text == QLatin1String("y") ? 6 : -1;
        modifiers = Qt::AltModifier;
    };
    installKeystrokeLayoutServices(services);

    int keyCode = -1;
    Qt::KeyboardModifiers modifiers;
    keystrokeStringToKeycodeAndModifiers(keyCode, modifiers, QStringLiteral("Shift+y"));
    const QString display = convertKeystrokeToDisplayKeystroke(QStringLiteral("[3]"));
    installKeystrokeLayoutServices({});

    EXPECT_EQ(keyCode, 6);
    EXPECT_EQ(modifiers, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(display, QStringLiteral("[K3] "));
    EXPECT_EQ(convertKeystrokeToDisplayKeystroke(QStringLiteral("[3]")), QStringLiteral("[f] "));
}

} // namespace
