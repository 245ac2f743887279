#pragma once

#include <QLineEdit>

class QTimer;

// A field that records one keystroke as text ("Cmd+Shift+K"): the user
// presses the keys instead of typing letters. It reports each new keystroke
// with keystrokeEdited; a refused keystroke is handed back and the field
// shows a short message before returning to its keystroke.
class KeystrokeField : public QLineEdit
{
    Q_OBJECT
public:
    explicit KeystrokeField(QWidget *parent = nullptr);

    QString keystroke() const { return current; }
    void setKeystroke(const QString &keystroke);
    // Escape and Backspace become keystrokes instead of clearing the field.
    void setAcceptsEscapeAndBackspace(bool accepts) { escapeAndBackspace = accepts; }
    // Keystrokes without a modifier key are taken.
    void setAcceptsNoModifiers(bool accepts) { noModifiers = accepts; }
    // The keystroke must be free to be a system-wide hot key: one that
    // another program holds is refused with "Hotkey not available".
    void setChecksRegisteredHotkeys(bool checks) { checksHotkeys = checks; }
    bool checksRegisteredHotkeys() const { return checksHotkeys; }

    // Returns to `keystroke` and shows `message` (by default "Keystroke not
    // available") for a moment.
    void indicateKeystrokeUnavailable(const QString &keystroke, const QString &message);
    QString temporaryMessage() const;

    // The text of a key press; empty when it makes no keystroke.
    static QString keystrokeForKeyEvent(const QKeyEvent *event);

signals:
    void keystrokeEdited(QString keystroke);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString current;
    QTimer *messageTimer;
    bool escapeAndBackspace = false;
    bool noModifiers = false;
    bool checksHotkeys = false;
};
