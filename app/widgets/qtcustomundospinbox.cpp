#include "qtcustomundospinbox.h"

#include "undoreporting.h"

QtCustomUndoSpinBox::QtCustomUndoSpinBox(QWidget *parent)
    : QSpinBox(parent)
{
    installEventFilter(this);
    connect(this, QOverload<int>::of(&QSpinBox::valueChanged), this, &QtCustomUndoSpinBox::onValueChanged);
}

bool QtCustomUndoSpinBox::eventFilter(QObject *watched, QEvent *event)
{
    if (isUndoOrRedoShortcutOverride(event))
        return true;
    return QSpinBox::eventFilter(watched, event);
}

void QtCustomUndoSpinBox::resetUndoData()
{
    m_startValue = value();
}

void QtCustomUndoSpinBox::onValueChanged(int value)
{
    // Changes while another widget has the focus come from the editor
    // showing its model, not from the user.
    if (hasFocus())
        emit editUpdated(m_startValue, value);
}

void QtCustomUndoSpinBox::focusInEvent(QFocusEvent *event)
{
    QSpinBox::focusInEvent(event);
    m_startValue = value();
}
