/*
 * Checks looking up, activating, launching and quitting applications, and the notifications these
 * cause, against a simulated desktop. Each test begins from the state in applications.json and
 * reads results back through the lookup functions, the desktop's service log or captured log
 * messages. The steps inside a test build on one another, because they all change the same
 * desktop. Notifications arrive through the event loop, so tests that depend on them call
 * processEvents before they compare.
 */
#include "desktoptest.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <atomic>

namespace {

class ApplicationsTest : public DesktopTest
{
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        loadFixture("applications.json");
    }

    // Keeps the arguments of the "launch" records in log order. A refused launch is counted too,
    // as the Broken.app rows below expect one entry each.
    static QStringList launches(const SimulatedDesktop &d)
    {
        QStringList paths;
        for (const auto &record : d.serviceLog()) {
            if (record.service == "launch")
                paths << record.argument;
        }
        return paths;
    }
};

} // namespace

TEST_F(ApplicationsTest, FindingApplications)
{
    // The name works with or without the .app ending. A failed lookup gives a null string, which
    // isNull tells apart from one that is merely empty.
    EXPECT_EQ(findApplicationByName("TextEdit"), "/Applications/TextEdit.app");
    EXPECT_EQ(findApplicationByName("Preview.app"), "/Applications/Preview.app");
    EXPECT_TRUE(findApplicationByName("Nothing").isNull());
    EXPECT_EQ(applicationIdentifierForPath("/Applications/TextEdit.app"), "com.apple.TextEdit");
    EXPECT_TRUE(applicationIdentifierForPath("/Applications/Missing.app").isNull());
    EXPECT_EQ(applicationIdentifierForAppName("Preview"), "com.apple.Preview");
    EXPECT_TRUE(applicationIdentifierForAppName("Nothing").isNull());
    EXPECT_EQ(applicationPathForIdentifier("com.apple.Preview"), "/Applications/Preview.app");
    EXPECT_EQ(applicationPathForIdentifier("com.apple.finder"), "/System/Library/CoreServices/Finder.app");
    EXPECT_TRUE(applicationPathForIdentifier("com.example.none").isNull());

    // The two failures have different messages: a bundle that is missing and a bundle that is
    // there but has no identifier. A count of 1 for each shows that neither call reports the
    // other's problem.
    LogCapture log;
    EXPECT_TRUE(bundleIdForApplicationAtPath("/Applications/Missing.app").isNull());
    EXPECT_TRUE(bundleIdForApplicationAtPath("/Applications/NoIdentifier.app").isNull());
    EXPECT_EQ(countContaining(log, "Error: cannot read the application:"), 1);
    EXPECT_EQ(countContaining(log, "Error: the application has no identifier:"), 1);
}

TEST_F(ApplicationsTest, RunningApplications)
{
    // The fixture starts with TextEdit in front and Finder running behind it, while Preview is
    // installed but not running. Other tests here rely on this starting point.
    EXPECT_EQ(applicationIdentifierOfFrontmostApp(), "com.apple.TextEdit");
    EXPECT_TRUE(applicationIsRunning("com.apple.finder"));
    EXPECT_FALSE(applicationIsRunning("com.apple.Preview"));
    EXPECT_EQ(applicationPidForBundleId("com.apple.TextEdit"), 201);
    // A pid of 0 means that no instance is running.
    EXPECT_EQ(applicationPidForBundleId("com.apple.Preview"), 0);
    EXPECT_EQ(applicationNameForBundleId("com.apple.finder"), "Finder");
    EXPECT_TRUE(applicationNameForBundleId("com.apple.Preview").isNull());
}

TEST_F(ApplicationsTest, SeveralInstancesPreferTheActiveOne)
{
    RunningApplication second;
    second.pid = 301;
    second.bundleIdentifier = "com.apple.finder";
    second.localizedName = "Finder";
    desktop.addRunningApplication(second);
    // The list is in parentheses because the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(applicationPidsForBundleId("com.apple.finder"), (QList<int>{101, 301}));

    LogCapture log;
    // TextEdit is in front, so neither Finder instance is active. The first one listed, 101, is
    // taken and the ambiguity is logged.
    EXPECT_EQ(applicationPidForBundleId("com.apple.finder"), 101);
    EXPECT_EQ(countContaining(log, "there is more than one instance of the application 'Finder'"), 1);

    // An active instance settles the choice, so 301 is returned without a new warning. The count
    // covers the whole capture and therefore stays at 1.
    desktop.setApplicationActive(301);
    EXPECT_EQ(applicationPidForBundleId("com.apple.finder"), 301);
    EXPECT_EQ(countContaining(log, "more than one instance"), 1);
}

TEST_F(ApplicationsTest, ActivationTypes)
{
    // Type 0 activates and launches if needed, 1 only activates and 2 only launches. The front and
    // launched fields hold what is expected after the call: the identifier in front and the number
    // of launch requests.
    struct Case {
        const char *name;
        const char *path;
        int type;
        bool wait;
        bool result;
        const char *front;
        int launched;
    };
    // The rows depend on their order. "launch and wait" puts Preview in front, and the three
    // failing rows after it expect to find it still there; the first row in turn needs Preview not
    // to be running yet.
    const Case cases[] = {
        {"only activate, not running: nothing", "/Applications/Preview.app", 1, false, true, "com.apple.TextEdit", 0},
        {"only launch, running: nothing", "/System/Library/CoreServices/Finder.app", 2, true, true, "com.apple.TextEdit", 0},
        {"activate running", "/System/Library/CoreServices/Finder.app", 0, true, true, "com.apple.finder", 0},
        {"launch and wait", "/Applications/Preview.app", 0, true, true, "com.apple.Preview", 1},
        {"launch refused", "/Applications/Broken.app", 2, true, false, "com.apple.Preview", 1},
        {"launch refused, not waiting", "/Applications/Broken.app", 0, false, false, "com.apple.Preview", 1},
        {"no bundle", "/Applications/Missing.app", 0, true, false, "com.apple.Preview", 0},
        {"late activation is waited for", "/Applications/Slow.app", 0, true, true, "com.example.slow", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the launch count would add up over the rows instead of belonging to one
        // call.
        desktop.clearServiceLog();
        EXPECT_EQ(activateApplication(c.path, c.type, c.wait), c.result);
        QCoreApplication::processEvents();
        EXPECT_EQ(applicationIdentifierOfFrontmostApp(), c.front);
        EXPECT_EQ(launches(desktop).size(), c.launched);
    }
}

TEST_F(ApplicationsTest, QuittingWaitsForEveryInstance)
{
    RunningApplication second;
    second.bundleIdentifier = "com.example.slow";
    second.bundlePath = "/Applications/Slow.app";
    desktop.addRunningApplication(second);
    desktop.addRunningApplication(second);
    // Adding the same record twice must really give two instances, otherwise the test would pass
    // without showing that quitting covers more than the first.
    ASSERT_EQ(applicationPidsForBundleId("com.example.slow").size(), 2);
    EXPECT_TRUE(quitApplication("/Applications/Slow.app", true, 5000, 1));
    EXPECT_FALSE(applicationIsRunning("com.example.slow"));
}

TEST_F(ApplicationsTest, QuittingAfterTheTimeIsUp)
{
    RunningApplication stubborn;
    stubborn.bundleIdentifier = "com.example.stubborn";
    stubborn.bundlePath = "/Applications/Stubborn.app";
    desktop.addRunningApplication(stubborn);

    // The last argument decides what happens when the time is up and the application still runs.
    // With 0 the call reports success and leaves it running, with 1 it reports failure and leaves
    // it running, and with 2 it ends the application by force and reports success.
    EXPECT_TRUE(quitApplication("/Applications/Stubborn.app", true, 0, 0));
    EXPECT_TRUE(applicationIsRunning("com.example.stubborn"));
    EXPECT_FALSE(quitApplication("/Applications/Stubborn.app", true, 60, 1));
    EXPECT_TRUE(applicationIsRunning("com.example.stubborn"));
    EXPECT_TRUE(quitApplication("/Applications/Stubborn.app", true, 0, 2));
    EXPECT_FALSE(applicationIsRunning("com.example.stubborn")) << "forced to quit";

    EXPECT_TRUE(quitApplication("/Applications/Stubborn.app", true, 100, 1)) << "not running counts as success";
    // Unlike an application that is merely not running, a path without a bundle is a failure, even
    // when no waiting is asked for.
    EXPECT_FALSE(quitApplication("/Applications/Missing.app", false, 0, 0));
    EXPECT_TRUE(quitApplication("/Applications/TextEdit.app", false, 0, 1));
    EXPECT_FALSE(applicationIsRunning("com.apple.TextEdit"));
}

TEST_F(ApplicationsTest, FrontApplicationNotifications)
{
    QStringList heard;
    // Both handlers append to the same list, so the comparison also checks how activation and
    // running notifications are ordered relative to each other. They hold a reference to heard and
    // must be unregistered before it goes out of scope.
    auto token = registerForFrontAppChangedNotifications([&heard](const QString &id, bool active) {
        heard << id + (active ? "+" : "-");
    });
    auto running = registerForAppRunningNotifications([&heard](const QString &id, bool launched) {
        heard << id + (launched ? " launched" : " ended");
    });
    activateApplication("/System/Library/CoreServices/Finder.app", 0, false);
    activateApplication("/Applications/Preview.app", 0, false);
    desktop.terminateApplicationNow(applicationPidForBundleId("com.apple.Preview"));
    QCoreApplication::processEvents();
    // Moving from TextEdit to Finder gives "com.apple.TextEdit-" and then "com.apple.finder+": the
    // old application is reported before the new one. Preview is announced as launched before it
    // becomes active, and as inactive before it has ended. No "+" follows its end, so no other
    // application is made active in its place.
    EXPECT_EQ(heard, (QStringList{"com.apple.TextEdit-", "com.apple.finder+", "com.apple.Preview launched",
                                  "com.apple.finder-", "com.apple.Preview+", "com.apple.Preview-",
                                  "com.apple.Preview ended"}));

    heard.clear();
    // The activation happens while both handlers are registered, but they are gone before the
    // event loop runs. Notifications already on their way must then be dropped.
    activateApplication("/Applications/TextEdit.app", 0, false);
    unregisterForFrontAppChangedNotifications(token);
    unregisterForAppRunningNotifications(running);
    desktop.terminateApplicationNow(applicationPidForBundleId("com.apple.TextEdit"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(heard.isEmpty()) << "unregistered before delivery: " << heard.join(", ").toStdString();
    // An empty token must be accepted as well.
    unregisterForFrontAppChangedNotifications({});
}

TEST_F(ApplicationsTest, OwnApplicationPolicyAndFront)
{
    setApplicationBackgroundOnly(true);
    // Policy 1 is background only and 0 is regular. Being background only does not keep the
    // application from becoming the active one below.
    EXPECT_EQ(desktop.activationPolicy(), 1);
    bringAppToFront();
    QCoreApplication::processEvents();
    EXPECT_TRUE(desktop.currentApplication().active);
    // Going back to regular first hands the menu bar to another application.
    desktop.setApplicationActive(201);
    setApplicationBackgroundOnly(false);
    EXPECT_EQ(desktop.activationPolicy(), 0);
}

TEST_F(ApplicationsTest, GoingBackgroundOnlyLeavesTheActiveWindowActive)
{
    QWidget typedIn;
    typedIn.show();
    QApplication::setActiveWindow(&typedIn);
    // An assertion, because the comparison at the end means nothing unless this window was active
    // to begin with.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&typedIn));
    // No window shows for it, not even one out of view.
    struct ShownWindows : QObject
    {
        int count = 0;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // Adds 1 for a Show event sent to a top-level widget and 0 for everything else.
            // Returning false lets each event go on to its receiver.
            count += event->type() == QEvent::Show && watched->isWidgetType()
                && static_cast<QWidget *>(watched)->isWindow();
            return false;
        }
    } shown;
    // A filter on the application object sees the events of all objects in the main thread. It
    // goes in after typedIn is shown, so that window is not counted.
    qApp->installEventFilter(&shown);
    setApplicationBackgroundOnly(true);
    QTest::qWait(100);
    qApp->removeEventFilter(&shown);
    EXPECT_EQ(QApplication::activeWindow(), &typedIn);
    EXPECT_EQ(shown.count, 0);
    setApplicationBackgroundOnly(false);
}

TEST_F(ApplicationsTest, WaitingOnTheActionThreadWhileTheMainThreadRuns)
{
    std::atomic<bool> activated{false}, quit{false};
    // The lambda refers to local variables, which is sound because the loop below does not end
    // before the thread has finished.
    QThread *action = QThread::create([&] {
        activated = activateApplication("/Applications/Slow.app", 0, true);
        quit = quitApplication("/Applications/Slow.app", true, 5000, 1);
    });
    action->start();
    // The wait returns false after 10 ms, so the main thread keeps handling events while the
    // action thread is blocked in its calls. A plain wait() would stop the event loop for as long
    // as the thread runs.
    while (!action->wait(10))
        QCoreApplication::processEvents();
    // QThread::create leaves ownership with the caller, and a QThread must not be deleted while it
    // is still running.
    delete action;
    EXPECT_TRUE(activated);
    EXPECT_TRUE(quit);
    EXPECT_FALSE(applicationIsRunning("com.example.slow"));
}
