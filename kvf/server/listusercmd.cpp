/*
 * Answers the user list and single-user requests, each calling AuthoriseCommand before its query.
 */
#include "kvferror.h"
#include "kvfparsedargs.h"
#include "kvfutil.h"
#include "messagedispatcher.h"

void MessageDispatcher::ListUsersCmd()
{
    AuthoriseCommand(true);
    DatabaseRequest(QStringLiteral("select rowid as rowid,name, full_name, admin, enabled from kvf_user"),
                    eTransactionNone);
}

void MessageDispatcher::ListUserCmd()
{
    AuthoriseCommand(true);
    StartSQL();
    // daysleft is a difference in days: an expiry of 10 May seen on 7 May gives 3; a null expiry
    // gives null.
    MakeSQLL(QStringLiteral("select rowid as rowid,name,full_name,admin,enabled,julianday(password_expires) - "
                            "julianday(date('NOW')) as daysleft from kvf_user where rowid = "));
    MakeSQLQ(args.NamedScalar(QStringLiteral("rowid")));
    if (DatabaseRequest(eTransactionNone) == 0)
        KVFThrow(tr("User not found"));
}
