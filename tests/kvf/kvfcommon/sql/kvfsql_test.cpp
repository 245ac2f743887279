/*
 * Exercises KVFSql against a database file on disk: result rows, statement building, bound values,
 * transactions, waits between threads, aborts, shutdown and attaching. An environment starts the
 * test program once before the tests run; the SqlTest fixture then opens a new database with one
 * empty table for each of its tests and closes it afterwards. The connection pool and the wait
 * timeout are static in KVFSql and outlive a test, so the fixture sets them up again each time.
 * Tests that only build text, or that open the database through the settings, do without the
 * fixture.
 */
#include "kvferror.h"
#include "kvfprogram.h"
#include "kvfsettings.h"
#include "kvfsql.h"
#include "kvftestprogram.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The settings file of the test program, in the temporary home.
class SettingsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        startKVFTestProgram(QStringLiteral("kvfsqltest"));
    }
};
// Registering at namespace scope happens during static initialisation, before the tests run.
// googletest takes ownership of the object and deletes it.
const auto *const theSettings = ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);

// Two nodes are needed because SQLAbort works by node: aborting NodeA must leave objects made for
// NodeB usable.
const KVFSql::Node NodeA{17, QStringLiteral("pc-a")};
const KVFSql::Node NodeB{18, QStringLiteral("pc-b")};


class SqlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so no test runs against a path
        // that could not be created.
        ASSERT_TRUE(theDir.isValid());
        // Some tests set this static to 0 and leave it so; the next fixture test gets a waiting
        // time back here.
        KVFSql::thePoolWaitTimeout = 60;
        KVFSql::InitDbms(true, theDir.filePath(QStringLiteral("db")), QStringLiteral("kvftest"));
        KVFSql sql(NodeA);
        sql.DatabaseRequest(QStringLiteral("create table kvf_user(name text, admin text)"),
                            KVFSql::eTransactionNone);
    }
    // Runs while theDir still exists: the folder goes with the fixture object, which is destroyed
    // after TearDown, so the database is closed before its file is removed.
    void TearDown() override { KVFSql::TerminateDbms(false); }

    // Replaces the rows that aSql held before. The alias n gives the count a column name, which
    // NamedScalarArgFromVector needs to find it.
    static int count(KVFSql &aSql)
    {
        aSql.DatabaseRequest(QStringLiteral("select count(*) as n from kvf_user"), KVFSql::eTransactionNone);
        return aSql.NamedScalarArgFromVector(QStringLiteral("n")).toInt();
    }

    QTemporaryDir theDir;
};

} // namespace

TEST_F(SqlTest, OpeningCreatesFolderAndKeepsOneConnection)
{
    EXPECT_TRUE(QFileInfo::exists(theDir.filePath(QStringLiteral("db/kvftest.db"))));
    EXPECT_EQ(KVFSql::theDBName, QStringLiteral("kvftest"));
    // Opening the same folder and name again must not add a second connection, and the table made
    // in SetUp must still be reachable through it.
    KVFSql::InitDbms(true, theDir.filePath(QStringLiteral("db")), QStringLiteral("kvftest"));
    EXPECT_EQ(KVFSql::theSQLDatabases.size(), 1u);
    KVFSql sql(NodeA);
    // The return value is the number of rows, so 0 means that the table is there and empty; a
    // failing request throws instead.
    EXPECT_EQ(sql.DatabaseRequest(QStringLiteral("select name from kvf_user"), KVFSql::eTransactionNone), 0);
}

TEST_F(SqlTest, ResultRowsAndLastInsertId)
{
    KVFSql sql(NodeA);
    EXPECT_EQ(sql.DatabaseRequest(QStringLiteral("insert into kvf_user values('Ann', 'y')"),
                                  KVFSql::eTransactionNone), 0);
    // An insert leaves no entries at all, whereas a select without matches still leaves its column
    // headings.
    EXPECT_TRUE(sql.SQLResult().empty());
    EXPECT_EQ(sql.GetLastInsertId(), QStringLiteral("1"));
    sql.DatabaseRequest(QStringLiteral("insert into kvf_user values('Bob', NULL)"), KVFSql::eTransactionNone);
    EXPECT_EQ(sql.GetLastInsertId(), QStringLiteral("2"));

    EXPECT_EQ(sql.DatabaseRequest(QStringLiteral("select rowid, name, admin as a from kvf_user order by rowid"),
                                  KVFSql::eTransactionNone), 2);
    // A result is a flat list: first "column:index=name" for each column, then "name:row=value"
    // with rows counted from 0. The alias a takes the place of admin, and Bob's NULL arrives as an
    // empty text, so NULL and '' look the same here.
    const std::vector<QString> expected{
        "column:0=rowid", "column:1=name", "column:2=a",
        "rowid:0=1", "name:0=Ann", "a:0=y",
        "rowid:1=2", "name:1=Bob", "a:1=",
    };
    EXPECT_EQ(sql.SQLResult(), expected);
    // With several rows the lookup takes row 0: Ann, not Bob.
    EXPECT_EQ(sql.NamedScalarArgFromVector(QStringLiteral("name")), QStringLiteral("Ann"));

    EXPECT_EQ(sql.DatabaseRequest(QStringLiteral("select name from kvf_user where 0"), KVFSql::eTransactionNone), 0);
    EXPECT_EQ(sql.SQLResult(), std::vector<QString>{"column:0=name"});
}

TEST_F(SqlTest, ResultStack)
{
    KVFSql sql(NodeA);
    // This is a reference to the live rows, so the pushes and pops below show through it without
    // fetching the result again.
    auto &rows = sql.SQLResult();
    rows = {"a:0=1"};
    sql.PushResult();
    rows = {"b:0=2"};
    sql.PushResult();
    rows = {"c:0=3"};
    // The live rows stay in front and the stack is added from the top down: c, then b pushed last,
    // then a pushed first.
    sql.PopResultConcatenateAll();
    EXPECT_EQ(rows, (std::vector<QString>{"c:0=3", "b:0=2", "a:0=1"}));
    sql.PopResultConcatenateAll(); // empty stack: unchanged
    EXPECT_EQ(rows.size(), 3u);

    // Pushing saves the three rows, so clearing the live result loses nothing and the pop brings
    // them back.
    sql.PushResult();
    sql.ClearResult();
    sql.PopResult();
    EXPECT_EQ(rows.size(), 3u);

    // The entry has no row index, as "plain:0=x" would have, so the lookup does not find it and
    // gives an empty string.
    rows = {"plain=x"};
    EXPECT_EQ(sql.NamedScalarArgFromVector(QStringLiteral("plain")), QString());
}

TEST(SqlBuilders, TextForms)
{
    EXPECT_EQ(KVFSql::Quote(QStringLiteral("O'Neil")), QStringLiteral("'O''Neil'"));
    EXPECT_EQ(KVFSql::Quote(QString()), QStringLiteral("''"));
    // A null string becomes the SQL word NULL here, while Quote turns it into an empty literal.
    EXPECT_EQ(KVFSql::Nullable(QString()), QStringLiteral("NULL"));
    // A line break follows the fifth value only if another value comes: six values move '16' to a
    // new line, five stay on one.
    EXPECT_EQ(KVFSql::In({"11", "12", "13", "14", "15", "16"}),
              QStringLiteral(" in ('11','12','13','14','15',\n'16')\n"));
    EXPECT_EQ(KVFSql::In({"1", "2", "3", "4", "5"}), QStringLiteral(" in ('1','2','3','4','5')\n"));

    KVFSql sql(NodeA);
    sql.StartSQL();
    sql.MakeSQLL(QStringLiteral("select *"), QStringLiteral("from t"));
    // Text streamed in directly gets no line end, unlike MakeSQLL, so the in-list continues on the
    // same line.
    sql._SQL() << "where id";
    sql.MakeSQLInL({"1", "2"});
    // The L form writes its values into the text as they are; the Q form writes one question mark
    // per value and keeps the values in the same order in BoundValues.
    sql.MakeSQLInQ({"a\"b", "c"});
    EXPECT_EQ(sql._SQLAsString(), QStringLiteral("select * from t\nwhere id in (1,2)\nin (?,?)\n"));
    EXPECT_EQ(sql.BoundValues(), (QVariantList{"a\"b", "c"}));

    sql.StartSQL();
    sql.MakeSQLInsert(QStringLiteral("kvf_user"));
    sql.MakeSQLInsertEnd();
    EXPECT_EQ(sql._SQLAsString(), QStringLiteral("insert into kvf_user(\n)\nvalues\n()\n"));

    sql.StartSQL();
    // The condition is handed over first but stands last in the finished text, so the statement is
    // complete only after MakeSQLUpdateEnd.
    sql.MakeSQLUpdate(QStringLiteral("kvf_user"), QStringLiteral("rowid = 7"));
    sql.MakeSQLUpdateQ(QStringLiteral("full_name"), QStringLiteral("Ann"));
    sql.MakeSQLUpdateL(QStringLiteral("enabled"), QStringLiteral("'n'"));
    sql.MakeSQLUpdateEnd();
    EXPECT_EQ(sql._SQLAsString(), QStringLiteral("update kvf_user set full_name=?,enabled='n'\nwhere rowid = 7\n"));
    // Only Ann is bound: StartSQL has dropped the two values bound for the first statement.
    EXPECT_EQ(sql.BoundValues(), QVariantList{"Ann"});
}

TEST(SqlBuilders, ThreadsBuildIndependentStatements)
{
    KVFSql sql(NodeA);
    sql.StartSQL();
    sql.MakeSQLL(QStringLiteral("mine"));
    // The same object is used from a second thread. Its StartSQL must neither clear "mine" nor
    // leave its bound value behind for the first thread, as buffer and values are kept per thread.
    std::thread other([&] {
        sql.StartSQL();
        sql.MakeSQLQ(QStringLiteral("theirs"));
        EXPECT_EQ(sql._SQLAsString(), QStringLiteral("?\n"));
    });
    other.join();
    EXPECT_EQ(sql._SQLAsString(), QStringLiteral("mine\n"));
    EXPECT_TRUE(sql.BoundValues().isEmpty());
}

TEST_F(SqlTest, BuiltValuesAreBoundNotSpliced)
{
    KVFSql sql(NodeA);
    // Spliced into the text, the quote would end the literal and the rest would run as a second
    // statement. Bound, the whole string is stored and found again as plain data.
    const QString hostile = QStringLiteral("O'Neil'); drop table kvf_user; --");
    sql.StartSQL();
    sql.MakeSQLInsert(QStringLiteral("kvf_user"));
    sql.MakeSQLInsertQ(QStringLiteral("name"), hostile);
    sql.MakeSQLInsertL(QStringLiteral("admin"), QStringLiteral("'y'"));
    sql.MakeSQLInsertEnd();
    EXPECT_EQ(sql._SQLAsString(), QStringLiteral("insert into kvf_user(\nname,admin)\nvalues\n(?,'y')\n"));
    // The overload without text runs the built statement and empties the buffer, so the next
    // statement starts from nothing.
    sql.DatabaseRequest(KVFSql::eTransactionNone);
    EXPECT_TRUE(sql._SQLAsString().isEmpty());

    sql.StartSQL();
    sql.MakeSQLL(QStringLiteral("select name from kvf_user where name ="));
    sql.MakeSQLQ(hostile);
    EXPECT_EQ(sql.DatabaseRequest(KVFSql::eTransactionNone), 1);
    EXPECT_EQ(sql.NamedScalarArgFromVector(QStringLiteral("name")), hostile);

    sql.StartSQL();
    sql.MakeSQLL(QStringLiteral("select count(*) as n from kvf_user where name"));
    sql.MakeSQLInQ({hostile, QStringLiteral("nobody")});
    sql.DatabaseRequest(KVFSql::eTransactionNone);
    EXPECT_EQ(sql.NamedScalarArgFromVector(QStringLiteral("n")), QStringLiteral("1"));
}

TEST_F(SqlTest, FailedRequestEmptiesBufferAndThrows)
{
    KVFSql sql(NodeA);
    sql.StartSQL();
    sql.MakeSQLL(QStringLiteral("select nonsense from nowhere"));
    // There is no transaction to continue here, and the failure must not leave one marked as
    // started.
    EXPECT_EQ(thrown([&] { sql.DatabaseRequest(KVFSql::eTransactionContinue); }), QStringLiteral("Database error"));
    EXPECT_TRUE(sql._SQLAsString().isEmpty());
    EXPECT_FALSE(sql.TransactionStarted());
}

TEST_F(SqlTest, FailingContinueRollsBackTheTransaction)
{
    KVFSql sql(NodeA);
    sql.DatabaseRequest(QStringLiteral("insert into kvf_user values('a','n')"), KVFSql::eTransactionStart);
    EXPECT_TRUE(sql.TransactionStarted());
    sql.DatabaseRequest(QStringLiteral("insert into kvf_user values('b','n')"), KVFSql::eTransactionContinue);
    // The failure undoes the whole transaction, not just its own statement: a and b are both gone,
    // so the count is 0.
    EXPECT_EQ(thrown([&] { sql.DatabaseRequest(QStringLiteral("insert into nowhere values(1)"),
                                               KVFSql::eTransactionContinue); }),
              QStringLiteral("Database error"));
    EXPECT_FALSE(sql.TransactionStarted());
    EXPECT_EQ(count(sql), 0);

    sql.DatabaseRequest(QStringLiteral("insert into kvf_user values('c','n')"), KVFSql::eTransactionStart);
    // The commit request runs its own insert first and then commits, so c and d are both kept.
    sql.DatabaseRequest(QStringLiteral("insert into kvf_user values('d','n')"), KVFSql::eTransactionCommit);
    EXPECT_FALSE(sql.TransactionStarted());
    EXPECT_EQ(count(sql), 2);
}

TEST_F(SqlTest, FailingStartClearsItsMark)
{
    // The retry after reopening reaches the database the settings name.
    KVFSql sql(NodeA);
    EXPECT_EQ(thrown([&] { sql.DatabaseRequest(QStringLiteral("insert into nowhere values(1)"),
                                               KVFSql::eTransactionStart); }),
              QStringLiteral("Database error"));
    EXPECT_FALSE(sql.TransactionStarted());

    // No other thread waits for a transaction that does not exist.
    KVFSql::thePoolWaitTimeout = 0;
    // With a timeout of 0 a leftover mark would make the other thread fail at once, so an empty
    // message shows that the connection is free.
    QString otherError;
    std::thread other([&] {
        KVFSql mine(NodeB);
        otherError = thrown([&] { mine.DatabaseRequest(QStringLiteral("select 1"), KVFSql::eTransactionNone); });
    });
    other.join();
    EXPECT_EQ(otherError, QString());
}

TEST_F(SqlTest, OtherThreadWaitsForTransaction)
{
    KVFSql sql(NodeA);
    sql.DatabaseRequest(QStringLiteral("insert into kvf_user values('a','n')"), KVFSql::eTransactionStart);

    std::atomic<bool> started{false};
    int seen = -1;
    std::thread other([&] {
        KVFSql mine(NodeB);
        started = true;
        seen = count(mine); // blocks until the transaction commits
    });
    // Waiting for the flag only makes sure that the thread is running. Whether it asks before or
    // after the commit, it must see 3 rows and never the 1 or 2 of the open transaction.
    while (!started)
        std::this_thread::yield();
    sql.DatabaseRequest(QStringLiteral("insert into kvf_user values('b','n')"), KVFSql::eTransactionContinue);
    sql.DatabaseRequest(QStringLiteral("insert into kvf_user values('c','n')"), KVFSql::eTransactionCommit);
    other.join();
    EXPECT_EQ(seen, 3);
}

TEST_F(SqlTest, WaitForTransactionTimesOut)
{
    KVFSql::thePoolWaitTimeout = 0;
    KVFSql sql(NodeA);
    sql.DatabaseRequest(QStringLiteral("select 1"), KVFSql::eTransactionStart);
    QString error;
    std::thread other([&] {
        KVFSql mine(NodeB);
        error = thrown([&] { mine.DatabaseRequest(QStringLiteral("select 1"), KVFSql::eTransactionNone); });
    });
    other.join();
    EXPECT_EQ(error, QStringLiteral("Timeout waiting for database connection"));
    // The other thread's timeout must leave the owner's transaction untouched; the owner can still
    // commit it.
    EXPECT_TRUE(sql.TransactionStarted());
    sql.DatabaseRequest(QStringLiteral("select 1"), KVFSql::eTransactionCommit);
}

TEST_F(SqlTest, AbortCancelsTheNodesObjects)
{
    KVFSql sql(NodeA);
    KVFSql other(NodeB);
    sql.DatabaseRequest(QStringLiteral("insert into kvf_user values('a','n')"), KVFSql::eTransactionStart);
    KVFSql::SQLAbort(NodeA);
    EXPECT_FALSE(sql.TransactionStarted());
    // The abort also reaches the object's next request, which is refused even though the
    // transaction is already gone.
    EXPECT_EQ(thrown([&] { sql.DatabaseRequest(QStringLiteral("select 1"), KVFSql::eTransactionNone); }),
              QStringLiteral("Cancelled"));
    EXPECT_EQ(count(other), 0); // rolled back, and the other node goes on
}

TEST_F(SqlTest, ShuttingDownRefusesUntilReopened)
{
    KVFSql sql(NodeA);
    // The refusal belongs to the class, not to the object: the same sql object works again once
    // InitDbms has reopened the database.
    KVFSql::TerminateDbms(true);
    EXPECT_TRUE(KVFSql::theSQLDatabases.empty());
    EXPECT_EQ(thrown([&] { sql.DatabaseRequest(QStringLiteral("select 1"), KVFSql::eTransactionNone); }),
              QStringLiteral("Shutting down"));
    KVFSql::InitDbms(true, theDir.filePath(QStringLiteral("db")), QStringLiteral("kvftest"));
    EXPECT_EQ(count(sql), 0);
}

TEST_F(SqlTest, AttachValidatesItsName)
{
    KVFSql sql(NodeA);
    // The names are refused for different reasons: empty, a quote, a space, a path leading upwards
    // and a digit in front.
    for (const char *bad : {"", "x' AS y; --", "a b", "../up", "1abc"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(thrown([&] { sql.Attach(QString::fromLatin1(bad)); }), QStringLiteral("DB connect failed"));
        EXPECT_TRUE(sql.AttachedName().isEmpty());
    }
    // The fixture opened its database in theDir, so the default folder may not exist yet.
    QDir().mkpath(KVFSql::DefaultDatabaseFolder());
    sql.Attach(QStringLiteral("extra"));
    EXPECT_EQ(sql.AttachedName(), QStringLiteral("extra"));
    // The new database has no tables, hence 0 rows; that nothing is thrown shows the name works as
    // a schema prefix.
    EXPECT_EQ(sql.DatabaseRequest(QStringLiteral("select name from extra.sqlite_master"), KVFSql::eTransactionNone), 0);
    sql.Detach();
    EXPECT_TRUE(sql.AttachedName().isEmpty());
    sql.Detach(); // nothing attached: nothing happens
}

TEST_F(SqlTest, WorkerRowsReachTheBoundThread)
{
    KVFSql sql(NodeA);
    sql.ClearResult();
    void *owner = nullptr;
    owner = reinterpret_cast<void *>(QThread::currentThreadId());
    std::thread worker([&] {
        // The binding has to come before the request, because it decides which thread's result
        // receives the rows.
        sql.SetWorkerThreadIdFor(owner);
        sql.DatabaseRequest(QStringLiteral("select 5 as five"), KVFSql::eTransactionNone);
    });
    // Joining first means that the worker has finished writing before this thread reads the rows.
    worker.join();
    EXPECT_EQ(sql.SQLResult(), (std::vector<QString>{"column:0=five", "five:0=5"}));
}

TEST(SqlOpening, BySettingsAndForeignKeys)
{
    struct Case { const char *program; bool foreignKeys; const char *expected; };
    const Case cases[] = {
        {"kvfsqltest", true, "1"},
        {"kvfsqltest", false, "0"},
        {"zoetrope", true, "0"}, // programs named "zo..." never switch them on
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        // The name must be set before InitDbms, which takes the database's file name from it when
        // none is passed.
        KVFSetProgramName(QString::fromLatin1(c.program));
        // The first two cases open the same database with no TerminateDbms between them, so the
        // second call must still turn foreign keys off.
        KVFSql::InitDbms(c.foreignKeys);
        EXPECT_TRUE(QFileInfo::exists(KVFSql::DefaultDatabaseFolder() + QLatin1Char('/')
                                      + QString::fromLatin1(c.program) + QStringLiteral(".db")));
        KVFSql sql(NodeA);
        sql.DatabaseRequest(QStringLiteral("PRAGMA foreign_keys"), KVFSql::eTransactionNone);
        EXPECT_EQ(sql.NamedScalarArgFromVector(QStringLiteral("foreign_keys")), QString::fromLatin1(c.expected));
    }
    // The program name is global, so it is put back for tests that run later in the same process.
    KVFSetProgramName(QStringLiteral("kvfsqltest"));
    KVFSql::TerminateDbms(false);
}
