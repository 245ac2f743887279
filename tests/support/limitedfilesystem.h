#pragma once

// Disks that fill up, for tests of writers.
//
// FileSizeLimit lowers the process's file-size limit (RLIMIT_FSIZE) while it
// lives: a write past it fails, or ends the process with SIGXFSZ unless the
// code under test stops that signal. Any user may do this.
//
// runOnSmallFileSystem runs a test body in a child process in which a folder
// is a small tmpfs of its own, which the body may fill or make read-only; the
// mount lives in the child's mount namespace only (as root directly, as
// anyone else in a user namespace of its own), so it needs no clean-up and
// nothing outside sees it.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_set)
            ::setrlimit(RLIMIT_FSIZE, &m_saved);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool isSet() const { return m_set; }

private:
    rlimit m_saved = {};
    bool m_set = false;
};

// What the system says of a write past the limit, in the user's language.
inline QString fileTooLarge()
{
    return QString::fromLocal8Bit(std::strerror(EFBIG));
}

namespace smallfilesystem {

inline QString systemError(const char *what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

inline bool writeText(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return written;
}

// Mounts the tmpfs in a mount namespace of the calling process; the reason
// when it cannot.
inline QString mountTmpfs(const QString &folder, int kilobytes)
{
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return systemError("no mount namespace of its own");
        writeText("/proc/self/setgroups", "deny");
        if (!writeText("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1")
            || !writeText("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1"))
            return systemError("cannot map the user into its namespace");
    }
    // Nothing of what follows reaches the parent's namespace.
    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0)
        return systemError("cannot mount a tmpfs");
    return QString();
}

} // namespace smallfilesystem

// Fills the file system that holds `folder` with a file of its own until it
// has no byte left; false when it never filled up.
inline bool fillFileSystem(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/filler")).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    bool full = false;
    for (qint64 chunk = block.size(); chunk > 0 && !full;) {
        if (::write(fd, block.constData(), size_t(chunk)) >= 0)
            continue;
        if (errno != ENOSPC)
            break;
        // The last blocks go byte by byte.
        if (chunk == 1)
            full = true;
        else
            chunk = 1;
    }
    ::close(fd);
    return full;
}

// Fills the file system that holds `folder` but for `bytes`, which a file of
// that size kept while it filled up; false when it never filled up.
inline bool fillFileSystemLeaving(const QString &folder, qint64 bytes)
{
    const QString spare = folder + QStringLiteral("/spare");
    QFile file(spare);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(int(bytes), 's')) != bytes || !file.flush())
        return false;
    file.close();
    return fillFileSystem(folder) && QFile::remove(spare);
}

inline bool remountReadOnly(const QString &folder)
{
    return ::mount(nullptr, QFile::encodeName(folder).constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                   nullptr)
        == 0;
}

struct SmallFileSystemRun
{
    // False when no tmpfs could be mounted here; `text` then says why.
    bool mounted = false;
    // What the body found wrong; empty when it found nothing.
    QString text;
};

// Runs `body` in a child process in which `folder` (which must exist) is an
// empty tmpfs of `kilobytes` KiB. The body answers what went wrong, or an
// empty text. The child gets 60 s.
inline SmallFileSystemRun runOnSmallFileSystem(const QString &folder, int kilobytes,
                                               const std::function<QString()> &body)
{
    SmallFileSystemRun run;
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        run.text = smallfilesystem::systemError("pipe");
        return run;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        QString text = smallfilesystem::mountTmpfs(folder, kilobytes);
        const bool mounted = text.isEmpty();
        if (mounted)
            text = body();
        const QByteArray bytes = text.toUtf8();
        const ssize_t written = ::write(channel[1], bytes.constData(), size_t(bytes.size()));
        (void)written;
        ::_exit(mounted ? 0 : 77);
    }
    ::close(channel[1]);
    if (child < 0) {
        ::close(channel[0]);
        run.text = smallfilesystem::systemError("fork");
        return run;
    }
    QByteArray answer;
    for (;;) {
        pollfd wait = {channel[0], POLLIN, 0};
        if (::poll(&wait, 1, 60000) <= 0) {
            ::kill(child, SIGKILL);
            answer = "the child process did not end within 60 s";
            break;
        }
        char buffer[4096];
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        answer.append(buffer, int(got));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.mounted = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.text = QString::fromUtf8(answer);
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 77)) {
        run.mounted = true;
        run.text += QStringLiteral(" (the child process ended with status %1)").arg(status);
    }
    return run;
}
