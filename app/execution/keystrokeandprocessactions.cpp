// The actions that need no UI element: one keystroke, shell commands,
// scripts and workflows, opening files, opening and closing projects, and
// opening, closing and toggling menus.

#include "actionexecutionhandler.h"

#include "keystrokestrings.h"
#include "macroexecutionhost.h"
#include "nwaction.h"
#include "nwmenu.h"
#include "nwproject.h"
#include "nwprojectidentifier.h"
#include "platform.h"
#include "qmenuwindow.h"
#include "threadhandoff.h"

#include <QDebug>

namespace {

// Callers convert the result themselves; an invalid QVariant turns into an empty string, false, 0
// or an empty list.
QVariant option(const NWAction &action, const char *name)
{
    return action.options()->getOption(QLatin1String(name));
}

// The menu-window kinds that name menus of a project: open, close, toggle,
// close the current menu and open.
bool menuWindowActionNeedsProject(int kind)
{
    // For these kinds a missing project stops the action in openCloseMenu(); any other kind goes
    // on to the host with a null project.
    return kind == 3 || kind == 5 || kind == 6 || kind == 7;
}

} // namespace

// Only logs: nothing is typed and no failure is signalled.
void ActionExecutionHandler::performKeystroke(const NWAction &)
{
    qWarning() << "Error: performKeystroke() called instead of performSingleKeystroke()";
}

void ActionExecutionHandler::performSingleKeystroke(const NWAction &action)
{
    const QString text = option(action, "keystroke").toString();
    // Starts out negative, so that a text from which no key code is set is caught by the test
    // below.
    int keyCode = -1;
    Qt::KeyboardModifiers modifiers;
    keystrokeStringToKeycodeAndModifiers(keyCode, modifiers, text);
    if (keyCode < 0) {
        // The flag is false here because the text itself is at fault, and true for the unreachable
        // target below, whose cause can pass.
        signalActionFailed(tr("The following keystroke cannot be typed: %1").arg(text), false);
        return;
    }
    // The focus may yet come to a window that the keystroke reaches: a box
    // of the program's own that closes gives the keyboard back.
    const QString unreachable = keystrokeTargetUnreachable();
    // Asked last, right before the event is posted, since the focus can change at any time.
    if (!unreachable.isEmpty()) {
        signalActionFailed(unreachable, true);
        return;
    }
    postKeyboardEvent(keyCode, modifiers);
}

void ActionExecutionHandler::executeShellCommand(const NWAction &action)
{
    // The leading :: picks the free function; without it the name would find this member.
    handleProcess(::executeShellCommand(option(action, "shellCommand").toString()),
                  option(action, "pauseDuring").toBool());
}

void ActionExecutionHandler::runAppleScript(const NWAction &action)
{
    runScriptFile(action, QStringLiteral("appleScriptPath"), appleScriptProgramSetting(), &::runAppleScript);
}

void ActionExecutionHandler::runAutomatorWorkflow(const NWAction &action)
{
    runScriptFile(action, QStringLiteral("automatorWorkflowPath"), automatorProgramSetting(), &::runAutomatorWorkflow);
}

// Shared by AppleScript files and Automator workflows, which differ in the path option, the
// program setting and the function that starts them. It checks that the file can be run before
// starting it, so the user gets a message naming the file.
void ActionExecutionHandler::runScriptFile(const NWAction &action, const QString &pathOption,
                                           const QString &programSetting, QProcess *(*start)(QString))
{
    QString path;
    if (!getAndCheckFullFilePathForOption(path, action, pathOption))
        return;
    const ScriptFileCommand command = scriptFileCommand(programSetting, path);
    if (!command.runnable) {
        signalActionFailed(tr("The file:\n\"%1\"\ncannot be run: it is neither an executable file nor a script "
                              "whose first line (#!) names the program that runs it")
                               .arg(path),
                           false);
        return;
    }
    // The setting is passed on only when the program came from it; for a file that runs by itself
    // handleProcess() gets an empty string.
    handleProcess(start(path), option(action, "pauseDuring").toBool(),
                  command.fromSetting ? programSetting : QString());
}

void ActionExecutionHandler::openFile(const NWAction &action)
{
    QString path;
    if (!getAndCheckFullFilePathForOption(path, action, QStringLiteral("filePath")))
        return;
    // The run waits for the desktop's verdict, not for the opening; a cancel
    // ends the wait.
    const std::function<void()> done = completionReport();
    const std::function<void(const QString &, bool)> failed = failureReport();
    // The reports are taken and the state is set before the call, so the callback finds both in
    // place whenever it comes.
    actionState = kActionWaiting;
    ::openFile(path, [path, done, failed](bool opened, const QString &failure) {
        if (opened)
            done();
        else
            failed(tr("The file or folder:\n\"%1\"\ncould not be opened: %2").arg(path, failure), false);
    });
}

void ActionExecutionHandler::openProject(const NWAction &action)
{
    QString path;
    if (!getAndCheckFullFilePathForOption(path, action, QStringLiteral("projectPath")))
        return;
    // Options are read here and captured by value, because the action is only a reference and the
    // task may run after this method has returned.
    const bool setActive = option(action, "setActiveProject").toBool();
    const std::function<void()> done = completionReport();
    const std::function<void(const QString &, bool)> failed = failureReport();
    actionState = kActionWaiting;
    // The application also tells the user of a file that does not open, in
    // a box that nothing waits for.
    executeInMainThread([path, setActive, done, failed] {
        // Filled in by the host when it knows a reason; if it stays empty, the shorter message is
        // used.
        QString whyNot;
        if (MacroExecutionHost::get()->openProject(path, setActive, &whyNot))
            done();
        else if (whyNot.isEmpty())
            failed(tr("The project:\n\"%1\"\nwas not opened.").arg(path), false);
        else
            failed(tr("The project:\n\"%1\"\nwas not opened: %2").arg(path, whyNot), false);
    });
}

// Closing a project that is not open counts as success unless the action's failIfNotOpen option is
// set.
void ActionExecutionHandler::closeProject(const NWAction &action)
{
    QString path;
    if (!getAndCheckFullFilePathForOption(path, action, QStringLiteral("projectPath")))
        return;
    const bool failIfNotOpen = option(action, "failIfNotOpen").toBool();
    const std::function<void()> done = completionReport();
    const std::function<void(const QString &, bool)> failed = failureReport();
    actionState = kActionWaiting;
    // The task captures copies and not the handler itself; tr() is static and needs no object.
    executeInMainThread([path, failIfNotOpen, done, failed] {
        MacroExecutionHost *host = MacroExecutionHost::get();
        const NWProjectSharedPtr project = host->projectWithPath(path);
        if (!project) {
            if (failIfNotOpen)
                failed(tr("The project is not open"), false);
            else
                done();
            return;
        }
        // A false result from the host is reported as the user's cancellation.
        if (host->closeProject(project, 1))
            done();
        else
            failed(tr("User canceled closing the project"), false);
    });
}

// Without a project identifier the action applies to the run's own project and is handed over
// without waiting for a result. With one, the run waits until the project has been looked up in
// the main thread and the outcome reported.
void ActionExecutionHandler::openCloseMenu(const NWAction &action)
{
    const QStringList menus = option(action, "menus").toStringList();
    const int kind = option(action, "menuWindowAction").toInt();
    const bool force = option(action, "force").toBool();
    // A QPointer, so the task sees null if the window is destroyed before it runs.
    const QPointer<QMenuWindow> window = guardedTriggeringMenuWindow;
    // Null when the option is unset or holds some other kind of object, which leads to the branch
    // for the run's own project.
    const auto *identifier = qobject_cast<const NWProjectIdentifier *>(option(action, "menusProject").value<QObject *>());

    if (!identifier) {
        // A local copy, so that the task can capture the project without capturing the handler.
        const NWProjectSharedPtr target = project;
        if (!target && menuWindowActionNeedsProject(kind)) {
            signalActionFailed(tr("Cannot open, close, or toggle menus when there is no project loaded"), false);
            return;
        }
        executeInMainThread([menus, kind, target, window, force] {
            MacroExecutionHost::get()->performMenuWindowAction(menus, kind, target, window, force);
        });
        return;
    }

    // The identifier's project is looked up where the projects live; the run
    // waits for the look-up only, not for the menus. The task owns a copy of
    // the identifier, since the run may end before it runs.
    QSharedPointer<NWProjectIdentifier> wanted(new NWProjectIdentifier);
    wanted->setUuid(identifier->uuid());
    wanted->setRelativePath(identifier->relativePath());
    wanted->setFullPath(identifier->fullPath());
    // Handed to the look-up together with the identifier; it may be null, as this branch does not
    // test it.
    const NWProjectSharedPtr base = project;
    const std::function<void()> done = completionReport();
    const std::function<void(const QString &, bool)> failed = failureReport();
    // Set before the task is handed over, so that a quick report is not followed by a return to
    // waiting.
    actionState = kActionWaiting;
    executeInMainThread([menus, kind, force, window, wanted, base, done, failed] {
        MacroExecutionHost *host = MacroExecutionHost::get();
        QList<NWProjectSharedPtr> candidates;
        const NWProjectSharedPtr target = host->projectForProjectIdentifier(wanted.data(), base, candidates);
        if (!target && menuWindowActionNeedsProject(kind)) {
            // Ambiguity is tested first, so it fails even a close. With kind 5, two candidates
            // fail the action, while none completes it, as there is nothing to close; with kind 3,
            // none fails it as not open.
            if (candidates.size() >= 2)
                failed(tr("There is more than one open project that can match this action's target project"), false);
            else if (kind != 5)
                failed(tr("The menu action's target project is not open"), false);
            else
                done();
            return;
        }
        // Completion is reported as soon as this call returns, whatever became of the menus.
        host->performMenuWindowAction(menus, kind, target, window, force);
        done();
    });
}
