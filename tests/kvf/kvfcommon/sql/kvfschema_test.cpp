/*
 * Runs KVFInitDatabase on folders of small SQL scripts and checks what they leave in the database.
 * A test writes its scripts under base/dbms, calls init and then queries through column: rows in
 * the scripts' own tables show what ran and in which order, and kvf_schema_control shows what was
 * recorded. The open database is reached through static functions of KVFSql, so it is terminated
 * before a schema is initialised again.
 */
#include "kvferror.h"
#include "kvfparsedargs.h"
#include "kvfprogram.h"
#include "kvfschema.h"
#include "kvfsettings.h"
#include "kvfsql.h"
#include "kvfsqlcolumn.h"
#include "kvftestprogram.h"
#include "qtprinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Script folders under a temporary base; the schema's database lands in the
// per-user data root inside the same folder.
class SchemaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(theDir.isValid());
        qputenv(kKVFUserDataRootVariable, theDir.filePath("data").toLocal8Bit());
    }

    void TearDown() override
    {
        // The database is closed first, while its folder still exists; theDir is removed later,
        // with the fixture.
        KVFSql::TerminateDbms(false);
        qunsetenv(kKVFUserDataRootVariable);
        startKVFTestProgram(QStringLiteral("kvfsqltest"));
    }

    // Scripts in the folder kvf run for every schema, those in another folder for the schema of
    // that name. Writing an existing name again replaces its text.
    void script(const QString &folder, const QString &name, const QByteArray &text)
    {
        const QString dir = theDir.filePath("base/dbms/" + folder);
        QDir().mkpath(dir);
        QFile file(dir + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QString init(const QString &schema)
    {
        return thrown([&] {
            KVFInitDatabase(schema, theDir.filePath("base"), false, QStringLiteral("client"), QString());
        });
    }

    // Opens the schema's own database and answers one column of a query.
    QStringList column(const QString &schema, const QString &query, const QString &name)
    {
        KVFSql::InitDbms(false, theDir.filePath("data/" + schema + "/db"), schema);
        return KVFSqlColumn(query, name);
    }

    QTemporaryDir theDir;
};

} // namespace

// The framework's scripts come first. 950_b.sqlite then runs after abc.sqlite although its name
// sorts before it, because it belongs to a later pass. 002_x_always_.sqlite is never recorded, so
// the second init adds one more row, from that script alone.
TEST_F(SchemaTest, ScriptsRunOnceInTheirPassAndAreRecorded)
{
    script("kvf", "001_kvf.sqlite", "create table log(step text)/*sep*/insert into log values('kvf')/*sep*/\n");
    script("app", "950_b.sqlite", "insert into log values('950')");
    script("app", "abc.sqlite", "insert into log values('abc')");
    // The length 35 keeps the zero byte in the file: 29 bytes of SQL, the zero and 5 bytes of
    // junk. The script must end at the zero, or the junk would be an SQL error.
    script("app", "001_a.sqlite", QByteArray("insert into log values('001')\0 junk", 35));
    script("app", "002_x_always_.sqlite", "insert into log values('always')");
    script("app", "003_c.txt", "not a script");

    ASSERT_EQ(init("app"), "");
    EXPECT_EQ(_KVFGetProgramNameBase(), "kvfsqltest");
    EXPECT_EQ(column("app", "select step from log order by rowid", "step"),
              QStringList({"kvf", "001", "always", "abc", "950"}));
    EXPECT_EQ(column("app", "select entry from kvf_schema_control order by entry", "entry"),
              QStringList({"001_a.sqlite", "001_kvf.sqlite", "950_b.sqlite", "abc.sqlite"}));
    KVFSql::TerminateDbms(false);

    ASSERT_EQ(init("app"), "");
    EXPECT_EQ(column("app", "select step from log order by rowid", "step"),
              QStringList({"kvf", "001", "always", "abc", "950", "always"}));
}

TEST_F(SchemaTest, ColumnPragmasDecideAndLeaveNoCarriageReturns)
{
    script("kvf", "001_t.sqlite", "create table t(a text, note text)");
    script("app", "002_p.sqlite",
           "--#kvfpragma has_column t.a\r\ninsert into t(note) values('has a\r')"
           "/*sep*/--#kvfpragma no_column t.a\ninsert into t(note) values('no a')"
           "/*sep*/\n  \n--#kvfpragma has_column t.zz\ninsert into t(note) values('has zz')"
           "/*sep*/--#kvfpragma no_column t.zz\ninsert into t(note) values('no zz')"
           "/*sep*/--#kvfpragma commit\ninsert into t(note) values('after commit')"
           "/*sep*/--#kvfpragma has_column nodot\ninsert into t(note) values('unrecognised')"
           "/*sep*/insert into t(note) values('plain\r')");
    ASSERT_EQ(init("app"), "");
    EXPECT_EQ(column("app", "select note from t order by rowid", "note"),
              QStringList({"has a", "no zz", "after commit", "unrecognised", "plain\r"}));
    EXPECT_EQ(column("app", "select entry from kvf_schema_control where entry = '002_p.sqlite'", "entry"),
              QStringList{"002_p.sqlite"});

    KVFSql sql(KVFSql::Node(0, QString()));
    QString piece = "\r\n\n  \n--#kvfpragma no_column t.zz extra\r\nselect 1\r\n";
    EXPECT_FALSE(KVFPragma(sql, piece));
    EXPECT_EQ(piece, "select 1\n");
    QString plain = "select 1\r\n";
    EXPECT_FALSE(KVFPragma(sql, plain));
    EXPECT_EQ(plain, "select 1\r\n");
}

TEST_F(SchemaTest, FailingScriptLeavesOnlyWholeRecordedScripts)
{
    script("kvf", "001_log.sqlite", "create table log(step text)");
    script("app", "900_late.sqlite", "insert into log values('late')");
    script("app", "950_bad.sqlite", "insert into log values('bad')/*sep*/insert into nowhere values(1)");
    EXPECT_EQ(init("app"), "Failed updating database");
    EXPECT_EQ(column("app", "select step from log", "step"), QStringList());
    EXPECT_EQ(column("app", "select entry from kvf_schema_control order by entry", "entry"),
              QStringList{"001_log.sqlite"});
    KVFSql::TerminateDbms(false);

    script("app", "950_bad.sqlite", "insert into log values('fixed')");
    EXPECT_EQ(init("app"), "");
    EXPECT_EQ(column("app", "select step from log order by rowid", "step"), QStringList({"late", "fixed"}));

    // A schema without a folder of its own gets only the framework's scripts.
    KVFSql::TerminateDbms(false);
    EXPECT_EQ(init("empty"), "");
    EXPECT_EQ(column("empty", "select entry from kvf_schema_control", "entry"), QStringList{"001_log.sqlite"});
}

TEST_F(SchemaTest, TactrelRunsAgainAndKeepsItsFirstSettingsCopy)
{
    script("tactrel", "001_s.sqlite", "create table tactrel_setting(name text)/*sep*/"
                                      "insert into tactrel_setting values('first')");
    ASSERT_EQ(init("tactrel"), "");
    // The query is an insert, run for its effect; it adds a row that the copy in tactrel_backup,
    // made during the first init, must not take up.
    column("tactrel", "insert into tactrel_setting values('second')", "name");
    KVFSql::TerminateDbms(false);
    script("tactrel", "002_s.sqlite", "insert into tactrel_setting values('third')");
    // The first run picks up 002_s.sqlite; the second finds nothing new, so third is there once
    // and the copy still holds just first.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(init("tactrel"), "");
        EXPECT_EQ(column("tactrel", "select name from tactrel_backup order by rowid", "name"),
                  QStringList{"first"});
        EXPECT_EQ(column("tactrel", "select name from tactrel_setting order by rowid", "name"),
                  QStringList({"first", "second", "third"}));
        EXPECT_EQ(column("tactrel", "select entry from kvf_schema_control order by entry", "entry"),
                  QStringList({"001_s.sqlite", "002_s.sqlite"}));
        KVFSql::TerminateDbms(false);
    }
}
