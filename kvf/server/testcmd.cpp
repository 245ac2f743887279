/*
 * Runs small checks for an administrator, chosen by the "test" argument: one throws the given text
 * as an error, one returns it directly and one sends it through the database first. An unknown
 * test gives an empty result.
 */
#include "kvfargs.h"
#include "kvferror.h"
#include "kvfparsedargs.h"
#include "messagedispatcher.h"

void MessageDispatcher::TestCmd()
{
    // Test commands touch the users table: administrators only.
    AuthoriseCommand(true);
    const QString test = args.NamedScalar(QStringLiteral("test"));
    if (test == QLatin1String("error")) {
        throw KVFError(args.NamedScalar(QStringLiteral("text")), QStringLiteral(__FILE__), __LINE__);
    } else if (test == QLatin1String("data")) {
        const QString text = args.NamedScalar(QStringLiteral("text"));
        ClearResult();
        KVFArgs::MakeArg(SQLResult(), QStringLiteral("text"), text);
    } else if (test == QLatin1String("unicode")) {
        const QString text = args.NamedScalar(QStringLiteral("text"));
        MakeSQLUpdate(QStringLiteral("kvf_user"), QStringLiteral("name = 'admin'"));
        MakeSQLUpdateQ(QStringLiteral("email"), text);
        StartSQL();
        MakeSQLUpdateEnd();
        DatabaseRequest(eTransactionNone);
        DatabaseRequest(QStringLiteral("select email from kvf_user where name == 'admin'"), eTransactionNone);
        // Taken out before ClearResult(), which would discard the selected row.
        const QString stored = NamedScalarArgFromVector(QStringLiteral("email"));
        ClearResult();
        // Blanks the email again, whatever it held before the test.
        MakeSQLUpdate(QStringLiteral("kvf_user"), QStringLiteral("name = 'admin'"));
        MakeSQLUpdateQ(QStringLiteral("email"), QString());
        StartSQL();
        MakeSQLUpdateEnd();
        DatabaseRequest(eTransactionNone);
        // Packs the stored text as an argument and unpacks it, so that the answer has passed
        // through that encoding as well as the database.
        std::vector<QString> roundTrip;
        KVFArgs::MakeArg(roundTrip, QStringLiteral("test"), stored);
        KVFArgs::MakeArg(SQLResult(), QStringLiteral("text"), KVFArgs::NamedArg(roundTrip, QStringLiteral("test")));
    } else {
        ClearResult();
    }
}
