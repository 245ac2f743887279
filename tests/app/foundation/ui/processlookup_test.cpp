/*
 * Checks process look-ups against real processes: the test program itself, copies of sleep started
 * under random names, and shells that rename themselves or start children. The ids that the
 * look-ups return are compared with the ids QProcess reports for the same children. A look-up
 * searches the whole system and a child starts asynchronously, so a test has to use a name nobody
 * else has and wait for the state it needs before it asks. Children started here run for about a
 * minute unless they are killed first.
 */
#include "processlookup.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

// A running copy of sleep under a chosen executable name.
class NamedSleeper
{
public:
    explicit NamedSleeper(const QString &name)
    {
        // Each object has its own directory, so two sleepers can carry the same name at once.
        const QString path = m_dir.path() + '/' + name;
        // A failed copy leaves the process unstarted and pid() at 0, which the tests that need a
        // sleeper assert against.
        if (!QFile::copy(QStringLiteral("/bin/sleep"), path))
            return;
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        m_process.start(path, {QStringLiteral("60")});
        m_process.waitForStarted();
    }
    ~NamedSleeper()
    {
        // Killing comes first, because sleep would otherwise run out its 60 seconds; the wait then
        // reaps the child.
        m_process.kill();
        m_process.waitForFinished();
    }
    int pid() const { return int(m_process.processId()); }

private:
    // Declared before the process and so destroyed after it: the executable's directory goes last.
    QTemporaryDir m_dir;
    QProcess m_process;
};

// A command name of this length that no other process has, not even one
// of another run of these tests beside this one: the look-ups search the
// whole system.
QString uniqueName(int length)
{
    QString name;
    // bounded(26) gives 0 to 25, so the letters run from a to z, which need no quoting in a file
    // name or a shell command.
    for (int i = 0; i < length; ++i)
        name += QChar('a' + QRandomGenerator::system()->bounded(26));
    return name;
}

// The kernel ends comm with a line feed, hence the trimming. A process that is already gone gives
// an empty string.
QString commandOf(int pid)
{
    QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()).trimmed()
                                           : QString();
}

} // namespace

TEST(ProcessLookup, TableHoldsThisProcessWithItsUserAndExecutable)
{
    QVector<ProcessInfo> table;
    // Starts at a value other than 0, so the check below proves that the call wrote it.
    int error = -1;
    ASSERT_EQ(getInfoForAllProcesses(&table, &error), 0);
    EXPECT_EQ(error, 0);
    const auto self = std::find_if(table.begin(), table.end(), [](const ProcessInfo &info) {
        return info.pid == int(QCoreApplication::applicationPid());
    });
    // Asserted, not just expected, because the lines below dereference the iterator.
    ASSERT_NE(self, table.end());
    EXPECT_EQ(self->uid, getuid());
    EXPECT_EQ(self->executablePath, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    // The whole file name is expected here, although the kernel's own comm holds at most 15
    // characters.
    EXPECT_EQ(self->command, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    for (const ProcessInfo &info : table)
        EXPECT_GE(info.pid, 1);

    // A null table gives -2 as the result, while error is still 0.
    EXPECT_EQ(getInfoForAllProcesses(nullptr, &error), -2);
    EXPECT_EQ(error, 0);
}

TEST(ProcessLookup, NamesAreComparedOnTheirFirstSixteenCharacters)
{
    // Longer than the sixteen characters that count.
    const QString name = uniqueName(17);
    NamedSleeper sleeper(name);
    ASSERT_GT(sleeper.pid(), 0);

    struct Case { QString name; bool found; };
    // A name matches when its first sixteen characters do. The 17-letter name, its first 16
    // letters, and those 16 followed by XYZ all find the sleeper; 15 letters are too few, and
    // dropping the first letter shifts all the others.
    const Case cases[] = {
        {name, true},
        {name.left(16), true},
        {name.left(16) + "XYZ", true},
        {name.left(15), false},
        {name.mid(1), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.name));
        const QByteArray asked = c.name.toLatin1();
        const int expected = c.found ? sleeper.pid() : -1;
        EXPECT_EQ(getPIDForProcessNameRunByCurrentUser(asked.constData()), expected);
        EXPECT_EQ(getPIDForProcessName(asked.constData()), expected);
    }
    // The name matches but the user does not, so nothing is found.
    EXPECT_EQ(getPIDForProcessNameRunByUser(name.left(16).toLatin1().constData(), getuid() + 1), -1);
}

TEST(ProcessLookup, ListsAreReplacedNotExtended)
{
    const QByteArray name = uniqueName(15).toLatin1();
    NamedSleeper first(QString::fromLatin1(name));
    NamedSleeper second(QString::fromLatin1(name));
    ASSERT_GT(first.pid(), 0);
    ASSERT_GT(second.pid(), 0);
    QList<int> expected{first.pid(), second.pid()};
    // Both sides are sorted, so the order in which the look-up finds processes does not matter.
    std::sort(expected.begin(), expected.end());

    // The -5 is a stale entry that has to vanish. Had the second call appended, the list would
    // hold four ids and not two.
    QList<int> pids{-5};
    EXPECT_EQ(getAllPIDsForProcessNameRunByCurrentUser(pids, name.constData()), 0);
    EXPECT_EQ(getAllPIDsForProcessNameRunByCurrentUser(pids, name.constData()), 0);
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(pids, expected);

    getAllPIDsForProcessName(pids, name.constData());
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(pids, expected);

    // The list still holds two ids here. Finding nothing also returns 0, so only the emptied list
    // tells the caller.
    EXPECT_EQ(getAllPIDsForProcessNameRunByUser(pids, name.constData(), getuid() + 1), 0);
    EXPECT_TRUE(pids.isEmpty());
}

TEST(ProcessLookup, ARenamedProcessIsNotTakenForTheNameItClaims)
{
    // The shell names itself; its executable stays the shell.
    const QByteArray name = uniqueName(15).toLatin1();
    QProcess impostor;
    // The colon after sleep keeps the shell from replacing itself with its last command, so the
    // process id stays that of a shell. Fifteen letters are the most that comm keeps; a longer
    // name would never compare equal below.
    impostor.start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"),
                    QStringLiteral("printf %1 > /proc/$$/comm; sleep 60; :").arg(QString::fromLatin1(name))});
    ASSERT_TRUE(impostor.waitForStarted());
    const int pid = int(impostor.processId());
    // Without this wait the look-ups could return -1 merely because the renaming had not happened
    // yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return commandOf(pid) == QLatin1String(name); }, 60000));

    EXPECT_EQ(getPIDForProcessNameRunByCurrentUser(name.constData()), -1);
    EXPECT_EQ(getPIDForProcessName(name.constData()), -1);

    impostor.kill();
    impostor.waitForFinished();
}

// A process's tree holds it first and then what it started, down to its
// grandchildren, with their arguments; nothing of another tree.
TEST(ProcessLookup, AProcessTreeHoldsWhatAProcessStartedBelowIt)
{
    NamedSleeper outside(QStringLiteral("outside-tree"));
    QProcess shell;
    // The outer shell starts an inner one, which starts sleep; each shell then waits, so that
    // neither exits and breaks the tree. The 61 tells this sleep apart from the 60 of a
    // NamedSleeper.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("sh -c 'sleep 61 & wait' & wait")});
    ASSERT_TRUE(shell.waitForStarted());
    // A started shell has not yet started its children, so the tree is read again and again until
    // the grandchild appears.
    const auto hasGrandchild = [&] {
        for (const ProcessCommandLine &each : commandLinesOfProcessTree(int(shell.processId()))) {
            if (each.arguments == QStringList{QStringLiteral("sleep"), QStringLiteral("61")})
                return true;
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(hasGrandchild, 60000));
    const QList<ProcessCommandLine> tree = commandLinesOfProcessTree(int(shell.processId()));
    ASSERT_FALSE(tree.isEmpty());
    EXPECT_EQ(tree.first().pid, int(shell.processId()));
    for (const ProcessCommandLine &each : tree) {
        EXPECT_NE(each.pid, outside.pid());
        // Nothing of the tree outlives the test.
        if (each.pid != int(shell.processId()))
            ::kill(each.pid, SIGKILL);
    }
    // The shell itself is left out of the loop above and ended through QProcess, which also reaps
    // it.
    shell.kill();
    shell.waitForFinished();
}
