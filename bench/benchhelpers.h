#pragma once

// Helpers shared by the benchmark programs.

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

// The process's resident memory in megabytes, from /proc; 0 when unknown.
inline double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}
