#pragma once

// A stand-in for the touch driver daemon, written from the framework's wire
// format with plain Qt sockets: 64-byte records, "K" keep-alives, acknowledged
// blocks, qCompress payloads of length-prefixed argument texts. It runs on a
// thread of its own, so a test may block on a call while the daemon answers.

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

class QTcpServer;
class StandInController;
class QTcpSocket;
class QTimer;

// A complete message the daemon received.
struct DaemonMessage
{
    int type = 0;
    int channel = 0;
    quint8 conversation = 0;
    QStringList args;
    // The bytes of a file sent as a file transfer (type 13), which carries
    // no argument list.
    QByteArray file;

    // The value of the first "name=value" entry; empty when absent.
    QString Arg(const QString &aName) const;
    bool HasArg(const QString &aName) const;
};

// What the daemon answers to a command.
struct DaemonReply
{
    enum Kind { Result, Error, NoAnswer };
    Kind kind = Result;
    QStringList args;

    static DaemonReply Ok(const QStringList &anArgs = {}) { return {Result, anArgs}; }
    static DaemonReply Fail(const QString &aMessage, const QString &aFile = QStringLiteral("daemon.cpp"),
                            int aLine = 1);
    static DaemonReply Hold() { return {NoAnswer, {}}; }
};

class StandInDaemon : public QObject
{
    Q_OBJECT

public:
    // One-shot misbehaviours, each applied to the next unit it concerns.
    enum Fault {
        DropMidMessage,   // the next outgoing block stops half-way and the link closes
        WithholdAck,      // the next block received is not acknowledged
        RepeatBlock,      // the next outgoing block is written twice
        SkipBlock,        // the next multi-block message leaves out its second block
        BadFirstByte,     // a record with an unknown first byte is written at once
        OversizeHeader,   // a header announcing a 2 GiB block is written at once
    };

    using Replier = std::function<DaemonReply(const DaemonMessage &)>;

    StandInDaemon();
    ~StandInDaemon() override;

    // Listens on the loopback port (0: any free one); false when it cannot.
    bool Start(quint16 aPort = 0);
    quint16 Port() const;
    // Closes the listener and every connection: the daemon is down.
    void Stop();
    // Down, then up again on the same port, either as a new node (a new
    // process: new node id and reference) or as the same node, which lets
    // the client resume its connection.
    bool Restart(bool anAsNewNode);
    // Closes the open connection but keeps listening and keeps its state.
    void DropConnection();

    void SetReplier(const Replier &aReplier);
    // The driver's built-in answers to the API verbs (see the .cpp).
    static DaemonReply DriverReply(const DaemonMessage &aCommand, std::map<QString, QString> &aSettings);
    // Macro requests to the device run on this controller.
    void AttachController(quint8 aDevice, const std::shared_ptr<StandInController> &aController);
    // The answer to a macro request: the controller's reply bytes as
    // "response_data", its raw-data bytes pushed as events first (and the
    // reply held until the host has them, for an answer in one piece); a
    // device without a controller refuses the macro. Runs on the daemon's
    // thread.
    DaemonReply ControllerReply(const DaemonMessage &aCommand);
    static bool IsMacroRequest(const DaemonMessage &aCommand);
    // A raw-data event record (type 8) of the device carrying the bytes.
    static QByteArray RawDataEvent(quint8 aDevice, const QByteArray &aData);
    // Milliseconds between keep-alives; 0 stops them.
    void SetKeepAliveMs(int aMs);
    // Stops everything: no keep-alives, no answers, no acknowledgements,
    // no introduction.
    void SetSilent(bool aSilent);
    void InjectFault(Fault aFault);

    // Sends a command of the daemon on the "S" lane.
    void PushCommand(int aType, const QStringList &anArgs);
    // Pointer-event records (172 bytes each) as one event command (5120).
    void PushEvents(const QList<QByteArray> &aBlocks);
    static QByteArray ConfigurationEvent(quint16 aCode, quint8 aDevice = 0);

    QList<DaemonMessage> Commands() const;
    QList<DaemonMessage> Responses() const;
    int Introductions() const;
    int AbortsReceived() const;
    int Connections() const;
    bool IsConnected() const;
    qint64 NodeId() const;
    void ClearLog();

    // Serves the calling thread's events until the condition holds or the
    // guard expires.
    static bool WaitFor(const std::function<bool()> &aCondition, int aGuardMs = 20000);

    // Argument lists in the wire form, for tests that check bytes.
    static QByteArray EncodeArgs(const QStringList &anArgs);
    static QStringList DecodeArgs(const QByteArray &aBytes);

protected:
    bool event(QEvent *anEvent) override;

private:
    struct Outgoing;
    struct Lane;
    struct Link;

    void _Run(const std::function<void()> &aCall) const;
    void _Listen(quint16 aPort, bool *anOk);
    void _Close();
    void _OnConnection();
    void _OnReadyRead();
    void _OnDisconnected(QTcpSocket *aSocket);
    void _OnKeepAlive();
    bool _Write(const QByteArray &aBytes);
    void _HandleIntro(const QByteArray &aRecord);
    void _HandleHeader(const QByteArray &aRecord);
    void _HandleBlock(const QByteArray &aBlock);
    void _HandleAck(const QByteArray &aRecord);
    void _Complete(int aChannel, int aType, quint8 aConversation, const QByteArray &aPayload);
    void _Queue(int aChannel, int aType, quint8 aConversation, const QStringList &anArgs);
    void _SendNext(int aChannel);
    void _Answer(const DaemonMessage &aCommand);
    void _Reply(const DaemonMessage &aCommand, const DaemonReply &aReply);
    // Sends the reply once the condition holds (or after a bounded wait).
    void _AnswerWhen(const DaemonMessage &aCommand, const DaemonReply &aReply, const std::function<bool()> &aCondition);

    QThread theThread;
    QTcpServer *theServer = nullptr;
    QTcpSocket *theSocket = nullptr;
    QTimer *theKeepAlive = nullptr;
    std::unique_ptr<Link> theLink;

    mutable std::mutex theMutex;
    quint16 thePort = 0;
    qint64 theNodeId;
    quint16 theRef = 1;
    bool theSilent = false;
    int theKeepAliveMs = 1000;
    QList<Fault> theFaults;
    Replier theReplier;
    std::map<QString, QString> theSettings;
    std::map<quint8, std::shared_ptr<StandInController>> theControllers;
    QList<DaemonMessage> theCommands;
    QList<DaemonMessage> theResponses;
    int theIntroductions = 0;
    int theAborts = 0;
    int theConnections = 0;
};
