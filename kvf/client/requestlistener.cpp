/*
 * Runs the foreground step of each request delivered to it as an event, and passes an abort signal
 * on to KVFRequest::Abort.
 */
#include "requestlistener.h"

#include "kvfhandoff.h"
#include "request.h"

KVFRequestListener::KVFRequestListener(QObject *aMainObject)
    : theMainObject(aMainObject)
{
}

bool KVFRequestListener::event(QEvent *anEvent)
{
    if (auto *request = dynamic_cast<KVFRequest *>(anEvent)) {
        // Comes before the request's fields are read, since another thread may have written them.
        KVFHandOffAcquire(request);
        Q_ASSERT(bool(request->theSessionIndex)
                 == (theMainObject && theMainObject->property("is_kvf_secondary").toBool()));
        request->ForegroundThreadAction();
        return true;
    }
    return QObject::event(anEvent);
}

void KVFRequestListener::OnAbort()
{
    KVFRequest::Abort(theMainObject);
}
