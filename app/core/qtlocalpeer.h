#pragma once

#include "qtlockedfile.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QTimer>

class QLocalServer;
class QLocalSocket;
class PendingRequest;

// The link between the first instance of the program and later ones. An
// advisory lock on a lock file decides which process is the first; later
// processes reach it through a local socket. Both live in a folder that only
// this user can enter. On the wire every message is a 4-byte big-endian
// length and that many bytes of UTF-8; the first instance acknowledges a
// request with "ack" and may later send one reply frame on the connection.
class QtLocalPeer : public QObject
{
    Q_OBJECT
public:
    // The longest frame either side accepts.
    static constexpr qint32 maximumFrameLength = 16 * 1024 * 1024;
    // How long a request that has not arrived whole may go without new
    // bytes; each piece that arrives gives it this time again.
    static constexpr int requestIdleTimeoutMs = 3000;
    // How long a client may take to read its reply.
    static constexpr int replyTimeoutMs = 30000;
    // Connections served at once. When all are taken, a new connection takes
    // the place of the request that has waited longest for its next bytes,
    // among those that have had `requestGraceMs` to arrive; when none has,
    // it waits.
    static constexpr int maximumConnections = 64;
    static constexpr int requestGraceMs = 500;
    // Bytes held for requests that have not arrived whole, all together; a
    // connection that would hold more is dropped.
    static constexpr qint64 maximumHeldBytes = 2 * qint64(maximumFrameLength);

    explicit QtLocalPeer(QObject *parent = nullptr, const QString &identifier = QString());
    ~QtLocalPeer() override;

    // Why a later process cannot hand its request over.
    enum class LinkFailure {
        None,
        // The connection failed, or the instance went away, or broke the
        // protocol.
        Unreachable,
        // The lock's holder does not listen, or listens and does not
        // acknowledge although its event loop runs.
        NotAnswering,
        // The lock's holder is an instance that has not begun to answer
        // within `instanceStartTimeoutMs`.
        StillStarting,
        // No instance runs: the lock is free, or the instance ended before
        // it took the request.
        NotRunning,
        // The instance took the request and ended before it replied.
        EndedBeforeReply,
        // The instance took the request and sent no reply in time, or broke
        // the connection, and still runs.
        NoReply,
    };

    // True when another process holds the instance lock; the first call that
    // finds it free takes it for the lifetime of this peer.
    bool isClient();
    // Later process: while another process holds the lock and no instance
    // listens, that process is either an instance still starting or a start
    // that ends without becoming one (help, a refused command line). Waits
    // for the one or the other, up to `timeoutMs`, and for a holder that is
    // starting no longer than its start may take: true when an instance
    // listens, or when none will (the wait ran out, or the holder's event
    // loop runs without a socket; `linkFailure()` then says so), false when
    // the lock came free and this peer holds it now.
    bool awaitRunningInstance(int timeoutMs);
    // How long a later process waits for an instance that is still starting
    // to listen and to acknowledge a request: one bound for all its waits,
    // counted from the first time it finds the instance starting.
    static constexpr int instanceStartTimeoutMs = 30000;
    // Starts accepting later processes (the first instance).
    void listenForMessages();
    // First instance, at its end: removes the socket and lets the lock go.
    void stopListening();
    // First instance: its event loop runs, so requests are acknowledged from
    // now on. Later processes that wait for the acknowledgement learn it
    // from the lock file, which holds the instance's process id and
    // "starting" or "running".
    void markRunning();

    // Later process: delivers one request and waits for its acknowledgement;
    // the socket stays connected for the reply.
    bool sendMessage(QLocalSocket &socket, const QString &message, int timeout);
    bool sendMessage(const QString &message, int timeout);
    // Later process: the reply on that socket; a negative time-out waits for
    // as long as the connection stands. `linkFailure()` tells why none came.
    bool receiveReturnMessage(QLocalSocket &socket, QString &message, int timeout);
    // First instance: writes one reply frame without waiting for the client.
    static bool sendReturnMessage(QSharedPointer<QLocalSocket> socket, const QByteArray &message);
    // Reads one frame, waiting (negative: without limit) for it to arrive.
    static bool readMessage(QLocalSocket *socket, int timeout, QByteArray &message);

    // Why the last wait for an instance, or the last request, failed.
    LinkFailure linkFailure() const { return failure; }
    // The process that holds the instance lock, as far as it can be told;
    // -1 when unknown.
    qint64 lockHolderProcess() const { return lockHolder().process; }
    // How long a starting instance is waited for, `instanceStartTimeoutMs`
    // unless set otherwise.
    void setInstanceStartTimeout(int ms) { instanceStartTimeout = ms; }

    QString applicationId() const { return id; }
    QString socketName() const { return name; }
    QString socketPath() const;
    QString lockFilePath() const;

    // "qtsingleapp-" + the identifier's first 6 letters + "-" + its
    // CRC-16/X-25 + "-" + the user id, both in lower-case hexadecimal.
    static QString socketNameForIdentifier(const QString &identifier);
    static quint16 checksum(const QByteArray &data);
    // "$XDG_RUNTIME_DIR/quintaro", else a per-user folder in the system's
    // temporary folder, else in "/tmp": the first of them whose path leaves
    // room for the socket's name. Created 0700 when missing. Empty when it
    // cannot be made or the folder exists but is not this user's private
    // folder; `problem` then says why.
    static QString privateFolder(QString *problem = nullptr);
    // Why this peer has no private folder, and so can neither take the lock
    // nor reach another instance; empty when it has one.
    QString privateFolderProblem() const { return folderProblem; }
    // Why the lock file could not be opened or made (where, and the system's
    // reason), and so no lock can be taken; empty when it is open.
    QString lockFileProblem() const { return lockProblem; }
    // TMPDIR when it names an existing folder by an absolute path, else
    // "/tmp": every start must find the same folder, wherever it was started.
    static QString systemTemporaryFolder();
    // The user id of the process at the other end of a connected socket, or -1.
    static qint64 peerUserId(const QLocalSocket &socket);
    // The idle time allowed to an incomplete request, `requestIdleTimeoutMs`
    // unless set otherwise.
    void setRequestIdleTimeout(int ms) { requestIdleTimeout = ms; }

signals:
    void messageReceived(const QString &message);
    void messageReceivedWithSocket(QSharedPointer<QLocalSocket> socket, const QString &message);

private slots:
    void receiveConnection();

private:
    friend class PendingRequest;
    struct LockHolder
    {
        qint64 process = -1;
        bool starting = false;
        bool running = false;
    };
    bool lockHeldOrFree();
    bool instanceListens() const;
    LockHolder lockHolder() const;
    bool lockTakenElsewhere() const;
    void writeLockRecord(const char *state);
    // Whether this process has waited as long as a start may take (at least
    // `timeout`); the first call starts the clock.
    bool startTimeOver(int timeout);
    // A request failed: no instance runs when the lock is free (this peer
    // then holds it), else `otherwise`.
    void failRequest(LinkFailure otherwise);
    // After a connection broke or an answer failed to come: whether the
    // instance has ended (its lock is free, and this peer holds it now).
    bool instanceEnded(const QLocalSocket &socket);
    bool connectToInstance(QLocalSocket &socket, int timeout);
    bool awaitAcknowledgement(QLocalSocket &socket, int timeout);
    void deliver(const QSharedPointer<QLocalSocket> &socket, const QByteArray &bytes);
    // Gives up an idle request for a new connection; false when none may go.
    bool makeRoom();
    void releaseConnection(const QObject *socket);

    QString id;
    QString name;
    QString folder;
    QString folderProblem;
    QString lockProblem;
    QLocalServer *server = nullptr;
    QtLP_Private::QtLockedFile lockFile;
    // Connections that hold a place: requests being read and clients that
    // wait for their reply.
    QSet<const QObject *> servedConnections;
    QList<PendingRequest *> pendingRequests;
    QTimer roomTimer;
    qint64 heldBytes = 0;
    int requestIdleTimeout = requestIdleTimeoutMs;
    int instanceStartTimeout = instanceStartTimeoutMs;
    QElapsedTimer startingWait;
    LinkFailure failure = LinkFailure::None;
};
