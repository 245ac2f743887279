#pragma once

// What the AT-SPI tests share: finding elements in a tree, and a session of
// a window manager, a D-Bus session of the suite's own and the Qt fixture
// application in it.

#include "accessibility.h"
#include "accessiblefixtureprocess.h"
#include "platform.h"
#include "x11desktop.h"
#include "x11testsupport.h"
#include "xserver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The first element below `root` (breadth first) that `accept` takes.
inline UIElementRef findBelow(AXUIElementRef root, const std::function<bool(AXUIElementRef)> &accept)
{
    UIElementArray level{UIElementRef::retain(root)};
    for (int depth = 0; depth < 12 && !level.isEmpty(); ++depth) {
        UIElementArray next;
        for (const UIElementRef &element : qAsConst(level)) {
            if (accept(element.get()))
                return element;
            next += copyUIElementChildren(element.get());
        }
        level = next;
    }
    return {};
}

inline std::function<bool(AXUIElementRef)> withRoleAndTitle(const QString &role, const QString &title = QString())
{
    return [role, title](AXUIElementRef e) {
        return UIElementRole(e) == role && (title.isNull() || UIElementTitle(e) == title);
    };
}

inline QPoint centreOf(const QRect &r)
{
    return QPoint(r.x() + r.width() / 2, r.y() + r.height() / 2);
}

// A window manager, a D-Bus session of a suite's own and the fixture
// application in it.
struct FixtureSession
{
    WindowManager windowManager;
    DBusSession bus;
    AccessibleFixtureProcess fixture;

    static FixtureSession *start()
    {
        auto *session = new FixtureSession;
        QString error;
        const bool started = session->windowManager.start(&error) && session->bus.start(&error)
            && session->fixture.start(QStringLiteral(ACCESSIBLE_FIXTURE_PATH), {}, &error);
        EXPECT_TRUE(started) << qPrintable(error);
        if (!started) {
            delete session;
            return nullptr;
        }
        return session;
    }

    // The application's element once its tree shows the fixture's button.
    UIElementRef application() const
    {
        UIElementRef application;
        const bool published = waitUntil([&] {
            application = UIElementRef::adopt(axCreateApplication(fixture.pid()));
            return !findBelow(application.get(), withRoleAndTitle("AXButton", "Greet")).isNull();
        });
        EXPECT_TRUE(published) << "the fixture's button never appeared";
        return published ? application : UIElementRef();
    }
};

// A window manager and a D-Bus session that a suite starts for itself.
struct SuiteSession
{
    static void start(WindowManager *&windowManager, DBusSession *&bus)
    {
        QString error;
        windowManager = new WindowManager;
        bus = new DBusSession;
        EXPECT_TRUE(windowManager->start(&error) && bus->start(&error)) << qPrintable(error);
    }

    static void stop(WindowManager *&windowManager, DBusSession *&bus)
    {
        delete bus;
        delete windowManager;
        bus = nullptr;
        windowManager = nullptr;
    }
};

// A suite with a window manager and a D-Bus session of its own, and the X11
// backend installed for each test; the applications are the tests' own.
class AtspiDesktopTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { SuiteSession::start(windowManager, bus); }
    static void TearDownTestSuite() { SuiteSession::stop(windowManager, bus); }

    void SetUp() override
    {
        desktop = std::make_unique<X11Desktop>();
        ASSERT_TRUE(desktop->isValid());
        setPlatformBackend(desktop.get());
    }

    void TearDown() override
    {
        setPlatformBackend(nullptr);
        desktop.reset();
    }

    static inline WindowManager *windowManager = nullptr;
    static inline DBusSession *bus = nullptr;
    std::unique_ptr<X11Desktop> desktop;
};
