#pragma once

#include <QSpinBox>

// A spin box that reports each value change made while it has the keyboard
// focus, with the value from the last focus-in or resetUndoData(), so that
// an editor can make one undo step of a stretch of spinning or typing.
class QtCustomUndoSpinBox : public QSpinBox
{
    Q_OBJECT
public:
    explicit QtCustomUndoSpinBox(QWidget *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void editUpdated(int oldValue, int newValue);

public slots:
    void resetUndoData();
    void onValueChanged(int value);

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    int m_startValue = 0;
};
