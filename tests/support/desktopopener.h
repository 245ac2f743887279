#pragma once

// The desktop's opener of files and addresses (xdg-open) as a test wants it
// while the object lives, whatever the machine has installed: a recording
// one first on PATH, which notes each address it is handed and then ends
// (Recording), fails with a message as xdg-open does when nothing opens the
// file (Failing), or stays running as a program that opens it (Running); or
// none at all (Missing: PATH names only an empty folder). PATH comes back,
// and a running opener ends, when the object ends.

#include "eventloopwait.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <signal.h>

class DesktopOpener
{
public:
    enum Kind { Recording, Failing, Running, Missing };

    // The last line a failing opener writes on standard error; a line
    // before it says something else.
    static QString failureLine() { return QStringLiteral("no method available for opening the file"); }

    explicit DesktopOpener(Kind kind = Recording)
        : m_path(qgetenv("PATH"))
    {
        if (kind != Missing) {
            QFile opener(QDir(m_folder.path()).filePath(QStringLiteral("xdg-open")));
            if (opener.open(QIODevice::WriteOnly)) {
                opener.write("#!/bin/sh\n");
                if (kind == Running)
                    opener.write("echo $$ >> '" + QFile::encodeName(pidFile()) + "'\n");
                // One write per address: openers started together append
                // whole lines.
                opener.write("printf '%s\\n' \"$1\" >> '" + QFile::encodeName(recordFile()) + "'\n");
                if (kind == Failing)
                    opener.write("echo 'looking for a program' >&2\necho '" + failureLine().toUtf8() + "' >&2\nexit 3\n");
                if (kind == Running)
                    opener.write("exec sleep 600\n");
                opener.close();
                opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
            }
        }
        qputenv("PATH", kind == Missing ? QFile::encodeName(m_folder.path())
                                        : QFile::encodeName(m_folder.path()) + ':' + m_path);
    }
    ~DesktopOpener()
    {
        stopRunning();
        qputenv("PATH", m_path);
    }
    DesktopOpener(const DesktopOpener &) = delete;
    DesktopOpener &operator=(const DesktopOpener &) = delete;

    // The addresses handed over so far, in the order in which they came.
    QStringList addresses() const { return linesOf(recordFile()); }

    // Waits until `count` addresses have come; only a hang takes the limit.
    bool waitForAddresses(int count) const
    {
        return waitUntil([&] { return addresses().size() >= count; }, 60000);
    }

    // Ends the running openers; their process ids.
    QList<int> stopRunning() const
    {
        QList<int> pids;
        for (const QString &line : linesOf(pidFile())) {
            pids.append(line.toInt());
            if (pids.last() > 0)
                ::kill(pids.last(), SIGTERM);
        }
        QFile::remove(pidFile());
        return pids;
    }

private:
    static QStringList linesOf(const QString &path)
    {
        QFile record(path);
        if (!record.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString recordFile() const { return QDir(m_folder.path()).filePath(QStringLiteral("opened")); }
    QString pidFile() const { return QDir(m_folder.path()).filePath(QStringLiteral("running")); }

    QTemporaryDir m_folder;
    QByteArray m_path;
};
