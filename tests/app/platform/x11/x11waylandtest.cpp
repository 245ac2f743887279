// Macros in a Wayland session (weston with XWayland, in a window of the
// tests' X server), the program being an X11 client of XWayland: keystrokes
// and clicks reach the X11 windows; where the keyboard focus or the point
// is on a Wayland window they post nothing and fail, saying why.

#include "executionfixture.h"
#include "gtkentrywindow.h"
#include "scopedenvironment.h"
#include "x11desktop.h"
#include "xserver.h"

#include <X11/Xlib.h>

#include <list>
#include <memory>

namespace {

const QString reachesX11ProgramsOnly =
    QStringLiteral("under Wayland, keystrokes and clicks reach X11 programs only.");

class WaylandSessionTest : public ExecutionTest
{
protected:
    void SetUp() override
    {
        ExecutionTest::SetUp();
        useRealDesktopTimings();
        QString error;
        ASSERT_TRUE(session.start(&error)) << qPrintable(error);
        {
            const ScopedEnvironmentVariable display("DISPLAY", session.xDisplay().toLocal8Bit());
            xwayland = std::make_unique<X11Desktop>();
            queries = XOpenDisplay(nullptr);
        }
        ASSERT_TRUE(xwayland->isValid());
        ASSERT_NE(queries, nullptr);
        deinitializeKeycodeTranslation();
        setPlatformBackend(xwayland.get());
        initializeKeycodeTranslation();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        endRuns();
        if (xwayland) {
            deinitializeKeycodeTranslation();
            setPlatformBackend(&desktop);
            initializeKeycodeTranslation();
        }
        for (GtkEntryWindow &window : windows)
            window.stop();
        windows.clear();
        if (queries)
            XCloseDisplay(queries);
        xwayland.reset();
        session.stop();
        ExecutionTest::TearDown();
    }

    GtkEntryWindow &open(const QString &title, bool wayland, bool maximized = false)
    {
        windows.emplace_back();
        QString error;
        EXPECT_TRUE(windows.back().start(session, title, wayland, maximized, &error)) << qPrintable(error);
        return windows.back();
    }

    // The frame of an X window's top-level window (its decorations
    // included), in XWayland's root coordinates.
    QRect frameOf(unsigned long window) const
    {
        Window current = window, root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        while (XQueryTree(queries, current, &root, &parent, &children, &count) && parent && parent != root) {
            if (children)
                XFree(children);
            children = nullptr;
            current = parent;
        }
        if (children)
            XFree(children);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(queries, current, &attributes))
            return {};
        return QRect(attributes.x, attributes.y, attributes.width, attributes.height);
    }

    static NWAction *atPoint(const QString &kind, const QPoint &point, const QVariantMap &more = {})
    {
        QVariantMap options = more;
        options.insert(QStringLiteral("targetType"), 1);
        options.insert(QStringLiteral("targetPositionX"), point.x());
        options.insert(QStringLiteral("targetPositionY"), point.y());
        return makeAction(kind, options);
    }

    WestonSession session;
    std::unique_ptr<X11Desktop> xwayland;
    Display *queries = nullptr;
    std::list<GtkEntryWindow> windows;
};

TEST_F(WaylandSessionTest, KeystrokesReachTheFocusedWindowOnlyWhereItIsAnX11One)
{
    GtkEntryWindow &x11 = open(QStringLiteral("On XWayland"), false);
    ASSERT_TRUE(x11.becomesActive());
    EXPECT_EQ(run(addMacro(QStringLiteral("Typed"), {keystrokes(QStringLiteral("a b "))})), 1);
    EXPECT_TRUE(waitUntil([&] { return x11.text() == QLatin1String("ab"); })) << qPrintable(x11.text());

    // A new window of weston's own clients takes the keyboard: XWayland's
    // window learns that it lost it once the X focus has left it.
    GtkEntryWindow &wayland = open(QStringLiteral("On Wayland"), true);
    ASSERT_TRUE(wayland.becomesActive());
    ASSERT_TRUE(x11.becomesInactive());
    allowRetries();
    EXPECT_TRUE(failsRetriedWith(addMacro(QStringLiteral("Lost"), {keystrokes(QStringLiteral("c d "))}),
                                 QStringLiteral("The focused window is not an X11 window; ") + reachesX11ProgramsOnly));
    EXPECT_EQ(wayland.text(), QString());
    EXPECT_EQ(x11.text(), QLatin1String("ab"));
}

TEST_F(WaylandSessionTest, PointerActionsReachX11WindowsOnly)
{
    GtkEntryWindow &wayland = open(QStringLiteral("Behind"), true, true);
    ASSERT_TRUE(wayland.becomesActive());
    GtkEntryWindow &x11 = open(QStringLiteral("In front"), false);
    ASSERT_TRUE(x11.becomesActive());
    // weston makes a window's frame in the screen's corner and moves it to
    // where its shell places the window once that maps it.
    QRect front;
    ASSERT_TRUE(waitUntil([&] {
        front = frameOf(x11.window());
        return !front.isEmpty() && front.topLeft() != QPoint(0, 0);
    }));

    EXPECT_EQ(run(addMacro(QStringLiteral("On X11"), {atPoint(QStringLiteral("click"), front.center())})), 1);
    EXPECT_TRUE(waitUntil([&] { return x11.presses() == 1; })) << x11.presses();

    // The Wayland window, maximised, covers the output beside the X11 one.
    QPoint behind;
    for (const QPoint corner : {QPoint(20, 20), QPoint(WestonSession::width - 20, WestonSession::height - 20)}) {
        if (!front.contains(corner))
            behind = corner;
    }
    const QString reason = QStringLiteral("The point %1, %2 is not on an X11 window; ").arg(behind.x()).arg(behind.y())
        + reachesX11ProgramsOnly;
    const struct
    {
        const char *name;
        NWAction *action;
    } cases[] = {
        {"click", atPoint(QStringLiteral("click"), behind)},
        {"scroll", atPoint(QStringLiteral("scroll"), behind, {{QStringLiteral("scrollY"), -40}})},
        {"moveMouse", atPoint(QStringLiteral("moveMouse"), behind)},
        // From the X11 window onto the Wayland one: not pressed at all.
        {"clickAndDrag", makeAction(QStringLiteral("clickAndDrag"),
                                    {{QStringLiteral("targetType"), 3},
                                     {QStringLiteral("targetStartPositionX"), front.center().x()},
                                     {QStringLiteral("targetStartPositionY"), front.center().y()},
                                     {QStringLiteral("targetEndPositionX"), behind.x()},
                                     {QStringLiteral("targetEndPositionY"), behind.y()}})},
    };
    allowRetries();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(failsRetriedWith(addMacro(QString::fromLatin1(c.name), {c.action}), reason));
    }
    x11.text();   // what the server sent it before has come in
    EXPECT_EQ(x11.presses(), 1);
    EXPECT_EQ(wayland.presses(), 0);
}

} // namespace
