/*
 * Gives input widgets an edit signal that carries the value from the start of the edit along with
 * the present one, so that a whole run of changes can become one undo step. The text widgets take
 * the start at the first change by the user, the spin boxes when they get the focus. A separate
 * helper brings grid columns to a common width.
 */
#include "pendingtoolkit.h"

#include <QGridLayout>

QtCustomUndoLineEdit::QtCustomUndoLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &QtCustomUndoLineEdit::onTextChanged);
    connect(this, &QLineEdit::textEdited, this, &QtCustomUndoLineEdit::onTextEdited);
    connect(this, &QLineEdit::editingFinished, this, &QtCustomUndoLineEdit::resetUndoData);
}

void QtCustomUndoLineEdit::onTextEdited(const QString &text)
{
    if (!m_startSet) {
        // QLineEdit emits textEdited before textChanged, so `m_current` still holds the text from
        // before this keystroke.
        m_start = m_current;
        m_startSet = true;
    }
    emit editUpdated(m_start, text);
}

QtCustomUndoPlainTextEdit::QtCustomUndoPlainTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
    // Turns off the document's own undo history, which would otherwise run beside the steps built
    // from editUpdated.
    document()->setUndoRedoEnabled(false);
    connect(this, &QPlainTextEdit::textChanged, this, &QtCustomUndoPlainTextEdit::onTextChanged);
}

QSize QtCustomUndoPlainTextEdit::sizeHint() const
{
    QSize hint = QPlainTextEdit::sizeHint();
    // Each side is overridden on its own; zero or less keeps the normal hint.
    if (m_override.width() > 0)
        hint.setWidth(m_override.width());
    if (m_override.height() > 0)
        hint.setHeight(m_override.height());
    return hint;
}

void QtCustomUndoPlainTextEdit::programaticallySetText(const QString &text)
{
    // setPlainText emits textChanged before it returns, so the flag covers exactly this change.
    m_programmatic = true;
    setPlainText(text);
    m_programmatic = false;
}

void QtCustomUndoPlainTextEdit::onTextChanged()
{
    const QString text = toPlainText();
    if (!m_programmatic) {
        emit textEdited(text);
        if (!m_startSet) {
            m_start = m_current;
            m_startSet = true;
        }
        emit editUpdated(m_start, text);
    }
    // Must come last: going from "ab" to "abc", the start is taken from `m_current` while it is
    // still "ab". Changes made by the program are recorded as well.
    m_current = text;
}

void QtCustomUndoPlainTextEdit::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // The next change by the user starts a new edit.
    m_startSet = false;
    emit editingFinished();
}

QtCustomUndoSpinBox::QtCustomUndoSpinBox(QWidget *parent)
    : QSpinBox(parent)
{
    connect(this, QOverload<int>::of(&QSpinBox::valueChanged), this, &QtCustomUndoSpinBox::onValueChanged);
}

void QtCustomUndoSpinBox::onValueChanged(int value)
{
    // Without the focus, a change counts as made by the program and is not reported.
    if (hasFocus())
        emit editUpdated(m_start, value);
}

void QtCustomUndoSpinBox::focusInEvent(QFocusEvent *event)
{
    QSpinBox::focusInEvent(event);
    // Going from 5 to 6 to 7 reports 5 and 6, then 5 and 7.
    m_start = value();
}

QtCustomUndoDoubleSpinBox::QtCustomUndoDoubleSpinBox(QWidget *parent)
    : QDoubleSpinBox(parent)
{
    connect(this, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &QtCustomUndoDoubleSpinBox::onValueChanged);
}

void QtCustomUndoDoubleSpinBox::onValueChanged(double value)
{
    if (hasFocus())
        emit editUpdated(m_start, value);
}

void QtCustomUndoDoubleSpinBox::focusInEvent(QFocusEvent *event)
{
    QDoubleSpinBox::focusInEvent(event);
    m_start = value();
}

void ColumnResizer::addWidgetsFromLayout(QLayout *layout, int column)
{
    // Layouts other than grids are ignored.
    if (auto *grid = qobject_cast<QGridLayout *>(layout))
        m_columns.append({grid, column});
}

// Finds the widest size hint over all columns, then sets it for each: hints of 80 and 120 make
// both columns at least 120 wide. Empty cells and nested layouts do not count.
void ColumnResizer::updateWidth()
{
    int width = 0;
    for (const auto &entry : qAsConst(m_columns)) {
        for (int row = 0; row < entry.first->rowCount(); ++row) {
            if (QLayoutItem *item = entry.first->itemAtPosition(row, entry.second))
                if (item->widget())
                    width = qMax(width, item->widget()->sizeHint().width());
        }
    }
    for (const auto &entry : qAsConst(m_columns))
        entry.first->setColumnMinimumWidth(entry.second, width);
}
