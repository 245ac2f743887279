#pragma once

// The processor time (user and system) that a process has used so far, in
// milliseconds, read from /proc; -1 once it is gone. Header only: benchmarks
// use it too.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <unistd.h>

inline double processorMilliseconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold blanks: the state,
    // then the user and system time as the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
    return ticks * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}
