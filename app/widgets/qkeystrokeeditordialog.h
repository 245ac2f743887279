#pragma once

#include "ui_qkeystrokeeditordialog.h"

#include <QDialog>
#include <QElapsedTimer>

class QTextCursor;
class QTimer;

// The dialog in which the user records a keystroke sequence: every key press
// anywhere is intercepted while it is open and recorded, by the character
// typed or by the key's position, with pauses typed in or measured between
// keys. The text field shows the sequence with position keys named on the
// current layout; the sequence itself keeps their codes. Every edit of the
// field (recording, the buttons, paste, cut, drag and drop) changes both,
// so that what is saved is what is shown.
class QKeystrokeEditorDialog : public QDialog
{
    Q_OBJECT
public:
    explicit QKeystrokeEditorDialog(QWidget *parent = nullptr);
    ~QKeystrokeEditorDialog() override;

    QString currentKeystroke() const { return m_keystrokeSequence; }
    Ui_QKeystrokeEditorDialog *form() const { return ui; }

    // Inserts one token at the cursor, replacing the selected keystrokes.
    void appendToKeystroke(QString token);
    // The index of the last token that ends before a position of the shown
    // text (-1 before the end of the first token).
    int displayCharacterIndexToKeyIndex(int index) const;
    // The position of the blank that ends a token in the sequence; -1 for a
    // negative index.
    int keyIndexToKeystrokeCharacterIndex(int index) const;

public slots:
    void setKeystrokes(QString currentKeystroke);
    void receiveKeystroke(long nativeKeycode, Qt::KeyboardModifiers modifiers);
    // A key that no keystroke can hold: the instructions say so for a
    // moment, and recording goes on.
    void unrecordableKeyPressed(const QString &keyName);

    void on_pauseSlider_valueChanged(int value);
    void on_pauseSpinBox_valueChanged(int value);
    void on_removeLastButton_clicked();
    void on_clearButton_clicked();
    void on_insertPauseButton_clicked();
    void on_keystrokeTextEdit_cursorPositionChanged();
    void on_recordMethodButtonGroup_buttonClicked(int id);
    void onClose();
    void onPauseSpinBoxFocusChanged(QWidget *widget, bool focused);

private slots:
    // The user changed the field's text (paste, cut, drop).
    void onKeystrokeTextEdited();
    // Shows the sequence again where the field's text differs from it.
    void settleShownText();

private:
    void beginRecording();
    // Shows a message in place of the instructions for a moment.
    void showMessage(const QString &message);
    // Replaces the field's text without it counting as a user edit.
    void showKeystrokes();
    void setProgrammaticCursor(const QTextCursor &cursor);

    Ui_QKeystrokeEditorDialog *ui;
    QString m_keystrokeSequence;
    // The text the field showed after the dialog's own last change.
    QString m_shownText;
    QElapsedTimer m_pauseClock;
    // Puts the instructions back after a message; made with the first one.
    QTimer *m_messageTimer = nullptr;
    QString m_instructions;
    bool m_sliderUpdating = false;
    bool m_spinBoxUpdating = false;
    bool m_programmaticEdit = false;
};
