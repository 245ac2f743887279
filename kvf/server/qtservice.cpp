/*
 * Runs a program as a background service and lets later invocations of it install, start, query
 * and command that service. exec() reads the first argument: control verbs go to the controller,
 * which works through the settings file and the service's socket, while starting launches a
 * detached copy of the program. The copy finds QTSERVICE_RUN in its environment and enters run(),
 * which creates the application, queues start() and stays in the event loop until it ends. The
 * service name ties the parts together: it selects both the settings group and the socket path.
 */
#include "qtservice.h"

#include "kvfsettings.h"
#include "qtunixsocket.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QSettings>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace {

// Holds the service object constructed last; a destructor clears it only while it still points at
// the object being destroyed.
QtServiceBase *theInstance = nullptr;

const QString Services = QStringLiteral("services");

// Latin-1 bytes of a text for the "%s" of the wrapper's messages.
QByteArray latin1(const QString &text)
{
    return text.toLatin1();
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

std::unique_ptr<QSettings> serviceStore()
{
    return std::make_unique<QSettings>(QtServiceSettingsFile(), QSettings::IniFormat);
}

// Gives an empty text when the service or the key is not recorded.
QString recordValue(const QString &name, const QString &key)
{
    auto store = serviceStore();
    store->beginGroup(Services);
    store->beginGroup(name);
    return store->value(key).toString();
}

// One system-log record, as the system logger takes it on its socket.
void writeSyslogRecord(const QByteArray &identity, int priority, const QByteArray &line)
{
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(QtServiceSyslogSocket());
    // The path needs room for its closing zero, which the memset supplies; a longer path means
    // that the record is dropped without a report.
    if (path.isEmpty() || size_t(path.size()) + 1 > sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    const QByteArray stamp = QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("MMM d hh:mm:ss"))
                                 .rightJustified(15, QLatin1Char(' '))
                                 .toLatin1();
    // The number joins facility and severity: LOG_DAEMON is 24 and LOG_ERR 3, so an error starts
    // with <27>, and an information line, with LOG_INFO 6, starts with <30>.
    const QByteArray record = '<' + QByteArray::number(LOG_DAEMON | priority) + '>' + stamp + ' ' + identity
        + '[' + QByteArray::number(qint64(::getpid())) + "]: " + line;
    ::sendto(fd, record.constData(), size_t(record.size()), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&address),
             socklen_t(sizeof address));
    ::close(fd);
}

} // namespace

QString QtServiceSettingsFile()
{
    const QString root = qEnvironmentVariable(kKVFAllUsersDataRootVariable);
    return QDir(root.isEmpty() ? QStringLiteral("/var/lib/") : root).filePath(QStringLiteral("QtSoftware.conf"));
}

QString QtServiceSyslogSocket()
{
    const QString configured = qEnvironmentVariable("KVF_SYSLOG_SOCKET");
    return configured.isEmpty() ? QStringLiteral("/dev/log") : configured;
}

// --- QtServiceController -------------------------------------------------------

QtServiceController::QtServiceController(const QString &name)
    : theName(name)
{
}

QtServiceController::~QtServiceController() = default;

QString QtServiceController::serviceDescription() const
{
    return recordValue(theName, QStringLiteral("description"));
}

// An absent record reads as 0, which is also AutoStartup, so ask isInstalled() first to tell the
// two apart.
int QtServiceController::startupType() const
{
    // The install writes the type under this key.
    return recordValue(theName, QStringLiteral("automaticStartup")).toInt();
}

QString QtServiceController::serviceFilePath() const
{
    return recordValue(theName, QStringLiteral("path"));
}

// Looks for the name among the recorded groups, with case respected; whether the program still
// exists at its path is not checked.
bool QtServiceController::isInstalled() const
{
    auto store = serviceStore();
    store->beginGroup(Services);
    return store->childGroups().contains(theName, Qt::CaseSensitive);
}

// Counts as running when the service's socket accepts a connection; no command is sent.
bool QtServiceController::isRunning() const
{
    QtUnixSocket socket;
    return socket.connectTo(QtServiceSocketPath(theName));
}

// Waits up to a minute for the program's exit code. Since exec() also answers 0 for a service that
// is already installed, true means that it is recorded, not that this call recorded it.
bool QtServiceController::install(const QString &programPath, const QString &account, const QString &)
{
    QStringList arguments{QStringLiteral("-i")};
    if (!account.isEmpty())
        arguments << account;
    QProcess process;
    process.start(programPath, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool QtServiceController::uninstall()
{
    auto store = serviceStore();
    store->beginGroup(Services);
    store->remove(theName);
    store->endGroup();
    store->sync();
    if (store->status() == QSettings::AccessError)
        std::fprintf(stderr, "Cannot uninstall \"%s\". Cannot write to: %s. Check permissions.\n",
                     latin1(theName).constData(), latin1(store->fileName()).constData());
    return store->status() == QSettings::NoError;
}

bool QtServiceController::start(const QStringList &arguments)
{
    if (!isInstalled() || isRunning())
        return false;
    const QString program = serviceFilePath();
    // A recorded path must name the program itself, never one found by name.
    if (!QDir::isAbsolutePath(program))
        return false;
    // True means that the process was launched, not that the service came up. With no arguments
    // the program's exec() takes its start path.
    return QProcess::startDetached(program, arguments, QStringLiteral("/"));
}

bool QtServiceController::start()
{
    return start(QStringList());
}

bool QtServiceController::stop()
{
    return QtServiceSendCommand(theName, QStringLiteral("terminate"));
}

bool QtServiceController::pause()
{
    return QtServiceSendCommand(theName, QStringLiteral("pause"));
}

bool QtServiceController::resume()
{
    return QtServiceSendCommand(theName, QStringLiteral("resume"));
}

bool QtServiceController::sendCommand(int code)
{
    return QtServiceSendCommand(theName, QStringLiteral("num:") + QString::number(code));
}

// --- QtServiceBasePrivate -----------------------------------------------------

QtServiceBasePrivate::QtServiceBasePrivate(QtServiceBase *owner, const QString &name)
    : q_ptr(owner)
    , controller(name)
{
}

QtServiceBasePrivate::~QtServiceBasePrivate()
{
    delete sysd;
}

// Turns the first argument into an absolute path, since the recorded path and the detached start
// must not depend on the current folder. "/opt/x/prog" keeps its folder, "prog" takes the first
// absolute PATH folder that holds such a file, and "bin/prog" called from /home/u becomes
// "/home/u/bin/prog".
QString QtServiceBasePrivate::filePath() const
{
    if (args.isEmpty())
        return QString();
    const QString program = args.first();
    const QFileInfo info(program);
    QString folder;
    if (program.startsWith(QLatin1Char('/'))) {
        folder = info.absolutePath();
    } else if (!program.contains(QLatin1Char('/'))) {
        // Only absolute folders of the search path count; an empty or
        // relative entry would name whatever the current folder holds.
        const QStringList paths = qEnvironmentVariable("PATH").split(QLatin1Char(':'));
        for (const QString &candidate : paths) {
            if (QDir::isAbsolutePath(candidate) && QFileInfo(QDir(candidate), program).isFile()) {
                folder = QDir(candidate).absolutePath();
                break;
            }
        }
    } else {
        folder = QDir::current().absoluteFilePath(program.left(program.lastIndexOf(QLatin1Char('/'))));
    }
    return QDir(QDir(folder).absolutePath()).filePath(info.fileName());
}

// Writes the path, description and startup type that the controller's getters read back; the keys
// must stay the same on both sides.
bool QtServiceBasePrivate::install(const QString &, const QString &)
{
    auto store = serviceStore();
    store->beginGroup(Services);
    store->beginGroup(controller.serviceName());
    store->setValue(QStringLiteral("path"), filePath());
    store->setValue(QStringLiteral("description"), serviceDescription);
    store->setValue(QStringLiteral("automaticStartup"), startupType);
    store->endGroup();
    store->endGroup();
    store->sync();
    if (store->status() == QSettings::AccessError)
        std::fprintf(stderr, "Cannot install \"%s\". Cannot write to: %s. Check permissions.\n",
                     latin1(controller.serviceName()).constData(), latin1(store->fileName()).constData());
    return store->status() == QSettings::NoError;
}

bool QtServiceBasePrivate::start()
{
    // A service that answers "alive" is already up, so no second one is launched.
    if (QtServiceSendCommand(controller.serviceName(), QStringLiteral("alive")))
        return false;
    // The child inherits this variable, and its exec() therefore calls run() instead of start().
    // Without it each child would launch another. An argument such as "-s" is passed on and leads
    // the child to the same start path.
    qputenv("QTSERVICE_RUN", "1");
    return QProcess::startDetached(filePath(), args.mid(1), QStringLiteral("/"));
}

int QtServiceBasePrivate::run(bool asService, const QStringList &arguments)
{
    // QCoreApplication keeps references to argc and argv, so the bytes, the pointers and the count
    // have to outlive it. They are locals of this function, and the application is deleted before
    // it returns.
    std::vector<QByteArray> storage;
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &bytes : storage)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    int argc = int(storage.size());

    if (asService) {
        // Exists only in service mode, where logMessage needs it. The flags are copied because a
        // setServiceFlags call made earlier could not reach it.
        sysd = new QtServiceSysPrivate;
        sysd->serviceFlags = serviceFlags;
        ::umask(027);
    }
    q_ptr->makeApplication(argc, argv.data());
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        delete sysd;
        sysd = nullptr;
        return -1;
    }
    if (asService)
        sysd->setPath(QtServiceSocketPath(controller.serviceName()));
    QtServiceStarter starter(this);
    // The timer fires once the event loop runs. Calling start() directly would come too early: a
    // quit() made in it, before exec(), would have no effect.
    QTimer::singleShot(0, &starter, &QtServiceStarter::slotStart);
    const int result = q_ptr->runApplication();
    // Frees what makeApplication created, before sysd is closed; the service object must not
    // delete it again.
    delete app;
    if (asService) {
        sysd->close();
        delete sysd;
        sysd = nullptr;
    }
    return result;
}

// Bridges the access rule: this class is a friend of QtServiceBase and may call its protected
// start(), which QtServiceStarter may not.
void QtServiceBasePrivate::startService()
{
    q_ptr->start();
}

// --- QtServiceBase -----------------------------------------------------------

QtServiceBase::QtServiceBase(int argc, char **argv, const QString &name)
{
    QString serviceName = name;
    // The name is adjusted before QtServiceBasePrivate is built, because the controller keeps its
    // own copy for the settings group and socket path.
    if (serviceName.size() > 255) {
        qWarning("QtService: 'name' is longer than 255 characters.");
        serviceName.truncate(255);
    }
    if (serviceName.contains(QLatin1Char('\\'))) {
        qWarning("QtService: 'name' contains backslashes '\\'.");
        serviceName.replace(QLatin1Char('\\'), QChar(0));
    }
    d_ptr = std::make_unique<QtServiceBasePrivate>(this, serviceName);
    for (int i = 0; i < argc; ++i)
        d_ptr->args.append(QString::fromLocal8Bit(argv[i]));
    theInstance = this;
}

QtServiceBase::~QtServiceBase()
{
    if (theInstance == this)
        theInstance = nullptr;
}

QtServiceBase *QtServiceBase::instance()
{
    return theInstance;
}

QString QtServiceBase::serviceName() const
{
    return d_ptr->controller.serviceName();
}

QString QtServiceBase::serviceDescription() const
{
    return d_ptr->serviceDescription;
}

void QtServiceBase::setServiceDescription(const QString &description)
{
    d_ptr->serviceDescription = description;
}

int QtServiceBase::startupType() const
{
    return d_ptr->startupType;
}

void QtServiceBase::setStartupType(int type)
{
    d_ptr->startupType = type;
}

int QtServiceBase::serviceFlags() const
{
    return d_ptr->serviceFlags;
}

void QtServiceBase::setServiceFlags(int flags)
{
    if (d_ptr->serviceFlags == flags)
        return;
    d_ptr->serviceFlags = flags;
    if (d_ptr->sysd)
        d_ptr->sysd->serviceFlags = flags;
}

int QtServiceBase::exec()
{
    QStringList &args = d_ptr->args;
    // "prog level=3 -i" becomes "prog -i", so the verb is again at index 1.
    if (args.size() >= 3 && args.at(1).startsWith(QLatin1String("level=")))
        args.removeAt(1);
    const QByteArray name = latin1(serviceName());

    auto startPath = [&]() -> int {
        // The variable being set marks the launched child; its value does not matter. The parent
        // returns 0 as soon as the child is launched, and -4 when the service already answers or
        // the launch fails.
        if (qEnvironmentVariableIsSet("QTSERVICE_RUN")) {
            const int result = d_ptr->run(true, args);
            if (result == -1) {
                qWarning("The service failed to run. %s", qPrintable(systemError()));
                return -1;
            }
            return result;
        }
        if (!d_ptr->start()) {
            std::fprintf(stderr, "The service %s could not start\n", name.constData());
            return -4;
        }
        return 0;
    };

    if (args.size() < 2)
        return startPath();
    const QString verb = args.at(1);
    auto is = [&](const char *shortForm, const char *longForm) {
        return verb == QLatin1String(shortForm) || verb == QLatin1String(longForm);
    };

    if (is("-i", "-install")) {
        // Installing again counts as success and leaves the recorded path and description as they
        // were.
        if (d_ptr->isInstalled()) {
            std::fprintf(stderr, "The service %s is already installed\n", name.constData());
            return 0;
        }
        if (!d_ptr->install(args.value(2), args.value(3))) {
            std::fprintf(stderr, "The service %s could not be installed\n", name.constData());
            return -1;
        }
        std::printf("The service %s has been installed under: %s\n", name.constData(),
                    latin1(d_ptr->filePath()).constData());
        return 0;
    }
    if (is("-u", "-uninstall")) {
        if (!d_ptr->isInstalled()) {
            std::fprintf(stderr, "The service %s is not installed\n", name.constData());
            return 0;
        }
        if (!d_ptr->controller.uninstall()) {
            std::fprintf(stderr, "The service %s could not be uninstalled\n", name.constData());
            return -1;
        }
        std::printf("The service %s has been uninstalled.\n", name.constData());
        return 0;
    }
    if (is("-v", "-version")) {
        std::printf("The service\n\t%s\n\t%s\n\n", name.constData(), args.at(0).toLocal8Bit().constData());
        std::printf("is %s", d_ptr->isInstalled() ? "installed" : "not installed");
        std::printf(" and %s\n\n", d_ptr->controller.isRunning() ? "running" : "not running");
        return 0;
    }
    if (is("-e", "-exec")) {
        // The verb is removed so that the application sees only its own arguments. Run this way
        // there is no sysd, so logMessage writes nothing.
        args.removeAt(1);
        const int result = d_ptr->run(false, args);
        if (result == -1) {
            qWarning("The service could not be executed. %s", qPrintable(systemError()));
            return -1;
        }
        return result;
    }
    // "-stop" is tested apart because "-s" means start. A failed send only warns, and the exit
    // code stays 0.
    if (is("-t", "-terminate") || verb == QLatin1String("-stop")) {
        if (!d_ptr->controller.stop())
            qWarning("The service could not be stopped. %s", qPrintable(systemError()));
        return 0;
    }
    if (is("-p", "-pause")) {
        d_ptr->controller.pause();
        return 0;
    }
    if (is("-r", "-resume")) {
        d_ptr->controller.resume();
        return 0;
    }
    if (is("-s", "-start"))
        return startPath();
    if (is("-c", "-command")) {
        // A missing or non-numeric code is sent as 0.
        d_ptr->controller.sendCommand(args.size() > 2 ? args.at(2).toInt() : 0);
        return 0;
    }
    // Reached by "-h" and by every verb not matched above.
    std::printf("\n%s -[i|u|e|s|v|h]\n"
                "\t-i(nstall) [account] [password]\t: Install the service, optionally using given account and password\n"
                "\t-u(ninstall)\t: Uninstall the service.\n"
                "\t-e(xec)\t\t: Run as a regular application. Useful for debugging.\n"
                "\t-s(tart)    \t: Start the service.\n"
                "\t-stop       \t: Stop the service.\n"
                "\t-t(erminate)\t: Stop the service.\n"
                "\t-c(ommand) num\t: Send command code num to the service.\n"
                "\t-v(ersion)\t: Print version and status information.\n"
                "\t-h(elp)   \t: Show this help\n"
                "\tNo arguments\t: Start the service.\n",
                args.at(0).toLocal8Bit().constData());
    return 0;
}

void QtServiceBase::logMessage(const QString &message, MessageType type, int, uint, const QByteArray &)
{
    QtServiceSysPrivate *sysd = d_ptr->sysd;
    if (!sysd)
        return;
    if (sysd->theIdentity.isEmpty())
        sysd->theIdentity = QtServiceEncodeName(serviceName(), true).toLocal8Bit();
    // Success and Information both become LOG_INFO.
    const int priority = type == Error ? LOG_ERR : type == Warning ? LOG_WARNING : LOG_INFO;
    // A message of two lines gives two records, and an empty message still gives one with no text.
    for (const QString &line : message.split(QLatin1Char('\n')))
        writeSyslogRecord(sysd->theIdentity, priority, line.toLocal8Bit());
}
