/*
 * Runs macros of application and window actions against a simulated desktop and checks what they
 * leave behind: which applications run, where windows stand, which buttons were pressed. A test
 * loads a desktop description, puts the pointer over a window where the action looks for one
 * there, runs a macro and reads the result back from the desktop. In the tables the cases share
 * one desktop and each starts from what the one before it left, so their order is part of the
 * test. A separate test adds and removes screens on the main thread while a macro runs.
 */
#include "executionfixture.h"
#include "eventloopwait.h"
#include "checkedlists.h"

#include "geometryhelpers.h"
#include "platform.h"
#include "simulatedelement.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QJsonDocument>

#include <thread>

#include <qpa/qplatformscreen.h>
#include <qpa/qwindowsysteminterface.h>

namespace {

class ApplicationAndWindowActionTest : public ExecutionTest
{
protected:
    // Wraps the action in a macro of its own and returns the status of the run, which is 1 when it
    // succeeded. The log capture has to exist before the run starts, or the failure lines that the
    // caller asks for would be missed.
    int runOne(NWAction *action, QStringList *failures = nullptr)
    {
        LogCapture log;
        const int status = run(addMacro(QStringLiteral("One"), {action}), true);
        if (failures)
            *failures = log.messages().filter("[Macro execution] Action failed");
        return status;
    }

    // The running instances of an application, "active" marking the front one.
    QStringList instances(const QString &bundleIdentifier) const
    {
        // One entry per running instance, so a second copy started by mistake makes the list
        // longer, and an application that does not run gives an empty list.
        QStringList found;
        for (const RunningApplication &application : desktop.runningApplications()) {
            if (application.bundleIdentifier == bundleIdentifier)
                found << (application.active ? QStringLiteral("active") : QStringLiteral("running"));
        }
        return found;
    }

    // Counts the launches in the service log since it was last cleared; a comparison adds 1 when
    // it holds and 0 when not.
    int launches() const
    {
        int count = 0;
        for (const SimulatedDesktop::ServiceRecord &record : desktop.serviceLog())
            count += record.service == QLatin1String("launch");
        return count;
    }

    QRect frame(const char *id) const { return UIElementRect(desktop.element(QLatin1String(id))); }
    QVariant attribute(const char *id, const char *name) const
    {
        // The result code of the copy is dropped: a value that was not written stays an invalid
        // QVariant, which does not compare equal to the expected QVariant(true).
        QVariant value;
        platformBackend()->copyAttributeValue(desktop.element(QLatin1String(id)), QLatin1String(name), value);
        return value;
    }
};

// A monitor that comes and goes, as the window system tells Qt of one.
class PluggedScreen : public QPlatformScreen
{
public:
    explicit PluggedScreen(const QRect &geometry) : m_geometry(geometry) {}
    QRect geometry() const override { return m_geometry; }
    int depth() const override { return 32; }
    QImage::Format format() const override { return QImage::Format_RGB32; }

private:
    QRect m_geometry;
};

} // namespace

// The action thread reads the screens (a window placed on the display under
// the pointer) while the main thread adds and removes them: it reads the
// copy the main thread keeps (ThreadSanitizer reports nothing).
TEST_F(ApplicationAndWindowActionTest, ScreensComeAndGoWhileAMacroPlacesAWindowOnThem)
{
    loadDesktop("platform/windows.json");
    desktop.setScreenLayout({});   // the application's own screens
    // The display under the pointer is what the moves look for, so the pointer has to be on a
    // screen that stays for the whole run; the added ones begin at x 4000.
    desktop.setPointerLocation(QRectF(frame("plain")).center());
    QList<NWAction *> actions;
    for (int i = 0; i < 300; ++i) {
        // The x position runs from 10 to 59 and starts again (i = 49 gives 59, i = 50 gives 10),
        // so neighbouring moves ask for different places.
        actions << makeAction("moveWindow", {{"targetWindow", 0}, {"targetType", 2}, {"targetDisplay", -2},
                                             {"displayPositionX", 10 + i % 50}, {"displayPositionY", 10},
                                             {"windowHotSpot", 7}});
    }
    // The run is only started here, not waited for, which leaves the main thread free to change
    // the screens in the meantime.
    const int id = start(addMacro(QStringLiteral("Screens"), actions), true);
    ASSERT_GT(id, 0);
    int changes = 0;
    QDeadlineTimer deadline(hangTimeoutMs);
    // A negative end means that the macro is still running. The deadline keeps a macro that hangs
    // from holding the test here for ever.
    while (endOf(id) < 0 && !deadline.hasExpired()) {
        // Heights go from 600 to 606, so successive screens differ. Qt deletes the platform screen
        // in handleScreenRemoved, so the pointer must not be deleted here or used after that call.
        auto *screen = new PluggedScreen(QRect(4000, 0, 800, 600 + changes % 7));
        QWindowSystemInterface::handleScreenAdded(screen);
        QCoreApplication::processEvents();
        QWindowSystemInterface::handleScreenRemoved(screen);
        QCoreApplication::processEvents();
        ++changes;
    }
    EXPECT_EQ(finish(id), 1);
    // Guards the test itself: with no change made while the macro ran, the two threads would not
    // have met at the screen list.
    EXPECT_GT(changes, 0);
    EXPECT_EQ(QGuiApplication::screens().size(), 1);

    // Another thread sees a screen from when it comes to when it goes.
    const QRect plugged(4000, 0, 800, 600);
    // Reads the layout on a fresh thread. The join finishes the write to the captured list before
    // it is returned, so the list itself needs no lock.
    const auto seenElsewhere = [] {
        QList<QRect> seen;
        std::thread([&seen] { seen = currentScreenLayout().geometries; }).join();
        return seen;
    };
    auto *screen = new PluggedScreen(plugged);
    QWindowSystemInterface::handleScreenAdded(screen);
    // No events are processed between the change and this look, so the copy that other threads
    // read has to be up to date by the time handleScreenAdded returns; the same holds for the
    // removal below.
    EXPECT_TRUE(seenElsewhere().contains(plugged));
    QWindowSystemInterface::handleScreenRemoved(screen);
    EXPECT_FALSE(seenElsewhere().contains(plugged));
}

TEST_F(ApplicationAndWindowActionTest, ApplicationActionsThatSucceed)
{
    loadDesktop("platform/applications.json");
    const QString preview = QStringLiteral("com.apple.Preview");
    const QString textEdit = QStringLiteral("com.apple.TextEdit");
    const QString slow = QStringLiteral("com.example.slow");
    // Each case starts from the desktop the previous one left.
    const struct
    {
        const char *name;
        const char *kind;
        // The options decide how the application is named: by its name or by the path of its
        // bundle. The checks go by bundle identifier instead, so both ways have to lead to the
        // same application.
        QVariantMap options;
        QString application;
        QStringList instances;
        // Launches made by this case alone. The two toggles show why it is needed: the same action
        // first launches Preview, counting 1, and then quits it, counting 0.
        int launches;
    } cases[] = {
        {"activate by name launches", "activateApplication", {{"application", "Preview"}}, preview, {"active"}, 1},
        {"activate only a running one", "activateApplication", {{"application", "TextEdit"}, {"activationType", 1}},
         textEdit, {"active"}, 0},
        {"activate only, not running: nothing", "activateApplication",
         {{"application", "Slow"}, {"activationType", 1}}, slow, {}, 0},
        {"launch only when not running", "activateApplication",
         {{"application", "/Applications/Slow.app"}, {"activationType", 2}}, slow, {"active"}, 1},
        {"quit", "quitApplication", {{"application", "Preview"}}, preview, {}, 0},
        {"quit what does not run", "quitApplication", {{"application", "Preview"}}, preview, {}, 0},
        {"quit and wait", "quitApplication", {{"application", "Slow"}, {"waitForQuit", true}, {"quitPauseTime", 5000}},
         slow, {}, 0},
        {"toggle launches", "toggleApplication", {{"application", "/Applications/Preview.app"}}, preview,
         {"active"}, 1},
        {"toggle quits", "toggleApplication", {{"application", "/Applications/Preview.app"}}, preview, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the launches of earlier cases would be added to the count of this one.
        desktop.clearServiceLog();
        QStringList failures;
        EXPECT_EQ(runOne(makeAction(c.kind, c.options), &failures), 1);
        EXPECT_TRUE(failures.isEmpty()) << qPrintable(failures.join('\n'));
        // Activation is asynchronous for the slow application.
        static_cast<void>(QTest::qWaitFor([&] { return instances(c.application) == c.instances; }, hangTimeoutMs));
        // The result of the wait is ignored on purpose: if it ran out of time, this comparison
        // fails and prints the list that was really there.
        EXPECT_EQ(instances(c.application), c.instances);
        EXPECT_EQ(launches(), c.launches);
    }
}

TEST_F(ApplicationAndWindowActionTest, WindowActionsThatSucceed)
{
    loadDesktop("platform/windows.json");
    // The close button is added as a child of the window "buttons", and pressing it closes that
    // window in the simulation, which the last case depends on.
    ASSERT_TRUE(desktop.insertElement(
        QStringLiteral("buttons"), -1,
        QJsonDocument::fromJson(R"({"id": "close", "role": "AXButton", "subrole": "AXCloseButton",
                                    "actions": [{"name": "AXPress", "closes": "buttons"}]})")
            .object()));
    const struct
    {
        const char *name;
        const char *under;   // the window under the pointer
        const char *kind;
        QVariantMap options;
        // Run after the action. For "plain", 100 by 50 at first, the bottom right corner at (800,
        // 600) gives a top left of (700, 550). Later, with the top left at (10, 500), dragging
        // that corner to (310, 610) gives a size of 300 by 110.
        std::function<void()> check;
    } cases[] = {
        {"move by its bottom right corner", "plain", "moveWindow",
         {{"targetWindow", 1}, {"targetType", 1}, {"targetPositionX", 800}, {"targetPositionY", 600},
          {"windowHotSpot", 10}},
         [&] { EXPECT_EQ(frame("plain"), QRect(700, 550, 100, 50)); }},
        {"move with an unknown anchor uses the top left", "plain", "moveWindow",
         {{"targetWindow", 1}, {"targetType", 1}, {"targetPositionX", 10}, {"targetPositionY", 500},
          {"windowHotSpot", 11}},
         [&] { EXPECT_EQ(frame("plain"), QRect(10, 500, 100, 50)); }},
        {"resize to a size, whatever the point", "plain", "resizeWindow",
         {{"targetWindow", 1}, {"targetType", 3}, {"width", 200}, {"height", 200}, {"windowHotSpot", 10},
          {"targetPositionX", 900}, {"targetPositionY", 900}},
         [&] { EXPECT_EQ(frame("plain"), QRect(10, 500, 200, 200)); }},
        {"resize by dragging the bottom right corner", "plain", "resizeWindow",
         {{"targetWindow", 1}, {"targetType", 1}, {"targetPositionX", 310}, {"targetPositionY", 610},
          {"windowHotSpot", 10}},
         [&] { EXPECT_EQ(frame("plain"), QRect(10, 500, 300, 110)); }},
        {"minimise presses the button", "buttons", "minimizeWindow", {{"targetWindow", 1}},
         [&] { EXPECT_EQ(lastOf(desktop.performedActions()), "minimize:AXPress"); }},
        {"full screen", "plain", "fullScreenWindow", {{"targetWindow", 1}},
         [&] { EXPECT_EQ(attribute("plain", "AXFullScreen"), QVariant(true)); }},
        {"minimise without a button sets the attribute", "plain", "minimizeWindow", {{"targetWindow", 1}},
         [&] { EXPECT_EQ(attribute("plain", "AXMinimized"), QVariant(true)); }},
        {"zoom", "buttons", "zoomWindow", {{"targetWindow", 1}},
         [&] { EXPECT_EQ(lastOf(desktop.performedActions()), "zoom:AXPress"); }},
        {"focus brings the window's application forward", "behind", "focusWindow", {{"targetWindow", 1}},
         [&] {
             EXPECT_EQ(desktop.menuBarOwningApplicationPid(), 402);
             // The references are compared, so it has to be the very window "behind" and not
             // another one of the same application. The adopted copy lives until the comparison is
             // done.
             EXPECT_EQ(UIElementRef::adopt(copyFocusedWindow()).get(), desktop.element("behind"));
         }},
        {"close presses the close button", "buttons", "closeWindow", {{"targetWindow", 1}},
         [&] {
             EXPECT_EQ(lastOf(desktop.performedActions()), "close:AXPress");
             // The closed window can still be looked up by its id but is marked as no longer
             // valid. This case stands last because no later one could find the window under the
             // pointer.
             EXPECT_FALSE(desktop.element("buttons")->valid);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken from the present frame in each round, since earlier cases move and resize "plain"
        // and a fixed point would soon miss it.
        desktop.setPointerLocation(QRectF(frame(c.under)).center());
        QStringList failures;
        EXPECT_EQ(runOne(makeAction(c.kind, c.options), &failures), 1);
        EXPECT_TRUE(failures.isEmpty()) << qPrintable(failures.join('\n'));
        c.check();
    }
}

TEST_F(ApplicationAndWindowActionTest, LaterWindowActionsWorkOnTheFirstOnesWindow)
{
    loadDesktop("platform/windows.json");
    // This point lies on "plain" only until the first action has moved the window to y 600. The
    // other two actions name their window with another targetWindow value and are not helped by
    // the pointer.
    desktop.setPointerLocation(QPointF(250, 320));
    EXPECT_EQ(run(addMacro(QStringLiteral("Chain"),
                           {makeAction("moveWindow", {{"targetWindow", 1}, {"targetType", 1}, {"targetPositionX", 0},
                                                      {"targetPositionY", 600}}),
                            makeAction("resizeWindow", {{"targetWindow", 2}, {"targetType", 3}, {"width", 300},
                                                        {"height", 120}, {"windowHotSpot", 10}}),
                            makeAction("moveWindow", {{"targetWindow", 2}, {"targetType", 1}, {"targetPositionX", 40},
                                                      {"targetPositionY", 50}})})),
              1);
    // Looked up again under the pointer, the window would have been lost.
    EXPECT_EQ(frame("plain"), QRect(40, 50, 300, 120));
}
