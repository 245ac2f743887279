// The Behaviour, Info and Invocation pages over a real project, and the
// desktop-icon dialog run from the Behaviour page, on a simulated desktop of
// the test's own (its hot keys and application bundles).

#include "menueditorfixture.h"

#include "logcapture.h"
#include "platform.h"
#include "qcolorbutton.h"
#include "qmenuwindowimpl.h"
#include "qtdesktopiconeditdialog.h"
#include "qtmenuwindowdesktopicon.h"
#include "qxtglobalshortcut.h"
#include "simulateddesktop.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>

namespace {

// Tests open a project through the fixture, work the editor's own controls, and then compare the
// NWMenu, the controls and the undo history with one another. An edit has to reach the model, show
// in the form and count as the right number of undo steps under the right label. The desktop-icon
// dialog is answered by a callback that is armed before the click that opens it. Hot keys and
// application bundles come from a simulated platform backend, which is in place before the editor
// exists and is taken away after it.
const int keyG = 5, keyK = 40, keyM = 46, keyEsc = 53;

// Wraps the base fixture in the simulated desktop. Both members belong to the fixture object, so
// each test starts with no reserved hot keys and no installed bundles.
class MenuBehavior : public MenuEditorFixture
{
protected:
    // The backend goes in first, so that the keycode translation and then the editor start with
    // the simulated desktop already installed.
    void SetUp() override
    {
        setPlatformBackend(&desktop);
        initializeKeycodeTranslation();
        // Delivers whatever the initialisation left in the event queue before the base fixture is
        // built on top of it.
        QCoreApplication::processEvents();
        MenuEditorFixture::SetUp();
    }

    // Undoes SetUp in reverse. The backend pointer is cleared last and must be cleared here:
    // desktop is a member that dies with the fixture, and the global pointer would otherwise
    // dangle into the next test.
    void TearDown() override
    {
        MenuEditorFixture::TearDown();
        deinitializeKeycodeTranslation();
        QCoreApplication::processEvents();
        setPlatformBackend(nullptr);
    }

    // An application bundle "Mail" with its identifier, in /Applications.
    void installMail()
    {
        // The temporary directory serves as the root of the simulated file system: the folder is
        // registered as /Applications while the property list is written to Applications/Mail.app
        // below bundles. The two paths have to agree for Mail to be found.
        desktop.setBundleRoot(bundles.path());
        desktop.addApplicationFolder(QStringLiteral("/Applications"));
        const QString plist = bundles.filePath(QStringLiteral("Applications/Mail.app/Contents/Info.plist"));
        QDir().mkpath(QFileInfo(plist).path());
        QFile file(plist);
        // A failed ASSERT returns from this helper only; the calling test still goes on. The file
        // is flushed and closed when it leaves scope at the end of the helper.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>CFBundleIdentifier</key><string>com.apple.mail</string></dict></plist>\n");
    }

    // Returns null when the menu has no window, when the window is of another class, or when its
    // icon object is of another class. qobject_cast passes null through, so the first cast needs
    // no check before it.
    QtMenuWindowDesktopIcon *desktopIconOf(const QString &menuName) const
    {
        auto *window = qobject_cast<QMenuWindowImpl *>(windowOf(menuName));
        return window ? qobject_cast<QtMenuWindowDesktopIcon *>(window->desktopIconObject()) : nullptr;
    }

    SimulatedDesktop desktop;
    QTemporaryDir bundles;
};

} // namespace

// ---- Behaviour ----

TEST_F(MenuBehavior, AfterClickChoicesSetTwoPropertiesAndAreRecordedOnEveryClick)
{
    // Three radio buttons stand for two flags: hide gives (true, false), remain visible gives
    // (false, true), and hide after a submenu button gives (false, false).
    openWithEditor({QStringLiteral("Main")});
    NWMenu *main = current();
    struct Case
    {
        QRadioButton *button;
        bool hide;
        bool separately;
    };
    // The last row repeats the third on purpose. Clicking a button that is already checked changes
    // neither flag but still has to add a step.
    const Case cases[] = {
        {ui->menuBehaviorHideAfterClickingButtonRadioButton, true, false},
        {ui->menuBehaviorRemainVisibleAfterClickingButtonRadioButton, false, true},
        {ui->menuBehaviorHideAfterClickingSubmenuButtonRadioButton, false, false},
        {ui->menuBehaviorHideAfterClickingSubmenuButtonRadioButton, false, false},
    };
    int steps = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        c.button->click();
        settle();
        EXPECT_EQ(main->hideOnActionPerformed(), c.hide);
        EXPECT_EQ(main->submenuShownSeparately(), c.separately);
        // The expected count goes 1, 2, 3, 4 over the rows, so the repeated click is counted as
        // well.
        EXPECT_EQ(history()->undoQueueSize(), ++steps);
        EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Menu Behavior"));
    }
    // Both set: closing after a click wins.
    main->setHideOnActionPerformed(true);
    // No radio button yields both flags at once, so the pair is set on the model directly. The
    // form is not asked to follow such a change until refreshSettings() below.
    main->setSubmenuShownSeparately(true);
    editor->refreshSettings();
    EXPECT_TRUE(ui->menuBehaviorHideAfterClickingButtonRadioButton->isChecked());
}

// The project lists beta, Alpha, Gamma. Without regard to case the order is Alpha, beta, Gamma, so
// Alpha is current and beta is the first partner. A comparison by character code would put Gamma
// before beta, because capitals come before small letters, and the test would notice.
TEST_F(MenuBehavior, PartnerMenuIsTheFirstOtherMenuWithoutRegardToCase)
{
    openWithEditor({QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("Gamma")});
    NWMenu *alpha = current();
    ASSERT_EQ(alpha->menuName(), QStringLiteral("Alpha"));
    EXPECT_FALSE(ui->menuBehaviorOtherMenuComboBox->isEnabled());
    ui->menuBehaviorInvokeWhenMenuVisibleCheckBox->click();
    settle();
    EXPECT_TRUE(alpha->invokesWhenMenuVisible());
    // Ticking the box fills in a partner when none was stored. Flag and name go into the same
    // step, as the count of 1 below shows.
    EXPECT_EQ(alpha->invokesWhenMenuVisibleName(), QStringLiteral("beta"));
    EXPECT_EQ(comboTexts(ui->menuBehaviorOtherMenuComboBox), QStringList({"beta", "Gamma"}));
    EXPECT_TRUE(ui->menuBehaviorOtherMenuComboBox->isEnabled());
    EXPECT_EQ(history()->undoQueueSize(), 1);
    // The link is one-way: being chosen as a partner sets nothing on beta.
    EXPECT_EQ(menu(QStringLiteral("beta"))->invokesWhenMenuVisible(), false);

    // The list leaves out the current menu, so index 1 of {beta, Gamma} is Gamma.
    activate(ui->menuBehaviorOtherMenuComboBox, 1);
    settle();
    EXPECT_EQ(alpha->invokesWhenMenuVisibleName(), QStringLiteral("Gamma"));
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Invokes When Visible Menu"));

    // Cleared, the name stays; checked again, only the flag changes.
    ui->menuBehaviorInvokeWhenMenuVisibleCheckBox->click();
    EXPECT_FALSE(alpha->invokesWhenMenuVisible());
    EXPECT_EQ(alpha->invokesWhenMenuVisibleName(), QStringLiteral("Gamma"));
    ui->menuBehaviorInvokeWhenMenuVisibleCheckBox->click();
    EXPECT_EQ(alpha->invokesWhenMenuVisibleName(), QStringLiteral("Gamma"));

    // Four steps were recorded: ticking, choosing Gamma, clearing and ticking again. The last undo
    // takes back the first step, and with it the name beta that the step had filled in, so the
    // name ends up empty and not merely switched off.
    for (int i = 0; i < 4; ++i)
        editor->undo();
    EXPECT_FALSE(alpha->invokesWhenMenuVisible());
    EXPECT_TRUE(alpha->invokesWhenMenuVisibleName().isEmpty());
}

// The flag can be set without a partner. The text in the combo box is only a notice: it must not
// end up as the stored name, and the box stays disabled so that it cannot be chosen.
TEST_F(MenuBehavior, TheOnlyMenuHasNoPartnerToOffer)
{
    openWithEditor({QStringLiteral("Main")});
    ui->menuBehaviorInvokeWhenMenuVisibleCheckBox->click();
    EXPECT_TRUE(current()->invokesWhenMenuVisible());
    EXPECT_TRUE(current()->invokesWhenMenuVisibleName().isEmpty());
    EXPECT_EQ(comboTexts(ui->menuBehaviorOtherMenuComboBox), QStringList{"No other menus have been created"});
    EXPECT_FALSE(ui->menuBehaviorOtherMenuComboBox->isEnabled());
}

// A stretch runs from gaining the focus to losing it. Typing "Tools" is one step although it takes
// five keys, and the "!" typed after coming back is a second one, so one undo removes only the
// "!".
TEST_F(MenuBehavior, MenuInfoTypingIsOneStepPerStretch)
{
    openWithEditor({QStringLiteral("Main")});
    editor->show();
    // Focus changes take effect only in the active window and on a visible tab page. Without these
    // lines the focus-out that ends a stretch would not come.
    QApplication::setActiveWindow(editor.get());
    ui->menuSettingsTabWidget->setCurrentIndex(5);
    ui->menuInfoTextEdit->setFocus();
    QTest::keyClicks(ui->menuInfoTextEdit, QStringLiteral("Tools"));
    ui->menuComboBox->setFocus();
    ui->menuInfoTextEdit->setFocus();
    QTest::keyClicks(ui->menuInfoTextEdit, QStringLiteral("!"));
    ui->menuComboBox->setFocus();
    settle();
    EXPECT_EQ(current()->info(), QStringLiteral("Tools!"));
    EXPECT_EQ(history()->undoQueueSize(), 2);
    editor->undo();
    EXPECT_EQ(current()->info(), QStringLiteral("Tools"));
    EXPECT_EQ(ui->menuInfoTextEdit->toPlainText(), QStringLiteral("Tools"));
}

// ---- Desktop icon ----

TEST_F(MenuBehavior, DesktopIconDialogCancelRestoresEverythingAndAcceptIsOneStep)
{
    // Runs the dialog three times on one icon: changed and cancelled, accepted untouched, and
    // accepted with changes. Counts are compared with a baseline, because preparing the menu has
    // already recorded steps.
    openWithEditor({QStringLiteral("Main")});
    NWMenu *main = current();
    // On a display, so that the icon may sit where the menu opens.
    activate(ui->menuPositionComboBox, 1);
    ui->menuBehaviorClosesToDesktopIconCheckBox->click();
    settle();
    ASSERT_TRUE(main->closesToDesktopIcon());
    EXPECT_TRUE(ui->menuBehaviorClosesToDesktopIconCustomizeButton->isEnabled());
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Menu Close Behaviour"));
    QtMenuWindowDesktopIcon *icon = desktopIconOf(QStringLiteral("Main"));
    ASSERT_TRUE(icon);
    const int steps = history()->undoQueueSize();
    const QColor colour = main->desktopIconColor();
    const QString label = main->desktopIconLabel();
    // Set on the model directly, after the baseline was read. The cancelled run clicks the button
    // that resets this position, so there has to be one for the cancel to bring back.
    main->setDesktopIconLastPosition(QPoint(300, 200));
    ASSERT_TRUE(main->desktopIconHasLastPosition());

    // Changed live, then cancelled: all of it comes back, nothing recorded.
    whenDialogShows<QtDesktopIconEditDialog>([&](QtDesktopIconEditDialog *dialog) {
        // The icon is in preview mode while the dialog is open, and the checks below see colour
        // and label in the menu before anything is accepted. Cancelling therefore has to write the
        // old values back; leaving the new ones out would not be enough.
        EXPECT_TRUE(icon->isPreviewMode());
        dialog->form()->colorButton->setColorWithSignal(QColor(1, 2, 3));
        dialog->form()->labelLineEdit->setText(QStringLiteral("Live"));
        dialog->form()->resetRememberedLocationButton->click();
        EXPECT_EQ(main->desktopIconColor(), QColor(1, 2, 3));
        EXPECT_EQ(main->desktopIconLabel(), QStringLiteral("Live"));
        dialog->reject();
    });
    // The click returns only after the dialog has closed, which is why the callback was armed
    // first and the results can be checked at once.
    ui->menuBehaviorClosesToDesktopIconCustomizeButton->click();
    EXPECT_FALSE(icon->isPreviewMode());
    EXPECT_EQ(main->desktopIconColor(), colour);
    EXPECT_EQ(main->desktopIconLabel(), label);
    EXPECT_TRUE(main->desktopIconHasLastPosition());
    EXPECT_EQ(history()->undoQueueSize(), steps);

    // Accepted unchanged: nothing.
    whenDialogShows<QtDesktopIconEditDialog>([](QtDesktopIconEditDialog *dialog) { dialog->accept(); });
    ui->menuBehaviorClosesToDesktopIconCustomizeButton->click();
    EXPECT_EQ(history()->undoQueueSize(), steps);

    // Accepted after a new size and label: one step; one undo takes both.
    const int size = main->desktopIconSize();
    // size is captured by value and is also the reference for the checks that follow: the accepted
    // value is size + 10, undo has to give size, and redo size + 10 again.
    whenDialogShows<QtDesktopIconEditDialog>([size](QtDesktopIconEditDialog *dialog) {
        dialog->form()->sizeSpinBox->setValue(size + 10);
        dialog->form()->labelLineEdit->setText(QStringLiteral("Kept"));
        dialog->accept();
    });
    ui->menuBehaviorClosesToDesktopIconCustomizeButton->click();
    settle();
    EXPECT_EQ(main->desktopIconSize(), size + 10);
    EXPECT_EQ(main->desktopIconLabel(), QStringLiteral("Kept"));
    EXPECT_EQ(history()->undoQueueSize(), steps + 1);
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Menu Always-On-Top Icon"));
    editor->undo();
    EXPECT_EQ(main->desktopIconSize(), size);
    EXPECT_EQ(main->desktopIconLabel(), label);
    editor->redo();
    EXPECT_EQ(main->desktopIconSize(), size + 10);
}

// The desktop-icon dialog is window-modal: another project may become active,
// or the menu's project close, while it shows. What it accepted is one step
// of the menu's own project; a menu that goes ends the dialog and takes
// nothing with it.
TEST_F(MenuBehavior, DesktopIconDialogRecordsInTheMenusOwnProject)
{
    const NWProjectSharedPtr other = open(QStringLiteral("Other"), ProjectContents({QStringLiteral("Else")}));
    // Held weakly, so that the test does not keep the project alive when it is closed further
    // down. other is held strongly, because its content is compared up to the end.
    NWProjectWeakPtr studio = openWithEditor({QStringLiteral("Main")});
    NWMenu *main = current();
    ui->menuBehaviorClosesToDesktopIconCheckBox->click();
    settle();
    const int steps = history()->undoQueueSize();
    const int size = main->desktopIconSize();
    // A snapshot of the whole content, so that any stray write to the project that becomes active
    // would show and not only a changed icon size.
    const QByteArray otherBefore = contentOf(other);
    whenDialogShows<QtDesktopIconEditDialog>([&](QtDesktopIconEditDialog *dialog) {
        // Switches projects between opening and accepting. The step must go to the project of the
        // menu being edited and not to whichever is active at the moment of accepting.
        manager->setActiveProject(other);
        dialog->form()->sizeSpinBox->setValue(size + 10);
        dialog->accept();
    });
    ui->menuBehaviorClosesToDesktopIconCustomizeButton->click();
    settle();
    EXPECT_EQ(main->desktopIconSize(), size + 10);
    // The history is asked for by project here, because the active project is now the other one.
    EXPECT_EQ(historyOf(studio.toStrongRef())->undoQueueSize(), steps + 1);
    EXPECT_EQ(historyOf(studio.toStrongRef())->nextUndoLabel(), QStringLiteral("Edit Menu Always-On-Top Icon"));
    EXPECT_TRUE(historyOf(other)->isUndoQueueEmpty());
    EXPECT_EQ(contentOf(other), otherBefore);
    // The menu's own project has to be active again before the editor undoes, otherwise the undo
    // would be aimed at the other project's history, which is empty.
    manager->setActiveProject(studio.toStrongRef());
    editor->undo();
    EXPECT_EQ(main->desktopIconSize(), size);
    EXPECT_EQ(current(), main);

    // Starts as true so that the test also fails when the dialog never shows and the callback
    // never runs.
    bool stillShowing = true;
    whenDialogShows<QtDesktopIconEditDialog>([&](QtDesktopIconEditDialog *dialog) {
        dialog->form()->sizeSpinBox->setValue(size + 20);
        closeWhileADialogShows(studio);
        stillShowing = dialog->isVisible();
        // If the dialog survived the closing of its project it is rejected by hand, so that the
        // test fails at the check below instead of waiting in the dialog.
        if (stillShowing)
            dialog->reject();
    });
    ui->menuBehaviorClosesToDesktopIconCustomizeButton->click();
    settle();
    EXPECT_FALSE(stillShowing);
    EXPECT_TRUE(historyOf(other)->isUndoQueueEmpty());
    EXPECT_EQ(contentOf(other), otherBefore);
}

// The window is deleted while the menu itself stays in the project, so the button still has a
// current menu but finds no window for it. No dialog callback is armed, because none is expected.
TEST_F(MenuBehavior, CustomizeWithoutAWindowLogsAndOpensNothing)
{
    openWithEditor({QStringLiteral("Main")});
    ui->menuBehaviorClosesToDesktopIconCheckBox->click();
    manager->activeProject()->deleteMenuWindow(QStringLiteral("Main"));
    // Capturing begins after the setup, so the messages come from the click alone.
    LogCapture log;
    ui->menuBehaviorClosesToDesktopIconCustomizeButton->click();
    EXPECT_TRUE(log.messages().join('\n').contains(
        QStringLiteral("Error: current menu has no corresponding menu window: \"Main\"")))
        << log.messages().join('\n').toStdString();
    // The one step is the check box clicked at the start; the failed customising adds none.
    EXPECT_EQ(history()->undoQueueSize(), 1);
}

// ---- Invocation ----

TEST_F(MenuBehavior, InvocationKeystrokesAreStepsAndTheMenusOtherOneIsRefused)
{
    // The two keystrokes of a menu must differ from each other, while separate menus may share
    // one. The keystrokes go straight into the field as a native key code with Qt modifiers,
    // without passing through key events.
    openWithEditor({QStringLiteral("Main"), QStringLiteral("Other")});
    editor->setCurrentMenu(QStringLiteral("Main"));
    NWMenu *main = current();
    QKeystrokeLineEdit *invocation = ui->menuInvocationKeystrokeLineEdit;
    QKeystrokeLineEdit *persistent = ui->menuInvocationPersistentKeystrokeLineEdit;

    persistent->receiveKeystroke(keyK, Qt::ControlModifier);
    settle();
    const QString cmdK = main->getPersistentInvocationKeystroke();
    ASSERT_FALSE(cmdK.isEmpty());
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Persistent Invocation Keystroke"));

    // The menu's own other keystroke: refused, shown, and not recorded.
    invocation->receiveKeystroke(keyK, Qt::ControlModifier);
    // The refusal shows in the field's text only. The model stays empty and the count stays at 1,
    // the step of the persistent keystroke.
    EXPECT_EQ(invocation->text(), QStringLiteral("Keystroke not available"));
    EXPECT_TRUE(main->getInvocationKeystroke().isEmpty());
    EXPECT_EQ(history()->undoQueueSize(), 1);

    invocation->receiveKeystroke(keyM, Qt::ControlModifier);
    settle();
    const QString cmdM = main->getInvocationKeystroke();
    EXPECT_FALSE(cmdM.isEmpty());
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Invocation Keystroke"));
    // The same again: nothing.
    invocation->setFocus();
    invocation->receiveKeystroke(keyM, Qt::ControlModifier);
    // Two steps so far, the persistent keystroke and this one. Entering the value already stored
    // must not add a third.
    EXPECT_EQ(history()->undoQueueSize(), 2);

    // Escape clears; undo puts it back.
    invocation->receiveKeystroke(keyEsc, Qt::NoModifier);
    settle();
    EXPECT_TRUE(main->getInvocationKeystroke().isEmpty());
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Clear Invocation Keystroke"));
    editor->undo();
    EXPECT_EQ(main->getInvocationKeystroke(), cmdM);
    // Undo has to refresh the field as well as the model, so both are compared with the stored
    // form.
    EXPECT_EQ(invocation->keystroke(), cmdM);

    // Another menu may use the same keystroke.
    editor->setCurrentMenu(QStringLiteral("Other"));
    invocation->receiveKeystroke(keyM, Qt::ControlModifier);
    EXPECT_EQ(menu(QStringLiteral("Other"))->getInvocationKeystroke(), cmdM);
}

// The editor's Windows > Menus shows each menu's key as it is now: also the
// key of a menu made in this session, a key changed or cleared, and undo
// and redo of those steps.
TEST_F(MenuBehavior, TheMenusMenuShowsTheKeyOfAMenuMadeInThisSessionAtOnce)
{
    openWithEditor({QStringLiteral("Main")});
    // Looks through the menu bar for the submenu by its text, including the mnemonic's ampersand.
    // A title without a menu contributes an empty list.
    QMenu *menus = nullptr;
    for (QAction *title : ui->menuBar->actions()) {
        for (QAction *entry : title->menu() ? title->menu()->actions() : QList<QAction *>()) {
            if (entry->text() == QLatin1String("Men&us"))
                menus = entry->menu();
        }
    }
    ASSERT_TRUE(menus);
    // Reads the entries anew on each call, so it also works if the actions are rebuilt between
    // steps. The portable form keeps the comparison independent of how a platform writes its
    // shortcuts.
    const auto shortcutOf = [&](const QString &name) {
        for (const QAction *entry : menus->actions()) {
            if (entry->text() == name)
                return entry->shortcut().toString(QKeySequence::PortableText);
        }
        // A missing entry has to be reported explicitly: the empty string returned below equals
        // the expected value for a cleared key and would otherwise pass.
        ADD_FAILURE() << "no entry " << name.toStdString();
        return QString();
    };
    dialogs.answerNextText(QStringLiteral("Grid"));
    editor->newMenuEditAction()->trigger();
    settle();
    ASSERT_EQ(current(), menu(QStringLiteral("Grid")));
    QKeystrokeLineEdit *invocation = ui->menuInvocationKeystrokeLineEdit;
    // Super is Qt's Meta.
    const QString superG = QStringLiteral("Meta+G"), superShiftG = QStringLiteral("Meta+Shift+G");

    invocation->receiveKeystroke(keyG, Qt::MetaModifier);
    settle();
    EXPECT_EQ(shortcutOf(QStringLiteral("Grid")), superG);
    invocation->receiveKeystroke(keyG, Qt::MetaModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(shortcutOf(QStringLiteral("Grid")), superShiftG);
    invocation->receiveKeystroke(keyEsc, Qt::NoModifier);
    settle();
    EXPECT_EQ(shortcutOf(QStringLiteral("Grid")), QString());

    // Three keystroke steps lie on the history: Meta+G, Meta+Shift+G and cleared. Two undos walk
    // back to Meta+Shift+G and Meta+G, and two redos walk forward to Meta+Shift+G and to no key.
    struct Step { const char *name; std::function<void()> step; QString shown; };
    const Step steps[] = {
        {"undo the clearing", [&] { editor->undo(); }, superShiftG},
        {"undo the change", [&] { editor->undo(); }, superG},
        {"redo the change", [&] { editor->redo(); }, superShiftG},
        {"redo the clearing", [&] { editor->redo(); }, QString()},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.step();
        settle();
        EXPECT_EQ(shortcutOf(QStringLiteral("Grid")), s.shown);
    }
}

TEST_F(MenuBehavior, AKeystrokeAnotherProgramHoldsIsRefusedByTheField)
{
    openWithEditor({QStringLiteral("Main")});
    // The key is reserved with native modifiers, the form the backend deals in, while the field is
    // given the Qt modifier. The refusal reads "Hotkey" here; a clash within the menu reads
    // "Keystroke".
    desktop.reserveHotKey(quint32(keyK), QxtGlobalShortcut::nativeModifiers(Qt::ControlModifier));
    ui->menuInvocationKeystrokeLineEdit->receiveKeystroke(keyK, Qt::ControlModifier);
    EXPECT_EQ(ui->menuInvocationKeystrokeLineEdit->text(), QStringLiteral("Hotkey not available"));
    EXPECT_TRUE(current()->getInvocationKeystroke().isEmpty());
    EXPECT_TRUE(history()->isUndoQueueEmpty());
}

// The stored corner equals the combo box index, 2 here, and undo returns both to 0. Choosing index
// 2 a second time leaves the count at 1.
TEST_F(MenuBehavior, HotCornerIsOneStepAndTheSameCornerNone)
{
    openWithEditor({QStringLiteral("Main")});
    activate(ui->menuInvocationHotCornerComboBox, 2);
    settle();
    EXPECT_EQ(current()->getHotCorner(), 2);
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Menu Hot Corner"));
    activate(ui->menuInvocationHotCornerComboBox, 2);
    EXPECT_EQ(history()->undoQueueSize(), 1);
    editor->undo();
    EXPECT_EQ(current()->getHotCorner(), 0);
    EXPECT_EQ(ui->menuInvocationHotCornerComboBox->currentIndex(), 0);
}

// The identifier is part of the step, so that undo brings back both.
TEST_F(MenuBehavior, ApplicationTypedIsOneStepWithItsIdentifier)
{
    installMail();
    openWithEditor({QStringLiteral("Main")});
    NWMenu *main = current();
    // The flag is stored while no application is set. The box shows it as unticked and disabled
    // until there is an application, and the stored value then appears without a further click.
    current()->setOpenAtLaunch(true);
    editor->refreshSettings();
    EXPECT_FALSE(ui->menuInvocationOpenAtLaunchCheckBox->isChecked());
    EXPECT_FALSE(ui->menuInvocationOpenAtLaunchCheckBox->isEnabled());

    editor->show();
    QApplication::setActiveWindow(editor.get());
    ui->menuSettingsTabWidget->setCurrentIndex(3);
    QLineEdit *field = ui->menuInvocationApplicationLineEdit;
    field->setFocus();
    // The field is judged at each key: "Mai" matches no bundle and turns red, "Mail" matches the
    // installed one and turns black. The identifier reaches the menu at that moment, before Return
    // is pressed.
    QTest::keyClicks(field, QStringLiteral("Mai"));
    EXPECT_TRUE(field->styleSheet().contains(QStringLiteral("red")));
    QTest::keyClicks(field, QStringLiteral("l"));
    EXPECT_TRUE(field->styleSheet().contains(QStringLiteral("black")));
    EXPECT_EQ(main->invokeWithAppIdentifier(), QStringLiteral("com.apple.mail"));
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    // Return ends the typing; the four keys together make one step.
    EXPECT_EQ(history()->undoQueueSize(), 1);
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Menu App Invocation"));
    EXPECT_TRUE(ui->menuInvocationOpenAtLaunchCheckBox->isChecked());
    EXPECT_TRUE(ui->menuInvocationOpenAtLaunchCheckBox->isEnabled());

    editor->undo();
    EXPECT_TRUE(main->invokeWithApp().isEmpty());
    EXPECT_TRUE(main->invokeWithAppIdentifier().isEmpty());
    editor->redo();
    EXPECT_EQ(main->invokeWithApp(), QStringLiteral("Mail"));
    EXPECT_EQ(main->invokeWithAppIdentifier(), QStringLiteral("com.apple.mail"));
}

TEST_F(MenuBehavior, ApplicationBrowsedIsStoredByPathAndRemembersItsFolder)
{
    installMail();
    openWithEditor({QStringLiteral("Main")});
    // An empty answer stands for a cancelled file dialog, which must record nothing.
    dialogs.answerNextText(QString());
    ui->menuInvocationApplicationBrowseButton->click();
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Select an application"));
    EXPECT_TRUE(history()->isUndoQueueEmpty());

    dialogs.answerNextText(QStringLiteral("/Applications/Mail.app"));
    ui->menuInvocationApplicationBrowseButton->click();
    settle();
    // A browsed application is stored as its full path, where a typed one is stored as the bare
    // name. The identifier is found either way.
    EXPECT_EQ(current()->invokeWithApp(), QStringLiteral("/Applications/Mail.app"));
    EXPECT_EQ(current()->invokeWithAppIdentifier(), QStringLiteral("com.apple.mail"));
    EXPECT_EQ(manager->getFileBrowserDirectory(ApplicationManager::GeneralFiles), QStringLiteral("/Applications"));
    editor->undo();
    EXPECT_TRUE(current()->invokeWithAppIdentifier().isEmpty());

    ui->menuInvocationProjectOpenedCheckBox->click();
    EXPECT_TRUE(current()->invokeWhenProjectOpened());
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Menu Invoked With Project"));
}
