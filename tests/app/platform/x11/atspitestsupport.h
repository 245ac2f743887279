#pragma once

// What the AT-SPI tests share: finding elements in a tree, and a session of
// a window manager, a D-Bus session of the suite's own and the Qt fixture
// application in it.

#include "accessibility.h"
#include "accessiblefixtureprocess.h"
#include "gtkfixtureprocess.h"
#include "nativeuielement.h"
#include "platform.h"
#include "uielement.h"
#include "uielementcollection.h"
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

// Where an element is on screen now.
inline QRect frameOf(const UIElementRef &element)
{
    NativeUIElement native;
    native.setOSSpecificElementReference(UIElementRef(element).take());
    return native.screenRect();
}

// What the user records by pointing at the centre of a widget, as an
// action option holds it.
inline UIElementCollection *recordedAt(const QRect &widget)
{
    NativeUIElement picked;
    picked.setToElementAtScreenPosition(centreOf(widget), QString(), false, {}, true);
    EXPECT_FALSE(picked.isNull()) << "nothing at " << widget.x() << "," << widget.y();
    auto *collection = new UIElementCollection;
    collection->setElements(UIElementList(QList<UIElement *>{new UIElement(picked)}));
    return collection;
}

// The element as an action option holds it once recorded, as if picked at
// `point`: also one that does not show, which no pointing reaches.
inline UIElementCollection *recordedFrom(const UIElementRef &element, const QPoint &point)
{
    NativeUIElement native;
    native.setOSSpecificElementReference(UIElementRef(element).take());
    native.setScreenPosition(point);
    auto *collection = new UIElementCollection;
    collection->setElements(UIElementList(QList<UIElement *>{new UIElement(native)}));
    return collection;
}

#ifdef GTK_MENU_FIXTURE_PATH
// The GTK 3 application with a menu bar (gtkfixture/gtkmenufixture.py),
// once its menu bar's "File" is published.
struct GtkMenuApplication
{
    GtkFixtureProcess process;
    UIElementRef application;
    UIElementRef file;

    bool start(QString *error)
    {
        if (!process.start(QStringLiteral(GTK_MENU_FIXTURE_PATH), {}, QStringLiteral("File"), error))
            return false;
        const bool published = waitUntil([&] {
            application = UIElementRef::adopt(axCreateApplication(process.pid()));
            file = findBelow(application.get(), withRoleAndTitle(QStringLiteral("AXMenuBarItem"), "File"));
            return !file.isNull();
        });
        if (!published && error)
            *error = QStringLiteral("the menu bar never appeared");
        return published;
    }

    void stop()
    {
        process.stop();
        file = application = UIElementRef();
    }
};
#endif

// A window manager and a D-Bus session of a suite's own.
struct SuiteSession
{
    WindowManager windowManager;
    DBusSession bus;

    static SuiteSession *start()
    {
        auto *session = new SuiteSession;
        QString error;
        EXPECT_TRUE(session->windowManager.start(&error) && session->bus.start(&error)) << qPrintable(error);
        return session;
    }
};

// A test whose suite has a window manager and a D-Bus session of its own.
template <class Base>
class WithSuiteSession : public Base
{
protected:
    static void SetUpTestSuite() { session = SuiteSession::start(); }

    static void TearDownTestSuite()
    {
        delete session;
        session = nullptr;
    }

    static inline SuiteSession *session = nullptr;
};

#ifdef ACCESSIBLE_FIXTURE_PATH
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

// A test whose suite has a fixture session of its own.
template <class Base>
class WithFixtureSession : public Base
{
protected:
    static void SetUpTestSuite() { session = FixtureSession::start(); }

    static void TearDownTestSuite()
    {
        delete session;
        session = nullptr;
    }

    static inline FixtureSession *session = nullptr;
};
#endif

// A suite with a window manager and a D-Bus session of its own, and the X11
// backend installed for each test; the applications are the tests' own.
class AtspiDesktopTest : public WithSuiteSession<::testing::Test>
{
protected:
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

    std::unique_ptr<X11Desktop> desktop;
};
