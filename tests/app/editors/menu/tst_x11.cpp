// The menu editor on a real X server (run under Xvfb by the
// app_editors_menu_x11 test): beside the open menu after a change of the
// menu's shape and after its undo, each settings page, and visual
// positioning with the real menu window dragged by synthesised input. The
// screen is grabbed into $QUINTARO_TEST_ARTIFACTS, to be looked at.

#include "menueditorfixture.h"

#include "backendselection.h"
#include "platform.h"
#include "qmenuwindow.h"
#include "qtimagebrowserdialog.h"

#include <QListWidget>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

namespace {

// Long enough for a loaded machine; only a hang waits so long.
constexpr int hangMs = 60000;

// Adds two things to the common fixture: the check for a real X server before any setup, and the
// screen grabs.
class MenuEditorX11 : public MenuEditorFixture
{
protected:
    void SetUp() override
    {
        // Run by the test's X11 run under Xvfb; anywhere else it fails, never skips.
        ASSERT_TRUE(QGuiApplication::platformName() == QLatin1String("xcb")) << "needs an X server";
        // Reached only when the check above passed. A failed ASSERT in SetUp() returns from it,
        // and the test's body is then not run.
        MenuEditorFixture::SetUp();
    }

    // Grabs the whole screen when no area is given, otherwise that rectangle in screen
    // coordinates. It returns nothing because ASSERT can be used only in void functions.
    static void keepScreen(const QString &name, const QRect &area = QRect())
    {
        // A window can be exposed before it has finished painting; the pause keeps half-drawn
        // windows out of the pictures.
        QTest::qWait(300);
        const QPixmap grab = area.isNull() ? QGuiApplication::primaryScreen()->grabWindow(0)
                                           : QGuiApplication::primaryScreen()->grabWindow(
                                               0, area.x(), area.y(), area.width(), area.height());
        // Checked before the folder is looked at, so the grab itself is tested even when no
        // picture is kept.
        ASSERT_FALSE(grab.isNull());
        const QString folder = qEnvironmentVariable("QUINTARO_TEST_ARTIFACTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        EXPECT_TRUE(grab.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
    }
};

TEST_F(MenuEditorX11, EditorBesideTheOpenMenu)
{
    openWithEditor({QStringLiteral("Main")});
    editor->move(40, 60);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    // Set on the menu directly and not through the editor, so that the two undos below meet only
    // the shape and the column count.
    current()->menuItems().at(0)->setLabel(QStringLiteral("Copy"));
    current()->menuItems().at(1)->setLabel(QStringLiteral("Paste"));

    // A grid of three by two, open on the screen's right half.
    ui->menuShapeComboBox->setCurrentIndex(ui->menuShapeComboBox->findData(NWMenu::RectangularShape, Qt::UserRole + 1));
    // setCurrentIndex() does not emit activated(), which Qt keeps for choices made by the user, so
    // the signal is sent by hand.
    emit ui->menuShapeComboBox->activated(ui->menuShapeComboBox->currentIndex());
    ui->menuShapeColumnsSpinBox->setFocus();
    QApplication::setActiveWindow(editor.get());
    // A second step after the change of shape; this is why it takes two undos to get back to the
    // circle.
    ui->menuShapeColumnsSpinBox->stepUp();
    // A new menu opens at the mouse, so the pointer decides where the window appears. The editor
    // sits at the left, and the two must not overlap.
    QCursor::setPos(1500, 500);
    manager->activeProject()->openMenu(QStringLiteral("Main"), true, true, nullptr);
    QMenuWindow *window = windowOf(QStringLiteral("Main"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_FALSE(editor->geometry().intersects(window->geometry()));
    keepScreen(QStringLiteral("menu-editor-rectangular"));

    // Undo twice: the open menu is a circle again.
    editor->undo();
    // The first undo took back the column, this one the shape.
    editor->undo();
    manager->activeProject()->openMenu(QStringLiteral("Main"), true, true, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(windowOf(QStringLiteral("Main"))));
    keepScreen(QStringLiteral("menu-editor-radial-after-undo"));
}

TEST_F(MenuEditorX11, EachSettingsPage)
{
    openWithEditor({QStringLiteral("Main"), QStringLiteral("Tools")});
    NWMenu *main = current();
    main->menuItems().at(0)->setLabel(QStringLiteral("Copy"));
    main->menuItems().at(1)->setLabel(QStringLiteral("Paste"));
    main->setInvocationKeystroke(QStringLiteral("Cmd+Shift+M"));
    main->setInfo(QStringLiteral("The menu of everyday commands."));
    // On a display the Position page shows its display and offset fields enabled; at the mouse the
    // picture would show them disabled.
    main->setPosition(NWMenu::PositionCenter);
    editor->refreshSettings();
    editor->move(40, 40);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    // In the order of the tabs. The loop runs over the widget's own count and reads this list by
    // the same index, so a new tab needs its name here, at the same place.
    const char *const pages[] = {"shape", "position", "appearance", "invocation", "behaviour", "info"};
    for (int index = 0; index < ui->menuSettingsTabWidget->count(); ++index) {
        ui->menuSettingsTabWidget->setCurrentIndex(index);
        // The number counts from one, so index 1 gives menu-editor-page-2-position. The frame
        // geometry takes the title bar into the picture.
        keepScreen(QStringLiteral("menu-editor-page-%1-%2").arg(index + 1).arg(QLatin1String(pages[index])),
                   editor->frameGeometry());
    }
}

TEST_F(MenuEditorX11, ImageBrowsersOfferTheButtonImages)
{
    openWithEditor({QStringLiteral("Main")});
    activate(ui->menuShapeComboBox, shapeIndex(ui, NWMenu::RectangularShape));
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    const struct
    {
        QPushButton *button;
        const char *grab;
        // A lower bound and not the exact count, so that adding images does not break the test.
        int atLeast;
    } browsers[] = {{ui->buttonAppearanceIconButton, "menu-editor-icon-browser", 12},
                    {ui->buttonAppearanceBackgroundButton, "menu-editor-background-browser", 6}};
    for (const auto &browser : browsers) {
        SCOPED_TRACE(browser.grab);
        // Stays 0 if the dialog never shows, and the comparison after the click then fails.
        int offered = 0;
        // Set up before the click, because the dialog has to be handled while the click is still
        // running: the count is read right after it.
        whenDialogShows<QtImageBrowserDialog>([&](QtImageBrowserDialog *dialog) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            // One row is not counted as an image, so a list of 13 rows offers 12.
            offered = dialog->listWidget()->count() - 1;
            keepScreen(QLatin1String(browser.grab), dialog->frameGeometry());
            // Closes the browser without a choice, so the next one opens on unchanged buttons.
            dialog->reject();
        });
        browser.button->click();
        EXPECT_GE(offered, browser.atLeast);
    }
}

// The menu's own window, dragged on the screen by synthesised input, tells
// the editor its new offset; ending positioning records it as one step.
TEST_F(MenuEditorX11, PositioningMovesTheRealMenuWindow)
{
    // Held until the end of the test, as the input posted below needs the backend of the running
    // window system.
    const std::unique_ptr<PlatformBackend> backend = installPlatformBackendForWindowSystem();
    openWithEditor({QStringLiteral("Main")});
    NWMenu *main = current();
    // Set on the menu and not through the page, so the undo queue is still empty when positioning
    // begins.
    main->setPosition(NWMenu::PositionCenter);
    editor->refreshSettings();
    editor->move(40, 40);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    ui->menuSettingsTabWidget->setCurrentIndex(1);

    ui->menuPositionPositionButton->click();
    ASSERT_TRUE(editor->isRepositioning());
    QMenuWindow *window = windowOf(QStringLiteral("Main"));
    // Nothing here opened the menu; starting to position it brings up its window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->isInPositionMode(); }, hangMs));
    const QPoint start = window->pos();
    // A point inside the window, a quarter of its height below the centre: 100 pixels below it for
    // a window 400 high.
    const QPoint grip = window->geometry().center() + QPoint(0, window->height() / 4);
    keepScreen(QStringLiteral("menu-editor-positioning-before"));

    postMouseMove(grip);
    // The pauses give the window time to handle one event before the next arrives, as with a real
    // hand.
    QTest::qWait(100);
    postMouseDown(grip, 0, 1, Qt::NoModifier);
    QTest::qWait(100);
    const QPoint moved(-300, 150);
    // Ten even moves: the first goes to -30,15 from the grip, the fifth to -150,75 and the last to
    // the full -300,150.
    for (int step = 1; step <= 10; ++step) {
        postMouseDragged(grip + moved * step / 10, 0, 1, Qt::NoModifier);
        QTest::qWait(30);
    }
    // Released where the last drag ended, so letting go adds no further movement.
    postMouseUp(grip + moved, 0, 1, Qt::NoModifier);
    // The events travel through the X server, so the window arrives some time after they were
    // posted. It must land exactly at the distance dragged.
    ASSERT_TRUE(QTest::qWaitFor([window, start, moved] { return window->pos() == start + moved; }, hangMs))
        << "the window is at " << window->pos().x() << "," << window->pos().y();
    // The offset began at 0,0, so it now equals the distance the window was dragged.
    EXPECT_EQ(QPoint(main->getPositionOffsetX(), main->getPositionOffsetY()), moved);
    EXPECT_EQ(ui->menuPositionXLineEdit->text(), QString::number(moved.x()));
    // Positioning is still going on; the step comes only with the click that ends it.
    EXPECT_TRUE(history()->isUndoQueueEmpty());
    keepScreen(QStringLiteral("menu-editor-positioning-after"));

    ui->menuPositionPositionButton->click();
    settle();
    EXPECT_FALSE(editor->isRepositioning());
    EXPECT_EQ(history()->undoQueueSize(), 1);
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Menu Offset"));
    editor->undo();
    EXPECT_EQ(QPoint(main->getPositionOffsetX(), main->getPositionOffsetY()), QPoint(0, 0));
    editor->redo();
    EXPECT_EQ(QPoint(main->getPositionOffsetX(), main->getPositionOffsetY()), moved);
}

} // namespace
