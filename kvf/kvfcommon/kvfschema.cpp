/*
 * Brings a schema's SQLite database up to date by running numbered script files in name order.
 * KVFInitDatabase() makes sure the control table exists, then has ProcessSchemaFolder() work
 * through the framework's folder and the schema's folder, and after a commit through the schema's
 * late scripts. Each script is cut into pieces, KVFPragma() decides whether a piece runs, and the
 * script's name is recorded once its pieces are done. All steps share one KVFSql object and the
 * transaction open on it, so their order is part of the result.
 */
#include "kvfschema.h"

#include "kvferror.h"
#include "kvfinit.h"
#include "kvflog.h"
#include "kvfparsedargs.h"
#include "kvfplatform.h"
#include "kvfprogram.h"
#include "kvfsql.h"
#include "kvfutil.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace {

// Scripts numbered from here up wait until the first pass has been committed.
constexpr int LatePass = 900;
// A script with this in its name is neither looked for in the control table nor recorded there
// once it has run, so it runs at every update.
const QString Always = QStringLiteral("_always_");

const QStringList ControlTable = {
    QStringLiteral("create table kvf_schema_control "),
    QStringLiteral("( "),
    QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT, "),
    QStringLiteral("entry VARCHAR(30) NOT NULL, "),
    QStringLiteral("timestamp DATETIME NOT NULL "),
    QStringLiteral(") "),
};

QString lines(const QStringList &aLines)
{
    return aLines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The script's text, up to its first NUL, cut at every separator.
QStringList readPieces(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        _KVFThrow(QStringLiteral("File error"), __FILE__, __LINE__);
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes).split(QStringLiteral("/*sep*/"), Qt::KeepEmptyParts);
}

// The key is the file name without its folder. Names must therefore differ between dbms/kvf and
// the schema's folder, or the second script would count as applied.
bool appliedBefore(KVFSql &sql, const QString &name)
{
    sql.StartSQL();
    sql.MakeSQLL(QStringLiteral("select 1 from kvf_schema_control where entry not like '%_always_%' AND entry = "));
    sql.MakeSQLQ(name);
    return sql.DatabaseRequest(KVFSql::eTransactionContinue) > 0;
}

// Relies on the unique index on entry: with it, "insert or replace" renews an existing row where
// it would otherwise add a second one.
void recordApplied(KVFSql &sql, const QString &name)
{
    sql.StartSQL();
    sql.MakeSQLL(QStringLiteral("insert or replace into kvf_schema_control (entry, timestamp) values  ("));
    sql.MakeSQLQ(name);
    sql.MakeSQLL(QStringLiteral(", datetime('now') )"));
    sql.DatabaseRequest(KVFSql::eTransactionContinue);
}

bool isIdentifier(const QString &name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(name).hasMatch();
}

} // namespace

// The directive is the second word of the first non-blank line. "#kvfpragma no_column
// person.email" lets the rest of the piece run only while person has no column email; has_column
// is the reverse. A piece with an unknown directive is run, not skipped.
bool KVFPragma(KVFSql &sql, QString &piece)
{
    if (!piece.contains(QLatin1String("#kvfpragma")))
        return false;
    piece.remove(QLatin1Char('\r'));
    QStringList pieceLines = piece.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    while (!pieceLines.isEmpty() && pieceLines.first().trimmed().isEmpty())
        pieceLines.removeFirst();
    if (pieceLines.isEmpty())
        return false;
    // Empty parts are kept, so exactly one space must separate the words; with two, the directive
    // reads as empty and is not recognised.
    const QStringList words = pieceLines.first().split(QLatin1Char(' '), Qt::KeepEmptyParts);
    const QString directive = words.value(1);
    if (directive == QLatin1String("commit")) {
        // The commit comes before the piece itself, which then runs with its directive line still
        // in it.
        KVFSql::Commit();
        return false;
    }
    const bool hasColumn = directive == QLatin1String("has_column");
    if (!hasColumn && directive != QLatin1String("no_column"))
        return false;
    // A column test without "table.column" is run like an unknown directive.
    const QStringList target = words.value(2).split(QLatin1Char('.'));
    if (target.size() != 2 || !isIdentifier(target[0]))
        return false;
    sql.DatabaseRequest(QStringLiteral("PRAGMA table_info(") + target[0] + QLatin1Char(')'),
                        KVFSql::eTransactionNone);
    // SQLite returns no rows for a table that does not exist, so has_column then skips the piece
    // and no_column runs it.
    const std::vector<QString> columns = KVFParsedArgs(sql.SQLResult()).NamedVector(QStringLiteral("name"));
    // Takes the directive line off, leaving only the statements for the database.
    pieceLines.removeFirst();
    piece.clear();
    for (const QString &line : pieceLines)
        piece += line + QLatin1Char('\n');
    // The comparison is case-sensitive, unlike SQLite's own column names, so a script must spell
    // the column as the table does.
    const bool exists = std::find(columns.begin(), columns.end(), target[1]) != columns.end();
    return hasColumn ? !exists : exists;
}

void ProcessSchemaFolder(KVFSql &sql, const QString &folder, bool, bool late)
{
    // Sorting is by text, so numbers need three digits: "010" comes before "100", but "20" would
    // come after it. A missing folder yields an empty list and nothing runs.
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.sqlite")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names) {
        // "905_x.sqlite" gives 905 and belongs to the late pass; a name without three leading
        // digits gives 0 and runs in the first.
        const int number = name.left(3).toInt();
        if ((number >= LatePass) != late)
            continue;
        if (appliedBefore(sql, name))
            continue;
        qDebug() << name;
        KVFLog(KVFLog::Always) << "Updating: " << name;
        for (QString piece : readPieces(KVFAppendPath(folder, name))) {
            // A blank piece (after the last separator) holds no statement.
            if (piece.trimmed().isEmpty())
                continue;
            if (!KVFPragma(sql, piece))
                sql.DatabaseRequest(piece, KVFSql::eTransactionContinue);
        }
        // Recorded only after the last piece, so a script that throws part-way runs again from its
        // first piece next time. The column tests let such a script pass over changes already
        // made.
        if (!name.contains(Always))
            recordApplied(sql, name);
    }
}

namespace {

// A program with a user interface tells the user too, when the update runs
// on its primary thread; one without (a service, a windowless program)
// logs it only.
void warnOfFailedUpdate()
{
    const auto warningBox = KVFGetStartupServices().warningBox;
    if (!warningBox || !kvfHasGui || !KVFIsPrimaryThread())
        return;
    // No window may be active during startup; the first visible top-level window is then the
    // parent, or none at all.
    QWidget *parent = QApplication::activeWindow();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.cbegin(); !parent && it != windows.cend(); ++it) {
        if ((*it)->isVisible())
            parent = *it;
    }
    warningBox(parent, QCoreApplication::translate("KVFInitDatabase", "Failed updating database"));
}

} // namespace

void KVFInitDatabase(const QString &schema, const QString &baseFolder, bool unused, const QString &role,
                     const QString &dataSubFolder)
{
    // The base name is saved, not the full one, because KVFSetProgramName() adds the level again:
    // "abc-50" would come back as "abc-50-50".
    const QString programBase = _KVFGetProgramNameBase();
    KVFSetProgramName(schema);
    KVFSetDataFolder(schema, dataSubFolder);
    // The role "server" selects the data root shared by all users, any other role that of the
    // current user.
    KVFSetUseAllUsers2(role == QLatin1String("server"));
    KVFSql::InitDbms(false);
    {
        // Lives in its own block so that it is destroyed before the program name is restored and
        // InitDbms() is called again.
        auto sql = std::make_unique<KVFSql>(KVFSql::Node(0, QString()));
        if (sql->DatabaseRequest(QStringLiteral("select 1 from sqlite_master where name = 'kvf_schema_control' and "
                                                "type = 'table'\n"),
                                 KVFSql::eTransactionStart)
            == 0) {
            sql->DatabaseRequest(lines(ControlTable), KVFSql::eTransactionContinue);
            sql->DatabaseRequest(QStringLiteral("create unique index kvf_schema_control_ixa on kvf_schema_control "
                                                "(entry) \n"),
                                 KVFSql::eTransactionContinue);
        }
        try {
            const QString base = KVFAppendPath(baseFolder, QStringLiteral("dbms"));
            // Framework scripts run first, so a schema's scripts can build on their tables. This
            // folder gets no late pass, so its scripts need numbers below 900.
            ProcessSchemaFolder(*sql, KVFAppendPath(base, QStringLiteral("kvf")), unused, false);
            ProcessSchemaFolder(*sql, KVFAppendPath(base, schema), unused, false);
            // The "select 1" requests only carry the transaction flags. Committing here keeps the
            // first pass even if a late script fails.
            sql->DatabaseRequest(QStringLiteral("select 1\n"), KVFSql::eTransactionCommit);
            sql->DatabaseRequest(QStringLiteral("select 1\n"), KVFSql::eTransactionStart);
            ProcessSchemaFolder(*sql, KVFAppendPath(base, schema), unused, true);
            sql->DatabaseRequest(QStringLiteral("select 1\n"), KVFSql::eTransactionCommit);
            // The copy of the settings as they were first; a later run keeps it.
            if (schema == QLatin1String("tactrel"))
                sql->DatabaseRequest(
                    QStringLiteral("create table if not exists tactrel_backup as select * from tactrel_setting"),
                    KVFSql::eTransactionNone);
        } catch (...) {
            // A transaction still open here was begun by this object alone.
            if (sql->TransactionStarted())
                sql->DatabaseRequest(QStringLiteral("select 1\n"), KVFSql::eTransactionCommit);
            KVFLog(KVFLog::Errors | KVFLog::Always) << "Failed updating database";
            warnOfFailedUpdate();
            _KVFThrow(QStringLiteral("Failed updating database"), __FILE__, __LINE__);
        }
    }
    KVFSetProgramName(programBase);
    KVFSql::InitDbms(true);
}
