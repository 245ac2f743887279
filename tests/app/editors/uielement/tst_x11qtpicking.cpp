// The picker on a real X server over the context menu of a Qt application
// (the accessible fixture, on the accessibility bus of a D-Bus session of the
// suite's own, with a window manager). Qt publishes no context menu in its
// tree, so no item of one can be recorded: picking a menu item there records
// nothing and says why.

#include "x11editorstest.h"

#include "atspitestsupport.h"

#include "x11userinput.h"

#include <X11/keysym.h>

namespace {

class QtPickerX11 : public OnX11Display<WithFixtureSession<UIElementEditorsTest>>
{
protected:
    void SetUp() override
    {
        OnX11Display::SetUp();
        ASSERT_NE(session, nullptr);
        ASSERT_FALSE(session->application().isNull());
    }
};

TEST_F(QtPickerX11, AnItemOfAQtContextMenuIsNotRecordedAndThePickSaysWhy)
{
    AccessibleFixtureProcess &fixture = session->fixture;
    makePicker();
    picker->setUiElementRole(QStringLiteral("menu item"));
    ASSERT_TRUE(fixture.command(QStringLiteral("contextmenu")));
    const QRect copy = fixture.geometry(QStringLiteral("Copy"));
    ASSERT_FALSE(copy.isEmpty());
    picker->form()->UIElementButton->click();
    ASSERT_TRUE(picker->isPicking());
    userMovesTo(centreOf(copy));
    userTypes(XK_F8);
    ASSERT_TRUE(waitUntil([&] { return !picker->isPicking(); })) << "the menu's key did not end the pick";
    EXPECT_EQ(target(), nullptr);
    EXPECT_EQ(history()->undoQueueSize(), 0);
    ASSERT_TRUE(waitUntil([&] { return dialogs.count() > 0; })) << "the pick ended without a word";
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Warning: No menu item was selected"));
    EXPECT_FALSE(fixture.lines().contains(QStringLiteral("triggered Copy")));
    userTypes(XK_Escape);
}

} // namespace
