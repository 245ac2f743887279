// The framework's own database object: the report frame, which lists report
// types and their options and generates a report from a type's stored SQL.

#include "kvfargs.h"
#include "kvflog.h"
#include "kvfparsedargs.h"
#include "kvfserver.h"
#include "kvfutil.h"
#include "messagedispatcher.h"

#include <utility>
#include <vector>

namespace {

// A placeholder of the report text and what takes its place: a value that is
// bound, or a whole number written into the text.
struct Substitution
{
    QString placeholder;
    QString value;
    // True puts "?" into the statement and the value into the bind list; false writes the value
    // into plain text as it stands.
    bool bound;
};

// Cuts a statement into runs of plain text, string literals, quoted names and
// comments; placeholders are replaced only in plain text and literals.
class StatementScanner
{
public:
    StatementScanner(const QString &aText, const std::vector<Substitution> &aSubstitutions)
        : theText(aText)
        , theSubstitutions(aSubstitutions)
    {
    }

    // The statement with "?" for every bound value, and those values in order.
    QString Rewrite(QVariantList &aBinds)
    {
        // Quotes and comments are recognised before placeholders, so a placeholder inside a quoted
        // name or comment stays as it is. With P1 standing for 5, the text a = P1 and b = 'x-P1'
        // -- P1 becomes a = ? and b = ? -- P1, with the binds "5" and "x-5" in the order of their
        // question marks.
        QString out;
        int i = 0;
        while (i < theText.size()) {
            const QChar c = theText.at(i);
            if (c == QLatin1Char('\'')) {
                const int end = closing(i, QLatin1Char('\''));
                out += literal(theText.mid(i, end - i), aBinds);
                i = end;
            } else if (c == QLatin1Char('"')) {
                const int end = closing(i, QLatin1Char('"'));
                out += theText.mid(i, end - i);
                i = end;
            } else if (theText.midRef(i, 2) == QLatin1String("--")) {
                // The comment ends before its line break, which the next round copies as plain
                // text; without a line break it takes the rest of the text.
                const int end = theText.indexOf(QLatin1Char('\n'), i);
                out += theText.mid(i, end < 0 ? -1 : end - i);
                i = end < 0 ? theText.size() : end;
            } else if (theText.midRef(i, 2) == QLatin1String("/*")) {
                const int end = theText.indexOf(QLatin1String("*/"), i + 2);
                const int stop = end < 0 ? theText.size() : end + 2;
                out += theText.mid(i, stop - i);
                i = stop;
            } else if (const Substitution *s = placeholderAt(i)) {
                if (s->bound) {
                    out += QLatin1Char('?');
                    aBinds.append(s->value);
                } else {
                    out += s->value;
                }
                // Skips the placeholder in the source, so the value just put in is not itself
                // searched for placeholders.
                i += s->placeholder.size();
            } else {
                out += c;
                ++i;
            }
        }
        return out;
    }

private:
    // The index after the quote that closes the one at `start` ('' and ""
    // stand for the quote itself).
    int closing(int start, QChar quote) const
    {
        // For 'it''s' the scan starts at 1, meets the doubled quote at 3 and jumps to 5, then
        // finds the single quote at 6 and returns 7. An unclosed quote runs to the end of the
        // text.
        int i = start + 1;
        while (i < theText.size()) {
            if (theText.at(i) == quote) {
                if (i + 1 < theText.size() && theText.at(i + 1) == quote) {
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            ++i;
        }
        return theText.size();
    }

    // The first entry in the list that fits is taken, so where one placeholder begins with another
    // their order decides. Empty placeholders are passed over, since they would fit everywhere
    // without moving the scan forward.
    const Substitution *placeholderAt(int i) const
    {
        for (const Substitution &s : theSubstitutions) {
            if (!s.placeholder.isEmpty() && theText.midRef(i, s.placeholder.size()) == s.placeholder)
                return &s;
        }
        return nullptr;
    }

    // A literal that holds a placeholder becomes one bound value.
    QString literal(const QString &aQuoted, QVariantList &aBinds) const
    {
        // The outer quotes go and doubled quotes become single ones, because a bound value is not
        // parsed as SQL. Here a number meant for plain text is bound too, as part of the whole
        // literal: a "?" left inside quotes would be an ordinary character. A literal without
        // placeholders is returned with its quoting unchanged.
        QString content = aQuoted.mid(1, aQuoted.size() - 2);
        content.replace(QLatin1String("''"), QLatin1String("'"));
        bool touched = false;
        for (const Substitution &s : theSubstitutions) {
            if (!s.placeholder.isEmpty() && content.contains(s.placeholder)) {
                content.replace(s.placeholder, s.value);
                touched = true;
            }
        }
        if (!touched)
            return aQuoted;
        aBinds.append(content);
        return QStringLiteral("?");
    }

    // Held by reference only, so the text and the list must outlive the scanner.
    const QString &theText;
    const std::vector<Substitution> &theSubstitutions;
};

// A caller's value with its wildcards made SQL wildcards.
QString reportValue(QString aValue)
{
    // The percent sign is escaped first, or the ones made from "*" would be escaped too: 50%*
    // becomes 50\%* and then 50\%%. In SQLite the backslash escapes only where the LIKE of the
    // stored SQL names it in an ESCAPE clause.
    aValue.replace(QLatin1Char('%'), QLatin1String("\\%"));
    aValue.replace(QLatin1Char('*'), QLatin1Char('%'));
    aValue.replace(QLatin1Char('?'), QLatin1Char('_'));
    return aValue;
}

// Without a type it asks for the report types not marked internal; with one, for the options of
// that type in the order of their ids.
void listReports(MessageDispatcher &d, const QString &aTypeId)
{
    if (aTypeId.isEmpty()) {
        d.DatabaseRequest(QStringLiteral("select id as id_kvf_report_type, name from kvf_report_type where "
                                         "internal_report = 0"),
                          KVFSql::eTransactionNone);
        return;
    }
    d.StartSQL();
    d.MakeSQLL(QStringLiteral("select name, data_type from kvf_report_type_option"));
    d.MakeSQLL(QStringLiteral("where id_kvf_report_type = "));
    d.MakeSQLQ(aTypeId);
    d.MakeSQLL(QStringLiteral("order by kvf_report_type_option.id"));
    d.DatabaseRequest(KVFSql::eTransactionNone);
}

// Checks the permission, creates a job row, loads the type's SQL with its optional shared prefix,
// fills in the placeholders and runs the parts one after another. The type is found by its id or
// by the fixed name.
void generateReport(MessageDispatcher &d, const QString &aTypeId, const QString &aUserId, const QString &aFixedName)
{
    d.StartSQL();
    d.MakeSQLL(QStringLiteral("select 1 from kvf_user where rowid = "));
    d.MakeSQLQ(aUserId);
    d.MakeSQLL(QStringLiteral(" and permit_reports = 1"));
    // No matching row means that the user is unknown or lacks permit_reports. The check comes
    // before the insert, so a refused call leaves no job row behind.
    if (d.DatabaseRequest(KVFSql::eTransactionNone) == 0)
        KVFThrow(MessageDispatcher::tr("No permission to access reports"));

    d.DatabaseRequest(QStringLiteral("insert into kvf_report_job DEFAULT VALUES"), KVFSql::eTransactionNone);
    const QString jobId = d.GetLastInsertId();

    d.StartSQL();
    d.MakeSQLL(QStringLiteral("select sql,cte as cte_name,index_mode from kvf_report_type"));
    d.MakeSQLL(QStringLiteral("where kvf_report_type.id = "));
    d.MakeSQLQ(aTypeId);
    d.MakeSQLL(QStringLiteral("OR name = "));
    d.MakeSQLQ(aFixedName);
    d.DatabaseRequest(KVFSql::eTransactionNone);
    const QString sql = d.NamedScalarArgFromVector(QStringLiteral("sql"));
    const QString cteName = d.NamedScalarArgFromVector(QStringLiteral("cte_name"));
    const QString indexMode = d.NamedScalarArgFromVector(QStringLiteral("index_mode"));

    QString cte;
    // The prefix is the stored SQL of another report type, looked up by name. Only one level is
    // followed: a cte entry of that other type is not read.
    if (!cteName.isEmpty()) {
        d.StartSQL();
        d.MakeSQLL(QStringLiteral("select sql as cte from kvf_report_type"));
        d.MakeSQLL(QStringLiteral("where name = "));
        d.MakeSQLQ(cteName);
        d.DatabaseRequest(KVFSql::eTransactionNone);
        cte = d.NamedScalarArgFromVector(QStringLiteral("cte"));
    }
    // The line break keeps a "--" comment at the end of the prefix from swallowing the start of
    // the report's own SQL.
    const QString text = cte + QLatin1Char('\n') + sql;

    if (!indexMode.isEmpty()) {
        d.PushResult();
        d.ReportIndex(indexMode);
        d.PopResultConcatenate();
    }

    // The caller's values are bound; the user and job ids are whole numbers.
    std::vector<Substitution> substitutions;
    const std::vector<QString> &names = d.args.NamedVector(QStringLiteral("arg_name"));
    const std::vector<QString> &values = d.args.NamedVector(QStringLiteral("arg"));
    // Names and values are paired by position; with three names and two values, the third name
    // gets an empty value.
    for (size_t i = 0; i < names.size(); ++i)
        substitutions.push_back({names[i], reportValue(i < values.size() ? values[i] : QString()), true});
    substitutions.push_back({QStringLiteral("%_USER_ID_%"), aUserId, false});
    // Passing through a number leaves nothing but a whole number to write into the statement; text
    // that is no number becomes 0.
    substitutions.push_back({QStringLiteral("%JOBID%"), QString::number(jobId.toLongLong()), false});

    QStringList parts;
    for (const QString &part : text.split(QStringLiteral("/*cte-sep*/"), Qt::KeepEmptyParts)) {
        // An empty part holds no statement.
        if (!part.trimmed().isEmpty())
            parts << part;
    }
    // One part runs with eTransactionNone. Two parts get start and commit, three get start,
    // continue and commit, so a report of several statements runs as one transaction.
    for (int i = 0; i < parts.size(); ++i) {
        KVFSql::eTransactionControl control = KVFSql::eTransactionContinue;
        if (parts.size() == 1)
            control = KVFSql::eTransactionNone;
        else if (i == 0)
            control = KVFSql::eTransactionStart;
        else if (i == parts.size() - 1)
            control = KVFSql::eTransactionCommit;
        // A fresh list for each part, since its values must match the question marks of that
        // statement alone.
        QVariantList binds;
        const QString statement = StatementScanner(parts[i], substitutions).Rewrite(binds);
        d.DatabaseRequest(statement, binds, control);
    }
}

} // namespace

void MessageDispatcher::DBObjectKVFBuiltinCmd_reportframe_load()
{
    KVFLog(KVFLog::Trace) << "DBObjectKVFBuiltinCmd_reportframe_load()";
    const QString typeId = args.NamedScalar(QStringLiteral("id_kvf_report_type"), true);
    const bool generate = args.NamedBool(QStringLiteral("generate"), true);
    const QString userId = NamedIdArg(QStringLiteral("_user_id_"));
    const QString fixedName = args.NamedScalar(QStringLiteral("fixed_report_name"), true);
    if (generate)
        generateReport(*this, typeId, userId, fixedName);
    else
        listReports(*this, typeId);
}

// Joins widget and phase to one key, so "reportframe" with "fetchmore" reaches the report code.
// Any other pair gets an empty result and no error.
void KVFBuiltinObjectCmd(MessageDispatcher &d)
{
    const QString widget = d.args.NamedScalar(QStringLiteral("widgetname"));
    const QString phase = d.args.NamedScalar(QStringLiteral("phase"));
    // The user of the command must be the one logged in on this connection.
    d.AuthoriseCommand(false);
    if (widget + QLatin1Char('.') + phase == QLatin1String("reportframe.fetchmore"))
        d.DBObjectKVFBuiltinCmd_reportframe_load();
    else
        d.ClearResult();
}
