#pragma once

// What the simulated desktop's files share.

#include "platformbackend.h"
#include "threadhandoff.h"

#include <QCoreApplication>
#include <QMetaType>

#include <functional>

Q_DECLARE_METATYPE(NativeWindowState)

// Runs a function on the main thread's event loop, later.
inline void postToMainThread(const std::function<void()> &function)
{
    if (QCoreApplication::instance())
        executeInMainThreadLater(function);
}
