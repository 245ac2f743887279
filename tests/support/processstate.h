#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The state of a process as the system tells it: 'T' while it is stopped.
inline char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const int name = text.lastIndexOf(')');
    return name >= 0 && name + 2 < text.size() ? text.at(name + 2) : 0;
}
