// Macros typed into a real window: one cancelled by the real Escape key
// (the engine reads the held key from the X server), one typing the third
// level of a German layout.

#include "x11executiontest.h"
#include "x11layoutswitch.h"
#include "x11testsupport.h"

#include <QLineEdit>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

class X11MacroTest : public X11ExecutionTest
{
protected:
    // The user's own key, from another client of the server.
    static void userPressesKey(int keyCode, bool down)
    {
        Display *display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        XTestFakeKeyEvent(display, unsigned(X11Desktop::x11KeyCodeForNativeKeyCode(keyCode)), down, CurrentTime);
        XSync(display, False);
        XCloseDisplay(display);
    }
};

TEST_F(X11MacroTest, MacroTypesIntoTheFocusedWindowUntilTheUserPressesEscape)
{
    QLineEdit edit;
    edit.setGeometry(200, 200, 300, 40);
    edit.show();
    edit.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return edit.hasFocus(); }));
    x11.postEvent([&] {
        PostedEvent move;
        move.type = kCGEventMouseMoved;
        move.location = edit.geometry().center();
        return move;
    }());

    NWMacroAction *macro = addMacro(QStringLiteral("Long"), {keystrokes(QStringLiteral("Shift+a")),
                                                            keystrokes(QStringLiteral("b")), pause(60000),
                                                            keystrokes(QStringLiteral("c"))});
    const int id = start(macro);
    ASSERT_TRUE(waitUntil([&] { return edit.text() == QLatin1String("Ab"); })) << qPrintable(edit.text());
    EXPECT_EQ(endOf(id), -1) << "still pausing";
    userPressesKey(53, true);
    const int status = finish(id);
    userPressesKey(53, false);
    EXPECT_EQ(status, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(edit.text(), QLatin1String("Ab"));
}

// A macro recorded on a German layout types its characters back, those of
// the third level through the layout's AltGr key, into a real window; the
// key is let go afterwards.
TEST_F(X11MacroTest, MacroTypesTheThirdLevelOfTheLayoutThroughAltGr)
{
    X11LayoutSwitch german(QStringLiteral("de"), QStringLiteral("y"));
    ASSERT_TRUE(german.isSet());
    QLineEdit edit;
    edit.setGeometry(200, 200, 300, 40);
    edit.show();
    edit.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return edit.hasFocus(); }));

    NWMacroAction *macro = addMacro(QStringLiteral("Typed"), {keystrokes(QStringLiteral("a @ b € z { \\ | ~ Shift+q Ω "))});
    const int id = start(macro);
    EXPECT_EQ(finish(id), 1);
    const QString typed = QStringLiteral("a@b€z{\\|~QΩ");
    EXPECT_TRUE(waitUntil([&] { return edit.text() == typed; })) << qPrintable(edit.text());
    EXPECT_EQ(x11.modifierFlags() & (kEventFlagMaskLevelThree | kCGEventFlagMaskShift), 0u);

    // The user's AltGr (in the right Alt key's place) held meanwhile serves
    // the macro's character, and stays the user's.
    edit.clear();
    userPressesKey(61, true);
    EXPECT_EQ(finish(start(addMacro(QStringLiteral("Held"), {keystrokes(QStringLiteral("@ Ω "))}))), 1);
    const QString typedWhileHeld = QStringLiteral("@Ω");
    EXPECT_TRUE(waitUntil([&] { return edit.text() == typedWhileHeld; })) << qPrintable(edit.text());
    EXPECT_TRUE(x11.keyIsDown(61));
    userPressesKey(61, false);
}

} // namespace
