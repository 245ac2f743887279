// The keystroke editor dialog: recording by character and by key position
// through the interception injector and Qt key events, pauses, the editing
// buttons, cursor snapping, and paste, cut and drop editing the stored
// sequence together with the shown one.

#include "widgetstest.h"

#include "apppreferences.h"
#include "keyboardlayout.h"
#include "qkeystrokeeditordialog.h"
#include "qtkeystrokeplaintextedit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QSlider>
#include <QClipboard>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// Key codes as keyboard.type() takes them. A keystroke recorded by position carries the same
// number, so K becomes [40] and 1 becomes [18].
const int keyA = 0, keyC = 8, keyK = 40, key1 = 18, keyReturn = 36;

// Gives each test a new, active dialog with known preferences. The tests compare two texts: the
// stored sequence from currentKeystroke() and the one shown in the edit. Both are tokens that each
// end with one blank, but their lengths differ: "Command+[40] " has 13 characters and its shown
// form "Ctrl+[k] " has 9. Positions passed to select() count in the shown text.
class KeystrokeEditorDialog : public WidgetsTest
{
protected:
    void SetUp() override
    {
        WidgetsTest::SetUp();
        // The preferences have to be set before the dialog is built, since it takes its starting
        // values from them. Setting all three also keeps what one test saved from reaching the
        // next.
        setAppPreference(QStringLiteral("keystrokeEditorLastPauseDuration"), 200);
        setAppPreference(QStringLiteral("keystrokeEditorInsertPausedChecked"), false);
        setAppPreference(QStringLiteral("keystrokeEditorRecordMethod"), 0);
        dialog = std::make_unique<QKeystrokeEditorDialog>();
        ui = dialog->form();
        edit = ui->keystrokeTextEdit;
        activate(dialog.get());
    }

    void TearDown() override
    {
        // Destroys the dialog before the base class tears down, so it does not outlive what the
        // base set up.
        dialog.reset();
        WidgetsTest::TearDown();
    }

    QString shown() const { return edit->toPlainText(); }

    // Selects the shown text from one position to another, as a drag of
    // the mouse would (the dialog snaps both ends).
    void select(int anchor, int position)
    {
        QTextCursor cursor = edit->textCursor();
        // The first call moves anchor and position together, the second only the position. Equal
        // arguments therefore just place the cursor, and an anchor behind the position selects
        // backwards.
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    }

    // The caller has to see to the returned object: the clipboard takes ownership of it, drag and
    // drop events do not.
    static QMimeData *keystrokeData(const QByteArray &bytes)
    {
        auto *data = new QMimeData;
        data->setData(QStringLiteral("application/quintaro-keystroke"), bytes);
        return data;
    }

    std::unique_ptr<QKeystrokeEditorDialog> dialog;
    // This pointer and `edit` are borrowed from the dialog and are invalid once TearDown() has
    // reset it.
    Ui_QKeystrokeEditorDialog *ui = nullptr;
    QtKeystrokePlainTextEdit *edit = nullptr;
};

} // namespace

TEST_F(KeystrokeEditorDialog, TheFormHasItsTitleSizeAndDefaults)
{
    EXPECT_EQ(dialog->objectName(), QStringLiteral("QKeystrokeEditorDialog"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Keystrokes Editor"));
    EXPECT_EQ(ui->pauseSpinBox->value(), 200);
    EXPECT_EQ(ui->pauseSlider->value(), 200);
    EXPECT_FALSE(ui->insertPausesCheckBox->isChecked());
    EXPECT_EQ(ui->recordMethodButtonGroup->checkedId(), 0);
    EXPECT_EQ(ui->pauseSpinBox->suffix(), QStringLiteral(" msec"));
    // With click focus only, the Tab key does not stop at the button.
    EXPECT_EQ(ui->clearButton->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(keystrokeInterceptionReceiver(), dialog.get());
    // Spin box and slider follow each other; both directions are tried.
    ui->pauseSlider->setValue(1234);
    EXPECT_EQ(ui->pauseSpinBox->value(), 1234);
    ui->pauseSpinBox->setValue(77);
    EXPECT_EQ(ui->pauseSlider->value(), 77);
}

TEST_F(KeystrokeEditorDialog, RecordsByCharacterTheKeysTypedAnywhere)
{
    // A false result means that the interception took the key and no application received it.
    EXPECT_FALSE(keyboard.type(keyA));
    EXPECT_FALSE(keyboard.type(keyC, Qt::ControlModifier));
    EXPECT_FALSE(keyboard.type(key1, Qt::ShiftModifier));      // "!", no Shift word
    EXPECT_FALSE(keyboard.type(keyReturn, Qt::ShiftModifier)); // Shift stays with Return
    EXPECT_FALSE(keyboard.type(keyK, Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier));
    // The stored words differ from Qt's modifier names: Control is stored as Command, Meta as
    // Control and Alt as Option. Their order is fixed, whatever order the modifiers were combined
    // in.
    EXPECT_EQ(dialog->currentKeystroke(), QStringLiteral("a Command+c ! Shift+Return Control+Option+Shift+k "));
    // Shown with this keyboard's names: Qt's Control modifier is the Ctrl key.
    EXPECT_EQ(shown(), QStringLiteral("a Ctrl+c ! Shift+Return Super+Alt+Shift+k "));
    // Keys of the dialog's own window are recorded the same way, Escape and
    // Return included.
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->currentKeystroke().endsWith(QLatin1String("k Esc Return Tab "))) << qPrintable(dialog->currentKeystroke());
    // Tab would normally move the focus on, and Escape or Return would close a dialog. Neither
    // happened, so the keys were used up by the recording.
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(KeystrokeEditorDialog, RecordsByPositionTheKeyCodeAndShowsTheKeysName)
{
    ui->recordPositionRadioButton->click();
    // The method is saved as soon as it is chosen, without closing the dialog.
    EXPECT_EQ(getAppPreference(QStringLiteral("keystrokeEditorRecordMethod")).toInt(), 1);
    keyboard.type(keyK, Qt::ControlModifier);
    keyboard.type(key1, Qt::ShiftModifier);
    // By position Shift stays a word of its own, as Shift+[18]; by character the same two keys
    // give just "!".
    EXPECT_EQ(dialog->currentKeystroke(), QStringLiteral("Command+[40] Shift+[18] "));
    EXPECT_EQ(shown(), QStringLiteral("Ctrl+[k] Shift+[1] "));
}

// On an X11 layout AltGr types the third level: the character is recorded,
// and a keystroke that cannot stand for its key is named, not recorded.
TEST_F(KeystrokeEditorDialog, KeysTypedWithAltGrAreRecordedAsTheirCharacters)
{
    desktop.selectKeyboardLayout(KeyboardLayout::x11GermanIdentifier);
    // Lets the layout change be handled before the first key is typed.
    QCoreApplication::processEvents();
    const Qt::KeyboardModifiers altGr = Qt::GroupSwitchModifier;
    const int keyB = 11, keyE = 14, keyQ = 12, keyZ = 16, keyUmlautU = 33;
    keyboard.type(keyA);
    keyboard.type(keyQ, altGr);
    keyboard.type(keyB);
    keyboard.type(keyE, altGr);
    keyboard.type(keyZ);
    keyboard.type(keyQ, altGr | Qt::ControlModifier);
    keyboard.type(keyQ, altGr | Qt::AltModifier);
    // AltGr goes into the character and leaves no word, while other modifiers stay: AltGr+Q gives
    // "@", and with Control added "Command+@".
    const QString recorded = QStringLiteral("a @ b € z Command+@ Option+@ ");
    EXPECT_EQ(dialog->currentKeystroke(), recorded);
    EXPECT_EQ(shown(), QStringLiteral("a @ b € z Ctrl+@ Alt+@ "));

    // Keystrokes that must be refused, with the recording method to try each under. AltGr+Q is in
    // the list only by position; by character it was recorded above.
    const struct { int keyCode; Qt::KeyboardModifiers modifiers; bool byPosition; const char *message; } refused[] = {
        {keyReturn, altGr, false, "AltGr+Return cannot be recorded"},
        {keyUmlautU, altGr, false, "AltGr+Ü cannot be recorded"},   // a dead key there
        {keyQ, altGr, true, "AltGr+Q cannot be recorded by the key's position"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.message);
        (r.byPosition ? ui->recordPositionRadioButton : ui->recordCharacterRadioButton)->click();
        keyboard.type(r.keyCode, r.modifiers);
        // The message appears in the dialog's label and not in the edit, so the sequence stays as
        // it was. It is read as UTF-8 because of the umlaut.
        EXPECT_EQ(ui->label->text(), QString::fromUtf8(r.message));
        EXPECT_EQ(dialog->currentKeystroke(), recorded);
    }
    desktop.selectKeyboardLayout(KeyboardLayout::usIdentifier);
    QCoreApplication::processEvents();
}

TEST_F(KeystrokeEditorDialog, PausesAreMeasuredBetweenKeysButNeverBeforeTheFirst)
{
    // SetUp() left the box unchecked, so one click turns the pauses on.
    ui->insertPausesCheckBox->click();
    // The pause is at most the time from the first key's typing to the
    // second's end, however long a busy machine makes it.
    QElapsedTimer typing;
    typing.start();
    keyboard.type(keyA);
    QTest::qWait(300);
    keyboard.type(keyC);
    const qint64 typed = typing.elapsed();
    const QStringList tokens = dialog->currentKeystroke().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_EQ(tokens.size(), 3);
    EXPECT_EQ(tokens.at(0), QStringLiteral("a"));
    ASSERT_TRUE(tokens.at(1).startsWith(QLatin1String("pause=")));
    // Skips the six characters of "pause=".
    const int measured = tokens.at(1).mid(6).toInt();
    // The lower bound is 10 ms below the wait, which leaves room for timers that fire a little
    // early.
    EXPECT_GE(measured, 290);
    EXPECT_LE(measured, typed);
    EXPECT_EQ(tokens.at(2), QStringLiteral("c"));

    ui->clearButton->click();
    EXPECT_EQ(dialog->currentKeystroke(), QString());
    keyboard.type(keyA);
    // Clearing also forgets the time of the last key, so the next one counts as the first and gets
    // no pause although pauses are still on.
    EXPECT_EQ(dialog->currentKeystroke(), QStringLiteral("a "));
    ui->pauseSpinBox->setValue(250);
    ui->insertPauseButton->click();
    keyboard.type(keyC);
    // The pause put in by hand stands in place of a measured one: no second pause appears before
    // "c".
    EXPECT_EQ(dialog->currentKeystroke(), QStringLiteral("a pause=250 c "));
}

TEST_F(KeystrokeEditorDialog, SetKeystrokesEndsEveryTokenWithOneBlank)
{
    // Leading and repeated blanks are dropped and a missing last one is added. The third case is
    // already in this form and comes back unchanged.
    const struct { const char *given, *stored; } cases[] = {
        {"", ""},
        {"a", "a "},
        {"a b ", "a b "},
        {" a  pause=20   b", "a pause=20 b "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        dialog->setKeystrokes(QLatin1String(c.given));
        EXPECT_EQ(dialog->currentKeystroke(), QLatin1String(c.stored));
        // The cursor ends up behind the last token, where further recording continues.
        EXPECT_EQ(edit->textCursor().position(), shown().size());
    }
    dialog->setKeystrokes(QStringLiteral("Command+[40] x"));
    EXPECT_EQ(shown(), QStringLiteral("Ctrl+[k] x "));
}

TEST_F(KeystrokeEditorDialog, DeletePreviousKeystrokeRemovesWholeTokens)
{
    // Given without the last blank, which setKeystrokes() adds, so the cursor at the end stands
    // behind a whole token.
    dialog->setKeystrokes(QStringLiteral("Command+[40] pause=250 b Return"));
    ui->removeLastButton->click();   // cursor at the end
    EXPECT_EQ(dialog->currentKeystroke(), QStringLiteral("Command+[40] pause=250 b "));
    EXPECT_EQ(shown(), QStringLiteral("Ctrl+[k] pause=250 b "));
    // The shown tokens start at 0, 9 and 19 and the text ends at 21. In the stored text the same
    // two start at 13, so the dialog has to match tokens and not character positions.
    select(9, 21);                   // pause=250 and b
    ui->removeLastButton->click();
    EXPECT_EQ(dialog->currentKeystroke(), QStringLiteral("Command+[40] "));
    EXPECT_EQ(shown(), QStringLiteral("Ctrl+[k] "));
    edit->moveCursor(QTextCursor::Start);
    // At the start there is no token to remove, and the sequence must stay as it is.
    ui->removeLastButton->click();   // nothing before the cursor
    EXPECT_EQ(dialog->currentKeystroke(), QStringLiteral("Command+[40] "));
    edit->moveCursor(QTextCursor::End);
    ui->removeLastButton->click();
    EXPECT_EQ(dialog->currentKeystroke(), QString());
    EXPECT_EQ(shown(), QString());
}

TEST_F(KeystrokeEditorDialog, RecordingReplacesTheSelectedKeystrokesAndInsertsAtTheCursor)
{
    dialog->setKeystrokes(QStringLiteral("x Command+[40] y z"));
    // Shown, "x " fills 0 to 2, "Ctrl+[k] " 2 to 11 and "y " 11 to 13, so the selection covers
    // exactly two tokens.
    select(2, 13);   // Ctrl+[k] and y
    keyboard.type(keyA);
    EXPECT_EQ(dialog->currentKeystroke(), QStringLiteral("x a z "));
    EXPECT_EQ(shown(), QStringLiteral("x a z "));
    // The cursor stands behind the new token: "x a " is four characters long.
    EXPECT_EQ(edit->textCursor().position(), 4);
    edit->moveCursor(QTextCursor::Start);
    keyboard.type(keyC);
    EXPECT_EQ(dialog->currentKeystroke(), QStringLiteral("c x a z "));
}

TEST_F(KeystrokeEditorDialog, TheCursorSnapsToTheNearestBoundary)
{
    dialog->setKeystrokes(QStringLiteral("abcd Return"));   // boundaries 0, 5 and 12
    // The cases around the middle of the second token decide: 8 is 3 from 5 and 4 from 12 and goes
    // back, 9 is 4 from 5 and 3 from 12 and goes on.
    const struct { int clicked, snapped; } cases[] = {{1, 0}, {2, 0}, {3, 5}, {7, 5}, {9, 12}, {8, 5}, {12, 12}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.clicked);
        select(c.clicked, c.clicked);
        EXPECT_EQ(edit->textCursor().position(), c.snapped);
        EXPECT_FALSE(edit->textCursor().hasSelection());
    }
    // Both ends of a selection snap, each to its own nearest boundary: 1 to 0 and 8 to 5.
    select(1, 8);
    EXPECT_EQ(edit->textCursor().anchor(), 0);
    EXPECT_EQ(edit->textCursor().position(), 5);
    dialog->setKeystrokes(QStringLiteral("abc de"));   // boundaries 0, 4 and 7
    select(2, 2);
    EXPECT_EQ(edit->textCursor().position(), 0);       // the left one at equal distance
    // Without a boundary within 99 characters the position stays.
    dialog->setKeystrokes(QString(300, QLatin1Char('x')));
    // With its blank the token is 301 long, so from 150 the boundaries lie 150 and 151 away, both
    // out of reach.
    EXPECT_EQ(edit->closestKeystrokeBoundary(150), 150);
}

TEST_F(KeystrokeEditorDialog, PasteAndCutChangeTheStoredSequenceAsTheyChangeTheShownOne)
{
    dialog->setKeystrokes(QStringLiteral("Command+[40] x"));
    select(0, 9);
    edit->copy();
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    // The private format is the only one offered, so there is no plain text for other programs to
    // paste.
    EXPECT_EQ(copied->formats(), QStringList{QStringLiteral("application/quintaro-keystroke")});
    // The clipboard holds the shown form, so a paste has to turn [k] back into [40] for the stored
    // sequence.
    EXPECT_EQ(copied->data(QStringLiteral("application/quintaro-keystroke")), QByteArray("Ctrl+[k] "));

    edit->moveCursor(QTextCursor::End);
    edit->paste();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), QStringLiteral("Ctrl+[k] x Ctrl+[k] "));
    EXPECT_EQ(dialog->currentKeystroke(), QStringLiteral("Command+[40] x Command+[40] "));

    // "Ctrl+[k] " ends at 9 and "x " at 11; the blank is cut along with its key.
    select(9, 11);   // x
    edit->cut();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->currentKeystroke(), QStringLiteral("Command+[40] Command+[40] "));
    EXPECT_EQ(shown(), QStringLiteral("Ctrl+[k] Ctrl+[k] "));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("application/quintaro-keystroke")),
              QByteArray("x "));
    // Recording after a paste goes to the right place of both.
    edit->moveCursor(QTextCursor::End);
    keyboard.type(keyA);
    EXPECT_EQ(dialog->currentKeystroke(), QStringLiteral("Command+[40] Command+[40] a "));

    // A drag over a keystroke shows, and a drop lands, on the nearest boundary.
    QTextCursor inside = edit->textCursor();
    // The second token runs from 9 to 18, so 11 is 2 from its start and 7 from its end. This
    // cursor is a copy and serves only to find the point; the edit's own cursor does not move.
    inside.setPosition(11);   // in the second Ctrl+[k], nearer its start
    const QPoint point = edit->cursorRect(inside).center();
    std::unique_ptr<QMimeData> dropped(keystrokeData("Shift+[1] "));
    // Sends the events in the order a real drag has: enter, move, drop. They go to the viewport,
    // which receives them in a scroll area, and they only borrow the data, so `dropped` has to
    // outlive them.
    QDragEnterEvent enter(point, Qt::CopyAction, dropped.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit->viewport(), &enter);
    QDragMoveEvent move(point, Qt::CopyAction, dropped.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(point, Qt::CopyAction, dropped.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit->viewport(), &drop);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), QStringLiteral("Ctrl+[k] Shift+[1] Ctrl+[k] a "));
    // The dropped text is in the shown form as well: Shift+[1] is stored as Shift+[18].
    EXPECT_EQ(dialog->currentKeystroke(), QStringLiteral("Command+[40] Shift+[18] Command+[40] a "));
}

TEST_F(KeystrokeEditorDialog, OnlyWholeValidKeystrokesOfItsOwnFormatAreTakenIn)
{
    dialog->setKeystrokes(QStringLiteral("a b"));
    const QString before = dialog->currentKeystroke();
    // The text would be a whole token in the dialog's own format; it is refused because it comes
    // as plain text.
    auto *plainText = new QMimeData;
    plainText->setText(QStringLiteral("c "));
    QGuiApplication::clipboard()->setMimeData(plainText);
    edit->paste();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), before);
    // The rules for a paste are stricter than those of setKeystrokes(), which would mend the
    // missing blank of "c" and the double one of "c  d ". The last entry is 2 MiB long.
    const QByteArray refused[] = {
        "Command+[no such key] ", "pause=x ", "c", "c  d ", "Shift+ ", QByteArray(2 << 20, 'a'),
    };
    for (const QByteArray &bytes : refused) {
        // Cut to 40 bytes, so that a failure with the long entry does not flood the output.
        SCOPED_TRACE(bytes.left(40).constData());
        QGuiApplication::clipboard()->setMimeData(keystrokeData(bytes));
        edit->moveCursor(QTextCursor::End);
        edit->paste();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog->currentKeystroke(), before);
        EXPECT_EQ(shown(), before);
    }
    // Up to the first zero byte, at the nearest boundary.
    QGuiApplication::clipboard()->setMimeData(keystrokeData(QByteArray("pause=5 c \0junk", 15)));
    // In "a b " position 1 is equally far from 0 and 2 and snaps to the left, so the paste lands
    // in front of "a". The data was given its length of 15 explicitly, since otherwise it would
    // have ended at the zero byte by itself.
    select(1, 1);
    edit->paste();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->currentKeystroke(), QStringLiteral("pause=5 c a b "));
}

TEST_F(KeystrokeEditorDialog, PreferencesAreWrittenAtTheirMoments)
{
    ui->recordPositionRadioButton->click();
    EXPECT_EQ(getAppPreference(QStringLiteral("keystrokeEditorRecordMethod")).toInt(), 1);
    ui->insertPausesCheckBox->click();
    ui->pauseSpinBox->setValue(900);
    // Unlike the recording method, the check box and the duration are not saved while the dialog
    // is open.
    EXPECT_FALSE(getAppPreference(QStringLiteral("keystrokeEditorInsertPausedChecked")).toBool());
    EXPECT_EQ(getAppPreference(QStringLiteral("keystrokeEditorLastPauseDuration")).toInt(), 200);
    ui->buttonBox->button(QDialogButtonBox::Cancel)->click();
    // Cancel saves both as well: they are settings of the dialog and not part of the edited
    // sequence.
    EXPECT_TRUE(getAppPreference(QStringLiteral("keystrokeEditorInsertPausedChecked")).toBool());
    EXPECT_EQ(getAppPreference(QStringLiteral("keystrokeEditorLastPauseDuration")).toInt(), 900);
    EXPECT_FALSE(keystrokeInterceptionIsActive());

    // A second dialog shows that the saved values are also read back, each into its control.
    QKeystrokeEditorDialog again;
    EXPECT_EQ(again.form()->pauseSpinBox->value(), 900);
    EXPECT_TRUE(again.form()->insertPausesCheckBox->isChecked());
    EXPECT_TRUE(again.form()->recordPositionRadioButton->isChecked());
}

TEST_F(KeystrokeEditorDialog, DigitsAreTypedIntoThePauseSpinBoxAndKeysRecordedAfterwards)
{
    ui->pauseSpinBox->setFocus();
    // With the focus in the spin box the interception pauses, or the digits would be recorded as
    // keystrokes.
    EXPECT_FALSE(keystrokeInterceptionIsActive());
    // Selects the 200 from SetUp(), so that the digits replace it and are not added to it.
    ui->pauseSpinBox->selectAll();
    QTest::keyClicks(ui->pauseSpinBox, QStringLiteral("750"));
    EXPECT_EQ(ui->pauseSpinBox->value(), 750);
    EXPECT_TRUE(keyboard.type(keyA));   // reaches the applications
    EXPECT_EQ(dialog->currentKeystroke(), QString());
    edit->setFocus();
    // Giving the edit the focus again is enough to resume recording.
    EXPECT_EQ(keystrokeInterceptionReceiver(), dialog.get());
    EXPECT_FALSE(keyboard.type(keyA));
    EXPECT_EQ(dialog->currentKeystroke(), QStringLiteral("a "));
}
