#include "desktoptest.h"
#include "onscreenkeyboards.h"

#include <gtest/gtest.h>

namespace {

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

constexpr int allFunctions = PlatformBackend::KeyboardIsEnabledFunction | PlatformBackend::KeyboardSetEnabledFunction
                             | PlatformBackend::KeyboardStartStopFunction;

} // namespace

TEST_F(OnScreenKeyboardTest, AccessibilityKeyboardThroughTheUniversalAccessFunctions)
{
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
    toggleOnScreenKeyboard(7);
    EXPECT_FALSE(desktop.universalAccess().keyboardEnabled);
    desktop.setAccessibilityTrusted(false);
    desktop.setAccessibilityAPIEnabled(false);
    toggleOnScreenKeyboard(2);
    EXPECT_FALSE(desktop.universalAccess().keyboardEnabled);
    EXPECT_TRUE(log.contains("Error: Accessibility must be enabled to use the Toggle On Screen Keyboard action."));
}
