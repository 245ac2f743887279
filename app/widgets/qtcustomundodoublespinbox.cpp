#include "qtcustomundodoublespinbox.h"

#include "undoreporting.h"

QtCustomUndoDoubleSpinBox::QtCustomUndoDoubleSpinBox(QWidget *parent)
    : QDoubleSpinBox(parent)
{
    installEventFilter(this);
    connect(this, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &QtCustomUndoDoubleSpinBox::onValueChanged);
}

bool QtCustomUndoDoubleSpinBox::eventFilter(QObject *watched, QEvent *event)
{
    if (isUndoOrRedoShortcutOverride(event))
        return true;
    return QDoubleSpinBox::eventFilter(watched, event);
}

void QtCustomUndoDoubleSpinBox::resetUndoData()
{
    m_startValue = value();
}

void QtCustomUndoDoubleSpinBox::onValueChanged(double value)
{
    // Changes while another widget has the focus come from the editor
    // showing its model, not from the user.
    if (hasFocus())
        emit editUpdated(m_startValue, value);
}

void QtCustomUndoDoubleSpinBox::focusInEvent(QFocusEvent *event)
{
    QDoubleSpinBox::focusInEvent(event);
    m_startValue = value();
}
