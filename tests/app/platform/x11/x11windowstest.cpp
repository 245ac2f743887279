// Other applications and their windows under a real window manager: an
// application launched from its .desktop file is listed, activated, moved,
// resized, minimised and quit, and the server confirms each change.

#include "desktopopener.h"
#include "otherwindows.h"
#include "simulatedelement.h"
#include "platform.h"
#include "x11desktop.h"
#include "x11testsupport.h"
#include "xserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QWidget>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>

namespace {

const char desktopId[] = "quintaro-test-window";
const char applicationName[] = "Quintaro Test Window";
const char windowTitle[] = "Other Window";

// The window manager's frame of a client, read from the server: the child of
// the root window that holds it.
QRect serverFrame(unsigned long client)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    Window window = client, root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    while (XQueryTree(display, window, &root, &parent, &children, &count)) {
        if (children)
            XFree(children);
        if (parent == root || !parent)
            break;
        window = parent;
    }
    XWindowAttributes attributes;
    QRect frame;
    if (XGetWindowAttributes(display, window, &attributes))
        frame = QRect(attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                      attributes.height + 2 * attributes.border_width);
    XCloseDisplay(display);
    return frame;
}

class X11WindowsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QString error;
        windowManager = new WindowManager;
        ASSERT_TRUE(windowManager->start(&error)) << qPrintable(error);
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        QDir().mkpath(folder);
        desktopFile = folder + QLatin1Char('/') + QLatin1String(desktopId) + QLatin1String(".desktop");
        QFile file(desktopFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=\"%2\" %3 \"%4\" %U\n"
                                  "StartupWMClass=%5\n")
                       .arg(QLatin1String(applicationName), QCoreApplication::applicationFilePath(),
                            QLatin1String(testWindowOption), QLatin1String(windowTitle),
                            QLatin1String(testWindowClass))
                       .toUtf8());
    }

    static void TearDownTestSuite()
    {
        delete windowManager;
        windowManager = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(desktop.isValid());
        setPlatformBackend(&desktop);
    }

    void TearDown() override
    {
        // Whatever a test left running goes.
        for (int pid : applicationPidsForBundleId(QLatin1String(desktopId)))
            ::kill(pid, SIGKILL);
        EXPECT_TRUE(waitUntil([] { return !applicationIsRunning(QLatin1String(desktopId)); }));
        setPlatformBackend(nullptr);
    }

    // Launches the other application and waits until it is in front.
    int launch()
    {
        EXPECT_TRUE(activateApplication(desktopFile, 0, true));
        return applicationPidForBundleId(QLatin1String(desktopId));
    }

    static WindowManager *windowManager;
    static QString desktopFile;
    X11Desktop desktop;
};

WindowManager *X11WindowsTest::windowManager = nullptr;
QString X11WindowsTest::desktopFile;

TEST_F(X11WindowsTest, LaunchedApplicationIsListedByItsDesktopFileAndActivated)
{
    EXPECT_FALSE(applicationIsRunning(QLatin1String(desktopId)));
    EXPECT_EQ(applicationIdentifierForPath(desktopFile), QLatin1String(desktopId));
    EXPECT_EQ(findApplicationByName(QLatin1String(applicationName)), desktopFile);
    EXPECT_EQ(applicationPathForIdentifier(QLatin1String(desktopId)), desktopFile);

    const int pid = launch();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(applicationNameForBundleId(QLatin1String(desktopId)), QLatin1String(applicationName));
    EXPECT_EQ(applicationIdentifierOfFrontmostApp(), QLatin1String(desktopId));
    const std::optional<RunningApplication> app = getRunningApplicationForBundleId(QLatin1String(desktopId));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->executablePath, QCoreApplication::applicationFilePath());

    bool listed = false;
    for (const PlatformWindowInfo &w : desktop.windowList())
        listed = listed || (w.ownerPid == pid && w.name == QLatin1String(windowTitle));
    EXPECT_TRUE(listed);

    // Our own window in front, then the other application again.
    QWidget own;
    own.setWindowTitle(QStringLiteral("Own"));
    own.setGeometry(600, 600, 200, 100);
    own.show();
    own.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return desktop.currentApplication().active; }));
    EXPECT_FALSE(getRunningApplicationForBundleId(QLatin1String(desktopId))->active);
    EXPECT_TRUE(activateApplication(desktopFile, 1, true));
    EXPECT_FALSE(desktop.currentApplication().active);
}

// A path that a project names for an application: a zero byte would end it
// at the .desktop file before it, which would then be read and launched.
TEST_F(X11WindowsTest, APathWithAZeroByteNamesNoApplication)
{
    const QString path = desktopFile + QChar(0) + QStringLiteral("/other.desktop");
    EXPECT_EQ(applicationIdentifierForPath(path), QString());
    EXPECT_FALSE(activateApplication(path, 0, false));
    EXPECT_FALSE(applicationIsRunning(QLatin1String(desktopId)));
}

// The platform element behind a live element, held for the test's checks.
struct HeldElement
{
    explicit HeldElement(const NativeUIElement &window)
        : element(static_cast<PlatformElement *>(window.copyOSSpecificElementReference()))
    {
    }
    ~HeldElement()
    {
        if (element)
            platformBackend()->releaseElement(element);
    }
    HeldElement(const HeldElement &) = delete;
    HeldElement &operator=(const HeldElement &) = delete;
    PlatformElement *element;
};

TEST_F(X11WindowsTest, WindowIsMovedAndResizedAsTheServerConfirms)
{
    ASSERT_GT(launch(), 0);
    const NativeUIElement window = focusedWindow();
    ASSERT_FALSE(window.isNull());
    const HeldElement held(window);
    const unsigned long client = held.element->windowNumber;
    QVariant title;
    ASSERT_EQ(platformBackend()->copyAttributeValue(held.element, QStringLiteral("AXTitle"), title), 0);
    EXPECT_EQ(title.toString(), QLatin1String(windowTitle));

    moveWindow(window, 7, QPoint(100, 150));
    EXPECT_TRUE(waitUntil([&] { return serverFrame(client).topLeft() == QPoint(100, 150); }))
        << serverFrame(client).x() << "," << serverFrame(client).y();
    // Anchor 10 keeps the top-left corner.
    resizeWindow(window, 10, 500, 400);
    EXPECT_TRUE(waitUntil([&] { return serverFrame(client) == QRect(100, 150, 500, 400); }))
        << serverFrame(client).width() << "x" << serverFrame(client).height();
    EXPECT_TRUE(waitUntil([&] { return window.screenRect() == QRect(100, 150, 500, 400); }))
        << window.screenRect().x() << "," << window.screenRect().y() << " "
        << window.screenRect().width() << "x" << window.screenRect().height();
    // Anchor 6 keeps the centre (halves truncate: the old centre is 349,349).
    resizeWindow(window, 6, 300, 200);
    EXPECT_TRUE(waitUntil([&] { return serverFrame(client) == QRect(199, 249, 300, 200); }))
        << serverFrame(client).x() << "," << serverFrame(client).y();
}

TEST_F(X11WindowsTest, WindowIsMinimisedAndTheApplicationQuits)
{
    QStringList heard;
    const auto front = registerForFrontAppChangedNotifications([&](const QString &id, bool on) {
        heard << QStringLiteral("front %1 %2").arg(id).arg(on);
    });
    const auto running = registerForAppRunningNotifications([&](const QString &id, bool on) {
        heard << QStringLiteral("running %1 %2").arg(id).arg(on);
    });
    const QString id = QLatin1String(desktopId);
    const int pid = launch();
    ASSERT_GT(pid, 0);
    // Notifications come after the fact: one in front for less time than
    // they take is not heard.
    EXPECT_TRUE(waitUntil([&] { return heard.contains("front " + id + " 1"); })) << qPrintable(heard.join('|'));
    const NativeUIElement window = focusedWindow();
    ASSERT_FALSE(window.isNull());
    const HeldElement held(window);
    minimizeWindow(window);
    EXPECT_TRUE(waitUntil([&] {
        const auto app = getRunningApplicationForBundleId(QLatin1String(desktopId));
        return app && app->hidden;
    }));
    EXPECT_TRUE(quitApplication(desktopFile, true, 10000, 1));
    EXPECT_FALSE(applicationIsRunning(QLatin1String(desktopId)));
    EXPECT_TRUE(waitUntil([&] { return heard.contains("running " + id + " 0"); })) << qPrintable(heard.join('|'));
    unregisterForFrontAppChangedNotifications(front);
    unregisterForAppRunningNotifications(running);
    // Launched and in front; out of front when minimised, and once more when
    // it ends; gone.
    EXPECT_EQ(heard, QStringList({"running " + id + " 1", "front " + id + " 1", "front " + id + " 0",
                                  "front " + id + " 0", "running " + id + " 0"}))
        << qPrintable(heard.join('|'));
    // The window is gone: its element says so.
    QVariant position;
    EXPECT_EQ(platformBackend()->copyAttributeValue(held.element, QStringLiteral("AXPosition"), position),
              kAXErrorInvalidUIElement);
}

// A window listed before it says whose it is: its application is told of
// once, by name, when the window has a pid and a class.
TEST_F(X11WindowsTest, ApplicationIsToldOfOnceItsWindowSaysWhoseItIs)
{
    QStringList heard;
    const auto running = registerForAppRunningNotifications([&](const QString &id, bool on) {
        heard << QStringLiteral("running %1 %2").arg(id).arg(on);
    });
    // The process the window will name as its owner.
    QProcess owner;
    owner.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(owner.waitForStarted());
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 50, 50, 200, 100, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    const auto ownerOnServer = [&]() -> qint64 {
        for (const PlatformWindowInfo &info : desktop.windowList()) {
            if (info.windowNumber == window)
                return info.ownerPid;
        }
        return -1;
    };
    ASSERT_TRUE(waitUntil([&] { return ownerOnServer() == 0; }));
    const long pid = long(owner.processId());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(&pid), 1);
    XSync(display, False);
    EXPECT_TRUE(waitUntil([&] { return ownerOnServer() == pid; }));
    QByteArray instance("quintaro"), cls(testWindowClass);
    XClassHint hint = {instance.data(), cls.data()};
    XSetClassHint(display, window, &hint);
    XSync(display, False);
    const QString id = QLatin1String(desktopId);
    EXPECT_TRUE(waitUntil([&] { return heard.contains("running " + id + " 1"); })) << qPrintable(heard.join('|'));
    EXPECT_EQ(applicationPidForBundleId(id), pid);
    XDestroyWindow(display, window);
    XSync(display, False);
    EXPECT_TRUE(waitUntil([&] { return heard.contains("running " + id + " 0"); })) << qPrintable(heard.join('|'));
    XCloseDisplay(display);
    unregisterForAppRunningNotifications(running);
    EXPECT_EQ(heard, QStringList({"running " + id + " 1", "running " + id + " 0"})) << qPrintable(heard.join('|'));
    owner.kill();
    owner.waitForFinished();
}

// Files and ordinary addresses go to the desktop's handler; the system's
// preference panes, which Linux lacks, and missing files do not.
TEST(X11DesktopServices, FilesAndAddressesOpenThroughTheDesktopsHandler)
{
    X11Desktop desktop;
    ASSERT_TRUE(desktop.isValid());
    DesktopOpener handler;
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    const auto fileOutcome = [&](const QString &path) {
        return outcomeOf([&](const OpeningVerdict &verdict) { desktop.openFile(path, verdict); });
    };
    const auto addressOutcome = [&](const QString &address) {
        return outcomeOf([&](const OpeningVerdict &verdict) { desktop.openURL(address, verdict); });
    };
    EXPECT_TRUE(fileOutcome(file.fileName()).opened);
    EXPECT_FALSE(fileOutcome(file.fileName() + QLatin1String(".missing")).opened);
    EXPECT_TRUE(addressOutcome(QStringLiteral("https://example.org/page")).opened);
    EXPECT_FALSE(
        addressOutcome(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"))
            .opened);
    ASSERT_TRUE(handler.waitForAddresses(2));
    QStringList opened = handler.addresses();
    opened.sort();
    EXPECT_EQ(opened,
              QStringList({QUrl::fromLocalFile(file.fileName()).toString(), QStringLiteral("https://example.org/page")}));
}

// Without the desktop's opener nothing opens a file, and the failure says
// what is missing.
TEST(X11DesktopServices, WithoutAnOpenerAFileFailsToOpenAndSaysWhy)
{
    X11Desktop desktop;
    ASSERT_TRUE(desktop.isValid());
    DesktopOpener none(DesktopOpener::Missing);
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    const OpeningOutcome outcome =
        outcomeOf([&](const OpeningVerdict &verdict) { desktop.openFile(file.fileName(), verdict); });
    EXPECT_FALSE(outcome.opened);
    EXPECT_TRUE(outcome.failure.contains(QLatin1String("xdg-open"))) << qPrintable(outcome.failure);
}

// The opener ends with an error when nothing opens the file: the opening
// fails with its own last line. One that stays running hands the file to
// the program that opens it: opened.
TEST(X11DesktopServices, AFileFailsWithTheOpenersReasonAndOpensWhileTheOpenerRuns)
{
    X11Desktop desktop;
    ASSERT_TRUE(desktop.isValid());
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    const auto outcome = [&] {
        return outcomeOf([&](const OpeningVerdict &verdict) { desktop.openFile(file.fileName(), verdict); });
    };
    {
        DesktopOpener failing(DesktopOpener::Failing);
        const OpeningOutcome failed = outcome();
        EXPECT_FALSE(failed.opened);
        EXPECT_EQ(failed.failure, DesktopOpener::failureLine());
    }
    DesktopOpener running(DesktopOpener::Running);
    const OpeningOutcome opened = outcome();
    EXPECT_TRUE(opened.opened) << qPrintable(opened.failure);
    EXPECT_EQ(running.addresses(), QStringList{QUrl::fromLocalFile(file.fileName()).toString()});
}

// What X11 has no counterpart for is the simulated desktop's, not refused.
TEST(X11DesktopServices, KeyboardsAndSystemPreferencesAreTheSimulatedDesktops)
{
    X11Desktop desktop;
    ASSERT_TRUE(desktop.isValid());
    SimulatedDesktop::UniversalAccess access;
    access.functions = PlatformBackend::KeyboardIsEnabledFunction | PlatformBackend::KeyboardSetEnabledFunction;
    desktop.simulated().setUniversalAccess(access);
    desktop.simulated().setInputSource(QStringLiteral("com.apple.KeyboardViewer"), false);

    EXPECT_EQ(desktop.accessibilityKeyboardFunctions(), access.functions);
    EXPECT_EQ(desktop.setAccessibilityKeyboardEnabled(true), 0);
    EXPECT_TRUE(desktop.accessibilityKeyboardEnabled());
    EXPECT_EQ(desktop.inputSourceEnabled(QStringLiteral("com.apple.KeyboardViewer")), std::optional<bool>(false));
    EXPECT_EQ(desktop.enableInputSource(QStringLiteral("com.apple.KeyboardViewer")), 0);
    EXPECT_EQ(desktop.inputSourceEnabled(QStringLiteral("com.apple.KeyboardViewer")), std::optional<bool>(true));
    desktop.setSystemPreference(QStringLiteral("com.apple.TextInputMenu"), QStringLiteral("visible"), true);
    EXPECT_EQ(desktop.systemPreference(QStringLiteral("com.apple.TextInputMenu"), QStringLiteral("visible")),
              QVariant(true));
}

} // namespace
