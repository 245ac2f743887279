/*
 * Pairs each user edit with the text its continuous edit started from. Typing runs onTextEdited
 * and then onTextChanged, while setText() from code runs onTextChanged alone, so it updates the
 * tracked text without reporting an edit.
 */
#include "qtcustomundolineedit.h"

#include "undoreporting.h"

QtCustomUndoLineEdit::QtCustomUndoLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    // The widget filters its own events: a true result ends the event before QLineEdit handles it.
    installEventFilter(this);
    connect(this, &QLineEdit::textChanged, this, &QtCustomUndoLineEdit::onTextChanged);
    connect(this, &QLineEdit::textEdited, this, &QtCustomUndoLineEdit::onTextEdited);
    connect(this, &QLineEdit::editingFinished, this, &QtCustomUndoLineEdit::resetUndoData);
    setTextMargins(2, 0, 0, 0);
}

bool QtCustomUndoLineEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (isUndoOrRedoShortcutOverride(event))
        return true;
    return QLineEdit::eventFilter(watched, event);
}

void QtCustomUndoLineEdit::resetUndoData()
{
    m_edit.reset();
}

void QtCustomUndoLineEdit::onTextChanged(QString newText)
{
    m_edit.setCurrentText(newText);
}

void QtCustomUndoLineEdit::onTextEdited(QString newText)
{
    // textEdited comes before textChanged: the current text is still the
    // text from before this edit.
    emit editUpdated(m_edit.startText(), newText);
}
