#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/types.h>

// A server that listens on a local stream socket instead of a network
// address. The socket lives in a folder that only this user may enter; a
// stale socket of this user is replaced, anything else at the path is left
// alone, and only peers of this user are served.
class QtUnixServerSocket : public QTcpServer
{
    Q_OBJECT

public:
    explicit QtUnixServerSocket(QObject *parent = nullptr);
    QtUnixServerSocket(const QString &path, QObject *parent = nullptr);
    ~QtUnixServerSocket() override;

    // Listens on the path; on failure nothing listens and path() is empty.
    void setPath(const QString &path);
    // Stops listening and removes the socket file this server made.
    void close();
    QString path() const { return thePath; }

protected:
    void incomingConnection(qintptr socketDescriptor) override;
    // Called for every accepted connection of this user.
    virtual void acceptConnection(QTcpSocket *connection);

private:
    QString thePath;
    dev_t theDevice = 0;
    ino_t theInode = 0;
};

// A socket connected to a local stream socket.
class QtUnixSocket : public QTcpSocket
{
    Q_OBJECT

public:
    explicit QtUnixSocket(QObject *parent = nullptr);
    bool connectTo(const QString &path);
};

class QtServiceBase;

// The command server of a running service.
class QtServiceSysPrivate : public QtUnixServerSocket
{
    Q_OBJECT

public:
    explicit QtServiceSysPrivate(QObject *parent = nullptr);
    ~QtServiceSysPrivate() override;

    // Takes the next complete command (possibly empty) out of the
    // connection's buffer; false when the buffer holds none.
    bool getCommand(const QTcpSocket *connection, QString &command);

    // Longest command a connection may hold back without its line end.
    static constexpr int MaxPendingCommand = 4096;

    QByteArray theIdentity;
    int serviceFlags = 0;

public slots:
    void slotReady();
    void slotClosed();

protected:
    void acceptConnection(QTcpSocket *connection) override;

private:
    QString _Handle(const QString &command);

    QMap<const QTcpSocket *, QString> theBuffers;
};

// The name with every character but ASCII letters and digits removed,
// lower-cased first unless upper case is allowed.
QString QtServiceEncodeName(const QString &name, bool allowUpper);
// The file name of a service's socket: encoded name, ".", login name.
QString QtServiceSocketName(const QString &name, const QString &login);
// The folder of this user's service sockets.
QString QtServiceSocketFolder();
// The full path of a service's control socket for this user.
QString QtServiceSocketPath(const QString &name);
// Sends one command to the named service and answers whether it said "true".
bool QtServiceSendCommand(const QString &name, const QString &command);
// Longest wait of a controller for the service's answer.
extern int theServiceAnswerWaitMs;
