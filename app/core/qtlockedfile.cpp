/*
 * Adds an advisory fcntl lock to a QFile and remembers the held mode in m_lockMode. The file must
 * be open first, since locking works on its descriptor. The mode changes only after the system
 * call succeeds.
 */
#include "qtlockedfile.h"

#include <QDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace QtLP_Private {

namespace {

// Locks of the open file description where the system has them (they do not
// merge between descriptors of one process), process locks otherwise.
int setLockCommand(bool block)
{
#ifdef F_OFD_SETLKW
    return block ? F_OFD_SETLKW : F_OFD_SETLK;
#else
    return block ? F_SETLKW : F_SETLK;
#endif
}

bool setLock(int fd, short type, bool block)
{
    struct flock request;
    std::memset(&request, 0, sizeof request);
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = 0;
    // Length 0 from offset 0 reaches the end of the file however far it grows, so even an empty
    // file can be locked.
    request.l_len = 0;
    request.l_pid = 0;
    return ::fcntl(fd, setLockCommand(block), &request) != -1;
}

} // namespace

QtLockedFile::QtLockedFile() = default;

QtLockedFile::QtLockedFile(const QString &name)
    : QFile(name)
{
}

QtLockedFile::~QtLockedFile()
{
    if (isOpen())
        unlock();
}

bool QtLockedFile::open(OpenMode mode)
{
    // Opening precedes locking, so truncation would wipe the contents while another process may
    // hold the lock.
    if (mode & QIODevice::Truncate) {
        qWarning("QtLockedFile::open(): Truncate mode not allowed.");
        return false;
    }
    return QFile::open(mode);
}

bool QtLockedFile::lock(LockMode mode, bool block)
{
    if (!isOpen()) {
        qWarning("QtLockedFile::lock(): file is not opened");
        return false;
    }
    if (mode == NoLock)
        return unlock();
    if (mode == m_lockMode)
        return true;
    // Changing mode is not atomic: another process may take the lock in between, and a failure
    // below can leave none held.
    if (m_lockMode != NoLock)
        unlock();
    if (!setLock(handle(), mode == ReadLock ? F_RDLCK : F_WRLCK, block)) {
        // EAGAIN and EACCES mean a conflicting lock, EINTR an interrupted wait; these fail without
        // a warning.
        if (errno != EINTR && errno != EAGAIN && errno != EACCES)
            qWarning("QtLockedFile::lock(): fcntl: %s", std::strerror(errno));
        return false;
    }
    m_lockMode = mode;
    return true;
}

bool QtLockedFile::unlock()
{
    if (!isOpen()) {
        qWarning("QtLockedFile::unlock(): file is not opened");
        return false;
    }
    if (!isLocked())
        return true;
    if (!setLock(handle(), F_UNLCK, true)) {
        qWarning("QtLockedFile::unlock(): fcntl: %s", std::strerror(errno));
        return false;
    }
    m_lockMode = NoLock;
    return true;
}

} // namespace QtLP_Private
