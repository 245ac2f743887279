/*
 * Builds SQL statements in per-thread buffers, runs them one at a time on a single shared Qt
 * connection and keeps the rows as text for the calling thread. A caller fills the buffer with
 * StartSQL and the MakeSQL builders, hands it to DatabaseRequest and then reads SQLResult;
 * _DatabaseRequest does the waiting, transaction control, retry and row conversion. One
 * process-wide mutex serialises requests and access to the thread states. It is not recursive, so
 * a function that takes it must not be called while it is held. A thread with an open transaction
 * holds back other threads until it commits, fails or is aborted.
 */
#include "kvfsql.h"

#include "kvfargs.h"
#include "kvflog.h"
#include "kvfprogram.h"
#include "kvfplatform.h"
#include "kvfsettings.h"
#include "kvfutil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QHostInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// InitDbms puts one handle here and leaves it even when opening fails, so an empty vector means
// closed, not failed.
std::vector<QSqlDatabase *> KVFSql::theSQLDatabases;
QString KVFSql::theDBName;
bool KVFSql::theForeignKeySuport = false;
int KVFSql::thePoolWaitTimeout = -1;
void (*KVFSql::theDispatchCheck)(const KVFDispatchThread *) = nullptr;

namespace {

// Covers the thread states of all KVFSql objects, not just one, because a request has to look at
// the transactions of the other objects too.
std::mutex theSQLMutex;
std::condition_variable theSQLCondition;
// Never destroyed: a dispatch thread may end its command while the process
// exits.
std::set<KVFSql *> &theKVFSql = *new std::set<KVFSql *>;
bool theShuttingDown = false;
bool theOpenedBefore = false;
// Set while reopen() has to give up the mutex; it keeps other requests off the connection between
// its closing and its reopening.
bool theReconnecting = false;

// Qt finds connections by name. InitDbms and TerminateDbms both append the index, giving
// kvf_connection__0, and must agree or the removal would miss the connection.
const QString ConnectionName = QStringLiteral("kvf_connection__");

void *currentThreadKey()
{
    return QThread::currentThreadId();
}

[[noreturn]] void throwSql(const char *aText, const char *aFile, long aLine)
{
    _KVFThrow(QCoreApplication::translate("QWidget", aText), aFile, aLine);
}

// A macro, so that the file and line reported are those of the throwing statement and not of
// throwSql.
#define SQL_THROW(text) throwSql(text, __FILE__, __LINE__)

// Items in list form: comma separated, a line break before every fifth.
QString listForm(const std::vector<QString> &anItems, const std::function<QString(const QString &)> &aForm)
{
    // Six items a to f give "a,b,c,d,e,", a line break and "f": the break comes at index 5, 10 and
    // so on, after the comma. An empty list gives an empty string.
    QString out;
    for (size_t i = 0; i < anItems.size(); ++i) {
        if (i > 0) {
            out += QLatin1Char(',');
            if (i % 5 == 0)
                out += QLatin1Char('\n');
        }
        out += aForm(anItems[i]);
    }
    return out;
}

QString joined(const std::vector<QString> &aParts)
{
    QString out;
    for (size_t i = 0; i < aParts.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += aParts[i];
    }
    return out;
}

const QString Placeholder = QStringLiteral("?");

// A column of an insert or update statement whose value is written into the
// statement text as it stands.
void addLiteralColumn(std::vector<QString> &columns, std::vector<QString> &values, const QString &column,
                      const QString &value)
{
    // Both lists grow together, so one index names a column and its value; MakeSQLUpdateEnd pairs
    // them that way.
    columns.push_back(column);
    values.push_back(value);
}

// A column whose value is bound, never part of the statement text.
void addBoundColumn(std::vector<QString> &columns, std::vector<QString> &values, QVariantList &binds,
                    const QString &column, const QString &value)
{
    // The value is queued together with its placeholder, which keeps the binds in the order of the
    // question marks even with literal columns in between.
    addLiteralColumn(columns, values, column, Placeholder);
    binds.append(value);
}

QString sqlSetting(const QString &aKey, const QString &aDefault)
{
    return KVFSettings::GetSetting(QStringLiteral("sql"), aKey, aDefault);
}

int sqlSetting(const QString &aKey, int aDefault)
{
    return KVFSettings::GetSetting(QStringLiteral("sql"), aKey, aDefault);
}

} // namespace

KVFSqlThreadState::KVFSqlThreadState()
{
    theSQLText.reserve(65535);
    // The stream writes into theSQLText, so text sent through _SQL() and text appended by the
    // builders end up in one statement. It keeps the address of the string, so a state must stay
    // where it was created; the maps therefore hold pointers.
    theSQLStream.setString(&theSQLText, QIODevice::ReadWrite);
}

// Finds or creates the calling thread's state; the caller holds the lock.
KVFSqlThreadState &KVFSql::_State()
{
    // A reference into the map, so that a newly made state is stored for later calls.
    KVFSqlThreadState *&state = theThreadStates[currentThreadKey()];
    if (!state)
        state = new KVFSqlThreadState;
    KVFSqlThreadState &_d = *state;
    // Once SetWorkerThreadIdFor has redirected a thread, that thread should only read results; a
    // debug build stops here if it still builds or runs SQL.
    Q_ASSERT(!_d.theWorkerThreadId);
    return _d;
}

KVFSql::KVFSql(const Node &aNode)
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    theNode = aNode;
    // The creating thread gets its state at once; other threads get theirs on first use in
    // _State().
    theThreadStates[currentThreadKey()] = new KVFSqlThreadState;
    theDispatchThread = nullptr;
    theKVFSql.insert(this);
}

KVFSql::~KVFSql()
{
    {
        std::unique_lock<std::mutex> lock(theSQLMutex);
        // Once the object is out of the set, neither the wait loop of a request nor SQLAbort can
        // reach its states, so they can be deleted after the lock is released.
        theKVFSql.erase(this);
        Detach();
    }
    for (auto &entry : theThreadStates)
        delete entry.second;
}

// --- Connection -----------------------------------------------------------

QString KVFSql::DefaultDatabaseFolder()
{
    return KVFAppendPath(KVFGetDataPath(), QStringLiteral("db"));
}

void KVFSql::InitDbms(bool aForeignKeys)
{
    const QString name = sqlSetting(QStringLiteral("dbname"), _KVFGetProgramNameBase());
    const QString folder = DefaultDatabaseFolder();
    InitDbms(aForeignKeys, folder, sqlSetting(QStringLiteral("dbname"), name));
}

void KVFSql::InitDbms(bool aForeignKeys, const QString &aFolder, const QString &aName)
{
    // Done before the lock is taken, because TerminateDbms takes the same mutex.
    if (theOpenedBefore)
        TerminateDbms(false);
    theOpenedBefore = true;

    std::unique_lock<std::mutex> lock(theSQLMutex);
    KVFLog(KVFLog::Trace) << "KVFSql::InitDbms()";
    // A new open lifts the refusal of requests that TerminateDbms(true) put in place.
    theShuttingDown = false;
    theForeignKeySuport = aForeignKeys;

    const QString driver = sqlSetting(QStringLiteral("driver"), QStringLiteral("QSQLITE"));
    if (driver == QLatin1String("QSQLITE"))
        KVFLog(KVFLog::Trace) << "Run() driver == \"QSQLITE\"";
    auto *db = new QSqlDatabase(QSqlDatabase::addDatabase(driver, ConnectionName + QString::number(0)));
    // Stored before anything can fail, so that TerminateDbms frees the handle even after a failed
    // open.
    theSQLDatabases.push_back(db);
    if (!db->isValid()) {
        KVFLog(KVFLog::Errors) << "QSqlDatabase !valid";
        return;
    }

    const QString user = sqlSetting(QStringLiteral("user"), QStringLiteral("admin"));
    const QString password = sqlSetting(QStringLiteral("password"), QString());
    const QString host = sqlSetting(QStringLiteral("host"), QHostInfo::localHostName());

    KVFLog(KVFLog::Debug) << "dbpath=" << aFolder;
    qDebug() << aFolder;
    KVFLog(KVFLog::Debug) << "dbname=" << aName;
    theDBName = aName;

    QString databaseName = aName;
    if (driver == QLatin1String("QSQLITE")) {
        // For SQLite the database name is a file path. SQLite creates a missing file but not a
        // missing folder, hence the mkpath below.
        databaseName = KVFAppendPath(aFolder, aName + QStringLiteral(".db"));
        if (!QDir(aFolder).exists())
            QDir().mkpath(aFolder);
    }
    KVFLog(KVFLog::Trace) << "Connecting to " << databaseName << " @ " << host << "(#" << 0 << ") ...";

    db->setDatabaseName(databaseName);
    db->setHostName(host);
    if (!db->open(user, password)) {
        KVFLog(KVFLog::Sql) << "QSqlDatabase connect failed";
        return;
    }
    // SQLite by default does not enforce foreign keys on a new connection, so this has to follow
    // each open, including the one in reopen(). Programs whose base name starts with "zo" go
    // without it whatever the argument says.
    if (aForeignKeys && !_KVFGetProgramNameBase().startsWith(QLatin1String("zo"))) {
        QSqlQuery pragma(*db);
        pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON;"));
    }
}

void KVFSql::TerminateDbms(bool aShuttingDown)
{
    KVFLog(KVFLog::Trace) << "KVFSql::DBDisconnect()";
    std::unique_lock<std::mutex> lock(theSQLMutex);
    // With true, requests are refused until the next InitDbms; with false, the next request opens
    // the connection again through ensureOpen().
    if (aShuttingDown)
        theShuttingDown = true;
    for (size_t i = 0; i < theSQLDatabases.size(); ++i) {
        QSqlDatabase *db = theSQLDatabases[i];
        const bool valid = db->isValid();
        if (valid) {
            // An unfinished transaction is dropped, not committed, when the connection closes.
            db->rollback();
            db->close();
        }
        // Qt expects no QSqlDatabase object to refer to a connection that is being removed, so the
        // handle goes first.
        delete db;
        QSqlDatabase::removeDatabase(ConnectionName + QString::number(i));
        if (valid)
            KVFLog(KVFLog::Sql) << "Disconnect  (#" << int(i) << ") ok." << "\n";
    }
    theSQLDatabases.clear();
}

// Ends the current transaction and begins the next one at once; the result tells whether the new
// one began. The theTransactionStarted flags of the threads stay as they are.
bool KVFSql::Commit()
{
    if (theSQLDatabases.empty())
        return false;
    QSqlDatabase *db = theSQLDatabases.front();
    db->commit();
    return db->transaction();
}

bool KVFSql::IsValidAttachName(const QString &aName)
{
    // A slash or a dot cannot match, which matters because Attach also makes a file path from the
    // name. An empty name fails too.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,63}$"));
    return valid.match(aName).hasMatch();
}

void KVFSql::Attach(const QString &aName)
{
    // The alias becomes an identifier of every later statement: only plain
    // names are accepted, and both texts travel as bound values.
    if (!IsValidAttachName(aName))
        _KVFThrow(QStringLiteral("DB connect failed"), __FILE__, __LINE__);
    const QString path = KVFAppendPath(DefaultDatabaseFolder(), aName + QStringLiteral(".db"));
    std::unique_lock<std::mutex> lock(theSQLMutex);
    bool ok = false;
    if (!theSQLDatabases.empty()) {
        QSqlQuery q(*theSQLDatabases.front());
        ok = q.prepare(QStringLiteral("ATTACH DATABASE ? AS ?"));
        q.addBindValue(path);
        q.addBindValue(aName);
        ok = ok && q.exec();
    }
    if (!ok)
        _KVFThrow(QStringLiteral("DB connect failed"), __FILE__, __LINE__);
    // Remembered only after success, so that Detach does not try to detach a name that was
    // refused.
    theAttachedName = aName;
}

// Takes no lock itself, as the destructor calls it with the mutex held. Without a connection there
// is nothing to detach, since an attachment ends with its connection, and the name is just
// forgotten.
void KVFSql::Detach()
{
    if (theAttachedName.isEmpty())
        return;
    if (!theSQLDatabases.empty()) {
        QSqlQuery q(*theSQLDatabases.front());
        q.prepare(QStringLiteral("DETACH DATABASE ?"));
        q.addBindValue(theAttachedName);
        q.exec();
    }
    theAttachedName.clear();
}

// Runs on the worker thread: it stores its own id in the state of thread aThreadId, and
// SQLResult() on that thread then returns the worker's rows. A thread that has no state in this
// object is left alone.
void KVFSql::SetWorkerThreadIdFor(void *aThreadId)
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    const auto it = theThreadStates.find(aThreadId);
    if (it != theThreadStates.end())
        it->second->theWorkerThreadId = currentThreadKey();
}

void KVFSql::CheckDispatchThread() const
{
    if (theDispatchThread && theDispatchCheck)
        theDispatchCheck(theDispatchThread);
}

// --- Requests and transactions --------------------------------------------

int KVFSql::DatabaseRequest(eTransactionControl aControl)
{
    QString statement;
    QVariantList binds;
    {
        // The statement is taken out and the buffer emptied before the run, so the next statement
        // starts from nothing even if this one throws. The block ends the lock in time for
        // _DatabaseRequest, which takes the same mutex.
        std::unique_lock<std::mutex> lock(theSQLMutex);
        KVFSqlThreadState &_d = _State();
        statement = _d.theSQLText;
        binds = _d.theBindValues;
        _d.theSQLText.clear();
        _d.theSQLStream.seek(0);
        _d.theBindValues.clear();
    }
    return _DatabaseRequest(statement, binds, aControl);
}

int KVFSql::DatabaseRequest(const QString &aStatement, eTransactionControl aControl)
{
    return _DatabaseRequest(aStatement, QVariantList(), aControl);
}

int KVFSql::DatabaseRequest(const QString &aStatement, const QVariantList &aBinds, eTransactionControl aControl)
{
    return _DatabaseRequest(aStatement, aBinds, aControl);
}

namespace {

// Closes and opens the shared connection again; the caller holds the lock.
void reopen(std::unique_lock<std::mutex> &aLock)
{
    // The flag goes up before the mutex is released. TerminateDbms and InitDbms need the mutex
    // themselves, and without the flag another thread could run a request in the gap.
    theReconnecting = true;
    aLock.unlock();
    KVFSql::TerminateDbms(false);
    KVFSql::InitDbms(KVFSql::theForeignKeySuport);
    aLock.lock();
    theReconnecting = false;
}

void ensureOpen(std::unique_lock<std::mutex> &aLock)
{
    if (!KVFSql::theSQLDatabases.empty())
        return;
    // InitDbms locks the mutex itself. A failed open is not reported here; it shows when the
    // request goes on to use the connection.
    aLock.unlock();
    KVFSql::InitDbms(KVFSql::theForeignKeySuport);
    aLock.lock();
}

QSqlDatabase *connection()
{
    return KVFSql::theSQLDatabases.empty() ? nullptr : KVFSql::theSQLDatabases.front();
}

bool beginTransaction()
{
    QSqlDatabase *db = connection();
    return db && db->transaction();
}

void rollback()
{
    if (QSqlDatabase *db = connection())
        db->rollback();
}

// Reports failure through its result instead of throwing: null when there is no connection,
// otherwise a query that carries the error of preparing or executing.
std::unique_ptr<QSqlQuery> execute(const QString &aStatement, const QVariantList &aBinds)
{
    QSqlDatabase *db = connection();
    if (!db)
        return nullptr;
    auto q = std::make_unique<QSqlQuery>(*db);
    if (!q->prepare(aStatement))
        return q;
    for (const QVariant &v : aBinds)
        q->addBindValue(v);
    q->exec();
    return q;
}

bool succeeded(const std::unique_ptr<QSqlQuery> &aQuery)
{
    // The absence of an error is not enough: isActive() confirms that exec() has run the
    // statement.
    return aQuery && !aQuery->lastError().isValid() && aQuery->isActive();
}

QString errorText(const std::unique_ptr<QSqlQuery> &aQuery)
{
    if (!aQuery)
        return QStringLiteral("no database connection");
    return aQuery->lastError().text();
}

} // namespace

// The common path of the DatabaseRequest overloads: refuse if shutting down or cancelled, wait for
// other transactions, begin one if asked, execute, copy the rows, commit if asked. The mutex stays
// held while the statement runs, so requests of different threads do not overlap. Returns the
// number of rows of a select and 0 for other statements; failures are thrown.
int KVFSql::_DatabaseRequest(const QString &aStatement, const QVariantList &aBinds,
                             eTransactionControl aControl)
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    if (theShuttingDown)
        SQL_THROW("Shutting down");
    {
        KVFSqlThreadState &_d = _State();
        if (_d.theCancelled)
            SQL_THROW("Cancelled");
    }

    // Another thread's open transaction keeps everybody else waiting.
    const QDateTime waitStart = QDateTime::currentDateTimeUtc();
    for (;;) {
        const KVFSqlThreadState *mine = theThreadStates[currentThreadKey()];
        bool otherTransaction = false;
        for (KVFSql *sql : theKVFSql) {
            for (const auto &entry : sql->theThreadStates) {
                // The connection is shared, so a statement run now would become part of that other
                // transaction. Only the calling thread's state in this object is exempt; a
                // transaction it has open through another KVFSql object counts as foreign.
                if (entry.second != mine && entry.second->theTransactionStarted)
                    otherTransaction = true;
            }
        }
        if (otherTransaction) {
            if (thePoolWaitTimeout < 0)
                thePoolWaitTimeout = sqlSetting(QStringLiteral("poolwaittimeout"), 60);
            // secsTo counts whole seconds, so with a setting of 60 the request gives up once 61
            // seconds have passed.
            if (waitStart.secsTo(QDateTime::currentDateTimeUtc()) > thePoolWaitTimeout)
                SQL_THROW("Timeout waiting for database connection");
            // Waiting releases the mutex, which the other thread needs to finish. The 10 ms limit
            // matters because only a successful request notifies; a transaction ended by an error
            // or by SQLAbort is noticed by looking again.
            theSQLCondition.wait_for(lock, std::chrono::milliseconds(10));
            continue;
        }
        if (theReconnecting) {
            // Sleeps without the mutex, because reopen() needs it to close and open the
            // connection.
            lock.unlock();
            QThread::msleep(100);
            lock.lock();
            continue;
        }
        break;
    }

    CheckDispatchThread();
    KVFSqlThreadState &_d = _State();
    _d.theResultRows.clear();
    KVFLog(KVFLog::Sql) << "theTransactionStarted = " << (_d.theTransactionStarted ? "true" : "false");
    KVFLog(KVFLog::Sql) << aStatement;

    // Values above commit count as continue: the statement runs without starting or ending a
    // transaction.
    const int control = aControl > eTransactionCommit ? int(eTransactionContinue) : int(aControl);
    ensureOpen(lock);
    if (control == eTransactionStart) {
        // Beginning fails when the connection is unusable or already has a transaction open. A new
        // connection clears both, so it is tried once more after reopen().
        if (!beginTransaction()) {
            KVFLog(KVFLog::Errors) << "Database error - transaction sequence error (1)";
            reopen(lock);
            if (!beginTransaction())
                SQL_THROW("Database error - transaction sequence error (2)");
        }
        _d.theTransactionStarted = true;
    }

    std::unique_ptr<QSqlQuery> query = execute(aStatement, aBinds);
    if (!succeeded(query)) {
        const QString error = errorText(query);
        bool failed = true;
        // Only a lone statement or the first one of a transaction is retried, as nothing before it
        // can get lost. A later statement builds on work that a new connection would not have, so
        // the whole transaction is rolled back.
        if (control <= eTransactionStart) {
            KVFLog(KVFLog::Errors) << aStatement;
            KVFLog(KVFLog::Errors) << error;
            // The query has to go before reopen() removes the connection it belongs to.
            query.reset();
            reopen(lock);
            // A retry of a transaction's first statement runs inside a new
            // transaction on the new connection, or not at all.
            if (control == eTransactionStart && !beginTransaction()) {
                _d.theTransactionStarted = false;
                SQL_THROW("Database error - transaction sequence error (2)");
            }
            query = execute(aStatement, aBinds);
            failed = !succeeded(query);
            if (failed && control == eTransactionStart) {
                query.reset();
                _d.theTransactionStarted = false;
                rollback();
            }
        } else {
            if (aStatement.size() < 10000)
                KVFLog(KVFLog::Errors) << aStatement;
            KVFLog(KVFLog::Errors) << error;
            query.reset();
            _d.theTransactionStarted = false;
            rollback();
        }
        if (failed) {
            qDebug() << errorText(query) << aStatement;
            SQL_THROW("Database error");
        }
    }

    int rows = 0;
    // Rows become flat text. Columns id and name with one row 7 and x give "column:0=id",
    // "column:1=name", "id:0=7" and "name:0=x". The column entries are there even when no row
    // matches, and a null value reads like an empty string.
    if (query->isSelect() && query->isActive()) {
        const QSqlRecord record = query->record();
        std::vector<QString> names;
        for (int c = 0; c < record.count(); ++c) {
            names.push_back(record.fieldName(c));
            _d.theResultRows.push_back(QStringLiteral("column:%1=%2").arg(c).arg(record.fieldName(c)));
        }
        while (query->next()) {
            for (int c = 0; c < int(names.size()); ++c) {
                const QVariant v = query->value(c);
                _d.theResultRows.push_back(names[size_t(c)] + QLatin1Char(':') + QString::number(rows)
                                           + QLatin1Char('=') + (v.isNull() ? QString() : v.toString()));
            }
            ++rows;
        }
    }
    const QVariant insertId = query->lastInsertId();
    _d.theLastInsertId = insertId.isValid() ? insertId.toString() : QString();
    // A select that is still active can make the commit fail, so the query is released first.
    query.reset();

    if (control == eTransactionCommit) {
        // Cleared before the outcome is known: committed or rolled back, the transaction is over
        // and must not hold back other threads.
        _d.theTransactionStarted = false;
        QSqlDatabase *db = connection();
        if (!db || !db->commit()) {
            rollback();
            SQL_THROW("Database error");
        }
    }
    // A throw from here comes after the commit, so the changes of a committing request stand
    // although its caller sees an exception.
    CheckDispatchThread();
    theSQLCondition.notify_all();
    return rows;
}

bool KVFSql::TransactionStarted()
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    return _State().theTransactionStarted;
}

// Finds the node's objects through theKVFSql, so it works from a thread other than the one being
// aborted. It has to wait for the mutex, so a running statement ends first. Later requests on the
// marked states throw "Cancelled".
void KVFSql::SQLAbort(const Node &aNode)
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    for (KVFSql *sql : theKVFSql) {
        if (sql->theNode != aNode)
            continue;
        for (auto &entry : sql->theThreadStates) {
            KVFSqlThreadState &state = *entry.second;
            if (state.theTransactionStarted) {
                rollback();
                state.theTransactionStarted = false;
            }
            state.theCancelled = true;
        }
    }
}

// --- Results --------------------------------------------------------------

std::vector<QString> &KVFSql::SQLResult()
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    // Does not go through _State(), whose assertion would reject a redirected thread. The returned
    // reference lasts as long as this object, but the next request of the thread owning the rows
    // empties them.
    KVFSqlThreadState *&state = theThreadStates[currentThreadKey()];
    if (!state)
        state = new KVFSqlThreadState;
    if (state->theWorkerThreadId) {
        KVFSqlThreadState *&worker = theThreadStates[state->theWorkerThreadId];
        if (!worker)
            worker = new KVFSqlThreadState;
        return worker->theResultRows;
    }
    return state->theResultRows;
}

void KVFSql::ClearResult()
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    _State().theResultRows.clear();
}

void KVFSql::PushResult()
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    KVFSqlThreadState &_d = _State();
    // A copy, so the current rows stay readable after the push.
    _d.theResultStack.push_back(_d.theResultRows);
}

void KVFSql::PopResult()
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    KVFSqlThreadState &_d = _State();
    Q_ASSERT(_d.theResultStack.size());
    if (_d.theResultStack.empty())
        return;
    _d.theResultRows = std::move(_d.theResultStack.back());
    _d.theResultStack.pop_back();
}

void KVFSql::PopResultConcatenate()
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    KVFSqlThreadState &_d = _State();
    Q_ASSERT(_d.theResultStack.size());
    if (_d.theResultStack.empty())
        return;
    const std::vector<QString> &top = _d.theResultStack.back();
    // The saved rows follow the current ones and keep their own row numbers, so the combined
    // result can hold "id:0=" twice.
    _d.theResultRows.insert(_d.theResultRows.end(), top.begin(), top.end());
    _d.theResultStack.pop_back();
}

void KVFSql::PopResultConcatenateAll()
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    KVFSqlThreadState &_d = _State();
    // Works from the newest saved result to the oldest: after pushing A and then B, with C
    // current, the rows end up as C, B, A.
    while (!_d.theResultStack.empty()) {
        const std::vector<QString> &top = _d.theResultStack.back();
        _d.theResultRows.insert(_d.theResultRows.end(), top.begin(), top.end());
        _d.theResultStack.pop_back();
    }
}

QString KVFSql::NamedScalarArgFromVector(const QString &aName) const
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    // Looks the state up without creating one, as the method is const; a thread that has not used
    // this object gets an empty string.
    const auto it = theThreadStates.find(currentThreadKey());
    if (it == theThreadStates.end())
        return QString();
    return KVFArgs::NamedScalarArgFromVector(it->second->theResultRows, aName);
}

QString KVFSql::GetLastInsertId() const
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    const auto it = theThreadStates.find(currentThreadKey());
    return it == theThreadStates.end() ? QString() : it->second->theLastInsertId;
}

// --- Statement builders ---------------------------------------------------

void KVFSql::StartSQL()
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    KVFSqlThreadState &_d = _State();
    _d.theSQLText.clear();
    _d.theSQLStream.seek(0);
    _d.theBindValues.clear();
}

// Text written through the stream adds nothing to theBindValues, so a "?" in it would take the
// value meant for a later placeholder.
QTextStream &KVFSql::_SQL()
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    return _State().theSQLStream;
}

QString &KVFSql::_SQLAsString()
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    return _State().theSQLText;
}

QVariantList KVFSql::BoundValues()
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    return _State().theBindValues;
}

void KVFSql::MakeSQLL(const QString &aText)
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    _State().theSQLText += aText + QLatin1Char('\n');
}

void KVFSql::MakeSQLL(const QString &aText, const QString &aMore)
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    _State().theSQLText += aText + QLatin1Char(' ') + aMore + QLatin1Char('\n');
}

void KVFSql::MakeSQLQ(const QString &aValue)
{
    MakeSQLQ(QString(), aValue);
}

void KVFSql::MakeSQLQ(const QString &aText, const QString &aValue)
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    KVFSqlThreadState &_d = _State();
    // MakeSQLQ("id=", "7") appends "id=?" and binds 7, so the value needs no quoting by the
    // caller.
    _d.theSQLText += aText + Placeholder + QLatin1Char('\n');
    _d.theBindValues.append(aValue);
}

QString KVFSql::Quote(const QString &aValue)
{
    QString doubled = aValue;
    // Doubling is how SQL writes a quote inside a string: it's becomes 'it''s'.
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

QString KVFSql::Nullable(const QString &aValue)
{
    // An empty string is stored as NULL, so the two cannot be told apart afterwards.
    return aValue.isEmpty() ? QStringLiteral("NULL") : Quote(aValue);
}

QString KVFSql::In(const std::vector<QString> &anItems)
{
    // Puts quoted values into the text, for statements passed as a plain string. An empty list
    // gives "in ()", which SQLite accepts as matching nothing but standard SQL does not allow.
    return QStringLiteral(" in (") + listForm(anItems, &KVFSql::Quote) + QStringLiteral(")\n");
}

void KVFSql::MakeSQLInL(const std::vector<QString> &anItems)
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    // The items go in unquoted, so they must already be valid SQL, such as numbers.
    _State().theSQLText += QStringLiteral(" in (")
        + listForm(anItems, [](const QString &s) { return s; }) + QStringLiteral(")\n");
}

void KVFSql::MakeSQLInQ(const std::vector<QString> &anItems)
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    KVFSqlThreadState &_d = _State();
    // There is no space before "in", so the text so far must end in a space or line break, as
    // MakeSQLL leaves it. Three items give "in (?,?,?)" and three bound values.
    _d.theSQLText += QStringLiteral("in (")
        + listForm(anItems, [](const QString &) { return Placeholder; }) + QStringLiteral(")\n");
    for (const QString &item : anItems)
        _d.theBindValues.append(item);
}

void KVFSql::MakeSQLInsert(const QString &aTable)
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    KVFSqlThreadState &_d = _State();
    _d.theInsertVerb = QStringLiteral("insert into ");
    _d.theInsertTable = aTable;
    // MakeSQLInsertEnd leaves these lists filled, so without clearing them here the columns of the
    // previous insert would come back.
    _d.theInsertColumns.clear();
    _d.theInsertValues.clear();
    _d.theInsertBinds.clear();
}

void KVFSql::MakeSQLInsertOrReplace(const QString &aTable)
{
    MakeSQLInsert(aTable);
    std::unique_lock<std::mutex> lock(theSQLMutex);
    // Has to come after MakeSQLInsert, which sets the plain verb.
    _State().theInsertVerb = QStringLiteral("insert or replace into ");
}

void KVFSql::MakeSQLInsertQ(const QString &aColumn, const QString &aValue)
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    KVFSqlThreadState &_d = _State();
    addBoundColumn(_d.theInsertColumns, _d.theInsertValues, _d.theInsertBinds, aColumn, aValue);
}

void KVFSql::MakeSQLInsertL(const QString &aColumn, const QString &aValue)
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    KVFSqlThreadState &_d = _State();
    addLiteralColumn(_d.theInsertColumns, _d.theInsertValues, aColumn, aValue);
}

void KVFSql::MakeSQLInsertEnd()
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    KVFSqlThreadState &_d = _State();
    _d.theSQLText += _d.theInsertVerb + _d.theInsertTable + QStringLiteral("(\n")
        + joined(_d.theInsertColumns) + QStringLiteral(")\nvalues\n(")
        + joined(_d.theInsertValues) + QStringLiteral(")\n");
    // The values join the statement only now, together with their placeholders, so they stay
    // behind those of any text added since MakeSQLInsert. Column a bound to 1 and literal column b
    // with NULL give "(a,b)" and "(?,NULL)" with 1 as the only bind.
    _d.theBindValues.append(_d.theInsertBinds);
}

void KVFSql::MakeSQLUpdate(const QString &aTable, const QString &aWhere)
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    KVFSqlThreadState &_d = _State();
    _d.theUpdateTable = aTable;
    _d.theUpdateWhere = aWhere;
    _d.theUpdateColumns.clear();
    _d.theUpdateValues.clear();
    _d.theUpdateBinds.clear();
}

void KVFSql::MakeSQLUpdateQ(const QString &aColumn, const QString &aValue)
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    KVFSqlThreadState &_d = _State();
    addBoundColumn(_d.theUpdateColumns, _d.theUpdateValues, _d.theUpdateBinds, aColumn, aValue);
}

void KVFSql::MakeSQLUpdateL(const QString &aColumn, const QString &aValue)
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    KVFSqlThreadState &_d = _State();
    addLiteralColumn(_d.theUpdateColumns, _d.theUpdateValues, aColumn, aValue);
}

void KVFSql::MakeSQLUpdateEnd()
{
    std::unique_lock<std::mutex> lock(theSQLMutex);
    KVFSqlThreadState &_d = _State();
    std::vector<QString> pairs;
    for (size_t i = 0; i < _d.theUpdateColumns.size(); ++i)
        pairs.push_back(_d.theUpdateColumns[i] + QLatin1Char('=') + _d.theUpdateValues[i]);
    // Text added afterwards continues the where clause, so a condition "id=" can be completed by
    // MakeSQLQ with a bound value. That value then correctly follows those of the set list.
    _d.theSQLText += QStringLiteral("update ") + _d.theUpdateTable + QStringLiteral(" set ")
        + joined(pairs) + QStringLiteral("\nwhere ") + _d.theUpdateWhere + QStringLiteral("\n");
    _d.theBindValues.append(_d.theUpdateBinds);
}
