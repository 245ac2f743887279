/*
 * Checks what toggling an on-screen keyboard does to a simulated desktop. Type 1 stands for the
 * KeyUp application, which is launched at first and afterwards hidden and shown; type 2 is the
 * accessibility keyboard, reached through the Universal Access functions or through items of the
 * input menu. Which way is taken depends on the system version and on the functions the desktop
 * offers. Results are read back from the desktop's state, its records of launches and pressed
 * elements, and the captured log.
 */
#include "desktoptest.h"
#include "onscreenkeyboards.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Tests start with accessibility granted in both settings and with minor version 14, applied after
// the base class has set up. A test that needs a refusal or a later system overrides these values
// itself.
class OnScreenKeyboardTest : public DesktopTest
{
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        desktop.setAccessibilityTrusted(true);
        desktop.setAccessibilityAPIEnabled(true);
        desktop.setOsMinorVersion(14);
    }
};

// Cases take single functions out of this mask with & ~ to imitate a system that lacks them.
constexpr int allFunctions = PlatformBackend::KeyboardIsEnabledFunction | PlatformBackend::KeyboardSetEnabledFunction
                             | PlatformBackend::KeyboardStartStopFunction;

} // namespace

TEST_F(OnScreenKeyboardTest, AccessibilityKeyboardThroughTheUniversalAccessFunctions)
{
    // Without the query the present state is unknown and the toggle always asks for the keyboard
    // to be shown: it starts enabled and stays enabled, where the full set of functions would hide
    // it.
    const struct
    {
        const char *name;
        int functions;
        bool enabledBefore;
        int toggles;
        bool enabledAfter;
    } cases[] = {
        {"shows", allFunctions, false, 1, true},
        {"hides", allFunctions, true, 1, false},
        {"shows and hides", allFunctions, false, 2, false},
        {"without the query it only shows", allFunctions & ~PlatformBackend::KeyboardIsEnabledFunction, true, 1,
         true},
        {"without the setter nothing changes", allFunctions & ~PlatformBackend::KeyboardSetEnabledFunction, false, 1,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew and set as a whole, so that no state is carried over from the case before.
        SimulatedDesktop::UniversalAccess access;
        access.functions = c.functions;
        access.keyboardEnabled = c.enabledBefore;
        desktop.setUniversalAccess(access);
        LogCapture log;
        for (int i = 0; i < c.toggles; ++i)
            toggleOnScreenKeyboard(2);
        EXPECT_EQ(desktop.universalAccess().keyboardEnabled, c.enabledAfter);
    }
}

TEST_F(OnScreenKeyboardTest, NothingWithoutAccessibilityOrForUnknownTypes)
{
    SimulatedDesktop::UniversalAccess access;
    access.functions = allFunctions;
    desktop.setUniversalAccess(access);
    LogCapture log;
    // An unknown type is tried while everything else would permit a toggle, so the type alone
    // explains that nothing happens.
    toggleOnScreenKeyboard(7);
    EXPECT_FALSE(desktop.universalAccess().keyboardEnabled);
    // Now the type is valid and the functions are there, which leaves accessibility as the reason
    // for the refusal.
    desktop.setAccessibilityTrusted(false);
    desktop.setAccessibilityAPIEnabled(false);
    toggleOnScreenKeyboard(2);
    EXPECT_FALSE(desktop.universalAccess().keyboardEnabled);
    EXPECT_TRUE(log.contains("Error: Accessibility must be enabled to use the Toggle On Screen Keyboard action."));
}

TEST_F(OnScreenKeyboardTest, KeyUpIsFoundLaunchedHiddenAndShown)
{
    SimulatedDesktop::ApplicationBehaviour keyUp;
    // Gives the simulated application a hidden state, which the later toggles change.
    keyUp.elements = QJsonObject{{"attributes", QJsonObject{{"AXHidden", false}}}};
    desktop.setApplicationBehaviour(keyUpBundleIdentifier(), keyUp);
    // Counts launches from the desktop's record of services; the comparison adds 1 or 0 for each
    // entry.
    const auto launches = [this] {
        int count = 0;
        for (const SimulatedDesktop::ServiceRecord &record : desktop.serviceLog())
            count += record.service == QLatin1String("launch");
        return count;
    };
    LogCapture log;
    EXPECT_FALSE(KeyUpIsInstalled());
    toggleOnScreenKeyboard(1);
    EXPECT_EQ(log.messages(), QStringList{"Cannot find KeyUp.app"});
    EXPECT_EQ(launches(), 0);

    // From here on the application is found in the test data. The first toggle launches it, the
    // second hides it and the third shows it again, with the launch count staying at 1.
    desktop.setBundleRoot(testDataPath("platform/desktop"));
    EXPECT_TRUE(KeyUpIsInstalled());
    toggleOnScreenKeyboard(1);
    EXPECT_EQ(launches(), 1);
    EXPECT_TRUE(KeyUpIsVisible());
    toggleOnScreenKeyboard(1);
    EXPECT_FALSE(KeyUpIsVisible()) << "hidden";
    toggleOnScreenKeyboard(1);
    EXPECT_TRUE(KeyUpIsVisible()) << "shown again";
    EXPECT_EQ(launches(), 1) << "without a second launch";

    // With the application gone the next toggle has to launch it again, and this time the launch
    // is set to fail.
    desktop.terminateApplicationNow(applicationPidForBundleId(keyUpBundleIdentifier()));
    keyUp.failsToLaunch = true;
    desktop.setApplicationBehaviour(keyUpBundleIdentifier(), keyUp);
    log.clear();
    toggleOnScreenKeyboard(1);
    // Stops the test on a wrong count, since first() must not be called on an empty list.
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().first().startsWith("Cannot launch KeyUp.app. Error: "));
}

TEST_F(OnScreenKeyboardTest, AccessibilityKeyboardThroughTheInputMenu)
{
    const QString palette = QStringLiteral("com.apple.CharacterPaletteIM");
    const QString inputMenu = QStringLiteral("com.apple.TextInputMenu");
    const struct
    {
        const char *name;
        int minorVersion;
        bool withToggleItems;
        // The elements pressed, in order. Of the two named "first" and "last" only "last" is
        // pressed, before the item of the input menu.
        QStringList pressed;
        bool paletteEnabled;
        bool menuVisible;
        const char *logged;
    } cases[] = {
        {"Catalina enables the palette and hides the menu again", 15, true, {"last:AXPress", "inputItem:AXPress"},
         true, false, "Hiding input menu as it was previously hidden"},
        {"later systems show the input menu and leave it shown", 16, true, {"last:AXPress", "inputItem:AXPress"},
         false, true, "Showing the Input menu so we can toggle the Accessibility Keyboard..."},
        {"no keyboard item", 16, false, {}, false, true,
         "Error: failed to pick Keyboard Viewer menu item, keyboard menu does not include Keyboard Viewer item"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        loadFixture("inputmenu.json");
        desktop.setOsMinorVersion(c.minorVersion);
        // Identifiers that are merely similar, with a capital or a trailing blank, must not be
        // taken for the keyboard item: nothing is pressed and the error is logged.
        if (!c.withToggleItems) {
            desktop.setElementAttribute(QStringLiteral("first"), QStringLiteral("AXIdentifier"), "Toggle");
            desktop.setElementAttribute(QStringLiteral("last"), QStringLiteral("AXIdentifier"), "toggle ");
        }
        // Only the actions added by this toggle are compared, whatever was performed before.
        const int before = desktop.performedActions().size();
        LogCapture log;
        toggleOnScreenKeyboard(2);
        EXPECT_TRUE(log.contains("Toggling Accessibility Keyboard"));
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << qPrintable(log.messages().join('\n'));
        EXPECT_EQ(desktop.performedActions().mid(before), c.pressed);
        // Compared as an optional, so a desktop that does not know the palette fails the case even
        // where false is expected.
        EXPECT_EQ(desktop.inputSourceEnabled(palette), std::optional<bool>(c.paletteEnabled));
        EXPECT_EQ(desktop.systemPreference(inputMenu, QStringLiteral("visible")).toBool(), c.menuVisible);
        desktop.terminateApplicationNow(501);
    }
}
