#pragma once

// A simulated desktop, the engine with shortened timings, an open project
// with a macro library, a recording host and the dialog seam answered by a
// script. Runs are started on the real action thread and awaited through
// the manager's end reports.

#include "actionexecutionhandler.h"
#include "actionthreadmailbox.h"
#include "actiontargetfinder.h"
#include "applicationmanager.h"
#include "eventloopwait.h"
#include "logcapture.h"
#include "macroexecutionhost.h"
#include "macrotimings.h"
#include "menuactionmanager.h"
#include "nwaction.h"
#include "nwactiondirectory.h"
#include "nwmacroaction.h"
#include "nwproject.h"
#include "nwprojectidentifier.h"
#include "qtprinters.h"
#include "scripteddialogresponder.h"
#include "simulateddesktopfixture.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

// Records what the engine asks of the application core and of the menus.
class RecordingHost : public MacroExecutionHost
{
public:
    QStringList calls;
    NWProjectSharedPtr active;
    NWProjectSharedPtr identifiedProject;
    QList<NWProjectSharedPtr> identifierCandidates;
    bool userCancelsClosing = false;
    // What opening a project gives, and why where that is none.
    NWProjectSharedPtr opened;
    QString whyNotOpened;

    NWProjectSharedPtr activeProject() override { return active; }
    NWProjectSharedPtr openProject(const QString &path, bool setActive, QString *whyNot) override
    {
        calls << QStringLiteral("openProject %1 %2").arg(path).arg(setActive);
        if (!opened && whyNot)
            *whyNot = whyNotOpened;
        return opened;
    }
    bool closeProject(const NWProjectWeakPtr &project, int options) override
    {
        calls << QStringLiteral("closeProject %1 %2").arg(project.toStrongRef()->path()).arg(options);
        return !userCancelsClosing;
    }
    NWProjectSharedPtr projectForProjectIdentifier(const NWProjectIdentifier *identifier, const NWProjectSharedPtr &,
                                                   QList<NWProjectSharedPtr> &candidates) override
    {
        calls << QStringLiteral("identify %1").arg(identifier->uuid());
        candidates = identifierCandidates;
        return identifiedProject;
    }
    void selectActionInMacroEditorWindow(const QStringList &path, int index, NWProjectSharedPtr) override
    {
        calls << QStringLiteral("select %1 %2").arg(path.join('/')).arg(index);
    }
    void performMenuWindowAction(const QStringList &menus, int kind, NWProjectSharedPtr project,
                                 QPointer<QMenuWindow>, bool force) override
    {
        calls << QStringLiteral("menus %1 %2 %3 %4")
                     .arg(menus.join(','))
                     .arg(kind)
                     .arg(project ? project->name() : QStringLiteral("none"))
                     .arg(force);
    }
};

inline NWAction *makeAction(const QString &kind, const QVariantMap &options = {}, int failureAction = 0)
{
    auto *action = new NWAction;
    action->setName(kind);
    action->setFailureAction(failureAction);
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        action->options()->setOption(it.key(), it.value());
    return action;
}

inline NWAction *keystrokes(const QString &text, int delay = 0)
{
    return makeAction(QStringLiteral("performKeystroke"), {{"keystroke", text}, {"keystrokeDelay", delay}});
}

inline NWAction *runs(const QStringList &path, int failureAction = 0)
{
    return makeAction(QStringLiteral("macroAction"), {{"macroActionPath", path}}, failureAction);
}

inline NWAction *pause(int milliseconds)
{
    return makeAction(QStringLiteral("pause"), {{"pauseTime", milliseconds}});
}

class ExecutionTest : public SimulatedDesktopTest
{
protected:
    void SetUp() override
    {
        SimulatedDesktopTest::SetUp();
        MacroTimings timings;
        timings.escapePollInterval = 5;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
        // The same number of attempts, with room for a retry when each one is
        // slowed down many times over.
        timings.retryInterval = 50;
        timings.failureTimeout = 600;
#else
        timings.retryInterval = 5;
        timings.failureTimeout = 60;
#endif
        timings.uiElementTaskTimeout = 3000;
        setMacroTimings(timings);
        previousHost = MacroExecutionHost::install(&host);
        manager()->initialize();
        connection = QObject::connect(manager(), &MenuActionManager::macroActionFinished,
                                      [this](int id, int status) { ends.append({id, status}); });

        project = QSharedPointer<NWProject>::create(folder.filePath(QStringLiteral("p.qnproj")));
        library = new NWActionDirectory(QStringLiteral("@project"), project.data());
        project->setProperty("actionLibrary", QVariant::fromValue(library));
        ApplicationManager::get()->addOpenProject(project);
        host.active = project;

        desktop.setPointerLocation(QPointF(5, 5));
        desktop.clearPostedEvents();
    }

    void TearDown() override
    {
        endRuns();
        QObject::disconnect(connection);
        QCoreApplication::processEvents();
        ApplicationManager::get()->removeOpenProject(project.data());
        MacroExecutionHost::install(previousHost);
        setMacroTimings(MacroTimings());
        SimulatedDesktopTest::TearDown();
    }

    static MenuActionManager *manager() { return MenuActionManager::get(); }

    // Cancels a run still going and waits until the runs' thread has come
    // back from whatever it was doing, so that nothing the test tears down
    // (a desktop, a program, a project) is used after it. A cancel that
    // finds the thread inside a long call reports the run's end before the
    // call returns.
    static void endRuns()
    {
        manager()->cancelCurrentMacroAction();
        QThread *thread = manager()->findChild<QThread *>();
        ActionThreadMailbox *mailbox = thread ? ActionThreadMailbox::of(thread) : nullptr;
        if (!mailbox)
            return;
        const auto reached = std::make_shared<std::atomic<bool>>(false);
        mailbox->post([reached] { *reached = true; });
        EXPECT_TRUE(waitUntil([&] { return reached->load(); })) << "a run's thread is still busy";
    }

    // For runs against a real display and other programs: look-ups get the
    // program's own time and failures are retried at its pace, for as long
    // as a busy machine may need (tests of failures set their own failure
    // time-outs); only a hang makes a run take longer than a minute.
    void useRealDesktopTimings()
    {
        MacroTimings timings = macroTimings();
        timings.retryInterval = MacroTimings().retryInterval;
        timings.uiElementTaskTimeout = MacroTimings().uiElementTaskTimeout;
        timings.failureTimeout = 15000;
        setMacroTimings(timings);
        runEndWait = 60000;
    }

    // A failure time-out with room for a few retries however slowly each
    // attempt runs on a busy machine, for tests that tell retried failures
    // from others (a retried one then takes that long).
    static void allowRetries()
    {
        MacroTimings timings = macroTimings();
        timings.failureTimeout = 1000;
        setMacroTimings(timings);
    }

    NWMacroAction *addMacro(const QString &name, const QList<NWAction *> &actions)
    {
        auto *macro = new NWMacroAction(name);
        macro->setActions(NWActionList(actions));
        library->addAction(macro);
        return macro;
    }

    int start(NWMacroAction *macro, bool suppressErrors = false, bool repeat = false, QMenuWindow *window = nullptr)
    {
        return manager()->executeMacroAction(macro, project, repeat, window, suppressErrors);
    }

    // The end status reported for the run; -1 when none came in time (by
    // default `runEndWait`).
    int finish(int executionId, int timeoutMs = -1)
    {
        if (timeoutMs < 0)
            timeoutMs = runEndWait;
        if (executionId <= 0)
            return -1;
        (void)QTest::qWaitFor([&] { return endOf(executionId) >= 0; }, timeoutMs);
        return endOf(executionId);
    }

    int run(NWMacroAction *macro, bool suppressErrors = false) { return finish(start(macro, suppressErrors)); }

    struct Outcome
    {
        int status;
        QStringList failures;   // of each failed attempt, its reason last
    };

    // Runs the macro with its errors suppressed and tells why it failed.
    Outcome runTelling(NWMacroAction *macro)
    {
        LogCapture log;
        const int status = run(macro, true);
        return {status, log.messages().filter("[Macro execution] Action failed")};
    }

    // Whether the macro fails with the reason, after it was retried. On a
    // busy machine one slow attempt may take the whole failure time-out: a
    // run that failed so without a retry is made again with twice the time.
    ::testing::AssertionResult failsRetriedWith(NWMacroAction *macro, const QString &reason)
    {
        const MacroTimings set = macroTimings();
        Outcome outcome;
        for (int timeout = qMax(set.failureTimeout, 250);; timeout *= 2) {
            MacroTimings timings = set;
            timings.failureTimeout = timeout;
            setMacroTimings(timings);
            outcome = runTelling(macro);
            if (outcome.status != 3 || outcome.failures.size() != 1 || !outcome.failures.constFirst().endsWith(reason)
                || timeout >= 32000)
                break;
        }
        setMacroTimings(set);
        const QString told = outcome.failures.join('\n');
        if (outcome.status == 3 && told.endsWith(reason) && outcome.failures.size() > 1)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "ended with " << outcome.status << " after "
                                             << outcome.failures.size() << " failures:\n" << qPrintable(told);
    }

    int endOf(int executionId) const
    {
        for (const auto &end : ends) {
            if (end.first == executionId)
                return end.second;
        }
        return -1;
    }

    int reportsOf(int executionId) const
    {
        int count = 0;
        for (const auto &end : ends)
            count += end.first == executionId;
        return count;
    }

    QList<int> postedTypes() const
    {
        QList<int> types;
        for (const PostedEvent &event : desktop.postedEvents())
            types << event.type;
        return types;
    }

    // How long a run may take to report its end.
    int runEndWait = 10000;
    QTemporaryDir folder;
    QSharedPointer<NWProject> project;
    NWActionDirectory *library = nullptr;
    RecordingHost host;
    ScriptedDialogResponder dialogs;
    QList<QPair<int, int>> ends;

private:
    MacroExecutionHost *previousHost = nullptr;
    QMetaObject::Connection connection;
};
