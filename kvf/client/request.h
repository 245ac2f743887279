#pragma once

#include "kvferror.h"
#include "kvfinit.h"
#include "kvfparsedargs.h"

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

class KVFRequestListener;
class KVFStatusBar;
class KVFWaitCursor;
class QObject;
class QPixmap;
class QWidget;

// The one thread that runs the requests' background steps.
class KVFRequestThread : public QThread
{
    Q_OBJECT

public:
    KVFRequestThread();

    bool running = false;

protected:
    void run() override;
};

// One unit of client work: an argument list for the server, a background
// step on the request thread and a foreground step that hands the outcome
// back. Requests of one session run strictly one after another.
class KVFRequest : public QEvent
{
public:
    static constexpr QEvent::Type EventType = QEvent::Type(1000);

    KVFRequest(QObject *aCreator, const std::vector<QString> &anArgs);
    ~KVFRequest() override;
    KVFRequest(const KVFRequest &) = delete;
    KVFRequest &operator=(const KVFRequest &) = delete;

    virtual void ForegroundThreadAction() = 0;
    virtual void BackgroundThreadAction() = 0;
    // A queued request that will never run is told so before it is destroyed;
    // theError then holds the reason.
    virtual void Discarded() {}

    static std::vector<QString> StdArgs(QObject *aCreator, const std::vector<QString> &anArgs);
    void Dispatch(bool aClearStatus);
    void Done();
    void ReportError(bool aSetStatus, bool aShowMessage);

    static void Start(QObject *aMainObject);
    static void Started(QObject *aMainObject);
    static void Stop(QObject *aMainObject);
    // The connection ends: what waits is answered "Aborted", and so is what
    // is dispatched before the connection or the requests start again.
    static void Terminate();
    static void Reopen();
    static void Abort(QObject *anObject);
    static bool IsQuiesce();
    static void thread_with_exceptions();

    int theSessionIndex;
    std::vector<QString> theArgs;
    bool theDecodeReply = false;
    std::vector<QString> theReplyArgs;
    KVFParsedArgs theResult;
    KVFError theError;
    QObject *theMainObject;
    QString theCancelText;
    std::atomic<bool> theTaken{false};

    static std::deque<KVFRequest *> theRequests[2];
    static bool theTerminated;
    static KVFRequestThread *theRequestThread;
    static std::atomic<bool> theConnected;
    static KVFRequestListener *theListeners[2];
    static std::mutex theRequestMutex;
    static std::condition_variable theRequestCondition;
    // Longest wait of Stop() for the request thread.
    static int theStopWaitMs;

    // What a windowed program shows of its sessions' requests.
    static QPointer<KVFStatusBar> theKVFStatusBar[2];
    // The widget that parents a session's error boxes.
    static QPointer<QWidget> theActiveWidget[2];
    // Present while a windowed program has requests outstanding.
    static KVFWaitCursor *theWaitCursor;

    static void SetProgress(QWidget *aWidget, const std::vector<QString> &anArgs);
    static void SetSelectionCount(QWidget *aWidget, int aCount, const QString &aSuffix);
    static void SetStatusConnectedPixmap(QWidget *aWidget, const QPixmap &aPixmap);
    static void SetActiveWidget(QWidget *aWidget);
    static void ClearActiveWidget(QWidget *aWidget);
    static QWidget *GetActiveWidget(QWidget *aWidget);

private:
    static int _SessionOf(QObject *aMainObject);
    // Completes queued requests that will never run with an error.
    static void _Discard(std::vector<KVFRequest *> &aRequests);
    // Answers what no thread has taken, and with aTerminating refuses what
    // comes before the next Reopen() or Start().
    static void _DiscardWaiting(bool aTerminating);
    // The windowed parts of the request life: status text, busy picture,
    // idle page and wait cursor.
    void _ClearStatusText();
    void _ShowBusy(bool aQueueWasEmpty);
    void _ShowIdle();
    static void _DropWaitCursor();
    static void _StartStatusBar(QObject *aMainObject, int aSession);
    static void _StopStatusBar(int aSession);
};

// Sets the connection flag for the server and shows it on the main object.
void KVFSetStatusConnected(QObject *aMainObject, bool aConnected);
// The first main window among the object's parents; the primary main object
// when there is none or the object is null.
QObject *KVFGetMainObject(QObject *anObject);
// KVFGetMainObject when that is a main window, else null.
QObject *_KVFGetMainWindow(QObject *anObject);
// Shows the progress of item `done` (negative: finished) out of `total`.
void KVFSetStatusProgress(QWidget *aWidget, int aDone, int aTotal, const QString &aStage);
// KVFIsPrimaryThread() is declared with the start-up (kvfinit.h).
