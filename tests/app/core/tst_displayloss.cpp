// The quintaro program on an X server of the test's own that ends under it,
// as a logout ends the session's server: the program ends in order.

#include "applicationidentity.h"
#include "eventloopwait.h"
#include "programfixture.h"
#include "qtlocalpeer.h"
#include "qtlockedfile.h"
#include "testdata.h"
#include "xserver.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <csignal>

namespace {

class ProgramOnItsOwnDisplay : public Program
{
protected:
    void SetUp() override
    {
        Program::SetUp();
        // The server and window manager are found through DISPLAY while they
        // start; the test itself keeps its own.
        const QByteArray ownDisplay = qgetenv("DISPLAY");
        QString error;
        const bool started = server.start(&error) && windowManager.start(&error);
        display = started ? XOpenDisplay(nullptr) : nullptr;
        if (ownDisplay.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", ownDisplay);
        ASSERT_TRUE(started) << qPrintable(error);
        ASSERT_NE(display, nullptr);
        environment.insert("DISPLAY", server.displayName());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        // No JACK server: MIDI starts on the ALSA sequencer, or says that it
        // could not be set up where there is none.
        environment.insert("JACK_DEFAULT_SERVER", "quintaro-no-such-server");
        studio = writeProject("Studio", {{"Main"}});
        preferences().setValue("lastOpenedProjects", QStringList{studio});
        socket = runtime + "/quintaro/" + QtLocalPeer::socketNameForIdentifier(quintaroApplicationIdentifier);
    }

    void TearDown() override
    {
        closeOwnConnection();
        Program::TearDown();
    }

    // Ends the X server, as a logout does, with the window manager on it;
    // the test's own connection to it goes first.
    void endServer()
    {
        closeOwnConnection();
        server.stop();
        windowManager.stop();
    }

    void closeOwnConnection()
    {
        if (display)
            XCloseDisplay(display);
        display = nullptr;
    }

    QString activeTitle() const { return titleOf(activeWindow(display)); }

    QString titleOf(Window window) const
    {
        if (!window)
            return {};
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        QString title;
        // The window may be gone by now.
        const XErrorHandler previous = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 256, False,
                               XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after, &data)
                == Success
            && data)
            title = QString::fromUtf8(reinterpret_cast<const char *>(data), int(count));
        if (data)
            XFree(data);
        XSync(display, False);
        XSetErrorHandler(previous);
        return title;
    }

    // A box of the program that the window manager shows, with the
    // keyboard or without; 0 when none does.
    Window boxShown() const
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        QVector<Window> clients;
        if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False),
                               0, 1024, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success
            && data && format == 32) {
            const auto *ids = reinterpret_cast<const unsigned long *>(data);
            clients = QVector<Window>(ids, ids + count);
        }
        if (data)
            XFree(data);
        for (const Window client : qAsConst(clients)) {
            if (titleOf(client) == QLatin1String("Quintaro"))
                return client;
        }
        return 0;
    }

    // Waits for a box of the program to have the keyboard, other than
    // `before`, and answers it with its default button; false when none came.
    bool answerNextBox(Window before = 0)
    {
        Window box = 0;
        if (!QTest::qWaitFor([&] {
                box = activeWindow(display);
                return box && box != before && activeTitle() == QLatin1String("Quintaro");
            }, hangTimeoutMs))
            return false;
        const KeyCode key = XKeysymToKeycode(display, XK_Return);
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        XSync(display, False);
        return true;
    }

    // The first instance on the server, running, with the box that says that
    // MIDI could not be set up (where there is no MIDI system) answered.
    void startOnTheServer(const QProcessEnvironment &started)
    {
        firstLog.clear();
        first.setProcessEnvironment(started);
        first.start(QUINTARO_PROGRAM, QStringList());
        ASSERT_TRUE(first.waitForStarted(hangTimeoutMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket) || first.state() != QProcess::Running; },
                                    hangTimeoutMs));
        ASSERT_EQ(first.state(), QProcess::Running) << qPrintable(firstInstanceLog());
        // Once its event loop runs.
        ASSERT_TRUE(request(QJsonArray{QJsonObject{{"command", "listMenus"}}}).startsWith("json:"));
        if (!QFileInfo::exists(QStringLiteral("/dev/snd/seq"))) {
            // It leaves the keyboard where it is: the user turns to it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return (midiBox = boxShown()) != 0; }, hangTimeoutMs))
                << qPrintable(firstInstanceLog());
            requestActivation(display, midiBox);
            ASSERT_TRUE(answerNextBox()) << qPrintable(firstInstanceLog());
            ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow(display) != midiBox; }, hangTimeoutMs));
        }
    }

    // The program has ended in order: with exit status 1 and the one line
    // that says why, written since `logBefore`, its socket gone and its lock
    // free for the next start.
    void expectEndedInOrder(const QString &logBefore)
    {
        const bool ended = first.state() == QProcess::NotRunning || first.waitForFinished(hangTimeoutMs);
        if (!ended)
            first.kill();
        ASSERT_TRUE(ended) << "the program hangs: " << qPrintable(firstInstanceLog());
        const QString told = firstInstanceLog().mid(logBefore.size());
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << qPrintable(told);
        EXPECT_EQ(first.exitCode(), 1) << qPrintable(told);
        EXPECT_EQ(told, QStringLiteral("Error: the X display \"%1\" is gone; Quintaro ends.\n").arg(server.displayName()));
        EXPECT_FALSE(QFileInfo::exists(socket));
        QtLP_Private::QtLockedFile lock(socket + "-lockfile");
        ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
        EXPECT_TRUE(lock.lock(QtLP_Private::QtLockedFile::WriteLock, false));
    }

    XvfbServer server;
    WindowManager windowManager;
    Display *display = nullptr;
    QString studio;
    QString socket;
    Window midiBox = 0;
};

} // namespace

// The X server ends while the program saves a project (asked whether to,
// as a logout ends it): the project is saved whole, nothing half written
// stays beside it, and the program ends in order.
TEST_F(ProgramOnItsOwnDisplay, AnXServerThatEndsWhileAProjectIsSavedEndsTheProgramInOrder)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime must come first in a program's preloaded libraries";
#endif
    preferences().setValue("dontAskAboutImportingMenus", true);
    startOnTheServer(withHoldPoint(environment, "QUINTARO_TEST_STOP_AT", "save"));
    if (HasFatalFailure())
        return;
    // A menu imported from the launcher leaves the project with a change.
    const Result imported = run({"--launcher", testDataPath("project/damaged/menu.qnmenu")});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.constData();
    ASSERT_TRUE(run({"--list-menus"}).out.contains("\"Whole\""));
    const QStringList beside = QDir(QFileInfo(studio).path()).entryList(QDir::Files | QDir::Hidden);

    // Asked at the quit whether to save, the user saves; the program is held
    // in the middle of the save while the server ends.
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGTERM), 0);
    ASSERT_TRUE(answerNextBox(midiBox)) << qPrintable(firstInstanceLog());
    ASSERT_TRUE(QTest::qWaitFor([&] { return processState(first.processId()) == 'T' || first.state() != QProcess::Running; },
                                hangTimeoutMs));
    ASSERT_EQ(first.state(), QProcess::Running) << qPrintable(firstInstanceLog());
    const QString before = firstInstanceLog();
    endServer();
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGCONT), 0);
    expectEndedInOrder(before);

    EXPECT_EQ(QDir(QFileInfo(studio).path()).entryList(QDir::Files | QDir::Hidden), beside);
    QString source;
    bool valid = false;
    getSourceHashAndValidateChecksumFromFile(studio, source, valid);
    EXPECT_TRUE(valid);
    NWProject saved(studio);
    ASSERT_EQ(saved.load(source, valid), 0);
    EXPECT_TRUE(saved.menus().contains(QStringLiteral("Whole")));
}

// A terminating signal followed at once by the end of the X server, as a
// logout sends them: the program ends in order, its project untouched.
TEST_F(ProgramOnItsOwnDisplay, ASignalFollowedAtOnceByTheXServersEndEndsTheProgramInOrder)
{
    startOnTheServer(environment);
    if (HasFatalFailure())
        return;
    QFile project(studio);
    ASSERT_TRUE(project.open(QIODevice::ReadOnly));
    const QByteArray bytes = project.readAll();
    project.close();
    // Both wait for the program together.
    const pid_t pid = pid_t(first.processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return processState(pid) == 'T'; }, hangTimeoutMs));
    const QString before = firstInstanceLog();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    endServer();
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    expectEndedInOrder(before);
    ASSERT_TRUE(project.open(QIODevice::ReadOnly));
    EXPECT_EQ(project.readAll(), bytes);
}

// The X server ends while a big macro file of -f is read on another thread:
// the program ends in order without waiting for the read, and the
// temporary folder that the read works in goes with it.
TEST_F(ProgramOnItsOwnDisplay, AnXServerThatEndsWhileAMacroFileIsReadLeavesNoTemporaryFiles)
{
    // Read by QSettings, through a temporary file, for many seconds.
    const QString file = writeBigMacroFile("Accented", QByteArray(700, 'c') + "\xc3\xa9");
    const qint64 size = QFileInfo(file).size();
    startOnTheServer(environment);
    if (HasFatalFailure())
        return;
    QProcess reading;
    reading.setProcessEnvironment(environment);
    reading.start(QUINTARO_PROGRAM, {"-f", file, "-w", "-s"});
    ASSERT_TRUE(reading.waitForStarted(hangTimeoutMs));
    const auto readFolders = [this] {
        return QDir(temporary).entryList({"quintaro-ini-*"}, QDir::AllEntries | QDir::Hidden);
    };
    // The file (without its trailer lines) copied to the temporary folder:
    // QSettings reads it.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const QString &folder : readFolders()) {
            if (QFileInfo(QDir(temporary).filePath(folder + "/data.ini")).size() >= size * 9 / 10)
                return true;
        }
        return false;
    }, hangTimeoutMs)) << qPrintable(firstInstanceLog());
    const QString before = firstInstanceLog();
    endServer();
    // The waiting start looks at the lock once the instance is gone, taking
    // it for a moment: the lock is looked at after that start has ended.
    EXPECT_TRUE(reading.state() == QProcess::NotRunning || reading.waitForFinished(hangTimeoutMs));
    expectEndedInOrder(before);
    EXPECT_EQ(readFolders(), QStringList());
}
