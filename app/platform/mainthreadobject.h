#pragma once

#include <QCoreApplication>
#include <QObject>

// Hands a process-wide object to the main thread, wherever it was made.
template <typename T>
T *movedToMainThread(T *object)
{
    if (QCoreApplication *application = QCoreApplication::instance())
        object->moveToThread(application->thread());
    return object;
}
