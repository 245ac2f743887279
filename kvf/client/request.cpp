/*
 * Queues the client's requests and runs each in two steps: a background step on one worker thread
 * and a foreground step, normally on the main thread. There is one queue per session, 0 for the
 * primary main object and 1 for the secondary. A request stays at the front of its queue until
 * Done(), so a session handles one request at a time. The mutex guards the queues, the listeners
 * and the termination flag; since the destructor of a request takes it too, requests must be
 * deleted with the mutex released. Start() opens the machinery, while Stop() and Terminate()
 * answer whatever still waits with an abort.
 */
#include "request.h"

#include "clientsocket.h"
#include "kvfargs.h"
#include "kvfhandoff.h"
#include "kvfinit.h"
#include "kvflog.h"
#include "kvfprogram.h"
#include "kvfstatusbar.h"
#include "kvfwidgethelpers.h"
#include "msgbox.h"
#include "requestlistener.h"
#include "serversocket.h"

#include <QApplication>
#include <QHostInfo>
#include <QMainWindow>
#include <QVariant>

#include <new>

std::deque<KVFRequest *> KVFRequest::theRequests[2];
bool KVFRequest::theTerminated = false;
// Created by the first Start() of session 0 and reused by later ones; it serves both sessions.
KVFRequestThread *KVFRequest::theRequestThread = nullptr;
std::atomic<bool> KVFRequest::theConnected{false};
KVFRequestListener *KVFRequest::theListeners[2] = {nullptr, nullptr};
std::mutex KVFRequest::theRequestMutex;
std::condition_variable KVFRequest::theRequestCondition;
int KVFRequest::theStopWaitMs = 5000;

namespace {

// The request whose background step is running; it is never discarded.
KVFRequest *theRunning = nullptr;

QString requestText(const char *aText)
{
    return QCoreApplication::translate("KVFRequest", aText);
}

bool isSecondary(QObject *aMainObject)
{
    return aMainObject && aMainObject->property("is_kvf_secondary").toBool();
}

// Without a QApplication, or in the program named here, the worker thread runs the foreground step
// itself.
bool foregroundInMainThread()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance())
        && _KVFGetProgramNameBase() != QLatin1String("tactrelapi");
}

QString propertyText(QObject *anObject, const char *aName)
{
    return anObject ? anObject->property(aName).toString() : QString();
}

} // namespace

QObject *KVFGetMainObject(QObject *anObject)
{
    // Climbs the parent chain to the nearest main window. An object outside any window, or null,
    // falls back to the first main object.
    for (QObject *o = anObject; o; o = o->parent()) {
        if (qobject_cast<QMainWindow *>(o))
            return o;
    }
    return KVFGetMainObject1();
}

QObject *_KVFGetMainWindow(QObject *anObject)
{
    QObject *mainObject = KVFGetMainObject(anObject);
    return qobject_cast<QMainWindow *>(mainObject) ? mainObject : nullptr;
}

KVFRequestThread::KVFRequestThread()
{
    setObjectName(QStringLiteral("KVFRequestThread"));
}

void KVFRequestThread::run()
{
    // Start() sets the running flag before the thread starts, so a Stop()
    // that comes first is not undone here.
    KVFRequest::thread_with_exceptions();
    // Whoever waited for the thread sees all that it did.
    KVFHandOffRelease(this);
}

KVFRequest::KVFRequest(QObject *aCreator, const std::vector<QString> &anArgs)
    : QEvent(EventType)
    , theSessionIndex(0)
    , theArgs(StdArgs(aCreator, anArgs))
    , theMainObject(KVFGetMainObject(aCreator))
{
    theSessionIndex = isSecondary(theMainObject) ? 1 : 0;
}

KVFRequest::~KVFRequest()
{
    // A request destroyed before it finished (its listener went away) must
    // not hold up its session.
    {
        std::lock_guard<std::mutex> lock(theRequestMutex);
        std::deque<KVFRequest *> &queue = theRequests[theSessionIndex];
        const auto it = std::find(queue.begin(), queue.end(), this);
        if (it != queue.end()) {
            queue.erase(it);
            theRequestCondition.notify_one();
        }
    }
    _DropWaitCursor();
}

std::vector<QString> KVFRequest::StdArgs(QObject *aCreator, const std::vector<QString> &anArgs)
{
    QObject *mainObject = KVFGetMainObject(aCreator);
    std::vector<QString> args = anArgs;
    KVFArgs::MakeArg(args, QStringLiteral("_host_name_"), QHostInfo::localHostName());
    KVFArgs::MakeArg(args, QStringLiteral("_user_name_"), propertyText(mainObject, "kvfloggedinfullname"));
    KVFArgs::MakeArg(args, QStringLiteral("_session_name_"), qEnvironmentVariable("SESSIONNAME"));
    KVFArgs::MakeArg(args, QStringLiteral("_user_id_"), propertyText(mainObject, "kvfloggedindbid"));
    KVFArgs::MakeArg(args, QStringLiteral("_pid_"), QString::number(QCoreApplication::applicationPid()));
    KVFArgs::MakeArg(args, QStringLiteral("computer_key"), propertyText(mainObject, "kvfcomputerkey"));
    KVFArgs::MakeArg(args, QStringLiteral("session_ix"),
                     mainObject == KVFGetMainObject1() ? QStringLiteral("0") : QStringLiteral("1"));
    KVFArgs::MakeArg(args, QStringLiteral("tzoffsetmins"), propertyText(mainObject, "tzoffsetmins"));
    KVFArgs::MakeArg(args, QStringLiteral("program_name"), _KVFGetProgramNameBase());
    return args;
}

int KVFRequest::_SessionOf(QObject *aMainObject)
{
    return isSecondary(aMainObject) ? 1 : 0;
}

void KVFRequest::Dispatch(bool aClearStatus)
{
    if (aClearStatus)
        _ClearStatusText();
    {
        std::lock_guard<std::mutex> lock(theRequestMutex);
        if (!theTerminated) {
            // Must look at the queue before the push, to tell whether the session was idle.
            _ShowBusy(theRequests[theSessionIndex].empty());
            theRequests[theSessionIndex].push_back(this);
            // The request belongs to the worker from here on and may be deleted as soon as the
            // lock is released, so neither this function nor its caller may touch it afterwards.
            theRequestCondition.notify_one();
            return;
        }
    }
    // Nothing would ever run it: answered now, so nobody waits for ever.
    std::vector<KVFRequest *> late{this};
    // Called outside the lock, because it deletes this request and the destructor takes the lock.
    _Discard(late);
}

// The foreground step has to call this: until the request leaves the front of its queue, the
// worker starts nothing else for the session.
void KVFRequest::Done()
{
    std::lock_guard<std::mutex> lock(theRequestMutex);
    std::deque<KVFRequest *> &queue = theRequests[theSessionIndex];
    Q_ASSERT(!queue.empty() && queue.front() == this);
    if (!queue.empty() && queue.front() == this)
        queue.pop_front();
    theRequestCondition.notify_one();
    if (queue.empty())
        _ShowIdle();
}

void KVFRequest::ReportError(bool aSetStatus, bool aShowMessage)
{
    _DropWaitCursor();
    const QString message = theError.message();
    if (aSetStatus && qobject_cast<QMainWindow *>(theMainObject))
        KVFSetStatusBarText(static_cast<QWidget *>(theMainObject), message);
    // An abort sets the status text but is neither logged nor shown. A cancellation by the user is
    // logged, but opens no box.
    if (theError.GetCode() == KVFError::eAborted || message == requestText("Aborted"))
        return;
    KVFLog(KVFLog::Errors) << "Request failed: " << message;
    if (!aShowMessage || theError.GetCode() == KVFError::eCancelled || message == requestText("Cancelled by user"))
        return;
    // A busy server gets a pause instead of a box; the two seconds block the calling thread.
    if (message == requestText("System busy (integrate lock)")) {
        QThread::msleep(2000);
        return;
    }
    // Boxes belong to the primary thread of a windowed program.
    if (!KVFIsPrimaryThread())
        return;
    const std::vector<QString> &entries = theError.args();
    // The box belongs to the session's active widget, otherwise to its main window, and has no
    // parent if there is neither.
    QWidget *parent = theActiveWidget[theSessionIndex];
    if (!parent)
        parent = qobject_cast<QWidget *>(_KVFGetMainWindow(theMainObject));
    MsgBox::warning(parent, message, KVFArgs::NamedArg(entries, QStringLiteral("file"), true),
                    KVFArgs::NamedArg(entries, QStringLiteral("line"), true).toULong());
}

void KVFRequest::Start(QObject *aMainObject)
{
    const int session = _SessionOf(aMainObject);
    QObject *listenerObject =
        qobject_cast<QWidget *>(aMainObject) ? KVFGetMainObject(aMainObject) : KVFGetMainObject1();
    KVFRequestListener *previous;
    {
        std::lock_guard<std::mutex> lock(theRequestMutex);
        previous = theListeners[session];
        theListeners[session] = nullptr;
    }
    // Outside the lock: requests among its posted events take it.
    delete previous;
    std::lock_guard<std::mutex> lock(theRequestMutex);
    theTerminated = false;
    theListeners[session] = new KVFRequestListener(listenerObject);
    _StartStatusBar(aMainObject, session);
    // Only the primary session runs the worker; a secondary one just adds its listener and status
    // bar.
    if (session != 0)
        return;
    if (!theRequestThread)
        theRequestThread = new KVFRequestThread;
    // Set before the thread starts, or the worker could find the flag false and return at once.
    // Starting a QThread that already runs does nothing, so a repeated Start() is harmless to it.
    theRequestThread->running = true;
    theRequestThread->start(QThread::InheritPriority);
}


void KVFRequest::Stop(QObject *aMainObject)
{
    const int session = _SessionOf(aMainObject);
    if (session == 0 && theRequestThread) {
        {
            // The flag changes under the lock so that the worker cannot test it, miss the wake-up
            // and then wait for good.
            std::lock_guard<std::mutex> lock(theRequestMutex);
            theRequestThread->running = false;
            theRequestCondition.notify_all();
        }
        // The worker sees the flag only after its current background step, so the wait can run
        // out. The thread object is then kept, and a request finishing later finds no listener and
        // runs its foreground step on the worker.
        if (theRequestThread->wait(theStopWaitMs))
            KVFHandOffAcquire(theRequestThread);
        // What will never run is answered now, so nobody waits for it.
        _DiscardWaiting(false);
    }
    _StopStatusBar(session);
    // The listener's posted events may still hold requests, whose
    // destructors take the lock: delete it outside.
    KVFRequestListener *listener;
    {
        std::lock_guard<std::mutex> lock(theRequestMutex);
        listener = theListeners[session];
        theListeners[session] = nullptr;
    }
    delete listener;
}

void KVFRequest::_DiscardWaiting(bool aTerminating)
{
    std::vector<KVFRequest *> left;
    {
        std::lock_guard<std::mutex> lock(theRequestMutex);
        if (aTerminating)
            theTerminated = true;
        for (std::deque<KVFRequest *> &queue : theRequests) {
            for (auto it = queue.begin(); it != queue.end();) {
                // A running request is in use by the worker, and a taken one may already be a
                // posted event that Qt will delete. Deleting either here would pull it away from
                // its owner.
                if (*it == theRunning || (*it)->theTaken) {
                    ++it;
                } else {
                    left.push_back(*it);
                    it = queue.erase(it);
                }
            }
        }
    }
    _Discard(left);
}

void KVFRequest::Terminate()
{
    _DiscardWaiting(true);
}

void KVFRequest::Reopen()
{
    std::lock_guard<std::mutex> lock(theRequestMutex);
    theTerminated = false;
}

void KVFRequest::Abort(QObject *anObject)
{
    const int session = _SessionOf(KVFGetMainObject(anObject));
    std::vector<KVFRequest *> removed;
    {
        std::lock_guard<std::mutex> lock(theRequestMutex);
        std::deque<KVFRequest *> &queue = theRequests[session];
        // The front request stays, since it may be running. The others are taken from the back and
        // reversed afterwards: from A, B, C the loop removes C and then B, and they are discarded
        // as B, C, in the order of their dispatch.
        while (queue.size() > 1) {
            removed.push_back(queue.back());
            queue.pop_back();
        }
    }
    std::reverse(removed.begin(), removed.end());
    _Discard(removed);
    ClientSocket::AbortPrimaryCommand();
}

void KVFRequest::_Discard(std::vector<KVFRequest *> &aRequests)
{
    // The caller must not hold the mutex. The error is set before Discarded() is called, so an
    // override can read why the request never ran.
    for (KVFRequest *request : aRequests) {
        request->theError =
            KVFError(requestText("Aborted"), QStringLiteral(__FILE__), __LINE__).WithCode(KVFError::eAborted);
        request->Discarded();
        delete request;
    }
    aRequests.clear();
}

bool KVFRequest::IsQuiesce()
{
    std::lock_guard<std::mutex> lock(theRequestMutex);
    // A request counts until its Done(), so one whose foreground step is still to come keeps this
    // false.
    return theRequests[0].empty() && theRequests[1].empty() && !gNotificationPending;
}

void KVFRequest::thread_with_exceptions()
{
    for (;;) {
        KVFRequest *request = nullptr;
        {
            std::unique_lock<std::mutex> lock(theRequestMutex);
            auto pending = [](int aSession) {
                const std::deque<KVFRequest *> &queue = theRequests[aSession];
                // A taken request at the front is still waiting for its foreground step, so its
                // session offers nothing until Done() or the destructor removes it.
                return !queue.empty() && !queue.front()->theTaken ? queue.front() : nullptr;
            };
            for (;;) {
                // Tested before a request is chosen, so after Stop() the remaining ones are left
                // for _DiscardWaiting().
                if (!theRequestThread->running)
                    return;
                // The secondary session goes first; the primary gets its turn when that queue is
                // empty or its front is taken.
                request = pending(1);
                if (!request)
                    request = pending(0);
                if (request)
                    break;
                theRequestCondition.wait(lock);
            }
            theRunning = request;
        }
        // Whatever is thrown becomes theError. The foreground step therefore still runs, and the
        // queue moves on instead of the thread ending the program.
        try {
            request->BackgroundThreadAction();
        } catch (const std::bad_alloc &) {
            request->theError = KVFError(requestText("Out of memory"), QStringLiteral("../client/request"), 169);
        } catch (const KVFError &error) {
            request->theError = error;
        } catch (...) {
            request->theError = KVFError(requestText("Unexpected error"), QStringLiteral(__FILE__), __LINE__);
        }
        // Decoded here to keep that work off the main thread; a failed request leaves theReplyArgs
        // alone.
        if (!request->theError && request->theDecodeReply)
            KVFArgs::FromByteArray(request->theResult.Payload(), request->theReplyArgs);
        // Must precede the reset of theRunning: between that reset and Done(), this flag alone
        // keeps _DiscardWaiting() away from the request.
        request->theTaken = true;
        bool posted = false;
        {
            // Under the lock, so that Stop() cannot delete the listener
            // between the look-up and the post.
            std::lock_guard<std::mutex> lock(theRequestMutex);
            theRunning = nullptr;
            KVFRequestListener *listener = theListeners[request->theSessionIndex];
            if (foregroundInMainThread() && listener) {
                KVFHandOffRelease(request);
                // Posting hands the request to Qt, which deletes it after delivery, so it may not
                // be touched after this.
                QCoreApplication::postEvent(listener, request);
                posted = true;
            }
        }
        if (!posted) {
            // With no listener to post to, the worker finishes the request itself. The delete also
            // takes it off the queue if the foreground step has not called Done().
            request->ForegroundThreadAction();
            delete request;
        }
    }
}
