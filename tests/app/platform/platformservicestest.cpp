#include "desktoptest.h"

#include "applicationcorehooks.h"

#include <standarderror.h>

#include <QLoggingCategory>
#include <QPixmap>
#include <QWidget>

using PlatformServicesTest = DesktopTest;

TEST_F(PlatformServicesTest, BigSurThreshold)
{
    desktop.setOsMinorVersion(15);
    EXPECT_FALSE(isBigSurOrLater());
    desktop.setOsMinorVersion(16);
    EXPECT_TRUE(isBigSurOrLater());
}

TEST_F(PlatformServicesTest, IconBecomesOneRepresentationPerSize)
{
    EXPECT_TRUE(QIconToNSImage(QIcon()).isNull());

    QIcon icon;
    for (int side : {16, 32}) {
        QPixmap p(side, side);
        p.fill(Qt::red);
        icon.addPixmap(p);
    }
    const PlatformImage image = QIconToNSImage(icon);
    ASSERT_EQ(image.representations.size(), 2);
    EXPECT_EQ(image.representations.at(0).size(), QSize(16, 16));
    EXPECT_EQ(image.representations.at(1).size(), QSize(32, 32));
    EXPECT_FALSE(image.isTemplate);

    icon.setIsMask(true);
    EXPECT_TRUE(QIconToNSImage(icon).isTemplate);
}

TEST_F(PlatformServicesTest, AlertSoundIsAServiceOfTheSystem)
{
    playSystemAlertSound();
    ASSERT_EQ(desktop.serviceLog().size(), 1);
    EXPECT_EQ(desktop.serviceLog().first().service, "alertSound");
}

TEST_F(PlatformServicesTest, ReopenFromFinderShowsMacroEditor)
{
    loadFixture("applications.json");
    int shown = 0;
    ApplicationCoreHooks::setShowMacroEditorWindow([&shown] { ++shown; });
    setupOpeningFinderIconShowsSettingsWindow();

    const int finder = applicationPidForBundleId("com.apple.finder");
    const int dock = applicationPidForBundleId("com.apple.dock");
    ASSERT_NE(finder, 0);
    ASSERT_NE(dock, 0);
    desktop.simulateReopen(dock);
    EXPECT_EQ(shown, 0);
    desktop.simulateReopen(finder);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(wasAppReopenedViaFinderIcon()) << "only while a reopen is handled";
    ApplicationCoreHooks::setShowMacroEditorWindow(nullptr);
}

TEST_F(PlatformServicesTest, AccessibilityDialogAndUnconstrainedWindows)
{
    QWidget dialog, window;
    setupAccessibilityDialog(&dialog);
    EXPECT_EQ(desktop.windowState(&dialog).collectionBehavior, 4u);
    unconstrainNSWindowClass(&window);
    EXPECT_TRUE(desktop.windowState(&window).unconstrained);
    EXPECT_FALSE(desktop.windowState(&dialog).unconstrained);
    unconstrainNSWindowClass(nullptr);
}

// Warnings and worse reach standard error, unformatted, also where no
// system log takes them; debug and info messages are developer lines, there
// only while the logging rules turn them on.
TEST(EarlyLogHandler, DeveloperLinesReachStandardErrorOnlyWhenTurnedOn)
{
    const struct { QtMsgType type; const char *text; } messages[] = {
        {QtDebugMsg, "a debug line"},
        {QtInfoMsg, "an info line"},
        {QtWarningMsg, "Warning: a warning"},
        {QtCriticalMsg, "Error: a critical error"},
        {QtFatalMsg, "Error: a fatal one"},
    };
    const auto logAll = [&] {
        for (const auto &message : messages)
            logDebugMessages(message.type, QMessageLogContext(), QString::fromLatin1(message.text));
    };
    EXPECT_EQ(standardErrorOf(logAll), "Warning: a warning\nError: a critical error\nError: a fatal one\n");
    QLoggingCategory::setFilterRules(QStringLiteral("quintaro.developer.debug=true"));
    EXPECT_EQ(standardErrorOf(logAll),
              "a debug line\nan info line\nWarning: a warning\nError: a critical error\nError: a fatal one\n");
    QLoggingCategory::setFilterRules(QString());
}

// Qt's X11 connection warns of its own requests that the server refused (on
// its tray icon's window, which a tray that goes away destroys) and of shared
// memory that the server did not give (as a server that has just ended
// answers, before the program tells that the display is gone): developer
// lines, shown only when they are on. Its other warnings stay warnings.
TEST(EarlyLogHandler, RefusedRequestsOfQtsX11ConnectionAreDeveloperLines)
{
    const QMessageLogContext xcb(nullptr, 0, nullptr, "qt.qpa.xcb");
    const QString refused = QStringLiteral("QXcbConnection: XCB error: 3 (BadWindow), sequence: 881, resource id: "
                                           "4194336, major code: 10 (UnmapWindow), minor code: 0");
    const QString noSegment = QStringLiteral("xcb_shm_create_segment() failed for size 241200");
    const auto logAll = [&] {
        logDebugMessages(QtWarningMsg, xcb, refused);
        logDebugMessages(QtWarningMsg, xcb, noSegment);
        logDebugMessages(QtWarningMsg, xcb, QStringLiteral("another warning of Qt's"));
    };
    EXPECT_EQ(standardErrorOf(logAll), "another warning of Qt's\n");
    QLoggingCategory::setFilterRules(QStringLiteral("quintaro.developer.debug=true"));
    EXPECT_EQ(standardErrorOf(logAll), refused.toUtf8() + "\n" + noSegment.toUtf8() + "\nanother warning of Qt's\n");
    QLoggingCategory::setFilterRules(QString());
}
