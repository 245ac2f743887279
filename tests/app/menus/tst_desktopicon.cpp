/*
 * Checks the desktop icon that stands for a closed menu: when it shows, where it sits, how it
 * answers clicks and drags, and what it paints. iconFor adds a menu, switches its icon on and
 * fetches the icon from the ready window; from then on a test changes settings on the menu and
 * reads the effect from the icon. Many changes reach the icon through a deferred setup, so tests
 * run the event loop before they look at its place or size. The tests with applications replace
 * the platform backend by one desktop shared by the whole process, because the workspace manager
 * listens to that one.
 */
#include "menufixture.h"
#include "eventloopwait.h"

#include "geometryprinters.h"

#include "menuactionmanager.h"
#include "qtmenuwindowdesktopicon.h"
#include "uiconstants.h"
#include "workspacemanager.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTimer>

namespace {

class DesktopIcon : public MenuWindowTest
{
protected:
    // The simulated desktop keeps a pointer position of its own beside QCursor, which the base
    // class has set; both start at the middle of the screen.
    void SetUp() override
    {
        MenuWindowTest::SetUp();
        desktop.setPointerLocation(QPointF(960, 540));
    }

    // A menu that closes to a desktop icon, with its window ready.
    QtMenuWindowDesktopIcon *iconFor(const QString &name, int behavior = 0, int position = 10)
    {
        // The defaults give an icon that hides while its menu is open (behaviour 0) in the
        // bottom-right corner (position 10). Other tests pass behaviour 2 for an icon that stays
        // up beside the open menu, or position 7 for the top-left corner.
        NWMenu *menu = addMenu(name);
        menu->setDesktopIconShowBehavior(behavior);
        menu->setDesktopIconPosition(position);
        menu->setDesktopIconSize(60);
        // Switched on last, so that behaviour, place and size are already set when the icon comes
        // into being.
        menu->setClosesToDesktopIcon(true);
        return qobject_cast<QtMenuWindowDesktopIcon *>(readyWindow(name)->desktopIconObject());
    }

    // Visibility alone would be true from the start of the fade, so the fade has to have reached
    // its end as well.
    static bool waitShown(QtMenuWindowDesktopIcon *i)
    {
        return QTest::qWaitFor([i] { return i->isVisible() && i->windowFade() == 1.0; }, hangTimeoutMs);
    }
    static bool waitHidden(QtMenuWindowDesktopIcon *i)
    {
        return QTest::qWaitFor([i] { return !i->isVisible(); }, hangTimeoutMs);
    }

    // These helpers hide the ones of the same name in MenuWindowTest. They take the icon itself
    // and, for a press, leave out the choice of button.
    static void press(QtMenuWindowDesktopIcon *i, const QPoint &local, Qt::KeyboardModifiers modifiers = {})
    {
        QMouseEvent event(QEvent::MouseButtonPress, local, i->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        QApplication::sendEvent(i, &event);
    }
    // Takes a screen position, because the icon moves under the pointer during a drag; the local
    // point is worked out from where the icon is at the time of the call.
    static void moveTo(QtMenuWindowDesktopIcon *i, const QPoint &global)
    {
        QMouseEvent event(QEvent::MouseMove, i->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(i, &event);
    }
    static void release(QtMenuWindowDesktopIcon *i, const QPoint &local)
    {
        QMouseEvent event(QEvent::MouseButtonRelease, local, i->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(i, &event);
    }

    // Hides the engine of the base class. It is constructed later and so is the installed one,
    // which means that the icon's requests land in this log; its destructor puts the base's engine
    // back.
    RecordingEngine engine;
};

// Leaves out the window background, so a pixel that the icon does not paint keeps alpha 0. The
// image has the icon's size, so its pixels can be addressed in icon coordinates.
QImage render(QtMenuWindowDesktopIcon *icon)
{
    QImage image(icon->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    icon->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

TEST_F(DesktopIcon, ShowsWhileItsMenuIsClosedAndHidesWhileItIsOpen)
{
    QtMenuWindowDesktopIcon *icon = iconFor(QStringLiteral("A"));
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(waitShown(icon));
    // The corner checked next follows from how QRect counts: the right edge of a 1920 wide display
    // is 1919, taking off 60 gives a left edge of 1859, and the icon's own right edge is 1859 + 59
    // = 1918. The same sum downwards gives 1078.
    EXPECT_EQ(icon->size(), QSize(60, 60));
    // Bottom-right of the only display.
    EXPECT_EQ(icon->geometry().bottomRight(), QPoint(1918, 1078));

    // QSignalSpy::wait counts a signal that arrives while it waits, so the test relies on the icon
    // going away after invoke has returned.
    QSignalSpy uninvoked(icon, &QtMenuWindowDesktopIcon::uninvoked);
    window(QStringLiteral("A"))->invoke(false, nullptr);
    ASSERT_TRUE(uninvoked.wait(hangTimeoutMs));
    EXPECT_FALSE(icon->isVisible());
    window(QStringLiteral("A"))->uninvoke(nullptr);
    EXPECT_TRUE(waitShown(icon));

    // Clearing the setting removes the icon.
    QPointer<QtMenuWindowDesktopIcon> gone = icon;
    // No events run before the check, so the icon has to be deleted within this call; a
    // deleteLater would leave the QPointer set. The plain icon pointer must not be used from here
    // on.
    window(QStringLiteral("A"))->menu()->setClosesToDesktopIcon(false);
    EXPECT_TRUE(gone.isNull());
}

TEST_F(DesktopIcon, BehaviourDecidesWhenItShows)
{
    QtMenuWindowDesktopIcon *always = iconFor(QStringLiteral("Always"), 2);
    QtMenuWindowDesktopIcon *never = iconFor(QStringLiteral("Never"), 7);
    ASSERT_TRUE(waitShown(always));
    window(QStringLiteral("Always"))->invoke(false, nullptr);
    // That something does not happen can be seen only after giving it time: an icon that wrongly
    // followed its menu would hide during this wait.
    QTest::qWait(200);
    EXPECT_TRUE(always->isVisible());
    EXPECT_FALSE(never->isVisible());
    EXPECT_FALSE(never->shouldBeInvoked());

    // Tied to an application: only while it is frontmost.
    NWMenu *menu = window(QStringLiteral("Always"))->menu();
    menu->setDesktopIconShowWithAppIdentifier(QStringLiteral("com.example.other"));
    EXPECT_FALSE(always->shouldBeInvoked());
    // The slot is called by hand, as the workspace manager does not listen to this fixture's
    // desktop. With false the icon stays up although shouldBeInvoked already says no; with true it
    // is taken down.
    always->onFrontApplicationChanged(QString(), false);
    EXPECT_TRUE(always->isIconInvoked());
    always->onFrontApplicationChanged(QString(), true);
    EXPECT_FALSE(always->isIconInvoked());
    EXPECT_TRUE(waitHidden(always));
}

namespace {

// The workspace manager registers with the system once per process: on this
// desktop, before any test runs.
class WorkspaceDesktop : public ::testing::Environment
{
public:
    static SimulatedDesktop *desktop;

    // The backend has to be set before the first get(), which is when the manager registers. The
    // desktop is kept for the life of the process, since the manager goes on listening to it, and
    // the backend is cleared again so that each fixture can set its own.
    void SetUp() override
    {
        desktop = new SimulatedDesktop;
        setPlatformBackend(desktop);
        WorkspaceManager::get();
        setPlatformBackend(nullptr);
    }
};

// The initialiser that follows runs before main, so googletest knows the environment before it
// starts the first test. It also takes ownership of the object.
SimulatedDesktop *WorkspaceDesktop::desktop = nullptr;
::testing::Environment *const workspaceDesktop = ::testing::AddGlobalTestEnvironment(new WorkspaceDesktop);

// Desktop icons on the desktop that the workspace manager hears, with
// applications launched from tests/data/platform/desktop.
class DesktopIconWithApplications : public DesktopIcon
{
protected:
    // The shared desktop keeps its state from one test to the next, so screen, menu bar and
    // pointer are set anew here, with the values that the base classes gave to the fixture's own
    // desktop.
    void SetUp() override
    {
        DesktopIcon::SetUp();
        apps = WorkspaceDesktop::desktop;
        setPlatformBackend(apps);
        apps->setScreenLayout({QRect(0, 0, 1920, 1080)});
        apps->setMenuBarHeight(0);
        apps->setPointerLocation(QPointF(960, 540));
        apps->setBundleRoot(testDataPath(QStringLiteral("platform/desktop")));
    }
    // The windows go while the shared desktop is still the backend. Applications left running
    // would be found by the next test, so they are ended, except the entry for the test process
    // itself. The fixture's own desktop is back in place before the base class tears down.
    void TearDown() override
    {
        project->deleteMenuWindows();
        for (const RunningApplication &app : apps->runningApplications()) {
            if (app.pid != int(QCoreApplication::applicationPid()))
                apps->terminateApplicationNow(app.pid);
        }
        setPlatformBackend(&desktop);
        DesktopIcon::TearDown();
    }
    // Gives 0 for an application that is not running.
    int pidOf(const QString &bundleIdentifier) const
    {
        for (const RunningApplication &app : apps->runningApplications()) {
            if (app.bundleIdentifier == bundleIdentifier)
                return app.pid;
        }
        return 0;
    }

    SimulatedDesktop *apps = nullptr;
};

} // namespace

TEST_F(DesktopIconWithApplications, ShowsOnlyWhileItsApplicationIsFrontmost)
{
    const QString textEdit = QStringLiteral("com.apple.TextEdit");
    NWMenu *menu = addMenu(QStringLiteral("W"));
    menu->setDesktopIconShowBehavior(2);
    menu->setDesktopIconSize(60);
    menu->setDesktopIconShowWithAppIdentifier(textEdit);
    menu->setClosesToDesktopIcon(true);
    auto *icon = qobject_cast<QtMenuWindowDesktopIcon *>(readyWindow(QStringLiteral("W"))->desktopIconObject());
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isApplicationAssociationConnected());
    // Lets a pending setup run first, so that the icon is hidden by decision and not merely
    // because it has not been shown yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(icon->isVisible());

    // Launched and frontmost: shown.
    ASSERT_TRUE(apps->launchApplication(QStringLiteral("/Applications/TextEdit.app")));
    EXPECT_TRUE(waitShown(icon));
    // Another application in front: hidden; back in front: shown again.
    ASSERT_TRUE(apps->launchApplication(QStringLiteral("/Applications/Preview.app")));
    EXPECT_TRUE(waitHidden(icon));
    EXPECT_FALSE(icon->isIconInvoked());
    apps->setApplicationActive(pidOf(textEdit));
    EXPECT_TRUE(waitShown(icon));
    // Quitting it hides the icon, though no other application comes forward.
    apps->terminateApplicationNow(pidOf(textEdit));
    EXPECT_TRUE(waitHidden(icon));

    // Without an application the icon no longer listens and shows at once.
    menu->setDesktopIconShowWithAppIdentifier(QString());
    EXPECT_FALSE(icon->isApplicationAssociationConnected());
    // Runs the setup directly instead of waiting for the deferred one.
    icon->setup();
    EXPECT_TRUE(waitShown(icon));
    // Bringing another application forward hid the icon earlier in this test; now that it no
    // longer listens, the same step has to leave it up.
    apps->setApplicationActive(pidOf(QStringLiteral("com.apple.Preview")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(icon->isIconInvoked());
}

TEST_F(DesktopIcon, PositionsOnTheDisplayWithOffsetsAndSameAsMenu)
{
    desktop.setScreenLayout({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
    QtMenuWindowDesktopIcon *icon = iconFor(QStringLiteral("P"), 2, 7);
    NWMenu *menu = window(QStringLiteral("P"))->menu();
    ASSERT_TRUE(waitShown(icon));
    EXPECT_EQ(icon->pos(), QPoint(0, 0));
    menu->setDesktopIconDisplay(2);
    menu->setDesktopIconPositionOffsetX(15);
    menu->setDesktopIconPositionOffsetY(-30);
    QCoreApplication::processEvents();
    // Display 2 starts at x = 1920, so the offset of 15 gives 1935. Upwards, 0 - 30 would leave
    // the display and is held at 0.
    EXPECT_EQ(icon->pos(), QPoint(1935, 0));  // clamped into the display at the top
    menu->setDesktopIconDisplay(9);           // no such display: the first
    QCoreApplication::processEvents();
    EXPECT_EQ(icon->pos(), QPoint(15, 0));

    // Same as menu: centred on the menu window's place, unless the menu opens
    // at the pointer, when it is top-left.
    menu->setDesktopIconPositionOffsetX(0);
    menu->setDesktopIconPositionOffsetY(0);
    menu->setDesktopIconPosition(11);
    QCoreApplication::processEvents();
    const QRect place = window(QStringLiteral("P"))->windowGeometryAtPosition();
    // The place's centre less half of the 60 wide icon. A place from 800 to 1099 would give 1899 /
    // 2 = 949, then 949 - 30 = 919.
    EXPECT_EQ(icon->pos(), QPoint((place.left() + place.right()) / 2 - 30, (place.top() + place.bottom()) / 2 - 30));
    // With position 0 the menu opens at the pointer and has no fixed place to centre on. The
    // stored icon position stays 11, but the effective one becomes 7.
    menu->setPosition(0);
    EXPECT_EQ(icon->effectivePositionType(), 7);
    icon->moveToPosition();
    EXPECT_EQ(icon->pos(), icon->calculateDisplayRect().topLeft());
}

TEST_F(DesktopIcon, AClickOpensTheMenuAndADragMovesTheIcon)
{
    QtMenuWindowDesktopIcon *icon = iconFor(QStringLiteral("C"), 2, 6);
    ASSERT_TRUE(waitShown(icon));
    QMenuWindowImpl *w = window(QStringLiteral("C"));
    press(icon, QPoint(30, 30));
    EXPECT_TRUE(icon->pressed());
    release(icon, QPoint(30, 30));
    EXPECT_FALSE(icon->pressed());
    EXPECT_TRUE(w->isInvoked());
    w->uninvoke(nullptr);
    ASSERT_TRUE(waitForState(w, QMenuWindowImpl::Hidden));

    // Option-press moves at once; the release opens nothing; the place is
    // remembered even while the menu does not use it.
    const QPoint start = icon->pos();
    // Puts the simulated pointer where the press lands, so that the pointer and the event agree on
    // where the drag starts.
    desktop.setPointerLocation(QPointF(icon->mapToGlobal(QPoint(30, 30))));
    press(icon, QPoint(30, 30), Qt::AltModifier);
    EXPECT_TRUE(icon->isMoving());
    moveTo(icon, icon->mapToGlobal(QPoint(30, 30)) + QPoint(-100, 50));
    EXPECT_EQ(icon->pos(), start + QPoint(-100, 50));
    release(icon, QPoint(30, 30));
    EXPECT_FALSE(icon->isMoving());
    EXPECT_FALSE(w->isInvoked());
    NWMenu *menu = w->menu();
    EXPECT_TRUE(menu->desktopIconHasLastPosition());
    // The drag has stored a last position, but the menu is not yet set to use it, so the icon goes
    // back to its regular place.
    icon->moveToPosition();
    EXPECT_EQ(icon->pos(), start);
    menu->setDesktopIconRememberLastPosition(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(icon->pos(), start + QPoint(-100, 50));

    // Press and hold moves after the hold time; a release outside opens nothing.
    press(icon, QPoint(30, 30));
    // Without the Option key the move waits for the hold time, and the event loop has to run for
    // that time to pass.
    EXPECT_TRUE(QTest::qWaitFor([icon] { return icon->isMoving(); }, hangTimeoutMs));
    release(icon, QPoint(-50, -50));
    EXPECT_FALSE(w->isInvoked());
}

TEST_F(DesktopIcon, AMacroRunsBeforeTheMenuOpens)
{
    QtMenuWindowDesktopIcon *icon = iconFor(QStringLiteral("M"), 2, 6);
    ASSERT_TRUE(waitShown(icon));
    NWMenu *menu = window(QStringLiteral("M"))->menu();
    menu->setDesktopIconRunMacroBeforeShowingMenu(true);
    menu->setDesktopIconMacroPath({QStringLiteral("@project"), QStringLiteral("Prepare")});
    press(icon, QPoint(30, 30));
    release(icon, QPoint(30, 30));
    EXPECT_EQ(engine.actions(), QStringList{"run @project/Prepare"});
    EXPECT_FALSE(window(QStringLiteral("M"))->isInvoked());
    // The recording engine runs nothing, so the test announces the end of the macro itself. The
    // end of another execution, here the id plus one, must not open the menu; the matching id
    // does.
    emit MenuActionManager::get()->macroActionFinished(icon->macroExecutionId() + 1, 2);
    EXPECT_FALSE(window(QStringLiteral("M"))->isInvoked());
    emit MenuActionManager::get()->macroActionFinished(icon->macroExecutionId(), 2);
    EXPECT_TRUE(window(QStringLiteral("M"))->isInvoked());
}

TEST_F(DesktopIcon, PreviewModeNeverOpensTheMenuAndRepositionModeReportsOffsets)
{
    QtMenuWindowDesktopIcon *icon = iconFor(QStringLiteral("V"), 0, 6);
    ASSERT_TRUE(waitShown(icon));
    icon->setPreviewMode(true);
    press(icon, QPoint(30, 30));
    release(icon, QPoint(30, 30));
    EXPECT_FALSE(window(QStringLiteral("V"))->isInvoked());

    // In this mode a plain press starts the move at once, without Option or a hold.
    icon->setRepositionMode(true);
    QSignalSpy repositioned(icon, &QtMenuWindowDesktopIcon::repositioned);
    desktop.setPointerLocation(QPointF(icon->mapToGlobal(QPoint(30, 30))));
    press(icon, QPoint(30, 30));
    EXPECT_TRUE(icon->isMoving());
    moveTo(icon, icon->mapToGlobal(QPoint(30, 30)) + QPoint(40, -20));
    release(icon, QPoint(30, 30));
    ASSERT_EQ(repositioned.size(), 1);
    // The report holds the distance dragged, not a screen position, and the drag is not stored as
    // the menu's last position.
    EXPECT_EQ(repositioned.first().first().toPoint(), QPoint(40, -20));
    EXPECT_FALSE(window(QStringLiteral("V"))->menu()->desktopIconHasLastPosition());
    icon->setRepositionMode(false);

    icon->setPreviewMode(false);
    EXPECT_TRUE(icon->isVisible());
}

TEST_F(DesktopIcon, ABurstOfChangesRunsOneDeferredSetup)
{
    QtMenuWindowDesktopIcon *icon = iconFor(QStringLiteral("D"), 2, 6);
    ASSERT_TRUE(waitShown(icon));
    NWMenu *menu = window(QStringLiteral("D"))->menu();
    menu->setDesktopIconPosition(10);
    menu->setDesktopIconSize(100);
    menu->setDesktopIconPositionOffsetX(-10);
    // The timers are examined before events run, because the setup timer fires with the next turn
    // of the loop. The property picks it out from other timers the icon may own. Three changes
    // must share one timer.
    QList<QTimer *> timers;
    for (QTimer *timer : icon->findChildren<QTimer *>()) {
        if (timer->property("isSetupLater").isValid() && timer->isActive())
            timers.append(timer);
    }
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers.first()->property("isSetupLater").toInt(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(icon->size(), QSize(100, 100));
    // Size and offset both count: 1919 - 100 - 10 = 1809 on the left, and 1809 + 99 = 1908 on the
    // right.
    EXPECT_EQ(icon->geometry().bottomRight(), QPoint(1908, 1078));
}

TEST_F(DesktopIcon, PaintingTakesTheColoursTransparencyAndFitsTheLabel)
{
    QtMenuWindowDesktopIcon *icon = iconFor(QStringLiteral("Paint"), 2, 6);
    ASSERT_TRUE(waitShown(icon));
    NWMenu *menu = window(QStringLiteral("Paint"))->menu();
    menu->setDesktopIconColor(QColor(0, 0, 200, 255));
    QImage image = render(icon);
    // The centre is the red circle; beside it the disc; the corner is clear.
    EXPECT_EQ(QColor(image.pixel(30, 30)).red(), 229);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(30, 10)), 255);

    menu->setDesktopIconColor(QColor(0, 0, 200, 128));
    image = render(icon);
    // The centre is painted in its own red, not in the set colour, yet it takes on that colour's
    // alpha. The tolerance allows for rounding.
    EXPECT_NEAR(qAlpha(image.pixel(30, 30)), 128, 2);

    // Labels: a start size under 11 points is kept; a long label stops at 10.
    const QFont small = icon->fontAdjustedForForLabelAndIconRect(QStringLiteral("Tiny"), QRectF(0, 0, 30, 30));
    EXPECT_DOUBLE_EQ(small.pointSizeF(), 10.0);
    // The fitted font is cached, so without the reset the next label could get the size of the one
    // before. The expected sizes fit a start at a third of the side: 30 gives 10 and 120 gives 40,
    // which "A" keeps while the 80 letters shrink to 10.
    icon->resetCachedLabelFont();
    const QFont longLabel = icon->fontAdjustedForForLabelAndIconRect(QString(80, QLatin1Char('W')),
                                                                     QRectF(0, 0, 120, 120));
    EXPECT_DOUBLE_EQ(longLabel.pointSizeF(), 10.0);
    icon->resetCachedLabelFont();
    const QFont fits = icon->fontAdjustedForForLabelAndIconRect(QStringLiteral("A"), QRectF(0, 0, 120, 120));
    EXPECT_DOUBLE_EQ(fits.pointSizeF(), 40.0);
    EXPECT_EQ(fits.family(), UIConstants::desktopIconLabelFont().family());

    // The move overlay in reposition mode is drawn at full strength.
    menu->setDesktopIconColor(QColor(0, 0, 200, 255));
    icon->setRepositionMode(true);
    image = render(icon);
    // The disc's colour has no red at all, so the red found here has to come from the overlay.
    const QColor overlaid(image.pixel(30, 8));
    EXPECT_GT(overlaid.red(), 60);
}

TEST_F(DesktopIcon, AnImageIsFittedIntoTheIconRectWithAnOutline)
{
    QtMenuWindowDesktopIcon *icon = iconFor(QStringLiteral("Img"), 2, 6);
    QPixmap wide(40, 10);
    wide.fill(Qt::green);
    const QRect iconRect(0, 0, 40, 40);
    // The 40 x 10 image is taken as drawn 36 x 9, the same proportions with 2 left free at both
    // sides, and (40 - 9) / 2 rounds down to 15. It covers rows 15 to 23, so row 14 is white
    // through the border of 2 alone, and row 5 lies beyond it.
    const QPixmap outline = QtMenuWindowDesktopIcon::createIconOutline(wide, iconRect, QRect(2, 15, 36, 9), 2);
    const QImage silhouette = outline.toImage();
    EXPECT_EQ(silhouette.pixelColor(20, 14), QColor(Qt::white));  // grown by the border
    EXPECT_EQ(qAlpha(silhouette.pixel(20, 5)), 0);
    EXPECT_EQ(QtMenuWindowDesktopIcon::iconRectForSize(QSize(60, 60)), QRect(11, 11, 38, 38));
    (void)icon;
}
