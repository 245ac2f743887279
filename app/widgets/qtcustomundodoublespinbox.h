#pragma once

#include <QDoubleSpinBox>

// A spin box that reports each value change made while it has the keyboard
// focus, with the value from the last focus-in or resetUndoData(), so that
// an editor can make one undo step of a stretch of spinning or typing.
class QtCustomUndoDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit QtCustomUndoDoubleSpinBox(QWidget *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void editUpdated(double oldValue, double newValue);

public slots:
    void resetUndoData();
    void onValueChanged(double value);

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    double m_startValue = 0.0;
};
