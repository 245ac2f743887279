/*
 * Follows a user edit from its start to its end. A press or a slider move stores the starting
 * value unless one is already held, and the release compares it with the final value to decide
 * whether there is anything to report.
 */
#include "qtenhancedslider.h"

QtEnhancedSlider::QtEnhancedSlider(QWidget *parent)
    : QSlider(parent)
{
    connect(this, &QAbstractSlider::actionTriggered, this, &QtEnhancedSlider::onActionTriggered);
    connect(this, &QAbstractSlider::sliderPressed, this, &QtEnhancedSlider::onPressed);
    connect(this, &QAbstractSlider::sliderReleased, this, &QtEnhancedSlider::onReleased);
}

void QtEnhancedSlider::resetPreviousValue()
{
    previousValue = QVariant();
}

void QtEnhancedSlider::storePreviousValueIfUnset()
{
    if (!previousValue.isValid())
        previousValue = value();
}

void QtEnhancedSlider::onActionTriggered(int action)
{
    // Moves are intermediate values: they only make sure that a starting value is held.
    if (action == SliderNoAction || action == SliderMove) {
        storePreviousValueIfUnset();
        return;
    }
    // The slider applies the step after this signal: the value is the one
    // before it.
    emit sliderEditted(value());
    resetPreviousValue();
}

void QtEnhancedSlider::onPressed()
{
    storePreviousValueIfUnset();
}

void QtEnhancedSlider::onReleased()
{
    // A drag from 30 to 70 reports 70; one that returns to 30 reports nothing.
    if (previousValue.isValid() && previousValue.toInt() == value())
        return;
    emit sliderEditted(value());
    resetPreviousValue();
}
