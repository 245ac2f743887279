/*
 * Keeps a keystroke sequence in two forms that must stay in step: the stored text in
 * m_keystrokeSequence and the display text in the field. Both are treated as tokens followed by
 * one blank each, so a token is found in either form by counting blanks, although its length may
 * differ. Recorded keys and pauses enter both through appendToKeystroke. User edits arrive in
 * onKeystrokeTextEdited, which carries them into the sequence or leaves settleShownText to restore
 * the display. m_programmaticEdit is raised around the dialog's own changes so that the field's
 * signals are not taken for user edits.
 */
#include "qkeystrokeeditordialog.h"

#include "apppreferences.h"
#include "eventfiltering.h"
#include "focussignaller.h"
#include "keystrokestrings.h"
#include "platform.h"
#include "qkeystrokelineedit.h"
#include "qtkeystrokeplaintextedit.h"
#include "visibilitysignaller.h"
#include "windowplacement.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

namespace {

const char lastPauseDurationKey[] = "keystrokeEditorLastPauseDuration";
const char insertPausesKey[] = "keystrokeEditorInsertPausedChecked";
const char recordMethodKey[] = "keystrokeEditorRecordMethod";
// These numbers are the ids of the radio buttons and also the values saved under recordMethodKey,
// so renumbering them would change what a saved preference means.
const int recordByCharacter = 0;
const int recordByPosition = 1;
const QLatin1Char blank(' ');
const int messageShownMs = 2000;

// The position of the blank that ends token `index` of a sequence; -1 for a
// negative index or one past the last token.
int blankEndingToken(const QString &text, int index)
{
    if (index < 0)
        return -1;
    // Starting at -1 lets the first search begin at 0. In "a bc ", index 1 finds the blank at 1,
    // then the one at 4, and returns 4.
    int position = -1;
    for (int k = 0; k <= index; ++k) {
        position = text.indexOf(blank, position + 1);
        if (position < 0)
            return -1;
    }
    return position;
}

// The range of tokens first to last (with their blanks) in a sequence.
QPair<int, int> tokenRange(const QString &text, int first, int last)
{
    // A half-open range: in "a bc d ", tokens 1 to 1 give 2 and 5, which is "bc ". The last token
    // must exist, since a missing one makes the end 0.
    const int start = first <= 0 ? 0 : blankEndingToken(text, first - 1) + 1;
    return {start, blankEndingToken(text, last) + 1};
}

QString joinedSequence(const QStringList &tokens)
{
    return tokens.isEmpty() ? QString() : tokens.join(blank) + blank;
}

// Whether a token can stand in a stored sequence: a pause of whole
// milliseconds, or a key of the current layout with modifier words.
bool isSequenceToken(const QString &token)
{
    // At most nine digits, so that the number fits a 32-bit int.
    static const QRegularExpression pause(QStringLiteral("^pause=\\d{1,9}$"));
    if (pause.match(token).hasMatch())
        return true;
    // Begins negative, so a token for which the conversion sets no code fails the range test
    // below.
    int keyCode = -1;
    Qt::KeyboardModifiers modifiers;
    keystrokeStringToKeycodeAndModifiers(keyCode, modifiers, token);
    return keyCode >= 0 && keyCode < 128;
}

} // namespace

QKeystrokeEditorDialog::QKeystrokeEditorDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_QKeystrokeEditorDialog)
{
    // setupUi also connects the slots whose names start with on_ by matching names at run time, so
    // renaming one of them breaks its connection without a compile error.
    ui->setupUi(this);
    // The ids must be set before the saved method is looked up by id below.
    ui->recordMethodButtonGroup->setId(ui->recordCharacterRadioButton, recordByCharacter);
    ui->recordMethodButtonGroup->setId(ui->recordPositionRadioButton, recordByPosition);
    connect(this, &QDialog::finished, this, &QKeystrokeEditorDialog::onClose);
    connect(ui->keystrokeTextEdit, &QPlainTextEdit::textChanged, this, &QKeystrokeEditorDialog::onKeystrokeTextEdited);

    showKeystrokes();
    ui->pauseSpinBox->setValue(getAppPreference(QLatin1String(lastPauseDurationKey)).toInt());
    ui->insertPausesCheckBox->setChecked(getAppPreference(QLatin1String(insertPausesKey)).toBool());
    // An id that no button has gives null, and the form's own choice stays.
    if (QAbstractButton *method = ui->recordMethodButtonGroup->button(getAppPreference(QLatin1String(recordMethodKey)).toInt()))
        method->setChecked(true);
    // Keeps the Tab key from moving the focus onto these buttons.
    for (QAbstractButton *button : ui->buttonBox->buttons())
        button->setFocusPolicy(Qt::ClickFocus);

    keepWithinScreen(this);
    auto *focus = new FocusSignaller(this, "onPauseSpinBoxFocusChanged", ui->pauseSpinBox);
    ui->pauseSpinBox->installEventFilter(focus);
    auto *visibility = new VisibilitySignaller(
        [this](QWidget *widget, bool shown) {
            preventBadWindowPosition(widget, shown);
            // Taken again for the window now shown, which keeps the focus.
            if (shown && keystrokeInterceptionReceiver() == this)
                beginRecording();
        },
        this);
    installEventFilter(visibility);
    beginRecording();
}

QKeystrokeEditorDialog::~QKeystrokeEditorDialog()
{
    delete ui;
}

void QKeystrokeEditorDialog::beginRecording()
{
    // The slot is given as text, so a change to the parameters of receiveKeystroke has to be
    // repeated here.
    beginInterceptingKeystrokes(this, SLOT(receiveKeystroke(long,Qt::KeyboardModifiers)), {});
}

// Leaves the cursor at the end, so that the next recorded key is appended. Extra blanks are
// dropped: "a  b" is stored as "a b ".
void QKeystrokeEditorDialog::setKeystrokes(QString currentKeystroke)
{
    // One blank after each token: positions in the shown text and in the
    // sequence are matched by counting blanks.
    m_keystrokeSequence = joinedSequence(currentKeystroke.split(blank, Qt::SkipEmptyParts));
    showKeystrokes();
    QTextCursor cursor = ui->keystrokeTextEdit->textCursor();
    cursor.movePosition(QTextCursor::End);
    setProgrammaticCursor(cursor);
}

void QKeystrokeEditorDialog::showKeystrokes()
{
    m_programmaticEdit = true;
    ui->keystrokeTextEdit->setPlainText(convertKeystrokeToDisplayKeystroke(m_keystrokeSequence));
    // Read back from the field rather than kept from the conversion, so that later comparisons are
    // made between texts of the same origin.
    m_shownText = ui->keystrokeTextEdit->toPlainText();
    m_programmaticEdit = false;
}

void QKeystrokeEditorDialog::setProgrammaticCursor(const QTextCursor &cursor)
{
    // Without the flag, moving the cursor would call the cursor slot, which itself ends in this
    // method.
    m_programmaticEdit = true;
    ui->keystrokeTextEdit->setTextCursor(cursor);
    m_programmaticEdit = false;
}

// Builds one token from the modifier words and the key, then appends it, preceded by a measured
// pause where that is wanted. Keys that cannot be written as a token only show a message and leave
// the sequence and the pause clock alone.
void QKeystrokeEditorDialog::receiveKeystroke(long nativeKeycode, Qt::KeyboardModifiers modifiers)
{
    // The order of the rows is the order of the words: Shift and Control with key code 8, recorded
    // by position, give "Command+Shift+[8]".
    static const struct { Qt::KeyboardModifier modifier; const char *word; } words[] = {
        {Qt::ControlModifier, "Command+"},
        {Qt::MetaModifier, "Control+"},
        {Qt::AltModifier, "Option+"},
        {Qt::ShiftModifier, "Shift+"},
    };
    // Read again for each key, so a change of the radio buttons counts from the next key on.
    const int method = getAppPreference(QLatin1String(recordMethodKey)).toInt();
    const int keyCode = int(nativeKeycode);
    modifiers &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::GroupSwitchModifier;
    // The level-three key has no word: a keystroke with it is its character,
    // typed back through the layout's level-three key.
    const bool levelThree = modifiers & Qt::GroupSwitchModifier;
    if (levelThree && method == recordByPosition) {
        showMessage(tr("%1 cannot be recorded by the key's position")
                        .arg(pressedKeystrokeTextForDisplay(unsigned(keyCode), modifiers)));
        return;
    }
    QString key;
    Qt::KeyboardModifiers written = modifiers;
    // With Control or Meta held, or by position, the key's plain name is taken and every modifier
    // is written as a word. Otherwise the longer overload sets the key and may change `written`,
    // which decides the words that go before it.
    if (!levelThree && ((modifiers & (Qt::ControlModifier | Qt::MetaModifier)) || method == recordByPosition))
        key = nativeKeyCodeToStringRepresentation(unsigned(keyCode));
    else
        nativeKeyCodeToStringRepresentation(key, written, keyCode, modifiers);
    if (written & Qt::GroupSwitchModifier) {
        // The key has no character of its own there.
        showMessage(QKeystrokeLineEdit::unrecordableKeyMessage(pressedKeystrokeTextForDisplay(unsigned(keyCode), modifiers)));
        return;
    }
    // The code replaces the name, so the token does not depend on the current layout.
    if (method == recordByPosition)
        key = QStringLiteral("[%1]").arg(keyCode);
    QString token;
    for (const auto &w : words) {
        if (written & w.modifier)
            token += QLatin1String(w.word);
    }
    token += key;

    // The first key only starts the clock, so no pause goes before it. Later keys restart it even
    // with the box unchecked; checking the box midway therefore measures from the last key. A key
    // 250 ms after the previous one adds "pause=250" and then its own token.
    if (m_pauseClock.isValid()) {
        const qint64 elapsed = m_pauseClock.restart();
        if (ui->insertPausesCheckBox->isChecked())
            appendToKeystroke(QStringLiteral("pause=%1").arg(elapsed));
    } else {
        m_pauseClock.start();
    }
    appendToKeystroke(token);
}

void QKeystrokeEditorDialog::unrecordableKeyPressed(const QString &keyName)
{
    showMessage(QKeystrokeLineEdit::unrecordableKeyMessage(keyName));
}

void QKeystrokeEditorDialog::showMessage(const QString &message)
{
    // The instructions are saved only once, before the first message, so a message that follows
    // another is never mistaken for them.
    if (!m_messageTimer) {
        m_instructions = ui->label->text();
        m_messageTimer = new QTimer(this);
        m_messageTimer->setSingleShot(true);
        m_messageTimer->setInterval(messageShownMs);
        connect(m_messageTimer, &QTimer::timeout, this, [this] { ui->label->setText(m_instructions); });
    }
    ui->label->setText(message);
    // Starting a running timer begins its time anew, so a second message gets its full two
    // seconds.
    m_messageTimer->start();
}

int QKeystrokeEditorDialog::displayCharacterIndexToKeyIndex(int index) const
{
    // In "a bc ", position 0 gives -1, position 2 gives 0 and position 5 gives 1.
    return ui->keystrokeTextEdit->toPlainText().leftRef(index).count(blank) - 1;
}

int QKeystrokeEditorDialog::keyIndexToKeystrokeCharacterIndex(int index) const
{
    return blankEndingToken(m_keystrokeSequence, index);
}

void QKeystrokeEditorDialog::appendToKeystroke(QString token)
{
    // A rejected edit may still be waiting for its queued correction; the indexes below are right
    // only once both forms agree.
    settleShownText();
    QTextCursor cursor = ui->keystrokeTextEdit->textCursor();
    const int first = displayCharacterIndexToKeyIndex(cursor.selectionStart());
    const int last = displayCharacterIndexToKeyIndex(cursor.selectionEnd());
    const int p = keyIndexToKeystrokeCharacterIndex(first);
    const int q = keyIndexToKeystrokeCharacterIndex(last);
    // In "a b c " with "b " selected, p is 1 and q is 3, so two characters go from position 2 and
    // the new token takes their place. Without a selection p equals q and nothing is removed;
    // before the first token p is -1 and the insertion is at 0.
    if (q > p + 1)
        m_keystrokeSequence.remove(p + 1, q - p);
    m_keystrokeSequence.insert(p + 1, token + blank);

    m_programmaticEdit = true;
    // Replaces the same selection in the field, so the shown text follows the change just made to
    // the sequence.
    cursor.insertText(convertKeystrokeToDisplayKeystroke(token + blank));
    ui->keystrokeTextEdit->setTextCursor(cursor);
    m_shownText = ui->keystrokeTextEdit->toPlainText();
    m_programmaticEdit = false;
}

void QKeystrokeEditorDialog::on_removeLastButton_clicked()
{
    settleShownText();
    QTextCursor cursor = ui->keystrokeTextEdit->textCursor();
    const int first = displayCharacterIndexToKeyIndex(cursor.selectionStart());
    const int last = displayCharacterIndexToKeyIndex(cursor.selectionEnd());
    // Without a selection the token before the cursor; with one, the
    // selected tokens.
    const int from = first == last ? first : first + 1;
    // With the cursor before the first token there is nothing to remove.
    if (last < 0 || from > last)
        return;
    // Each form gets its own range, because a token can be longer in one than in the other. In "a
    // b c " the cursor at 4 gives token 1 alone; a selection from 2 to 6 gives tokens 1 to 2.
    const QPair<int, int> stored = tokenRange(m_keystrokeSequence, from, last);
    m_keystrokeSequence.remove(stored.first, stored.second - stored.first);
    const QPair<int, int> shown = tokenRange(ui->keystrokeTextEdit->toPlainText(), from, last);
    m_programmaticEdit = true;
    cursor.setPosition(shown.first);
    cursor.setPosition(shown.second, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    ui->keystrokeTextEdit->setTextCursor(cursor);
    m_shownText = ui->keystrokeTextEdit->toPlainText();
    m_programmaticEdit = false;
}

void QKeystrokeEditorDialog::on_clearButton_clicked()
{
    m_keystrokeSequence.clear();
    showKeystrokes();
    // The next key starts a new sequence and must not get a pause measured from before the
    // clearing.
    m_pauseClock.invalidate();
}

void QKeystrokeEditorDialog::on_insertPauseButton_clicked()
{
    appendToKeystroke(QStringLiteral("pause=%1").arg(ui->pauseSpinBox->value()));
    // The typed pause stands for the wait before the next key; stopping the clock keeps a measured
    // one from being added to it.
    m_pauseClock.invalidate();
}

void QKeystrokeEditorDialog::on_pauseSlider_valueChanged(int value)
{
    // The two flags stop the slider and the spin box from answering each other. Without them, a
    // value that one control limits to its range would come back and overwrite the other.
    if (m_spinBoxUpdating)
        return;
    m_sliderUpdating = true;
    ui->pauseSpinBox->setValue(value);
    m_sliderUpdating = false;
}

void QKeystrokeEditorDialog::on_pauseSpinBox_valueChanged(int value)
{
    if (m_sliderUpdating)
        return;
    m_spinBoxUpdating = true;
    ui->pauseSlider->setValue(value);
    m_spinBoxUpdating = false;
}

void QKeystrokeEditorDialog::on_keystrokeTextEdit_cursorPositionChanged()
{
    if (m_programmaticEdit)
        return;
    QtKeystrokePlainTextEdit *edit = ui->keystrokeTextEdit;
    QTextCursor cursor = edit->textCursor();
    // Both ends are moved to token boundaries, so a selection covers whole tokens. Setting the
    // anchor first keeps the direction in which the user selected.
    const int anchor = edit->closestKeystrokeBoundary(cursor.anchor());
    const int position = edit->closestKeystrokeBoundary(cursor.position());
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    setProgrammaticCursor(cursor);
}

void QKeystrokeEditorDialog::on_recordMethodButtonGroup_buttonClicked(int id)
{
    setAppPreference(QLatin1String(recordMethodKey), id, false);
}

void QKeystrokeEditorDialog::onClose()
{
    // Another receiver may have taken over the interception, and it must not be ended for that
    // one.
    if (keystrokeInterceptionReceiver() == this)
        endInterceptingKeystrokes();
    // Saved however the dialog finishes, since finished() is emitted for accepting and rejecting
    // alike.
    setAppPreference(QLatin1String(lastPauseDurationKey), ui->pauseSpinBox->value(), false);
    setAppPreference(QLatin1String(insertPausesKey), ui->insertPausesCheckBox->isChecked(), false);
}

// The focus can also leave the spin box because the dialog is being hidden; the visibility test
// keeps recording from starting again then.
void QKeystrokeEditorDialog::onPauseSpinBoxFocusChanged(QWidget *widget, bool focused)
{
    Q_UNUSED(widget)
    // A number is typed into the spin box, not recorded.
    if (focused)
        endInterceptingKeystrokes();
    else if (isVisible())
        beginRecording();
}

void QKeystrokeEditorDialog::onKeystrokeTextEdited()
{
    if (m_programmaticEdit)
        return;
    // A paste, cut, drop or deletion in the field: the shown tokens that
    // changed become the sequence's tokens in their place. Untouched tokens
    // at both ends keep their stored form. An edit that leaves anything but
    // whole valid tokens changes nothing and is taken back from the field.
    const QString text = ui->keystrokeTextEdit->toPlainText();
    const QStringList before = m_shownText.split(blank, Qt::SkipEmptyParts);
    const QStringList after = text.split(blank, Qt::SkipEmptyParts);
    QStringList stored = m_keystrokeSequence.split(blank, Qt::SkipEmptyParts);
    // Each token must end in exactly one blank, and the stored and shown tokens must match in
    // number, since the splice below uses the same indexes for both.
    bool valid = text == joinedSequence(after) && stored.size() == before.size();
    // Going from "a b c " to "a x y c ", prefix and suffix both become 1, so only "x" and "y" are
    // converted and put in place of "b".
    int prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before.at(prefix) == after.at(prefix))
        ++prefix;
    // Limited to what the prefix left over, so that no token counts twice: from "a a " to "a " the
    // prefix takes the only remaining token and the suffix stays 0.
    int suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix
           && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    QStringList inserted;
    for (int i = prefix; valid && i < after.size() - suffix; ++i) {
        const QString token = convertDisplayKeystrokeToKeystroke(after.at(i)).trimmed();
        valid = !token.isEmpty() && isSequenceToken(token);
        inserted.append(token);
    }
    // On an invalid edit the sequence and m_shownText both stay as they were, and the comparison
    // below then queues the restoring of the field.
    if (valid) {
        stored = stored.mid(0, prefix) + inserted + stored.mid(stored.size() - suffix);
        m_keystrokeSequence = joinedSequence(stored);
        m_shownText = text;
    }
    // The document is not changed from inside its own change notice.
    if (convertKeystrokeToDisplayKeystroke(m_keystrokeSequence) != text)
        QMetaObject::invokeMethod(this, &QKeystrokeEditorDialog::settleShownText, Qt::QueuedConnection);
}

void QKeystrokeEditorDialog::settleShownText()
{
    QtKeystrokePlainTextEdit *edit = ui->keystrokeTextEdit;
    // Returning early leaves the user's cursor and selection untouched when there is nothing to
    // correct.
    if (edit->toPlainText() == convertKeystrokeToDisplayKeystroke(m_keystrokeSequence))
        return;
    // Taken before the text is replaced, which resets the cursor.
    const int position = edit->textCursor().position();
    showKeystrokes();
    QTextCursor cursor = edit->textCursor();
    // The restored text can be shorter than the edited one: a cursor at 9 is limited to 6 in a
    // text of six characters before it is moved to a boundary.
    cursor.setPosition(edit->closestKeystrokeBoundary(qMin(position, int(m_shownText.size()))));
    setProgrammaticCursor(cursor);
}
