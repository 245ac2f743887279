/*
 * Runs BackupAgent against the test database with a clock the test sets, and checks which backup
 * it plans and what a run leaves on disk and in the database. A test that depends on
 * last_backup_time stores it before building the agent, because the plan is already made when the
 * constructor returns. The tests then read the planned time, cycle and folder, or call
 * OnBackupTimer directly instead of waiting for a timer.
 */
#include "backupagent.h"
#include "serverkit.h"

#include "kvfplatform.h"
#include "kvfsettings.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

class BackupTest : public ServerDatabaseTest
{
protected:
    void TearDown() override
    {
        KVFSettings::RemoveSetting("kvf", "backupinterval");
        ServerDatabaseTest::TearDown();
    }

    // An agent whose clock reads theNow.
    std::unique_ptr<BackupAgent> Agent(const QString &anInterval, const QString &aNow)
    {
        KVFSettings::SetSetting("kvf", "backupinterval", anInterval);
        theNow = QDateTime::fromString(aNow, Qt::ISODate);
        // The lambda captures the fixture rather than a time, so the agent must not outlive the
        // test, and setting theNow later moves the clock of a living agent.
        return std::make_unique<BackupAgent>([this] { return theNow; });
    }

    QString Slot(const QString &aCycle, int aSlot) const
    {
        return KVFGetDataPath() + "/db/bkup/" + aCycle + '/' + QString::number(aSlot);
    }

    void SetLastBackup(const QString &aTime)
    {
        // An empty aTime becomes SQL NULL, which stands for no backup so far. Column serves here
        // just to run the statement; its result is dropped.
        Column("update kvf_settings set last_backup_time = " + (aTime.isEmpty() ? QString("NULL") : "'" + aTime + "'"),
               "x");
    }

    QDateTime theNow;
};

struct Schedule
{
    const char *interval;
    const char *now;
    const char *next;
    const char *cycle;
    int slot;
};

} // namespace

TEST_F(BackupTest, NextBackupIsHourlyDailyOrWeekly)
{
    // An unknown interval such as xyz plans like hourly, and Daily shows that case is ignored. An
    // h slot is the hour of the backup, so 15:00 gives 15. Friday night leads to w under hourly
    // but to d under daily.
    const Schedule cases[] = {
        {"hourly", "2024-03-05T14:20:00", "2024-03-05T15:00:00", "h", 15},  // Tuesday
        {"hourly", "2024-03-05T23:10:00", "2024-03-06T00:00:00", "d", 2},   // the next hour is a new day
        {"hourly", "2024-03-08T23:30:00", "2024-03-09T00:00:00", "w", 2},   // ... and a Saturday, week 10
        {"Daily", "2024-03-08T10:00:00", "2024-03-09T00:00:00", "d", 5},
        {"xyz", "2024-03-05T14:20:00", "2024-03-05T15:00:00", "h", 15},
        {"weekly", "2024-03-09T10:00:00", "2024-03-16T00:00:00", "w", 3},   // on a Saturday: the next one
        {"weekly", "2024-03-06T10:00:00", "2024-03-09T00:00:00", "w", 2},
    };
    for (const Schedule &c : cases) {
        SCOPED_TRACE(c.now);
        auto agent = Agent(c.interval, c.now);
        // The constructor may have planned a missed backup, so the plan is made again from the
        // clock before it is read.
        agent->CalculateNextBackupTime();
        EXPECT_EQ(agent->theNextBackupTime, c.next);
        EXPECT_EQ(agent->theBackupCycle, c.cycle);
        EXPECT_EQ(agent->theBackupFolder, Slot(c.cycle, c.slot));
    }
}

TEST_F(BackupTest, MissedBackupIsCaughtUpAtStart)
{
    // At Monday 09:30, a last run at 08:59 has missed the 09:00 backup, while one at exactly 09:00
    // has not. An empty last time catches up with Saturday's weekly backup first, even under
    // hourly.
    struct Case { const char *interval; const char *last; Schedule expected; };
    // Monday 2024-03-11 09:30; the most recent Saturday is 2024-03-09.
    const Case cases[] = {
        {"daily", "2024-03-09T12:00:00", {"", "", "2024-03-11T00:00:00", "d", 6}},
        {"hourly", "", {"", "", "2024-03-09T00:00:00", "w", 2}},
        {"hourly", "2024-03-11T08:59:00", {"", "", "2024-03-11T09:00:00", "h", 9}},
        {"hourly", "2024-03-11T09:00:00", {"", "", "2024-03-11T10:00:00", "h", 10}},  // none missed
        {"weekly", "2024-03-10T01:00:00", {"", "", "2024-03-16T00:00:00", "w", 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.last);
        SetLastBackup(c.last);
        auto agent = Agent(c.interval, "2024-03-11T09:30:00");
        EXPECT_EQ(agent->theNextBackupTime, c.expected.next);
        EXPECT_EQ(agent->theBackupCycle, c.expected.cycle);
        EXPECT_EQ(agent->theBackupFolder, Slot(c.expected.cycle, c.expected.slot));
        EXPECT_FALSE(agent->theInitTimer.isActive());
        EXPECT_TRUE(agent->theBackupTimer.isActive());
    }
    // On a Sunday the most recent Saturday is the day before.
    SetLastBackup("2024-03-02T12:00:00");
    // Sunday's midnight has passed as well, yet the older Saturday backup is the one planned.
    EXPECT_EQ(Agent("daily", "2024-03-10T09:30:00")->theNextBackupTime, "2024-03-09T00:00:00");

    auto none = Agent("none", "2024-03-11T09:30:00");
    EXPECT_TRUE(none->theInitTimer.isActive());
    EXPECT_FALSE(none->theBackupTimer.isActive());
}

TEST_F(BackupTest, DueBackupLandsInItsSlotAndIsRecorded)
{
    SetLastBackup("2024-03-11T08:10:00");
    auto agent = Agent("hourly", "2024-03-11T09:30:00");
    ASSERT_EQ(agent->theNextBackupTime, "2024-03-11T09:00:00");
    const QString target = Slot("h", 9) + "/db.bkp";
    // A row of an earlier copy in the same slot, written in another case.
    Column("insert into kvf_backup values ('h', '" + target.toUpper() + "')", "x");

    agent->OnBackupTimer();
    ASSERT_TRUE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(target + ".new"));
    EXPECT_EQ(Column("select backup_file from kvf_backup", "backup_file"), QStringList{target});
    EXPECT_EQ(Value("select last_backup_time from kvf_settings", "last_backup_time"), "2024-03-11T09:30:00");
    EXPECT_EQ(agent->theNextBackupTime, "2024-03-11T10:00:00");
    EXPECT_EQ(Value("select count(*) as n from sqlite_master where name = 'sqlite_stat1'", "n"), "0");
    {
        // The inner block destroys the connection object and the query before removeDatabase,
        // because Qt requires that neither is still in use by then.
        QSqlDatabase copy = QSqlDatabase::addDatabase("QSQLITE", "backupcheck");
        copy.setDatabaseName(target);
        ASSERT_TRUE(copy.open());
        QSqlQuery users("select count(*) from kvf_user", copy);
        ASSERT_TRUE(users.next());
        EXPECT_EQ(users.value(0).toInt(), 5);
        copy.close();
    }
    QSqlDatabase::removeDatabase("backupcheck");

    // Not yet due: nothing happens.
    theNow = QDateTime::fromString("2024-03-11T09:59:00", Qt::ISODate);
    agent->OnBackupTimer();
    EXPECT_EQ(Value("select last_backup_time from kvf_settings", "last_backup_time"), "2024-03-11T09:30:00");

    // A daily backup also refreshes the statistics.
    theNow = QDateTime::fromString("2024-03-11T23:30:00", Qt::ISODate);
    // Without this call the plan would still be 10:00 of the same day. At 23:30 the next hour
    // starts Tuesday, so the plan becomes cycle d, slot 1.
    agent->CalculateNextBackupTime();
    theNow = QDateTime::fromString("2024-03-12T00:00:30", Qt::ISODate);
    agent->OnBackupTimer();
    EXPECT_TRUE(QFile::exists(Slot("d", 1) + "/db.bkp"));
    EXPECT_EQ(Value("select count(*) as n from sqlite_master where name = 'sqlite_stat1'", "n"), "1");
}

TEST_F(BackupTest, FailedCopyStaysDue)
{
    SetLastBackup("2024-03-11T08:10:00");
    auto agent = Agent("hourly", "2024-03-11T09:30:00");
    // Something that is no folder stands where the slot's folder should be.
    QDir().mkpath(Slot("h", 9).section('/', 0, -2));
    QFile blocker(Slot("h", 9));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    agent->OnBackupTimer();
    // A failed copy keeps the plan, adds no row and leaves last_backup_time alone, so the same
    // slot is tried again on the next timer call.
    EXPECT_EQ(agent->theNextBackupTime, "2024-03-11T09:00:00");
    EXPECT_EQ(Value("select count(*) as n from kvf_backup", "n"), "0");
    EXPECT_EQ(Value("select last_backup_time from kvf_settings", "last_backup_time"), "2024-03-11T08:10:00");

    QFile::remove(Slot("h", 9));
    agent->OnBackupTimer();
    EXPECT_TRUE(QFile::exists(Slot("h", 9) + "/db.bkp"));
    EXPECT_EQ(agent->theNextBackupTime, "2024-03-11T10:00:00");
}
