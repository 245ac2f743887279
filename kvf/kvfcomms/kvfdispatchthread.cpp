/*
 * Executes the commands of one peer on a thread of its own. SetDispatchData() stores a message
 * under theMutex and Wake() releases run(), which has _RunCommand() decode and execute it, then
 * sends the reply through the socket under the conversation number stored with the message. A file
 * takes two commands: the setup command leaves path, size and flags in the thread's fields, and
 * the later file message uses them to move the partial file into place. Termination is
 * cooperative: other threads raise theState, and the loop and the SQL layer's check notice it.
 */
#include "kvfdispatchthread.h"

#include "blowfishz.h"
#include "commonsocket.h"
#include "kvfargs.h"
#include "kvfdispatcherregistry.h"
#include "kvfhandoff.h"
#include "kvfhooks.h"
#include "kvflog.h"
#include "kvfparsedargs.h"
#include "kvfpayload.h"
#include "kvfplatform.h"
#include "kvfsql.h"
#include "messagedispatcher.h"
#include "serversocket.h"

#include <QCoreApplication>
#include <QFile>

#include <set>

// When set, the runner takes over every message, file transfers included, which reach it with
// empty arguments. When empty, _RunCommand() uses _Dispatch() and _PlaceReceivedFile().
KVFDispatchThread::CommandRunner KVFDispatchThread::theCommandRunner;
// Counted once the payload is decoded and before the command runs, so failing commands count too,
// but file messages do not.
std::atomic<int> KVFDispatchThread::theCommandsReceived{0};
std::atomic<int> KVFDispatchThread::theFilesReceived{0};
int KVFDispatchThread::theTerminateWaitMs = 30000;

namespace {

// Guards the set of threads that TerminateThread() is ending.
std::mutex theAbortingThreadsMutex;
// Never destroyed: a dispatch thread may end while the process exits.
std::set<QThread *> &theAbortingThreads = *new std::set<QThread *>;

// The SQL layer learns of a terminating command through this check.
void throwTerminationState(const KVFDispatchThread *aThread)
{
    // The state is thrown as an eState, not a KVFError, so run() can tell an abandoned command
    // from a failed one and sends no reply for it.
    if (const int state = aThread->_TerminationCheck())
        throw KVFDispatchThread::eState(state);
}

// The value is never tested: the initialiser runs for its side effect of installing the two hooks
// during static initialisation.
const bool theCheckInstalled = [] {
    KVFSql::theDispatchCheck = &throwTerminationState;
    MessageDispatcher::theConnectionsReport = &ServerSocket::ConnectionsReport;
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
    // Runs on the finishing thread. Connected by name, so that no slot
    // object of this thread's making is read on it.
    connect(this, SIGNAL(finished()), this, SLOT(_OnFinished()), Qt::DirectConnection);
}

void KVFDispatchThread::_OnFinished()
{
    // The deletion on the owner's thread comes after everything this one did.
    KVFHandOffRelease(this);
    // The object belongs to the thread that created it, so the deletion runs from that thread's
    // event loop. Nobody else may delete it.
    deleteLater();
}

KVFDispatchThread::~KVFDispatchThread()
{
    KVFHandOffAcquire(this);
}

// There is one message slot: a second call before the thread has taken the first message replaces
// it. The thread is not woken here, so a running one needs Wake() afterwards.
void KVFDispatchThread::SetDispatchData(const KVFMessageType &aType, const QByteArray &aPayload,
                                        quint8 aConversation)
{
    std::lock_guard<std::mutex> lock(theMutex);
    theMessageType = aType;
    thePayload = aPayload;
    theConversation = aConversation;
}

void KVFDispatchThread::Wake()
{
    {
        // The flag is set under the mutex that the wait's predicate is checked under. Otherwise a
        // wake between the check and the sleep would be lost.
        std::lock_guard<std::mutex> lock(theMutex);
        theWakePending = true;
    }
    // Woken after the lock is let go, so the thread does not wake only to
    // wait for it.
    theWakeCondition.notify_one();
}

QString KVFDispatchThread::GetDispatchFilePath() const
{
    std::lock_guard<std::mutex> lock(theMutex);
    return theDispatchFilePath;
}

int KVFDispatchThread::GetFileNumber() const
{
    std::lock_guard<std::mutex> lock(theMutex);
    return theFileNumber;
}

int KVFDispatchThread::GetFileCount() const
{
    std::lock_guard<std::mutex> lock(theMutex);
    return theFileCount;
}

qint64 KVFDispatchThread::GetFileSize() const
{
    std::lock_guard<std::mutex> lock(theMutex);
    return theFileSize;
}

// Replaces the four values under one lock, while each getter locks for itself. An empty path means
// that no transfer is announced.
void KVFDispatchThread::SetFileTransfer(const QString &aPath, qint64 aSize, int aNumber, int aCount)
{
    std::lock_guard<std::mutex> lock(theMutex);
    theDispatchFilePath = aPath;
    theFileSize = aSize;
    theFileNumber = aNumber;
    theFileCount = aCount;
}

// Gives 0 while the command may go on, otherwise the terminating state. It takes no lock, since
// theState is atomic, so a running command can poll it.
int KVFDispatchThread::_TerminationCheck() const
{
    const int state = theState.loadAcquire();
    return state >= eTerminateCommand ? state : 0;
}

void KVFDispatchThread::TerminateCurrentCommand()
{
    std::lock_guard<std::mutex> lock(theMutex);
    // The state is only raised here: a pending eTerminateThread must not fall back to
    // eTerminateCommand, or the thread would go on running.
    if (theState.loadAcquire() < eTerminateCommand)
        theState.storeRelease(eTerminateCommand);
    theWakePending = true;
    theWakeCondition.notify_one();
}

bool KVFDispatchThread::TerminateThread()
{
    {
        std::lock_guard<std::mutex> lock(theMutex);
        theState.storeRelease(eTerminateThread);
        theWakePending = true;
        theWakeCondition.notify_one();
    }
    // The state is set before this test, so a thread started later still ends on its first pass
    // through run().
    if (!isRunning())
        return true;
    {
        std::lock_guard<std::mutex> lock(theAbortingThreadsMutex);
        theAbortingThreads.insert(this);
    }
    // Must be called from another thread, since QThread::wait() on the calling thread itself
    // returns false.
    if (wait(theTerminateWaitMs)) {
        KVFHandOffAcquire(this);
        std::lock_guard<std::mutex> lock(theAbortingThreadsMutex);
        // run() erases its entry too, but it may have done so just before the insert above, which
        // would leave a stale pointer in the set.
        theAbortingThreads.erase(this);
        return true;
    }
    KVFLog(KVFLog::Errors) << "Dispatch thread did not end within " << theTerminateWaitMs << " ms";
    return false;
}

// Answers for the calling thread, so it is only true when asked from within a dispatch thread that
// TerminateThread() is ending.
bool KVFDispatchThread::IsThreadAborting()
{
    std::lock_guard<std::mutex> lock(theAbortingThreadsMutex);
    return theAbortingThreads.count(QThread::currentThread()) > 0;
}

void KVFDispatchThread::run()
{
    {
        std::lock_guard<std::mutex> lock(theMutex);
        // A termination requested before the thread got here must survive.
        if (theState.loadAcquire() != eTerminateThread)
            theState.storeRelease(eRunning);
    }
    bool firstPass = true;
    for (;;) {
        std::vector<QString> reply;
        bool hasWork = false;
        quint8 conversation = 0;
        {
            std::unique_lock<std::mutex> lock(theMutex);
            int state = theState.loadAcquire();
            if (state == eTerminateThread)
                break;
            // The abandoned command is over by now, so the request is used up and the next message
            // runs normally.
            if (state == eTerminateCommand)
                theState.storeRelease(eRunning);
            // A message stored before start() needs no Wake(): the first pass takes it without
            // waiting.
            const bool handedOver = firstPass && theMessageType.id != -1;
            if (!handedOver)
                theWakeCondition.wait(lock, [this] { return theWakePending; });
            theWakePending = false;
            state = theState.loadAcquire();
            if (state == eTerminateThread)
                break;
            if (state == eTerminateCommand)
                continue;
            // A wake with no message handed over since the last one (the
            // abort of the command just abandoned) starts no work.
            hasWork = theMessageType.id != -1;
            // Copied now because SetDispatchData() may store the next message's number while this
            // command runs.
            conversation = theConversation;
        }
        firstPass = false;
        if (!hasWork)
            continue;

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
        // Reached for thrown errors and for those a runner returns. The file id lets the error
        // reply name its transfer.
        if (isError) {
            _RemovePartialFile();
            KVFArgs::MakeArg(reply, QStringLiteral("file_id"), theFileId);
        }
        // The state is read again because a termination may arrive just as a command finishes
        // normally. With eTerminateCommand (3) set by then, the finished reply is dropped.
        const int state = abandoned ? abandoned : theState.loadAcquire();
        if (state == eTerminateThread)
            break;
        if (state == eTerminateCommand)
            continue;
        if (theNode.first == 0)
            KVFTestResponseCallback(reply, isError);
        if (theSocket)
            theSocket->SendResponse(theNode, reply, isError, conversation);
    }
    // A peer that comes back must log in again; what it left unfinished goes.
    MessageDispatcher::PeerGone(theNode, theIsServer);
    // This erase also covers a TerminateThread() that gave up waiting and left the entry behind.
    std::lock_guard<std::mutex> lock(theAbortingThreadsMutex);
    theAbortingThreads.erase(this);
}

void KVFDispatchThread::_RunCommand(std::vector<QString> &aReply, bool &anIsError)
{
    QByteArray payload;
    KVFMessageType type;
    {
        std::lock_guard<std::mutex> lock(theMutex);
        payload = thePayload;
        type = theMessageType;
        // Marks the slot as empty, so that a later wake without a new message finds no work.
        theMessageType = KVFMessageType(-1);
    }
    // A received file travels in the file itself, not in the payload.
    KVFParsedArgs args;
    if (type.id != KVFMessageType::eMsgFileTransfer) {
        // A login is decoded without thePassword, because running the login is what sets it for
        // later payloads.
        const QString password = type.id == KVFMessageType::eMsgLogin ? QString() : thePassword;
        QByteArray decoded;
        if (!KVFPayload::Decode(payload, password, decoded))
            throw KVFError(QCoreApplication::translate("KVFDispatchThread", "Encryption error"),
                           QStringLiteral(__FILE__), __LINE__);
        args.FromRaw(decoded);
        ++theCommandsReceived;
    }
    if (!theCommandRunner) {
        if (type.id == KVFMessageType::eMsgFileTransfer)
            _PlaceReceivedFile(aReply);
        else
            _Dispatch(type, args, aReply);
        return;
    }
    // A returned error replaces whatever the runner had already put into the reply.
    const KVFError error = theCommandRunner(*this, type, args, aReply);
    if (error) {
        anIsError = true;
        aReply = error.args();
    }
}

namespace {

// A macro, so that __FILE__ and __LINE__ name the place of the throw.
#define DISPATCH_ERROR(text) KVFError(text, QStringLiteral(__FILE__), __LINE__)

// Changes the write bits of all four classes and keeps the rest: 0x4444 becomes 0x6666 when made
// writeable, and 0x6666 becomes 0x4444 when not.
bool setWriteable(const QString &aPath, bool aWriteable)
{
    constexpr QFileDevice::Permissions writeBits =
        QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    const QFileDevice::Permissions now = QFile::permissions(aPath);
    return QFile::setPermissions(aPath, aWriteable ? now | writeBits : now & ~writeBits);
}

// The file name of a path, cut before its last "#".
QString plainFileName(const QString &aPath)
{
    // Either separator counts, whichever comes last: "in\sub/a.txt#2" gives "a.txt#2" and then
    // "a.txt". Without a separator the index is -1 and the whole string is kept.
    const int cut = qMax(aPath.lastIndexOf(QLatin1Char('/')), aPath.lastIndexOf(QLatin1Char('\\')));
    QString name = aPath.mid(cut + 1);
    const int hash = name.lastIndexOf(QLatin1Char('#'));
    return hash >= 0 ? name.left(hash) : name;
}

} // namespace

void KVFDispatchThread::_Dispatch(const KVFMessageType &aType, const KVFParsedArgs &anArgs,
                                  std::vector<QString> &aReply)
{
    std::unique_ptr<MessageDispatcher> dispatcher(
        KVFInstantiateMessageDispatcher(anArgs, aReply, thePeerAddress, aType.id, theNode, *this));
    // A type that no registration covers is refused, never run.
    if (!dispatcher)
        throw DISPATCH_ERROR(tr("No handler for message %1 (%2)").arg(aType.id).arg(aType.name));
    const bool setup = aType.id == KVFMessageType::eMsgSetupFileTransfer;
    try {
        // Stored before the dispatch, so that a failing setup command is already reported with its
        // file id.
        if (setup)
            theFileId = anArgs.NamedScalar(QStringLiteral("file_id"));
        dispatcher->Dispatch(aType);
        aReply = dispatcher->SQLResult();
    } catch (const KVFError &) {
        dispatcher->CancelDatabaseRequest();
        throw;
    } catch (eState) {
        // A termination passes through without cancelling the request here;
        // CommonSocket::_DoAbort() makes its own KVFSql::SQLAbort() call.
        throw;
    } catch (...) {
        dispatcher->CancelDatabaseRequest();
        throw;
    }
    dispatcher.reset();
    if (!setup)
        return;
    // The path comes from the dispatcher's reply, the size and counts from the command's
    // arguments. Backslashes are turned first, so that mixed pairs collapse too: "in\/a.txt"
    // becomes "in//a.txt", then "in/a.txt".
    QString target = KVFArgs::NamedArg(aReply, QStringLiteral("target"));
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    target.replace(QLatin1String("//"), QLatin1String("/"));
    const qint64 size = anArgs.NamedScalar(QStringLiteral("file_size")).toLongLong();
    const int number = anArgs.NamedScalar(QStringLiteral("nfile")).toInt();
    const int count = anArgs.NamedScalar(QStringLiteral("nfiles")).toInt();
    // Only the presence of the argument counts, not its value.
    theReadOnly = anArgs.HasNamedArg(QStringLiteral("ro"));
    SetFileTransfer(KVFExpandEnvironmentStrings(target), size, number, count);
}

void KVFDispatchThread::_RemovePartialFile() const
{
    const QString path = GetDispatchFilePath();
    if (path.isEmpty())
        return;
    // An empty result from ConfinedReceivePath() means there is no usable path, and nothing is
    // removed.
    const QString partial = CommonSocket::ConfinedReceivePath(path + QStringLiteral("~~~"));
    if (!partial.isEmpty() && QFile::exists(partial))
        QFile::remove(partial);
}

// Works with three names: the target, "~~~" for the bytes as received, and "~~~~" for the server's
// decrypted copy. When it throws, the transfer fields stay set, because run() needs them to remove
// the partial file and name the transfer.
void KVFDispatchThread::_PlaceReceivedFile(std::vector<QString> &aReply)
{
    const QString path = GetDispatchFilePath();
    // A file without a setup command before it has nowhere to go.
    if (path.isEmpty())
        throw DISPATCH_ERROR(tr("File error - no transfer announced"));
    if (gTestFailFileLocation == QLatin1String("eMsgFileTransfer") && plainFileName(path) == gTestFailFile) {
        // The test failure fires once: both names are cleared before the throw.
        gTestFailFileLocation.clear();
        gTestFailFile.clear();
        throw DISPATCH_ERROR(QStringLiteral("TEST ERROR MFT"));
    }
    const QString target = CommonSocket::ConfinedReceivePath(path);
    const QString partial = CommonSocket::ConfinedReceivePath(path + QStringLiteral("~~~"));
    const QString work = CommonSocket::ConfinedReceivePath(path + QStringLiteral("~~~~"));
    if (target.isEmpty())
        throw DISPATCH_ERROR(tr("File error"));
    if (theIsServer) {
        // QFile::rename() does not overwrite, so an existing target has to go first.
        if ((QFile::exists(target) && !QFile::remove(target)) || (QFile::exists(work) && !QFile::remove(work)))
            throw DISPATCH_ERROR(tr("File error - unable to remove"));
        if (!thePassword.isEmpty()) {
            QFile in(partial);
            QFile out(work);
            if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)
                || !BlowFishZ(false, thePassword, &in, &out, false))
                throw DISPATCH_ERROR(tr("Encryption error"));
            // Closing flushes the output and releases the file, which Windows requires before a
            // rename.
            in.close();
            out.close();
            if (!QFile::rename(work, target))
                throw DISPATCH_ERROR(tr("File error - unable to rename"));
            QFile::remove(partial);
        } else if (!QFile::rename(partial, target)) {
            throw DISPATCH_ERROR(tr("File error - unable to rename"));
        }
    } else {
        // An earlier transfer may have left the target read-only, and then it could not be opened
        // for writing.
        if (QFile::exists(target) && !setWriteable(target, true))
            throw DISPATCH_ERROR(tr("Unable to set writeable"));
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw DISPATCH_ERROR(tr("File error"));
        QFile in(partial);
        if (!thePassword.isEmpty()) {
            if (!in.open(QIODevice::ReadOnly) || !BlowFishZ(false, thePassword, &in, &out, true))
                throw DISPATCH_ERROR(tr("Encryption error"));
        } else if (!CommonSocket::Uncompress(in, out)) {
            throw DISPATCH_ERROR(tr("Uncompress of %1 failed").arg(partial));
        }
        in.close();
        out.close();
        // Done last, when all data has been written and the file is closed.
        if (theReadOnly && !setWriteable(target, false))
            throw DISPATCH_ERROR(tr("Unable to set readonly"));
        QFile::remove(partial);
        ++theFilesReceived;
    }
    KVFArgs::MakeArg(aReply, QStringLiteral("file_id"), theFileId);
    KVFArgs::MakeArg(aReply, QStringLiteral("debugtag"), QStringLiteral("a"));
    theFileId.clear();
    theReadOnly = false;
    // The empty path ends the transfer: another file message without a new setup command is
    // refused at the top of this method.
    SetFileTransfer(QString(), 0, 0, 0);
}
