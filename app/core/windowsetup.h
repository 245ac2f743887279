#pragma once

#include "platform.h"
#include "visibilitysignaller.h"

#include <QWidget>

// Moves the window out from under the system menu bar each time it is shown.
inline void keepOutFromUnderMenuBar(QWidget *window)
{
    window->installEventFilter(new VisibilitySignaller(&preventBadWindowPosition, window));
}
