#pragma once

#include <QSlider>
#include <QVariant>

// A slider that reports a finished user edit once, through sliderEditted,
// instead of once per intermediate value: a drag at its release, a key,
// groove click or wheel step as it happens.
class QtEnhancedSlider : public QSlider
{
    Q_OBJECT
public:
    explicit QtEnhancedSlider(QWidget *parent = nullptr);

    void resetPreviousValue();
    void storePreviousValueIfUnset();

signals:
    void sliderEditted(int value);

public slots:
    void onActionTriggered(int action);
    void onPressed();
    void onReleased();

private:
    // The value from when the current edit began; invalid between edits.
    QVariant previousValue;
};
