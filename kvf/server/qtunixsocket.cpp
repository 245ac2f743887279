/*
 * Gives a service a control channel for its own user over a local stream socket, along with the
 * client call that speaks to it. QtUnixServerSocket binds the socket in a private folder, checks
 * the user id of each peer and passes the descriptor to acceptConnection(). The command server
 * overrides that to wrap the descriptor in a QtServiceConnection, whose notifiers drive the
 * reading and writing. Its signals lead to slotReady(), which cuts the text at each CR LF, runs
 * the commands and sends the answers back on the same connection. A client finds the server only
 * if it listens on the path that QtServiceSocketPath() gives.
 */
#include "qtunixsocket.h"

#include "qtservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Limits one wait, not the whole exchange: an answer that arrives in pieces gets the full time
// again for each piece.
int theServiceAnswerWaitMs = 10000;

namespace {

// Fills a local address; false when the path does not fit with its NUL.
bool makeAddress(const QString &path, sockaddr_un &address, socklen_t &length)
{
    const QByteArray bytes = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // On Linux sun_path has 108 bytes, so a path of 107 bytes just fits with its NUL and one of
    // 108 is refused.
    if (bytes.isEmpty() || size_t(bytes.size()) + 1 > sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    // Counts the path without its NUL; the zeroed structure still holds one right after it.
    length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(bytes.size()));
    return true;
}

int newStreamSocket()
{
    // Close-on-exec from the start, so that a program started by this process does not inherit the
    // socket.
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// The folder exists (made if missing) as a real folder of this user that
// nobody else may enter.
bool privateFolder(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    // An existing entry is not yet a failure, since the checks below decide whether it will do.
    // Only the last folder of the path is made; its parent must be there.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat status;
    // lstat() does not follow links, so a symbolic link to a folder fails S_ISDIR. The mask keeps
    // the bits of group and others: 0750 leaves 050 and is refused, 0700 leaves 0 and passes.
    return ::lstat(name.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()
        && (status.st_mode & 077) == 0;
}

// Whether something accepts connections on the socket path.
bool someoneListens(const sockaddr_un &address, socklen_t length)
{
    const int probe = newStreamSocket();
    if (probe < 0)
        return false;
    // A socket file outlives the process that bound it, so its presence proves nothing; a connect
    // that succeeds shows a listener. A live server sees the probe as a connection that ends
    // without a command.
    const bool listening = ::connect(probe, reinterpret_cast<const sockaddr *>(&address), length) == 0;
    ::close(probe);
    return listening;
}

QString loginName()
{
    const passwd *entry = ::getpwuid(::getuid());
    // Without an entry in the user database the name is empty, and the socket's file name then
    // ends in its dot.
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

} // namespace

QString QtServiceEncodeName(const QString &name, bool allowUpper)
{
    static const QString lower = QStringLiteral("abcdefghijklmnopqrstuvwxyz1234567890");
    static const QString upper = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QString encoded;
    for (const QChar c : name.toLower()) {
        if (lower.contains(c) || (allowUpper && upper.contains(c)))
            encoded += c;
    }
    return encoded;
}

QString QtServiceSocketName(const QString &name, const QString &login)
{
    // "My Service-2" for login "ann" gives "myservice2.ann"; service names that differ only in
    // case or in dropped characters therefore share one socket.
    return QtServiceEncodeName(name, false) + QLatin1Char('.') + login;
}

QString QtServiceSocketFolder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset variable reads as an empty string, which is not an absolute path, so it takes the
    // fallback as well.
    if (!QDir::isAbsolutePath(base))
        base = QStringLiteral("/var/tmp");
    // The user id keeps users apart where the base is shared: user 1000 gets
    // /var/tmp/qtservice-1000.
    return base + QStringLiteral("/qtservice-") + QString::number(::geteuid());
}

QString QtServiceSocketPath(const QString &name)
{
    return QtServiceSocketFolder() + QLatin1Char('/') + QtServiceSocketName(name, loginName());
}

// --- QtUnixServerSocket ----------------------------------------------------

QtUnixServerSocket::QtUnixServerSocket(QObject *parent)
    : QTcpServer(parent)
{
}

QtUnixServerSocket::QtUnixServerSocket(const QString &path, QObject *parent)
    : QTcpServer(parent)
{
    setPath(path);
}

QtUnixServerSocket::~QtUnixServerSocket()
{
    // The base destructor would end the listening but leave the socket file behind.
    close();
}

void QtUnixServerSocket::setPath(const QString &path)
{
    // Cleared first and set again only at the very end, so that each early return leaves path()
    // empty.
    thePath.clear();
    sockaddr_un address;
    socklen_t length = 0;
    if (!makeAddress(path, address, length) || !privateFolder(QFileInfo(path).path()))
        return;
    const QByteArray name = QFile::encodeName(path);
    struct stat existing;
    if (::lstat(name.constData(), &existing) == 0) {
        // Only a dead socket of this user gives way.
        if (!S_ISSOCK(existing.st_mode) || existing.st_uid != ::geteuid() || someoneListens(address, length))
            return;
        ::unlink(name.constData());
    }
    const int fd = newStreamSocket();
    if (fd < 0)
        return;
    struct stat bound;
    // bind() creates the file. Its device and inode are noted so that close() can tell it from a
    // file that someone else later puts at the same path.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0 || ::listen(fd, 5) != 0
        || ::lstat(name.constData(), &bound) != 0) {
        ::close(fd);
        return;
    }
    ::chmod(name.constData(), 0600);
    // QTcpServer takes over a descriptor that already listens. Until it has done so, this method
    // must close the descriptor and remove the file itself.
    if (!setSocketDescriptor(fd)) {
        ::close(fd);
        ::unlink(name.constData());
        return;
    }
    thePath = path;
    theDevice = bound.st_dev;
    theInode = bound.st_ino;
}

void QtUnixServerSocket::close()
{
    QTcpServer::close();
    if (thePath.isEmpty())
        return;
    const QByteArray name = QFile::encodeName(thePath);
    struct stat status;
    // Removes the file only if it is still the one bound in setPath(); a successor's socket at the
    // same path has another inode and stays.
    if (::lstat(name.constData(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_dev == theDevice
        && status.st_ino == theInode)
        ::unlink(name.constData());
    // Makes a second call harmless, such as the destructor's after an explicit close().
    thePath.clear();
}

void QtUnixServerSocket::incomingConnection(qintptr socketDescriptor)
{
    ucred peer;
    socklen_t size = sizeof peer;
    const int fd = int(socketDescriptor);
    // The kernel supplies these credentials, not the peer; a peer of another user is cut off
    // before any of its bytes are read.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
        ::close(fd);
        return;
    }
    acceptConnection(fd);
}

void QtUnixServerSocket::acceptConnection(int descriptor)
{
    auto *connection = new QTcpSocket(this);
    // A socket that refuses the descriptor has not taken it over, so it is closed here.
    if (!connection->setSocketDescriptor(descriptor)) {
        delete connection;
        ::close(descriptor);
        return;
    }
    addPendingConnection(connection);
}

// --- QtUnixSocket ------------------------------------------------------------

QtUnixSocket::QtUnixSocket(QObject *parent)
    : QTcpSocket(parent)
{
}

bool QtUnixSocket::connectTo(const QString &path)
{
    sockaddr_un address;
    socklen_t length = 0;
    if (!makeAddress(path, address, length))
        return false;
    const int fd = newStreamSocket();
    if (fd < 0)
        return false;
    // QTcpSocket can only look up network addresses, so the connection is made with the plain
    // system call and then handed over as already connected.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0) {
        ::close(fd);
        return false;
    }
    if (!setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool QtServiceSendCommand(const QString &name, const QString &command)
{
    QtUnixSocket socket;
    if (!socket.connectTo(QtServiceSocketPath(name)))
        return false;
    // The line end marks the command as complete; a CR LF inside the command would make the server
    // see two commands and answer twice.
    socket.write(command.toLatin1() + "\r\n");
    socket.flush();
    // The answer is one word: "true" or "false".
    QByteArray answer = socket.readAll();
    // Stops at "true", at five bytes (the length of "false"), or when a wait fails. "tr" followed
    // by "ue" takes two turns; a timeout leaves a partial answer, which counts as false.
    while (answer != "true" && answer.size() < 5 && socket.waitForReadyRead(theServiceAnswerWaitMs))
        answer += socket.readAll();
    socket.close();
    return answer == "true";
}

// --- QtServiceConnection -----------------------------------------------------

QtServiceConnection::QtServiceConnection(int descriptor, QObject *parent)
    : QObject(parent)
    , theDescriptor(descriptor)
{
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    theReader = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    theWriter = new QSocketNotifier(descriptor, QSocketNotifier::Write, this);
    // A socket is writable nearly all the time, so this notifier would fire without pause;
    // _Update() enables it only while output waits.
    theWriter->setEnabled(false);
    connect(theReader, &QSocketNotifier::activated, this, &QtServiceConnection::_Read);
    connect(theWriter, &QSocketNotifier::activated, this, &QtServiceConnection::_Write);
}

QtServiceConnection::~QtServiceConnection()
{
    // The notifiers go before the descriptor is closed, so that neither watches a number the
    // system may hand out again.
    delete theReader;
    delete theWriter;
    if (isOpen())
        ::close(theDescriptor);
}

QByteArray QtServiceConnection::takeInput()
{
    QByteArray input;
    input.swap(theInput);
    return input;
}

void QtServiceConnection::send(const QByteArray &bytes)
{
    if (!isOpen() || bytes.isEmpty())
        return;
    theOutput += bytes;
    // Tries to write at once instead of waiting for the notifier. A write error closes the
    // connection, so closed() may be emitted before send() returns.
    _Write();
}

void QtServiceConnection::drop()
{
    _Close();
}

void QtServiceConnection::_Read()
{
    // A few reads at a time, so that one busy controller does not hold up
    // the others.
    char chunk[4096];
    for (int reads = 0; reads < 16; ++reads) {
        // The slots of readyRead() run inside this loop and may send answers or drop the
        // connection, so the state is checked again before each read.
        if (!isOpen() || theInputEnded || theOutput.size() > MaxHeldAnswers)
            break;
        const ssize_t size = ::recv(theDescriptor, chunk, sizeof chunk, 0);
        if (size > 0) {
            theInput.append(chunk, int(size));
            emit readyRead();
        } else if (size == 0) {
            // The controller has ended its side; it may still read.
            theInputEnded = true;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        } else if (errno != EINTR) {
            _Close();
            return;
        }
    }
    // Closes the connection if the input has ended and no answers are left, and otherwise sets the
    // notifiers to match the new state.
    _Update();
}

void QtServiceConnection::_Write()
{
    while (isOpen() && !theOutput.isEmpty()) {
        // MSG_NOSIGNAL turns a write to a vanished peer into an error; without it SIGPIPE would by
        // default end the whole service.
        const ssize_t size = ::send(theDescriptor, theOutput.constData(), size_t(theOutput.size()), MSG_NOSIGNAL);
        if (size > 0) {
            // The kernel may take only a part: if 3000 of 5000 bytes went out, the other 2000 stay
            // for the next turn.
            theOutput.remove(0, int(size));
        } else if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else if (size == 0 || errno != EINTR) {
            _Close();
            return;
        }
    }
    _Update();
}

void QtServiceConnection::_Update()
{
    if (!isOpen())
        return;
    if (theInputEnded && theOutput.isEmpty()) {
        _Close();
        return;
    }
    theWriter->setEnabled(!theOutput.isEmpty());
    // Uses the same limit as _Read(): reading pauses at 65537 held bytes and resumes once _Write()
    // has brought them down to 65536.
    theReader->setEnabled(!theInputEnded && theOutput.size() <= MaxHeldAnswers);
}

void QtServiceConnection::_Close()
{
    if (!isOpen())
        return;
    theReader->setEnabled(false);
    theWriter->setEnabled(false);
    ::close(theDescriptor);
    // Marked closed before the signal goes out, so that slots find isOpen() false and a nested
    // _Close() returns at once.
    theDescriptor = -1;
    theInput.clear();
    theOutput.clear();
    emit closed();
}

// --- QtServiceSysPrivate -----------------------------------------------------

QtServiceSysPrivate::QtServiceSysPrivate(QObject *parent)
    : QtUnixServerSocket(parent)
{
}

QtServiceSysPrivate::~QtServiceSysPrivate() = default;

void QtServiceSysPrivate::acceptConnection(int descriptor)
{
    // The server is the parent, so connections that are still open are deleted along with it.
    auto *connection = new QtServiceConnection(descriptor, this);
    connect(connection, &QtServiceConnection::readyRead, this, &QtServiceSysPrivate::slotReady);
    connect(connection, &QtServiceConnection::closed, this, &QtServiceSysPrivate::slotClosed);
}

bool QtServiceSysPrivate::getCommand(const QObject *connection, QString &command)
{
    QString &buffer = theBuffers[connection];
    const int end = buffer.indexOf(QLatin1String("\r\n"));
    if (end < 0)
        return false;
    command = buffer.left(end);
    // Takes the line end out too: "alive\r\npau" yields "alive" and leaves "pau" to wait for the
    // rest.
    buffer.remove(0, end + 2);
    return true;
}

void QtServiceSysPrivate::slotReady()
{
    auto *connection = qobject_cast<QtServiceConnection *>(sender());
    if (!connection)
        return;
    QString &buffer = theBuffers[connection];
    // Every byte, a zero byte too: the conversion of a whole byte array
    // would stop at the first zero and lose the commands after it.
    const QByteArray bytes = connection->takeInput();
    buffer += QString::fromLatin1(bytes.constData(), bytes.size());
    // An empty line is a command like any other (answered "false"): the
    // commands behind it in the same read are not left waiting. The answers
    // of one read go out in one write.
    QByteArray answers;
    QString command;
    while (getCommand(connection, command))
        answers += _Handle(command).toLatin1();
    // Sending may end the connection, and slotClosed() then removes the buffer during this call.
    // The check below uses value(), which does not put an entry back as operator[] would.
    connection->send(answers);
    // A peer that never ends its command is not kept waiting on.
    if (theBuffers.value(connection).size() > MaxPendingCommand) {
        theBuffers.remove(connection);
        connection->drop();
    }
}

QString QtServiceSysPrivate::_Handle(const QString &command)
{
    QtServiceBase *service = QtServiceBase::instance();
    const bool suspendable = serviceFlags & QtServiceBase::CanBeSuspended;
    if (command == QLatin1String("terminate")) {
        if (serviceFlags & QtServiceBase::CannotBeStopped)
            return QStringLiteral("false");
        if (service)
            service->stop();
        // quit() only asks the event loop to end, so slotReady() still gets to send this answer.
        QCoreApplication::instance()->quit();
        return QStringLiteral("true");
    }
    if (command == QLatin1String("pause") || command == QLatin1String("resume")) {
        if (!suspendable)
            return QStringLiteral("false");
        if (service) {
            if (command == QLatin1String("pause"))
                service->pause();
            else
                service->resume();
        }
        return QStringLiteral("true");
    }
    if (command == QLatin1String("alive"))
        return QStringLiteral("true");
    // "num:7" runs processCommand(7). A bare "num:" falls through to "false", and text that is no
    // number is passed on as 0.
    if (command.size() > 4 && command.startsWith(QLatin1String("num:"))) {
        if (service)
            service->processCommand(command.mid(4).toInt());
        return QStringLiteral("true");
    }
    return QStringLiteral("false");
}

void QtServiceSysPrivate::slotClosed()
{
    auto *connection = qobject_cast<QtServiceConnection *>(sender());
    if (!connection)
        return;
    theBuffers.remove(connection);
    // Deleted later because closed() is emitted from inside the connection's own methods, which
    // are still running when this slot returns.
    connection->deleteLater();
}
