/*
 * Adds to QPlainTextEdit the distinction between user edits and text set by code, which its
 * textChanged signal does not make. A user change runs from onTextChanged through textEdited to
 * onTextEdited, which emits editUpdated, and only then becomes the tracked current text.
 */
#include "qtcustomundoplaintextedit.h"

#include "undoreporting.h"

QtCustomUndoPlainTextEdit::QtCustomUndoPlainTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
    installEventFilter(this);
    // The built-in history is off, so the document records no undo steps of its own beside the
    // reported ones.
    setUndoRedoEnabled(false);
    connect(this, &QPlainTextEdit::textChanged, this, &QtCustomUndoPlainTextEdit::onTextChanged);
    connect(this, &QtCustomUndoPlainTextEdit::textEdited, this, &QtCustomUndoPlainTextEdit::onTextEdited);
}

bool QtCustomUndoPlainTextEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (isUndoOrRedoShortcutOverride(event))
        return true;
    return QPlainTextEdit::eventFilter(watched, event);
}

QSize QtCustomUndoPlainTextEdit::sizeHint() const
{
    QSize size = QPlainTextEdit::sizeHint();
    // An override of 200 x -1 over a base hint of 256 x 192 gives 200 x 192.
    if (m_overrideSizeHint.width() > 0)
        size.setWidth(m_overrideSizeHint.width());
    if (m_overrideSizeHint.height() > 0)
        size.setHeight(m_overrideSizeHint.height());
    return size;
}

QSize QtCustomUndoPlainTextEdit::minimumSizeHint() const
{
    QSize size = QPlainTextEdit::minimumSizeHint();
    if (m_overrideSizeHint.width() > 0)
        size.setWidth(qMin(size.width(), m_overrideSizeHint.width()));
    if (m_overrideSizeHint.height() > 0)
        size.setHeight(qMin(size.height(), m_overrideSizeHint.height()));
    return size;
}

void QtCustomUndoPlainTextEdit::setOverrideSizeHint(QSize size)
{
    m_overrideSizeHint = size;
}

void QtCustomUndoPlainTextEdit::resetUndoData()
{
    m_edit.reset();
}

void QtCustomUndoPlainTextEdit::programaticallySetText(QString newText)
{
    // setPlainText() emits textChanged before it returns, so the flag covers exactly that signal.
    m_programmatic = true;
    setPlainText(newText);
    m_programmatic = false;
}

void QtCustomUndoPlainTextEdit::onTextChanged()
{
    const QString text = toPlainText();
    // The emit has to come before setCurrentText(), since onTextEdited still needs the state from
    // before this change.
    if (!m_programmatic)
        emit textEdited(text);
    m_edit.setCurrentText(text);
}

void QtCustomUndoPlainTextEdit::onTextEdited(QString newText)
{
    emit editUpdated(m_edit.startText(), newText);
}

void QtCustomUndoPlainTextEdit::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // The edit is closed before listeners hear of it, so a change they make belongs to a new one.
    resetUndoData();
    emit editingFinished();
}
