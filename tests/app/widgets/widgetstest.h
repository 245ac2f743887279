#pragma once

// The fixtures of the toolkit's tests. Keystroke interception's thread and
// its taps are made once per process, on one simulated desktop that every
// test of this executable uses; the injector types into its event stream.

#include "eventfiltering.h"
#include "keystrokeinjector.h"
#include "platform.h"
#include "simulateddesktop.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

class WidgetsTest : public ::testing::Test
{
protected:
    static SimulatedDesktop &sharedDesktop()
    {
        // Never destroyed: the interception thread keeps its taps on it.
        static SimulatedDesktop *desktop = new SimulatedDesktop;
        return *desktop;
    }

    void SetUp() override
    {
        setPlatformBackend(&desktop);
        initializeKeycodeTranslation();
        QCoreApplication::processEvents();
        if (!eventFilteringIsRunning()) {
            ASSERT_TRUE(initializeEventFiltering());
        }
    }

    void TearDown() override
    {
        endInterceptingKeystrokes();
        deinitializeKeycodeTranslation();
        QCoreApplication::processEvents();
        setPlatformBackend(nullptr);
    }

    // Shows the window and makes it the active one, so that its widgets
    // take the keyboard focus.
    static void activate(QWidget *window)
    {
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    SimulatedDesktop &desktop = sharedDesktop();
    KeystrokeInjector keyboard{desktop};
};
