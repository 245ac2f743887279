#include "commandlineargumentsmanager.h"
#include "corefixture.h"
#include "menuactionmanager.h"
#include "qmenuwindow.h"
#include "wireclient.h"
#include "eventloopwait.h"

#include <logcapture.h>
#include <qtprinters.h>
#include <testdata.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <limits>
#include <vector>

namespace {

// The running instance's command line with a client connected to it.
class CommandExecution : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        globalPath = NWFilesystemActionDirectory::globalActionLibraryPath();
        QDir(globalPath).removeRecursively();
        QDir().mkpath(globalPath);
        NWFilesystemActionDirectory::globalActionLibrary()->clearCache();
    }

    void TearDown() override
    {
        QDir(globalPath).removeRecursively();
        NWFilesystemActionDirectory::globalActionLibrary()->clearCache();
        CoreFixture::TearDown();
    }

    struct Client
    {
        std::unique_ptr<QLocalSocket> socket = std::make_unique<QLocalSocket>();
        QSharedPointer<QLocalSocket> serverSide;
        // The events of this thread go on meanwhile: a macro file is read
        // on another thread, which hands its result back through them.
        QByteArray reply(int timeoutMs = 5000)
        {
            QByteArray bytes;
            (void)QTest::qWaitFor(
                [&] {
                    socket->waitForReadyRead(10);
                    bytes += socket->readAll();
                    return !framePayload(bytes).isNull();
                },
                timeoutMs);
            return framePayload(bytes);
        }
    };

    // Sends `json` as a client would and returns the client's end.
    Client send(const QByteArray &json)
    {
        Client client;
        client.serverSide = link.connect(*client.socket);
        if (client.serverSide)
            commandLine.executeCommandsFromClientInstance(client.serverSide, QString::fromUtf8(json));
        return client;
    }

    // The reply; a failure's account of what failed is kept in `failure`.
    QByteArray run(const QByteArray &json) { return kind(send(json).reply()); }

    QByteArray kind(const QByteArray &reply)
    {
        if (!reply.startsWith("fail:"))
            return reply;
        failure = QJsonDocument::fromJson(reply.mid(5)).object();
        return "fail";
    }

    // Sends `json` and expects "fail" at once, with the error box shown only
    // after the command slot has returned.
    const DialogRequest *failsThenReports(const QByteArray &json)
    {
        const int before = dialogs.count();
        Client client = send(json);
        EXPECT_EQ(dialogs.count(), before);
        // The reply comes first (a macro file's once it has been read on
        // another thread).
        EXPECT_EQ(kind(client.reply()), "fail");
        QCoreApplication::processEvents();
        return dialogs.count() == before + 1 ? &dialogs.last() : nullptr;
    }

    static QStringList requestsOf(const NWProjectSharedPtr &project, const QString &menu)
    {
        QMenuWindow *window = project->getMenuWindow(menu);
        return window ? window->requests() : QStringList{QStringLiteral("no window")};
    }

    void writeGlobalMacro(NWMacroAction *macro)
    {
        ASSERT_EQ(macro->exportMacroAction(QDir(globalPath).filePath(macro->fileName())), NoError);
        delete macro;
        NWFilesystemActionDirectory::globalActionLibrary()->clearCache();
    }

    QString globalPath;
    QJsonObject failure;
    LocalLink link;
    CommandLineArgumentsManager commandLine;
};

QByteArray missingMacro(const QString &name)
{
    return QJsonDocument(QJsonArray{QJsonObject{{"command", "executeMacroAction"}, {"action", name}}}).toJson();
}

// The real error boxes of the command line instead of the scripted
// responder, driven by steps that run from the event loop (also from inside
// a box's own loop): each step runs until it returns true.
class RealBoxes
{
public:
    RealBoxes() : previous(DialogResponder::install(nullptr)) {}
    ~RealBoxes()
    {
        closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DialogResponder::install(previous);
    }

    static void closeAll()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(window))
                box->done(-1);
        }
    }

    // The box that tells of the macro `name`, while it waits for its answer.
    static QMessageBox *box(const QString &name)
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(window);
            if (box && box->informativeText().endsWith("\n" + name) && box->result() == 0
                && !box->property("answered").toBool())
                return box;
        }
        return nullptr;
    }

    static void answer(QMessageBox *box)
    {
        box->setProperty("answered", true);
        box->button(QMessageBox::Ok)->click();
    }

    // Runs the steps in order; false when they did not all finish in time.
    // Then every box is closed, so that none that waits in a loop of its own
    // keeps the test waiting.
    bool run(std::vector<std::function<bool()>> steps, int timeoutMs = 20000)
    {
        std::size_t next = 0;
        bool gaveUp = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (next < steps.size() && steps.at(next)())
                ++next;
        });
        timer.start(10);
        QTimer watchdog;
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            gaveUp = true;
            watchdog.setInterval(100);
            closeAll();
        });
        watchdog.start(timeoutMs);
        (void)QTest::qWaitFor([&] { return next == steps.size() || gaveUp; }, 2 * timeoutMs);
        return next == steps.size();
    }

private:
    DialogResponder *previous;
};

} // namespace

TEST_F(CommandExecution, MenuCommandsActOnTheActiveOrTheChosenProject)
{
    const NWProjectSharedPtr studio = open("Studio", {{"Main", "Left"}});
    const NWProjectSharedPtr live = open("Live", {{"Main"}});
    ASSERT_EQ(manager->activeProject(), live);

    EXPECT_EQ(run(R"([{"command":"openMenu","menus":["Main"]},{"command":"toggleMenu","menus":["Main"]}])"),
              "done");
    EXPECT_EQ(requestsOf(live, "Main"), (QStringList{"invoke", "uninvoke"}));

    EXPECT_EQ(run(R"([{"command":"project","project":"Studio"},{"command":"persistentlyOpenMenu","menus":["Left"]},)"
                  R"({"command":"closeMenu","menus":["Left"]},{"command":"toggleMenu","menus":["Main"]}])"),
              "done");
    EXPECT_EQ(requestsOf(studio, "Left"), (QStringList{"persistentInvoke", "uninvoke"}));
    EXPECT_EQ(requestsOf(studio, "Main"), (QStringList{"invoke"}));
    EXPECT_EQ(manager->activeProject(), live);

    // A menu that does not exist fails the command, after the others were
    // acted on; the rest of the array is skipped.
    LogCapture log;
    EXPECT_EQ(run(R"([{"command":"toggleMenu","menus":["Nowhere","Main"]},{"command":"closeMenu","menus":["Main"]}])"),
              "fail");
    // The reply tells what failed, and in which project.
    EXPECT_EQ(failure, (QJsonObject{{"command", "toggleMenu"}, {"arguments", QJsonArray{"Nowhere"}},
                                    {"reason", "menuNotFound"}, {"project", "Live"}}));
    // The client tells it; the instance notes it for developers only.
    EXPECT_EQ(log.messages().filter("Nowhere"), QStringList{"NB: toggleMenu names no menu of Live - Nowhere"});
    EXPECT_EQ(requestsOf(live, "Main"), (QStringList{"invoke", "uninvoke", "invoke"}));
    // An empty name names no menu either.
    EXPECT_EQ(run(R"([{"command":"closeMenu","menus":["Main",""]}])"), "fail");
    EXPECT_EQ(failure, (QJsonObject{{"command", "closeMenu"}, {"arguments", QJsonArray{""}},
                                    {"reason", "menuNotFound"}, {"project", "Live"}}));
    EXPECT_EQ(requestsOf(live, "Main"), (QStringList{"invoke", "uninvoke", "invoke", "uninvoke"}));
    EXPECT_EQ(run("not json"), "fail");
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(CommandExecution, ARequestThatIsNoArrayOfKnownCommandsFailsAndRunsNothing)
{
    const NWProjectSharedPtr studio = open("Studio", {{"Main"}});
    const char *const cases[] = {
        "not json",
        "",
        R"([{"command":"toggleMenu","menus":["Main"]}] garbage)",
        R"({"command":"toggleMenu","menus":["Main"]})",  // an object, not an array
        R"(["toggleMenu"])",                             // an element that is no object
        R"([{"menus":["Main"]}])",
        R"([{"command":"ToggleMenu","menus":["Main"]}])",  // names are case-sensitive
        // A command that is not known fails the request before its known
        // commands run.
        R"([{"command":"toggleMenu","menus":["Main"]},{"command":"toggleMenus","menus":["Main"]}])",
        R"([{"command":"toggleMenu","menus":["Main"]},{"command":42}])",
    };
    for (const char *json : cases) {
        SCOPED_TRACE(json);
        LogCapture log;
        EXPECT_EQ(run(json), "fail");
        EXPECT_EQ(log.messages().filter("Error: the request").size(), 1) << qPrintable(log.messages().join('|'));
    }
    EXPECT_EQ(requestsOf(studio, "Main"), QStringList());
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.count(), 0);
    // An array without commands asks for nothing and is done.
    EXPECT_EQ(run("[]"), "done");
}

TEST_F(CommandExecution, ACommandWithoutAProjectFails)
{
    EXPECT_EQ(run(R"([{"command":"toggleMenu","menus":["Main"]}])"), "fail");
    EXPECT_EQ(run(R"([{"command":"executeMacroAction","action":"Tools/Run","suppressErrors":true}])"), "fail");
    EXPECT_EQ(run(R"([{"command":"cancelMacroAction"}])"), "done");
}

TEST_F(CommandExecution, ProjectsAreFoundByTheTailOfTheirPath)
{
    QDir().mkpath(dir.filePath("Projects"));
    const NWProjectSharedPtr studio = open("Projects/Studio", {{"Main"}});
    const NWProjectSharedPtr myStudio = open("MyStudio", {{"Main"}});
    struct Case { QString text; NWProjectSharedPtr expected; };
    const Case cases[] = {
        {"Studio", studio},  // also the tail of MyStudio.qnproj: the first opened wins
        {"MyStudio", myStudio},
        {"yStudio", myStudio},  // a name inside a file name matches
        {"projects/studio.qnproj", studio},
        {"Projects/Studio", studio},
        {studio->path(), studio},
        {"studio.QNPROJ", {}},
        {"udio", studio},
        {"", {}},
        {"Other/Studio", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(manager->projectForPartialOrFullPath(c.text), c.expected);
    }
}

TEST_F(CommandExecution, AProjectThatMatchesNothingFailsAndSkipsTheRest)
{
    const NWProjectSharedPtr studio = open("Studio", {{"Main"}});
    EXPECT_EQ(run(R"([{"command":"project","project":"Other/Studio","softMatchProject":true},)"
                  R"({"command":"openMenu","menus":["Main"]}])"),
              "done");
    EXPECT_EQ(requestsOf(studio, "Main"), QStringList{"invoke"});

    const DialogRequest *box =
        failsThenReports(R"([{"command":"project","project":"Other/Studio"},{"command":"closeMenu","menus":["Main"]}])");
    EXPECT_EQ(requestsOf(studio, "Main"), QStringList{"invoke"});
    EXPECT_EQ(failure, (QJsonObject{{"command", "project"}, {"arguments", QJsonArray{"Other/Studio"}},
                                    {"reason", "projectNotFound"}}));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title, "Project Not Found");
    EXPECT_EQ(box->text, "No open project matches the name, partial path, or full path:\nOther/Studio");

    EXPECT_EQ(run(R"([{"command":"project","project":"Nothing","suppressErrors":true}])"), "fail");
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.count(), 1);
}

TEST_F(CommandExecution, MacrosAreFoundByLibraryPath)
{
    open("Studio", {{}, {{"Tools", "Run"}, {"Tools", "A/B"}}});
    auto *global = pauseMacro("G");
    writeGlobalMacro(global);
    struct Case { const char *action; const char *reply; };
    const Case cases[] = {
        {"Tools/Run", "done"},
        {"@project/Tools/Run", "fail"},  // prefixed again: "@project", "@project", Tools, Run
        {"Tools/A\\/B", "done"},          // a slash inside a name
        {"@global/G", "done"},
        {"@global/Tools/Run", "fail"},
        {"Tools", "fail"},               // a folder is no macro
        {"Tools/Missing", "fail"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        const QJsonObject command{{"command", "executeMacroAction"}, {"action", c.action}, {"suppressErrors", true}};
        EXPECT_EQ(run(QJsonDocument(QJsonArray{command}).toJson()), c.reply);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(dialogs.count(), 0);

    const DialogRequest *box = failsThenReports(R"([{"command":"executeMacroAction","action":"Tools/Missing"}])");
    // Looked up in the project; a path in the global library in none.
    EXPECT_EQ(failure, (QJsonObject{{"command", "executeMacroAction"}, {"arguments", QJsonArray{"Tools/Missing"}},
                                    {"reason", "macroNotFound"}, {"project", "Studio"}}));
    EXPECT_EQ(run(R"([{"command":"executeMacroAction","action":"@global/Tools/Run","suppressErrors":true}])"), "fail");
    EXPECT_FALSE(failure.contains("project"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title, "Macro Not Found");
    EXPECT_EQ(box->text, "Couldn't find a macro with path:\nTools/Missing");
}

TEST_F(CommandExecution, AWaitedMacroIsAnsweredWhenItEnds)
{
    open("Studio", {{}, {{"Long"}, {"Empty"}, {"Short"}}});
    const auto macro = [&](const QString &name) {
        return manager->macroActionAtPath({"@project", name}, manager->activeProject(), false);
    };
    // A run the engine cannot start is answered at once.
    macro("Empty")->setActions(NWActionList());
    EXPECT_EQ(run(R"([{"command":"executeMacroAction","action":"Empty","wait":true}])"), "fail");
    EXPECT_EQ(failure.value("reason"), "macroNotStarted");

    // A pause that only the cancel ends, however long the cancel takes to come.
    macro("Long")->setActions(NWActionList({new NWAction(QStringLiteral("pause"), QStringLiteral("pauseTime"),
                                                          std::numeric_limits<int>::max(), 1)}));
    Client waiting = send(R"([{"command":"executeMacroAction","action":"Long","wait":true}])");
    EXPECT_TRUE(MenuActionManager::get()->macroActionInProgress());
    // Cancelled by a later invocation before it ends: the waiting client
    // learns it, the cancelling one is done.
    EXPECT_EQ(run(R"([{"command":"cancelMacroAction"}])"), "done");
    EXPECT_EQ(waiting.reply(), "canceled");

    Client completed = send(R"([{"command":"executeMacroAction","action":"Short","wait":true}])");
    EXPECT_EQ(completed.reply(), "done");
}

TEST_F(CommandExecution, AMacroFileRunsOrFailsWithTheFileError)
{
    open("Studio");
    const QString file = dir.filePath("run.qnmacro");
    NWMacroAction *macro = pauseMacro("Run");
    ASSERT_EQ(macro->exportMacroAction(file), NoError);
    delete macro;
    EXPECT_EQ(run(QJsonDocument(QJsonArray{QJsonObject{{"command", "executeMacroActionFromFile"}, {"action", file},
                                                       {"wait", true}}})
                      .toJson()),
              "done");

    const QString missing = dir.filePath("missing.qnmacro");
    const DialogRequest *box = failsThenReports(
        QJsonDocument(QJsonArray{QJsonObject{{"command", "executeMacroActionFromFile"}, {"action", missing}}}).toJson());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title, "File Error");
    EXPECT_EQ(box->text, "Could not open the macro:\n" + missing + "\n\nThe file was not found.");
    EXPECT_EQ(failure, (QJsonObject{{"command", "executeMacroActionFromFile"}, {"arguments", QJsonArray{missing}},
                                    {"reason", "fileError"}, {"detail", "The file was not found."}}));
}

// A macro file runs only as the macro editor imports one: whole, its
// checksum intact, from this computer or a trusted source, and a named macro
// of known action kinds. Damaged copies of a macro of three actions run
// nothing, and those cut short say so.
TEST_F(CommandExecution, AMacroFileRunsOnlyWhenWholeTrustedAndOfKnownActions)
{
    open("Studio");
    const QDir files(testDataPath("commandline/macro-files"));
    QByteArray whole;
    ASSERT_EQ(readWholeFile(files.filePath("whole.qnmacro"), whole), QFileDevice::NoError);
    QString source;
    bool checksumValid = false;
    getSourceHashAndValidateChecksumFromData(whole, source, checksumValid);
    ASSERT_TRUE(checksumValid);
    addTrustedSource(source);

    const QString damaged = "The file is damaged or was changed outside Quintaro: its checksum does not match.";
    const QString cut = "The file is damaged: it ends before the whole checksum that Quintaro writes at the end of "
                        "every macro file.";
    const QString notAMacro = "The file's format is invalid. The file may be corrupted.";
    const struct
    {
        const char *file;
        QString detail;
    } cases[] = {
        {"whole.qnmacro", {}},
        {"crlf-line-ends.qnmacro", {}},
        {"empty.qnmacro", cut},
        {"blank-lines.qnmacro", damaged},
        {"trailers-only.qnmacro", damaged},
        {"without-trailers.qnmacro", damaged},
        {"without-checksum.qnmacro", cut},
        {"cut-after-first-action.qnmacro", damaged},
        {"cut-mid-second-action.qnmacro", cut},
        {"cut-in-checksum.qnmacro", cut},
        {"second-action-removed.qnmacro", damaged},
        {"option-changed.qnmacro", damaged},
        {"checksum-changed.qnmacro", damaged},
        {"source-changed.qnmacro", damaged},
        {"line-after-trailers.qnmacro", damaged},
        {"binary.qnmacro", cut},
        {"unknown-kind.qnmacro", notAMacro},
        {"a-project.qnmacro", notAMacro},
        {"macro-with-nested-macros.qnmacro", notAMacro},
        {"another-computer.qnmacro",
         "The file was made on another computer. Import it in the Macro Editor to trust files from its source."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = files.filePath(QLatin1String(c.file));
        ASSERT_TRUE(QFileInfo::exists(path));
        const QByteArray reply = run(QJsonDocument(QJsonArray{QJsonObject{{"command", "executeMacroActionFromFile"},
                                                                          {"action", path},
                                                                          {"wait", true},
                                                                          {"suppressErrors", true}}})
                                         .toJson());
        if (c.detail.isEmpty()) {
            EXPECT_EQ(reply, "done");
            continue;
        }
        EXPECT_EQ(reply, "fail");
        EXPECT_EQ(failure.value("reason").toString(), "fileError");
        EXPECT_EQ(failure.value("detail").toString(), c.detail);
    }
    EXPECT_FALSE(MenuActionManager::get()->macroActionInProgress());

    // Without errors suppressed, the box tells the same.
    const QString path = files.filePath("option-changed.qnmacro");
    const DialogRequest *box = failsThenReports(
        QJsonDocument(QJsonArray{QJsonObject{{"command", "executeMacroActionFromFile"}, {"action", path}}}).toJson());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, "Could not open the macro:\n" + path + "\n\n" + damaged);
}

TEST_F(CommandExecution, ErrorBoxesOfRequestsWaitForTheOneShownAndNeverNest)
{
    open("Studio");
    const auto missing = [](const QString &name) {
        return QJsonDocument(QJsonArray{QJsonObject{{"command", "executeMacroAction"}, {"action", name}}}).toJson();
    };
    const QString first = "Couldn't find a macro with path:\nFirst";
    int depth = 0;
    int deepest = 0;
    QStringList shown;
    QStringList repliesWhileShown;
    LogCapture log;
    // While the first box is shown, requests keep failing: each is answered at
    // once, and its box waits (the same message once, the rest bounded).
    dialogs.whileShowing([&](const DialogRequest &request) {
        const int requests = CommandLineArgumentsManager::maximumWaitingErrors + 5;
        for (int i = 0; i < requests; ++i) {
            repliesWhileShown << QString::fromUtf8(run(missing(QStringLiteral("M%1").arg(i))));
            if (i % 4 == 0 && i < 12)
                repliesWhileShown << QString::fromUtf8(run(missing(QStringLiteral("M%1").arg(i))));
            repliesWhileShown << QString::fromUtf8(run(missing("First")));
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(request.text, first);
    });
    struct DepthProbe : DialogResponder
    {
        DialogResponder *inner;
        int &depth, &deepest;
        QStringList &shown;
        DepthProbe(DialogResponder *i, int &d, int &m, QStringList &s) : inner(i), depth(d), deepest(m), shown(s) {}
        QMessageBox::StandardButton respond(const DialogRequest &r) override { return reply(r).button; }
        DialogReply reply(const DialogRequest &r) override
        {
            deepest = qMax(deepest, ++depth);
            shown << r.text.section('\n', 1);
            const DialogReply answer = inner->reply(r);
            --depth;
            return answer;
        }
    } probe(&dialogs, depth, deepest, shown);
    DialogResponder *previous = DialogResponder::install(&probe);

    failsThenReports(missing("First"));
    DialogResponder::install(previous);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(repliesWhileShown.count("fail"), repliesWhileShown.size());
    QStringList expected{"First"};
    for (int i = 0; i < CommandLineArgumentsManager::maximumWaitingErrors; ++i)
        expected << QStringLiteral("M%1").arg(i);
    EXPECT_EQ(shown, expected);
    const QStringList dropped = log.messages().filter("Warning: too many error messages wait to be shown");
    ASSERT_EQ(dropped.size(), 5);
    EXPECT_TRUE(dropped.last().endsWith("Macro Not Found - Couldn't find a macro with path: M20"))
        << qPrintable(dropped.last());

    // Once every box is closed, the next failure is shown again.
    ASSERT_TRUE(failsThenReports(missing("First")));
    EXPECT_EQ(dialogs.last().text, first);
}

TEST_F(CommandExecution, AnErrorBoxOutOfViewComesBackWithTheNextFailureAndNeverStopsTheOthers)
{
    open("Studio");
    RealBoxes boxes;
    QPointer<QMessageBox> shown;
    const QPointer<QDialog> going = new QDialog;
    going->setWindowModality(Qt::ApplicationModal);
    const auto answered = [&](const char *name) {
        return [&, name] {
            QMessageBox *box = RealBoxes::box(name);
            if (box)
                RealBoxes::answer(box);
            return box != nullptr;
        };
    };
    const bool finished = boxes.run({
        [&] { return run(missingMacro("First")) == "fail"; },
        [&] { return (shown = RealBoxes::box("First")) && shown->isVisible(); },
        // Minimised (on its own or with its window) or hidden, the box still
        // waits for its answer: the next failure brings it back.
        [&] {
            shown->showMinimized();
            EXPECT_EQ(run(missingMacro("Second")), "fail");
            EXPECT_FALSE(shown->isMinimized());
            EXPECT_TRUE(shown->isVisible());
            shown->hide();
            EXPECT_EQ(run(missingMacro("Third")), "fail");
            EXPECT_TRUE(shown->isVisible());
            RealBoxes::answer(shown);
            return true;
        },
        answered("Second"),
        answered("Third"),
        // A box that goes with its window without an answer lets the next
        // one show.
        [&] {
            going->show();
            EXPECT_EQ(run(missingMacro("Fourth")), "fail");
            EXPECT_EQ(run(missingMacro("Fifth")), "fail");
            return true;
        },
        [&] {
            if (!(shown = RealBoxes::box("Fourth")))
                return false;
            EXPECT_EQ(shown->parentWidget(), going.data());
            delete going;
            return true;
        },
        answered("Fifth"),
    });
    EXPECT_TRUE(finished);
    delete going;
}

TEST_F(CommandExecution, AnAnsweredErrorBoxLetsTheNextShowWhileAnotherDialogStillRuns)
{
    open("Studio");
    RealBoxes boxes;
    // Another dialog runs its own loop while the box shows; the box is
    // answered first, and the next failure is shown while that dialog stays.
    bool secondShown = false;
    const bool finished = boxes.run({
        [&] { return run(missingMacro("First")) == "fail"; },
        [&] { return RealBoxes::box("First") != nullptr; },
        [&] {
            QDialog other;
            QTimer::singleShot(0, &other, [&] {
                RealBoxes::answer(RealBoxes::box("First"));
                EXPECT_EQ(run(missingMacro("Second")), "fail");
                secondShown = QTest::qWaitFor([] { return RealBoxes::box("Second") != nullptr; }, hangTimeoutMs);
                other.reject();
            });
            other.exec();
            return true;
        },
    });
    EXPECT_TRUE(finished);
    EXPECT_TRUE(secondShown);
}

TEST_F(CommandExecution, ListsAnswerWithJsonDocuments)
{
    const NWProjectSharedPtr studio = open("Studio", {{"Main", "Left"}, {{"Tools", "b"}, {"a/c"}, {"Z"}}});
    const NWProjectSharedPtr empty = open("Empty");
    writeGlobalMacro(pauseMacro("G"));

    const QByteArray menus = run(R"([{"command":"listMenus"},{"command":"toggleMenu","menus":["Main"]}])");
    ASSERT_TRUE(menus.startsWith("json:"));
    const QJsonObject menuDocument = QJsonDocument::fromJson(menus.mid(5)).object();
    EXPECT_EQ(menuDocument.value(studio->path()).toArray(), QJsonArray({"Left", "Main"}));
    EXPECT_EQ(menuDocument.value(empty->path()).toArray(), QJsonArray());
    EXPECT_EQ(menuDocument.size(), 2);
    EXPECT_EQ(requestsOf(studio, "Main"), QStringList());  // nothing after a list runs

    const QByteArray macros = run(R"([{"command":"listMacros"}])");
    ASSERT_TRUE(macros.startsWith("json:"));
    const QJsonObject macroDocument = QJsonDocument::fromJson(macros.mid(5)).object();
    EXPECT_EQ(macroDocument.value("global").toArray(), QJsonArray({"@global/G"}));
    EXPECT_TRUE(macroDocument.value("built-in").isArray());
    const QJsonObject projects = macroDocument.value("projects").toObject();
    EXPECT_EQ(projects.value(studio->path()).toArray(), QJsonArray({"a\\/c", "Tools/b", "Z"}));
    EXPECT_EQ(projects.value(empty->path()).toArray(), QJsonArray());
}
