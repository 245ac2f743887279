/*
 * Carries an object's fetches and updates to the server through the request queue and brings the
 * replies back. DBObject collects the arguments and hands them to a DBObjectRequest, whose
 * background step sends the commands and whose foreground step calls the object again. The "phase"
 * argument decides which path both steps take. An update can take several commands: files, the
 * change itself, a second phase and an integration. Because an object can be deleted while its
 * request waits, the request calls it only after Exists() has confirmed its address and serial.
 */
#include "dbobject.h"

#include "clientsocket.h"
#include "frame.h"
#include "kvfargs.h"
#include "kvfhooks.h"
#include "kvfmainwindow.h"
#include "kvfmessagetype.h"
#include "kvfprogram.h"
#include "kvftreemodel.h"
#include "kvfwidgethelpers.h"

std::set<const DBObject *> DBObject::theInstances;
bool gNoAutoIntegrate = false;

namespace {

// Serials start at 1, since a request without an object carries serial 0.
int theNextSerial = 1;

const QString kPhase = QStringLiteral("phase");
const QString kAction = QStringLiteral("action");
const QString kWidgetName = QStringLiteral("widgetname");

// Actions of an update that the server integrates at once.
bool integratesAutomatically(const QString &anAction)
{
    static const QStringList kActions = {
        QStringLiteral("checkin"), QStringLiteral("checkout"), QStringLiteral("uncheckout"),
        QStringLiteral("rename"),  QStringLiteral("newfolder"), QStringLiteral("move"),
        QStringLiteral("delete"),  QStringLiteral("exclude"),   QStringLiteral("new"),
        QStringLiteral("join"),    QStringLiteral("add"),       QStringLiteral("leave"),
    };
    return kActions.contains(anAction);
}

QString entryAt(const std::vector<QString> &aVector, size_t anIndex)
{
    // Reply lists can be shorter than the list that drives the loop; a missing entry becomes an
    // empty string instead of a read past the end.
    return anIndex < aVector.size() ? aVector[anIndex] : QString();
}

} // namespace

DBObject::DBObject(QObject *anOwner, const QString &aServer)
    : theOwner(anOwner)
    , theAnyObject(anOwner)
    , theMsgType(KVFMessageType::eMsgDBObject)
    , theSerial(theNextSerial++)
    , theServer(aServer)
{
    KVFAssertInPrimaryThread();
    theInstances.insert(this);
}

DBObject::~DBObject()
{
    if (auto *widget = qobject_cast<QWidget *>(theOwner)) {
        // Clears the active widget only if it is still this one; another widget may have taken the
        // place since.
        if (KVFRequest::GetActiveWidget(widget) == widget)
            KVFRequest::ClearActiveWidget(widget);
    }
    KVFAssertInPrimaryThread();
    theInstances.erase(this);
}

bool DBObject::Exists(const DBObject *anObject, int aSerial)
{
    KVFAssertInPrimaryThread();
    // The set is searched before the pointer is followed, so a dangling address is never read. The
    // serial catches a reused address: if object 5 is deleted and object 9 is built in the same
    // place, a request holding serial 5 gets false.
    return anObject && theInstances.count(anObject) && anObject->theSerial == aSerial;
}

bool DBObject::ArgsForFetchMore(std::vector<QString> &anArgs) const
{
    anArgs.insert(anArgs.end(), theFetchArgs.begin(), theFetchArgs.end());
    return true;
}

void DBObject::ArgsForUpdate(std::vector<QString> &anArgs)
{
    // Replaces what the caller passed, unlike ArgsForFetchMore(), which appends.
    anArgs = theUpdateArgs;
}

// An override must call this version or clear the flag itself: the foreground step clears
// theUpdatePending only for a successful update.
void DBObject::UpdateFailed()
{
    // The update is over; a later cancel has nothing to abort.
    theUpdatePending = false;
    theCursor.reset();
}

void DBObject::FetchMore(QWidget *aWidget, const std::vector<QString> &anArgs)
{
    std::vector<QString> args = anArgs;
    // theMsgType and theFetchArgs serve one fetch. The type returns to eMsgDBObject after a
    // dispatch, and the arguments are cleared even if the fetch is cancelled. With another message
    // type no phase is added here, so the arguments must bring "fetchmore" themselves if
    // FetchResult() is to be called.
    if (ArgsForFetchMore(args)) {
        args = KVFRequest::StdArgs(theAnyObject ? theAnyObject : aWidget, args);
        if (theMsgType == KVFMessageType::eMsgDBObject) {
            KVFArgs::MakeArg(args, kWidgetName, GetObjectName().toLower());
            KVFArgs::MakeArg(args, kPhase, QStringLiteral("fetchmore"));
        }
        DBObjectRequest::Factory(aWidget, args, this, aWidget, theServer, theMsgType);
        theMsgType = KVFMessageType::eMsgDBObject;
    }
    theFetchArgs.clear();
}

void DBObject::DoUpdate(QWidget *aWidget)
{
    Q_ASSERT(theAnyObject);
    std::vector<QString> args;
    ArgsForUpdate(args);
    args = KVFRequest::StdArgs(theAnyObject, args);
    KVFArgs::MakeArg(args, kWidgetName, GetObjectName().toLower());
    KVFArgs::MakeArg(args, kPhase, QStringLiteral("update"));
    DBObjectRequest::Factory(theAnyObject, args, this, aWidget, theServer, KVFMessageType::eMsgDBObject);
    // Stays set until the foreground step reports the outcome; OnCancel() relies on it to know
    // that there is something to abort.
    theUpdatePending = true;
}

void DBObject::OnCancel(QWidget *aWidget)
{
    if (theUpdatePending)
        KVFRequest::Abort(aWidget);
}

void DBObject::StartWaitCursor()
{
    theCursor = std::make_unique<KVFWaitCursor>();
}

void DBObject::StopWaitCursor()
{
    theCursor.reset();
}

// Reads the object's serial and IsBuiltin() while the object is certainly alive. A builtin object
// overrides the message type that the caller asked for.
DBObjectRequest::DBObjectRequest(QObject *aCreator, const std::vector<QString> &anArgs, DBObject *anObject,
                                 QWidget *aWidget, const QString &aServer, int aMsgType)
    : KVFRequest(aCreator, anArgs)
    , theObject(anObject)
    , theObjectSerial(anObject ? anObject->theSerial : 0)
    , theWidget(aWidget)
    , theMsgType(anObject && anObject->IsBuiltin() ? int(KVFMessageType::eMsgDBObjectKVFBuiltin) : aMsgType)
    , theServer(aServer)
{
    // The widget is held by a bare pointer, so its destruction has to reset it before the
    // foreground step uses it.
    if (aWidget)
        connect(aWidget, &QObject::destroyed, this, &DBObjectRequest::OnParentDestroyed);
}

// The caller gets no pointer back: the queue takes the request over and it is deleted after its
// foreground step or when it is discarded.
void DBObjectRequest::Factory(QObject *aCreator, const std::vector<QString> &anArgs, DBObject *anObject,
                              QWidget *aWidget, const QString &aServer, int aMsgType)
{
    (new DBObjectRequest(aCreator, anArgs, anObject, aWidget, aServer, aMsgType))->Dispatch(true);
}

void DBObjectRequest::Factory(QObject *aCreator, const std::vector<QString> &anArgs, QObject *aReceiver,
                              const char *aSlot, const QString &aServer, int aMsgType)
{
    // Without an object the reply travels only through the ok signal, which is emitted for a
    // successful "fetchmore" phase and no other.
    auto *request = new DBObjectRequest(aCreator, anArgs, nullptr, nullptr, aServer, aMsgType);
    if (aReceiver)
        connect(request, SIGNAL(ok(std::vector<QString>, KVFParsedArgs)), aReceiver, aSlot);
    request->Dispatch(true);
}

void DBObjectRequest::OnParentDestroyed()
{
    theWidget = nullptr;
}

KVFError DBObjectRequest::SendFiles(const KVFParsedArgs &anArgs)
{
    return KVFClientSendFiles(anArgs, *this);
}

KVFError DBObjectRequest::_Send(int aMsgType, const std::vector<QString> &anArgs)
{
    // Each command writes its reply to theResult, so whatever is needed from an earlier reply has
    // to be saved before the next send.
    return ClientSocket::SendCommand(theServer, (unsigned long)aMsgType, anArgs, &theResult, QString(), this);
}

// Builds the follow-up command from the update's own arguments, with action and widget name
// exchanged. Actions that create or relocate objects take the object list from the reply instead,
// so this must run while theResult still holds the update's reply.
std::vector<QString> DBObjectRequest::_IntegrationArgs(const QString &anAction) const
{
    std::vector<QString> args = theArgs;
    KVFArgs::RemoveNamed(args, {kAction, kWidgetName});
    auto objectsFrom = [&](const char *projects, const char *objects, const char *types) {
        KVFArgs::RemoveNamed(args, {QStringLiteral("status"), QStringLiteral("object_type"),
                                    QStringLiteral("object_id"), QStringLiteral("project_id")});
        const std::vector<QString> &projectIds = theResult.NamedVector(QLatin1String(projects));
        const std::vector<QString> &objectIds = theResult.NamedVector(QLatin1String(objects));
        const std::vector<QString> &objectTypes = theResult.NamedVector(QLatin1String(types));
        // The project list sets the count. With projects 7 and 7 and the single object 12, index 0
        // gets 7 and 12, and index 1 gets 7 and an empty object id.
        for (size_t i = 0; i < projectIds.size(); ++i) {
            KVFArgs::MakeIndexedArg(args, QStringLiteral("project_id"), i, projectIds[i]);
            KVFArgs::MakeIndexedArg(args, QStringLiteral("object_id"), i, entryAt(objectIds, i));
            KVFArgs::MakeIndexedArg(args, QStringLiteral("object_type"), i, entryAt(objectTypes, i));
        }
    };
    if (anAction == QLatin1String("newfolder") || anAction == QLatin1String("add"))
        objectsFrom("added_project_id", "added_object_id", "added_object_type");
    else if (anAction == QLatin1String("rename") || anAction == QLatin1String("move"))
        objectsFrom("project_id", "object_id", "object_type");
    KVFArgs::MakeArg(args, kAction, QStringLiteral("integrate"));
    KVFArgs::MakeArg(args, kWidgetName, QStringLiteral("multiconfirm"));
    if (anAction == QLatin1String("join") || anAction == QLatin1String("leave"))
        KVFArgs::MakeArg(args, QStringLiteral("selectpendingprojectcontent"), QStringLiteral("y"));
    // A leave with force=y is still integrated, but without the autointegrate argument.
    const bool forcedLeave = anAction == QLatin1String("leave")
        && KVFArgs::NamedArg(theArgs, QStringLiteral("force"), true).toLower() == QLatin1String("y");
    if (!forcedLeave)
        KVFArgs::MakeArg(args, QStringLiteral("autointegrate"), QStringLiteral("y"));
    return args;
}

void DBObjectRequest::BackgroundThreadAction()
{
    const QString phase = KVFArgs::NamedArg(theArgs, kPhase, true);
    const QString action = KVFArgs::NamedArg(theArgs, kAction, true);
    const bool update = phase == QLatin1String("update");
    // Check-in and delete send their files before the command. A leave sends them after it,
    // because the list of files comes from the reply. The first error ends the sequence, so no
    // later command runs on a half-finished update.
    if (update && (action == QLatin1String("checkin") || action == QLatin1String("delete"))) {
        theError = SendFiles(KVFParsedArgs(theArgs));
        if (theError)
            return;
    }
    theError = _Send(theMsgType, theArgs);
    if (theError)
        return;
    // Keeps the first reply for the notifications, since phase 2 and the integration overwrite
    // theResult.
    theReply = theResult;
    if (!update)
        return;
    if (action == QLatin1String("leave")) {
        theError = SendFiles(theResult);
        if (theError)
            return;
        theError = _Send(KVFMessageType::eMsgDBObjectPhase2, theArgs);
        if (theError)
            return;
    }
    if (!gNoAutoIntegrate && integratesAutomatically(action))
        theError = _Send(KVFMessageType::eMsgDBObject, _IntegrationArgs(action));
}

void DBObjectRequest::ForegroundThreadAction()
{
    // Comes first so that the session's next request can start while the handlers below run or a
    // message box stays open.
    Done();
    const QString phase = KVFArgs::NamedArg(theArgs, kPhase, true);
    const bool update = phase == QLatin1String("update");
    if (theError) {
        if (DBObject::Exists(theObject, theObjectSerial)) {
            if (theWidget)
                SetActiveWidget(theWidget);
            if (update)
                theObject->UpdateFailed();
        }
        ReportError(true, true);
        // A failed update still spreads what its first reply announced.
        if (update && !theReply.NamedVector(QStringLiteral("notification_id")).empty()) {
            theResult = theReply;
            _DoLocalNotification();
        }
        return;
    }
    if (phase == QLatin1String("fetchmore")) {
        emit ok(theArgs, theResult);
        // Checked again after each call out, because a handler of ok, or FetchResult() itself, may
        // delete the object.
        if (DBObject::Exists(theObject, theObjectSerial)) {
            theObject->FetchResult(theArgs, theResult);
            auto *model = dynamic_cast<KVFTreeModel *>(theObject);
            if (model && DBObject::Exists(theObject, theObjectSerial))
                model->EmitOnRefreshed();
        }
    } else if (update) {
        _DoLocalNotification();
        if (DBObject::Exists(theObject, theObjectSerial)) {
            theObject->theUpdatePending = false;
            // The object gets the reply of the last command, which is the integration's if one was
            // sent, whereas the notification above used the first reply.
            theObject->UpdateResult(theArgs, theResult);
        }
    } else if (phase == QLatin1String("notify")) {
        _DoLocalNotification();
    }
}

void DBObjectRequest::_DoLocalNotification()
{
    // Frames hear of it only if the reply lists a notification type; KVFNotification() below is
    // called in either case.
    if (!theReply.NamedVector(QStringLiteral("notification_type")).empty() && theMainObject) {
        for (Frame *frame : theMainObject->findChildren<Frame *>())
            frame->OnNotification(theReply);
    }
    KVFNotification(theArgs, theReply);
}

void KVFNotificationCallback(int secondary)
{
    QObject *mainObject = secondary ? KVFGetMainObject2() : KVFGetMainObject1();
    std::vector<QString> args = KVFRequest::StdArgs(mainObject, std::vector<QString>());
    KVFArgs::MakeArg(args, kWidgetName, QString());
    KVFArgs::MakeArg(args, kPhase, QStringLiteral("notify"));
    KVFArgs::MakeArg(args, kAction, QStringLiteral("getnotification"));
    // The cast picks the overload that takes an object; a plain nullptr would fit the receiver
    // overload equally well. With no object, a successful reply leads only to
    // _DoLocalNotification().
    DBObjectRequest::Factory(mainObject, args, static_cast<DBObject *>(nullptr), nullptr, QString(),
                             KVFMessageType::eMsgDBObject);
}
