#pragma once

#include "eventswallower.h"

// Swallows every wheel event of the watched widget.
class ScrollWheelDisabler : public EventSwallower
{
    Q_OBJECT
public:
    explicit ScrollWheelDisabler(QObject *parent = nullptr);

protected:
    bool swallows(const QEvent *event) const override;
};
