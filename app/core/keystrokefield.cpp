/*
 * Turns key presses into keystroke text and shows either the accepted keystroke or a short
 * message. keyPressEvent filters the press, converts it with keystrokeForKeyEvent, may check it
 * with HotkeyManager, then stores it and emits keystrokeEdited. `current` holds the keystroke
 * while the visible text may be a message; the timer puts `current` back after 1.5 seconds.
 */
#include "keystrokefield.h"

#include "hotkeymanager.h"
#include "platform.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QTimer>

KeystrokeField::KeystrokeField(QWidget *parent)
    : QLineEdit(parent)
    , messageTimer(new QTimer(this))
{
    setReadOnly(true);
    setFocusPolicy(Qt::ClickFocus);
    messageTimer->setSingleShot(true);
    messageTimer->setInterval(1500);
    connect(messageTimer, &QTimer::timeout, this, [this] { setText(current); });
}

void KeystrokeField::setKeystroke(const QString &keystroke)
{
    current = keystroke;
    // A running message stays visible; the timer then shows the new keystroke.
    if (!messageTimer->isActive())
        setText(keystroke);
}

void KeystrokeField::indicateKeystrokeUnavailable(const QString &keystroke, const QString &message)
{
    current = keystroke;
    setText(message.isEmpty() ? tr("Keystroke not available") : message);
    messageTimer->start();
}

QString KeystrokeField::temporaryMessage() const
{
    return messageTimer->isActive() ? text() : QString();
}

QString KeystrokeField::keystrokeForKeyEvent(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_unknown:
        return QString();
    default:
        break;
    }
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // A negative code means that the key symbol has no native key code. Qt's own key is used then,
    // so Control with K gives "Ctrl+K".
    const int keyCode = nativeKeyCodeForX11KeySym(event->nativeVirtualKey());
    if (keyCode >= 0)
        return nativeKeyCodeAndModifiersToCanonicalRepresentation(unsigned(keyCode), modifiers);
    return QKeySequence(int(modifiers) | event->key()).toString(QKeySequence::PortableText);
}

void KeystrokeField::keyPressEvent(QKeyEvent *event)
{
    const bool escapeOrBackspace = event->key() == Qt::Key_Escape || event->key() == Qt::Key_Backspace;
    if (escapeOrBackspace && !escapeAndBackspace) {
        event->accept();
        return;
    }
    const QString text = keystrokeForKeyEvent(event);
    event->accept();
    if (text.isEmpty())
        return;
    const bool modified = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Shift does not count as a modifier here: Shift+K is ignored unless noModifiers is set.
    if (!modified && !noModifiers && !escapeOrBackspace)
        return;
    messageTimer->stop();
    // Repeating the current keystroke only clears a message; it skips the availability check and
    // emits nothing.
    if (text == current) {
        setText(current);
        return;
    }
    if (checksHotkeys && !HotkeyManager::get()->hotkeyIsAvailable(text)) {
        indicateKeystrokeUnavailable(current, tr("Hotkey not available"));
        return;
    }
    setKeystroke(text);
    emit keystrokeEdited(text);
}
