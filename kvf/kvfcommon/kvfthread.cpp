#include "kvfthread.h"

#include <QCoreApplication>

KVFThread::KVFThread(QObject *, bool deleteOnQuit)
    : QThread(nullptr)
    , theDeleteOnQuit(deleteOnQuit)
{
    connect(this, &QThread::started, this, &KVFThread::OnStarted);
    connect(this, &KVFThread::sigReady, this, &KVFThread::OnReady);
    connect(this, &KVFThread::sigTerminate, this, &KVFThread::OnQuit);
}

void KVFThread::StartAndWait(int)
{
    start(QThread::InheritPriority);
    while (!theStarted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    emit sigReady();
}

void KVFThread::OnStarted()
{
    moveToThread(this);
    theStarted = true;
}

void KVFThread::OnReady()
{
    DoReady();
    if (!theTerminateWhenReady)
        DoAsynchronousReady();
    else
        emit sigTerminate();
}

void KVFThread::DoReady()
{
    theTerminateWhenReady = false;
}

void KVFThread::OnQuit()
{
    quit();
    DoQuit();
    moveToThread(QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
    // Deleted once the thread has really finished, never while it still runs.
    if (theDeleteOnQuit)
        connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void KVFSleep(int milliseconds)
{
    QThread::msleep(static_cast<unsigned long>(qMax(0, milliseconds)));
}
