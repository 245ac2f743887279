#include "kvfdispatchthread.h"

#include "commonsocket.h"
#include "kvflog.h"
#include "kvfparsedargs.h"
#include "kvfpayload.h"
#include "kvfsql.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <set>

KVFDispatchThread::CommandRunner KVFDispatchThread::theCommandRunner;
int KVFDispatchThread::theCommandsReceived = 0;
int KVFDispatchThread::theTerminateWaitMs = 30000;

namespace {

QMutex theAbortingThreadsMutex;
std::set<QThread *> theAbortingThreads;

// The SQL layer learns of a terminating command through this check.
void throwTerminationState(const KVFDispatchThread *aThread)
{
    if (const int state = aThread->_TerminationCheck())
        throw KVFDispatchThread::eState(state);
}

const bool theCheckInstalled = [] {
    KVFSql::theDispatchCheck = &throwTerminationState;
    return true;
}();

} // namespace

KVFDispatchThread::KVFDispatchThread(bool anIsServer, const Node &aNode, const QString &aPeerAddress,
                                     const QString &aPassword)
    : theNode(aNode)
    , theIsServer(anIsServer)
    , theMessageType(-1)
    , thePeerAddress(aPeerAddress)
    , thePassword(aPassword)
{
    Q_UNUSED(theCheckInstalled);
    setObjectName(QStringLiteral("KVFDispatchThread"));
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

KVFDispatchThread::~KVFDispatchThread() = default;

void KVFDispatchThread::SetDispatchData(const KVFMessageType &aType, const QByteArray &aPayload,
                                        quint8 aConversation)
{
    QMutexLocker lock(&theMutex);
    theMessageType = aType;
    thePayload = aPayload;
    theConversation = aConversation;
}

void KVFDispatchThread::Wake()
{
    QMutexLocker lock(&theMutex);
    theWakePending = true;
    theWakeCondition.wakeOne();
}

void KVFDispatchThread::SetFileTransfer(const QString &aPath, qint64 aSize, int aNumber, int aCount)
{
    QMutexLocker lock(&theMutex);
    theDispatchFilePath = aPath;
    theFileSize = aSize;
    theFileNumber = aNumber;
    theFileCount = aCount;
}

int KVFDispatchThread::_TerminationCheck() const
{
    const int state = theState.loadAcquire();
    return state >= eTerminateCommand ? state : 0;
}

void KVFDispatchThread::TerminateCurrentCommand()
{
    QMutexLocker lock(&theMutex);
    if (theState.loadAcquire() < eTerminateCommand)
        theState.storeRelease(eTerminateCommand);
    theWakePending = true;
    theWakeCondition.wakeOne();
}

bool KVFDispatchThread::TerminateThread()
{
    {
        QMutexLocker lock(&theMutex);
        theState.storeRelease(eTerminateThread);
        theWakePending = true;
        theWakeCondition.wakeOne();
    }
    if (!isRunning())
        return true;
    {
        QMutexLocker lock(&theAbortingThreadsMutex);
        theAbortingThreads.insert(this);
    }
    if (wait(theTerminateWaitMs)) {
        QMutexLocker lock(&theAbortingThreadsMutex);
        theAbortingThreads.erase(this);
        return true;
    }
    KVFLog(KVFLog::Errors) << "Dispatch thread did not end within " << theTerminateWaitMs << " ms";
    return false;
}

bool KVFDispatchThread::IsThreadAborting()
{
    QMutexLocker lock(&theAbortingThreadsMutex);
    return theAbortingThreads.count(QThread::currentThread()) > 0;
}

void KVFDispatchThread::run()
{
    {
        QMutexLocker lock(&theMutex);
        if (theState.loadAcquire() != eTerminateThread)
            theState.storeRelease(eRunning);
    }
    bool firstPass = true;
    for (;;) {
        std::vector<QString> reply;
        {
            QMutexLocker lock(&theMutex);
            int state = theState.loadAcquire();
            if (state == eTerminateThread)
                break;
            if (state == eTerminateCommand)
                theState.storeRelease(eRunning);
            const bool handedOver = firstPass && theMessageType.id != -1;
            if (!theWakePending && !handedOver)
                theWakeCondition.wait(&theMutex);
            theWakePending = false;
            state = theState.loadAcquire();
            if (state == eTerminateThread)
                break;
            if (state == eTerminateCommand)
                continue;
        }
        firstPass = false;

        bool isError = false;
        int abandoned = 0;
        try {
            _RunCommand(reply, isError);
        } catch (const KVFError &e) {
            reply = e.args();
            isError = true;
        } catch (eState state) {
            abandoned = state;
        } catch (...) {
            reply = KVFError(QCoreApplication::translate("KVFDispatchThread", "Unexpected error"),
                             QStringLiteral(__FILE__), __LINE__).args();
            isError = true;
        }
        const int state = abandoned ? abandoned : theState.loadAcquire();
        if (state == eTerminateThread)
            break;
        if (state == eTerminateCommand)
            continue;
        if (theSocket)
            theSocket->SendResponse(theNode, reply, isError, theConversation);
    }
    QMutexLocker lock(&theAbortingThreadsMutex);
    theAbortingThreads.erase(this);
}

void KVFDispatchThread::_RunCommand(std::vector<QString> &aReply, bool &anIsError)
{
    QByteArray payload;
    KVFMessageType type;
    {
        QMutexLocker lock(&theMutex);
        payload = thePayload;
        type = theMessageType;
    }
    // A received file travels in the file itself, not in the payload.
    KVFParsedArgs args;
    if (type.id != KVFMessageType::eMsgFileTransfer) {
        const QString password = type.id == KVFMessageType::eMsgLogin ? QString() : thePassword;
        QByteArray decoded;
        if (!KVFPayload::Decode(payload, password, decoded))
            throw KVFError(QCoreApplication::translate("KVFDispatchThread", "Encryption error"),
                           QStringLiteral(__FILE__), __LINE__);
        args.FromRaw(decoded);
        ++theCommandsReceived;
    }
    if (!theCommandRunner) {
        anIsError = true;
        aReply = KVFError(QStringLiteral("No handler for ") + type.name, QStringLiteral(__FILE__), __LINE__).args();
        return;
    }
    const KVFError error = theCommandRunner(*this, type, args, aReply);
    if (error) {
        anIsError = true;
        aReply = error.args();
    }
}
