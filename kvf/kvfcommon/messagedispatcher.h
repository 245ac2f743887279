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
class KVFError;
class KVFParsedArgs;
class QFile;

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

    // A peer node's dispatch thread has ended: the peer is gone. Its login
    // and the base64 transfers it left unfinished are forgotten.
    static void PeerGone(const Node &aNode, bool aServerSide);
    // The base64 transfers' part of PeerGone; the library that keeps them
    // installs it.
    static void (*theLegacyTransfersGone)(const Node &aNode, bool aServerSide);

    void AuthoriseCommand(bool aRequireAdmin);
    bool IsAdmin();
    bool LockedPIDGoneAway(const QString &aLock);
    void CancelDatabaseRequest();

    // Server command handlers.
    void ExampleCmd();
    void LoginCmd();
    void ListUsersCmd();
    void ListUserCmd();
    void UpdateUserCmd();
    void ConsoleCmd();
    void AbortCmd();
    void TestCmd();
    void SetupFileTransferCmd();
    void EmptyFileTransferCmd();
    void SendFileAsBase64BlockCmd();
    void SendFileAsBase64EpilogCmd();
    void EmittableResultCmd();

    // Database-object handlers.
    void DBObjectCmd_simple_crud_load(bool anAscending);
    void DBObjectCmd_simplerename_load();
    void KVFDBObjectCmd_simple_edit_load();
    void KVFDBObjectCmd_simple_edit_update();
    void DBObjectCmd_simplerename_update();
    void DBObjectCmd_permissions_load();
    void DBObjectCmd_permissions_update();
    void DBObjectKVFBuiltinCmd_reportframe_load();

    // Files sent as base64 block commands.
    void LegacyTransmitFileToClient(QFile &aFile);
    void LegacyCompleteFileReceive(const QString &aDestination);
    static KVFError LegacyClientCompleteFileReceive(const QString &aDestination);

    // The argument's value when it is a whole number; raises an error otherwise.
    QString NamedIdArg(const QString &aName) const;
    // The table of a database-object mode; raises an error for an unknown mode.
    QString TableOfMode(const QString &aMode) const;
    // The columns of a table of the database.
    std::vector<QString> TableColumns(const QString &aTable);

    // The framework's own database objects; the server side installs them.
    static void (*theBuiltinObjectCmd)(MessageDispatcher &aDispatcher);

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
