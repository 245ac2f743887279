#pragma once

#include "commonsocket.h"

#include <QAbstractSocket>
#include <QTcpSocket>

#include <atomic>
#include <map>
#include <vector>

class KVFRequest;
class QTimer;

// The client end of one framework connection, to one server name; the empty
// name is the default server. It lives in its communications thread and
// reconnects for as long as it lives.
class ClientSocket : public QTcpSocket, public CommonSocket
{
    Q_OBJECT

public:
    explicit ClientSocket(const QString &aServer, QObject *aParent = nullptr);
    ~ClientSocket() override;

    bool event(QEvent *anEvent) override;
    void PostNextSendEvent(bool aTimed) override;
    QString ClassName() const override { return QStringLiteral("ClientSocket"); }
    void DoSigFileProgress(const QString &aName, qint64 aDone, qint64 aTotal, int aFileNumber,
                           int aFileCount) override;
    void OnConnectionAcked() override;
    QString GetPwd(const QString &) const override { return thePassword; }
    QString ServerName() const override { return theServer; }
    void OnKeptAliveTimeout(const KVFNODE &aNode) override;

    void DoSigCompressProgress(qint64 aDone, qint64 aTotal);

    static KVFError SendCommand(const QString &aServer, unsigned long aMessageType, const std::vector<QString> &anArgs,
                                KVFParsedArgs *aReply, const QString &aFileName, const KVFRequest *aRequest);
    KVFError SendCommand(unsigned long aMessageType, const std::vector<QString> &anArgs, KVFParsedArgs *aReply,
                         const QString &aFileName, const KVFRequest *aRequest);
    // The socket of the default server; it may go at any time, so other
    // threads hold it through a Handle instead.
    static ClientSocket *PrimaryInstance();
    // Aborts the command in progress on the default server's socket, if any.
    static void AbortPrimaryCommand();
    static void SetConnectionWatcher(const QString &aServer, QObject *aWatcher);
    void AbortCommand();
    void DoClientConnected();
    static void SetAutologinAs(const QString &aName);

    // The password that the setting "encryption_control" carries.
    static QString DecodeConnectionPassword(const QString &aSetting);

    int RetryCount() const { return theRetryCount; }

    static std::map<QString, ClientSocket *> theInstances;
    static std::map<QString, QObject *> theConnectionWatchers;
    static QString theAutoLoginAs;
    static QString theTestHost;
    static std::atomic<int> theTestPort;

    // What the request machinery, built above this library, provides.
    struct RequestHooks
    {
        // Marks a main object connected or disconnected.
        void (*setStatusConnected)(QObject *mainObject, bool connected) = nullptr;
        // Sends the automatic login.
        void (*login)(ClientSocket &socket) = nullptr;
        // The request's cancel text; a non-empty one stops its sending.
        QString (*cancelText)(const KVFRequest *request) = nullptr;
    };
    static RequestHooks theRequestHooks;

    // A socket looked up by server name; the socket is not freed while a
    // handle to it lives.
    class Handle
    {
    public:
        explicit Handle(const QString &aServer);
        ~Handle();
        Handle(const Handle &) = delete;
        Handle &operator=(const Handle &) = delete;

        ClientSocket *Get() const { return theSocket; }
        ClientSocket *operator->() const { return theSocket; }
        explicit operator bool() const { return theSocket != nullptr; }

    private:
        ClientSocket *theSocket = nullptr;
    };

signals:
    void ConnectStateChange(bool connected);
    void kvfSigFileProgress(QString aFileName, qlonglong aBytesReceived, qlonglong aFileSize, int aNFile,
                            int aNFiles);
    void kvfSigCompressProgress(qlonglong aBytesReceived, qlonglong aFileSize);

public slots:
    void OnStateChanged(QAbstractSocket::SocketState aState);
    void OnTryConnection();
    void OnReadyRead();
    void OnNextSendEventTimed();
    void On1SecTimer();
    void OnOwningThreadReady();

private:
    void _SetStatusConnected(bool aConnected);
    QString _CancelText(const KVFRequest *aRequest) const;

    std::atomic<int> theRetryCount{0};
    QString thePassword;
    QString theServer;
    QTimer *theOneSecTimer = nullptr;
    QTimer *theKeepAliveSendTimer = nullptr;
    bool theRegistered = false;
};

QString FormatSocketState(QAbstractSocket::SocketState aState);
