#pragma once

#include "adjustedwidgethelper.h"

#include <QRadioButton>

// A QRadioButton drawn with its option rectangle widened by per-screen-kind
// margins, so that it lines up with the adjusted controls beside it.
class QtAdjustedRadioButton : public QRadioButton
{
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;

    static const QMarginsF nonRetinaAdjustment;
    static const QMarginsF retinaAdjustment;

protected:
    void paintEvent(QPaintEvent *event) override;
};
