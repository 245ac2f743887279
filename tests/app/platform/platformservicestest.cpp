#include "desktoptest.h"

#include "applicationcorehooks.h"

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
