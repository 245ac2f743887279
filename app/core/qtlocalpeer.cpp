#include "qtlocalpeer.h"

#include "privatetemporaryfile.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray acknowledgement = QByteArrayLiteral("ack");

// The lock file's record: the holder's process id and its state, padded.
constexpr int lockRecordSize = 32;
// How often a request that waits for its acknowledgement looks at it.
constexpr int lockRecordPollMs = 250;
// How long the lock of an instance that closed a connection may stay after it.
constexpr int endingLockGraceMs = 2000;

// The process that holds a lock on the file that a write lock through this
// descriptor would meet: 0 for none, -1 for a lock whose process the system
// does not tell (one of an open file, as the peers take).
qint64 otherLockProcess(int descriptor)
{
    struct flock request;
    std::memset(&request, 0, sizeof request);
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    if (::fcntl(descriptor, F_OFD_GETLK, &request) != 0 || request.l_type == F_UNLCK)
        return 0;
    return request.l_pid > 0 ? qint64(request.l_pid) : -1;
}

QByteArray frame(const QByteArray &bytes)
{
    QByteArray framed(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(bytes.size()), framed.data());
    return framed + bytes;
}

bool validLength(qint32 length)
{
    return length >= 0 && length <= QtLocalPeer::maximumFrameLength;
}

QString prefixFrom(const QString &text)
{
    QString letters;
    for (const QChar c : text) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            letters.append(c);
    }
    return letters.left(6);
}

QString socketNameFor(const QString &identifier, const QString &prefixSource)
{
    return QStringLiteral("qtsingleapp-%1-%2-%3")
        .arg(prefixFrom(prefixSource))
        .arg(QtLocalPeer::checksum(identifier.toUtf8()), 0, 16)
        .arg(qulonglong(::getuid()), 0, 16);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Removes what other users put into a folder of this user while they could
// write into it; the reason when something of theirs cannot go.
QString removeForeignEntries(const QString &path)
{
    const int folder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR *entries = folder < 0 ? nullptr : ::fdopendir(folder);
    if (!entries) {
        const QString reason = QStringLiteral("cannot read the folder \"%1\": %2").arg(path, systemError());
        if (folder >= 0)
            ::close(folder);
        return reason;
    }
    QString reason;
    while (const dirent *entry = ::readdir(entries)) {
        const char *name = entry->d_name;
        struct stat status;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0
            || ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || status.st_uid == ::geteuid())
            continue;
        if (::unlinkat(folder, name, S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0) != 0 && reason.isEmpty())
            reason = QStringLiteral("the folder \"%1\" was open to other users, and \"%2\" of user id %3 cannot "
                                    "be removed from it: %4")
                         .arg(path, QFile::decodeName(name))
                         .arg(qulonglong(status.st_uid))
                         .arg(systemError());
    }
    ::closedir(entries);
    return reason;
}

// A folder only this user may enter: created 0700, or an existing one that is
// a real directory owned by this user (tightened to 0700, and cleared of what
// others put into it when they could write into it). Otherwise the reason,
// for the caller to tell.
QString makePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("cannot create the folder \"%1\": %2").arg(path, systemError());
    struct stat status;
    if (::lstat(native.constData(), &status) != 0)
        return QStringLiteral("cannot examine the folder \"%1\": %2").arg(path, systemError());
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("\"%1\" is not a folder but %2")
            .arg(path, S_ISLNK(status.st_mode) ? QStringLiteral("a link") : QStringLiteral("a file"));
    if (status.st_uid != ::geteuid())
        return QStringLiteral("the folder \"%1\" belongs to another user (user id %2)")
            .arg(path)
            .arg(qulonglong(status.st_uid));
    if ((status.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return QStringLiteral("cannot make the folder \"%1\" private: %2").arg(path, systemError());
    if ((status.st_mode & 022) != 0)
        return removeForeignEntries(path);
    return QString();
}

// Opens the lock file, made 0600 where missing, without following a link in
// its place: only a plain file of this user with no other name is written.
// The descriptor, or -1 and the reason.
int openLockFile(const QString &path, QString *reason)
{
    const int file = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) {
        *reason = errno == ELOOP ? QStringLiteral("it is a link") : systemError();
        return -1;
    }
    struct stat status;
    if (::fstat(file, &status) != 0)
        *reason = systemError();
    else if (!S_ISREG(status.st_mode))
        *reason = QStringLiteral("it is not a plain file");
    else if (status.st_uid != ::geteuid())
        *reason = QStringLiteral("it belongs to another user (user id %1)").arg(qulonglong(status.st_uid));
    else if (status.st_nlink != 1)
        *reason = QStringLiteral("it has other names (hard links)");
    else if ((status.st_mode & 07777) != 0600 && ::fchmod(file, 0600) != 0)
        *reason = systemError();
    if (reason->isEmpty())
        return file;
    ::close(file);
    return -1;
}

// Whether a socket of this user's longest name fits into the folder.
bool holdsSocketName(const QString &folder)
{
    const QString longestName = QStringLiteral("qtsingleapp-xxxxxx-ffff-%1").arg(qulonglong(::getuid()), 0, 16);
    sockaddr_un address;
    return QFile::encodeName(folder + QLatin1Char('/') + longestName).size() < int(sizeof address.sun_path);
}

} // namespace

// One incoming connection until its request frame has arrived: it reads as
// data comes, refuses absurd lengths, and gives up on a short frame, on a
// request that makes no progress for the idle time, when the bytes of all
// incomplete requests would exceed their bound, or when a new connection
// needs its place.
class PendingRequest : public QObject
{
public:
    PendingRequest(QtLocalPeer *peer, const QSharedPointer<QLocalSocket> &socket)
        : QObject(peer)
        , peer(peer)
        , socket(socket)
    {
        peer->pendingRequests.append(this);
        connect(socket.data(), &QLocalSocket::readyRead, this, &PendingRequest::read);
        connect(socket.data(), &QLocalSocket::disconnected, this, &PendingRequest::read);
        idleTimer.setSingleShot(true);
        connect(&idleTimer, &QTimer::timeout, this, [this] {
            qDebug() << "QtLocalPeer error: Message reception timed out";
            drop();
        });
        age.start();
        progressed();
        read();
    }

    qint64 ageMs() const { return age.elapsed(); }
    qint64 idleMs() const { return lastProgress.elapsed(); }

    void makeRoom()
    {
        qDebug() << "QtLocalPeer error: Message reception given up: a new connection takes the place of one"
                    " that sent nothing for" << idleMs() << "ms";
        drop();
    }

private:
    void progressed()
    {
        lastProgress.start();
        idleTimer.start(peer ? peer->requestIdleTimeout : QtLocalPeer::requestIdleTimeoutMs);
    }

    void read()
    {
        if (done)
            return;
        const QByteArray more = socket->readAll();
        if (peer && peer->heldBytes + more.size() > QtLocalPeer::maximumHeldBytes) {
            qDebug() << "QtLocalPeer error: Message reception failed: too many bytes wait for incomplete requests";
            drop();
            return;
        }
        if (!more.isEmpty())
            progressed();
        hold(more.size());
        buffer += more;
        if (buffer.size() >= 4) {
            const qint32 length = qFromBigEndian<qint32>(buffer.constData());
            if (!validLength(length)) {
                qDebug() << "QtLocalPeer error: Message reception failed: frame length" << length;
                drop();
                return;
            }
            if (buffer.size() >= 4 + length) {
                finish(buffer.mid(4, length));
                return;
            }
        }
        if (socket->state() != QLocalSocket::ConnectedState) {
            qDebug() << "QtLocalPeer error: Message reception failed: connection closed before the whole message";
            drop();
        }
    }

    void finish(const QByteArray &bytes)
    {
        end();
        if (peer)
            peer->deliver(socket, bytes);
    }

    void drop()
    {
        end();
        if (peer)
            peer->releaseConnection(socket.data());
        socket->abort();
    }

    void end()
    {
        done = true;
        idleTimer.stop();
        socket->disconnect(this);
        hold(-buffer.size());
        buffer.clear();
        if (peer)
            peer->pendingRequests.removeOne(this);
        deleteLater();
    }

    void hold(qint64 bytes)
    {
        if (peer)
            peer->heldBytes += bytes;
    }

    QPointer<QtLocalPeer> peer;
    QSharedPointer<QLocalSocket> socket;
    QByteArray buffer;
    QTimer idleTimer;
    QElapsedTimer age;
    QElapsedTimer lastProgress;
    bool done = false;
};

QtLocalPeer::QtLocalPeer(QObject *parent, const QString &identifier)
    : QObject(parent)
    , id(identifier)
{
    qRegisterMetaType<QSharedPointer<QLocalSocket>>("QSharedPointer<QLocalSocket>");
    QString prefixSource = identifier;
    if (id.isEmpty()) {
        id = QCoreApplication::applicationFilePath();
        prefixSource = QFileInfo(id).fileName();
    }
    name = socketNameFor(id, prefixSource);
    folder = privateFolder(&folderProblem);
    server = new QLocalServer(this);
    roomTimer.setSingleShot(true);
    connect(&roomTimer, &QTimer::timeout, this, &QtLocalPeer::receiveConnection);
    // Without a private folder or a lock file no lock can be taken: the
    // process can neither become the first instance nor tell one from a
    // start that has ended. The owner tells why, once.
    if (!folder.isEmpty()) {
        lockFile.setFileName(lockFilePath());
        QString reason;
        int descriptor = openLockFile(lockFilePath(), &reason);
        if (descriptor >= 0 && !lockFile.open(descriptor, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
            reason = lockFile.errorString();
            ::close(descriptor);
            descriptor = -1;
        }
        if (descriptor < 0)
            lockProblem = QStringLiteral("the lock file \"%1\" cannot be made: %2").arg(lockFilePath(), reason);
    }
}

QtLocalPeer::~QtLocalPeer() = default;

quint16 QtLocalPeer::checksum(const QByteArray &data)
{
    quint16 crc = 0xFFFF;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0x8408) : quint16(crc >> 1);
    }
    return quint16(~crc);
}

QString QtLocalPeer::socketNameForIdentifier(const QString &identifier)
{
    return socketNameFor(identifier, identifier);
}

QString QtLocalPeer::privateFolder(QString *problem)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Qt makes a missing runtime folder the first time it is asked for it, so
    // make it here too: an instance started before that and one started after
    // it would look for each other in different places.
    const bool hasRuntime = !runtime.isEmpty() && QDir::isAbsolutePath(runtime)
        && (QFileInfo(runtime).isDir() || ::mkdir(QFile::encodeName(runtime).constData(), 0700) == 0);
    const QString user = QStringLiteral("/quintaro-%1").arg(qulonglong(::getuid()));
    QStringList candidates;
    if (hasRuntime)
        candidates << QDir::cleanPath(runtime) + QStringLiteral("/quintaro");
    candidates << systemTemporaryFolder() + user << QStringLiteral("/tmp") + user;
    // A local socket's path holds at most 107 bytes: a folder too long for
    // the socket gives way to the next one, which every start chooses alike.
    QString path = candidates.constLast();
    for (const QString &candidate : qAsConst(candidates)) {
        if (holdsSocketName(candidate)) {
            path = candidate;
            break;
        }
        qDebug() << "QtLocalPeer: the folder" << candidate << "is too long for the socket";
    }
    QString reason = makePrivateFolder(path);
    if (reason.isEmpty())
        return path;
    // In the shared temporary folder anyone may have taken the name first.
    if (!hasRuntime)
        reason += QStringLiteral(". Set XDG_RUNTIME_DIR (or TMPDIR) to a folder of your own");
    else if (path != candidates.constFirst())
        reason += QStringLiteral(". The folder that XDG_RUNTIME_DIR names is too long for a socket: set "
                                 "XDG_RUNTIME_DIR (or TMPDIR) to a shorter folder of your own");
    if (problem)
        *problem = reason;
    return QString();
}

QString QtLocalPeer::systemTemporaryFolder()
{
    return ::systemTemporaryFolder();
}

qint64 QtLocalPeer::peerUserId(const QLocalSocket &socket)
{
    struct ucred credentials;
    socklen_t size = sizeof credentials;
    const int descriptor = int(socket.socketDescriptor());
    if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return qint64(credentials.uid);
}

QString QtLocalPeer::socketPath() const
{
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

QString QtLocalPeer::lockFilePath() const
{
    return folder.isEmpty() ? QString() : socketPath() + QStringLiteral("-lockfile");
}

bool QtLocalPeer::isClient()
{
    return !lockHeldOrFree();
}

bool QtLocalPeer::lockHeldOrFree()
{
    // Without its file no lock can be had; `lockProblem` says why.
    if (!lockFile.isOpen())
        return false;
    if (lockFile.isLocked())
        return true;
    if (!lockFile.lock(QtLP_Private::QtLockedFile::WriteLock, false))
        return false;
    writeLockRecord("starting");
    return true;
}

void QtLocalPeer::markRunning()
{
    if (lockFile.isLocked())
        writeLockRecord("running");
}

void QtLocalPeer::writeLockRecord(const char *state)
{
    // Of one length and written in one piece, so that a reader never meets
    // a record half written or the end of a longer one.
    const QByteArray record =
        (QByteArray::number(qint64(::getpid())) + ' ' + state).leftJustified(lockRecordSize - 1, ' ') + '\n';
    // Only a hint for later starts, which do without it (a full disk).
    if (::pwrite(lockFile.handle(), record.constData(), size_t(record.size()), 0) != record.size())
        qDebug() << "QtLocalPeer: cannot write the lock file:" << std::strerror(errno);
}

QtLocalPeer::LockHolder QtLocalPeer::lockHolder() const
{
    LockHolder holder;
    if (!lockFile.isOpen())
        return holder;
    char text[lockRecordSize];
    const ssize_t size = ::pread(lockFile.handle(), text, sizeof text, 0);
    const QList<QByteArray> fields =
        QByteArray(text, size > 0 ? int(size) : 0).split('\n').constFirst().simplified().split(' ');
    bool number = false;
    const qint64 process = fields.constFirst().toLongLong(&number);
    // The record of a holder that has ended is none: a new holder writes its
    // own as soon as it has the lock.
    if (number && process > 0 && fields.size() == 2 && (::kill(pid_t(process), 0) == 0 || errno == EPERM)) {
        holder.process = process;
        holder.starting = fields.at(1) == "starting";
        holder.running = fields.at(1) == "running";
        return holder;
    }
    // A holder that writes no record is named by the system when it holds a
    // process lock.
    const qint64 other = otherLockProcess(lockFile.handle());
    if (other > 0)
        holder.process = other;
    return holder;
}

bool QtLocalPeer::lockTakenElsewhere() const
{
    return lockFile.isOpen() && !lockFile.isLocked() && otherLockProcess(lockFile.handle()) != 0;
}

bool QtLocalPeer::instanceListens() const
{
    struct stat status;
    return !folder.isEmpty() && ::lstat(QFile::encodeName(socketPath()).constData(), &status) == 0
        && S_ISSOCK(status.st_mode);
}

bool QtLocalPeer::awaitRunningInstance(int timeoutMs)
{
    // There is no event loop yet to be told of either, so both are looked
    // at in turns: the lock first, since a socket file may be one that an
    // instance which crashed left behind.
    QElapsedTimer clock;
    clock.start();
    failure = LinkFailure::None;
    for (;;) {
        if (lockHeldOrFree())
            return false;
        if (instanceListens())
            return true;
        const LockHolder holder = lockHolder();
        // An instance whose event loop runs without a socket never listens.
        if (holder.running) {
            failure = LinkFailure::NotAnswering;
            return true;
        }
        if (clock.elapsed() >= timeoutMs || (holder.starting && startTimeOver(0))) {
            failure = holder.starting ? LinkFailure::StillStarting : LinkFailure::NotAnswering;
            return true;
        }
        QThread::msleep(20);
    }
}

void QtLocalPeer::listenForMessages()
{
    server->setSocketOptions(QLocalServer::UserAccessOption);
    bool listening = !folder.isEmpty() && server->listen(socketPath());
    if (!listening && server->serverError() == QAbstractSocket::AddressInUseError) {
        // We hold the lock, so a socket file in our private folder is stale.
        QFile::remove(socketPath());
        listening = server->listen(socketPath());
    }
    if (!listening)
        qWarning("QtSingleCoreApplication: listen on local socket failed, %s", qPrintable(server->errorString()));
    connect(server, &QLocalServer::newConnection, this, &QtLocalPeer::receiveConnection, Qt::UniqueConnection);
}

void QtLocalPeer::stopListening()
{
    server->close();
    if (lockFile.isLocked())
        lockFile.unlock();
}

void QtLocalPeer::receiveConnection()
{
    // Waiting connections are taken at once, so that none waits behind
    // requests that do not arrive; those make room for them.
    while (server->hasPendingConnections()) {
        if (servedConnections.size() >= maximumConnections && !makeRoom())
            return;
        QLocalSocket *incoming = server->nextPendingConnection();
        if (!incoming)
            return;
        // The socket lives as long as someone holds it, not with the server.
        incoming->setParent(nullptr);
        servedConnections.insert(incoming);
        connect(incoming, &QObject::destroyed, this, &QtLocalPeer::releaseConnection);
        QSharedPointer<QLocalSocket> socket(incoming, &QObject::deleteLater);
        if (peerUserId(*socket) != qint64(::getuid())) {
            qWarning() << "Error: refused a connection to the running instance from another user";
            releaseConnection(incoming);
            socket->abort();
            continue;
        }
        new PendingRequest(this, socket);
    }
}

bool QtLocalPeer::makeRoom()
{
    PendingRequest *idlest = nullptr;
    qint64 youngestWait = -1;
    for (PendingRequest *request : qAsConst(pendingRequests)) {
        const qint64 age = request->ageMs();
        if (age < requestGraceMs) {
            const qint64 wait = requestGraceMs - age;
            youngestWait = youngestWait < 0 ? wait : qMin(youngestWait, wait);
        } else if (!idlest || request->idleMs() > idlest->idleMs()) {
            idlest = request;
        }
    }
    if (idlest) {
        idlest->makeRoom();
        return true;
    }
    // Otherwise the next place comes when a request has had its grace, or
    // when a connection closes.
    if (youngestWait >= 0 && !roomTimer.isActive())
        roomTimer.start(int(youngestWait) + 1);
    return false;
}

void QtLocalPeer::releaseConnection(const QObject *socket)
{
    if (servedConnections.remove(socket) && server->hasPendingConnections())
        QTimer::singleShot(0, this, &QtLocalPeer::receiveConnection);
}

void QtLocalPeer::deliver(const QSharedPointer<QLocalSocket> &socket, const QByteArray &bytes)
{
    const QString message = QString::fromUtf8(bytes);
    socket->write(acknowledgement);
    socket->flush();
    emit messageReceived(message);
    emit messageReceivedWithSocket(socket, message);
}

bool QtLocalPeer::sendMessage(QLocalSocket &socket, const QString &message, int timeout)
{
    failure = LinkFailure::Unreachable;
    if (lockHeldOrFree()) {
        failure = LinkFailure::NotRunning;
        return false;
    }
    if (!connectToInstance(socket, timeout)) {
        qDebug() << "QtLocalPeer error: client failed to connect to running instance";
        if (lockTakenElsewhere())
            failure = lockHolder().starting ? LinkFailure::StillStarting : LinkFailure::NotAnswering;
        else
            failRequest(LinkFailure::Unreachable);
        return false;
    }
    if (peerUserId(socket) != qint64(::getuid())) {
        qDebug() << "QtLocalPeer error: the running instance belongs to another user";
        socket.abort();
        return false;
    }
    socket.write(frame(message.toUtf8()));
    if (!socket.waitForBytesWritten(timeout)) {
        qDebug() << "QtLocalPeer error: client failed to send message";
        failure = instanceEnded(socket) ? LinkFailure::NotRunning : LinkFailure::Unreachable;
        return false;
    }
    if (!awaitAcknowledgement(socket, timeout)) {
        if (failure == LinkFailure::Unreachable)
            failure = instanceEnded(socket) ? LinkFailure::NotRunning : LinkFailure::Unreachable;
        return false;
    }
    if (socket.read(acknowledgement.size()) != acknowledgement) {
        qDebug() << "QtLocalPeer error: client failed to read response";
        return false;
    }
    failure = LinkFailure::None;
    return true;
}

bool QtLocalPeer::startTimeOver(int timeout)
{
    if (!startingWait.isValid())
        startingWait.start();
    return startingWait.elapsed() >= qMax(timeout, instanceStartTimeout);
}

void QtLocalPeer::failRequest(LinkFailure otherwise)
{
    failure = lockHeldOrFree() ? LinkFailure::NotRunning : otherwise;
}

bool QtLocalPeer::connectToInstance(QLocalSocket &socket, int timeout)
{
    // A socket file that nobody listens on may be one that an instance which
    // ended left behind: an instance that is still starting has yet to put
    // its own in its place, and gets the time that a start may take.
    for (int attempt = 0;; ++attempt) {
        socket.connectToServer(socketPath(), QIODevice::ReadWrite);
        if (socket.waitForConnected(timeout / 2))
            return true;
        const bool starting = lockTakenElsewhere() && lockHolder().starting;
        if (starting ? startTimeOver(timeout) : attempt > 0)
            return false;
        QThread::msleep(250);
    }
}

bool QtLocalPeer::awaitAcknowledgement(QLocalSocket &socket, int timeout)
{
    // An instance acknowledges once its event loop runs: one that is still
    // starting gets the time that a start may take, and from the moment it
    // runs the time that a running instance has.
    QElapsedTimer sinceStarting;
    sinceStarting.start();
    while (socket.bytesAvailable() < acknowledgement.size()) {
        if (socket.state() != QLocalSocket::ConnectedState)
            return false;
        if (lockHolder().starting) {
            if (startTimeOver(timeout)) {
                failure = LinkFailure::StillStarting;
                return false;
            }
            sinceStarting.restart();
        } else if (sinceStarting.elapsed() >= timeout) {
            failure = LinkFailure::NotAnswering;
            return false;
        }
        socket.waitForReadyRead(lockRecordPollMs);
    }
    return true;
}

bool QtLocalPeer::sendMessage(const QString &message, int timeout)
{
    QLocalSocket socket;
    return sendMessage(socket, message, timeout);
}

bool QtLocalPeer::receiveReturnMessage(QLocalSocket &socket, QString &message, int timeout)
{
    QByteArray bytes;
    if (lockHeldOrFree() || !readMessage(&socket, timeout, bytes)) {
        failure = instanceEnded(socket) ? LinkFailure::EndedBeforeReply : LinkFailure::NoReply;
        return false;
    }
    message = QString::fromUtf8(bytes);
    failure = LinkFailure::None;
    return true;
}

bool QtLocalPeer::instanceEnded(const QLocalSocket &socket)
{
    // An instance that ends closes its connections and lets its lock go as
    // its files are closed, in no set order: a connection that broke is
    // given a moment for the lock to follow.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (lockHeldOrFree())
            return true;
        if (socket.state() == QLocalSocket::ConnectedState || waited.elapsed() >= endingLockGraceMs)
            return false;
        QThread::msleep(10);
    }
}

bool QtLocalPeer::readMessage(QLocalSocket *socket, int timeout, QByteArray &message)
{
    message.clear();
    QElapsedTimer clock;
    clock.start();
    while (socket->bytesAvailable() < 4) {
        const int wait = timeout < 0 ? -1 : qMax(0, timeout - int(clock.elapsed()));
        if (wait == 0 || (!socket->waitForReadyRead(wait) && socket->bytesAvailable() < 4)) {
            qDebug() << "QtLocalPeer error: Message reception timed out";
            return false;
        }
    }
    char header[4];
    socket->read(header, 4);
    const qint32 length = qFromBigEndian<qint32>(header);
    if (!validLength(length)) {
        qDebug() << "QtLocalPeer error: Message reception failed: frame length" << length;
        return false;
    }
    message.reserve(length);
    while (message.size() < length) {
        if (socket->bytesAvailable() == 0 && !socket->waitForReadyRead(2000)) {
            qDebug().noquote() << "QtLocalPeer error: Message reception failed" << socket->errorString();
            return false;
        }
        message += socket->read(length - message.size());
    }
    return true;
}

bool QtLocalPeer::sendReturnMessage(QSharedPointer<QLocalSocket> socket, const QByteArray &message)
{
    if (!socket || socket->state() != QLocalSocket::ConnectedState)
        return false;
    if (socket->write(frame(message)) < 0)
        return false;
    socket->flush();
    if (socket->bytesToWrite() == 0)
        return true;
    // The rest goes out from the event loop; the socket is kept until then,
    // or until the client goes away or stops reading for the request time.
    auto *keeper = new QObject;
    auto *timer = new QTimer(keeper);
    auto release = [keeper] { keeper->deleteLater(); };
    QObject::connect(socket.data(), &QLocalSocket::bytesWritten, keeper, [socket, release] {
        if (socket->bytesToWrite() == 0)
            release();
    });
    QObject::connect(socket.data(), &QLocalSocket::disconnected, keeper, release);
    QObject::connect(timer, &QTimer::timeout, keeper, [socket, release] {
        socket->abort();
        release();
    });
    timer->start(replyTimeoutMs);
    return true;
}
