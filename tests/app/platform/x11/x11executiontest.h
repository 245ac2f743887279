#pragma once

// Macro runs against the real display: the execution tests' fixture with
// the X11 backend installed, and the key-code translation following the
// display's keyboard layout, for each test, with the timings of a real
// desktop.

#include "executionfixture.h"
#include "x11desktop.h"

class X11ExecutionTest : public ExecutionTest
{
protected:
    void SetUp() override
    {
        ExecutionTest::SetUp();
        useRealDesktopTimings();
        ASSERT_TRUE(x11.isValid());
        deinitializeKeycodeTranslation();
        setPlatformBackend(&x11);
        initializeKeycodeTranslation();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        // Before the display's backend goes.
        endRuns();
        deinitializeKeycodeTranslation();
        setPlatformBackend(&desktop);
        initializeKeycodeTranslation();
        ExecutionTest::TearDown();
    }

    X11Desktop x11;
};
