/*
 * Answers questions about running processes by reading the text files under /proc. Name lookups
 * take one path: the table of processes is filled first, then filtered by command name and, where
 * asked, by user, and the matching ids are returned. The process-tree walk and the check for a
 * running process skip that table and read the entries of single processes. Processes may end
 * between two reads, so an unreadable entry counts as a process that is gone, not as an error.
 */
#include "processlookup.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QMultiHash>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace {

// The length of the command names in the process table that names are
// compared on.
constexpr int commandNameLength = 16;

// An unopenable file and an empty one both give an empty array, so callers need only test for
// missing content.
QByteArray readProcFile(const QByteArray &path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool readRealUid(const QByteArray &procDir, unsigned *uid)
{
    const QByteArray status = readProcFile(procDir + "/status");
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith("Uid:")) {
            // The line holds several ids and the real one comes first:
            // "Uid:\t1000\t1001\t1001\t1001" becomes "1000 1001 1001 1001", and field 0 gives
            // 1000.
            const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
            bool ok = false;
            *uid = fields.value(0).toUInt(&ok);
            return ok;
        }
    }
    return false;
}

QString readExecutablePath(const QByteArray &procDir)
{
    char buffer[4096];
    const ssize_t length = readlink(procDir + "/exe", buffer, sizeof(buffer));
    // readlink cuts a long target without saying so, so a completely filled buffer is treated as a
    // failure rather than as a shortened path.
    if (length <= 0 || length == ssize_t(sizeof(buffer)))
        return QString();
    return QString::fromLocal8Bit(buffer, int(length));
}

bool readProcess(int pid, ProcessInfo *info)
{
    const QByteArray procDir = "/proc/" + QByteArray::number(pid);
    info->pid = pid;
    if (!readRealUid(procDir, &info->uid))
        return false; // gone in the meantime
    info->executablePath = readExecutablePath(procDir);
    // The executable's file name is preferred because the kernel cuts "comm" to 15 characters.
    // "comm" serves where the link can't be read, as for kernel threads.
    if (!info->executablePath.isEmpty())
        info->command = QFileInfo(info->executablePath).fileName();
    else
        info->command = QString::fromLocal8Bit(readProcFile(procDir + "/comm")).trimmed();
    return true;
}

// Compares at most 16 bytes, so longer names that differ only after the 16th byte match each
// other, while a shorter name must match whole. A null name matches nothing.
bool commandMatches(const ProcessInfo &info, const char *name)
{
    return info.pid >= 1 && name
           && std::strncmp(info.command.toLocal8Bit().constData(), name, commandNameLength) == 0;
}

// Calls `visit` with the id of every process in the table (or of every
// entry of a folder named by ids, such as a process's threads).
template <typename Visit>
bool forEachPID(const char *folder, Visit visit)
{
    DIR *proc = opendir(folder);
    if (!proc)
        return false;
    while (const dirent *entry = readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Only entries that are numbers throughout pass: "self" has no digits to convert, and
        // "12a" leaves "a" behind.
        if (end != entry->d_name && *end == '\0' && pid >= 1 && pid <= INT_MAX)
            visit(int(pid));
    }
    closedir(proc);
    return true;
}

// The fields of the process's stat line after its command name, which is in
// parentheses and may hold any character (") S 1234 ...": the state, the
// parent's id, ...); empty when it cannot be read.
QList<QByteArray> readStatFields(const QByteArray &procDir)
{
    const QByteArray stat = readProcFile(procDir + "/stat");
    // The search runs from the end because the name may itself hold a parenthesis: "7 (a) b) S 1"
    // leaves "S 1", so field 0 is the state and field 1 the parent's id.
    const int nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return {};
    return stat.mid(nameEnd + 1).simplified().split(' ');
}

// The parent's id; 0 when it cannot be read.
int readParentPID(const QByteArray &procDir)
{
    return readStatFields(procDir).value(1).toInt();
}

QStringList readCommandLine(const QByteArray &procDir)
{
    QStringList arguments;
    for (const QByteArray &argument : readProcFile(procDir + "/cmdline").split('\0'))
        arguments.append(QString::fromLocal8Bit(argument));
    // Each argument ends with a NUL, so "ls\0-l\0" splits into "ls", "-l" and an empty text, which
    // is dropped here. Empty arguments in the middle stay.
    while (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

// The kernel lists each thread's children (/proc/PID/task/TID/children)
// where it was built to.
bool kernelListsChildren()
{
    static const bool lists = QFile::exists(QStringLiteral("/proc/thread-self/children"));
    return lists;
}

// The children of a process, as its threads' lists hold them.
QList<int> listedChildPIDs(int pid)
{
    QList<int> children;
    const QByteArray tasks = "/proc/" + QByteArray::number(pid) + "/task";
    forEachPID(tasks.constData(), [&](int thread) {
        for (const QByteArray &word : readProcFile(tasks + '/' + QByteArray::number(thread) + "/children").split(' ')) {
            const int child = word.toInt();
            if (child > 0)
                children.append(child);
        }
    });
    return children;
}

// Replaces the contents of `pids` only once a table with entries has been read; otherwise the list
// stays as the caller passed it. A result of 0 means the table was read, not that a process
// matched.
template <typename Accept>
int collectPIDs(QList<int> &pids, const char *name, Accept accept, bool firstOnly)
{
    QVector<ProcessInfo> table;
    const int result = getInfoForAllProcesses(&table, nullptr);
    if (result != 0 || table.isEmpty())
        return result;
    pids.clear();
    for (const ProcessInfo &info : qAsConst(table)) {
        if (commandMatches(info, name) && accept(info)) {
            pids.append(info.pid);
            if (firstOnly)
                break;
        }
    }
    return 0;
}

const auto anyUser = [](const ProcessInfo &) { return true; };

auto runBy(unsigned uid)
{
    return [uid](const ProcessInfo &info) { return info.uid == uid; };
}

// Gives -1 both when nothing matches and when the table can't be read, since the local list starts
// empty.
template <typename Accept>
int firstPID(const char *name, Accept accept)
{
    QList<int> pids;
    collectPIDs(pids, name, accept, true);
    return pids.isEmpty() ? -1 : pids.first();
}

} // namespace

// Returns 0 on success, -2 without an output table and -3 when /proc can't be opened; in that last
// case `error`, if given, receives errno.
int getInfoForAllProcesses(QVector<ProcessInfo> *out, int *error)
{
    if (error)
        *error = 0;
    if (!out)
        return -2;
    out->clear();
    const bool read = forEachPID("/proc", [out](int pid) {
        ProcessInfo info;
        if (readProcess(pid, &info))
            out->append(info);
    });
    if (!read) {
        if (error)
            *error = errno;
        return -3;
    }
    return 0;
}

int getPIDForProcessName(const char *name)
{
    return firstPID(name, anyUser);
}

int getPIDForProcessNameRunByUser(const char *name, unsigned uid)
{
    return firstPID(name, runBy(uid));
}

int getPIDForProcessNameRunByCurrentUser(const char *name)
{
    // The real user id is passed because the table also holds real ids, not effective ones.
    return getPIDForProcessNameRunByUser(name, getuid());
}

void getAllPIDsForProcessName(QList<int> &pids, const char *name)
{
    collectPIDs(pids, name, anyUser, false);
}

int getAllPIDsForProcessNameRunByUser(QList<int> &pids, const char *name, unsigned uid)
{
    return collectPIDs(pids, name, runBy(uid), false);
}

int getAllPIDsForProcessNameRunByCurrentUser(QList<int> &pids, const char *name)
{
    return getAllPIDsForProcessNameRunByUser(pids, name, getuid());
}

// Walks breadth first from `pid`, so a parent's command line comes before those of its
// descendants. A process without arguments is left out, but its children are still visited.
QList<ProcessCommandLine> commandLinesOfProcessTree(int pid)
{
    // Without the kernel's lists of children, every process's parent tells.
    QMultiHash<int, int> children;
    if (!kernelListsChildren()) {
        forEachPID("/proc", [&children](int each) {
            const int parent = readParentPID("/proc/" + QByteArray::number(each));
            if (parent > 0)
                children.insert(parent, each);
        });
    }
    QList<ProcessCommandLine> commandLines;
    QList<int> pending{pid};
    QSet<int> seen;
    while (!pending.isEmpty()) {
        const int next = pending.takeFirst();
        // An id can be queued twice when the process table changes during the walk; the set of
        // seen ids keeps the loop finite.
        if (next < 1 || seen.contains(next))
            continue;
        seen.insert(next);
        const QStringList arguments = readCommandLine("/proc/" + QByteArray::number(next));
        if (!arguments.isEmpty())
            commandLines.append({next, arguments});
        pending.append(kernelListsChildren() ? listedChildPIDs(next) : children.values(next));
    }
    return commandLines;
}

bool processRuns(int pid)
{
    if (pid < 1)
        return false;
    const QByteArray state = readStatFields("/proc/" + QByteArray::number(pid)).value(0);
    // An ended process keeps its entry until its parent collects it, so the states "Z" and "X"
    // count as not running; an empty state means there is no readable entry.
    return !state.isEmpty() && state != "Z" && state != "X";
}
