/*
 * Drives the preferences window through its own controls and checks what each action leaves
 * behind: the control's state, the value the running program uses, the value in the settings file,
 * and any message box or log line. The fixture builds a fresh window for each test and hands out
 * its form, so a test clicks or types, then compares. Tests that swap in process-wide state, such
 * as a simulated desktop or a list of MIDI devices, do so around the window, which has to follow
 * those changes while it is open.
 */
#include "apppreferences.h"
#include "corefixture.h"
#include "limitedfilesystem.h"
#include "logcapture.h"
#include "midimanager.h"
#include "platformstartup.h"
#include "qkeystrokelineedit.h"
#include "qpreferenceswindow.h"
#include "silentmidistart.h"
#include "simulateddesktop.h"
#include "softwareupdates.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

// Holds one window per test. The base class is set up before the window exists and torn down after
// it is gone, so the window never outlives what the base provides.
class PreferencesWindow : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // The empty list is set before the window is built, so each test starts from the same
        // device box whatever MIDI hardware the machine has.
        MIDIManager::get()->setAvailableMIDIOutDevicesForTesting({});
        window = std::make_unique<QPreferencesWindow>();
        ui = window->form();
    }

    void TearDown() override
    {
        // Destroyed by hand, because the member itself would only go after the base teardown had
        // already run. From here on, ui points at nothing valid.
        window.reset();
        CoreFixture::TearDown();
    }

    // The value as a fresh settings handle reads it from the file.
    static QVariant stored(const char *key)
    {
        // A key that was never written gives an invalid QVariant, which toBool() turns into false
        // and toInt() into 0. Use isValid() where absent and false must be told apart.
        return QSettings(QStringLiteral("nordwell"), QStringLiteral("quintaro")).value(QLatin1String(key));
    }

    // Clicks into the field, which records, and presses the keys.
    static void type(QKeystrokeLineEdit *field, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        // Keyboard focus needs a visible, active window, hence this order before the key is sent.
        // The window stays shown afterwards, which callers rely on when they check that it did not
        // close.
        field->window()->show();
        QApplication::setActiveWindow(field->window());
        field->setFocus();
        QTest::keyClick(field, key, modifiers);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QPreferencesWindow> window;
    // Borrowed from the window, which owns the form; valid only between SetUp and TearDown.
    Ui_QPreferencesWindow *ui = nullptr;
};

} // namespace

TEST_F(PreferencesWindow, UpdatesBoxSwitchesTheAutomaticChecks)
{
    // The updater has to be initialised first, since the timer is looked up among its children.
    osxInitializeAutoUpdate(true);
    // Found by object name, so renaming the timer makes the lookup return null and stops the test
    // at the next line.
    const QTimer *timer = softwareUpdater()->findChild<QTimer *>(QStringLiteral("automaticUpdateCheckTimer"));
    ASSERT_NE(timer, nullptr);
    // click() toggles, so the starting state matters: from checked, the first click turns the
    // checks off and the second turns them on again.
    ASSERT_TRUE(ui->checkForUpdatesCheckBox->isChecked());
    EXPECT_TRUE(timer->isActive());
    ui->checkForUpdatesCheckBox->click();
    EXPECT_FALSE(timer->isActive());
    ui->checkForUpdatesCheckBox->click();
    EXPECT_TRUE(timer->isActive());
    osxDeinitializeAutoUpdate();
}

TEST_F(PreferencesWindow, TextsSpeakOfTheTrayAndThePanelOfThisDesktop)
{
    EXPECT_EQ(ui->showMenuBarIconCheckBox->text(), QStringLiteral("Show icon in the system tray"));
    // The running instance keeps its mode: the group says so.
    EXPECT_EQ(ui->dockIconGroupBox->title(),
              QStringLiteral("Panel Icon (Requires restarting the application to take effect)"));
    // The click must pick the option that is not in force, or the next check would prove nothing.
    // With 2 running, the editors button (stored as 1) is clicked; otherwise the while-running
    // button (stored as 2).
    const int running = getDockIconPreferenceForRunningInstance();
    (running == 2 ? ui->showDockIconForEditorsRadioButton : ui->showDockIconWhileRunningRadioButton)->click();
    EXPECT_EQ(getDockIconPreferenceForRunningInstance(), running);
    QStringList texts;
    // findChildren searches recursively, so controls nested in groups and pages are covered,
    // including ones added later. Tooltips are taken from every widget, other texts by widget
    // type.
    for (const QWidget *widget : window->findChildren<QWidget *>()) {
        texts << widget->toolTip();
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            texts << button->text();
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            texts << label->text();
        if (const auto *box = qobject_cast<const QGroupBox *>(widget))
            texts << box->title();
    }
    for (const QString &text : texts) {
        // Case matters here but not for "menu bar" below: "Dock" is matched only with its capital
        // letter.
        EXPECT_FALSE(text.contains(QLatin1String("Dock"))) << qPrintable(text);
        EXPECT_FALSE(text.contains(QLatin1String("menu bar"), Qt::CaseInsensitive)) << qPrintable(text);
    }
}

// Where no tray host shows the icon, the page says so each time it shows.
TEST_F(PreferencesWindow, ThePageSaysSoWhereTheDesktopHasNoSystemTray)
{
    SimulatedDesktop desktop;
    setPlatformBackend(&desktop);
    // The third round goes back to no tray, which shows that the label is worked out again at each
    // show and not just once or in one direction.
    for (const bool tray : {false, true, false}) {
        SCOPED_TRACE(tray ? "a tray" : "no tray");
        desktop.setSystemTrayAvailable(tray);
        window->show();
        // isVisible() is false for any child of a hidden window, so this has to be checked between
        // show() and hide().
        EXPECT_EQ(ui->noSystemTrayLabel->isVisible(), !tray);
        window->hide();
    }
    EXPECT_TRUE(ui->noSystemTrayLabel->text().startsWith(QLatin1String("This desktop has no system tray")));
    // The backend is a local object of this test, so the global pointer is cleared before it goes
    // out of scope.
    setPlatformBackend(nullptr);
}

// At the window's size, and narrower, every wrapped text is shown whole.
TEST_F(PreferencesWindow, WrappedTextsGetTheHeightTheirWidthNeeds)
{
    SimulatedDesktop desktop;
    setPlatformBackend(&desktop);
    // Without a tray the notice label is visible, and it is needed to reach the count of wrapped
    // labels below.
    desktop.setSystemTrayAvailable(false);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Both widths are read before the loop resizes anything, so the second is not affected by the
    // first round.
    for (const int width : {window->width(), window->minimumSizeHint().width()}) {
        SCOPED_TRACE(width);
        window->resize(width, window->height());
        // Lets the layout react to the new size before heights are measured.
        QCoreApplication::processEvents();
        int wrapped = 0;
        for (const QLabel *label : window->findChildren<QLabel *>()) {
            if (!label->wordWrap() || !label->isVisible())
                continue;
            ++wrapped;
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << qPrintable(label->objectName());
        }
        // Keeps the loop from passing with nothing checked. A wrapped label added to or removed
        // from the visible page changes this number.
        EXPECT_EQ(wrapped, 2);
    }
    window->hide();
    setPlatformBackend(nullptr);
}

// Escape and Ctrl+W close the window, from any of its controls; a
// keystroke field that records takes them as keystrokes.
TEST_F(PreferencesWindow, EscapeAndCtrlWCloseTheWindowUnlessAFieldRecordsThem)
{
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Escape, Qt::NoModifier},
                                                              {Qt::Key_W, Qt::ControlModifier}};
    for (const auto &key : keys) {
        SCOPED_TRACE(key.first);
        // Shown again in each round, because the previous key closed it.
        window->show();
        QApplication::setActiveWindow(window.get());
        ui->startAtLoginCheckBox->setFocus();
        // The key goes to a check box, not to the window, so it also proves that the shortcut
        // works while a child has the focus.
        QTest::keyClick(ui->startAtLoginCheckBox, key.first, key.second);
        EXPECT_FALSE(window->isVisible());
    }
    const QString accept = ui->acceptKeystrokeLineEdit->keystroke();
    type(ui->acceptKeystrokeLineEdit, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(ui->acceptKeystrokeLineEdit->keystroke(), accept);
    EXPECT_EQ(stored("acceptKeystroke").toString(), ui->acceptKeystrokeLineEdit->keystroke());
    type(ui->cancelKeystrokeLineEdit, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(ui->cancelKeystrokeLineEdit->keystroke(), QStringLiteral("Esc"));
}

TEST_F(PreferencesWindow, ControlsShowTheStoredPreferences)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quintaro Preferences"));
    EXPECT_TRUE(ui->reopenLastProjectCheckBox->isChecked());
    EXPECT_TRUE(ui->showMenuBarIconCheckBox->isChecked());
    EXPECT_FALSE(ui->startAtLoginCheckBox->isChecked());
    EXPECT_EQ(ui->runMacroKeystrokeLineEdit->keystroke(), QStringLiteral("Cmd+Ctrl+M"));
    EXPECT_EQ(ui->runActionKeystrokeLineEdit->keystroke(), QStringLiteral("Cmd+Ctrl+A"));
    EXPECT_EQ(ui->acceptKeystrokeLineEdit->keystroke(), getAppPreference(QStringLiteral("acceptKeystroke")));
    // The button ids in the group are the preference values themselves, which is why they can be
    // compared directly.
    EXPECT_EQ(ui->dockIconButtonGroup->checkedId(), getDockIconPreferenceForRunningInstance());
    EXPECT_FALSE(ui->resetWarningsButton->isEnabled());
}

TEST_F(PreferencesWindow, EachClickIsWrittenAtOnce)
{
    const QList<QPair<QCheckBox *, const char *>> boxes = {
        {ui->reopenLastProjectCheckBox, "reopenLastProjectsAtLaunch"},
        {ui->showMenuBarIconCheckBox, "showMenuBarOrSystemTrayIcon"},
        {ui->checkForUpdatesCheckBox, "automaticUpdates"},
        {ui->automaticallyFindTranslationsCheckBox, "automaticallyFindTranslations"}};
    // Two clicks per box test both directions and put the box back, so the loop works from either
    // starting state.
    for (const auto &box : boxes) {
        const bool before = box.first->isChecked();
        box.first->click();
        EXPECT_EQ(stored(box.second).toBool(), !before) << box.second;
        box.first->click();
        EXPECT_EQ(stored(box.second).toBool(), before) << box.second;
    }
    ui->showDockIconWhileRunningRadioButton->click();
    EXPECT_EQ(stored("showDockIcon").toInt(), 2);
    ui->showDockIconForEditorsRadioButton->click();
    EXPECT_EQ(stored("showDockIcon").toInt(), 1);

    // Start at login is an autostart entry, not a preference.
    const QDir autostart(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                         + QStringLiteral("/autostart"));
    // A lambda, so that the folder is listed afresh at each call and sees entries made or removed
    // by the clicks.
    const auto entries = [&] { return autostart.entryList({QStringLiteral("*.desktop")}, QDir::Files); };
    ui->startAtLoginCheckBox->click();
    EXPECT_EQ(entries().size(), 1);
    // A second window, built while the entry exists, shows that the box takes its state from the
    // entry and not from the earlier click.
    QPreferencesWindow reopened;
    EXPECT_TRUE(reopened.form()->startAtLoginCheckBox->isChecked());
    ui->startAtLoginCheckBox->click();
    EXPECT_TRUE(entries().isEmpty());
}

// A change that the disk does not take (here past the file-size limit) is
// told; the run goes on with it and the file keeps what it had.
TEST_F(PreferencesWindow, AChangeThatCannotBeSavedIsTold)
{
    // Saved before the limit is set, so that the file has content whose survival can be checked at
    // the end.
    ui->showDockIconWhileRunningRadioButton->click();
    ASSERT_EQ(stored("showDockIcon").toInt(), 2);
    ASSERT_EQ(dialogs.count(), 0);
    const bool before = ui->reopenLastProjectCheckBox->isChecked();
    {
        LogCapture log;
        // Lives only in this block: the limit is lifted at the closing brace, before the results
        // are read.
        FileSizeLimit limit(16);
        ASSERT_TRUE(limit.isSet());
        ui->reopenLastProjectCheckBox->click();
        EXPECT_EQ(log.count(QStringLiteral("Error: the preferences could not be saved to \"%1\": %2")
                                .arg(QSettings(QStringLiteral("nordwell"), QStringLiteral("quintaro")).fileName(),
                                     fileTooLarge())),
                  1);
    }
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("The preferences could not be saved."));
    EXPECT_EQ(dialogs.last().text, fileTooLarge() + QStringLiteral(".\n\nThe change holds until Quintaro quits."));
    EXPECT_EQ(getAppPreference(QStringLiteral("reopenLastProjectsAtLaunch")).toBool(), !before);
    // Invalid rather than false: the key never reached the file, although the running program
    // already uses the new value.
    EXPECT_FALSE(stored("reopenLastProjectsAtLaunch").isValid());
    EXPECT_EQ(stored("showDockIcon").toInt(), 2);
}

TEST_F(PreferencesWindow, DuplicateKeystrokesAreRefusedWithinEachGroup)
{
    type(ui->cancelKeystrokeLineEdit, Qt::Key_K, Qt::ControlModifier);
    const QString cancel = ui->cancelKeystrokeLineEdit->keystroke();
    // An empty keystroke here would make the comparisons with it below meaningless.
    ASSERT_FALSE(cancel.isEmpty());
    EXPECT_EQ(stored("cancelKeystroke").toString(), cancel);

    const QString acceptBefore = getAppPreference(QStringLiteral("acceptKeystroke")).toString();
    type(ui->acceptKeystrokeLineEdit, Qt::Key_K, Qt::ControlModifier);
    // A refused field keeps its old keystroke() while text() shows the message, so the two differ
    // on purpose.
    EXPECT_EQ(ui->acceptKeystrokeLineEdit->keystroke(), acceptBefore);
    EXPECT_EQ(ui->acceptKeystrokeLineEdit->text(), QStringLiteral("Keystroke not available"));
    EXPECT_EQ(getAppPreference(QStringLiteral("acceptKeystroke")).toString(), acceptBefore);

    // The macro editor's hot keys are a group of their own.
    type(ui->runActionKeystrokeLineEdit, Qt::Key_K, Qt::ControlModifier);
    // The same keystroke that was just refused in the accept field is taken here. The run-macro
    // field is then refused, because it shares a group with this one.
    EXPECT_EQ(stored("runActionKeystroke").toString(), cancel);
    type(ui->runMacroKeystrokeLineEdit, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(ui->runMacroKeystrokeLineEdit->text(), QStringLiteral("Keystroke not available"));
    EXPECT_EQ(getAppPreference(QStringLiteral("runMacroKeystroke")).toString(), QStringLiteral("Cmd+Ctrl+M"));

    // Picking keys take Escape as a key; in the hot-key fields it clears.
    type(ui->moveUpKeystrokeLineEdit, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(stored("moveUpKeystroke").toString(), ui->moveUpKeystrokeLineEdit->keystroke());
    EXPECT_EQ(ui->moveUpKeystrokeLineEdit->keystroke(), QStringLiteral("Esc"));
    type(ui->runMacroKeystrokeLineEdit, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(ui->runMacroKeystrokeLineEdit->keystroke(), QString());
    EXPECT_EQ(stored("runMacroKeystroke").toString(), QString());
}

TEST_F(PreferencesWindow, MidiDevicesFollowTheListAndKeepAMissingDefault)
{
    QComboBox *box = ui->midiDevicesComboBox;
    ASSERT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemText(0), QStringLiteral("No MIDI output devices found"));
    EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(box->font().italic());

    // Only the manager's list changes; no refresh is called, so the open window must pick the
    // change up by itself.
    MIDIManager::get()->setAvailableMIDIOutDevicesForTesting({QStringLiteral("Synth A"), QStringLiteral("Synth B")});
    ASSERT_EQ(box->count(), 2);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(box->font().italic());
    EXPECT_EQ(box->currentIndex(), 0);

    box->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a user's choice, so the
    // signal is sent by hand.
    emit box->activated(1);
    EXPECT_EQ(stored("defaultMIDIDevice").toString(), QStringLiteral("Synth B"));

    setAppPreference(QStringLiteral("defaultMIDIDevice"), QStringLiteral("Gone"));
    // Writing the preference directly does not go through the box, so the refresh is requested
    // here. The two devices plus the missing default make three entries, the last at index 2.
    window->refreshMIDIDevices();
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->currentText(), QStringLiteral("Gone (Not found)"));
    emit box->activated(2);
    // The stored name stays "Gone": the "(Not found)" suffix is display text and must not reach
    // the file.
    EXPECT_EQ(stored("defaultMIDIDevice").toString(), QStringLiteral("Gone"));
    MIDIManager::get()->setAvailableMIDIOutDevicesForTesting({});
    // An empty list must not wipe the user's choice, so the device is still the default when it
    // returns.
    EXPECT_EQ(stored("defaultMIDIDevice").toString(), QStringLiteral("Gone"));
}

// While the start of MIDI waits for a JACK server that never answers,
// Preferences opens at once, without devices.
TEST_F(PreferencesWindow, OpensAtOnceWhileTheStartOfMIDIWaitsForASilentServer)
{
    SilentMIDIStart start(MIDIManager::get());
    QString error;
    ASSERT_TRUE(start.begin(&error)) << qPrintable(error);

    // Declared outside the lambda so that the window survives it and can be inspected after the
    // start has ended.
    std::unique_ptr<QPreferencesWindow> opened;
    EXPECT_TRUE(returnsWhileTheServerIsSilent(start.server, [&] {
        opened = std::make_unique<QPreferencesWindow>();
        opened->show();
    }));
    start.end();
    QComboBox *box = opened->form()->midiDevicesComboBox;
    ASSERT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemText(0), QStringLiteral("No MIDI output devices found"));
}

TEST_F(PreferencesWindow, TrustedSourcesAreClearedOnlyWhenConfirmed)
{
    addTrustedSource(QStringLiteral("ABC"));
    // Queued before the click, since the box is expected to have been answered by the time click()
    // returns. Each box needs its own answer, hence the second call below.
    dialogs.answerNextButton(QStringLiteral("Cancel"));
    ui->clearTrustedSourcesButton->click();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title,
              QStringLiteral("Are you sure you want to clear the list of trusted sources? This cannot be undone."));
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Question);
    EXPECT_TRUE(sourceIsTrusted(QStringLiteral("ABC")));

    dialogs.answerNextButton(QStringLiteral("Clear"));
    ui->clearTrustedSourcesButton->click();
    EXPECT_FALSE(sourceIsTrusted(QStringLiteral("ABC")));
}

TEST_F(PreferencesWindow, TheResetButtonFollowsTheWarningAnswers)
{
    EXPECT_FALSE(ui->resetWarningsButton->isEnabled());
    setMessageBoxActionDontShowAgain(QStringLiteral("{5d6e7f80-1a2b-4c3d-8e9f-0a1b2c3d4e5f}"), true);
    // The window was already open when the answer was stored, so the button has to follow the
    // change without being reopened.
    EXPECT_TRUE(ui->resetWarningsButton->isEnabled());
    ui->resetWarningsButton->click();
    EXPECT_FALSE(ui->resetWarningsButton->isEnabled());
    EXPECT_FALSE(anyWarningDialogPreferencesSet());
}
