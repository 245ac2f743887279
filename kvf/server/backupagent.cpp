/*
 * Two one-minute timers drive the work. The first keeps trying until the database is available and
 * the interval allows backups, then works out whether one was missed, stops itself and starts the
 * second. The second compares the due time with the clock and, once it has passed, writes the
 * copy, records it in the database and plans the next one. Due time, cycle letter and slot folder
 * are set together as one plan, which the backup step reads. The due time is kept as ISO text, so
 * comparing strings compares times.
 */
#include "backupagent.h"

#include "kvferror.h"
#include "kvflog.h"
#include "kvfplatform.h"
#include "kvfsettings.h"
#include "kvfsql.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

constexpr int TickMs = 60000;
const QString BackupName = QStringLiteral("db.bkp");

// The first letter of the interval: "w", "d", "n", or "h" for any other.
QString intervalLetter()
{
    const QString letter = KVFSettings::GetSetting(QStringLiteral("kvf"), QStringLiteral("backupinterval"),
                                                   QStringLiteral("hourly"))
                               .left(1)
                               .toLower();
    if (letter == QLatin1String("w") || letter == QLatin1String("d") || letter == QLatin1String("n"))
        return letter;
    return QStringLiteral("h");
}

QString iso(const QDateTime &aTime)
{
    return aTime.toString(Qt::ISODate);
}

QDateTime fromIso(const QString &aText)
{
    return QDateTime::fromString(aText, Qt::ISODate);
}

// Keeps the first 14 characters, "2024-05-07T13:" of "2024-05-07T13:45:10", and gives
// "2024-05-07T13:00:00".
QString hourStart(const QString &aNow)
{
    return aNow.left(14) + QStringLiteral("00:00");
}

QString dayStart(const QString &aNow)
{
    return aNow.left(11) + QStringLiteral("00:00:00");
}

// Monday 0 to Sunday 6.
int weekday(const QDate &aDate)
{
    return aDate.dayOfWeek() - 1;
}

// The ISO week modulo 4 gives four weekly slots that are reused in turn: Saturday 2024-05-04 lies
// in week 18 and gets slot 2.
int weekSlot(const QDate &aDate)
{
    return aDate.weekNumber() % 4;
}

} // namespace

BackupAgent::BackupAgent()
    : BackupAgent(Clock())
{
}

BackupAgent::BackupAgent(Clock aClock)
    : theClock(aClock ? std::move(aClock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    theInitTimer.setParent(this);
    theBackupTimer.setParent(this);
    connect(&theInitTimer, &QTimer::timeout, this, &BackupAgent::OnInitTimer);
    // Started before the direct call of OnInitTimer below, which may stop it; started afterwards,
    // it would run on beside the backup timer.
    theInitTimer.start(TickMs);
    CalculateNextBackupTime();
    OnInitTimer();
    connect(&theBackupTimer, &QTimer::timeout, this, &BackupAgent::OnBackupTimer);
}

QString BackupAgent::_Now() const
{
    QDateTime now = theClock();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return iso(now);
}

QString BackupAgent::_SlotFolder(const QString &aCycle, int aSlot) const
{
    QString folder = KVFAppendPath(KVFGetDataPath(), QStringLiteral("db"));
    folder = KVFAppendPath(folder, QStringLiteral("bkup"));
    folder = KVFAppendPath(folder, aCycle);
    return KVFAppendPath(folder, QString::number(aSlot));
}

// Plans the next boundary after now. With the hourly interval the larger cycle takes over where
// boundaries meet: on Friday at 23:30 the next hour is Saturday 00:00, so a weekly copy is
// planned, on Tuesday at 23:30 a daily one, and on Tuesday at 13:45 the 14:00 copy in hourly slot
// 14.
void BackupAgent::CalculateNextBackupTime()
{
    const QString letter = intervalLetter();
    const QString now = _Now();
    const QDateTime nextHour = fromIso(hourStart(now)).addSecs(3600);
    const QDateTime today = fromIso(dayStart(now));
    const QDateTime nextDay = today.addDays(1);
    QDateTime nextSaturday = today;
    // On a Saturday the search starts one day later, so it finds the Saturday a week ahead and not
    // the midnight already past.
    if (nextSaturday.date().dayOfWeek() == Qt::Saturday)
        nextSaturday = nextSaturday.addDays(1);
    while (nextSaturday.date().dayOfWeek() != Qt::Saturday)
        nextSaturday = nextSaturday.addDays(1);

    if (letter == QLatin1String("w") || nextHour >= nextSaturday) {
        theNextBackupTime = iso(nextSaturday);
        theBackupCycle = QStringLiteral("w");
        theBackupFolder = _SlotFolder(theBackupCycle, weekSlot(nextSaturday.date()));
    } else if (letter == QLatin1String("d") || nextHour >= nextDay) {
        theNextBackupTime = iso(nextDay);
        theBackupCycle = QStringLiteral("d");
        theBackupFolder = _SlotFolder(theBackupCycle, weekday(nextDay.date()));
    } else {
        theNextBackupTime = iso(nextHour);
        theBackupCycle = QStringLiteral("h");
        theBackupFolder = _SlotFolder(theBackupCycle, nextHour.time().hour());
    }
}

void BackupAgent::OnInitTimer()
{
    if (!KVFSql::Available())
        return;
    // A failing statement leaves the rest of the tick out; the timer tries again.
    try {
        _Init();
    } catch (const KVFError &e) {
        KVFLog(KVFLog::Errors) << "BackupAgent: " << e.message();
    }
}

// Compares the last backup with the latest week, day and hour boundary, in that order, and plans
// at most one catch-up. The boundary it missed becomes the due time, so the backup timer's first
// tick carries it out. An empty last time sorts before any date and leads to a weekly copy.
void BackupAgent::_Init()
{
    KVFSql sql(KVFSql::Node(0, QString()));
    // Made only when the database lacks it; an existing table keeps its rows.
    sql.DatabaseRequest(QStringLiteral("create table if not exists kvf_backup (backup_cycle VARCHAR(1), "
                                       "backup_file VARCHAR(1024))"),
                        KVFSql::eTransactionNone);
    sql.DatabaseRequest(QStringLiteral("select last_backup_time from kvf_settings"), KVFSql::eTransactionNone);
    const QString last = sql.NamedScalarArgFromVector(QStringLiteral("last_backup_time"));

    const QString now = _Now();
    const QString currentHour = hourStart(now);
    const QString today = dayStart(now);
    const QDate date = fromIso(today).date();
    // Steps back to the latest Saturday, today included: from Sunday 1 day, from Monday (1) 2
    // days, from Friday (5) 6 days.
    QDate saturday = date;
    if (date.dayOfWeek() == Qt::Sunday)
        saturday = date.addDays(-1);
    else if (date.dayOfWeek() != Qt::Saturday)
        saturday = date.addDays(-(date.dayOfWeek() + 1));
    const QString recentSaturday = iso(QDateTime(saturday, QTime(0, 0)));

    const QString letter = intervalLetter();
    // Returning here leaves the first timer running, so the interval is looked up again at each
    // tick and backups can start once it is no longer "n".
    if (letter == QLatin1String("n"))
        return;
    if (last < recentSaturday) {
        theNextBackupTime = recentSaturday;
        theBackupCycle = QStringLiteral("w");
        theBackupFolder = _SlotFolder(theBackupCycle, weekSlot(saturday));
    } else if (last < today && letter != QLatin1String("w")) {
        theNextBackupTime = today;
        theBackupCycle = QStringLiteral("d");
        theBackupFolder = _SlotFolder(theBackupCycle, weekday(date.addDays(-1)));
    } else if (last < currentHour && letter != QLatin1String("w") && letter != QLatin1String("d")) {
        theNextBackupTime = currentHour;
        theBackupCycle = QStringLiteral("h");
        theBackupFolder = _SlotFolder(theBackupCycle, fromIso(currentHour).time().hour());
    } else {
        CalculateNextBackupTime();
    }
    // Reached only when no statement above raised an error; otherwise the first timer keeps
    // trying.
    theInitTimer.stop();
    theBackupTimer.start(TickMs);
}

void BackupAgent::OnBackupTimer()
{
    // A failing statement leaves the backup due for the next tick.
    try {
        _Backup();
    } catch (const KVFError &e) {
        KVFLog(KVFLog::Errors) << "BackupAgent: " << e.message();
    }
}

void BackupAgent::_Backup()
{
    const QString now = _Now();
    if (!(theNextBackupTime < now))
        return;
    KVFSql sql(KVFSql::Node(0, QString()));
    // Changes no value, but a database that refuses the write raises its error here, before any
    // file is touched.
    sql.DatabaseRequest(QStringLiteral("update kvf_settings set last_backup_time = last_backup_time"),
                        KVFSql::eTransactionNone);

    // The database writes a consistent copy of itself, under the SQL lock,
    // beside the slot's copy; the new copy then replaces the old one at once.
    const QString target = KVFAppendPath(theBackupFolder, BackupName);
    const QString fresh = target + QStringLiteral(".new");
    QDir().mkpath(theBackupFolder);
    // VACUUM INTO refuses a target that already has content, so a leftover of an interrupted run
    // has to go first.
    QFile::remove(fresh);
    bool copied = false;
    try {
        sql.DatabaseRequest(QStringLiteral("VACUUM INTO ?"), QVariantList{fresh}, KVFSql::eTransactionNone);
        copied = std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(target).constData()) == 0;
    } catch (const KVFError &) {
        copied = false;
    }
    if (!copied) {
        // Neither the due time nor last_backup_time has changed at this point, so the next tick
        // tries again.
        QFile::remove(fresh);
        sql.DatabaseRequest(QStringLiteral("select 1"), KVFSql::eTransactionNone);
        return;
    }

    // VACUUM cannot run inside a transaction, so this one opens only now. It ties the file's row
    // to the new backup time: the old row goes, the new one comes and the time moves together.
    sql.DatabaseRequest(QStringLiteral("select 1"), KVFSql::eTransactionStart);
    sql.StartSQL();
    sql.MakeSQLL(QStringLiteral("delete from kvf_backup where backup_file = "));
    sql.MakeSQLQ(target);
    sql.MakeSQLL(QStringLiteral(" collate nocase"));
    sql.DatabaseRequest(KVFSql::eTransactionContinue);
    sql.StartSQL();
    sql.MakeSQLL(QStringLiteral("insert into kvf_backup (backup_cycle,backup_file) VALUES ("));
    sql.MakeSQLQ(theBackupCycle);
    sql.MakeSQLL(QStringLiteral(","));
    sql.MakeSQLQ(target);
    sql.MakeSQLL(QStringLiteral(")"));
    sql.DatabaseRequest(KVFSql::eTransactionContinue);
    sql.StartSQL();
    sql.MakeSQLL(QStringLiteral("update kvf_settings"));
    // Stores the time of this run, not the planned one. A backup due at 13:00:00 and made at
    // 13:00:20 stores 13:00:20, which is not before the 13:00:00 boundary, so a restart at 13:40
    // finds nothing to catch up.
    sql.MakeSQLQ(QStringLiteral("set last_backup_time ="), now);
    sql.DatabaseRequest(KVFSql::eTransactionCommit);
    if (theBackupCycle != QLatin1String("h"))
        sql.DatabaseRequest(QStringLiteral("analyze"), KVFSql::eTransactionNone);
    CalculateNextBackupTime();
}
