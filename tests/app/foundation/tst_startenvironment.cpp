/*
 * Starts real programs detached from the test and checks what they inherit and how a failed start
 * is reported. The first test has a shell write its own process status to a file, then compares
 * the signal mask found there with what startedIgnoring() answers. The second runs through
 * programs that cannot be executed and expects a refusal for each. Both depend on Unix process
 * behaviour, and the first reads /proc.
 */
#include "startenvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>

namespace {

// The SigIgn line holds a hexadecimal mask in which signal n has bit n - 1. SIGPIPE, 13 on Linux,
// is bit 12, so a mask of 1000 means that it is ignored. A status without the line fails the test
// instead of passing for "not ignored".
bool ignoredIn(const QByteArray &status, int signal)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith("SigIgn:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ull << (signal - 1));
    }
    ADD_FAILURE() << "no SigIgn line in " << status.constData();
    return false;
}

} // namespace

// A program started detached gets the signal actions that this program was
// started with, whatever this program does with them itself (Qt ignores
// SIGPIPE once it writes to a socket), and is not its child.
TEST(StartEnvironment, ADetachedProgramGetsTheSignalActionsOfTheStart)
{
    // Comes before the signal actions are changed below, so that the changes cannot be taken for
    // the state of the start.
    startEnvironment();
    struct sigaction ignored = {};
    ignored.sa_handler = SIG_IGN;
    struct sigaction previous[2];
    // An ignored signal stays ignored across exec, so a plain start would hand both of these on to
    // the shell.
    ASSERT_EQ(::sigaction(SIGPIPE, &ignored, &previous[0]), 0);
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignored, &previous[1]), 0);
    QTemporaryDir dir;
    const QString written = dir.filePath("status");
    qint64 pid = 0;
    // The shell writes to a .part file and renames it when done, so the final name appears with
    // its whole content. Inside the parentheses $$ is still the process id of the outer shell, the
    // program that was started.
    const bool started = startDetachedInStartEnvironment(
        QStringLiteral("sh"), {"-c", QStringLiteral("(echo $$; cat /proc/$$/status) > '%1.part' && mv '%1.part' '%1'")
                                         .arg(written)},
        &pid);
    ::sigaction(SIGPIPE, &previous[0], nullptr);
    ::sigaction(SIGXFSZ, &previous[1], nullptr);
    ASSERT_TRUE(started);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(written); }, 60000));
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray status = file.readAll();
    EXPECT_EQ(status.left(status.indexOf('\n')).toLongLong(), pid);
    // SIGHUP is left alone by this test, while the other two were changed just before the start.
    for (int signal : {SIGHUP, SIGPIPE, SIGXFSZ}) {
        SCOPED_TRACE(signal);
        EXPECT_EQ(ignoredIn(status, signal), startedIgnoring(signal));
    }
    // waitpid() gives -1 for a process that is not a child; a child would give 0 while running, or
    // its id once ended.
    EXPECT_EQ(::waitpid(pid_t(pid), nullptr, WNOHANG), -1);
}

// Each case fails at a different point: finding the program, its permission, its interpreter, or
// its being a folder. The orphan script exists and is executable, so looking at the file alone
// would not reveal that it cannot run.
TEST(StartEnvironment, ADetachedProgramThatCannotRunFailsToStart)
{
    QTemporaryDir dir;
    // Gives back the full path, so these cases do not depend on the search path. The file is
    // closed first, which puts its text on disk before anything tries to run it.
    const auto file = [&](const char *name, const QByteArray &text, bool executable) {
        QFile written(dir.filePath(name));
        EXPECT_TRUE(written.open(QIODevice::WriteOnly));
        written.write(text);
        written.close();
        if (executable)
            written.setPermissions(written.permissions() | QFileDevice::ExeOwner);
        return written.fileName();
    };
    const struct
    {
        const char *name;
        QString program;
    } cases[] = {
        {"not on the path", QStringLiteral("quintaro-no-such-program")},
        {"no such file", dir.filePath("missing")},
        {"not executable", file("plain", "#!/bin/sh\n", false)},
        {"its interpreter missing", file("orphan", "#!/nonexistent/interpreter\n", true)},
        {"a folder", dir.path()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 pid = 0;
        EXPECT_FALSE(startDetachedInStartEnvironment(c.program, {}, &pid));
        // A failed start leaves the caller's process id as it was.
        EXPECT_EQ(pid, 0);
    }
}
