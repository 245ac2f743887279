#pragma once

#include <QElapsedTimer>
#include <QLineEdit>

// The field in which the user sets one keystroke by pressing it. While it
// has the keyboard focus it records: every key press anywhere is
// intercepted and handed to it; the first acceptable one ends the recording
// and is reported as canonical text ("Cmd+Shift+F5", shown with this
// keyboard's names: "Ctrl+Shift+F5"). Escape or Backspace
// alone clears the keystroke unless allowed as keys. It shows "None" when
// no keystroke is set, and short messages in italics.
class QKeystrokeLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit QKeystrokeLineEdit(QWidget *parent = nullptr);

    QSize sizeHint() const override;

    // Shows the keystroke; no signal.
    void setKeystroke(QString keystroke);
    QString keystroke() const { return m_keystroke; }
    // Puts the keystroke back (no signal) and says why for a moment: the
    // message, or "Keystroke not available".
    void indicateKeystrokeUnavailable(QString keystroke, const QString &message);
    // Shows the message in italics for about two seconds.
    void displayMessage(QString message);

    void setAllowNoModifiers(bool allow);
    void setAllowEscapeBackspace(bool allow);
    // Refuses keystrokes that cannot be a system-wide hot key now.
    void setCheckAvailability(bool check);

    static bool isFunctionKey(QString keyName);
    // What a field says of a key that has no key code ("Print cannot be
    // recorded").
    static QString unrecordableKeyMessage(const QString &keyName);

signals:
    void keystrokeEdited(QString keystroke);

public slots:
    void receiveKeystroke(long nativeKeycode, Qt::KeyboardModifiers modifiers);
    // A key that no keystroke can hold: says so, and recording goes on.
    void unrecordableKeyPressed(const QString &keyName);
    void onSelectionChanged();
    void displayKeystroke();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void endRecording();

    QString m_keystroke;
    QString m_message;
    QElapsedTimer m_messageClock;
    bool m_allowNoModifiers = false;
    bool m_allowEscapeBackspace = false;
    bool m_checkAvailability = false;
};
