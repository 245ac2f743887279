// The Position page over a real project: position modes, display and touch
// device codes (the real driver library against the stand-in daemon), the
// places a half or quarter circle imposes, offsets, target menus and anchors,
// and visual positioning with the menu's own window.

#include "menueditorfixture.h"
#include "eventloopwait.h"

#include "geometryhelpers.h"
#include "logcapture.h"
#include "qmenuwindow.h"
#include "standindaemon.h"
#include "tactrelmanager.h"

#include <QButtonGroup>
#include <QDir>
#include <QKeyEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <map>
#include <mutex>

namespace {

using MenuPosition = MenuEditorFixture;

// The lookup goes by the button's windowPosition property, so the number passed here is the same
// one that NWMenu::position() reports. Callers use the result without a check, so position must
// belong to a button of the group.
QAbstractButton *locationButton(const Ui_QMenuEditorWindow *ui, int position)
{
    return buttonInButtonGroupWithMatchingProperty(ui->menuPositionDisplayLocationButtonGroup, "windowPosition",
                                                   position);
}

// A menu whose remembered place exists.
void rememberPlace(NWMenu *menu)
{
    menu->setLastPosition(QPoint(40, 50));
    // An ASSERT in a helper leaves only the helper. The calling test would run on after a failure
    // here.
    ASSERT_TRUE(menu->hasLastPosition());
}

} // namespace

// The queue sizes follow the story: choosing a display makes one step, clicking a location makes
// two, and two undos bring it back to none. The remembered place is put straight into the menu
// between these, so it adds no step of its own.
TEST_F(MenuPosition, OnDisplayFromTheMouseClearsTheRememberedPlaceAndUndoBringsItBack)
{
    openWithEditor({QStringLiteral("Main")});
    NWMenu *main = current();
    ASSERT_EQ(main->position(), NWMenu::PositionAtMouse);
    rememberPlace(main);
    // Entry 0 is the mouse, entry 1 a display and entry 2 another menu. At the mouse neither a
    // display nor an offset applies, so those fields are disabled.
    EXPECT_EQ(ui->menuPositionComboBox->currentIndex(), 0);
    EXPECT_FALSE(ui->menuPositionDisplayComboBox->isEnabled());
    EXPECT_FALSE(ui->menuPositionXLineEdit->isEnabled());

    activate(ui->menuPositionComboBox, 1);
    settle();
    EXPECT_EQ(main->position(), NWMenu::PositionCenter);
    EXPECT_FALSE(main->hasLastPosition());
    EXPECT_TRUE(locationButton(ui, NWMenu::PositionCenter)->isChecked());
    EXPECT_TRUE(ui->menuPositionXLineEdit->isEnabled());
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Position"));

    // Already on a display: nothing to record. At the mouse: recorded even
    // when it is already there.
    activate(ui->menuPositionComboBox, 1);
    // Still the one step from the first choice; choosing the same entry again added nothing.
    EXPECT_EQ(history()->undoQueueSize(), 1);

    // A location clicked: one step, the remembered place cleared.
    rememberPlace(main);
    locationButton(ui, 8)->click();
    settle();
    EXPECT_EQ(main->position(), 8);
    EXPECT_FALSE(main->hasLastPosition());
    EXPECT_EQ(history()->undoQueueSize(), 2);
    editor->undo();
    EXPECT_EQ(main->position(), NWMenu::PositionCenter);
    // The step holds the remembered place together with the position. Undoing only the position
    // would leave the menu at the centre with nothing remembered.
    EXPECT_TRUE(main->hasLastPosition());
    EXPECT_TRUE(locationButton(ui, NWMenu::PositionCenter)->isChecked());

    editor->undo();
    EXPECT_EQ(main->position(), NWMenu::PositionAtMouse);
    // This is the place set before the first change, which that change had cleared. It has to come
    // back with its coordinates, not just as a flag.
    EXPECT_EQ(main->getLastPosition(), QPoint(40, 50));
    activate(ui->menuPositionComboBox, 0);
    // The two undos emptied the queue, so this one step comes from choosing the mouse while the
    // menu was already there.
    EXPECT_EQ(history()->undoQueueSize(), 1);
}

// The three shapes are applied one after another to the same menu, so each case also checks that
// nothing is left of the place and the locks that the shape before it imposed.
TEST_F(MenuPosition, HalfAndQuarterCirclesShowTheirImposedPlace)
{
    openWithEditor({QStringLiteral("Main")});
    struct Case
    {
        // The shape's value as the shape box stores it; shapeIndex() turns it into the entry to
        // activate.
        int shape;
        // The expected position, in the same numbers as the location buttons' windowPosition.
        int place;
        bool xEditable;
        bool yEditable;
        // Positioning by hand needs at least one free axis. The half circles have one, the quarter
        // circle has none.
        bool positionButton;
    };
    // Shape 3, for example, is held at place 4, on the top edge: it may slide sideways, so X stays
    // editable, while Y is fixed and reads N/A.
    const Case cases[] = {
        {3, 4, true, false, true},   // half circle on top
        {1, 2, false, true, true},   // half circle on the left
        {6, 8, false, false, false}, // quarter circle in the top right
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shape);
        activate(ui->menuShapeComboBox, shapeIndex(ui, c.shape));
        settle();
        // Counted after the shape change, whose own step is not the matter here. The refresh that
        // follows fills the same widgets a user edits, and filling them must not count as editing.
        const int steps = history()->undoQueueSize();
        editor->refreshSettings();
        EXPECT_EQ(history()->undoQueueSize(), steps) << "a refresh recorded a step";
        EXPECT_EQ(current()->position(), c.place);
        EXPECT_FALSE(ui->menuPositionComboBox->isEnabled());
        // An imposed place counts as a place on a display, so the disabled box still shows entry
        // 1.
        EXPECT_EQ(ui->menuPositionComboBox->currentIndex(), 1);
        EXPECT_TRUE(locationButton(ui, c.place)->isChecked());
        EXPECT_FALSE(ui->menuPositionDisplayLocationFrame->isEnabled());
        EXPECT_EQ(ui->menuPositionXLineEdit->isEnabled(), c.xEditable);
        EXPECT_EQ(ui->menuPositionYLineEdit->isEnabled(), c.yEditable);
        // Comparing two truths checks both directions: N/A appears when the axis is fixed, and a
        // free axis must not show it.
        EXPECT_EQ(ui->menuPositionXLineEdit->text() == QStringLiteral("N/A"), !c.xEditable);
        EXPECT_EQ(ui->menuPositionYLineEdit->text() == QStringLiteral("N/A"), !c.yEditable);
        EXPECT_EQ(ui->menuPositionPositionButton->isEnabled(), c.positionButton);
    }
}

TEST_F(MenuPosition, OffsetTypingIsOneStepAndNonNumbersCountAsZero)
{
    openWithEditor({QStringLiteral("Main")});
    // At the mouse the offset fields are disabled, so the menu goes onto a display before anything
    // can be typed.
    activate(ui->menuPositionComboBox, 1);
    editor->show();
    // Keyboard focus needs a visible field in the active window. That is why the editor is shown
    // and activated and its Position page, tab 1, brought to the front before setFocus().
    QApplication::setActiveWindow(editor.get());
    ui->menuSettingsTabWidget->setCurrentIndex(1);
    // A start value other than zero lets the undo below be told apart from the zero that the lone
    // minus sign produces.
    current()->setPositionOffsetX(5);
    editor->refreshSettings();
    const int steps = history()->undoQueueSize();
    QLineEdit *x = ui->menuPositionXLineEdit;
    x->setFocus();
    x->selectAll();
    // The minus sign replaces the selected 5. Alone it is not a number, so the menu's offset is 0
    // until a digit follows.
    QTest::keyClick(x, Qt::Key_Minus);
    EXPECT_EQ(current()->getPositionOffsetX(), 0);
    QTest::keyClicks(x, QStringLiteral("12"));
    EXPECT_EQ(current()->getPositionOffsetX(), -12);
    QTest::keyClick(x, Qt::Key_Return);
    settle();
    // Three characters were typed and the offset passed through 0 on its way to -12, yet all of it
    // is one step. Undo therefore goes back to 5, not to a value in between.
    EXPECT_EQ(history()->undoQueueSize(), steps + 1);
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Menu X Offset"));
    editor->undo();
    EXPECT_EQ(current()->getPositionOffsetX(), 5);
    EXPECT_EQ(x->text(), QStringLiteral("5"));
}

TEST_F(MenuPosition, TargetMenuListLeavesOutTheMenuItselfAndAnchorsAreSteps)
{
    // The other two menus are created as beta, Alpha, so the list expected below shows that the
    // box sorts them.
    openWithEditor({QStringLiteral("Main"), QStringLiteral("beta"), QStringLiteral("Alpha")});
    editor->setCurrentMenu(QStringLiteral("Main"));
    activate(ui->menuPositionComboBox, 2);
    settle();
    EXPECT_EQ(current()->position(), NWMenu::PositionRelativeToMenu);
    EXPECT_TRUE(ui->menuPositionDisplayComboBox->isHidden());
    EXPECT_FALSE(ui->menuPositionTargetMenuComboBox->isHidden());
    EXPECT_EQ(comboTexts(ui->menuPositionTargetMenuComboBox), QStringList({"Alpha", "beta"}));
    // No target is chosen for the user; the box stays without a selection until one is picked.
    EXPECT_EQ(ui->menuPositionTargetMenuComboBox->currentIndex(), -1);
    QStyleOptionComboBox option;
    // The hint is not an entry of the list, and with no selection currentText() would be empty.
    // The hint is found only in the option the box is painted from.
    ui->menuPositionTargetMenuComboBox->initStyleOption(&option);
    EXPECT_EQ(option.currentText, QStringLiteral("No menu selected"));

    // Entry 1 of the sorted list Alpha, beta.
    activate(ui->menuPositionTargetMenuComboBox, 1);
    settle();
    EXPECT_EQ(current()->positionTargetMenu(), QStringLiteral("beta"));
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Target Menu"));

    // The buttons of both groups carry a property named anchor, so the same lookup serves for
    // both. The second half of each pair names the menu's property that the group must change.
    const QList<QPair<QButtonGroup *, const char *>> groups = {
        {ui->menuPositionAnchorButtonGroup, "positionAnchor"},
        {ui->menuPositionTargetAnchorButtonGroup, "positionTargetMenuAnchor"}};
    for (const auto &group : groups) {
        SCOPED_TRACE(group.second);
        const int steps = history()->undoQueueSize();
        buttonInButtonGroupWithMatchingProperty(group.first, "anchor", 7)->click();
        settle();
        EXPECT_EQ(current()->property(group.second).toInt(), 7);
        // The anchor that is set already: nothing.
        buttonInButtonGroupWithMatchingProperty(group.first, "anchor", 7)->click();
        EXPECT_EQ(history()->undoQueueSize(), steps + 1);
    }

    // A target that no longer exists, and a menu without other menus.
    current()->setPositionTargetMenu(QStringLiteral("Gone"));
    editor->refreshSettings();
    ui->menuPositionTargetMenuComboBox->initStyleOption(&option);
    // The hint tells a target that was never chosen from one whose name matches no menu.
    EXPECT_EQ(option.currentText, QStringLiteral("Menu not found"));
    // The answer is set up before deleteMenu(), which asks for confirmation. It serves one dialog,
    // so the second deletion needs an answer of its own.
    dialogs.answerNextButton(QStringLiteral("Delete Menu"));
    editor->setCurrentMenu(QStringLiteral("Alpha"));
    editor->deleteMenu();
    dialogs.answerNextButton(QStringLiteral("Delete Menu"));
    editor->setCurrentMenu(QStringLiteral("beta"));
    editor->deleteMenu();
    ASSERT_EQ(current()->menuName(), QStringLiteral("Main"));
    EXPECT_FALSE(ui->menuPositionTargetMenuComboBox->isEnabled());
    ui->menuPositionTargetMenuComboBox->initStyleOption(&option);
    // The target was last set to Gone, but with no other menu left to choose this hint takes
    // precedence over "Menu not found".
    EXPECT_EQ(option.currentText, QStringLiteral("No menus have been created"));
}

TEST_F(MenuPosition, RememberingIsAStepAndResetIsNot)
{
    openWithEditor({QStringLiteral("Main")});
    activate(ui->menuPositionComboBox, 1);
    NWMenu *main = current();
    ui->menuPositionRememberMenuLocationCheckBox->click();
    settle();
    EXPECT_TRUE(main->rememberLastPosition());
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Set Remember Last Position"));
    // The option alone is not enough for a reset: there must be a place to forget, and none has
    // been remembered yet.
    EXPECT_FALSE(ui->menuPositionResetRememberedLocationButton->isEnabled());
    rememberPlace(main);
    // The menu tells the editor that it now remembers a place.
    EXPECT_TRUE(ui->menuPositionResetRememberedLocationButton->isEnabled());
    const int steps = history()->undoQueueSize();
    ui->menuPositionResetRememberedLocationButton->click();
    EXPECT_FALSE(main->hasLastPosition());
    EXPECT_FALSE(ui->menuPositionResetRememberedLocationButton->isEnabled());
    // The reset took effect at once and left the count alone, so an undo afterwards reaches the
    // step before it and does not bring the place back.
    EXPECT_EQ(history()->undoQueueSize(), steps);
}

// The driver's devices come from the real library talking to the stand-in
// daemon; the screens from the layout the screen functions read.
TEST_F(MenuPosition, DisplayAndDeviceCodesRoundTripThroughThePage)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The driver's settings are looked up under this root, so the variable and the file written
    // below must both be in place before the driver connects.
    qputenv("KVF_ALLUSERS_DATAROOT", root.path().toLocal8Bit());
    // Declared before the daemon, whose thread reads them until it ends.
    std::mutex settingsMutex;
    // Each key is the device number, a slash and the setting's name. Device 3 with the name Wall
    // panel gives the entry "Tactrel Device 3 - Wall panel" in the list.
    std::map<QString, QString> settings{{"3/device_name", "Wall panel"}, {"3/monitor_number", "2"}};
    StandInDaemon daemon;
    ASSERT_TRUE(daemon.Start());
    QDir().mkpath(root.filePath(QStringLiteral("tactrel")));
    // The port is known only once the daemon has started. The temporary QSettings writes its file
    // when it is destroyed at the end of this statement.
    QSettings(root.filePath(QStringLiteral("tactrel/tactrel.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("server/port"), daemon.Port());
    daemon.SetReplier([&](const DaemonMessage &command) {
        // The replier runs on the daemon's thread and holds the settings by reference, so it takes
        // the lock before it touches them.
        std::lock_guard<std::mutex> lock(settingsMutex);
        // One device, number 3.
        if (command.Arg(QStringLiteral("mode")) == QLatin1String("getrelativedevice"))
            return DaemonReply::Ok({QStringLiteral("handle=%1").arg(command.Arg(QStringLiteral("index")) == "0" ? 3 : 0)});
        // Index 0 was answered with handle 3 and other indexes with 0, so the list ends after one
        // device. The remaining commands are answered from the settings.
        return StandInDaemon::DriverReply(command, settings);
    });
    // Two screens side by side become Display 1 and Display 2. The override outlives this block,
    // so it is taken back at the end.
    setScreenLayoutOverride(ScreenLayout{{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)}, 0});

    openWithEditor({QStringLiteral("Main")});
    TactrelManager *driver = TactrelManager::get();
    driver->connect();
    // The devices arrive on a worker thread; their cache is read under its lock.
    ASSERT_TRUE(QTest::qWaitFor([driver] { return !driver->devicesAndNames().isEmpty(); }, hangTimeoutMs));
    settle();
    activate(ui->menuPositionComboBox, 1);

    QComboBox *box = ui->menuPositionDisplayComboBox;
    // The empty text is the divider between displays and devices. It takes up entry 3, which puts
    // the device at entry 4.
    EXPECT_EQ(comboTexts(box), QStringList({"Display Containing Mouse", "Display 1", "Display 2", QString(),
                                            "Tactrel Device 3 - Wall panel"}));
    struct Case
    {
        int entry;
        int code;
    };
    // Code 0 is the display with the mouse, 1 and 2 are the displays by number, and a device is
    // 10000 plus its number, so device 3 is 10003. Entry and code agree for the displays but not
    // for the device.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{4, 10003}}) {
        SCOPED_TRACE(c.code);
        activate(box, c.entry);
        settle();
        EXPECT_EQ(current()->positionOnDisplay(), c.code);
        // The refresh finds the entry again from the code kept in the menu, which is the way back
        // of the round trip.
        editor->refreshSettings();
        EXPECT_EQ(box->currentIndex(), c.entry);
        EXPECT_EQ(box->currentData().toInt(), c.code);
    }
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Menu Display"));
    // Displays and devices that are gone show as the first display.
    for (int code : {5, 10007}) {
        // Only two displays exist, so 5 matches none; 10007 would be device 7, while the daemon
        // knows only device 3. Both fall back to entry 1, Display 1.
        current()->setPositionOnDisplay(code);
        editor->refreshSettings();
        EXPECT_EQ(box->currentIndex(), 1) << code;
    }

    driver->disconnect();
    setScreenLayoutOverride(std::nullopt);
    // Workers still in the pool must finish while the daemon, its settings and the temporary
    // folder exist, as these go at the end of the test.
    QThreadPool::globalInstance()->waitForDone();
    settle();
}

// ---- Visual positioning (the window's moves are its signals here; the X11
// test drags the real window) ----

TEST_F(MenuPosition, PositioningFollowsTheWindowAndEndsWithOneStep)
{
    openWithEditor({QStringLiteral("Main")});
    activate(ui->menuPositionComboBox, 1);
    NWMenu *main = current();
    QMenuWindow *window = windowOf(QStringLiteral("Main"));
    ASSERT_TRUE(window);
    // Counted after the move onto the display, so the differences below belong to positioning
    // alone.
    const int steps = history()->undoQueueSize();

    ui->menuPositionPositionButton->click();
    ASSERT_TRUE(editor->isRepositioning());
    // The window may enter the mode after the click has returned, so this is waited for, while the
    // editor's own state is checked at once.
    EXPECT_TRUE(QTest::qWaitFor([window] { return window->isInPositionMode(); }, hangTimeoutMs));
    // The rest of the editor is locked while the window is being moved. The button stays enabled,
    // since a second click on it ends the mode.
    EXPECT_FALSE(ui->menuComboBox->isEnabled());
    EXPECT_FALSE(ui->menuPositionXLineEdit->isEnabled());
    EXPECT_TRUE(ui->menuPositionPositionButton->isEnabled());

    // Each signal carries the whole offset and not the distance since the last one: after 30,-20
    // and 35,-25 the menu is at 35,-25, not at 65,-45.
    emit window->repositioned(QPoint(30, -20));
    emit window->repositioned(QPoint(35, -25));
    EXPECT_EQ(QPoint(main->getPositionOffsetX(), main->getPositionOffsetY()), QPoint(35, -25));
    EXPECT_EQ(ui->menuPositionXLineEdit->text(), QStringLiteral("35"));
    // The moves change the menu and the fields at once, but nothing is recorded until positioning
    // ends.
    EXPECT_EQ(history()->undoQueueSize(), steps);

    ui->menuPositionPositionButton->click();
    settle();
    EXPECT_FALSE(editor->isRepositioning());
    EXPECT_TRUE(QTest::qWaitFor([window] { return !window->isInPositionMode(); }, hangTimeoutMs));
    EXPECT_FALSE(ui->menuPositionPositionButton->isChecked());
    EXPECT_TRUE(ui->menuComboBox->isEnabled());
    EXPECT_TRUE(ui->menuPositionXLineEdit->isEnabled());
    EXPECT_EQ(history()->undoQueueSize(), steps + 1);
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Menu Offset"));
    editor->undo();
    // One undo goes back over both moves to the offset from before positioning.
    EXPECT_EQ(QPoint(main->getPositionOffsetX(), main->getPositionOffsetY()), QPoint(0, 0));
    editor->redo();
    EXPECT_EQ(QPoint(main->getPositionOffsetX(), main->getPositionOffsetY()), QPoint(35, -25));
}

// No move is sent in any of the rounds, yet each ending is expected to add a step. Endings may
// arrive late, so the editor's state is waited for rather than read straight after.
TEST_F(MenuPosition, EveryWayOfEndingPositioningEndsIt)
{
    openWithEditor({QStringLiteral("Main"), QStringLiteral("Other")});
    editor->setCurrentMenu(QStringLiteral("Main"));
    activate(ui->menuPositionComboBox, 1);
    const struct
    {
        const char *name;
        // Looks up its window when it is called, not when the table is built, because the windows
        // are deleted and made anew between rounds.
        std::function<void()> end;
        bool recorded;
    } ways[] = {
        {"Escape",
         [&] {
             // sendEvent() delivers at once and does not take the event over, so it may live on
             // the stack. It goes straight to the editor, whatever has the focus.
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(editor.get(), &escape);
         },
         true},
        {"the window hiding", [&] { windowOf(QStringLiteral("Main"))->uninvoke(nullptr); }, true},
        {"the editor closing", [&] { editor->close(); }, true},
        {"the window going", [&] { manager->activeProject()->deleteMenuWindow(QStringLiteral("Main")); }, true},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        // A round that deleted the window would leave nothing to position, so it is made again
        // here and the table may be put in any order.
        if (!windowOf(QStringLiteral("Main")))
            manager->activeProject()->createMenuWindow(QStringLiteral("Main"), current());
        const int steps = history()->undoQueueSize();
        // click() needs an enabled button, not a visible one, so this also works in the round
        // after the editor was closed.
        ui->menuPositionPositionButton->click();
        ASSERT_TRUE(editor->isRepositioning());
        QMenuWindow *window = windowOf(QStringLiteral("Main"));
        ASSERT_TRUE(QTest::qWaitFor([window] { return window->isInPositionMode(); }, hangTimeoutMs));
        way.end();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !editor->isRepositioning(); }, hangTimeoutMs));
        EXPECT_FALSE(ui->menuPositionPositionButton->isChecked());
        EXPECT_TRUE(ui->menuComboBox->isEnabled());
        EXPECT_EQ(history()->undoQueueSize(), steps + (way.recorded ? 1 : 0));
        // Looked up again because the ending may have deleted the window; the old pointer must not
        // be used after that.
        if ((window = windowOf(QStringLiteral("Main")))) {
            EXPECT_TRUE(QTest::qWaitFor([window] { return !window->isInPositionMode(); }, hangTimeoutMs));
        }
    }

    // Hiding a window whose positioning has ended ends no later one.
    manager->activeProject()->createMenuWindow(QStringLiteral("Main"), current());
    // Two clicks start and end one positioning of Main, so that anything still listening to its
    // window would show itself below.
    ui->menuPositionPositionButton->click();
    ui->menuPositionPositionButton->click();
    editor->setCurrentMenu(QStringLiteral("Other"));
    activate(ui->menuPositionComboBox, 1);
    ui->menuPositionPositionButton->click();
    ASSERT_TRUE(editor->isRepositioning());
    // The editor is now positioning Other, so the hiding of Main's window must not concern it.
    emit windowOf(QStringLiteral("Main"))->willBecomeHidden();
    EXPECT_TRUE(editor->isRepositioning());
    editor->endRepositioning();
}

TEST_F(MenuPosition, AMissingWindowStartsNothingAndLeavesTheButtonUp)
{
    openWithEditor({QStringLiteral("Main")});
    activate(ui->menuPositionComboBox, 1);
    // Only the window is deleted. The menu stays current, and the button can still be clicked.
    manager->activeProject()->deleteMenuWindow(QStringLiteral("Main"));
    // Must exist before the click, as it is the click that logs the message.
    LogCapture log;
    ui->menuPositionPositionButton->click();
    EXPECT_FALSE(editor->isRepositioning());
    // A click on a checkable button checks it first, so the editor has to put it up again when
    // positioning cannot start.
    EXPECT_FALSE(ui->menuPositionPositionButton->isChecked());
    EXPECT_TRUE(ui->menuComboBox->isEnabled());
    // The text is compared letter by letter, so a change of the message in the editor needs the
    // same change here.
    EXPECT_TRUE(log.messages().join('\n').contains(QStringLiteral("Error: tried to position non-exist window")));
}

TEST_F(MenuPosition, AHalfCircleMovesOnlyAlongItsEdge)
{
    openWithEditor({QStringLiteral("Main")});
    // Shape 1 is the half circle on the left edge: X is fixed and Y is free.
    activate(ui->menuShapeComboBox, shapeIndex(ui, 1));
    NWMenu *main = current();
    ui->menuPositionPositionButton->click();
    ASSERT_TRUE(editor->isRepositioning());
    // The window reports both coordinates, but only the free one is taken: 80,90 leaves the menu
    // at 0,90.
    emit windowOf(QStringLiteral("Main"))->repositioned(QPoint(80, 90));
    EXPECT_EQ(main->getPositionOffsetX(), 0);
    EXPECT_EQ(main->getPositionOffsetY(), 90);
    EXPECT_EQ(ui->menuPositionXLineEdit->text(), QStringLiteral("N/A"));
    editor->endRepositioning();
}

TEST_F(MenuPosition, AProjectChangeEndsPositioningInTheProjectItBeganIn)
{
    // Held for the whole test, because the first project's history and window are still read after
    // the second one has opened.
    NWProjectSharedPtr first = openWithEditor({QStringLiteral("Main")});
    activate(ui->menuPositionComboBox, 1);
    // history() follows the active project, so the first project's history is kept in a pointer
    // before the switch.
    EditorActionManager *firstHistory = history();
    const int steps = firstHistory->undoQueueSize();
    ui->menuPositionPositionButton->click();
    ASSERT_TRUE(editor->isRepositioning());
    QMenuWindow *window = windowOf(QStringLiteral("Main"));
    emit window->repositioned(QPoint(12, 13));

    open(QStringLiteral("Second"), ProjectContents({QStringLiteral("Other")}));
    settle();
    EXPECT_FALSE(editor->isRepositioning());
    EXPECT_TRUE(QTest::qWaitFor([window] { return !window->isInPositionMode(); }, hangTimeoutMs));
    // The step belongs where the move was made. In the new project's history an undo would act on
    // a menu that was never moved.
    EXPECT_EQ(firstHistory->undoQueueSize(), steps + 1);
    EXPECT_TRUE(history()->isUndoQueueEmpty());
    EXPECT_TRUE(ui->menuComboBox->isEnabled());
}
