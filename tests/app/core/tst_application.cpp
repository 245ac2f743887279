#include "apppreferences.h"
#include "commandlineargumentsmanager.h"
#include "corefixture.h"
#include "editorwindows.h"
#include "metatypes.h"
#include "midimanager.h"
#include "platform.h"
#include "wireclient.h"
#include "eventloopwait.h"

#include <qtprinters.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileOpenEvent>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <vector>

namespace {

// The system's activation policies: with a Dock icon, and without.
constexpr int regularActivationPolicy = 0;
constexpr int accessoryActivationPolicy = 1;

// An initialised application whose event loop counts as running.
class Application : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        sinceStart.start();
        QObject::connect(manager.get(), &ApplicationManager::updatedDockIconVisibility, manager.get(), [this] {
            dockIconDecisions.push_back({sinceStart.elapsed(), platformBackend()->activationPolicy()});
        });
        ASSERT_TRUE(manager->initializeApplication());
    }

    void TearDown() override
    {
        manager->deinitializeApplication();
        CoreFixture::TearDown();
    }

    bool waitForLoopExit(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([this] { return !manager->exitedEventLoop.isEmpty(); }, timeoutMs);
    }

    // Each panel-icon decision since just before the start, which may come
    // inside it on a busy machine.
    struct DockIconDecision
    {
        qint64 sinceStart;
        int policy;
    };
    QElapsedTimer sinceStart;
    std::vector<DockIconDecision> dockIconDecisions;

    void reopenAtLaunch()
    {
        if (manager->isOpeningProjectsAtLaunch()) {
            QSignalSpy reopened(manager.get(), &CoreApplicationManager::projectsOpenedAtLaunch);
            ASSERT_TRUE(reopened.wait(hangTimeoutMs));
        }
    }

    // The services start a second after the start, and MIDI, missing here,
    // says so in a box: a test that counts or answers boxes lets them come
    // first, which a busy machine may otherwise bring in its middle.
    void awaitServices()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return manager->servicesAfterFirstWindowStarted(); }, hangTimeoutMs));
        QString error;
        if (!MIDIManager::get()->startOnce(error)) {
            ASSERT_TRUE(QTest::qWaitFor(
                [this] { return dialogs.titles().contains(QStringLiteral("Quintaro failed to set up MIDI")); },
                10000));
        }
    }
};

} // namespace

TEST_F(Application, StartUpRegistersTypesAndReopensProjectsOnce)
{
    EXPECT_TRUE(manager->isInitialized());
    EXPECT_FALSE(manager->isQuitting());
    EXPECT_FALSE(getAppPreference("firstTimeLaunch").toBool());
    EXPECT_TRUE(manager->isOpeningProjectsAtLaunch());
    reopenAtLaunch();
    EXPECT_FALSE(manager->isOpeningProjectsAtLaunch());

    // The types that queued signals and variants carry.
    for (const char *name : {"NWProject*", "NWProjectSharedPtr", "NWProjectWeakPtr", "NWMenuColor",
                             "QSharedPointer<UIElement>", "const NWAction *", "NWFilesystemMacroAction*",
                             "QMenuWindow*", "Qt::KeyboardModifiers"})
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
    const int last = initializeMetaTypes();
    EXPECT_EQ(initializeMetaTypes(), last);
    const NWProjectSharedPtr project = QSharedPointer<NWProject>::create(pathOf("p"));
    const QVariant shared = QVariant::fromValue(project);
    EXPECT_EQ(shared.value<QObject *>(), project.data());
    EXPECT_EQ(QVariant::fromValue(project.toWeakRef()).value<QObject *>(), project.data());
}

// Task bars and window switchers know the program's windows by its own icon
// and its launcher entry.
TEST_F(Application, WindowsCarryTheProgramsIconAndNameItsLauncherEntry)
{
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("quintaro"));
    const QPixmap own = CoreApplicationManager::programIcon().pixmap(48);
    ASSERT_FALSE(own.isNull());
    EXPECT_EQ(QGuiApplication::windowIcon().pixmap(48).toImage(), own.toImage());
    QWidget window;
    EXPECT_EQ(window.windowIcon().pixmap(48).toImage(), own.toImage());
}

TEST_F(Application, CommandsWaitForTheProjectsOfTheLastRun)
{
    const QString path = writeProject("Studio", {{"Main"}});
    setLastOpenedProjects({path}, path);
    LocalLink link;
    QLocalSocket client;
    const QSharedPointer<QLocalSocket> serverSide = link.connect(client);
    ASSERT_TRUE(serverSide);
    CommandLineArgumentsManager commandLine;
    commandLine.executeCommandsFromClientInstance(serverSide, R"([{"command":"listMenus"}])");
    const QByteArray reply = readFrame(client);
    ASSERT_TRUE(reply.startsWith("json:"));
    EXPECT_EQ(QJsonDocument::fromJson(reply.mid(5)).object().value(path).toArray(), QJsonArray{"Main"});
}

TEST_F(Application, ATerminatingSignalQuitsWhenNothingIsUnsaved)
{
    reopenAtLaunch();
    awaitServices();
    const int asked = dialogs.count();
    manager->startEventLoop();
    ::raise(SIGTERM);
    ASSERT_TRUE(waitForLoopExit());
    EXPECT_EQ(manager->exitedEventLoop, QList<int>{0});
    EXPECT_EQ(dialogs.count(), asked);
    EXPECT_TRUE(manager->endedProcess.isEmpty());
}

TEST_F(Application, ASignalWithUnsavedProjectsAsksAndASecondOneQuitsWithoutSaving)
{
    reopenAtLaunch();
    awaitServices();
    const int asked = dialogs.count();
    manager->startEventLoop();
    manager->newProject(pathOf("First"));
    manager->newProject(pathOf("Second"));

    dialogs.answerNextButton("Cancel");
    ::raise(SIGINT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.count() == asked + 1; }, hangTimeoutMs));
    EXPECT_EQ(dialogs.last().title, "The follow projects have unsaved changes:\n\nFirst\nSecond\n\nSave their changes "
                                    "before quitting?");
    QCoreApplication::processEvents();
    EXPECT_TRUE(manager->exitedEventLoop.isEmpty());

    // The user does not answer; a second signal ends the program.
    dialogs.answerNextButton("closed by the signal");
    dialogs.whileShowing([](const DialogRequest &) {
        ::raise(SIGTERM);
        QTest::qWait(50);
    });
    ::raise(SIGTERM);
    ASSERT_TRUE(waitForLoopExit());
    EXPECT_EQ(dialogs.count(), asked + 2);
    EXPECT_FALSE(QFile::exists(pathOf("First")));
    EXPECT_FALSE(QFile::exists(pathOf("Second")));
}

TEST_F(Application, QuittingBeforeTheEventLoopTearsDownAndEndsTheProcess)
{
    manager->newProject(pathOf("Unsaved"));
    manager->quit();
    EXPECT_EQ(manager->endedProcess, QList<int>{0});
    EXPECT_TRUE(manager->isQuitting());
    EXPECT_TRUE(manager->openProjects().isEmpty());
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(Application, FilesOpenedFromTheDesktopAreDispatchedBySuffix)
{
    reopenAtLaunch();
    const QString path = writeProject("Opened", {{"Main"}});
    QFileOpenEvent event(path);
    QCoreApplication::sendEvent(qApp, &event);
    ASSERT_TRUE(manager->activeProject());
    EXPECT_EQ(manager->activeProject()->path(), path);

    QFile::copy(path, dir.filePath("Upper.QNPROJ"));
    QFileOpenEvent upper(dir.filePath("Upper.QNPROJ"));
    QCoreApplication::sendEvent(qApp, &upper);
    EXPECT_EQ(manager->openProjects().size(), 1);

    manager->startEventLoop();
    QCloseEvent close;
    QCoreApplication::sendEvent(qApp, &close);
    EXPECT_EQ(manager->exitedEventLoop, QList<int>{0});
}

namespace {

// Editors whose macro editor is a plain window.
class MacroEditorOnly : public EditorWindows
{
public:
    MacroEditorOnly() { install(this); }
    ~MacroEditorOnly() override { install(nullptr); }
    QWidget *createMacroEditorWindow(const std::function<void()> &) override { return new QWidget; }
};

} // namespace

TEST_F(Application, TheLauncherEntryReopensTheApplicationOrOpensItsFiles)
{
    MacroEditorOnly editors;
    reopenAtLaunch();
    LocalLink link;
    CommandLineArgumentsManager commandLine;
    const auto request = [&](const QJsonArray &commands) {
        QLocalSocket client;
        const QSharedPointer<QLocalSocket> serverSide = link.connect(client);
        if (!serverSide)
            return QByteArray();
        commandLine.executeCommandsFromClientInstance(
            serverSide, QString::fromUtf8(QJsonDocument(commands).toJson()));
        return readFrame(client);
    };

    // Without files: the reopen, which shows the macro editor.
    EXPECT_EQ(request({QJsonObject{{"command", "reopenApplication"}}}), "done");
    EXPECT_TRUE(manager->macroEditorIsVisible());

    // Its files are opened as file-open events are, by suffix, and the
    // answer comes once they are: a project opens and becomes active.
    const QString path = writeProject("Launched", {{"Main"}});
    EXPECT_EQ(request({QJsonObject{{"command", "openFiles"}, {"files", QJsonArray{path}}}}), "done");
    ASSERT_TRUE(manager->activeProject());
    EXPECT_EQ(manager->activeProject()->path(), path);

    // Files that are not opened fail the answer with why, and the user is
    // told: an empty project file is no project to upgrade.
    const QString empty = dir.filePath("Empty.qnproj");
    const QString notes = dir.filePath("notes.txt");
    const QString menu = dir.filePath("Menu.qnmenu");
    for (const QString &file : {empty, notes, menu}) {
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    }
    const int asked = dialogs.count();
    const QByteArray reply = request(
        {QJsonObject{{"command", "openFiles"}, {"files", QJsonArray{empty, path, notes, menu}}}});
    ASSERT_TRUE(reply.startsWith("fail:")) << reply.constData();
    const QJsonObject failure = QJsonDocument::fromJson(reply.mid(5)).object();
    EXPECT_EQ(failure.value("arguments").toArray(), (QJsonArray{empty, notes, menu}));
    EXPECT_EQ(failure.value("detail").toString(),
              "Empty.qnproj: could not open the project: The file's format is invalid. The file may be corrupted.; "
              "notes.txt: not a Quintaro project, menu, button or macro file; Menu.qnmenu: there is no Menu Editor");
    // The start's MIDI box may come meanwhile (no MIDI system here).
    QStringList told = dialogs.titles().mid(asked);
    told.removeAll("Quintaro failed to set up MIDI");
    EXPECT_EQ(told, (QStringList{"File Error", "Quintaro cannot open the file \"notes.txt\""}));

    // Files the client did not make absolute, or none, open nothing.
    for (const QJsonValue &files : {QJsonValue(QJsonArray{"Launched.qnproj"}), QJsonValue(QJsonArray{}),
                                    QJsonValue(QJsonArray{42}), QJsonValue("x.qnproj")}) {
        SCOPED_TRACE(QJsonDocument(QJsonArray{files}).toJson(QJsonDocument::Compact).constData());
        EXPECT_TRUE(request({QJsonObject{{"command", "openFiles"}, {"files", files}}}).startsWith("fail"));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(manager->openProjects().size(), 1);
}

TEST_F(Application, TheDockIconShowsOnlyWhileSomethingIsUnsaved)
{
    PlatformBackend *backend = platformBackend();
    // The first decision waits for the start to settle.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dockIconDecisions.empty(); }, hangTimeoutMs));
    EXPECT_GE(dockIconDecisions.front().sinceStart, 300);
    EXPECT_EQ(dockIconDecisions.front().policy, accessoryActivationPolicy);

    manager->newProject(pathOf("Unsaved"));
    EXPECT_EQ(backend->activationPolicy(), regularActivationPolicy);
    manager->saveActiveProject();
    EXPECT_EQ(backend->activationPolicy(), accessoryActivationPolicy);
}
