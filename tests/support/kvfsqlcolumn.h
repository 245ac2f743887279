#pragma once

// One column of a query's rows, run on the framework's open database.
// Header only: the executables that include it link the framework.

#include "kvfparsedargs.h"
#include "kvfsql.h"

#include <QStringList>

inline QStringList KVFSqlColumn(const QString &aQuery, const QString &aName)
{
    KVFSql sql(KVFSql::Node(0, QString()));
    sql.DatabaseRequest(aQuery, KVFSql::eTransactionNone);
    const KVFParsedArgs rows(sql.SQLResult());
    QStringList values;
    for (const QString &value : rows.NamedVector(aName))
        values << value;
    return values;
}
