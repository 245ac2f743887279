#pragma once

// A fresh simulated desktop for each test, installed as the platform backend
// with key-code translation following it. Header only: usable by every test
// executable that links q_platform.

#include "platform.h"
#include "simulateddesktop.h"
#include "testdata.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

class SimulatedDesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setPlatformBackend(&desktop);
        initializeKeycodeTranslation();
        QCoreApplication::processEvents(); // the key maps are built on the main thread's queue
    }

    void TearDown() override
    {
        deinitializeKeycodeTranslation();
        QCoreApplication::processEvents();
        setPlatformBackend(nullptr);
    }

    // Loads a JSON desktop from tests/data (for example "platform/elements.json").
    void loadDesktop(const QString &relativePath)
    {
        QString error;
        ASSERT_TRUE(desktop.loadFixture(testDataPath(relativePath), &error)) << qPrintable(error);
    }

    SimulatedDesktop desktop;
};
