/*
 * Starts and stops a framework program. KVFInit() comes first and records the main thread, loads
 * settings and registers handlers; KVFExec() then creates the Qt application if needed, starts the
 * parts asked for, runs the program's main function and tears everything down. Parts that live
 * elsewhere are reached through a table of start-up services, whose null entries are mostly
 * skipped, and through the program's hooks. The main objects and the server socket are global
 * pointers, created during start-up and deleted at termination.
 */
#include "kvfinit.h"

#include "kvfdispatcherregistry.h"
#include "kvfhooks.h"
#include "kvflog.h"
#include "kvfmessagetype.h"
#include "kvfplatform.h"
#include "kvfprogram.h"
#include "kvfsettings.h"
#include "kvfsql.h"
#include "kvfutil.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTranslator>

Qt::HANDLE kvfMainThread = nullptr;
// Must be true by the end of createGuiMainObjects(). In this file only initMainObject() sets it,
// and only when no service does the work.
bool kvfMainObjectInitCalled = false;
QTcpServer *kvfServerSocket = nullptr;

namespace {

constexpr int kFrameworkDefaultPort = 5555;
const QString kKvf = QStringLiteral("kvf");

KVFStartupServices theServices;

template<typename Fn, typename... Args>
void callService(Fn KVFStartupServices::*entry, Args &&...args)
{
    // An entry that is not set is skipped silently.
    if (const Fn fn = theServices.*entry)
        fn(std::forward<Args>(args)...);
}

// Used for programs without a graphical main object; the graphical path only checks that the
// initialisation took place.
void initMainObject(QObject *mainObject)
{
    if (theServices.mainObjectInit)
        theServices.mainObjectInit(mainObject);
    else
        kvfMainObjectInitCalled = true;
}

void startServerSocket()
{
    // The "listeningport" setting wins over the service's default, which wins over 5555.
    const int defaultPort = theServices.defaultPort ? theServices.defaultPort() : kFrameworkDefaultPort;
    const int port = KVFSettings::GetSetting(kKvf, QStringLiteral("listeningport"), defaultPort);
    KVFLog(KVFLog::Debug) << "port=" << port;
    kvfServerSocket = theServices.createServerSocket ? theServices.createServerSocket() : nullptr;
    // Without a service to create the socket there is no server, and the listening hook is not
    // called.
    if (!kvfServerSocket)
        return;
    // Loopback unless the settings open the server to every address.
    const bool everyAddress = KVFSettings::GetSetting(kKvf, QStringLiteral("toip.client"), 0) != 0;
    const QHostAddress address(everyAddress ? QHostAddress::Any : QHostAddress::LocalHost);
    if (!kvfServerSocket->listen(address, quint16(port)))
        KVFLog(KVFLog::Errors | KVFLog::Always)
            << "Error: unable to listen on port " << port << ": " << kvfServerSocket->errorString();
    // The hook follows the request to listen, whatever its outcome; the
    // program can ask the socket whether it listens.
    KVFListeningCallback();
}

void placeWindow(QObject *object, const QString &group)
{
    // A null object gives null here too, so a missing second window needs no test by the caller.
    auto *window = qobject_cast<QMainWindow *>(object);
    if (!window)
        return;
    window->setWindowTitle(KVFGetProgramCaption());
    KVFSettings store;
    store.beginGroup(group);
    const int x = store.value(QStringLiteral("x"), 0).toInt();
    const int y = store.value(QStringLiteral("y"), 0).toInt();
    const int height = store.value(QStringLiteral("height"), 0).toInt();
    // The default of -1 marks a window whose place was never stored; it keeps its own size and is
    // only moved.
    const int width = store.value(QStringLiteral("width"), -1).toInt();
    const bool maximised = store.value(QStringLiteral("maximised"), false).toBool();
    if (width < 0)
        window->move(50, 50);
    else
        window->setGeometry(x, y, width, height);
    window->setWindowState(maximised ? Qt::WindowMaximized : Qt::WindowNoState);
    window->show();
}

void createGuiMainObjects()
{
    // Translations are installed first, so that texts set while the windows are built are already
    // translated.
    qm_loader();
    theKVFMainObject = CreateMainObject(false);
    // The program's hook has precedence; the service's window is the fallback.
    if (!theKVFMainObject && theServices.createMainWindow)
        theKVFMainObject = theServices.createMainWindow();
    KVF_REQUIRE(theKVFMainObject, "a main object for the graphical program");
    theKVFMainObject->setProperty("firstlogin", true);
    if (KVFSecondaryTestWindowEnabled()) {
        theKVFMainObject2 = CreateMainObject(true);
        if (theKVFMainObject2)
            theKVFMainObject2->setProperty("firstlogin", true);
    }
    placeWindow(theKVFMainObject, QStringLiteral("recent/mainwindow"));
    placeWindow(theKVFMainObject2, QStringLiteral("recent/mainwindow2"));
    // KVFExec() switches off Qt's own quitting on the last closed window, so this connection is
    // what ends the graphical program.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::lastWindowClosed, app, &QCoreApplication::quit);
    // Nothing in this function sets the flag, so the initialisation has to happen while the main
    // objects are created or shown.
    KVF_REQUIRE(kvfMainObjectInitCalled, "KVFMainObjectInit ran for the graphical main object");
}

template<typename Fn>
void forEachMainObject(Fn fn)
{
    // Skips null pointers; a program often has no second object.
    for (QObject *mainObject : {theKVFMainObject, theKVFMainObject2}) {
        if (mainObject)
            fn(mainObject);
    }
}

// Joins as the translation loader does: "\" unless the left part ends in one.
QString joinBackslash(const QString &left, const QString &right)
{
    if (left.endsWith(QLatin1Char('/')) || left.endsWith(QLatin1Char('\\')))
        return left + right;
    return left + QLatin1Char('\\') + right;
}

// The sub-folder "N-LEVEL" with the largest N > 0 for the installed level.
QString levelFolder(const QString &candidate)
{
    const QString level = KVFInstalledBuildLevel();
    const QStringList folders = QDir(candidate).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QString chosen;
    int best = 0;
    for (const QString &folder : folders) {
        const QStringList parts = folder.split(QLatin1Char('-'));
        // Exactly two parts are accepted, so a name with a second hyphen is passed over.
        if (parts.size() != 2 || parts[1] != level)
            continue;
        const int number = parts[0].toInt();
        // Compares numbers, not names. For level "5", "12-5" sorts before "9-5" but stays chosen
        // because 9 > 12 is false. A part that is no number converts to 0 and is never chosen.
        if (number > best) {
            best = number;
            chosen = joinBackslash(candidate, folder);
        }
    }
    return chosen;
}

} // namespace

bool KVFIsPrimaryThread()
{
    // Before KVFInit() the stored handle is null and the answer is false on every thread.
    return QThread::currentThreadId() == kvfMainThread;
}

KVFStartupServices &KVFGetStartupServices()
{
    // Gives the table itself for filling in. The two handler entries must be set before KVFInit(),
    // which calls them.
    return theServices;
}

void KVFInit(const QString &build, const QString &release)
{
    // Whichever thread calls KVFInit() becomes the primary one, so call it from the thread that
    // will run the application.
    kvfMainThread = QThread::currentThreadId();
    KVFSettings::Init();
    KVFLog(KVFLog::Trace) << "KVFInit()";
    KVFSetBuildAndRelease(build, release);
    KVFMessageType::AddBuiltinNames();
    callService(&KVFStartupServices::registerBuiltinHandlers);
    callService(&KVFStartupServices::registerServerHandlers);
}

int KVFExec(int argc, char **argv, bool initDbms, bool clientComms, bool serverSocket,
            KVFAppType appType, bool serviceMode, bool backup, bool reserved1,
            int (*mainFunction)(), bool, bool)
{
    KVFLog(KVFLog::Trace) << "KVFExec()";
    kvfHasGui = appType == eKVFGuiApp;
    // The service wrapper takes over the whole run: nothing below is executed and `mainFunction`
    // is not passed on.
    if (serviceMode) {
        // Stops the process when the program set no service description.
        KVFGetServiceDescription();
        KVF_REQUIRE(theServices.runService, "a service wrapper for service mode");
        return theServices.runService(argc, argv, kvfHasGui, serverSocket, clientComms, initDbms,
                                      backup, reserved1);
    }
    // An application object that the caller has already created is kept.
    if (!QCoreApplication::instance()) {
        // Qt keeps a reference to the count for the life of the application.
        static int theArgc;
        theArgc = argc;
        // A windowless program gets a QApplication too. Neither kind quits by itself when its last
        // window closes.
        if (appType == eKVFWindowlessApp || appType == eKVFGuiApp) {
            auto *app = new QApplication(theArgc, argv);
            app->setQuitOnLastWindowClosed(false);
        } else if (appType == eKVFCoreApp) {
            new QCoreApplication(theArgc, argv);
        }
    }
    gIsServer = serverSocket;
    const bool started = start_with_exceptions(initDbms, clientComms, serverSocket, appType, backup, false);
    // Termination runs here only after a main function has returned. Without one, the result is 0
    // and the objects created by the start remain.
    if (mainFunction && started) {
        const int result = mainFunction();
        terminate_with_exceptions();
        return result;
    }
    return 0;
}

bool start_with_exceptions(bool initDbms, bool clientComms, bool serverSocket, KVFAppType appType,
                           bool backup, bool)
{
    KVFLog(KVFLog::Always) << "KVF started: log path is " << KVFLog::GetLogFilePath();
    KVFLog(KVFLog::Trace) << "start_with_exceptions()";
    // Lets a KVFNODE travel as an argument of queued signals, which look types up by name.
    qRegisterMetaType<KVFNODE>("KVFNODE");
    // Comes before any socket is made here, as the proxy applies to the whole application.
    KVFSetApplicationProxy();
    if (serverSocket)
        startServerSocket();
    if (initDbms)
        KVFSql::InitDbms(true);
    if (appType == eKVFGuiApp) {
        createGuiMainObjects();
    } else {
        // The hook may give no object; forEachMainObject() then passes over it.
        theKVFMainObject = CreateMainObject(false);
        initMainObject(theKVFMainObject);
    }
    // A refusal leaves the socket, database and main objects in place but starts no requests.
    if (!KVFAppCreatedCallback())
        return false;
    // Runs for each main object before communication is set up; `requestStarted` follows once that
    // is done.
    forEachMainObject([](QObject *o) { callService(&KVFStartupServices::requestStart, o); });
    if (clientComms) {
        callService(&KVFStartupServices::clientCommsInit, 0u, QString());
        forEachMainObject([](QObject *o) { callService(&KVFStartupServices::requestStarted, o); });
    }
    if (backup)
        callService(&KVFStartupServices::createBackupAgent);
    return true;
}

void terminate_with_exceptions()
{
    KVFLog(KVFLog::Trace) << "terminate_with_exceptions()";
    // Requests are stopped while the database and client communication still exist, and the main
    // objects are deleted last.
    callService(&KVFStartupServices::requestStop, theKVFMainObject);
    if (theKVFMainObject2)
        callService(&KVFStartupServices::requestStop, theKVFMainObject2);
    KVFSql::TerminateDbms(true);
    callService(&KVFStartupServices::clientCommsTerminate);
    delete kvfServerSocket;
    kvfServerSocket = nullptr;
    delete theKVFMainObject;
    // Cleared so that no later test of the pointer takes a deleted object for a live one.
    theKVFMainObject = nullptr;
    delete theKVFMainObject2;
    theKVFMainObject2 = nullptr;
}

void KVFSetApplicationProxy()
{
    QSettings store(QStringLiteral("velmora"), QStringLiteral("kvf"));
    store.beginGroup(QStringLiteral("proxy"));
    const QString host = store.value(QStringLiteral("host"), QString()).toString();
    // No host means no proxy: the application's current proxy setting is left untouched.
    if (host.isEmpty())
        return;
    // Stored as text; a missing or non-numeric port becomes 0.
    const int port = store.value(QStringLiteral("port"), QString()).toString().toInt();
    QNetworkProxy proxy(QNetworkProxy::Socks5Proxy, host, quint16(port));
    const QString user = store.value(QStringLiteral("user"), QString()).toString();
    const QString password = store.value(QStringLiteral("password"), QString()).toString();
    // The user and the password are set independently, each only when present.
    if (!user.isEmpty())
        proxy.setUser(user);
    if (!password.isEmpty())
        proxy.setPassword(password);
    QNetworkProxy::setApplicationProxy(proxy);
}

void qm_loader()
{
    const QString project = KVFGetMajorProject();
    if (project.isEmpty())
        return;
    // Qt keeps a pointer to an installed translator, so it has to outlive this function.
    static QTranslator theTranslator;
    const QString candidates[] = {
        KVFExpandEnvironmentStrings(QStringLiteral("%LOCALAPPDATA%\\") + project + QStringLiteral("\\client\\")),
        KVFExpandEnvironmentStrings(QStringLiteral("%ProgramFiles(x86)%\\") + project + QStringLiteral("\\server\\")),
    };
    const QString base = _KVFGetProgramNameBase();
    for (const QString &candidate : candidates) {
        // Read anew for each candidate, because the search below may have replaced it with a
        // locale found in the previous folder.
        QString locale = KVFSettings::GetSetting(kKvf, QStringLiteral("system_locale"), QString());
        const QString folder = levelFolder(candidate);
        const QDir dir(folder);
        // Without a file for the exact locale, the first file of the same language is taken. With
        // base "app" and locale "de_AT", a file "app_de_DE.qm" yields the five characters from
        // index 4, "de_DE".
        if (locale.size() > 1 && !dir.exists(base + QLatin1Char('_') + locale + QStringLiteral(".qm"))) {
            const QStringList matches =
                dir.entryList({base + QLatin1Char('_') + locale.left(2) + QStringLiteral("*.qm")}, QDir::Files);
            if (!matches.isEmpty())
                locale = matches.first().mid(base.size() + 1, 5);
        }
        if (theTranslator.load(base + QLatin1Char('_') + locale, folder)) {
            QCoreApplication::installTranslator(&theTranslator);
            // The first candidate that loads wins, so the client folder goes before the server
            // folder.
            return;
        }
    }
}
