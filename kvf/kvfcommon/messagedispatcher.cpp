/*
 * Runs the handler registered for a message type as a member function of the dispatcher object,
 * and keeps track of which user is logged in at each node. Logins are shared by all dispatchers
 * and guarded by one mutex, whereas the handler table and the two hooks are static and used
 * without a lock. A login must be accepted for a node before AuthoriseCommand can succeed there,
 * and PeerGone drops it again.
 */
#include "messagedispatcher.h"

#include "kvfargs.h"
#include "kvferror.h"
#include "kvfparsedargs.h"

#include <QCoreApplication>

#include <mutex>

std::map<KVFMessageType, MessageDispatcher::Handler, MessageDispatcher::ById> MessageDispatcher::theCommandTable;
std::map<QString, QString> MessageDispatcher::theModeTableMap;
// Optional hooks, null until set; both are tested before use.
void (*MessageDispatcher::theConnectionsReport)(std::vector<QString> &) = nullptr;
void (*MessageDispatcher::theLegacyTransfersGone)(const Node &, bool) = nullptr;

namespace {

// Guards theLogins, and is held only for the map access itself, never across a database request or
// a hook.
std::mutex theLoginsMutex;
// Never destroyed: a dispatch thread that ends while the process exits may
// still forget its login.
std::map<MessageDispatcher::Node, QString> &theLogins = *new std::map<MessageDispatcher::Node, QString>;

const QString kUserId = QStringLiteral("_user_id_");

} // namespace

MessageDispatcher::MessageDispatcher(const KVFParsedArgs &anArgs, std::vector<QString> &, QString aPeerAddress,
                                     const Node &aNode, KVFDispatchThread &aThread)
    : KVFSql(aNode)
    , args(anArgs)
    , node(aNode)
    , thePeerAddress(std::move(aPeerAddress))
{
    // Only the address is stored, so the thread object must outlive its use through this pointer.
    theDispatchThread = &aThread;
}

MessageDispatcher::MessageDispatcher(const KVFParsedArgs &anArgs, std::vector<QString> &)
    : KVFSql(Node(0, QString()))
    , args(anArgs)
    , node(0, QString())
{
}

MessageDispatcher::~MessageDispatcher() = default;

// Ends the default versions below with an exception naming the operation; those with a return type
// rely on it not returning.
void MessageDispatcher::_Missing(const char *anOperation) const
{
    throw KVFError(tr("Not supported by this program: %1").arg(QLatin1String(anOperation)), QStringLiteral(__FILE__),
                   __LINE__);
}

QString MessageDispatcher::TypeForTable(const QString &)
{
    _Missing("TypeForTable");
}

void MessageDispatcher::MyCommandHandler()
{
    _Missing("MyCommandHandler");
}

void MessageDispatcher::DBObjectCmd_simple_crud_delete_specialisation(const QString &)
{
    _Missing("DBObjectCmd_simple_crud_delete_specialisation");
}

QString MessageDispatcher::PeerPassword(const QString &)
{
    return QString();
}

// A second registration for the same type replaces the first. The table has no lock, so
// registering must not overlap with dispatching on another thread.
void MessageDispatcher::AddCommandHandler(int aType, Handler aHandler)
{
    theCommandTable[KVFMessageType(aType)] = aHandler;
}

bool MessageDispatcher::_RunTableHandler(const KVFMessageType &aType)
{
    const auto it = theCommandTable.find(aType);
    // A null handler counts as none, so Dispatch reports it like an unknown type instead of
    // calling through it.
    if (it == theCommandTable.end() || !it->second)
        return false;
    (this->*(it->second))();
    return true;
}

void MessageDispatcher::Dispatch(const KVFMessageType &aType)
{
    if (!_RunTableHandler(aType))
        throw KVFError(tr("No handler for message %1 (%2)").arg(aType.id).arg(aType.name), QStringLiteral(__FILE__),
                       __LINE__);
}

// A new login on the same node replaces the previous user.
void MessageDispatcher::AcceptLogin(const Node &aNode, const QString &aUserId)
{
    std::lock_guard<std::mutex> lock(theLoginsMutex);
    theLogins[aNode] = aUserId;
}

void MessageDispatcher::ForgetLogin(const Node &aNode)
{
    std::lock_guard<std::mutex> lock(theLoginsMutex);
    theLogins.erase(aNode);
}

void MessageDispatcher::PeerGone(const Node &aNode, bool aServerSide)
{
    // The login goes first, and its mutex is free again before the hook runs, so the hook may call
    // the login functions without deadlock.
    ForgetLogin(aNode);
    if (theLegacyTransfersGone)
        theLegacyTransfersGone(aNode, aServerSide);
}

// Copies the user id out under the lock, since another thread may erase the entry right
// afterwards. Without a login aUserId stays untouched.
bool MessageDispatcher::LoggedInUser(const Node &aNode, QString &aUserId)
{
    std::lock_guard<std::mutex> lock(theLoginsMutex);
    const auto it = theLogins.find(aNode);
    if (it == theLogins.end())
        return false;
    aUserId = it->second;
    return true;
}

// Returns normally when the command may go on and throws otherwise. The login is compared before
// the database is asked, so a false claim never reaches the query.
void MessageDispatcher::AuthoriseCommand(bool aRequireAdmin)
{
    const QString userId = args.NamedScalar(kUserId);
    // The user id is the peer's claim: it must be the one that logged in.
    QString loggedIn;
    if (!LoggedInUser(node, loggedIn))
        throw KVFError(tr("Not logged in"), QStringLiteral(__FILE__), __LINE__);
    if (loggedIn != userId)
        throw KVFError(tr("Not authorised"), QStringLiteral(__FILE__), __LINE__);
    // The user id comes from the peer: it is bound, never spliced in.
    StartSQL();
    MakeSQLL(QStringLiteral("select admin from kvf_user where rowid ="));
    MakeSQLQ(userId);
    MakeSQLL(QStringLiteral(" and enabled = 'y'"));
    // No row means either an unknown user or one that is not enabled; both get the same error.
    if (DatabaseRequest(eTransactionNone) == 0)
        throw KVFError(tr("User not found"), QStringLiteral(__FILE__), __LINE__);
    if (!aRequireAdmin)
        return;
    // Reads the row of the query above, so it has to come before the next request.
    if (NamedScalarArgFromVector(QStringLiteral("admin")).toLower() == QLatin1String("y"))
        return;
    // When no enabled administrator with a user_id of 4 or more exists, an enabled user passes
    // even though an administrator is required.
    if (DatabaseRequest(QStringLiteral("select 1 from kvf_user where user_id >= 4 and admin = 'y' and enabled = 'y'"),
                        eTransactionNone)
        == 0)
        return;
    throw KVFError(tr("Not authorised"), QStringLiteral(__FILE__), __LINE__);
}

bool MessageDispatcher::IsAdmin()
{
    // Paired with PopResult on both the error path and the normal one; the admin flag must be read
    // before the pop.
    PushResult();
    StartSQL();
    MakeSQLL(QStringLiteral("select admin,name from kvf_user where user_id ="));
    MakeSQLQ(args.NamedScalar(kUserId));
    if (DatabaseRequest(eTransactionNone) == 0) {
        PopResult();
        throw KVFError(tr("User not found"), QStringLiteral(__FILE__), __LINE__);
    }
    const bool admin = NamedScalarArgFromVector(QStringLiteral("admin")).toLower() == QLatin1String("y");
    PopResult();
    return admin;
}

bool MessageDispatcher::LockedPIDGoneAway(const QString &aLock)
{
    // The process id is the text after the last colon, or the whole text without one: "a:b:123"
    // gives 123. Text that is no number gives 0.
    const qint64 pid = aLock.split(QLatin1Char(':')).constLast().toLongLong();
    std::vector<QString> report;
    // Without the hook the report stays empty, and the process then counts as gone.
    if (theConnectionsReport)
        theConnectionsReport(report);
    std::vector<QString> pids;
    KVFArgs::NamedArg(report, QStringLiteral("pid"), pids);
    for (const QString &value : pids) {
        if (value.toLongLong() == pid)
            return false;
    }
    return true;
}

void MessageDispatcher::CancelDatabaseRequest()
{
    SQLAbort(node);
}
