#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// One entry of the process table, read from /proc.
struct ProcessInfo
{
    int pid = 0;
    // Real user id.
    unsigned uid = 0;
    // The file name of the process's executable when /proc lets us read its
    // link (our own processes), else the kernel's command name, which any
    // process can change for itself.
    QString command;
    // Empty when the link cannot be read (other users' processes, kernel
    // threads).
    QString executablePath;
};

// Reads the process table. 0 on success; -2 when out is null; -3 when the
// table cannot be read (*error = errno). error may be null; when given it is
// set to 0 first.
int getInfoForAllProcesses(QVector<ProcessInfo> *out, int *error);

// Command names are compared on their first 16 characters; only ids of 1 and
// above count. -1 when nothing matches or the table cannot be read.
int getPIDForProcessName(const char *name);
int getPIDForProcessNameRunByUser(const char *name, unsigned uid);
int getPIDForProcessNameRunByCurrentUser(const char *name);

// Replace the list with every matching pid in table order; the list is left
// untouched when the table cannot be read or is empty.
void getAllPIDsForProcessName(QList<int> &pids, const char *name);
int getAllPIDsForProcessNameRunByUser(QList<int> &pids, const char *name, unsigned uid);
int getAllPIDsForProcessNameRunByCurrentUser(QList<int> &pids, const char *name);

// A process with its command line: the program, then its arguments.
struct ProcessCommandLine
{
    int pid = 0;
    QStringList arguments;
};

// The process `pid` and every process below it, read from /proc, the
// process itself first. One that ends meanwhile, or has ended and waits to
// be reaped, is left out.
QList<ProcessCommandLine> commandLinesOfProcessTree(int pid);

// Whether the process `pid` runs: it exists and has not ended (one that
// has ended and waits to be reaped does not run).
bool processRuns(int pid);
