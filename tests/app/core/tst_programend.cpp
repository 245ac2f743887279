// How the quintaro program ends: on the signals that end a session, and
// whatever a request is doing meanwhile.

#include "applicationidentity.h"
#include "commandlineargumentsmanager.h"
#include "eventloopwait.h"
#include "filetrailers.h"
#include "programfixture.h"
#include "qtlocalpeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <csignal>

#include <unistd.h>

namespace {

const QJsonArray listMenus{QJsonObject{{"command", "listMenus"}}};

// The folder of `temporary` where the instance has copied a macro file of
// `size` bytes (without its trailer lines) for QSettings, once the copy is
// whole: from then on QSettings reads it. Empty if none comes.
QString folderOfWholeCopy(const QDir &temporary, qint64 size)
{
    QString whole;
    QTest::qWaitFor([&] {
        for (const QString &name : temporary.entryList({"quintaro-ini-*"}, QDir::AllEntries | QDir::Hidden)) {
            if (QFileInfo(temporary.filePath(name + "/data.ini")).size() >= size - 1024)
                whole = name;
        }
        return !whole.isEmpty();
    }, hangTimeoutMs);
    return whole;
}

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
// program as the program promises, whatever the read is doing: it stops, or
// after a second of waiting for it the program ends without it (the quick
// end, which says so among the developer lines). The socket goes, nothing is
// left in the temporary folder, and the waiting start ends too. How long the
// end takes is held to that second beside the end of the same program
// without a read, measured just before on the same machine.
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
    const QByteArray quickEnd = "Quintaro ends without waiting for the read of a macro file";
    const struct
    {
        const char *name;
        QString file;
        // QSettings cannot be stopped: the program ends without it.
        bool endsWithoutTheRead;
    } cases[] = {
        {"line ends of another system", writeBigMacroFile("Crlf", text, "\r\n"), false},
        {"read by QSettings", writeBigMacroFile("Loose", textReadByQSettings(700)), true},
    };
    const auto requests = [this] {
        return firstInstanceLog().count("Received command from command line client instance");
    };
    // From the signal to the end.
    const auto endTime = [this] {
        QElapsedTimer end;
        end.start();
        first.terminate();
        if (!first.waitForFinished(hangTimeoutMs)) {
            first.kill();
            first.waitForFinished(hangTimeoutMs);
            return qint64(-1);
        }
        return end.elapsed();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The end of the program without a read, after one request.
        startFirstInstance();
        EXPECT_EQ(run({"-f", refused, "-w", "-s"}).exitCode, 1);
        const qint64 referenceMs = endTime();
        ASSERT_GE(referenceMs, 0) << "the program does not end";

        startFirstInstance();
        // A big file read before, whose answer came through the main
        // thread's queue, as other threads' answers come in a program that
        // has run a while.
        EXPECT_EQ(run({"-f", refused, "-w", "-s"}).exitCode, 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return requests() == 1; }, hangTimeoutMs)) << qPrintable(firstLog);
        QProcess reading;
        reading.setProcessEnvironment(environment);
        reading.start(QUINTARO_PROGRAM, {"-f", c.file, "-w", "-s"});
        ASSERT_TRUE(reading.waitForStarted(hangTimeoutMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return requests() == 2; }, hangTimeoutMs)) << qPrintable(firstLog);
        // Quit while QSettings reads, after the parts that stop.
        if (c.endsWithoutTheRead)
            ASSERT_FALSE(folderOfWholeCopy(QDir(temporary), QFileInfo(c.file).size()).isEmpty()) << qPrintable(firstLog);
        const qint64 endMs = endTime();
        ASSERT_GE(endMs, 0) << "the program does not end";
        // Its one wait beside the reference, with room for a machine whose
        // load changes between the two (a wait of many seconds does not fit).
        EXPECT_LT(endMs, 3 * referenceMs + 5 * CommandLineArgumentsManager::macroFileReadStopWaitMs)
            << "the reference end took " << referenceMs << " ms";
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.exitCode(), 0) << qPrintable(firstInstanceLog());
        if (c.endsWithoutTheRead)
            EXPECT_TRUE(firstInstanceLog().contains(quickEnd)) << qPrintable(firstLog);
        EXPECT_FALSE(QFileInfo::exists(socket));
        EXPECT_EQ(QDir(temporary).entryList({"quintaro-ini-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
        EXPECT_TRUE(reading.state() == QProcess::NotRunning || reading.waitForFinished(hangTimeoutMs));
    }
}

// What an instance that was killed while QSettings read a macro file left in
// the temporary folder (the file's copy) goes with the next start. Nothing
// else goes: the folders of processes that run, of names the program does
// not give, what a link of such a name leads to, what a link in a folder
// leads to.
TEST_F(Program, AStartRemovesWhatAKilledInstanceLeftInTheTemporaryFolder)
{
    const QString file = writeBigMacroFile("Loose", textReadByQSettings(700));
    const qint64 size = QFileInfo(file).size();
    startFirstInstance();
    const qint64 killedPid = first.processId();
    QProcess reading;
    reading.setProcessEnvironment(environment);
    reading.start(QUINTARO_PROGRAM, {"-f", file, "-w", "-s"});
    ASSERT_TRUE(reading.waitForStarted(hangTimeoutMs));
    const QDir folder(temporary);
    const QString left = folderOfWholeCopy(folder, size);
    ASSERT_FALSE(left.isEmpty()) << qPrintable(firstInstanceLog());
    EXPECT_TRUE(left.startsWith(QStringLiteral("quintaro-ini-%1-").arg(killedPid))) << qPrintable(left);
    first.kill();
    ASSERT_TRUE(first.waitForFinished(hangTimeoutMs));
    EXPECT_TRUE(reading.waitForFinished(hangTimeoutMs));
    ASSERT_TRUE(folder.exists(left + "/data.ini"));

    // What stays: a folder of this test's own process, one of a name of
    // another kind, a link named as a killed instance's folder, and what a
    // link in such a folder leads to.
    const auto plant = [&](const QString &name) {
        EXPECT_TRUE(folder.mkpath(name));
        EXPECT_EQ(writeWholeFile(folder.filePath(name + "/data.ini"), "k=1\n"), NoError);
    };
    const QString dead = QString::number(killedPid);
    const QString ofThisTest = QStringLiteral("quintaro-ini-%1-aaaaaa").arg(::getpid());
    const QString otherName = QStringLiteral("quintaro-ini-bbbbbb");
    const QString target = QStringLiteral("elsewhere");
    plant(ofThisTest);
    plant(otherName);
    plant(target);
    ASSERT_TRUE(QFile::link(folder.filePath(target), folder.filePath("quintaro-ini-" + dead + "-cccccc")));
    ASSERT_TRUE(folder.mkpath("quintaro-ini-" + dead + "-dddddd"));
    ASSERT_TRUE(QFile::link(folder.filePath(target + "/data.ini"),
                            folder.filePath("quintaro-ini-" + dead + "-dddddd/data.ini")));

    // The killed instance's socket goes first, so that the start is seen
    // listening on its own.
    QFile::remove(runtime + "/quintaro/" + QtLocalPeer::socketNameForIdentifier(quintaroApplicationIdentifier));
    restartFirstInstance();
    EXPECT_FALSE(folder.exists(left));
    EXPECT_FALSE(folder.exists("quintaro-ini-" + dead + "-dddddd"));
    for (const QString &name : {ofThisTest, otherName, target})
        EXPECT_TRUE(QFileInfo(folder.filePath(name + "/data.ini")).isFile()) << qPrintable(name);
    EXPECT_TRUE(QFileInfo(folder.filePath("quintaro-ini-" + dead + "-cccccc")).isSymLink());
}
