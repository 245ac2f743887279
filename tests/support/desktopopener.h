#pragma once

// The desktop's opener of files and addresses (xdg-open) as a test wants it
// while the object lives, whatever the machine has installed: a recording
// one first on PATH, which notes each address it is handed, or none at all
// (PATH names only an empty folder). PATH comes back when the object ends.

#include "eventloopwait.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

class DesktopOpener
{
public:
    enum Kind { Recording, Missing };

    explicit DesktopOpener(Kind kind = Recording)
        : m_path(qgetenv("PATH"))
    {
        if (kind == Recording) {
            QFile opener(QDir(m_folder.path()).filePath(QStringLiteral("xdg-open")));
            if (opener.open(QIODevice::WriteOnly)) {
                // One write per address: openers started together append
                // whole lines.
                opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(recordFile()) + "'\n");
                opener.close();
                opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
            }
        }
        qputenv("PATH", kind == Recording ? QFile::encodeName(m_folder.path()) + ':' + m_path
                                          : QFile::encodeName(m_folder.path()));
    }
    ~DesktopOpener() { qputenv("PATH", m_path); }
    DesktopOpener(const DesktopOpener &) = delete;
    DesktopOpener &operator=(const DesktopOpener &) = delete;

    // The addresses handed over so far, in the order in which they came.
    QStringList addresses() const
    {
        QFile record(recordFile());
        if (!record.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Waits until `count` addresses have come; only a hang takes the limit.
    bool waitForAddresses(int count) const
    {
        return waitUntil([&] { return addresses().size() >= count; }, 60000);
    }

private:
    QString recordFile() const { return QDir(m_folder.path()).filePath(QStringLiteral("opened")); }

    QTemporaryDir m_folder;
    QByteArray m_path;
};
