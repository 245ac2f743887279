#pragma once

// The editors' tests on a real X server (run by the test's X11 runs under
// Xvfb): the X11 backend installed for each test, and the key-code
// translation following the display's keyboard layout.

#include "uielementeditorfixture.h"

#include "x11desktop.h"

#include <QGuiApplication>

#include <memory>

template <class Base>
class OnX11Display : public Base
{
protected:
    void SetUp() override
    {
        // Anywhere but on an X server it fails, never skips.
        ASSERT_TRUE(QGuiApplication::platformName() == QLatin1String("xcb")) << "needs an X server";
        Base::SetUp();
        x11 = std::make_unique<X11Desktop>();
        ASSERT_TRUE(x11->isValid());
        deinitializeKeycodeTranslation();
        setPlatformBackend(x11.get());
        initializeKeycodeTranslation();
    }

    void TearDown() override
    {
        Base::TearDown();
        deinitializeKeycodeTranslation();
        setPlatformBackend(this->desktop);
        initializeKeycodeTranslation();
        x11.reset();
    }

    std::unique_ptr<X11Desktop> x11;
};
