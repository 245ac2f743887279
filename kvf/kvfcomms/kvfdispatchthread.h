#pragma once

#include "kvferror.h"
#include "kvfmessagetype.h"
#include "kvfwakeup.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

class CommonSocket;
class KVFParsedArgs;

// Runs, one after another, the commands that one peer node sends.
class KVFDispatchThread : public QThread
{
    Q_OBJECT

public:
    enum eState {
        eCreated = 1,
        eRunning = 2,
        eTerminateCommand = 3,
        eTerminateThread = 4,
    };

    using Node = std::pair<qint64, QString>;
    // Runs one decoded command and fills its reply; an error value becomes
    // an error reply.
    using CommandRunner = std::function<KVFError(KVFDispatchThread &, const KVFMessageType &,
                                                 const KVFParsedArgs &, std::vector<QString> &)>;

    KVFDispatchThread(bool anIsServer, const Node &aNode, const QString &aPeerAddress,
                      const QString &aPassword);
    ~KVFDispatchThread() override;

    // The socket that answers this thread's commands.
    void SetSocket(CommonSocket *aSocket) { theSocket = aSocket; }

    void SetDispatchData(const KVFMessageType &aType, const QByteArray &aPayload, quint8 aConversation);
    void Wake();
    // The transfer context, read by the socket's thread while this one
    // sets it.
    QString GetDispatchFilePath() const;
    int GetFileNumber() const;
    int GetFileCount() const;
    qint64 GetFileSize() const;
    void SetFileTransfer(const QString &aPath, qint64 aSize, int aNumber, int aCount);
    int _TerminationCheck() const;
    void TerminateCurrentCommand();
    // Ends the thread; false when run() has not returned within the limit.
    bool TerminateThread();
    static bool IsThreadAborting();

    const Node &GetNode() const { return theNode; }
    const QString &GetPeerAddress() const { return thePeerAddress; }
    // Whether the thread serves a peer of this program's server socket.
    bool IsServerSide() const { return theIsServer; }
    // The password of the peer's later payloads and files; only the thread
    // itself, running a login, changes it.
    void SetPassword(const QString &aPassword) { thePassword = aPassword; }

    // The message dispatcher registry plugs in here; without one every
    // command is answered with an error.
    static CommandRunner theCommandRunner;
    static std::atomic<int> theCommandsReceived;
    static std::atomic<int> theFilesReceived;
    // Longest wait for run() to return after TerminateThread().
    static int theTerminateWaitMs;

protected:
    void run() override;

private slots:
    void _OnFinished();

private:
    void _RunCommand(std::vector<QString> &aReply, bool &anIsError);
    // Runs a command through the dispatcher that the registry makes for it.
    void _Dispatch(const KVFMessageType &aType, const KVFParsedArgs &anArgs, std::vector<QString> &aReply);
    // Moves a received file from its partial file into place.
    void _PlaceReceivedFile(std::vector<QString> &aReply);
    void _RemovePartialFile() const;

    mutable std::mutex theMutex;
    KVFWakeup theWakeCondition;
    QByteArray thePayload;
    Node theNode;
    bool theIsServer;
    KVFMessageType theMessageType;
    QString theDispatchFilePath;
    QAtomicInt theState{eCreated};
    bool theWakePending = false;
    int theFileNumber = 0;
    int theFileCount = 0;
    qint64 theFileSize = 0;
    QString thePeerAddress;
    quint8 theConversation = 0;
    QString thePassword;
    QString theFileId;
    bool theReadOnly = false;
    CommonSocket *theSocket = nullptr;
};
