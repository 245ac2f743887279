// How the quintaro program ends: on the signals that end a session, and
// whatever a request is doing meanwhile.

#include "applicationidentity.h"
#include "commandlineargumentsmanager.h"
#include "eventloopwait.h"
#include "filetrailers.h"
#include "macrotimings.h"
#include "programfixture.h"
#include "qtlocalpeer.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <csignal>

namespace {

const QJsonArray listMenus{QJsonObject{{"command", "listMenus"}}};

} // namespace

// A hang-up (the terminal that started the program closed, the session
// ended) ends the program as a quit does: in order, with 0, its socket
// removed and its lock free for the next start. A program started to
// outlive its terminal (nohup) goes on.
TEST_F(Program, AHangUpEndsTheProgramAsAQuitDoesUnlessItIsIgnored)
{
    const QString studio = writeProject("Studio", {{"Main"}});
    const QString socket =
        runtime + "/quintaro/" + QtLocalPeer::socketNameForIdentifier(quintaroApplicationIdentifier);
    // Whatever the tests were started with.
    launcher = QStringList{"env", "--default-signal=HUP"};
    startFirstInstance({studio});
    ASSERT_TRUE(request(listMenus).startsWith("json:"));
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGHUP), 0);
    ASSERT_TRUE(first.waitForFinished(hangTimeoutMs));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << qPrintable(firstInstanceLog());
    EXPECT_FALSE(QFileInfo::exists(socket));

    launcher = QStringList{"env", "--ignore-signal=HUP"};
    restartFirstInstance();
    ASSERT_TRUE(request(listMenus).startsWith("json:"));
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGHUP), 0);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(request(listMenus).startsWith("json:"));
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A quit while a big macro file of -f is read, counted or parsed ends the
// program within the waits of its own end, whatever the read is doing: it
// stops, or the program ends without it. The socket goes, nothing is left in
// the temporary folder, and the waiting start ends too.
TEST_F(Program, AQuitWhileABigMacroFileIsReadEndsTheProgram)
{
    // The request's arrival, as developers see it.
    environment.insert("QT_LOGGING_RULES", "quintaro.developer.debug=true");
    const QString socket =
        runtime + "/quintaro/" + QtLocalPeer::socketNameForIdentifier(quintaroApplicationIdentifier);
    const QByteArray text(700, 'c');
    // Unsigned: refused once it has been read.
    const QString refused = home.filePath("Unsigned.qnmacro");
    ASSERT_EQ(writeWholeFile(refused, "[General]\nname=Unsigned\n\n[actions]\n0\\options\\text="
                                          + QByteArray(1 << 20, 'u') + "\n"),
              NoError);
    const struct
    {
        const char *name;
        QString file;
    } cases[] = {
        {"line ends of another system", writeBigMacroFile("Crlf", text, "\r\n")},
        // QSettings takes many seconds over such a file.
        {"read by QSettings", writeBigMacroFile("Accented", text + "\xc3\xa9")},
    };
    // The end's own waits: a run cancelled, the action thread stopped and
    // then ended, the reads stopped; ten times that on a busy machine. A
    // read that holds the end takes many times longer, or for ever.
    const MacroTimings timings;
    const int endLimitMs = 10
        * (timings.cancelWait + 2 * timings.threadStopWait + CommandLineArgumentsManager::macroFileReadStopWaitMs);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startFirstInstance();
        // A big file read before, whose answer came through the main
        // thread's queue, as other threads' answers come in a program that
        // has run a while.
        EXPECT_EQ(run({"-f", refused, "-w", "-s"}).exitCode, 1);
        const auto requests = [this] {
            return firstInstanceLog().count("Received command from command line client instance");
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return requests() == 1; }, hangTimeoutMs)) << qPrintable(firstLog);
        QProcess reading;
        reading.setProcessEnvironment(environment);
        reading.start(QUINTARO_PROGRAM, {"-f", c.file, "-w", "-s"});
        ASSERT_TRUE(reading.waitForStarted(hangTimeoutMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return requests() == 2; }, hangTimeoutMs)) << qPrintable(firstLog);
        first.terminate();
        const bool ended = first.waitForFinished(endLimitMs);
        if (!ended) {
            first.kill();
            first.waitForFinished(hangTimeoutMs);
        }
        EXPECT_TRUE(ended) << "the program does not end";
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.exitCode(), 0) << qPrintable(firstInstanceLog());
        EXPECT_FALSE(QFileInfo::exists(socket));
        EXPECT_EQ(QDir(temporary).entryList({"quintaro-ini-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
        EXPECT_TRUE(reading.state() == QProcess::NotRunning || reading.waitForFinished(hangTimeoutMs));
    }
}
