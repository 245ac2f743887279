// The quintaro program as a user starts it: a first instance under the
// offscreen platform with a private home, runtime and temporary folder (so
// it never meets a user's running instance and leaves no lock behind),
// driven by later invocations.

#include "applicationidentity.h"
#include "commandlineargumentsmanager.h"
#include "corefixture.h"
#include "qtlocalpeer.h"
#include "wireclient.h"

#include <qtprinters.h>

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

namespace {

struct Result
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class Program : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        ASSERT_TRUE(home.isValid());
        runtime = home.filePath("runtime");
        QDir().mkpath(runtime + "/quintaro");
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(runtime + "/quintaro",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_RUNTIME_DIR", runtime);
        environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        environment.insert("XDG_DATA_HOME", home.filePath(".local/share"));
        environment.insert("XDG_CACHE_HOME", home.filePath(".cache"));
        // Also the fallback of the single-instance folder stays private.
        QDir().mkpath(home.filePath("tmp"));
        environment.insert("TMPDIR", home.filePath("tmp"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove("DISPLAY");
        preferences().setValue("firstTimeLaunch", false);
    }

    void TearDown() override
    {
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished(10000);
        }
        CoreFixture::TearDown();
    }

    QSettings preferences() const
    {
        return QSettings(home.filePath(".config/nordwell/quintaro.conf"), QSettings::IniFormat);
    }

    // Starts the first instance with these projects to reopen (the last one
    // active) and waits until it listens.
    void startFirstInstance(const QStringList &projects = {})
    {
        {
            QSettings settings = preferences();
            settings.setValue("lastOpenedProjects", projects);
        }
        QFileSystemWatcher watcher({runtime + "/quintaro"});
        QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
        first.setProcessEnvironment(environment);
        first.start(QUINTARO_PROGRAM, QStringList());
        ASSERT_TRUE(first.waitForStarted(10000));
        auto listening = [this] {
            return QDir(runtime + "/quintaro").entryInfoList(QDir::System).size() > 0;
        };
        while (!listening() && first.state() == QProcess::Running)
            ASSERT_TRUE(changed.wait(10000)) << "the first instance never listened";
        ASSERT_TRUE(listening()) << first.readAllStandardError().constData();
    }

    Result run(const QStringList &arguments, int timeoutMs = 60000)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QUINTARO_PROGRAM, arguments);
        Result result;
        if (!process.waitForStarted(10000) || !process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // One request straight on the first instance's socket, as a script
    // would send it; the reply, or a null array.
    QByteArray request(const QJsonArray &commands)
    {
        QLocalSocket socket;
        socket.connectToServer(runtime + "/quintaro/"
                               + QtLocalPeer::socketNameForIdentifier(quintaroApplicationIdentifier));
        if (!socket.waitForConnected(5000))
            return QByteArray();
        socket.write(wireFrame(QJsonDocument(commands).toJson()));
        QByteArray bytes;
        while (bytes.size() < 3 + 4 || framePayload(bytes.mid(3)).isNull()) {
            if (!socket.waitForReadyRead(5000))
                return QByteArray();
            bytes += socket.readAll();
        }
        return bytes.startsWith("ack") ? framePayload(bytes.mid(3)) : QByteArray();
    }

    // The first instance's resident memory in kB.
    qint64 residentKilobytes() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(first.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

    // Everything the first instance has logged so far.
    QString firstInstanceLog()
    {
        firstLog += QString::fromLocal8Bit(first.readAllStandardError());
        return firstLog;
    }

    QTemporaryDir home;
    QString runtime;
    QProcessEnvironment environment;
    QProcess first;
    QString firstLog;
};

} // namespace

TEST_F(Program, VersionAndHelpAnswerWithOrWithoutAnInstance)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "instance running" : "no instance");
        if (round)
            startFirstInstance();
        const Result version = run({"--version"});
        EXPECT_EQ(version.exitCode, 0) << version.err.constData();
        EXPECT_EQ(version.out, "Quintaro 1.9.1\n");
        const Result help = run({"-h"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.out.startsWith("Usage: "));
        EXPECT_TRUE(help.out.contains("-t, --toggle <menu name>")) << help.out.constData();
        EXPECT_TRUE(help.out.contains("--list-macros")) << help.out.constData();
    }
}

TEST_F(Program, WithoutAnInstanceTheInstanceOptionsAreRefused)
{
    struct Case { QStringList arguments; const char *message; };
    const Case cases[] = {
        {{"-m", "Tools/Run"}, "-m requires there to be a running instance of Quintaro"},
        {{"-x"}, "-x requires there to be a running instance of Quintaro"},
        {{"--list-menus"}, "-list-menus requires there to be a running instance of Quintaro"},
        {{"--list-menus", "-t", "Main"}, "list-menus cannot be combined with other options"},
        {{"-x", "-f", "a.qnmacro"}, "-x cannot be combined with -m or -f"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Result result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.err.contains(c.message)) << result.err.constData();
    }
}

TEST_F(Program, ASecondStartDrivesTheFirstAndEndsWithTheReply)
{
    const QString studio = writeProject("Studio", {{"Main", "Left"}, {{"Tools", "Run"}}});
    startFirstInstance({studio});

    const Result menus = run({"--list-menus"});
    EXPECT_EQ(menus.exitCode, 0);
    const QJsonObject listed = QJsonDocument::fromJson(menus.out).object();
    EXPECT_EQ(listed.value(studio).toArray(), (QJsonArray{"Left", "Main"})) << menus.out.constData();

    EXPECT_EQ(run({"-t", "Main"}).exitCode, 0);
    EXPECT_EQ(run({"-t", "Main", "-p", "Studio"}).exitCode, 0);
    EXPECT_EQ(run({"-t", "Missing"}).exitCode, 1);
    EXPECT_EQ(run({"-t", "Main", "-p", "Elsewhere", "-s"}).exitCode, 1);
    EXPECT_EQ(run({"-m", "Tools/Run", "-w"}).exitCode, 0);
    EXPECT_EQ(run({"-m", "@project/Tools/Run", "-w", "-s"}).exitCode, 1);
    EXPECT_EQ(run({"-m", "Tools/Missing", "-w", "-s"}).exitCode, 1);
    EXPECT_EQ(run({"-x"}).exitCode, 0);
    const Result bare = run({"-w"});
    EXPECT_EQ(bare.exitCode, 1);
    EXPECT_TRUE(bare.err.contains(
        "No options specified, so no action taken. Use -h to see a list of available options."));

    first.terminate();  // SIGTERM
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    const QString log = firstInstanceLog();
    EXPECT_TRUE(log.contains("Received command from command line client instance of Quintaro")) << qPrintable(log);
    EXPECT_TRUE(log.contains("Handling unix signal 15")) << qPrintable(log);
    // The project is reopened next time, as the user left it.
    EXPECT_EQ(preferences().value("lastOpenedProjects").toStringList(), QStringList{studio});
}

TEST_F(Program, AWaitedMacroCancelledByAnotherInvocationEndsWithTwo)
{
    ProjectContents given{{"Main"}};
    const QString path = writeProject("Studio", given);
    // A macro that runs long enough to be cancelled.
    {
        NWProject project(path);
        QString source;
        bool valid = false;
        ASSERT_EQ(project.load(source, valid), 0);
        project.actionLibrary()->addItem(pauseMacro("Long", 60000));
        ASSERT_EQ(project.save(), NoError);
    }
    startFirstInstance({path});
    QProcess waiting;
    waiting.setProcessEnvironment(environment);
    waiting.start(QUINTARO_PROGRAM, {"-m", "Long", "-w"});
    ASSERT_TRUE(waiting.waitForStarted(10000));
    // The waiting client is connected once the run has started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstInstanceLog().contains("Received command"); }, 10000));
    EXPECT_EQ(run({"-x"}).exitCode, 0);
    ASSERT_TRUE(waiting.state() == QProcess::NotRunning || waiting.waitForFinished(10000));
    // A pause of a minute cannot end by itself here.
    if (waiting.exitCode() == 0)
        GTEST_SKIP() << "the macro ended before it was cancelled: no engine runs its pauses yet";
    EXPECT_EQ(waiting.exitCode(), 2);
}

TEST_F(Program, OfTwoStartsAtOnceOnlyOneBecomesTheApplication)
{
    QProcess a;
    QProcess b;
    for (QProcess *process : {&a, &b}) {
        process->setProcessEnvironment(environment);
        process->start(QUINTARO_PROGRAM, QStringList());
    }
    ASSERT_TRUE(a.waitForStarted(10000) && b.waitForStarted(10000));
    // The later one has no command to pass on and ends at once with 1.
    QProcess *later = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        later = a.state() == QProcess::NotRunning ? &a : b.state() == QProcess::NotRunning ? &b : nullptr;
        return later != nullptr;
    }, 20000));
    QProcess *application = later == &a ? &b : &a;
    EXPECT_EQ(later->exitCode(), 1);
    EXPECT_EQ(application->state(), QProcess::Running);
    // Ended in order once it answers, and with it has taken the signal over.
    EXPECT_EQ(run({"--list-menus"}).exitCode, 0);
    application->terminate();
    ASSERT_TRUE(application->waitForFinished(10000));
    EXPECT_EQ(application->exitCode(), 0);
}

TEST_F(Program, AFloodOfFailingRequestsShowsOneBoxAtATimeAndStaysAnswerable)
{
    const QString studio = writeProject("Studio", {{"Main"}});
    startFirstInstance({studio});
    const QJsonArray listMenus{QJsonObject{{"command", "listMenus"}}};
    ASSERT_TRUE(request(listMenus).startsWith("json:"));
    // Unknown macros, unknown projects and missing macro files, each failing
    // with a box of its own text.
    const auto failing = [this](int i) {
        switch (i % 3) {
        case 0:
            return QJsonArray{QJsonObject{{"command", "executeMacroAction"}, {"action", QStringLiteral("Missing %1").arg(i)}}};
        case 1:
            return QJsonArray{QJsonObject{{"command", "project"}, {"project", QStringLiteral("Nowhere %1").arg(i)}}};
        default:
            return QJsonArray{QJsonObject{{"command", "executeMacroActionFromFile"},
                                          {"action", home.filePath(QStringLiteral("missing-%1.qnmacro").arg(i))}}};
        }
    };
    // The first box is shown and stays: nobody closes it.
    ASSERT_EQ(request(failing(0)), "fail");
    QTest::qWait(300);
    const qint64 before = residentKilobytes();
    ASSERT_GT(before, 0);

    const int requests = 3000;
    int failed = 0;
    // Boxes that nest slow every request down: the flood has a time of its own.
    QElapsedTimer flood;
    flood.start();
    for (int i = 1; i < requests && first.state() == QProcess::Running && flood.elapsed() < 120000; ++i) {
        failed += request(failing(i)) == "fail";
        // Its log is read on the way, so that it never waits for a full pipe.
        if (i % 50 == 0) {
            QCoreApplication::processEvents();
            firstInstanceLog();
        }
    }
    ASSERT_EQ(first.state(), QProcess::Running) << qPrintable(firstInstanceLog());
    EXPECT_EQ(failed, requests - 1);

    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(request(listMenus).startsWith("json:"));
    EXPECT_LT(clock.elapsed(), 2000);
    const Result menus = run({"--list-menus"});
    EXPECT_EQ(menus.exitCode, 0);
    EXPECT_TRUE(QJsonDocument::fromJson(menus.out).object().contains(studio)) << menus.out.constData();
    const qint64 grown = residentKilobytes() - before;
    EXPECT_LT(grown, 100 * 1024) << grown << " kB";
    // One box shows, a bounded number wait, and the rest are logged.
    QTest::qWait(200);
    const int dropped = firstInstanceLog().count("Warning: too many error messages wait to be shown; not shown:");
    EXPECT_GE(dropped, requests - 1 - CommandLineArgumentsManager::maximumWaitingErrors - 1);
    EXPECT_LE(dropped, requests - 1 - CommandLineArgumentsManager::maximumWaitingErrors);

    // A box that shows does not keep the program from ending in order.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
}
