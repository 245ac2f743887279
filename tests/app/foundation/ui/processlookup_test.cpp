#include "processlookup.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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
        const QString path = m_dir.path() + '/' + name;
        if (!QFile::copy(QStringLiteral("/bin/sleep"), path))
            return;
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        m_process.start(path, {QStringLiteral("60")});
        m_process.waitForStarted();
    }
    ~NamedSleeper()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    int pid() const { return int(m_process.processId()); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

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
    int error = -1;
    ASSERT_EQ(getInfoForAllProcesses(&table, &error), 0);
    EXPECT_EQ(error, 0);
    const auto self = std::find_if(table.begin(), table.end(), [](const ProcessInfo &info) {
        return info.pid == int(QCoreApplication::applicationPid());
    });
    ASSERT_NE(self, table.end());
    EXPECT_EQ(self->uid, getuid());
    EXPECT_EQ(self->executablePath, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    EXPECT_EQ(self->command, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    for (const ProcessInfo &info : table)
        EXPECT_GE(info.pid, 1);

    EXPECT_EQ(getInfoForAllProcesses(nullptr, &error), -2);
    EXPECT_EQ(error, 0);
}

TEST(ProcessLookup, NamesAreComparedOnTheirFirstSixteenCharacters)
{
    NamedSleeper sleeper(QStringLiteral("abcdefghijklmnopq"));
    ASSERT_GT(sleeper.pid(), 0);

    struct Case { const char *name; bool found; };
    const Case cases[] = {
        {"abcdefghijklmnopq", true},
        {"abcdefghijklmnop", true},
        {"abcdefghijklmnopXYZ", true},
        {"abcdefghijklmno", false},
        {"bcdefghijklmnopq", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int expected = c.found ? sleeper.pid() : -1;
        EXPECT_EQ(getPIDForProcessNameRunByCurrentUser(c.name), expected);
        EXPECT_EQ(getPIDForProcessName(c.name), expected);
    }
    EXPECT_EQ(getPIDForProcessNameRunByUser("abcdefghijklmnop", getuid() + 1), -1);
}

TEST(ProcessLookup, ListsAreReplacedNotExtended)
{
    NamedSleeper first(QStringLiteral("quintarotestproc"));
    NamedSleeper second(QStringLiteral("quintarotestproc"));
    QList<int> expected{first.pid(), second.pid()};
    std::sort(expected.begin(), expected.end());

    QList<int> pids{-5};
    EXPECT_EQ(getAllPIDsForProcessNameRunByCurrentUser(pids, "quintarotestproc"), 0);
    EXPECT_EQ(getAllPIDsForProcessNameRunByCurrentUser(pids, "quintarotestproc"), 0);
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(pids, expected);

    getAllPIDsForProcessName(pids, "quintarotestproc");
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(pids, expected);

    EXPECT_EQ(getAllPIDsForProcessNameRunByUser(pids, "quintarotestproc", getuid() + 1), 0);
    EXPECT_TRUE(pids.isEmpty());
}

TEST(ProcessLookup, ARenamedProcessIsNotTakenForTheNameItClaims)
{
    // The shell names itself; its executable stays the shell.
    QProcess impostor;
    impostor.start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"),
                    QStringLiteral("printf quintaroimpost > /proc/$$/comm; sleep 60; :")});
    ASSERT_TRUE(impostor.waitForStarted());
    const int pid = int(impostor.processId());
    ASSERT_TRUE(QTest::qWaitFor([pid] { return commandOf(pid) == "quintaroimpost"; }, 5000));

    EXPECT_EQ(getPIDForProcessNameRunByCurrentUser("quintaroimpost"), -1);
    EXPECT_EQ(getPIDForProcessName("quintaroimpost"), -1);

    impostor.kill();
    impostor.waitForFinished();
}

// A process's tree holds it first and then what it started, down to its
// grandchildren, with their arguments; nothing of another tree.
TEST(ProcessLookup, AProcessTreeHoldsWhatAProcessStartedBelowIt)
{
    NamedSleeper outside(QStringLiteral("outside-tree"));
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("sh -c 'sleep 61 & wait' & wait")});
    ASSERT_TRUE(shell.waitForStarted());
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
    shell.kill();
    shell.waitForFinished();
}
