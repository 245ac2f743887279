#pragma once

#include "kvfmessagetype.h"
#include "kvfsql.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <map>
#include <utility>
#include <vector>

class KVFDispatchThread;
class KVFParsedArgs;

// The base of every set of command handlers. The dispatch thread of a peer
// makes one per received command, runs it through Dispatch() and takes the
// reply from its SQL result.
class MessageDispatcher : public QObject, public KVFSql
{
    Q_OBJECT

public:
    using Node = std::pair<qint64, QString>;
    using Handler = void (MessageDispatcher::*)();

    struct ById
    {
        bool operator()(const KVFMessageType &a, const KVFMessageType &b) const { return a.id < b.id; }
    };

    MessageDispatcher(const KVFParsedArgs &anArgs, std::vector<QString> &aReply, QString aPeerAddress,
                      const Node &aNode, KVFDispatchThread &aThread);
    MessageDispatcher(const KVFParsedArgs &anArgs, std::vector<QString> &aReply);
    ~MessageDispatcher() override;

    virtual void DBObjectCmd_simpleadd_update();
    virtual void DBObjectCmd_simple_crud_delete();
    virtual QString TypeForTable(const QString &aTable);
    virtual void MyCommandHandler();
    virtual void Dispatch(const KVFMessageType &aType);
    virtual QString PeerPassword(const QString &aPeerAddress);
    virtual void DBObjectCmd() {}
    virtual void DBObjectPhase2Cmd() {}
    virtual void DBObjectKVFBuiltinCmd();
    virtual void DBObjectCmd_simple_crud_delete_specialisation(const QString &aName);
    virtual void ReportIndex(const QString &) {}

    // Built-in command handlers.
    void PingCmd();
    void NopCmd();

    static void AddCommandHandler(int aType, Handler aHandler);

    // Logins the server accepted, per peer node. Commands that require a
    // login run only for the user who logged in on that node.
    static void AcceptLogin(const Node &aNode, const QString &aUserId);
    static void ForgetLogin(const Node &aNode);
    static bool LoggedInUser(const Node &aNode, QString &aUserId);

    void AuthoriseCommand(bool aRequireAdmin);
    bool IsAdmin();
    bool LockedPIDGoneAway(const QString &aLock);
    void CancelDatabaseRequest();

    const KVFParsedArgs &args;
    Node node;
    QString thePeerAddress;

    static std::map<KVFMessageType, Handler, ById> theCommandTable;
    static std::map<QString, QString> theModeTableMap;
    // The server's connections report; the messaging library installs it.
    static void (*theConnectionsReport)(std::vector<QString> &anOut);

signals:
    void sigEmittableResult(QByteArray aResult);

protected:
    // Raised where a derived dispatcher must provide an operation.
    [[noreturn]] void _Missing(const char *anOperation) const;
    // Runs the handler of the table entry for the type; false when none.
    bool _RunTableHandler(const KVFMessageType &aType);
};
