#pragma once

#include "commonsocket.h"

#include <QAbstractSocket>
#include <QTcpServer>

#include <atomic>
#include <vector>

class QTimer;

// A pushed notification with its payload arguments.
struct NotificationRecord
{
    KVFNODE theNode;
    int theTarget = 0;
    std::vector<QString> theArgs;
};

// A notification record still to be written to a peer.
struct NotifyEntry
{
    KVFNODE theNode;
    int theTarget = 0;
    char theKind = ' ';
};

// Set while a pushed notification with a payload waits to be fetched.
extern std::atomic<bool> gNotificationPending;

// The listening end of the framework's messaging. A process has at most one.
class ServerSocket : public QTcpServer, public CommonSocket
{
    Q_OBJECT

public:
    ServerSocket();
    ~ServerSocket() override;

    bool event(QEvent *anEvent) override;
    void PostNextSendEvent(bool aTimed) override;
    QString ClassName() const override { return QStringLiteral("ServerSocket"); }
    void DoSigFileProgress(const QString &aName, qint64 aDone, qint64 aTotal, int aFileNumber,
                           int aFileCount) override;
    QString GetPwd(const QString &aPeerAddress) const override;

    void SetPassword(const QString &aPeerAddress, const QString &aPassword);

    // Sends a command to a peer and blocks until its response.
    static KVFError SendCommand(const KVFMessageType &aType, const std::vector<QString> &anArgs,
                                KVFParsedArgs *aReply, const KVFNODE &aNode, const QString &aFileName);
    static void PopAckedSentFiles(const KVFNODE &aNode, std::vector<QString> &anIds);

    // Notifications and the connections report.
    static void PushNotification(const KVFNODE &aNode, int aTarget, const std::vector<QString> &anArgs,
                                 const QString &aData, bool aBroadcast, const QString & = QString(),
                                 int = 0);
    static void GetNotification(const KVFNODE &aNode, int aTarget, std::vector<QString> &anOut);
    void Notify(const KVFNODE &aNode, int aTarget, char aKind);
    static void RecordConnection(const KVFNODE &aNode, const QString &aUserName, const QString &aComputerName,
                                 const QString &aProgramName, const QString &aBuildNumber,
                                 const QString &aComputerKey);
    static void ConnectionsReport(std::vector<QString> &anOut);

    static ServerSocket *theInstance;

signals:
    void kvfSigFileProgress(QString aFileName, qlonglong aBytesReceived, qlonglong aFileSize, int aNFile,
                            int aNFiles);
    void kvfSigCompressProgress(qlonglong aBytesReceived, qlonglong aFileSize);
    void kvfSigDisconnect(KVFNODE aNode);
    void kvfSigNotify();

public slots:
    void OnConnect();
    void OnDisconnect();
    void OnReadyRead();
    void OnNextSendEventTimed();
    void On1SecTimer();
    void OnNotificationTimer();
    void OnError(QAbstractSocket::SocketError) {}
    void OnKeepAlive();

private:
    // False when the control has another kind pending; the entry then waits.
    bool _Notify(const NotifyEntry &anEntry);

    QTimer *theOneSecTimer = nullptr;
    QTimer *theKeepAliveSendTimer = nullptr;
    QTimer *theNotificationTimer = nullptr;
    std::vector<NotifyEntry> theNotifyList;
};
