/*
 * Handles the login command: it checks a user by password or by the operating-system account
 * behind a loopback connection, or replaces a password. LoginCmd picks the path from the mode, and
 * both paths use the one dispatcher for statements, results and reply, so values needed later are
 * copied out before the next query. The checks fail through KVFThrow, before a login is recorded
 * or accepted. LoginCmd then adds the database name, server name and build level to the reply.
 */
#include "kvfargs.h"
#include "kvfdispatchthread.h"
#include "kvfparsedargs.h"
#include "kvfpassword.h"
#include "kvfpeercredentials.h"
#include "kvfprogram.h"
#include "kvfserver.h"
#include "kvfsettings.h"
#include "kvfutil.h"
#include "messagedispatcher.h"
#include "serversocket.h"

#include <QDateTime>
#include <QHostInfo>
#include <QTcpSocket>

// changePassword splices the result unquoted into SQL, and the toUInt round trip ensures that it
// holds digits alone: "30" stays "30", while "-5" or an empty value becomes "0".
QString KVFPasswordExpiryDays(MessageDispatcher &d)
{
    d.StartSQL();
    d.MakeSQLL(QStringLiteral("select password_expiration_days from kvf_settings where ooak = "));
    d.MakeSQLQ(QStringLiteral("ooak"));
    if (d.DatabaseRequest(KVFSql::eTransactionNone) == 0)
        KVFThrow(MessageDispatcher::tr("Internal error"));
    return QString::number(d.NamedScalarArgFromVector(QStringLiteral("password_expiration_days")).toUInt());
}

namespace {

// The columns of the user that logs in or changes a password.
const QString UserColumns = QStringLiteral(
    "select user_id,name,full_name,password,admin,enabled,"
    "cast(julianday(password_expires) - julianday(date('NOW')) as integer) as daysleft from kvf_user where ");

QString field(MessageDispatcher &d, const char *aName)
{
    return d.NamedScalarArgFromVector(QLatin1String(aName));
}

// aExpires is an SQL expression and goes in unquoted, so callers must build it from checked parts;
// empty leaves the stored expiry as it is.
void replacePassword(MessageDispatcher &d, const QString &aUserId, const QString &aPassword, const QString &aExpires)
{
    const QString digest = KVFPasswordDigest(aPassword);
    // Stops before the update is run, so an empty digest never replaces a stored password.
    if (digest.isEmpty())
        KVFThrow(MessageDispatcher::tr("Internal error"));
    d.MakeSQLUpdate(QStringLiteral("kvf_user"), QStringLiteral("user_id ="));
    d.MakeSQLUpdateQ(QStringLiteral("password"), digest);
    if (!aExpires.isEmpty())
        d.MakeSQLUpdateL(QStringLiteral("password_expires"), aExpires);
    d.StartSQL();
    d.MakeSQLUpdateEnd();
    d.MakeSQLQ(aUserId);
    d.DatabaseRequest(KVFSql::eTransactionNone);
}

// The operating-system account behind the node's loopback connection to
// this program's server; empty when there is none.
QString peerAccount(const KVFNODE &aNode)
{
    ServerSocket *server = ServerSocket::theInstance;
    if (!server)
        return QString();
    QHostAddress peer;
    QHostAddress local;
    quint16 peerPort = 0;
    quint16 localPort = 0;
    {
        // The lock covers the lookup and the copying of the addresses and ports; the socket
        // pointer is not used after it is released.
        std::lock_guard<std::mutex> lock(CommonSocket::theMutex);
        const auto it = server->_theSocketControl.find(aNode);
        if (it == server->_theSocketControl.end() || !it->second->theConnectedSocket)
            return QString();
        const QTcpSocket *socket = it->second->theConnectedSocket;
        peer = socket->peerAddress();
        local = socket->localAddress();
        peerPort = socket->peerPort();
        localPort = socket->localPort();
    }
    uint uid = 0;
    if (!KVFLoopbackPeerUid(peer, peerPort, local, localPort, &uid))
        return QString();
    return KVFUserNameOfUid(uid);
}

// An automatic login names the account of the process behind the
// connection, which only a loopback connection shows.
void checkAutomaticLogin(MessageDispatcher &d, const QString &aUserName)
{
    const QString account = peerAccount(d.node);
    // The empty test is needed: without it an empty user name would match a connection whose
    // account could not be found.
    if (account.isEmpty() || account != aUserName)
        KVFThrow(MessageDispatcher::tr("Automatic login refused for %1").arg(aUserName));
}

void login(MessageDispatcher &d)
{
    const KVFParsedArgs &args = d.args;
    const QString userName = args.NamedScalar(QStringLiteral("username"));
    const QString hostName = args.NamedScalar(QStringLiteral("_host_name_"));
    const QString build = args.NamedScalar(QStringLiteral("build_number"));
    const QString samName = args.NamedScalar(QStringLiteral("usersamname"));
    const QString program = args.NamedScalar(QStringLiteral("program_name"));
    const QString computerKey = args.NamedScalar(QStringLiteral("computer_key"));
    QDateTime::fromString(args.NamedScalar(QStringLiteral("clienttime")), Qt::ISODate);
    // A supplied password turns the automatic path off, so it is then checked like that of an
    // ordinary login.
    const bool automatic = args.NamedBool(QStringLiteral("autologinas"), true)
        && !args.HasNamedArg(QStringLiteral("password"));
    const QString password = automatic ? QString() : args.NamedScalar(QStringLiteral("password"));

    d.StartSQL();
    d.MakeSQLL(QStringLiteral("select permit_reports from kvf_user where sam_name = "));
    d.MakeSQLQ(samName);
    d.DatabaseRequest(KVFSql::eTransactionNone);
    const QString permitReports = field(d, "permit_reports");

    // The address is compared as text, so "local" is refused from every peer whose address is not
    // written exactly so.
    if (userName == QLatin1String("local") && d.thePeerAddress != QLatin1String("127.0.0.1"))
        KVFThrow(MessageDispatcher::tr("User local may not access this system"));

    if (automatic)
        checkAutomaticLogin(d, userName);
    // The login names a user; only that user's password, or for an automatic
    // login the user's own account, lets it in.
    d.StartSQL();
    d.MakeSQLL(UserColumns + QStringLiteral("name = "));
    d.MakeSQLQ(userName);
    // A disabled account gives the same message as an unknown name; anything but "y" or "Y" in
    // enabled counts as disabled.
    if (d.DatabaseRequest(KVFSql::eTransactionNone) == 0 || field(d, "enabled").toLower() != QLatin1String("y"))
        KVFThrow(MessageDispatcher::tr("User not found"));
    const QString userId = field(d, "user_id");
    const QString fullName = field(d, "full_name");
    const QString daysLeft = field(d, "daysleft");
    const bool admin = field(d, "admin").toLower() == QLatin1String("y");
    if (!automatic) {
        bool legacy = false;
        if (!KVFPasswordMatches(field(d, "password"), password, &legacy))
            KVFThrow(MessageDispatcher::tr("Incorrect password"));
        // The password has just matched in the form flagged as legacy, and its plain text is at
        // hand to store a new digest. The empty expiry keeps the old date, so this does not extend
        // the password's life.
        if (legacy)
            replacePassword(d, userId, password, QString());
    }

    // The last query may have been the user row, which includes the password column, so the result
    // is cleared before the reply is built.
    d.ClearResult();
    KVFArgs::MakeArg(d.SQLResult(), QStringLiteral("permit_reports"), permitReports);
    d.PushResult();
    // A dispatcher that names a password for the peer enciphers its later
    // traffic; without one the connection keeps the password it has.
    const QString peerPassword = d.PeerPassword(d.thePeerAddress);
    if (d.theDispatchThread && !peerPassword.isEmpty())
        d.theDispatchThread->SetPassword(peerPassword);
    KVFArgs::MakeArg(d.SQLResult(), QStringLiteral("tzoffsetmins"), QStringLiteral("0"));
    d.PushResult();
    // Users with a rowid below 4 do not count here. If the one enabled administrator has rowid 3,
    // the query finds none and the reply gets admin and unsecured, both "y"; the user's own right
    // is sent as isadmin.
    if (d.DatabaseRequest(QStringLiteral("select 1 from kvf_user where admin = 'y' and kvf_user.rowid >= 4  and "
                                         "enabled = 'y' limit 1"),
                          KVFSql::eTransactionNone)
        == 0) {
        d.DatabaseRequest(QStringLiteral("select 'y' as admin"), KVFSql::eTransactionNone);
        KVFArgs::MakeArg(d.SQLResult(), QStringLiteral("unsecured"), QStringLiteral("y"));
    }
    d.PopResultConcatenate();
    d.PushResult();
    d.DatabaseRequest(QStringLiteral("select system_locale from kvf_settings"), KVFSql::eTransactionNone);
    d.PopResultConcatenateAll();

    // What the client keeps of the user who logged in.
    std::vector<QString> &reply = d.SQLResult();
    KVFArgs::MakeIndexedArg(reply, QStringLiteral("user_id"), 0, userId);
    KVFArgs::MakeIndexedArg(reply, QStringLiteral("name"), 0, userName);
    KVFArgs::MakeIndexedArg(reply, QStringLiteral("full_name"), 0, fullName);
    KVFArgs::MakeIndexedArg(reply, QStringLiteral("daysleft"), 0, daysLeft);
    KVFArgs::MakeBoolArg(reply, QStringLiteral("isadmin"), admin);

    // Both calls come after the checks and queries, so a throw above leaves the node unrecorded
    // and unaccepted by this login.
    ServerSocket::RecordConnection(d.node, userName, hostName, program, build, computerKey);
    MessageDispatcher::AcceptLogin(d.node, userId);
}

void changePassword(MessageDispatcher &d)
{
    const QString userId = d.NamedIdArg(QStringLiteral("userdbid"));
    const QString oldPassword = d.args.NamedScalar(QStringLiteral("oldpassword"));
    const QString newPassword = d.args.NamedScalar(QStringLiteral("newpassword"));
    // Fetched before StartSQL because it builds and runs its own statement on the same dispatcher.
    const QString days = KVFPasswordExpiryDays(d);
    d.StartSQL();
    d.MakeSQLL(UserColumns + QStringLiteral("user_id = "));
    d.MakeSQLQ(userId);
    if (d.DatabaseRequest(KVFSql::eTransactionNone) == 0)
        KVFThrow(MessageDispatcher::tr("User not found"));
    if (!KVFPasswordMatches(field(d, "password"), oldPassword))
        KVFThrow(MessageDispatcher::tr("Incorrect password"));
    // With 30 days the expression is date('NOW','+30 day'); with 0 the password expires today.
    replacePassword(d, userId, newPassword, QStringLiteral("date('NOW','+") + days + QStringLiteral(" day')"));
    d.ClearResult();
}

} // namespace

void MessageDispatcher::LoginCmd()
{
    const QString mode = args.NamedScalar(QStringLiteral("mode"));
    // A mode other than these two changes nothing and still gets the server details below.
    if (mode == QLatin1String("login"))
        login(*this);
    else if (mode == QLatin1String("changepassword"))
        changePassword(*this);
    std::vector<QString> &reply = SQLResult();
    KVFArgs::MakeArg(reply, QStringLiteral("dbname"), KVFSql::theDBName);
    KVFArgs::MakeArg(reply, QStringLiteral("servername"),
                     KVFSettings::GetSetting(QStringLiteral("kvf"), QStringLiteral("servername"),
                                             QHostInfo::localHostName()));
    KVFArgs::MakeArg(reply, QStringLiteral("serverlevel"), KVFInstalledBuildLevel());
}
