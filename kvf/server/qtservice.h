#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QtServiceBase;
class QtServiceSysPrivate;
class QSettings;

// Inspects and commands an installed service by name, from any process.
class QtServiceController
{
public:
    explicit QtServiceController(const QString &name);
    virtual ~QtServiceController();

    QString serviceName() const { return theName; }
    QString serviceDescription() const;
    int startupType() const;
    QString serviceFilePath() const;
    bool isInstalled() const;
    bool isRunning() const;

    // Runs the program with "-i" and the account; the password is not passed
    // on: it would show in the process list.
    static bool install(const QString &programPath, const QString &account = QString(),
                        const QString &password = QString());
    bool uninstall();
    bool start(const QStringList &arguments);
    bool start();
    bool stop();
    bool pause();
    bool resume();
    bool sendCommand(int code);

private:
    QString theName;
};

// The settings store that records installed services: the INI file
// "QtSoftware.conf" in the all-users data root.
QString QtServiceSettingsFile();

class QtServiceBasePrivate
{
public:
    QtServiceBasePrivate(QtServiceBase *owner, const QString &name);
    ~QtServiceBasePrivate();

    QString filePath() const;
    bool install(const QString &account, const QString &password);
    bool start();
    int run(bool asService, const QStringList &arguments);
    void startService();
    bool isInstalled() const { return controller.isInstalled(); }

    QtServiceBase *q_ptr;
    QString serviceDescription;
    int startupType = 1;
    int serviceFlags = 0;
    QStringList args;
    QtServiceController controller;
    QtServiceSysPrivate *sysd = nullptr;
};

// Runs start() of the service as the first event of its event loop.
class QtServiceStarter : public QObject
{
    Q_OBJECT

public:
    explicit QtServiceStarter(QtServiceBasePrivate *service)
        : theService(service)
    {
    }

public slots:
    void slotStart() { theService->startService(); }

private:
    QtServiceBasePrivate *theService;
};

// The base of a program that runs as a background service.
class QtServiceBase
{
public:
    enum MessageType { Success = 0, Error, Warning, Information };
    enum ServiceFlag { Default = 0x00, CanBeSuspended = 0x01, CannotBeStopped = 0x02 };
    enum StartupType { AutoStartup = 0, ManualStartup };

    QtServiceBase(int argc, char **argv, const QString &name);
    virtual ~QtServiceBase();
    QtServiceBase(const QtServiceBase &) = delete;
    QtServiceBase &operator=(const QtServiceBase &) = delete;

    QString serviceName() const;
    QString serviceDescription() const;
    void setServiceDescription(const QString &description);
    int startupType() const;
    void setStartupType(int type);
    int serviceFlags() const;
    void setServiceFlags(int flags);

    // Interprets the command line and answers the process's exit code.
    int exec();
    // Writes each line of the message to the system log, only while the
    // process runs as the service.
    void logMessage(const QString &message, MessageType type = Success, int id = 0, uint category = 0,
                    const QByteArray &data = QByteArray());

    static QtServiceBase *instance();

protected:
    virtual void start() = 0;
    virtual void stop() {}
    virtual void pause() {}
    virtual void resume() {}
    virtual void processCommand(int code) { Q_UNUSED(code); }
    virtual void makeApplication(int &argc, char **argv) = 0;
    virtual int runApplication() = 0;

private:
    friend class QtServiceBasePrivate;
    friend class QtServiceSysPrivate;
    std::unique_ptr<QtServiceBasePrivate> d_ptr;
};

// The socket that receives system-log records: "/dev/log", or the path in
// the environment variable "KVF_SYSLOG_SOCKET".
QString QtServiceSyslogSocket();
