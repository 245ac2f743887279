#pragma once

#include "eventswallower.h"

// Swallows presses and releases of the Tab key; other keys pass.
class TabKeyDisabler : public EventSwallower
{
    Q_OBJECT
public:
    explicit TabKeyDisabler(QObject *parent = nullptr);

protected:
    bool swallows(const QEvent *event) const override;
};
