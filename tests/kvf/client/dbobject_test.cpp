/*
 * Checks how lists and tree models fetch and update their rows through the daemon in a program
 * with a window. Rows counts the callbacks it receives, FolderModel joins a tree model with the
 * same fetch logic, and Pane collects the notifications that reach a frame. A test scripts the
 * server's answers by message type, starts a fetch or an update, waits until the client is idle,
 * and then looks at the objects and at the messages picked out by sent(). The wait has to come
 * first, because the answers arrive after the starting call has returned.
 */
#include "clienttestkit.h"
#include "checkedlists.h"

#include "dbobject.h"
#include "frame.h"
#include "kvfargs.h"
#include "kvftreemodel.h"

#include <QSignalSpy>

namespace {

// Ordinary objects use 20 and builtin ones 23; 21 appears between two messages of type 20 when a
// leave is forced. sent() filters on these three, so a further type would have to be added there
// too.
constexpr int DBObjectType = 20;
constexpr int Phase2Type = 21;
constexpr int BuiltinType = 23;

// A list that records what reaches it.
class Rows : public DBObject
{
public:
    explicit Rows(QObject *anOwner)
        : DBObject(anOwner)
    {
    }
    void FetchResult(const std::vector<QString> &, const KVFParsedArgs &aReply) override
    {
        ++fetched;
        ++theFetchResults;
        lastReply = aReply;
    }
    QString GetObjectName() const override { return QStringLiteral("UserRows"); }

    // Counts over all objects, so it can still be read after a Rows has been deleted. It also runs
    // on from test to test and must be reset before use.
    static inline int theFetchResults = 0;
    bool ArgsForFetchMore(std::vector<QString> &anArgs) const override
    {
        return allowFetch && DBObject::ArgsForFetchMore(anArgs);
    }
    void UpdateResult(const std::vector<QString> &, const KVFParsedArgs &) override { ++updated; }
    void UpdateFailed() override
    {
        ++failed;
        DBObject::UpdateFailed();
    }
    bool IsBuiltin() override { return builtin; }

    int fetched = 0;
    int updated = 0;
    int failed = 0;
    bool allowFetch = true;
    bool builtin = false;
    KVFParsedArgs lastReply;
};

// The order of the bases matters: KVFTreeModel is constructed first, so the pointer handed to
// DBObject as owner already refers to a finished QObject.
class FolderModel : public KVFTreeModel, public DBObject
{
public:
    FolderModel()
        : DBObject(this)
    {
    }
    int columnCount(const QModelIndex &) const override { return 1; }
    void FetchResult(const std::vector<QString> &, const KVFParsedArgs &aReply) override
    {
        FetchedChildren(QModelIndex(), aReply.NamedVector(QStringLiteral("name")), true);
    }
    QString GetObjectName() const override { return QStringLiteral("Folders"); }
};

class Pane : public Frame
{
public:
    using Frame::Frame;
    bool CanShowSearchTab() override { return false; }
    void OnSelectionChanged() override {}
    void OnNotification(const KVFParsedArgs &aReply) override
    {
        // front() needs at least one element, so a scripted reply that notifies has to carry
        // notification_type:0.
        notified << aReply.NamedVector(QStringLiteral("notification_type")).front();
    }
    QStringList notified;
};

class DBObjectTest : public WindowedClientTest
{
protected:
    void SetUp() override
    {
        WindowedClientTest::SetUp();
        gNoAutoIntegrate = false;
        startProgram(makeWindow());
        thePane = new Pane(theWindow);
    }
    void TearDown() override
    {
        // The flag is global and one test sets it to true; clearing it here keeps that from
        // reaching other suites.
        gNoAutoIntegrate = false;
        WindowedClientTest::TearDown();
    }
    QList<DaemonMessage> sent() const
    {
        QList<DaemonMessage> found;
        for (const DaemonMessage &message : theServer.Commands()) {
            if (message.type == DBObjectType || message.type == Phase2Type || message.type == BuiltinType)
                found << message;
        }
        return found;
    }
    // Runs one update to its end, reporting over the main window unless a widget is given. The
    // ASSERT leaves only this helper, so after a timeout the calling test still goes on to its own
    // checks.
    void update(Rows &aRows, const QStringList &anArgs, QWidget *aWidget = nullptr)
    {
        aRows.theUpdateArgs.assign(anArgs.begin(), anArgs.end());
        aRows.DoUpdate(aWidget ? aWidget : theWindow);
        ASSERT_TRUE(waitIdle());
    }

    Pane *thePane = nullptr;
};

} // namespace

TEST_F(DBObjectTest, FetchSendsNameAndPhaseAndHandsOverTheRows)
{
    theServer.On(DBObjectType, [](const DaemonMessage &) {
        return DaemonReply::Ok({QStringLiteral("column:0=name"), QStringLiteral("name:0=anna")});
    });
    Rows rows(theWindow);
    // These arguments are joined with the ones passed to FetchMore: the message carries both
    // filter and page. They serve one fetch only and are gone when FetchMore returns, before the
    // reply is in.
    rows.theFetchArgs = {QStringLiteral("filter=a*")};
    rows.FetchMore(theWindow, {QStringLiteral("page=1")});
    EXPECT_TRUE(rows.theFetchArgs.empty());
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(sent().size(), 1);
    const DaemonMessage fetch = sent().first();
    EXPECT_EQ(fetch.Arg(QStringLiteral("widgetname")), QStringLiteral("userrows"));
    EXPECT_EQ(fetch.Arg(QStringLiteral("phase")), QStringLiteral("fetchmore"));
    EXPECT_EQ(fetch.Arg(QStringLiteral("page")), QStringLiteral("1"));
    EXPECT_EQ(fetch.Arg(QStringLiteral("filter")), QStringLiteral("a*"));
    EXPECT_TRUE(fetch.HasArg(QStringLiteral("_pid_")));
    EXPECT_EQ(rows.fetched, 1);
    EXPECT_EQ(rows.lastReply.NamedScalarFromVector(QStringLiteral("name")), QStringLiteral("anna"));
}

TEST_F(DBObjectTest, RefusedFetchSendsNothingButClearsItsArguments)
{
    Rows rows(theWindow);
    rows.allowFetch = false;
    rows.theFetchArgs = {QStringLiteral("filter=a*")};
    rows.FetchMore(theWindow, {});
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(sent().isEmpty());
    // A refused fetch must use up its arguments as well, or the old filter would slip into the
    // next fetch.
    EXPECT_TRUE(rows.theFetchArgs.empty());
}

TEST_F(DBObjectTest, ObjectGoneBeforeTheAnswerIsLeftOut)
{
    Rows::theFetchResults = 0;
    auto *rows = new Rows(theWindow);
    // The serial is read while the object lives. Pointer and serial together identify it, since a
    // later object could be given the same address.
    const int serial = rows->theSerial;
    rows->FetchMore(theWindow, {});
    delete rows;
    EXPECT_FALSE(DBObject::Exists(rows, serial));
    ASSERT_TRUE(waitIdle());
    // Deleting the object does not withdraw the request: the message still goes out, and only its
    // answer is dropped.
    EXPECT_EQ(sent().size(), 1);
    EXPECT_EQ(Rows::theFetchResults, 0);
}

TEST_F(DBObjectTest, RequestWithoutObjectAnswersThroughItsSignal)
{
    auto *receiver = new QObject;
    bool answered = false;
    // The request's signal is connected to deleteLater, so the receiver's destruction proves that
    // it fired. The deletion itself needs another turn of the event loop, hence the second wait
    // below.
    QObject::connect(receiver, &QObject::destroyed, [&answered] { answered = true; });
    DBObjectRequest::Factory(theWindow, {QStringLiteral("phase=fetchmore")}, receiver, SLOT(deleteLater()),
                             QString(), DBObjectType);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(waitFor([&answered] { return answered; }));
}

TEST_F(DBObjectTest, TreeModelIsRefreshedAfterItsFetch)
{
    // The rows come as b, a while the model is expected to show a in row 0, so the test also
    // covers sorting.
    theServer.On(DBObjectType, [](const DaemonMessage &) {
        return DaemonReply::Ok({QStringLiteral("name:0=b"), QStringLiteral("name:1=a")});
    });
    FolderModel model;
    QSignalSpy refreshed(&model, &KVFTreeModel::OnRefreshed);
    model.FetchMore(theWindow, {});
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(refreshed.count(), 1);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, 0).data(Qt::UserRole).toString(), QStringLiteral("a"));
}

TEST_F(DBObjectTest, BuiltinObjectsUseTheirOwnMessage)
{
    Rows rows(theWindow);
    rows.builtin = true;
    rows.FetchMore(theWindow, {});
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(sent().size(), 1);
    EXPECT_EQ(sent().first().type, BuiltinType);
}

TEST_F(DBObjectTest, UpdatesAndTheirIntegration)
{
    // One replier serves all cases. Entries with the same index describe one object, so an update
    // is answered with two objects, p1/o1 and p2/o2, and one added object, p9/o9. The integration
    // gets a reply without objects.
    theServer.On(DBObjectType, [](const DaemonMessage &aMessage) {
        if (aMessage.Arg(QStringLiteral("action")) == QLatin1String("integrate"))
            return DaemonReply::Ok({QStringLiteral("integrated=y")});
        return DaemonReply::Ok({QStringLiteral("project_id:0=p1"), QStringLiteral("object_id:0=o1"),
                                QStringLiteral("object_type:0=doc"), QStringLiteral("project_id:1=p2"),
                                QStringLiteral("object_id:1=o2"), QStringLiteral("object_type:1=img"),
                                QStringLiteral("added_project_id:0=p9"), QStringLiteral("added_object_id:0=o9"),
                                QStringLiteral("added_object_type:0=dir")});
    });
    // types lists the expected messages in order, and integration the entries the last of them
    // must contain. An add takes its objects from the added_ entries with the prefix removed:
    // added_object_id:0=o9 is sent as object_id:0=o9. Other updates that integrate automatically
    // use the plain entries.
    const struct
    {
        const char *what;
        QStringList args;
        bool noAutoIntegrate;
        QList<int> types;
        QStringList integration;
        bool autointegrate;
    } cases[] = {
        {"rename integrates the reply's objects",
         {"action=rename", "object_id=o1", "status=x"},
         false,
         {DBObjectType, DBObjectType},
         {"project_id:0=p1", "object_id:0=o1", "object_type:0=doc", "project_id:1=p2", "object_id:1=o2",
          "object_type:1=img"},
         true},
        {"add integrates the added objects",
         {"action=add"},
         false,
         {DBObjectType, DBObjectType},
         {"project_id:0=p9", "object_id:0=o9", "object_type:0=dir"},
         true},
        {"forced leave has three messages and no automatic integration",
         {"action=leave", "force=y"},
         false,
         {DBObjectType, Phase2Type, DBObjectType},
         {"selectpendingprojectcontent=y"},
         false},
        {"a program that integrates itself", {"action=rename"}, true, {DBObjectType}, {}, false},
        {"save is not integrated", {"action=save"}, false, {DBObjectType}, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The log would otherwise still hold the previous case, and sent().first() would return
        // its message.
        theServer.ClearLog();
        gNoAutoIntegrate = c.noAutoIntegrate;
        Rows rows(theWindow);
        update(rows, c.args);
        EXPECT_EQ(rows.updated, 1);
        EXPECT_FALSE(rows.theUpdatePending);
        QList<int> types;
        for (const DaemonMessage &message : sent())
            types << message.type;
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(sent().first().Arg(QStringLiteral("phase")), QStringLiteral("update"));
        EXPECT_EQ(sent().first().Arg(QStringLiteral("widgetname")), QStringLiteral("userrows"));
        // Cases with a single message have no integration to check. Forced leave, with types 20,
        // 21 and 20, passes this test and is checked as well.
        if (c.types.size() < 2 || c.types.last() != DBObjectType)
            continue;
        const DaemonMessage integration = sent().last();
        EXPECT_EQ(integration.Arg(QStringLiteral("action")), QStringLiteral("integrate"));
        EXPECT_EQ(integration.Arg(QStringLiteral("widgetname")), QStringLiteral("multiconfirm"));
        EXPECT_EQ(integration.HasArg(QStringLiteral("autointegrate")), c.autointegrate);
        // The status argument belongs to the rename alone and must not be carried over into the
        // integration.
        EXPECT_FALSE(integration.HasArg(QStringLiteral("status")));
        for (const QString &entry : c.integration)
            EXPECT_TRUE(integration.args.contains(entry)) << qPrintable(entry);
    }
}

TEST_F(DBObjectTest, FailedUpdateReportsOverItsWidgetAndStillNotifies)
{
    // The update itself succeeds and brings a notification; only the integration after it is
    // refused. The object must then see one failure and no success, while the notification from
    // the first answer is still delivered.
    theServer.On(DBObjectType, [](const DaemonMessage &aMessage) {
        if (aMessage.Arg(QStringLiteral("action")) == QLatin1String("integrate"))
            return DaemonReply::Fail(QStringLiteral("Locked by bert"));
        return DaemonReply::Ok({QStringLiteral("notification_id:0=n1"), QStringLiteral("notification_type:0=moved")});
    });
    Rows rows(thePane);
    update(rows, {QStringLiteral("action=move")}, thePane);
    EXPECT_EQ(rows.failed, 1);
    EXPECT_EQ(rows.updated, 0);
    EXPECT_FALSE(rows.theUpdatePending);
    ASSERT_EQ(theBoxes.count(), 1);
    EXPECT_EQ(theBoxes.last().text, QStringLiteral("Locked by bert"));
    EXPECT_EQ(theBoxes.last().parent, thePane);
    EXPECT_EQ(thePane->notified, QStringList{QStringLiteral("moved")});
}

TEST_F(DBObjectTest, NotificationsReachEveryFrameOfTheWindow)
{
    theServer.On(DBObjectType, [](const DaemonMessage &aMessage) {
        if (aMessage.Arg(QStringLiteral("phase")) != QLatin1String("notify"))
            return DaemonReply::Fail(QStringLiteral("unexpected"));
        return DaemonReply::Ok({QStringLiteral("notification_type:0=renamed")});
    });
    // A pane nested in another one shows that the notification goes down the whole tree of frames,
    // not just to the window's direct children.
    auto *other = new Pane(thePane);
    KVFNotificationCallback(0);
    ASSERT_TRUE(waitIdle());
    const DaemonMessage ask = firstOf(sent());
    EXPECT_EQ(ask.Arg(QStringLiteral("action")), QStringLiteral("getnotification"));
    EXPECT_TRUE(ask.HasArg(QStringLiteral("widgetname")));
    EXPECT_EQ(thePane->notified, QStringList{QStringLiteral("renamed")});
    EXPECT_EQ(other->notified, QStringList{QStringLiteral("renamed")});
}
