#include "kvfthread.h"

#include "kvfhandoff.h"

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
    // Connected by name, so that no slot object of this thread's making is
    // read after it let go.
    if (theDeleteOnQuit)
        connect(this, SIGNAL(finished()), this, SLOT(_OnFinished()), Qt::DirectConnection);
}

void KVFThread::_OnFinished()
{
    KVFHandOffRelease(this);
    deleteLater();
}

void KVFThread::run()
{
    QThread::run();
    KVFHandOffRelease(this);
}

bool KVFThread::wait(unsigned long time)
{
    const bool ended = QThread::wait(time);
    if (ended)
        KVFHandOffAcquire(this);
    return ended;
}

bool KVFThread::event(QEvent *anEvent)
{
    // The deletion comes after everything the thread did.
    if (anEvent->type() == QEvent::DeferredDelete)
        KVFHandOffAcquire(this);
    return QThread::event(anEvent);
}

void KVFSleep(int milliseconds)
{
    QThread::msleep(static_cast<unsigned long>(qMax(0, milliseconds)));
}
