// The server half of database objects: the simple list, add, edit, rename
// and delete of rows of a mode's table, and the users' permission matrix.
// Values always travel as bound parameters; table and column names are taken
// only from the mode table, the database's own schema and kvf_permissions.

#include "kvfargs.h"
#include "kvferror.h"
#include "kvfparsedargs.h"
#include "kvfutil.h"
#include "messagedispatcher.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>

void (*MessageDispatcher::theBuiltinObjectCmd)(MessageDispatcher &) = nullptr;

namespace {

const QString UserIdArg = QStringLiteral("_user_id_");
const QString SimpleL = QStringLiteral("simple_l");
// Both field prefixes, simple_tr_ and simple_no_, are 10 characters long; columnOfField() cuts
// that many, so simple_tr_id_kvf_user names the column id_kvf_user.
constexpr int FieldPrefixLength = 10;

// Table and column names cannot be bound as parameters, so their form is checked here before they
// join the SQL text. An empty name, a leading digit, a quote, a space or a dot fails.
bool isIdentifier(const QString &aName)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(aName).hasMatch();
}

// A statement with its bound values, written in the order of its text.
struct Statement
{
    // Each ? in text pairs by position with an entry of binds, so a value has to be added through
    // bind() at the point where its placeholder belongs.
    QString text;
    QVariantList binds;

    Statement &operator<<(const QString &aText)
    {
        text += aText;
        return *this;
    }
    // A placeholder for the value.
    Statement &bind(const QString &aValue)
    {
        text += QLatin1Char('?');
        binds.append(aValue);
        return *this;
    }
    int run(KVFSql &aSql, KVFSql::eTransactionControl aControl) const
    {
        return aSql.DatabaseRequest(text, binds, aControl);
    }
};

// The fields of a "fields" argument that are written: ";" separated, empty
// parts and display-only fields dropped.
QStringList writtenFields(const QString &aFields)
{
    QStringList fields;
    // simple_tr_name;;simple_l_owner leaves simple_tr_name alone. The marker counts anywhere in
    // the name, not just at its start.
    for (const QString &field : aFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!field.contains(SimpleL))
            fields << field;
    }
    return fields;
}

} // namespace

// Returns the id as text after checking it: an optional minus and 1 to 18 digits, which fits a
// signed 64-bit integer. An empty value raises an error, so callers need no check of their own.
QString MessageDispatcher::NamedIdArg(const QString &aName) const
{
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]{1,18}$"));
    const QString value = args.NamedScalar(aName);
    if (!whole.match(value).hasMatch())
        KVFThrow(tr("Invalid %1").arg(aName));
    return value;
}

// Maps the request's mode to a table name, so the mode text itself never enters the SQL. A mode
// not in the map and a mapped name that is no identifier raise the same error.
QString MessageDispatcher::TableOfMode(const QString &aMode) const
{
    const auto it = theModeTableMap.find(aMode);
    if (it == theModeTableMap.end() || !isIdentifier(it->second))
        KVFThrow(tr("Unknown mode %1").arg(aMode));
    return it->second;
}

// Asks the database for the table's column names. PushResult() and PopResult() enclose the query
// so that its rows do not stay in the reply being built.
std::vector<QString> MessageDispatcher::TableColumns(const QString &aTable)
{
    PushResult();
    DatabaseRequest(QStringLiteral("select name from pragma_table_info(?)"), QVariantList{aTable}, eTransactionNone);
    const KVFParsedArgs rows(SQLResult());
    std::vector<QString> columns = rows.NamedVector(QStringLiteral("name"));
    PopResult();
    return columns;
}

namespace {

// The column of a field, checked against the table's own columns.
QString columnOfField(const std::vector<QString> &aColumns, const QString &aField)
{
    const QString column = aField.mid(FieldPrefixLength);
    if (!isIdentifier(column) || std::find(aColumns.begin(), aColumns.end(), column) == aColumns.end())
        KVFThrow(MessageDispatcher::tr("Unknown column %1").arg(column));
    return column;
}

} // namespace

// Lists the rows of the mode's table, with id, name and type under fixed aliases beside the
// table's own columns. Joins are collected apart, because they belong after the from clause but
// are found while the select list is written.
void MessageDispatcher::DBObjectCmd_simple_crud_load(bool anAscending)
{
    AuthoriseCommand(false);
    const QString table = TableOfMode(args.NamedScalar(QStringLiteral("mode")));
    const QString parentField = args.NamedScalar(QStringLiteral("simple_parent_field"), true);
    const QString parentId = args.NamedScalar(QStringLiteral("simple_parent_id"), true);
    const QString parentType = args.NamedScalar(QStringLiteral("simple_parent_type"), true);
    const QString userId = args.NamedScalar(UserIdArg);
    const std::vector<QString> columns = TableColumns(table);

    Statement list;
    list << QStringLiteral("select ") << table << QStringLiteral(".id as simple_object_id,  ") << table
         << QStringLiteral(".name as simple_name,") << table << QStringLiteral(".*, \n");
    list << TypeForTable(table) << QStringLiteral(" as simple_object_type \n");
    QString joins;
    // A column id_jw_facet_colour adds jw_facet_colour.name as colour to the list and joins
    // jw_facet under the alias jw_facet_colour. Separate aliases let one row refer to several
    // facets, and the left join keeps rows without one.
    const QString facet = QStringLiteral("id_jw_facet_");
    for (const QString &column : columns) {
        if (!column.startsWith(facet) || !isIdentifier(column))
            continue;
        const QString suffix = column.mid(facet.size());
        list << QStringLiteral(", jw_facet_") << suffix << QStringLiteral(".name as ") << suffix << QStringLiteral("\n");
        joins += QStringLiteral("left join jw_facet as jw_facet_") + suffix + QStringLiteral(" on jw_facet_") + suffix
            + QStringLiteral(".id = ") + table + QLatin1Char('.') + column + QLatin1Char('\n');
    }
    if (table.startsWith(QLatin1String("xk_"))) {
        // Gives the id of one note of the row, or 0 when it has none. The table name is spliced in
        // as a name first and then bound as a value, because xk_note stores it as data.
        list << QStringLiteral(",coalesce ((select xk_note.id as id_xk_note from xk_note where xk_note.id_foreign_key = ")
             << table << QStringLiteral(".id and xk_note.table_name = ");
        list.bind(table) << QStringLiteral(" LIMIT 1), 0) as id_any_xk_note\n");
    }
    list << QStringLiteral("from ") << table << QStringLiteral("\n") << joins;
    // Becomes "and " once a condition is written, so the user filter works both with and without
    // the parent filter.
    QString where = QStringLiteral("where ");
    if (!parentField.isEmpty()) {
        // The parent field comes from the request and goes into the text, so it has to be one of
        // the table's columns; its id is bound.
        if (std::find(columns.begin(), columns.end(), parentField) == columns.end())
            KVFThrow(tr("Unknown column %1").arg(parentField));
        list << where << table << QStringLiteral(".") << parentField << QStringLiteral(" = ");
        list.bind(parentId) << QStringLiteral("\n");
        where = QStringLiteral("and ");
    }
    if (table == QLatin1String("xk_supplier_bundle")) {
        list << where << QStringLiteral("id_kvf_user = ");
        list.bind(userId) << QStringLiteral("\n");
    }
    // This table keeps its sequence order, whatever anAscending says.
    if (table == QLatin1String("processes"))
        list << QStringLiteral("order by sequence_number COLLATE NOCASE ASC");
    else
        list << (anAscending ? QStringLiteral("order by name COLLATE NOCASE ASC")
                             : QStringLiteral("order by name COLLATE NOCASE DESC"));
    list.run(*this, eTransactionNone);

    std::vector<QString> &result = SQLResult();
    KVFArgs::MakeArg(result, QStringLiteral("simple_parent_field"), parentField);
    KVFArgs::MakeArg(result, QStringLiteral("simple_parent_id"), parentId);
    KVFArgs::MakeArg(result, QStringLiteral("simple_parent_type"), parentType);
}

void MessageDispatcher::DBObjectCmd_simplerename_load()
{
    DBObjectCmd_simple_crud_load(true);
}

// Inserts one row. With fields simple_tr_name;simple_tr_id_kvf_user and the parent field id_job,
// the statement lists name, id_kvf_user and id_job with three placeholders; names, placeholders
// and values grow together so that each value meets its column.
void MessageDispatcher::DBObjectCmd_simpleadd_update()
{
    AuthoriseCommand(false);
    const QString table = TableOfMode(args.NamedScalar(QStringLiteral("mode")));
    QStringList fields = writtenFields(args.NamedScalar(QStringLiteral("fields")));
    const QString parentField = args.NamedScalar(QStringLiteral("simple_parent_field"), true);
    // The prefix makes the parent look like any other field: its value is read from the argument
    // simple_no_ plus the column name, and the column is checked below.
    if (!parentField.isEmpty())
        fields << QStringLiteral("simple_no_") + parentField;
    const std::vector<QString> columns = TableColumns(table);

    QStringList names;
    QStringList placeholders;
    QVariantList values;
    for (const QString &field : fields) {
        names << columnOfField(columns, field);
        placeholders << QStringLiteral("?");
        // The owner is the user in _user_id_, whatever value the request carries for this field.
        values << (field == QLatin1String("simple_tr_id_kvf_user") ? args.NamedScalar(UserIdArg)
                                                                   : args.NamedScalar(field));
    }
    const QString text = QStringLiteral("insert into ") + table + QStringLiteral("\n(")
        + names.join(QStringLiteral(",\n")) + QStringLiteral(")\nVALUES(\n") + placeholders.join(QStringLiteral(",\n"))
        + QStringLiteral(")\n");
    // Joins a transaction left open by an edit but does not commit it; a delete or rename does.
    DatabaseRequest(text, values, TransactionStarted() ? eTransactionContinue : eTransactionNone);
}

void MessageDispatcher::DBObjectCmd_simple_crud_delete()
{
    AuthoriseCommand(false);
    const QString id = NamedIdArg(QStringLiteral("simple_object_id"));
    const QString table = TableOfMode(args.NamedScalar(QStringLiteral("mode")));
    DBObjectCmd_simple_crud_delete_specialisation(table);
    // Commits a transaction that an earlier edit opened, so the edit and the delete take effect
    // together.
    DatabaseRequest(QStringLiteral("delete from ") + table + QStringLiteral(" where id = ?"), QVariantList{id},
                    TransactionStarted() ? eTransactionCommit : eTransactionNone);
}

void MessageDispatcher::KVFDBObjectCmd_simple_edit_load()
{
    AuthoriseCommand(false);
    const QString table = TableOfMode(args.NamedScalar(QStringLiteral("mode")));
    const QString id = NamedIdArg(QStringLiteral("simple_object_id"));
    DatabaseRequest(QStringLiteral("select * from ") + table + QStringLiteral(" where id = ?"), QVariantList{id},
                    eTransactionNone);
}

// Writes the listed fields of one row. Fields for name and notes give set name = ?, notes = ?
// where id = ?, with the id bound last because its placeholder comes last.
void MessageDispatcher::KVFDBObjectCmd_simple_edit_update()
{
    AuthoriseCommand(false);
    const QString id = NamedIdArg(QStringLiteral("simple_object_id"));
    const QString table = TableOfMode(args.NamedScalar(QStringLiteral("mode")));
    const QStringList fields = writtenFields(args.NamedScalar(QStringLiteral("fields")));
    const std::vector<QString> columns = TableColumns(table);

    Statement update;
    update << QStringLiteral("update ") << table << QStringLiteral("\n");
    bool first = true;
    for (const QString &field : fields) {
        update << (first ? QStringLiteral("set ") : QStringLiteral(", ")) << columnOfField(columns, field)
               << QStringLiteral(" = ");
        update.bind(args.NamedScalar(field)) << QStringLiteral("\n");
        first = false;
    }
    update << QStringLiteral("where id = ");
    update.bind(id);
    // Opens a transaction that a later add, delete or rename of this
    // dispatcher continues or commits.
    update.run(*this, eTransactionStart);
}

void MessageDispatcher::DBObjectCmd_simplerename_update()
{
    AuthoriseCommand(false);
    const QString table = TableOfMode(args.NamedScalar(QStringLiteral("mode")));
    const QString id = NamedIdArg(QStringLiteral("simple_object_id"));
    const QString name = args.NamedScalar(QStringLiteral("simple_tr_text"));
    DatabaseRequest(QStringLiteral("update ") + table + QStringLiteral(" set name = ? where id = ?"),
                    QVariantList{name, id}, TransactionStarted() ? eTransactionCommit : eTransactionNone);
}

// Replies with the list of permissions and a matrix of users against permissions. The second
// statement is built from the rows of the first, so those are parsed before PushResult().
void MessageDispatcher::DBObjectCmd_permissions_load()
{
    AuthoriseCommand(true);
    DatabaseRequest(QStringLiteral("select name as permissions_name,\n"
                                   "    table_name as permissions_table_name,\n"
                                   "    field as permissions_field,\n"
                                   "    is_int as permissions_is_int,\n"
                                   "    sequence as permissions_sequence\n"
                                   "    from kvf_permissions\n"
                                   "    order by sequence"),
                    eTransactionNone);
    const KVFParsedArgs permissions(SQLResult());
    PushResult();

    const std::vector<QString> &fields = permissions.NamedVector(QStringLiteral("permissions_field"));
    const std::vector<QString> &isInt = permissions.NamedVector(QStringLiteral("permissions_is_int"));
    const std::vector<QString> &tables = permissions.NamedVector(QStringLiteral("permissions_table_name"));
    QString matrix = QStringLiteral("select kvf_user.user_id as simple_object_id,  full_name as simple_name, 0 as "
                                    "simple_object_type, \n");
    // A set, so a table that holds several permissions is joined once.
    std::set<QString> joined;
    for (size_t i = 0; i < fields.size(); ++i) {
        const QString &field = fields[i];
        const QString table = i < tables.size() ? tables[i] : QString();
        if (!isIdentifier(field) || !isIdentifier(table))
            KVFThrow(tr("Invalid permission %1").arg(field));
        // Both forms turn a null into 0, so a user without a row in a joined table shows no
        // permission there. A text field counts as granted only at 'y'.
        if (i < isInt.size() && isInt[i].toInt() != 0)
            matrix += QStringLiteral("coalesce(") + field + QStringLiteral(",0) as ") + field + QStringLiteral(",\n");
        else
            matrix += QStringLiteral("CASE\nwhen ") + field + QStringLiteral(" = 'y' then 1\nelse 0\nEND as ") + field
                + QStringLiteral(",\n");
        if (table != QLatin1String("kvf_user"))
            joined.insert(table);
    }
    // Every column above ends in a comma, so a constant closes the list, even when there are no
    // permissions.
    matrix += QStringLiteral("1\nfrom kvf_user\n");
    for (const QString &table : joined)
        matrix += QStringLiteral("left join ") + table + QStringLiteral(" on kvf_user.user_id = ") + table
            + QStringLiteral(".id_kvf_user\n");
    // Users 0 to 3 are left out; the matrix starts at user 4.
    matrix += QStringLiteral("where user_id >= 4");
    DatabaseRequest(matrix, eTransactionNone);
    PopResultConcatenateAll();
}

namespace {

// The statement that sets one permission of one user.
void setPermission(MessageDispatcher &aDispatcher, const QString &aTable, const QString &aField, bool anIsInt,
                   bool aGranted, const QString &anObjectId)
{
    // Table and field are spliced into the text as they come, so the caller must have checked
    // both. The update changes nothing when the user has no row in aTable.
    Statement update;
    update << QStringLiteral("update ") << aTable << QStringLiteral(" set ") << aField << QStringLiteral(" = ");
    // The same two encodings that the permission matrix reads: 1 or 0 for integer fields, 'y' or
    // 'n' for the others.
    if (anIsInt)
        update << (aGranted ? QStringLiteral("1") : QStringLiteral("0"));
    else
        update << (aGranted ? QStringLiteral("'y'") : QStringLiteral("'n'"));
    update << QStringLiteral("\n")
           << (aTable == QLatin1String("kvf_user") ? QStringLiteral("where user_id = ")
                                                   : QStringLiteral("where id_kvf_user = "));
    update.bind(anObjectId);
    update.run(aDispatcher, KVFSql::eTransactionNone);
}

} // namespace

// Grants or revokes one permission of one user. Table and field come from the request, so they
// pass a check of their form and then a lookup in kvf_permissions, where a result of 0 means no
// such row.
void MessageDispatcher::DBObjectCmd_permissions_update()
{
    const QString objectId = NamedIdArg(QStringLiteral("object_id"));
    const bool granted = args.NamedBool(QStringLiteral("permission"));
    const bool isInt = args.NamedBool(QStringLiteral("permissions_is_int"));
    const QString table = args.NamedScalar(QStringLiteral("permissions_table_name"));
    const QString field = args.NamedScalar(QStringLiteral("permissions_field"));
    AuthoriseCommand(true);
    // Only a permission that the database lists may be written.
    if (!isIdentifier(table) || !isIdentifier(field)
        || DatabaseRequest(QStringLiteral("select 1 from kvf_permissions where table_name = ? and field = ?"),
                           QVariantList{table, field}, eTransactionNone)
            == 0)
        KVFThrow(tr("Invalid permission %1").arg(field));

    // setPermission() can only update, so a user without a row in this table gets one first.
    // kvf_user needs none, as its rows are the users themselves.
    if (table != QLatin1String("kvf_user")
        && DatabaseRequest(QStringLiteral("select 1 from ") + table + QStringLiteral(" where id_kvf_user = ?"),
                           QVariantList{objectId}, eTransactionNone)
            == 0)
        DatabaseRequest(QStringLiteral("insert into ") + table + QStringLiteral("(id_kvf_user) values(?)"),
                        QVariantList{objectId}, eTransactionNone);
    setPermission(*this, table, field, isInt, granted, objectId);

    // Revoking admin stops here and leaves the user's other permissions as they are.
    if (!granted || field != QLatin1String("admin"))
        return;
    // Granting administration grants every permission.
    DatabaseRequest(QStringLiteral("select table_name,field, is_int from kvf_permissions"), eTransactionNone);
    const KVFParsedArgs all(SQLResult());
    const std::vector<QString> &tables = all.NamedVector(QStringLiteral("table_name"));
    const std::vector<QString> &fields = all.NamedVector(QStringLiteral("field"));
    const std::vector<QString> &isInts = all.NamedVector(QStringLiteral("is_int"));
    for (size_t i = 0; i < tables.size() && i < fields.size(); ++i) {
        if (!isIdentifier(tables[i]) || !isIdentifier(fields[i]))
            KVFThrow(tr("Invalid permission %1").arg(fields[i]));
        setPermission(*this, tables[i], fields[i], i < isInts.size() && isInts[i] == QLatin1String("1"), true,
                      objectId);
    }
}

void MessageDispatcher::DBObjectKVFBuiltinCmd()
{
    // _Missing() must not return, because the next step calls through the pointer.
    if (!theBuiltinObjectCmd)
        _Missing("DBObjectKVFBuiltinCmd");
    theBuiltinObjectCmd(*this);
}
