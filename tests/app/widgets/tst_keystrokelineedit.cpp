// The keystroke field, recorded through the interception injector (keys
// typed anywhere on the desktop) and through Qt key events of its own window.

#include "widgetstest.h"
#include "eventloopwait.h"

#include "hotkeymanager.h"
#include "qkeystrokelineedit.h"
#include "qxtglobalshortcut.h"

#include <QAction>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// Codes for keys typed through the injector. Tests that send events to the field's own window name
// the key by its Qt::Key value instead.
const int keyK = 40, keyQ = 12, keyF5 = 96, keyEsc = 53, keyBackspace = 51, keyInsert = 114, keyNumLock = 71;

// Holds the field under test and a plain line edit beside it. Recording is tied to the focus: it
// starts when the field receives it and ends with a recorded keystroke or when the focus leaves,
// so `other` is there to take it away.
class KeystrokeLineEdit : public WidgetsTest
{
protected:
    void SetUp() override
    {
        WidgetsTest::SetUp();
        auto *layout = new QVBoxLayout(&window);
        field = new QKeystrokeLineEdit(&window);
        other = new QLineEdit(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        activate(&window);
    }

    // Starts recording and checks that it did. The assertions need a function returning void, and
    // a failed one leaves only this helper, so the calling test runs on.
    void record()
    {
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        ASSERT_EQ(keystrokeInterceptionReceiver(), field);
    }

    // Both conditions matter: the field may have the focus without receiving the intercepted keys.
    bool recording() const { return field->hasFocus() && keystrokeInterceptionReceiver() == field; }

    QWidget window;
    // The field and `other` belong to the window as its children and are deleted with it.
    QKeystrokeLineEdit *field = nullptr;
    QLineEdit *other = nullptr;
};

} // namespace

TEST_F(KeystrokeLineEdit, WhatEachKeyDoesDependsOnTheTwoSwitches)
{
    struct Case
    {
        const char *name;
        bool allowNoModifiers, allowEscapeBackspace;
        int keyCode;
        Qt::KeyboardModifiers modifiers;
        const char *recorded;   // null: nothing recorded, still recording
        const char *shown;      // the field's text: this keyboard's names
    };
    // The two switches work together. Escape or Backspace alone clears the field unless
    // allowEscapeBackspace is set; then it is a key like the others and, without a modifier, also
    // needs allowNoModifiers. So Escape alone clears with both off, is ignored with only the
    // second on, and is recorded as "Esc" with both on.
    const Case cases[] = {
        {"a key alone is ignored", false, false, keyK, Qt::NoModifier, nullptr, nullptr},
        {"a function key alone is taken", false, false, keyF5, Qt::NoModifier, "F5", "F5"},
        {"modifiers in canonical order", false, false, keyF5, Qt::ShiftModifier | Qt::ControlModifier, "Cmd+Shift+F5",
         "Ctrl+Shift+F5"},
        {"all four modifiers", false, false, keyK, Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ControlModifier,
         "Cmd+Ctrl+Option+Shift+k", "Ctrl+Super+Alt+Shift+K"},
        {"Escape alone clears", false, false, keyEsc, Qt::NoModifier, "", "None"},
        {"Backspace alone clears", true, false, keyBackspace, Qt::NoModifier, "", "None"},
        {"Escape with Command is a keystroke", false, false, keyEsc, Qt::ControlModifier, "Cmd+Esc", "Ctrl+Esc"},
        {"allowed Escape is no function key", false, true, keyEsc, Qt::NoModifier, nullptr, nullptr},
        {"allowed Escape alone", true, true, keyEsc, Qt::NoModifier, "Esc", "Esc"},
        {"any key alone when allowed", true, false, keyK, Qt::NoModifier, "k", "K"},
        {"Insert by its name here", false, false, keyInsert, Qt::ControlModifier, "Cmd+Help", "Ctrl+Ins"},
        {"Num Lock by its name here", false, false, keyNumLock, Qt::AltModifier, "Option+Clear", "Alt+NumLock"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        field->setAllowNoModifiers(c.allowNoModifiers);
        field->setAllowEscapeBackspace(c.allowEscapeBackspace);
        // Starts each case from a keystroke that none of them records. Recording the one already
        // set would send no signal, and the count below would fail.
        field->setKeystroke(QStringLiteral("Cmd+J"));
        QSignalSpy edited(field, &QKeystrokeLineEdit::keystrokeEdited);
        record();
        EXPECT_FALSE(keyboard.type(c.keyCode, c.modifiers)) << "the key reached the applications";
        // An empty string is not the same as null here: it stands for a recorded clearing, which
        // sends the signal and ends recording.
        if (c.recorded) {
            // Stops the test if there is no signal, since the next line reads its argument.
            ASSERT_EQ(edited.size(), 1);
            EXPECT_EQ(edited.first().first().toString(), QLatin1String(c.recorded));
            EXPECT_EQ(field->keystroke(), QLatin1String(c.recorded));
            EXPECT_FALSE(recording());
            EXPECT_FALSE(keystrokeInterceptionIsActive());
            EXPECT_EQ(field->text(), QString::fromUtf8(c.shown));
            // Only the empty keystroke, shown as "None", is set in italics.
            EXPECT_EQ(field->font().italic(), !*c.recorded);
        } else {
            EXPECT_TRUE(edited.isEmpty());
            EXPECT_EQ(field->keystroke(), QStringLiteral("Cmd+J"));
            EXPECT_TRUE(recording());
        }
        // Takes the focus away, so that the next case starts recording anew, also after a key that
        // was ignored.
        other->setFocus();
    }
}

TEST_F(KeystrokeLineEdit, QtKeyEventsOfItsOwnWindowAreRecordedToo)
{
    QSignalSpy edited(field, &QKeystrokeLineEdit::keystrokeEdited);
    record();
    // This key reaches the field as an ordinary Qt event, not through the injector, and has to
    // give the same result.
    QTest::keyClick(field, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(field->keystroke(), QStringLiteral("Cmd+Shift+F5"));
    EXPECT_FALSE(recording());
    // Idle, the field takes no typed text.
    QTest::keyClicks(field, QStringLiteral("abc"));
    QCoreApplication::processEvents();
    EXPECT_EQ(field->text(), QStringLiteral("Ctrl+Shift+F5"));
}

// Keys that a stored keystroke has no code for are not taken silently: the
// field names the key, keeps its keystroke and goes on recording.
TEST_F(KeystrokeLineEdit, AKeyThatCannotBeRecordedIsNamedWhileRecordingGoesOn)
{
    field->setKeystroke(QStringLiteral("Cmd+J"));
    QSignalSpy edited(field, &QKeystrokeLineEdit::keystrokeEdited);
    record();
    // These keys are sent as Qt events because there is no key code to inject for them.
    const struct { Qt::Key key; const char *shown; } cases[] = {
        {Qt::Key_Print, "Print cannot be recorded"},
        {Qt::Key_Pause, "Pause cannot be recorded"},
        {Qt::Key_ScrollLock, "ScrollLock cannot be recorded"},
        {Qt::Key_Menu, "Menu cannot be recorded"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        QTest::keyClick(field, c.key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == QLatin1String(c.shown); }, hangTimeoutMs))
            << qPrintable(field->text());
        // Italics set a message apart from a keystroke, which is shown upright.
        EXPECT_TRUE(field->font().italic());
        EXPECT_TRUE(recording());
    }
    EXPECT_TRUE(edited.isEmpty());
    EXPECT_EQ(field->keystroke(), QStringLiteral("Cmd+J"));
    // Recording goes on: the next key is taken.
    keyboard.type(keyK, Qt::ControlModifier);
    // The message does not stand in the way of recording, and the keystroke replaces it at once.
    EXPECT_EQ(field->keystroke(), QStringLiteral("Cmd+k"));
    EXPECT_EQ(field->text(), QStringLiteral("Ctrl+K"));
}

// A single keystroke has no word for AltGr: one pressed with it is named,
// and recording goes on.
TEST_F(KeystrokeLineEdit, AKeystrokeWithAltGrIsNamedAndNotRecorded)
{
    // Without this, a key with no other modifier could be ignored for that reason alone; now AltGr
    // is the only cause left for the refusal.
    field->setAllowNoModifiers(true);
    field->setKeystroke(QStringLiteral("Cmd+J"));
    QSignalSpy edited(field, &QKeystrokeLineEdit::keystrokeEdited);
    record();
    // In the message AltGr comes after the other modifiers. F5 is in the list because a function
    // key is otherwise taken even alone.
    const struct { int keyCode; Qt::KeyboardModifiers modifiers; const char *shown; } cases[] = {
        {keyQ, Qt::GroupSwitchModifier, "AltGr+Q cannot be recorded"},
        {keyQ, Qt::GroupSwitchModifier | Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+AltGr+Q cannot be recorded"},
        {keyF5, Qt::GroupSwitchModifier, "AltGr+F5 cannot be recorded"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        // The key is refused by the field but still kept from the applications.
        EXPECT_FALSE(keyboard.type(c.keyCode, c.modifiers));
        EXPECT_EQ(field->text(), QString::fromUtf8(c.shown));
        EXPECT_TRUE(field->font().italic());
        EXPECT_TRUE(recording());
    }
    EXPECT_TRUE(edited.isEmpty());
    EXPECT_EQ(field->keystroke(), QStringLiteral("Cmd+J"));
}

TEST_F(KeystrokeLineEdit, TheKeystrokeAlreadySetEndsRecordingWithoutASignal)
{
    // Exactly what Control with K records, in the same spelling, so that the key typed below
    // changes nothing.
    field->setKeystroke(QStringLiteral("Cmd+k"));
    QSignalSpy edited(field, &QKeystrokeLineEdit::keystrokeEdited);
    record();
    keyboard.type(keyK, Qt::ControlModifier);
    EXPECT_TRUE(edited.isEmpty());
    EXPECT_FALSE(recording());
}

TEST_F(KeystrokeLineEdit, CommandQIsRecordedAndNeitherAShortcutNorAKeyOfAnotherApplication)
{
    auto *quit = new QAction(&window);
    // Qt's CTRL is the modifier that the field stores as Cmd, so this shortcut competes for the
    // very key that is pressed next.
    quit->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_Q));
    window.addAction(quit);
    QSignalSpy triggered(quit, &QAction::triggered);
    QSignalSpy edited(field, &QKeystrokeLineEdit::keystrokeEdited);

    record();
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    QCoreApplication::processEvents();
    // While recording, the field has to claim the key before the window's shortcuts are matched,
    // or the action would run and nothing would be recorded.
    EXPECT_TRUE(triggered.isEmpty());
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(field->keystroke(), QStringLiteral("Cmd+q"));

    record();
    // Now by the other route, as a key typed anywhere on the desktop, with Shift added so that the
    // keystroke differs from the one just set.
    EXPECT_FALSE(keyboard.type(keyQ, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(field->keystroke(), QStringLiteral("Cmd+Shift+q"));
    EXPECT_TRUE(triggered.isEmpty());
    // Not recording, the shortcut is the window's again.
    QTest::keyClick(other, Qt::Key_Q, Qt::ControlModifier);
    // The spy has watched from the start, so a count of 1 means that only this last press
    // triggered the action.
    EXPECT_EQ(triggered.size(), 1);
}

TEST_F(KeystrokeLineEdit, LeavingTheFieldEndsRecordingWithoutAChange)
{
    field->setKeystroke(QStringLiteral("Cmd+J"));
    QSignalSpy edited(field, &QKeystrokeLineEdit::keystrokeEdited);
    record();
    QCoreApplication::processEvents();   // the whole text is selected on the next pass
    EXPECT_EQ(field->selectedText(), QStringLiteral("Ctrl+J"));
    other->setFocus();
    // Losing the focus ends the interception at once; no event loop pass is needed.
    EXPECT_FALSE(keystrokeInterceptionIsActive());
    // The selection marks a field that is recording, so it goes when recording ends.
    EXPECT_FALSE(field->hasSelectedText());
    EXPECT_TRUE(keyboard.type(keyK, Qt::ControlModifier));   // reaches the applications again
    EXPECT_TRUE(edited.isEmpty());
    EXPECT_EQ(field->text(), QStringLiteral("Ctrl+J"));
}

TEST_F(KeystrokeLineEdit, ARecordingFieldThatGoesEndsTheInterception)
{
    record();
    // Deletes the field while it is the receiver. Its destruction has to end the interception, or
    // later keys would go to an object that no longer exists. The window drops the deleted child
    // from its list by itself.
    delete field;
    // Leaves no pointer to the deleted field in the fixture.
    field = nullptr;
    EXPECT_FALSE(keystrokeInterceptionIsActive());
    EXPECT_TRUE(keyboard.type(keyK, Qt::ControlModifier));
}

TEST_F(KeystrokeLineEdit, AHotKeyAnotherProgramHoldsIsRefusedWhileRecordingGoesOn)
{
    field->setCheckAvailability(true);
    field->setKeystroke(QStringLiteral("Cmd+J"));
    // Reserved under the key code and native modifiers of the keystroke typed below, so that the
    // two collide.
    desktop.reserveHotKey(quint32(keyK), QxtGlobalShortcut::nativeModifiers(Qt::ControlModifier));
    QSignalSpy edited(field, &QKeystrokeLineEdit::keystrokeEdited);
    record();
    keyboard.type(keyK, Qt::ControlModifier);
    // A refusal leaves everything but the text as it was: no signal, the old keystroke, and
    // recording goes on.
    EXPECT_TRUE(edited.isEmpty());
    EXPECT_TRUE(recording());
    EXPECT_EQ(field->text(), QStringLiteral("Hotkey not available"));
    EXPECT_TRUE(field->font().italic());
    EXPECT_EQ(field->keystroke(), QStringLiteral("Cmd+J"));
    // The message goes after its two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == QLatin1String("Ctrl+J"); }, 60000))
        << qPrintable(field->text());
    EXPECT_FALSE(field->font().italic());
    EXPECT_TRUE(recording());
    // A free one is taken; the probe kept no hot key.
    keyboard.type(keyK, Qt::ControlModifier | Qt::ShiftModifier);
    // With Shift added it is a different hot key, which nobody holds, and the count of 1 also
    // shows that the refused attempt sent nothing.
    EXPECT_EQ(edited.size(), 1);
    EXPECT_TRUE(desktop.registeredHotKeys().isEmpty());
}

TEST_F(KeystrokeLineEdit, EditorsRefusalShowsAMessageThenTheOldKeystroke)
{
    QSignalSpy edited(field, &QKeystrokeLineEdit::keystrokeEdited);
    // A second message meanwhile stays its own two seconds: it counts only
    // when it surely came within the first one's two seconds and was looked
    // at within its own, which a busy machine may miss, so the two messages
    // come again until they did.
    bool lookedInTime = false;
    // Each attempt starts both messages again; one that ran too late counts neither as passed nor
    // as failed.
    for (int attempt = 0; attempt < 10 && !lookedInTime; ++attempt) {
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        // The call also makes the given keystroke the field's own, although it reports it as
        // unavailable, and does so without the edited signal.
        field->indicateKeystrokeUnavailable(QStringLiteral("Cmd+K"), QString());
        EXPECT_EQ(field->text(), QStringLiteral("Keystroke not available"));
        EXPECT_TRUE(field->font().italic());
        EXPECT_EQ(field->keystroke(), QStringLiteral("Cmd+K"));
        // The second message comes after about 1000 ms and is looked at after about 2100. By then
        // the first one's two seconds are over and the second's, lasting until about 3000, are
        // not, so a timer left from the first message would already have removed the text.
        QTest::qWait(1000);
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        field->displayMessage(QStringLiteral("Second"));
        // Read after displayMessage() has returned, so a value below 2000 proves that the whole
        // call fell within the first message's time.
        const bool cameMeanwhile = sinceFirst.elapsed() < 2000;
        QTest::qWait(1100);
        // The text is read before the clock is checked. In the other order a delay between the two
        // could let an expired message count as seen in time.
        const QString shown = field->text();
        if (cameMeanwhile && sinceSecond.elapsed() < 2000) {
            lookedInTime = true;
            EXPECT_EQ(shown, QStringLiteral("Second"));
        }
        // Waits until the messages are gone, so that the next attempt does not start with one
        // still showing.
        EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == QLatin1String("Ctrl+K"); }, 60000))
            << qPrintable(field->text());
        EXPECT_FALSE(field->font().italic());
    }
    // Fails the test if all ten attempts were too slow, as otherwise the check of the second
    // message would have been skipped unnoticed.
    ASSERT_TRUE(lookedInTime) << "no second message was looked at within the two messages' times";
    EXPECT_TRUE(edited.isEmpty());

    field->setKeystroke(QString());
    EXPECT_EQ(field->text(), QStringLiteral("None"));
    EXPECT_TRUE(field->font().italic());
    // The hint follows the text shown: its width in the current font, which is italic here, plus
    // 10 pixels.
    EXPECT_EQ(field->sizeHint().width(), field->fontMetrics().horizontalAdvance(QStringLiteral("None")) + 10);
}

TEST_F(KeystrokeLineEdit, OnlyFNumbersAreFunctionKeys)
{
    // Blanks around the name do not matter, as " F12 " shows.
    for (const char *name : {"F1", " F12 ", "F20"})
        EXPECT_TRUE(QKeystrokeLineEdit::isFunctionKey(QLatin1String(name))) << name;
    // The name needs a capital F with nothing but digits after it: "F" has none, "F5a" goes on
    // with a letter and "f5" starts with a small one.
    for (const char *name : {"F", "f5", "Fx", "PgUp", "F5a", ""})
        EXPECT_FALSE(QKeystrokeLineEdit::isFunctionKey(QLatin1String(name))) << name;
}
