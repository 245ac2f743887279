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
    // Called for every accepted connection of this user, which the server
    // now owns; by default it waits as a pending connection.
    virtual void acceptConnection(int descriptor);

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

class QSocketNotifier;

// One controller's connection to a service's command server, on its own
// non-blocking descriptor. Answers go out in the order given and are all
// delivered before the connection ends, also after the controller has ended
// its side of it. While more than MaxHeldAnswers bytes of answers wait for a
// controller that does not read, no more of its commands are read.
class QtServiceConnection : public QObject
{
    Q_OBJECT

public:
    // Takes over the descriptor.
    QtServiceConnection(int descriptor, QObject *parent);
    ~QtServiceConnection() override;

    // The bytes read since the last call.
    QByteArray takeInput();
    void send(const QByteArray &bytes);
    // Ends the connection at once; what was not yet sent is dropped.
    void drop();
    bool isOpen() const { return theDescriptor >= 0; }

    static constexpr int MaxHeldAnswers = 64 * 1024;

signals:
    // New input is waiting in takeInput().
    void readyRead();
    // The connection has ended; emitted once.
    void closed();

private:
    void _Read();
    void _Write();
    void _Update();
    void _Close();

    int theDescriptor = -1;
    QSocketNotifier *theReader = nullptr;
    QSocketNotifier *theWriter = nullptr;
    QByteArray theInput;
    QByteArray theOutput;
    bool theInputEnded = false;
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
    bool getCommand(const QObject *connection, QString &command);

    // Longest command a connection may hold back without its line end.
    static constexpr int MaxPendingCommand = 4096;

    QByteArray theIdentity;
    int serviceFlags = 0;

public slots:
    void slotReady();
    void slotClosed();

protected:
    void acceptConnection(int descriptor) override;

private:
    QString _Handle(const QString &command);

    QMap<const QObject *, QString> theBuffers;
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
