/*
 * Shows one keystroke in a field and replaces it by a key pressed while the field has the focus.
 * Gaining the focus starts the interception, which delivers keys to receiveKeystroke. Storing,
 * clearing or repeating the keystroke finishes through endRecording, while an ignored or refused
 * key leaves recording on. Every change of the shown text goes through displayKeystroke, which
 * prefers a recent message, then the keystroke, then "None".
 */
#include "qkeystrokelineedit.h"

#include "eventfiltering.h"
#include "macroengineservices.h"
#include "platform.h"

#include <QRegularExpression>
#include <QTimer>

namespace {

const int messageShownMs = 1900;
const int messageTimerMs = 2000;

} // namespace

QKeystrokeLineEdit::QKeystrokeLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    // Keys are recorded, never typed; nor is text pasted in.
    setReadOnly(true);
    connect(this, &QLineEdit::selectionChanged, this, &QKeystrokeLineEdit::onSelectionChanged);
    setTextMargins(2, 0, 0, 0);
    displayKeystroke();
}

QSize QKeystrokeLineEdit::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + 10, QLineEdit::sizeHint().height()};
}

void QKeystrokeLineEdit::setKeystroke(QString keystroke)
{
    m_keystroke = keystroke;
    displayKeystroke();
}

void QKeystrokeLineEdit::indicateKeystrokeUnavailable(QString keystroke, const QString &message)
{
    // Kept although it is unavailable, so it is what the field shows once the message has run out.
    m_keystroke = keystroke;
    displayMessage(message.isEmpty() ? tr("Keystroke not available") : message);
}

void QKeystrokeLineEdit::displayMessage(QString message)
{
    m_messageClock.start();
    m_message = message;
    displayKeystroke();
    // A little after the message's time, so that this call finds it old;
    // a newer message is still young then and stays for its own timer.
    // Precise: a coarse timer may fire early, while the message is young.
    QTimer::singleShot(messageTimerMs, Qt::PreciseTimer, this, &QKeystrokeLineEdit::displayKeystroke);
}

void QKeystrokeLineEdit::setAllowNoModifiers(bool allow)
{
    m_allowNoModifiers = allow;
}

void QKeystrokeLineEdit::setAllowEscapeBackspace(bool allow)
{
    m_allowEscapeBackspace = allow;
}

void QKeystrokeLineEdit::setCheckAvailability(bool check)
{
    m_checkAvailability = check;
}

bool QKeystrokeLineEdit::isFunctionKey(QString keyName)
{
    // "F5" matches; "F" alone and "f5" do not.
    static const QRegularExpression functionKey(QStringLiteral("^F\\d+$"));
    return functionKey.match(keyName.trimmed()).hasMatch();
}

void QKeystrokeLineEdit::receiveKeystroke(long nativeKeycode, Qt::KeyboardModifiers modifiers)
{
    // A canonical keystroke has no word for the level-three key: recorded
    // without it, it would be another keystroke.
    if (modifiers & Qt::GroupSwitchModifier) {
        displayMessage(unrecordableKeyMessage(pressedKeystrokeTextForDisplay(unsigned(nativeKeycode), modifiers)));
        return;
    }
    modifiers &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const QString keyName = nativeKeyCodeToStringRepresentation(unsigned(nativeKeycode));
    // Pressed alone, these two keys clear the keystroke unless the field is set to record them.
    if (!modifiers && !m_allowEscapeBackspace
        && (keyName.compare(QLatin1String("esc"), Qt::CaseInsensitive) == 0
            || keyName.compare(QLatin1String("backspace"), Qt::CaseInsensitive) == 0)) {
        m_keystroke.clear();
        emit keystrokeEdited(m_keystroke);
        endRecording();
        return;
    }
    // A plain key is ignored without a message, and the field waits for the next one.
    if (!modifiers && !m_allowNoModifiers && !isFunctionKey(keyName))
        return;
    const QString canonical = nativeKeyCodeAndModifiersToCanonicalRepresentation(unsigned(nativeKeycode), modifiers);
    // Ends any message still showing, so that endRecording shows the keystroke at once.
    m_messageClock.invalidate();
    // Compared before the availability test: pressing the present keystroke again ends recording
    // without a signal and is not reported as unavailable.
    if (canonical == m_keystroke) {
        endRecording();
        return;
    }
    if (m_checkAvailability && !MacroEngineServices::get()->hotkeyIsAvailable(canonical)) {
        // The former keystroke stays in place and another key can be tried.
        displayMessage(tr("Hotkey not available"));
        return;
    }
    m_keystroke = canonical;
    emit keystrokeEdited(m_keystroke);
    endRecording();
}

void QKeystrokeLineEdit::unrecordableKeyPressed(const QString &keyName)
{
    displayMessage(unrecordableKeyMessage(keyName));
}

QString QKeystrokeLineEdit::unrecordableKeyMessage(const QString &keyName)
{
    return keyName.isEmpty() ? tr("This key cannot be recorded") : tr("%1 cannot be recorded").arg(keyName);
}

void QKeystrokeLineEdit::onSelectionChanged()
{
    if (hasFocus()) {
        // selectAll() emits selectionChanged again; the size test ends that second round, as
        // everything is selected by then.
        if (selectedText().size() < text().size())
            selectAll();
    } else if (hasSelectedText()) {
        deselect();
    }
}

void QKeystrokeLineEdit::displayKeystroke()
{
    QFont shownFont = font();
    // An invalid clock means that no message is pending.
    if (m_messageClock.isValid() && m_messageClock.elapsed() < messageShownMs) {
        shownFont.setItalic(true);
        setText(m_message);
    } else if (!m_keystroke.isEmpty()) {
        shownFont.setItalic(false);
        setText(singleKeystrokeTextForDisplay(m_keystroke));
    } else {
        shownFont.setItalic(true);
        setText(tr("None"));
    }
    setFont(shownFont);
}

void QKeystrokeLineEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    beginInterceptingKeystrokes(this, SLOT(receiveKeystroke(long,Qt::KeyboardModifiers)), {});
    // Posted to run after the current event, so that a mouse press which gave the focus does not
    // undo the selection.
    QTimer::singleShot(0, this, &QLineEdit::selectAll);
}

void QKeystrokeLineEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    displayKeystroke();
    // Another receiver may have taken over meanwhile (a dialog that opened).
    if (keystrokeInterceptionReceiver() == this)
        endInterceptingKeystrokes();
}

void QKeystrokeLineEdit::endRecording()
{
    // Losing the focus runs focusOutEvent, which already ends the interception; the steps below
    // also cover a field that had no focus to lose.
    clearFocus();
    displayKeystroke();
    if (keystrokeInterceptionReceiver() == this)
        endInterceptingKeystrokes();
}
