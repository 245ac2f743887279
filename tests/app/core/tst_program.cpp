// The quintaro program as a user starts it, on the offscreen platform, driven
// by later invocations.

#include "applicationidentity.h"
#include "commandlineargumentsmanager.h"
#include "eventloopwait.h"
#include "jackdummyserver.h"
#include "programfixture.h"
#include "qtlocalpeer.h"
#include "qtlockedfile.h"
#include "startenvironment.h"
#include "wireclient.h"

#include <limitedfilesystem.h>
#include <qtprinters.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <csignal>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The program run from a process that fork() made, where QProcess is not at
// home: its exit code and standard error.
Result runForked(const QProcessEnvironment &environment, const QStringList &arguments)
{
    const ExecArguments exec(QUINTARO_PROGRAM, arguments, environment);
    Result result;
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return result;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(channel[1], STDERR_FILENO);
        ::execve(exec.file(), exec.argv(), exec.envp());
        ::_exit(127);
    }
    ::close(channel[1]);
    for (;;) {
        // Only a hang takes so long.
        pollfd wait = {channel[0], POLLIN, 0};
        if (::poll(&wait, 1, 60000) <= 0) {
            ::kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        result.err.append(buffer, int(got));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Starts the program with `arguments`, held at `moment` (a moment of the
// preloaded helper), and waits until it stops there; false when it ended
// instead.
bool startHeld(QProcess &process, const QProcessEnvironment &environment, const QString &moment,
               const QStringList &arguments = {})
{
    process.setProcessEnvironment(withHoldPoint(environment, "QUINTARO_TEST_STOP_AT", moment));
    process.start(QUINTARO_PROGRAM, arguments);
    return process.waitForStarted(hangTimeoutMs)
        && QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning || processState(process.processId()) == 'T'; },
                           hangTimeoutMs)
        && process.state() == QProcess::Running;
}

// Starts a request that waits at its first failed try of the lock until "go"
// is in `pause`; false when it did not get there.
bool startRequestPausedAtTheLock(QProcess &request, const QProcessEnvironment &environment,
                                 const QTemporaryDir &pause)
{
    request.setProcessEnvironment(withHoldPoint(environment, "QUINTARO_TEST_LOCK_PAUSE", pause.path()));
    request.start(QUINTARO_PROGRAM, {"--list-menus"});
    return pause.isValid() && request.waitForStarted(hangTimeoutMs)
        && QTest::qWaitFor([&] { return QFileInfo::exists(pause.filePath("paused")); }, hangTimeoutMs);
}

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
        EXPECT_TRUE(help.out.contains("--launcher")) << help.out.constData();
    }
}

TEST_F(Program, WithoutAnInstanceTheInstanceOptionsAreRefused)
{
    struct Case { QStringList arguments; const char *message; };
    const Case cases[] = {
        {{"-m", "Tools/Run"}, "-m requires there to be a running instance of Quintaro"},
        {{"-x"}, "-x requires there to be a running instance of Quintaro"},
        {{"--list-menus"}, "--list-menus requires there to be a running instance of Quintaro"},
        {{"--list-macros"}, "--list-macros requires there to be a running instance of Quintaro"},
        {{"--list-menus", "-t", "Main"}, "--list-menus cannot be combined with other options"},
        {{"-x", "-f", "a.qnmacro"}, "-x cannot be combined with -m or -f"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Result result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        // The whole line: a dash lost before the option would still be found in it.
        EXPECT_TRUE(result.err.split('\n').contains(c.message)) << result.err.constData();
    }
}

// Started without a display that it can reach, where nothing it opens
// could show, the program says so and ends, unless the platform was chosen;
// help, version and a running instance need none.
TEST_F(Program, WithoutADisplayTheApplicationSaysSoAndEnds)
{
    const QString studio = writeProject("Studio", {{"Main"}});
    int number = 97;   // a display that no X server serves
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
           || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
        ++number;
    const QByteArray unreachable = ":" + QByteArray::number(number);
    const QByteArray advice = " To run it without a display, set QT_QPA_PLATFORM=offscreen.\n";
    const QByteArray cannotOpen =
        "Error: Quintaro needs an X11 display, and the display \"" + unreachable + "\" that DISPLAY names cannot be opened.";
    struct Case { const char *name; QByteArray display; QByteArray platform; QByteArray error; };
    const Case cases[] = {
        {"no display", {}, {}, "Error: Quintaro needs an X11 display, and DISPLAY is not set." + advice},
        {"no X server there", unreachable, {}, cannotOpen + advice},
        {"no X server for the X11 platform named", unreachable, "xcb", cannotOpen + advice},
    };
    const auto use = [this](const Case &c) {
        for (const auto &variable : {std::make_pair("DISPLAY", c.display), std::make_pair("QT_QPA_PLATFORM", c.platform)}) {
            if (variable.second.isEmpty())
                environment.remove(variable.first);
            else
                environment.insert(variable.first, variable.second);
        }
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        use(c);
        for (const QStringList &arguments : {QStringList{"--launcher"}, QStringList{"-t", "Main"}, QStringList{}}) {
            SCOPED_TRACE(arguments.join(' ').toStdString());
            const Result result = run(arguments, 30000);
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err, c.error);
        }
        const Result version = run({"--version"});
        EXPECT_EQ(version.exitCode, 0) << version.err.constData();
        EXPECT_EQ(version.out, "Quintaro 1.9.1\n");
        EXPECT_EQ(run({"-h"}).exitCode, 0);
    }

    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("DISPLAY");
    startFirstInstance({studio});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        use(c);
        EXPECT_EQ(run({"-t", "Main"}).exitCode, 0);
    }
}

// Without XDG_RUNTIME_DIR, or with one too long for the socket, the
// single-instance folder lives in the shared temporary folder, where someone
// may have taken its name first: the program says once why it cannot start
// and what to set, and ends with 1, rather than pass for a second start that
// found no options.
TEST_F(Program, ATakenSingleInstanceFolderIsRefusedWithItsReason)
{
    const QString folder = temporary + QStringLiteral("/quintaro-%1").arg(qulonglong(::getuid()));
    const QString elsewhere = home.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString longRuntime = sockets.filePath(QString(120, 'r'));
    ASSERT_TRUE(QDir().mkpath(longRuntime));
    ASSERT_EQ(::chmod(QFile::encodeName(longRuntime).constData(), 0700), 0);
    struct Runtime { const char *name; QString path; QString advice; };
    const Runtime runtimes[] = {
        {"no runtime folder", {}, ". Set XDG_RUNTIME_DIR (or TMPDIR) to a folder of your own.\n"},
        {"a runtime folder too long for a socket", longRuntime,
         ". The folder that XDG_RUNTIME_DIR names is too long for a socket: set XDG_RUNTIME_DIR (or TMPDIR) to a "
         "shorter folder of your own.\n"},
    };
    struct Case { const char *name; std::function<bool()> take; QString reason; };
    std::vector<Case> cases = {
        {"a link", [&] { return QFile::link(elsewhere, folder); }, "\"" + folder + "\" is not a folder but a link"},
        {"a file", [&] { return QFile(folder).open(QIODevice::WriteOnly); },
         "\"" + folder + "\" is not a folder but a file"},
    };
    // Only root can give a folder to another user.
    if (::geteuid() == 0) {
        const auto give = [](const QString &path) {
            return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
        };
        cases.push_back({"another user's folder", [&] { return QDir().mkpath(folder) && give(folder); },
                         "the folder \"" + folder + "\" belongs to another user (user id 65534)"});
        // What another user put into a folder open to all, and cannot be
        // removed, stays there; the folder is not used.
        cases.push_back({"a folder open to others that holds another user's folder", [&] {
                             return QDir().mkpath(folder + "/planted/inside") && give(folder + "/planted")
                                 && ::chmod(QFile::encodeName(folder).constData(), 0777) == 0;
                         },
                         "the folder \"" + folder + "\" was open to other users, and \"planted\" of user id 65534 "
                         "cannot be removed from it: Directory not empty"});
    }
    for (const Runtime &r : runtimes) {
        SCOPED_TRACE(r.name);
        if (r.path.isEmpty())
            environment.remove("XDG_RUNTIME_DIR");
        else
            environment.insert("XDG_RUNTIME_DIR", r.path);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(c.take());
            const Result result = run({});
            EXPECT_EQ(result.exitCode, 1);
            const QString err = QString::fromLocal8Bit(result.err);
            EXPECT_TRUE(err.contains("Quintaro cannot start: " + c.reason + r.advice)) << err.toStdString();
            EXPECT_EQ(err.count(c.reason), 1) << err.toStdString();
            EXPECT_FALSE(err.contains("No options specified")) << err.toStdString();
            EXPECT_EQ(run({"--version"}).exitCode, 0);
            ASSERT_TRUE(QFile::remove(folder) || QDir(folder).removeRecursively());
        }
    }
}

TEST_F(Program, ASecondStartDrivesTheFirstAndEndsWithTheReply)
{
    const QString studio = writeProject("Studio", {{"Main", "Left"}, {{"Tools", "Run"}}});
    {
        // A click on a UI element never recorded: the action fails at once.
        NWProject project(studio);
        QString source;
        bool valid = false;
        ASSERT_EQ(project.load(source, valid), 0);
        auto *macro = new NWMacroAction(QStringLiteral("Click"));
        auto *click = new NWAction;
        click->setName(QStringLiteral("click"));
        macro->setActions(NWActionList({click}));
        project.actionLibrary()->subdirectoryWithNameCreateIfNeccessary(QStringLiteral("Tools"))->addItem(macro);
        ASSERT_EQ(project.save(), NoError);
    }
    // Requests passing through are logged for developers only.
    environment.insert("QT_LOGGING_RULES", "quintaro.developer.debug=true");
    startFirstInstance({studio});

    const Result menus = run({"--list-menus"});
    EXPECT_EQ(menus.exitCode, 0);
    const QJsonObject listed = QJsonDocument::fromJson(menus.out).object();
    EXPECT_EQ(listed.value(studio).toArray(), (QJsonArray{"Left", "Main"})) << menus.out.constData();

    EXPECT_EQ(run({"-t", "Main"}).exitCode, 0);
    EXPECT_EQ(run({"-t", "Main", "-p", "Studio"}).exitCode, 0);
    // A failure is told where the command was typed, in one line.
    struct Failure { QStringList arguments; QByteArray line; };
    const Failure failures[] = {
        {{"-t", "NoSuchMenu"}, "-t NoSuchMenu: the project \"Studio\" has no menu of that name\n"},
        {{"-t", "Main", "-p", "Elsewhere", "-s"}, "-p Elsewhere: no open project matches it\n"},
        {{"-m", "Tools/Nothing", "-s"}, "-m Tools/Nothing: the project \"Studio\" has no macro at that path\n"},
        {{"-f", "/no/such.qnmacro", "-s"}, "-f /no/such.qnmacro: could not open the macro: The file was not found.\n"},
        // An empty value names nothing, whichever option it follows.
        {{"-o", ""}, "-o \"\": the project \"Studio\" has no menu of that name\n"},
        {{"-r", ""}, "-r \"\": the project \"Studio\" has no menu of that name\n"},
        {{"-c", ""}, "-c \"\": the project \"Studio\" has no menu of that name\n"},
        {{"-t", "Main", "-t", ""}, "-t \"\": the project \"Studio\" has no menu of that name\n"},
        {{"-t", "Main", "-p", "", "-s"}, "-p \"\": no open project matches it\n"},
        {{"-m", "", "-s"}, "-m \"\": the project \"Studio\" has no macro at that path\n"},
        // Waited for: why it failed, as the failure box says.
        {{"-m", "Tools/Click", "-w", "-s"}, "-m Tools/Click: the macro failed: The UI element is invalid.\n"},
    };
    for (const Failure &failure : failures) {
        SCOPED_TRACE(failure.arguments.join(' ').toStdString());
        const Result result = run(failure.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.err.endsWith(failure.line)) << result.err.constData();
        EXPECT_EQ(result.err.count('\n'), 1) << result.err.constData();
    }
    EXPECT_EQ(run({"-m", "Tools/Run", "-w"}).exitCode, 0);
    EXPECT_EQ(run({"-m", "@project/Tools/Run", "-w", "-s"}).exitCode, 1);
    EXPECT_EQ(run({"-m", "Tools/Missing", "-w", "-s"}).exitCode, 1);
    EXPECT_EQ(run({"-x"}).exitCode, 0);
    const Result bare = run({"-w"});
    EXPECT_EQ(bare.exitCode, 1);
    EXPECT_TRUE(bare.err.contains(
        "No options specified, so no action taken. Use -h to see a list of available options."));

    first.terminate();  // SIGTERM
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    const QString log = firstInstanceLog();
    EXPECT_TRUE(log.contains("Received command from command line client instance of Quintaro")) << qPrintable(log);
    EXPECT_TRUE(log.contains("Handling unix signal 15")) << qPrintable(log);
    // The project is reopened next time, as the user left it.
    EXPECT_EQ(preferences().value("lastOpenedProjects").toStringList(), QStringList{studio});
}

// A start and a request leave standard error to what a user should read:
// the lines for developers (timings, the program's own choices, requests
// as they pass) show only when the logging rules turn them on.
TEST_F(Program, DeveloperLinesShowOnlyWhenTurnedOn)
{
    const QString studio = writeProject("Studio", {{"Main"}, {{"Tools", "Run"}}});
    const char *const developerLines[] = {"NB: platform backend:", "Loading project:", "Total load time:",
                                          "Received command from command line client instance",
                                          "...Sending return message...", "Handling unix signal",
                                          "[Macro execution] Executing macro:",
                                          "[Macro execution] Macro ended and cleaned up"};
    for (const bool turnedOn : {false, true}) {
        SCOPED_TRACE(turnedOn ? "turned on" : "by default");
        if (turnedOn)
            environment.insert("QT_LOGGING_RULES", "quintaro.developer.debug=true");
        startFirstInstance({studio});
        EXPECT_EQ(run({"-t", "Main"}).exitCode, 0);
        EXPECT_EQ(run({"-m", "Tools/Run", "-w"}).exitCode, 0);
        first.terminate();
        ASSERT_TRUE(first.waitForFinished(20000));
        const QString log = firstInstanceLog();
        for (const char *line : developerLines)
            EXPECT_EQ(log.contains(QLatin1String(line)), turnedOn) << line << "\n" << qPrintable(log);
    }
}

TEST_F(Program, TheLauncherEntryOpensItsFilesInTheRunningOrTheFirstInstance)
{
    const QString studio = writeProject("Studio", {{"Main"}});
    const QString live = writeProject("Live", {{"Solo"}});
    const auto listed = [this] { return QJsonDocument::fromJson(run({"--list-menus"}).out).object(); };

    // A first start through the launcher starts as usual, then opens them.
    startFirstInstance({studio}, {"--launcher", live});
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed().contains(live); }, 60000)) << qPrintable(firstInstanceLog());
    EXPECT_TRUE(listed().contains(studio));
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(60000));

    // While it runs, a relative path is made absolute by the new start,
    // whose folder the running instance does not know.
    const QString later = writeProject("Later", {{"Other"}});
    startFirstInstance();
    QProcess launcher;
    launcher.setProcessEnvironment(environment);
    launcher.setWorkingDirectory(QFileInfo(later).path());
    launcher.start(QUINTARO_PROGRAM, {"--launcher", QFileInfo(later).fileName()});
    ASSERT_TRUE(launcher.waitForFinished(30000));
    EXPECT_EQ(launcher.exitCode(), 0) << launcher.readAllStandardError().constData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed().contains(later); }, 60000)) << qPrintable(firstInstanceLog());
    EXPECT_EQ(run({"--launcher"}).exitCode, 0);
    // A bare start from a shell still does nothing.
    const Result bare = run({});
    EXPECT_EQ(bare.exitCode, 1);
    EXPECT_TRUE(bare.err.contains("No options specified")) << bare.err.constData();
}

// A waited macro cancelled by another invocation ends its request with 2.
// Where its instance ends before it answered (it crashed, or was killed), no
// instance runs any more, and the request says so.
TEST_F(Program, AWaitedMacroEndsWithTwoWhenCancelledAndSaysWhenItsInstanceEnded)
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
    // The instance tells when the run has started; the request says only
    // what a user reads.
    const QProcessEnvironment quiet = environment;
    environment.insert("QT_LOGGING_RULES", "quintaro.developer.debug=true");
    startFirstInstance({path});
    struct Case { const char *name; bool instanceEnds; int exitCode; QByteArray err; };
    // The instance that ends comes last.
    const Case cases[] = {
        {"cancelled", false, 2, ""},
        {"the instance ended", true, 1, "Quintaro ended before it answered.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int runs = firstInstanceLog().count("[Macro execution] Executing macro:");
        QProcess waiting;
        waiting.setProcessEnvironment(quiet);
        waiting.start(QUINTARO_PROGRAM, {"-m", "Long", "-w"});
        ASSERT_TRUE(waiting.waitForStarted(60000));
        // The waiting client is acknowledged once the run has started.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return firstInstanceLog().count("[Macro execution] Executing macro:") > runs; }, 60000));
        if (c.instanceEnds) {
            first.kill();
            ASSERT_TRUE(first.waitForFinished(60000));
        } else {
            EXPECT_EQ(run({"-x"}).exitCode, 0);
        }
        ASSERT_TRUE(waiting.state() == QProcess::NotRunning || waiting.waitForFinished(60000));
        // A pause of a minute cannot end by itself here: only the cancel, or
        // the instance's end, ends it.
        EXPECT_EQ(waiting.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(waiting.exitCode(), c.exitCode);
        EXPECT_EQ(waiting.readAllStandardError(), c.err);
    }
}

TEST_F(Program, OfTwoStartsAtOnceOnlyOneBecomesTheApplication)
{
    QProcess a;
    QProcess b;
    for (QProcess *process : {&a, &b}) {
        process->setProcessEnvironment(environment);
        process->start(QUINTARO_PROGRAM, QStringList());
    }
    ASSERT_TRUE(a.waitForStarted(60000) && b.waitForStarted(60000));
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
    ASSERT_TRUE(application->waitForFinished(60000));
    EXPECT_EQ(application->exitCode(), 0);
}

TEST_F(Program, AFloodOfFailingRequestsShowsOneBoxAtATimeAndStaysAnswerable)
{
    const QString studio = writeProject("Studio", {{"Main"}});
    // Tells the boxes that are not shown.
    environment.insert("QT_LOGGING_RULES", "quintaro.developer.debug=true");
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
    ASSERT_TRUE(request(failing(0)).startsWith("fail"));
    const qint64 before = residentKilobytes();
    ASSERT_GT(before, 0);

    const int requests = 3000;
    int sent = 1;
    int failed = 0;
    // Boxes that nest slow every request down, and a loaded machine more:
    // the flood has a time of its own, and what it sent counts.
    QElapsedTimer flood;
    flood.start();
    for (; sent < requests && first.state() == QProcess::Running && flood.elapsed() < 120000; ++sent) {
        failed += request(failing(sent)).startsWith("fail");
        // Its log is read on the way, so that it never waits for a full pipe.
        if (sent % 50 == 0) {
            QCoreApplication::processEvents();
            firstInstanceLog();
        }
    }
    ASSERT_EQ(first.state(), QProcess::Running) << qPrintable(firstInstanceLog());
    ASSERT_GT(sent, 10 * CommandLineArgumentsManager::maximumWaitingErrors);
    EXPECT_EQ(failed, sent - 1);

    // Answered still; only a hang outlasts the request's own waits.
    EXPECT_TRUE(request(listMenus).startsWith("json:"));
    const Result menus = run({"--list-menus"});
    EXPECT_EQ(menus.exitCode, 0);
    EXPECT_TRUE(QJsonDocument::fromJson(menus.out).object().contains(studio)) << menus.out.constData();
    const qint64 grown = residentKilobytes() - before;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory back (256 MB) before it reuses it.
    const qint64 allowedKB = (100 + 256) * 1024;
#else
    const qint64 allowedKB = 100 * 1024;
#endif
    EXPECT_LT(grown, allowedKB) << grown << " kB";
    // One box shows, a bounded number wait, and the rest are logged.
    const auto dropped = [this] {
        return firstInstanceLog().count("Warning: too many error messages wait to be shown; not shown:");
    };
    const int waiting = CommandLineArgumentsManager::maximumWaitingErrors;
    EXPECT_TRUE(QTest::qWaitFor([&] { return dropped() >= sent - 1 - waiting - 1; }, 60000)) << dropped();
    EXPECT_LE(dropped(), sent - 1 - waiting);

    // A box that shows does not keep the program from ending in order.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0);
}

// A JACK server that takes the MIDI start's connection and never answers
// keeps the start waiting, and nothing else: quitting does not wait for it.
TEST_F(Program, QuittingWhileTheMIDIStartWaitsForASilentServerEnds)
{
    // Holding the test programs' turn with JACK, so that the program's JACK
    // client meets no other test program's JACK.
    SilentJackServer silent;
    QString error;
    ASSERT_TRUE(silent.start(&error)) << qPrintable(error);
    environment.insert(QStringLiteral("JACK_DEFAULT_SERVER"), silent.name());
    startFirstInstance();
    ASSERT_TRUE(silent.waitForClient(1, 60000)) << qPrintable(firstInstanceLog());

    QElapsedTimer quitting;
    quitting.start();
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(60000)) << qPrintable(firstInstanceLog());
    // Before the 10 s that the teardown once waited for the start, however
    // busy the machine.
    EXPECT_LT(quitting.elapsed(), 9000);
    EXPECT_FALSE(silent.hasHungUp());
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << qPrintable(firstInstanceLog());
}

// A plain start that meets another start holding the single-instance lock for
// a moment (one that only prints the version, or a request refused for want
// of an instance) waits for it to end and becomes the instance: it never ends
// because another process was starting at the same moment.
TEST_F(Program, APlainStartBesideAStartThatEndsBecomesTheInstance)
{
    const QString socketName = QtLocalPeer::socketNameForIdentifier(quintaroApplicationIdentifier);
    // Each holds the lock for a few milliseconds only: several of them just
    // before the plain start, and many rounds.
    const QStringList others[] = {{"--version"}, {"--list-menus"}, {"--version"}};
    const int rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(QStringLiteral("round %1").arg(round).toStdString());
        // A home and a private folder of the round's own.
        const QString roundHome = home.filePath(QStringLiteral("round-%1").arg(round));
        const QString roundRuntime = sockets.filePath(QStringLiteral("round-%1").arg(round));
        ASSERT_TRUE(QDir().mkpath(roundRuntime));
        ASSERT_EQ(::chmod(QFile::encodeName(roundRuntime).constData(), 0700), 0);
        QProcessEnvironment roundEnvironment = environment;
        roundEnvironment.insert("HOME", roundHome);
        roundEnvironment.insert("XDG_RUNTIME_DIR", roundRuntime);
        roundEnvironment.insert("XDG_CONFIG_HOME", roundHome + "/.config");
        std::vector<std::unique_ptr<QProcess>> ending;
        for (const QStringList &arguments : others) {
            ending.push_back(std::make_unique<QProcess>());
            ending.back()->setProcessEnvironment(roundEnvironment);
            ending.back()->start(QUINTARO_PROGRAM, arguments);
        }
        QProcess plain;
        plain.setProcessEnvironment(roundEnvironment);
        plain.start(QUINTARO_PROGRAM, QStringList());
        ASSERT_TRUE(plain.waitForStarted(60000));
        // A request may wait for an instance to listen, for one still
        // starting to acknowledge it, and for its reply, half a minute each,
        // before it gives up.
        for (const auto &process : ending)
            ASSERT_TRUE(process->state() == QProcess::NotRunning || process->waitForFinished(180000));
        const QString socket = roundRuntime + "/quintaro/" + socketName;
        ASSERT_TRUE(QTest::qWaitFor([&] { return plain.state() == QProcess::NotRunning || QFileInfo::exists(socket); },
                                    60000));
        EXPECT_EQ(plain.state(), QProcess::Running) << plain.readAllStandardError().constData();
        plain.kill();
        plain.waitForFinished(10000);
    }
}

// A request that finds the lock taken, and the lock let go a moment later,
// is checked for a later start and stays one: it waits for the lock and, as
// a first start may not list menus, ends saying so. It never runs as the
// application with a command line that only a request may give.
TEST_F(Program, ARequestWhoseLockHolderEndsAtOnceNeverBecomesTheApplication)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime must come first in a program's preloaded libraries";
#endif
    const QString lockPath =
        runtime + "/quintaro/" + QtLocalPeer::socketNameForIdentifier(quintaroApplicationIdentifier) + "-lockfile";
    auto holder = std::make_unique<QtLP_Private::QtLockedFile>(lockPath);
    ASSERT_TRUE(holder->open(QIODevice::ReadWrite));
    ASSERT_TRUE(holder->lock(QtLP_Private::QtLockedFile::WriteLock, false));
    // The program waits right after its first try for the lock, until told.
    QTemporaryDir pause;
    QProcess request;
    ASSERT_TRUE(startRequestPausedAtTheLock(request, environment, pause));
    holder.reset();
    ASSERT_TRUE(QFile(pause.filePath("go")).open(QIODevice::WriteOnly));
    // Only a hang, or a start that runs as the application, takes so long.
    const bool ended = request.waitForFinished(60000);
    if (!ended)
        request.kill();
    ASSERT_TRUE(ended) << request.readAllStandardError().constData();
    EXPECT_EQ(request.exitCode(), 1);
    EXPECT_TRUE(request.readAllStandardError().split('\n').contains("--list-menus requires there to be a running "
                                                                      "instance of Quintaro"));
}

// Requests that meet an instance which listens but is still starting (its
// event loop does not run yet, so nothing acknowledges them) wait for it
// beyond the 5 s in which a running instance acknowledges, and are answered
// once it runs.
TEST_F(Program, RequestsRacingAStartingInstanceWaitForIt)
{
    const QString folder = runtime + "/quintaro";
    const QString socket = folder + '/' + QtLocalPeer::socketNameForIdentifier(quintaroApplicationIdentifier);
    const auto isSocket = [&socket] {
        struct stat status = {};
        return ::lstat(QFile::encodeName(socket).constData(), &status) == 0 && S_ISSOCK(status.st_mode);
    };
    // Stopped as soon as it listens, while it starts; a start that ran its
    // event loop before that is made again.
    bool stoppedWhileStarting = false;
    for (int round = 0; round < 10 && !stoppedWhileStarting; ++round) {
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished(60000);
        }
        QFile::remove(socket);
        first.setProcessEnvironment(environment);
        first.start(QUINTARO_PROGRAM, QStringList());
        ASSERT_TRUE(first.waitForStarted(60000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return isSocket() || first.state() == QProcess::NotRunning; }, 60000));
        ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().constData();
        ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);
        QFile lock(socket + "-lockfile");
        ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
        stoppedWhileStarting = lock.readAll().contains(" starting");
    }
    ASSERT_TRUE(stoppedWhileStarting);

    // The requests are in the instance's queue of connections ...
    const int requests = 6;
    std::vector<std::unique_ptr<QProcess>> clients;
    for (int i = 0; i < requests; ++i) {
        clients.push_back(std::make_unique<QProcess>());
        clients.back()->setProcessEnvironment(environment);
        clients.back()->start(QUINTARO_PROGRAM, {"--list-menus"});
    }
    const auto connections = [&folder] {
        QFile table("/proc/net/unix");
        if (!table.open(QIODevice::ReadOnly))
            return -1;
        // The listening socket and each connection that waits to be taken,
        // by the name under which the socket was made in the private folder.
        return table.readAll().count(" " + QFile::encodeName(folder) + '/') - 1;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return connections() >= requests; }, 60000)) << connections();
    // ... and the instance stays slow for longer than a running one may take
    // to acknowledge them.
    QTest::qWait(6000);
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGCONT), 0);
    for (const auto &client : clients) {
        ASSERT_TRUE(client->state() == QProcess::NotRunning || client->waitForFinished(60000));
        EXPECT_EQ(client->exitCode(), 0) << client->readAllStandardError().constData();
        EXPECT_TRUE(QJsonDocument::fromJson(client->readAllStandardOutput()).isObject());
    }
}

// An instance that holds the lock and cannot be reached (its socket gone,
// here, as a cleaner of the runtime folder takes it): a start says so and
// names it, whether it has a request or not.
TEST_F(Program, AStartBesideALockHolderThatDoesNotAnswerSaysSo)
{
    startFirstInstance();
    const QString socket =
        runtime + "/quintaro/" + QtLocalPeer::socketNameForIdentifier(quintaroApplicationIdentifier);
    // Once its event loop runs, so that it is no longer starting.
    ASSERT_TRUE(request(QJsonArray{QJsonObject{{"command", "listMenus"}}}).startsWith("json:"));
    ASSERT_TRUE(QFile::remove(socket));
    const QByteArray line = QStringLiteral("Another Quintaro (process %1) holds the lock but does not answer.\n")
                                .arg(first.processId())
                                .toUtf8();
    for (const QStringList &arguments : {QStringList(), QStringList{"--list-menus"}, QStringList{"-t", "Main"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QElapsedTimer took;
        took.start();
        const Result result = run(arguments);
        // At once: the instance runs, so it is not waited for as a start.
        EXPECT_LT(took.elapsed(), QtLocalPeer::instanceStartTimeoutMs / 3);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, line);
    }
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A start held (as Ctrl+Z holds it, or a frozen session) and let go with a
// terminating signal waiting, at any moment of the start: before the
// signals are handled, while they wait for the start-up to finish, inside
// the driver library's start-up (which turns the event loop), and held so
// long that the services, the driver's among them, start before the event
// loop's first pass. It ends, and the next start becomes the instance.
TEST_F(Program, ATerminatingSignalAtAnyMomentOfTheStartEndsIt)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime must come first in a program's preloaded libraries";
#endif
    const QString studio = writeProject("Studio", {{"Main"}});
    preferences().setValue("lastOpenedProjects", QStringList{studio});
    // A launcher file that is refused: its box shows while the driver
    // library's start-up turns the event loop.
    const QString refused = home.filePath("refused.qnmacro");
    {
        QFile file(refused);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("[General]\nname=nothing\n") > 0);
    }
    struct Case { const char *name; const char *moment; int heldMs; QStringList arguments; };
    const Case cases[] = {
        {"the lock just taken", "lock", 0, {}},
        {"about to listen", "listen", 0, {}},
        {"the signals just handled", "signals", 0, {}},
        {"the signals handled, past the services' time", "signals",
         CoreApplicationManager::servicesWithoutWindowMs + 500, {}},
        {"in the driver library's start-up", "driver", 0, {}},
        {"in the driver library's start-up, with a box about a launcher file", "driver", 0,
         {"--launcher", refused}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess start;
        ASSERT_TRUE(startHeld(start, environment, c.moment, c.arguments)) << start.readAllStandardError().constData();
        const pid_t pid = pid_t(start.processId());
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        // The hold's length is the case: a start suspended for a while.
        if (c.heldMs > 0)
            QTest::qWait(c.heldMs);
        ASSERT_EQ(::kill(pid, SIGCONT), 0);
        const bool ended = start.waitForFinished(hangTimeoutMs);
        if (!ended) {
            start.kill();
            start.waitForFinished(hangTimeoutMs);
        }
        EXPECT_TRUE(ended) << "the start hangs: " << start.readAllStandardError().constData();
        // The lock is free: the next start is the instance and answers.
        startFirstInstance({studio});
        const Result menus = run({"--list-menus"});
        EXPECT_EQ(menus.exitCode, 0) << menus.err.constData();
        EXPECT_TRUE(QJsonDocument::fromJson(menus.out).object().contains(studio)) << menus.out.constData();
        // Ended in order, so that the next round's start meets no socket.
        first.terminate();
        ASSERT_TRUE(first.waitForFinished(hangTimeoutMs));
    }
}

// An instance that crashed left its socket file; the next one has the lock
// and starts. A request meanwhile meets the old file, where nobody listens:
// it waits for the instance to listen in its place and is answered, rather
// than being told at once that the instance does not answer. Where the
// starting instance ends instead (it crashes too), no instance runs, and the
// request says so.
TEST_F(Program, ARequestBesideAStartingInstanceWaitsPastASocketFileLeftBehind)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime must come first in a program's preloaded libraries";
#endif
    const QString studio = writeProject("Studio", {{"Main"}});
    preferences().setValue("lastOpenedProjects", QStringList{studio});
    const QString socket = runtime + "/quintaro/" + QtLocalPeer::socketNameForIdentifier(quintaroApplicationIdentifier);
    for (const bool instanceEnds : {true, false}) {
        SCOPED_TRACE(instanceEnds ? "the instance ends" : "the instance goes on");
        QFile::remove(socket);
        ASSERT_TRUE(leaveSocketFile(socket));
        // Held with the lock taken, before it listens.
        ASSERT_TRUE(startHeld(first, environment, "listen")) << first.readAllStandardError().constData();
        QTemporaryDir marks;
        ASSERT_TRUE(marks.isValid());
        QProcess request;
        request.setProcessEnvironment(withHoldPoint(environment, "QUINTARO_TEST_REFUSED", marks.path()));
        request.start(QUINTARO_PROGRAM, {"--list-menus"});
        ASSERT_TRUE(request.waitForStarted(hangTimeoutMs));
        // The old file refuses the request's connections, more often than a
        // request tries a running instance that does not answer.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return request.state() == QProcess::NotRunning || QFileInfo(marks.filePath("refused")).size() > 2;
        }, hangTimeoutMs));
        if (instanceEnds) {
            first.kill();
            ASSERT_TRUE(first.waitForFinished(hangTimeoutMs));
        } else {
            ASSERT_EQ(::kill(pid_t(first.processId()), SIGCONT), 0);
        }
        ASSERT_TRUE(request.state() == QProcess::NotRunning || request.waitForFinished(hangTimeoutMs));
        if (instanceEnds) {
            EXPECT_EQ(request.exitCode(), 1);
            EXPECT_EQ(request.readAllStandardError(), "Quintaro is not running.\n");
        } else {
            EXPECT_EQ(request.exitCode(), 0) << request.readAllStandardError().constData();
            EXPECT_TRUE(QJsonDocument::fromJson(request.readAllStandardOutput()).object().contains(studio));
        }
    }
}

// A start stopped before it listens (as Ctrl+Z stops it, or a frozen
// session) holds the lock as an instance that is starting: a request beside
// it waits for it as long as a start may take, once, and says that it is
// still starting.
TEST_F(Program, ARequestBesideAStartStoppedBeforeItListensWaitsOneStartTime)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime must come first in a program's preloaded libraries";
#endif
    ASSERT_TRUE(startHeld(first, environment, "listen")) << first.readAllStandardError().constData();
    // The request waits at its first try of the lock until told, so that its
    // wait is measured from there, however long it took to load.
    QTemporaryDir pause;
    QProcess request;
    ASSERT_TRUE(startRequestPausedAtTheLock(request, environment, pause));
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(QFile(pause.filePath("go")).open(QIODevice::WriteOnly));
    // Only a hang outlasts this.
    const bool ended = request.waitForFinished(3 * QtLocalPeer::instanceStartTimeoutMs);
    const qint64 took = waited.elapsed();
    if (!ended)
        request.kill();
    ASSERT_TRUE(ended) << "the request still waited after three times the time that a start may take";
    EXPECT_EQ(request.exitCode(), 1);
    EXPECT_EQ(request.readAllStandardError(), "Quintaro is still starting; try again.\n");
    EXPECT_GE(took, QtLocalPeer::instanceStartTimeoutMs);
    // Twice that time is a second wait after the first.
    EXPECT_LT(took, QtLocalPeer::instanceStartTimeoutMs * 3 / 2);
}

// Where the runtime folder is too long for the socket's path (107 bytes),
// the instance listens in its folder in the temporary folder, where every
// later start finds it.
TEST_F(Program, ARuntimeFolderTooLongForTheSocketGivesWayToTheTemporaryFolder)
{
    const QString studio = writeProject("Studio", {{"Main"}});
    preferences().setValue("lastOpenedProjects", QStringList{studio});
    const QString longRuntime = sockets.filePath(QString(120, 'r'));
    ASSERT_TRUE(QDir().mkpath(longRuntime));
    ASSERT_EQ(::chmod(QFile::encodeName(longRuntime).constData(), 0700), 0);
    environment.insert("XDG_RUNTIME_DIR", longRuntime);
    const QString socket = temporary + QStringLiteral("/quintaro-%1/").arg(qulonglong(::getuid()))
        + QtLocalPeer::socketNameForIdentifier(quintaroApplicationIdentifier);
    first.setProcessEnvironment(environment);
    first.start(QUINTARO_PROGRAM, QStringList());
    ASSERT_TRUE(first.waitForStarted(hangTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket) || first.state() == QProcess::NotRunning; },
                                hangTimeoutMs));
    ASSERT_TRUE(QFileInfo::exists(socket)) << qPrintable(firstInstanceLog());
    const Result menus = run({"--list-menus"});
    EXPECT_EQ(menus.exitCode, 0) << menus.err.constData();
    EXPECT_TRUE(QJsonDocument::fromJson(menus.out).object().contains(studio)) << menus.out.constData();
    EXPECT_FALSE(firstInstanceLog().contains("listen on local socket failed")) << qPrintable(firstLog);
}

// The single-instance lock file cannot be made: another user's file has its
// name, or the file system has no inode left. Every start but help and
// version says so once, where and why, and ends with 1.
TEST_F(Program, ALockFileThatCannotBeMadeIsNamedWithItsReason)
{
    const QString lockName = QtLocalPeer::socketNameForIdentifier(quintaroApplicationIdentifier) + "-lockfile";
    const auto refusals = [](const std::function<Result(const QStringList &)> &start, const QString &lockFile,
                             const QString &reason) {
        const QString named = "the lock file \"" + lockFile + "\" cannot be made: " + reason;
        const QString expected = "Quintaro cannot start: " + named + ".\n";
        QString found;
        for (const QStringList &arguments : {QStringList(), QStringList{"--list-menus"}, QStringList{"-t", "Main"}}) {
            const Result result = start(arguments);
            const QString err = QString::fromLocal8Bit(result.err);
            // Told once.
            if (result.exitCode != 1 || !err.contains(expected) || err.count(named) != 1
                || err.contains("No options specified") || err.contains("QtLockedFile"))
                found += arguments.join(' ') + QStringLiteral(" ended with %1: ").arg(result.exitCode) + err;
        }
        return found;
    };

    // A file system with no inode left for the lock file; nothing outside
    // this test's own process sees it.
    const QString folder = runtime + "/quintaro";
    const SmallFileSystemRun full = runOnSmallFileSystem(runtime, 64, [&] {
        if (::mount("tmpfs", QFile::encodeName(runtime).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=64k,nr_inodes=2,mode=0700")
            != 0)
            return smallfilesystem::systemError("cannot mount a tmpfs without inodes");
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
            return smallfilesystem::systemError("mkdir");
        return refusals([this](const QStringList &arguments) { return runForked(environment, arguments); },
                        folder + '/' + lockName, "No space left on device");
    });
    if (!full.mounted)
        GTEST_SKIP() << qPrintable(full.text);
    EXPECT_TRUE(full.text.isEmpty()) << qPrintable(full.text);

    // Only root can give a file to another user and start the program as one.
    if (::geteuid() != 0)
        return;
    const uid_t other = 65534;
    QTemporaryDir others{QLatin1String(socketFolderTemplate)};
    ASSERT_TRUE(others.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(others.path()).constData(), 0755), 0);
    const QString otherRuntime = others.filePath("runtime");
    const QString otherFolder = otherRuntime + "/quintaro";
    ASSERT_TRUE(QDir().mkpath(otherFolder));
    for (const QString &path : {otherRuntime, otherFolder}) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0700), 0);
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), other, other), 0);
    }
    // The lock file as the other user's start names it, made by this one.
    QString otherLockName = lockName;
    otherLockName.replace(QStringLiteral("-%1-lockfile").arg(qulonglong(::getuid()), 0, 16),
                          QStringLiteral("-%1-lockfile").arg(qulonglong(other), 0, 16));
    const QString taken = otherFolder + '/' + otherLockName;
    ASSERT_TRUE(QFile(taken).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::setPermissions(taken, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QProcessEnvironment otherEnvironment = environment;
    otherEnvironment.insert("HOME", others.path());
    otherEnvironment.insert("XDG_RUNTIME_DIR", otherRuntime);
    const auto startAsOther = [&](const QStringList &arguments) {
        QProcess process;
        process.setProcessEnvironment(otherEnvironment);
        process.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", QUINTARO_PROGRAM}
                                     + arguments);
        Result result;
        if (process.waitForFinished(60000))
            result.exitCode = process.exitCode();
        result.err = process.readAllStandardError();
        return result;
    };
    const QString found = refusals(startAsOther, taken, "Permission denied");
    EXPECT_TRUE(found.isEmpty()) << qPrintable(found);
}

// A big macro file run with -f never keeps the program from answering: a
// request meanwhile is answered within a time that only a freeze reaches,
// memory grows by a small multiple of the file at most, the instance says
// what it has to say of the file in a few lines, and what cannot be run is
// refused with the reason: a macro of more actions than a run holds
// (however its keys, comments, quotes and line ends are spelled, whatever
// indexes beyond a list it holds), text that does not read as a macro file
// (a byte-order mark before its first section, a "#" line), a message
// longer than a box shows. Numbers are written as the program's locale
// writes them.
TEST_F(Program, ABigMacroFileKeepsTheProgramAnswering)
{
    const QString studio = writeProject("Studio", {{"Main"}});
    startFirstInstance({studio});
    const QJsonArray listMenus{QJsonObject{{"command", "listMenus"}}};
    ASSERT_TRUE(request(listMenus).startsWith("json:"));
    // Signed as the program signs its files, its lines ended as `lineEnd`
    // says; the actions under a section line of their own, or none.
    const auto signedMacro = [this](const char *name, const QByteArray &actions,
                                    const QByteArray &section = "\n[actions]\n", const QByteArray &start = {},
                                    const QByteArray &lineEnd = "\n") {
        QByteArray text = start + "[General]\ninfo=\nname=" + QByteArray(name) + "\n" + section + actions;
        appendSourceHashToData(text);
        appendChecksumToData(text);
        // The checksum takes a line's end without its carriage return.
        text.replace("\n", lineEnd);
        const QString path = home.filePath(QLatin1String(name) + QStringLiteral(".qnmacro"));
        EXPECT_EQ(writeWholeFile(path, text), NoError);
        return path;
    };
    // Keys of the actions in their own section, or with the section's
    // name in front; numbered from `first`, each line with `note` after its
    // value, and `extra` (a line's text after the index) after each action.
    const auto comments = [](const QByteArray &prefix, int commentCount = 300000, int first = 0,
                             const QByteArray &note = {}, const QByteArray &extra = {}) {
        QByteArray text;
        for (int i = first; i < first + commentCount; ++i) {
            const QByteArray index = prefix + QByteArray::number(i);
            text += index + "\\failureAction=0" + note + "\n" + index + "\\name=comment" + note + "\n" + index
                + "\\options\\text=Comment " + QByteArray::number(i) + note + "\n";
            if (!extra.isEmpty())
                text += index + "\\" + extra + "\n";
        }
        return text;
    };
    const QLocale locale = QLocale::system();
    const QByteArray tooMany = QStringLiteral("could not open the macro: The macro has more than %1 actions: Quintaro "
                                              "runs macros of at most %1.\n")
                                   .arg(locale.toString(100000))
                                   .toLocal8Bit();
    const QByteArray notAMacroFile = "could not open the macro: The file's format is invalid. The file may be "
                                     "corrupted.\n";
    const QByteArray message = "0\\failureAction=0\n0\\name=messageBox\n0\\options\\text="
        + QByteArray(1 << 20, 'm') + "\n";
    const struct
    {
        QString file;
        QByteArray failure;
    } cases[] = {
        {signedMacro("Comments", comments("")), tooMany},
        // The same keys, as the reader reads them, in other spellings.
        {signedMacro("Comments in General", comments("actions\\"), ""), tooMany},
        {signedMacro("Comments in an escaped section", comments(""), "\n[%61ctions]\n"), tooMany},
        {signedMacro("Comments in a section escaped by the store", comments(""), "\n[%40QNesc_actions]\n"),
         tooMany},
        {signedMacro("A million comments with the line ends of another system", comments("", 1000000),
                     "\n[actions]\n", {}, "\r\n"),
         tooMany},
        {signedMacro("A million comments after a byte-order mark", comments("", 1000000), "\n[actions]\n",
                     "\xEF\xBB\xBF"),
         notAMacroFile},
        {signedMacro("A million comments and a note", comments("", 1000000), "\n[actions]\n# a note\n"),
         notAMacroFile},
        {signedMacro("A million comments after a byte-order mark and a key", comments("", 1000000), "\n[actions]\n",
                     "\xEF\xBB\xBF" "note=\n"),
         tooMany},
        {signedMacro("A million comments indented by tabs",
                     [&] {
                         QByteArray text = comments("", 1000000).replace('=', "\t=\t").replace("\n", "\n\t");
                         text.chop(1);
                         return "\t" + text;
                     }(),
                     "\n\t[actions]\t\n"),
         tooMany},
        {signedMacro("A million comments whose lines end in carriage returns alone",
                     [&] {
                         QByteArray text = comments("", 1000000).replace('\n', '\r');
                         text.back() = '\n';
                         return text;
                     }(),
                     "\r[actions]\r"),
         tooMany},
        // Spellings that only QSettings read before, which took many times
        // the file.
        {signedMacro("A million comments with a note after each line", comments("", 1000000, 0, " ; a note")),
         tooMany},
        {signedMacro("A million comments with a key outside ASCII each", comments("", 1000000, 0, {}, "caf\xe9=1")),
         tooMany},
        {signedMacro("A million comments in quotes with a key given twice each",
                     comments("", 1000000, 0, {}, "name=\"comment\"")),
         tooMany},
        // Indexes that no list holds come first: once a warning each.
        {signedMacro("Comments numbered above a million", comments("", 300000, 1000000) + comments("", 100001)),
         tooMany},
        {signedMacro("Message", message),
         QStringLiteral("the macro failed: The message is too long to show: %1 characters, where a message box "
                        "shows at most %2.\n")
             .arg(locale.toString(1 << 20), locale.toString(10000))
             .toLocal8Bit()},
    };
#if defined(__SANITIZE_ADDRESS__)
    const int multiple = 16;
#else
    const int multiple = 8;
#endif
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(QFileInfo(c.file).fileName()));
        const qint64 fileKB = QFileInfo(c.file).size() / 1024;
        // The services that start a second after the start take some
        // megabytes once: a run they fall into is run again. Each run counts
        // from before the first, so that what a run kept (memory a parse
        // left to the process) counts in the next.
        const qint64 before = residentKilobytes();
        QString grown;
        for (int round = 0; round < 3; ++round) {
            // The peak from here on.
            QFile clearRefs(QStringLiteral("/proc/%1/clear_refs").arg(first.processId()));
            ASSERT_TRUE(clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1);
            clearRefs.close();
            const int linesBefore = firstInstanceLog().count(QLatin1Char('\n'));
            QProcess run;
            run.setProcessEnvironment(environment);
            run.start(QUINTARO_PROGRAM, {"-f", c.file, "-w", "-s"});
            ASSERT_TRUE(run.waitForStarted(60000));
            int asked = 0;
            qint64 slowestMs = 0;
            do {
                QElapsedTimer answer;
                answer.start();
                // Once is enough to tell that it stopped answering.
                ASSERT_TRUE(answered(request(listMenus)));
                slowestMs = qMax(slowestMs, answer.elapsed());
                ++asked;
            } while (!run.waitForFinished(0) && asked < 100000);
            // A freeze of the main thread takes longer than a busy machine
            // ever keeps a request.
            EXPECT_LT(slowestMs, 10000);
            ASSERT_TRUE(run.state() == QProcess::NotRunning || run.waitForFinished(60000));
            EXPECT_EQ(run.exitCode(), 1);
            const QByteArray err = run.readAllStandardError();
            EXPECT_TRUE(err.endsWith(c.failure)) << err.constData();
            // What the instance says of the file, it says once.
            const QString said = firstInstanceLog();
            EXPECT_LE(said.count(QLatin1Char('\n')) - linesBefore, 3) << qPrintable(said.right(2000));
            QFile status(QStringLiteral("/proc/%1/status").arg(first.processId()));
            ASSERT_TRUE(status.open(QIODevice::ReadOnly));
            qint64 peak = 0;
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("VmHWM:"))
                    peak = line.mid(6).trimmed().split(' ').value(0).toLongLong();
            }
            if (peak - before < multiple * fileKB) {
                grown.clear();
                break;
            }
            grown += QStringLiteral("%1 kB at the peak, %2 kB before; ").arg(peak).arg(before);
        }
        EXPECT_TRUE(grown.isEmpty()) << qPrintable(grown) << "the file has " << fileKB << " kB";
    }
}

// A big macro file sent again and again, refused once it has been read or
// run, leaves the instance's memory as it was after the first time: what a
// request read is gone once the request has been answered.
TEST_F(Program, ABigMacroFileSentAgainAndAgainLeavesTheMemoryAsItWas)
{
    const QString studio = writeProject("Studio", {{"Main"}});
    startFirstInstance({studio});
    const QJsonArray listMenus{QJsonObject{{"command", "listMenus"}}};
    ASSERT_TRUE(answered(request(listMenus)));
    const struct
    {
        const char *name;
        QString file;
        int exitCode;
    } cases[] = {
        {"refused", writeBigMacroFile("Refused", QByteArray(200, 'm'), "\n", "noSuchKind"), 1},
        {"run", writeBigMacroFile("Run", QByteArray(5 << 20, 'm'), "\n", "comment", 4), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 fileKB = QFileInfo(c.file).size() / 1024;
        const int requests = 5;
        qint64 afterFirst = 0;
        for (int i = 0; i < requests; ++i) {
            const Result result = run({"-f", c.file, "-w", "-s"});
            ASSERT_EQ(result.exitCode, c.exitCode) << result.err.constData();
            // Answered once the event loop has had its turn after the answer.
            ASSERT_TRUE(answered(request(listMenus)));
            if (i == 0)
                afterFirst = residentKilobytes();
        }
        // A request that kept what it read grew it by several files each.
        EXPECT_LT(residentKilobytes() - afterFirst, (requests - 1) * fileKB / 2)
            << "after the first of " << requests << " requests of a file of " << fileKB << " kB";
    }
}

// A request whose reading runs out of memory (the instance's address space
// limited as `ulimit -v` limits it, with room for the file but not for what
// is read from it) fails with its line, and the instance goes on answering.
TEST_F(Program, AReadThatRunsOutOfMemoryFailsAndTheProgramGoesOn)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer reserves more address space than the limit leaves";
#endif
    const QString studio = writeProject("Studio", {{"Main"}});
    startFirstInstance({studio});
    const QJsonArray listMenus{QJsonObject{{"command", "listMenus"}}};
    ASSERT_TRUE(answered(request(listMenus)));
    const QString file = writeBigMacroFile("Big", QByteArray(600, 'b'));
    const qint64 fileBytes = QFileInfo(file).size();
    const pid_t pid = pid_t(first.processId());
    qint64 addressSpace = 0;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            addressSpace = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    ASSERT_GT(addressSpace, 0);
    rlimit before{};
    ASSERT_EQ(::prlimit(pid, RLIMIT_AS, nullptr, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = rlim_t(addressSpace + 2 * fileBytes);
    ASSERT_EQ(::prlimit(pid, RLIMIT_AS, &limited, nullptr), 0);

    const Result result = run({"-f", file, "-w", "-s"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.endsWith("could not open the macro: There is not enough memory to read the file.\n"))
        << result.err.constData();
    // Still within the limit, what the read took is free again.
    ASSERT_TRUE(answered(request(listMenus)));
    EXPECT_EQ(firstInstanceLog().count("Error: there was not enough memory to read the macro file"), 1)
        << qPrintable(firstLog);
    ASSERT_EQ(::prlimit(pid, RLIMIT_AS, &before, nullptr), 0);
    const QString small = home.filePath("Small.qnmacro");
    {
        QByteArray bytes = "[General]\ninfo=\nname=Small\n\n[actions]\n0\\failureAction=0\n0\\name=comment\n"
                           "0\\options\\text=hello\n";
        appendSourceHashToData(bytes);
        appendChecksumToData(bytes);
        ASSERT_EQ(writeWholeFile(small, bytes), NoError);
    }
    EXPECT_EQ(run({"-f", small, "-w", "-s"}).exitCode, 0);
}
