#pragma once

#include <QString>
#include <QTextStream>
#include <QVariant>

#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

class KVFDispatchThread;
class QSqlDatabase;

// The state of one thread within one SQL object.
struct KVFSqlThreadState
{
    KVFSqlThreadState();
    KVFSqlThreadState(const KVFSqlThreadState &) = delete;
    KVFSqlThreadState &operator=(const KVFSqlThreadState &) = delete;

    std::vector<QString> theResultRows;
    QString theLastInsertId;
    std::vector<std::vector<QString>> theResultStack;
    QTextStream theSQLStream;
    QString theSQLText;
    // Values of the "?" placeholders the builders wrote, in text order.
    QVariantList theBindValues;
    std::vector<QString> theInsertColumns;
    std::vector<QString> theInsertValues;
    QString theInsertTable;
    QString theInsertVerb;
    std::vector<QString> theUpdateColumns;
    std::vector<QString> theUpdateValues;
    QString theUpdateTable;
    QString theUpdateWhere;
    // Bound values of the pending insert or update, in column order.
    QVariantList theInsertBinds;
    QVariantList theUpdateBinds;
    bool theTransactionStarted = false;
    bool theCancelled = false;
    void *theWorkerThreadId = nullptr;
};

// The framework's gateway to its SQLite database: one shared connection for
// the process, per-thread statement buffers and results, transactions that
// make every other thread wait.
class KVFSql
{
public:
    using Node = std::pair<long long, QString>;

    enum eTransactionControl {
        eTransactionNone = 0,
        eTransactionStart = 1,
        eTransactionContinue = 2,
        eTransactionCommit = 3,
    };

    explicit KVFSql(const Node &aNode);
    ~KVFSql();
    KVFSql(const KVFSql &) = delete;
    KVFSql &operator=(const KVFSql &) = delete;

    // Connection.
    static void InitDbms(bool aForeignKeys);
    static void InitDbms(bool aForeignKeys, const QString &aFolder, const QString &aName);
    static void TerminateDbms(bool aShuttingDown);
    static bool Available() { return true; }
    static bool Commit();
    static QString DefaultDatabaseFolder();
    static bool IsValidAttachName(const QString &aName);
    void Attach(const QString &aName);
    void Detach();
    void SetWorkerThreadIdFor(void *aThreadId);
    void CheckDispatchThread() const;

    // Requests and transactions.
    int DatabaseRequest(const QString &aStatement, eTransactionControl aControl);
    int DatabaseRequest(eTransactionControl aControl);
    // Runs a statement whose "?" placeholders take the values in order.
    int DatabaseRequest(const QString &aStatement, const QVariantList &aBinds, eTransactionControl aControl);
    bool TransactionStarted();
    static void SQLAbort(const Node &aNode);
    static void SetNoTransactions() {}

    // Results.
    std::vector<QString> &SQLResult();
    void ClearResult();
    void PushResult();
    void PopResult();
    void PopResultConcatenate();
    void PopResultConcatenateAll();
    QString NamedScalarArgFromVector(const QString &aName) const;
    QString GetLastInsertId() const;

    // Statement builders. Values go into the statement as bound parameters.
    void StartSQL();
    QTextStream &_SQL();
    QString &_SQLAsString();
    void MakeSQLL(const QString &aText);
    void MakeSQLL(const QString &aText, const QString &aMore);
    void MakeSQLQ(const QString &aValue);
    void MakeSQLQ(const QString &aText, const QString &aValue);
    static QString Quote(const QString &aValue);
    static QString Nullable(const QString &aValue);
    static QString In(const std::vector<QString> &anItems);
    void MakeSQLInL(const std::vector<QString> &anItems);
    void MakeSQLInQ(const std::vector<QString> &anItems);
    void MakeSQLInsert(const QString &aTable);
    void MakeSQLInsertOrReplace(const QString &aTable);
    void MakeSQLInsertQ(const QString &aColumn, const QString &aValue);
    void MakeSQLInsertL(const QString &aColumn, const QString &aValue);
    void MakeSQLInsertEnd();
    void MakeSQLUpdate(const QString &aTable, const QString &aWhere);
    void MakeSQLUpdateQ(const QString &aColumn, const QString &aValue);
    void MakeSQLUpdateL(const QString &aColumn, const QString &aValue);
    void MakeSQLUpdateEnd();
    // The values bound to the statement being built, in placeholder order.
    QVariantList BoundValues();

    const Node &GetNode() const { return theNode; }
    const QString &AttachedName() const { return theAttachedName; }

    static std::vector<QSqlDatabase *> theSQLDatabases;
    static QString theDBName;
    static bool theForeignKeySuport;
    // Seconds a request waits for another thread's transaction; read from
    // the settings the first time a request has to wait (-1 until then).
    static int thePoolWaitTimeout;
    // Throws the dispatch thread's termination state when it has one; set by
    // the messaging library, which owns the dispatch thread.
    static void (*theDispatchCheck)(const KVFDispatchThread *aThread);

    KVFDispatchThread *theDispatchThread = nullptr;

private:
    int _DatabaseRequest(const QString &aStatement, const QVariantList &aBinds,
                         eTransactionControl aControl);
    KVFSqlThreadState &_State();

    std::map<void *, KVFSqlThreadState *> theThreadStates;
    Node theNode;
    QString theAttachedName;
};
