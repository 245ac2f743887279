/*
 * Turns an asynchronous request into a call that blocks until theError changes from "working".
 * Exec() dispatches a SynchronousRequest, whose background step sends the command and whose
 * foreground or discard step hands error and reply to SafeEpilog(). That looks the object up in
 * theObjs and lets Epilog() store the outcome and wake the waiter. theMutex guards theError and
 * theResult; theObjectsMutex guards theObjs and is taken first when both are held.
 */
#include "synchronousobj.h"

#include "clientsocket.h"

#include <QCoreApplication>
#include <QWidget>

std::set<SynchronousObj *> SynchronousObj::theObjs;

namespace {

std::mutex theObjectsMutex;
const QString kWorking = QStringLiteral("working");
const QString kSource = QStringLiteral("../client/synchronousobj");

} // namespace

SynchronousObj::SynchronousObj(const QString &aServer)
    : theError(kWorking, kSource, 16)
    , theServer(aServer)
{
    theMsgType.id = 0;
    theMsgType.name = QStringLiteral("<unassigned>");
    std::lock_guard<std::mutex> lock(theObjectsMutex);
    theObjs.insert(this);
}

// Waits while SafeEpilog() is delivering, so destroying the object from inside its Epilog() would
// deadlock.
SynchronousObj::~SynchronousObj()
{
    std::lock_guard<std::mutex> lock(theObjectsMutex);
    theObjs.erase(this);
}

// True only for an outcome whose message is exactly "ok!". Nothing here sets theError back to
// "working", so an object serves one call.
bool SynchronousObj::Exec()
{
    QWidget *dialog = Dialog();
    if (!KVFRequest::theConnected) {
        std::lock_guard<std::mutex> lock(theMutex);
        theError = KVFError(QStringLiteral("Not Connected (c)"), kSource, 75);
        return false;
    }
    // Dispatched before theMutex is taken; an outcome that arrives at once is still found, because
    // the loop tests theError before it waits.
    SynchronousRequest::Factory(dialog, theArgs, theMsgType, this, theServer);
    std::unique_lock<std::mutex> lock(theMutex);
    for (;;) {
        if (theError.message() != kWorking)
            return theError.message() == QLatin1String("ok!");
        if (dialog && KVFIsPrimaryThread()) {
            // The lock is released while events are handled, since a handler may run Epilog() or
            // OnCancel() on this same thread and both lock theMutex.
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            lock.lock();
            if (!KVFRequest::theConnected && theError.message() == kWorking) {
                theError = KVFError(QStringLiteral("Not Connected (d)"), kSource, 90);
                return false;
            }
        } else {
            // A wake without an outcome just goes round the loop.
            theCondition.wait(lock);
        }
    }
}

void SynchronousObj::Epilog(const KVFError &anError, const KVFParsedArgs &aResult)
{
    std::lock_guard<std::mutex> lock(theMutex);
    // An outcome that arrives after the call gave up is dropped.
    if (theError.message() != kWorking)
        return;
    theError = anError;
    theResult = aResult;
    theCondition.notify_all();
}

void SynchronousObj::SafeEpilog(SynchronousObj *anObject, const KVFError &anError, const KVFParsedArgs &aResult)
{
    // Held across Epilog, so the object cannot be destroyed meanwhile.
    std::lock_guard<std::mutex> lock(theObjectsMutex);
    if (theObjs.count(anObject))
        anObject->Epilog(anError, aResult);
}

SynchronousRequest::SynchronousRequest(QWidget *aWidget, const std::vector<QString> &anArgs,
                                       const KVFMessageType &aType, SynchronousObj *anObject, const QString &aServer)
    : KVFRequest(aWidget, anArgs)
    , theMsgType(aType)
    , theObject(anObject)
    , theServer(aServer)
{
}

void SynchronousRequest::Factory(QWidget *aWidget, const std::vector<QString> &anArgs, const KVFMessageType &aType,
                                 SynchronousObj *anObject, const QString &aServer)
{
    auto *request = new SynchronousRequest(aWidget, anArgs, aType, anObject, aServer);
    request->Dispatch(true);
}

void SynchronousRequest::BackgroundThreadAction()
{
    theDecodeReply = true;
    theError = ClientSocket::SendCommand(theServer, (unsigned long)theMsgType.id, theArgs, &theResult, QString(),
                                         nullptr);
}

void SynchronousRequest::ForegroundThreadAction()
{
    Done();
    if (theError && qobject_cast<QWidget *>(theMainObject))
        ReportError(true, true);
    SynchronousObj::SafeEpilog(theObject, theError, theResult);
}

void SynchronousRequest::Discarded()
{
    SynchronousObj::SafeEpilog(theObject, theError, theResult);
}
