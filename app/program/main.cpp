// The program's entry: the first instance becomes the application; a later
// invocation hands its command line to it and ends with the reply's code.

#include "applicationidentity.h"
#include "backendselection.h"
#include "commandlineargumentsmanager.h"
#include "coreapplicationmanager.h"
#include "logwindowoutputhandler.h"
#include "platform.h"
#include "privatetemporaryfile.h"
#include "programparts.h"
#include "qtaccessibilitydialog.h"
#include "qtlocalpeer.h"
#include "qtlogwindow.h"
#include "quickprocessend.h"
#include "startenvironment.h"
#include "threadhandoff.h"

#include <QApplication>
#include <QDebug>
#include <QLocalSocket>
#include <QOpenGLContext>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <malloc.h>

namespace {

// Menus place themselves, so the program runs under X11 (XWayland in a
// Wayland session), or on the platform that QT_QPA_PLATFORM names; what only
// prints (help and version) runs offscreen. The platform goes to Qt as its
// argument, which leaves the environment as the user set it.
struct WindowSystem
{
    QByteArray platform;   // empty: the one QT_QPA_PLATFORM names
    QString error;         // why nothing of the application could show
};

WindowSystem chooseWindowSystem(bool onlyPrints)
{
    if (onlyPrints)
        return {QByteArrayLiteral("offscreen"), QString()};
    const QByteArray named = qgetenv("QT_QPA_PLATFORM");
    if (!named.isEmpty() && named != "xcb" && !named.startsWith("xcb:"))
        return {};
    if (x11DisplayCanBeOpened())
        return {named.isEmpty() ? QByteArrayLiteral("xcb") : QByteArray(), QString()};
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        return {QByteArray(), QObject::tr("Error: Quintaro needs an X11 display, and DISPLAY is not set. To run it "
                                          "without a display, set QT_QPA_PLATFORM=offscreen.")};
    return {QByteArray(), QObject::tr("Error: Quintaro needs an X11 display, and the display \"%1\" that DISPLAY "
                                      "names cannot be opened. To run it without a display, set "
                                      "QT_QPA_PLATFORM=offscreen.").arg(display)};
}

// Every window of the program is painted by the raster engine, so X11's
// OpenGL integration, which loads the OpenGL driver with the first window
// (much of the start and tens of megabytes; with Mesa's software driver,
// LLVM), is left out unless asked for. The programs that macros start keep
// the environment as it was.
class WithoutOpenGLIntegration
{
public:
    WithoutOpenGLIntegration()
        : m_set(qEnvironmentVariableIsEmpty(variable))
    {
        if (m_set)
            qputenv(variable, "none");
    }
    ~WithoutOpenGLIntegration() { restoreEnvironment(); }
    WithoutOpenGLIntegration(const WithoutOpenGLIntegration &) = delete;
    WithoutOpenGLIntegration &operator=(const WithoutOpenGLIntegration &) = delete;

    // Once the application is connected to the window system: asking it
    // about OpenGL makes it choose its integration, which it does once.
    void restoreEnvironment()
    {
        if (!m_set)
            return;
        QOpenGLContext::supportsThreadedOpenGL();
        qunsetenv(variable);
        m_set = false;
    }

private:
    static constexpr const char *variable = "QT_XCB_GL_INTEGRATION";
    bool m_set;
};

int runApplication(int &argc, char **argv, std::unique_ptr<QtLocalPeer> &ownedPeer,
                   CommandLineArgumentsManager &commandLine)
{
    WindowSystem windowSystem = chooseWindowSystem(commandLine.isHelpOrVersionArgumentSet());
    if (!windowSystem.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", windowSystem.error.toLocal8Bit().constData());
        return 1;
    }
    // Qt takes its own options out of the arguments again.
    std::vector<char *> arguments(argv, argv + argc + 1);
    char platformOption[] = "-platform";
    if (!windowSystem.platform.isEmpty())
        arguments.insert(arguments.begin() + std::min(argc, 1), {platformOption, windowSystem.platform.data()});
    int argumentCount = int(arguments.size()) - 1;
    WithoutOpenGLIntegration withoutOpenGL;
    QApplication application(argumentCount, arguments.data());
    withoutOpenGL.restoreEnvironment();
    QApplication::setApplicationName(QLatin1String(quintaroApplicationName));
    QApplication::setApplicationVersion(QLatin1String(quintaroVersion));
    qSetMessagePattern(QLatin1String(quintaroMessagePattern));
    // The appender lives on the main thread: created before any line reaches it.
    LogAppender::globalLogAppender();
    qInstallMessageHandler(logWindowOutputHandler);
    QTranslator translator;
    translator.load(QLatin1String(quintaroTranslation));
    QApplication::installTranslator(&translator);

    if (commandLine.handleHelpOrVersionArguments(application))
        return 0;
    // What an instance that was killed left behind (a copy of a file it read).
    removePrivateTemporaryFilesOfEndedProcesses();
    // Outlives the application manager, which uses it to its end.
    const std::unique_ptr<PlatformBackend> backend = installPlatformBackendForWindowSystem();

    // From here the application owns the peer and its lock.
    QtLocalPeer *peer = ownedPeer.release();
    peer->setParent(&application);
    // A later start finds neither a socket nor a lock of a program that ends
    // without waiting for its threads (its display lost, a read left behind).
    setQuickProcessEndCleanup([peer] { peer->stopListening(); });
    installPartsOfTheProgram();
    CoreApplicationManager manager;
    // Connected before listening, so that no request can arrive unheard.
    QObject::connect(peer, &QtLocalPeer::messageReceivedWithSocket, &commandLine,
                     &CommandLineArgumentsManager::executeCommandsFromClientInstance);
    peer->listenForMessages();
    if (!QtAccessibilityDialog::checkForAccessibility())
        return 0;
    manager.initializeApplication();
    commandLine.openLauncherFilesOfFirstStart();
    QTimer::singleShot(0, &manager, &CoreApplicationManager::mainEventLoopStarted);
    QTimer::singleShot(0, peer, &QtLocalPeer::markRunning);
    const int exitCode = QApplication::exec();
    // The application object's end would wait for a read that the quit
    // could not stop in time: the process ends without it.
    if (!commandLine.macroFileReadsEnded(CommandLineArgumentsManager::macroFileReadStopWaitMs)) {
        qDebug() << "Note: Quintaro ends without waiting for the read of a macro file";
        endProcessQuickly(exitCode);
    }
    closeMainThreadHandOffs();
    // Projects and windows released during the teardown, and what the calls
    // dropped held, go before the application object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return exitCode;
}

} // namespace

int main(int argc, char **argv)
{
    // One heap for every thread: an object tree that another thread builds
    // (a big macro file of -f) grows it as fast as the main thread would,
    // and what it frees is reused by all of them. The threads allocate
    // little at once otherwise.
    mallopt(M_ARENA_MAX, 1);
    // Before anything sets a variable or a signal's action: what the
    // programs it starts get.
    startEnvironment();
    qInstallMessageHandler(logDebugMessages);
    auto peer = std::make_unique<QtLocalPeer>(nullptr, QLatin1String(quintaroApplicationIdentifier));
    CommandLineArgumentsManager commandLine;
    // Asked once: the command line is checked for what it finds, and a lock
    // that comes free after this is taken only where the start waits for it.
    const bool isClient = peer->isClient();
    if (!commandLine.parseCommandLineArguments(argc, argv, isClient))
        return 1;
    const QJsonArray commands = commandLine.constructCommandsFromParser();
    // Without its private folder or its lock file the process can neither
    // become the first instance nor reach one: it says why rather than pass
    // for a later start.
    const QString linkProblem =
        peer->privateFolderProblem().isEmpty() ? peer->lockFileProblem() : peer->privateFolderProblem();
    if (!linkProblem.isEmpty() && !commandLine.isHelpOrVersionArgumentSet()) {
        // Through the log handler: on standard error and in the system log.
        qCritical().noquote() << QObject::tr("Quintaro cannot start: %1.").arg(linkProblem);
        return 1;
    }
    if (!isClient || commandLine.isHelpOrVersionArgumentSet())
        return runApplication(argc, argv, peer, commandLine);
    // The lock's holder may be a start that ends without becoming the
    // instance: when the lock comes free, this start is the first after all,
    // as far as its command line allows.
    if (!peer->awaitRunningInstance(QtLocalPeer::instanceStartTimeoutMs)) {
        if (!commandLine.parseCommandLineArguments(argc, argv, false))
            return 1;
        return runApplication(argc, argv, peer, commandLine);
    }
    // The wait has told already that no instance will take a request.
    if (peer->linkFailure() != QtLocalPeer::LinkFailure::None) {
        std::fprintf(stderr, "%s\n",
                     CommandLineArgumentsManager::unreachableInstanceLine(*peer).toLocal8Bit().constData());
        return 1;
    }
    if (commands.isEmpty()) {
        const QString warning = QObject::tr(
            "No options specified, so no action taken. Use -h to see a list of available options.");
        std::fprintf(stderr, "%s\n", warning.toLocal8Bit().constData());
        return 1;
    }
    return sendCommandsToRunningInstance(commands, peer.get());
}
