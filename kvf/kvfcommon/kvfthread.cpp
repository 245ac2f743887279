#include "kvfthread.h"

#include "kvfhandoff.h"

#include <QCoreApplication>

KVFHandOffThread::KVFHandOffThread(QObject *aParent)
    : QThread(aParent)
{
    // The first slot of finished(), on the ending thread; connected by name,
    // so that no slot object is read after the release.
    connect(this, SIGNAL(finished()), this, SLOT(_OnThreadFinished()), Qt::DirectConnection);
}

void KVFHandOffThread::_OnThreadFinished()
{
    KVFHandOffRelease(this);
}

bool KVFHandOffThread::wait(unsigned long aTime)
{
    const bool ended = QThread::wait(aTime);
    if (ended)
        KVFHandOffAcquire(this);
    return ended;
}

KVFThread::KVFThread(QObject *, bool deleteOnQuit)
    : KVFHandOffThread(nullptr)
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
    deleteLater();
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
