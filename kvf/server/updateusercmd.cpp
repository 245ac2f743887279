/*
 * Adds or changes one user in kvf_user on behalf of an administrator. The arguments are read and
 * the password digest is made before either mode builds its SQL, so a failed digest leaves the
 * table untouched.
 */
#include "kvfparsedargs.h"
#include "kvfpassword.h"
#include "kvfserver.h"
#include "kvfutil.h"
#include "messagedispatcher.h"

void MessageDispatcher::UpdateUserCmd()
{
    AuthoriseCommand(true);
    const QString mode = args.NamedScalar(QStringLiteral("mode"));
    const QString rowid = args.NamedScalar(QStringLiteral("rowid"));
    const QString name = args.NamedScalar(QStringLiteral("name"));
    const QString fullName = args.NamedScalar(QStringLiteral("full_name"));
    const QString password = args.NamedScalar(QStringLiteral("password"));
    const QString admin = args.NamedScalar(QStringLiteral("admin"));
    const QString enabled = args.NamedScalar(QStringLiteral("enabled"));
    const bool mustChange = args.NamedBool(QStringLiteral("mustchangepassword"));
    // The word "notchanged" stands for no new password: the password column is then left out of
    // the statement in both modes.
    const bool newPassword = password != QLatin1String("notchanged");
    const QString digest = newPassword ? KVFPasswordDigest(password) : QString();
    if (newPassword && digest.isEmpty())
        KVFThrow(tr("Internal error"));

    if (mode == QLatin1String("add")) {
        const QString days = KVFPasswordExpiryDays(*this);
        StartSQL();
        MakeSQLL(QStringLiteral("select 1 from kvf_user where name = "));
        MakeSQLQ(name);
        // The select returns a row only when the name is taken.
        if (DatabaseRequest(eTransactionNone) > 0)
            KVFThrow(tr("User %1 already exists").arg(name));
        MakeSQLInsert(QStringLiteral("kvf_user"));
        MakeSQLInsertQ(QStringLiteral("name"), name);
        MakeSQLInsertQ(QStringLiteral("full_name"), fullName);
        MakeSQLInsertQ(QStringLiteral("admin"), admin);
        MakeSQLInsertQ(QStringLiteral("enabled"), enabled);
        if (newPassword)
            MakeSQLInsertQ(QStringLiteral("password"), digest);
        // An SQL expression, not a quoted value: with days "90" it reads date('NOW','+90 day'). A
        // user who must change the password gets today's date instead.
        MakeSQLInsertL(QStringLiteral("password_expires"),
                       mustChange ? QStringLiteral("date('NOW')") : QStringLiteral("date('NOW','+") + days
                               + QStringLiteral(" day')"));
        StartSQL();
        MakeSQLInsertEnd();
        DatabaseRequest(eTransactionNone);
    } else if (mode == QLatin1String("modify")) {
        const QString id = NamedIdArg(QStringLiteral("rowid"));
        // The condition is left open here; MakeSQLQ(id) completes it after MakeSQLUpdateEnd(), so
        // nothing may be added in between.
        MakeSQLUpdate(QStringLiteral("kvf_user"), QStringLiteral("rowid = "));
        MakeSQLUpdateQ(QStringLiteral("name"), name);
        MakeSQLUpdateQ(QStringLiteral("full_name"), fullName);
        MakeSQLUpdateQ(QStringLiteral("admin"), admin);
        MakeSQLUpdateQ(QStringLiteral("enabled"), enabled);
        if (newPassword)
            MakeSQLUpdateQ(QStringLiteral("password"), digest);
        // Otherwise the expiry date stays as it is, even when the password is new.
        if (mustChange)
            MakeSQLUpdateL(QStringLiteral("password_expires"), QStringLiteral("date('NOW')"));
        StartSQL();
        MakeSQLUpdateEnd();
        MakeSQLQ(id);
        DatabaseRequest(eTransactionNone);
    } else {
        KVFThrow(tr("Internal error"));
    }
    Q_UNUSED(rowid);
    ClearResult();
}
