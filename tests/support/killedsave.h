#pragma once

// A save that dies: a child process begins to save a file through
// KVFSaveFile and is killed (SIGKILL) while it writes, as a crash or a power
// loss of the program would stop it. What it leaves is what such a save
// leaves behind.

#include "kvfsavefile.h"
#include "tiedprocess.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// The names in the folder of `path`.
inline QStringList filesBesideOf(const QString &path)
{
    return QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                                  QDir::Name);
}

// Kills a child in the middle of a save of `path` and returns the names of
// the files that appeared beside it; an empty list when the child could not
// begin the save.
inline QStringList killedSave(const QString &path)
{
    const QStringList before = filesBesideOf(path);
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return {};
    const QByteArray chunk(64 * 1024, 'k');
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return {};
    }
    if (child == 0) {
        tieToParent(parent);
        KVFSaveFile file(path);
        if (!file.Open() || !file.Write(chunk))
            ::_exit(1);
        const char begun = 1;
        if (::write(ready[1], &begun, 1) != 1)
            ::_exit(1);
        // Goes on writing (up to a project's size) until it is killed.
        for (int i = 0; i < 50 && file.Write(chunk); ++i) {
        }
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    pollfd wait = {ready[0], POLLIN, 0};
    char begun = 0;
    const bool started = ::poll(&wait, 1, 60000) == 1 && ::read(ready[0], &begun, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!started)
        return {};
    QStringList left = filesBesideOf(path);
    for (const QString &name : before)
        left.removeAll(name);
    return left;
}
