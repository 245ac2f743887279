// A macro typed into a real window, and cancelled by the real Escape key:
// the engine reads the held key from the X server.

#include "x11executiontest.h"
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

} // namespace
