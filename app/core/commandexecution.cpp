// The running instance's side of the command line: an array of commands
// from a later invocation is executed against the active project (or the one
// a "project" command chose) and answered with one reply.

#include "commandlineargumentsmanager.h"

#include "coreapplicationmanager.h"
#include "entityfiles.h"
#include "filetrailers.h"
#include "menuactionmanager.h"
#include "nwabstractlibraryitem.h"
#include "nwactiondirectory.h"
#include "nwfilesystemactiondirectory.h"
#include "nwmacroaction.h"
#include "nwmenu.h"
#include "nwproject.h"
#include "qtlocalpeer.h"
#include "threadhandoff.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>

#include <malloc.h>

namespace {

const QStringList menuCommands = {QStringLiteral("openMenu"), QStringLiteral("persistentlyOpenMenu"),
                                  QStringLiteral("closeMenu"), QStringLiteral("toggleMenu")};

const QStringList otherCommands = {QStringLiteral("executeMacroAction"), QStringLiteral("executeMacroActionFromFile"),
                                   QStringLiteral("cancelMacroAction"), QStringLiteral("project"),
                                   QStringLiteral("listMenus"), QStringLiteral("listMacros"),
                                   QStringLiteral("reopenApplication"), QStringLiteral("openFiles")};

// The largest macro file that -f reads on the main thread: a few thousand
// actions, read in a small part of a second.
constexpr qint64 macroFileReadAtOnce = 256 * 1024;

// More files than a launcher hands over at once.
constexpr int maximumLauncherFiles = 256;

const QByteArray doneReply = QByteArrayLiteral("done");
const QByteArray failReply = QByteArrayLiteral("fail");

// A failed request's reply: "fail", which every client takes for a failure,
// and after a colon what failed, for the client to tell: the command, the
// option values that failed, why (one word: menuNotFound, noProject,
// macroNotFound, fileError, projectNotFound, macroNotStarted, macroFailed,
// filesNotOpened, badRequest or unknownCommand), the project they were
// looked up in and a text that says more.
QByteArray failReplyFor(const QString &command, const QStringList &arguments, const char *reason,
                        const NWProjectSharedPtr &project = {}, const QString &detail = {})
{
    QJsonObject failure{{QStringLiteral("command"), command},
                        {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)},
                        {QStringLiteral("reason"), QLatin1String(reason)}};
    if (project)
        failure.insert(QStringLiteral("project"), project->name());
    if (!detail.isEmpty())
        failure.insert(QStringLiteral("detail"), detail);
    return failReply + ':' + QJsonDocument(failure).toJson(QJsonDocument::Compact);
}

QString commandName(const QJsonValue &value)
{
    return value.toObject().value(QStringLiteral("command")).toString();
}

// The files of an "openFiles" command: absolute paths, as the client made
// them; empty when the command holds anything else.
QStringList launcherFilesOf(const QJsonObject &command)
{
    const QJsonArray files = command.value(QStringLiteral("files")).toArray();
    QStringList paths;
    if (files.size() > maximumLauncherFiles)
        return paths;
    for (const QJsonValue &file : files) {
        if (!file.isString() || !QDir::isAbsolutePath(file.toString()))
            return {};
        paths.append(file.toString());
    }
    return paths;
}

// The first element of `commands` that names no command this program knows,
// or an "openFiles" without its files, as JSON text cut to a length a log
// line takes; null when every one is known.
QString firstUnknownCommand(const QJsonArray &commands)
{
    for (const QJsonValue &value : commands) {
        const QString name = commandName(value);
        const bool known = menuCommands.contains(name) || otherCommands.contains(name);
        if (!known || (name == QLatin1String("openFiles") && launcherFilesOf(value.toObject()).isEmpty()))
            return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).left(200);
    }
    return QString();
}

// A macro file to run, checked as the macro editor's import checks one:
// readable, whole, its checksum intact, from this computer or a trusted
// source, and a named macro of known action kinds. The command line asks
// nothing: where the import would ask, it refuses and `reason` says why.
// Between its steps it gives up once `stopped` holds; what it returns then
// is not used.
NWDataError loadMacroFileToRun(const QString &path, NWMacroAction &macro, QString &reason,
                               const std::function<bool()> &stopped = [] { return false; })
{
    QByteArray bytes;
    QString sourceHash;
    bool checksumValid = false;
    const NWDataError error = CoreApplicationManager::readWholeMacroFile(path, bytes, sourceHash, checksumValid,
                                                                         reason);
    if (error != NoError)
        return error;
    if (stopped())
        return UnknownError;
    switch (CoreApplicationManager::fileSource(sourceHash, checksumValid)) {
    case CoreApplicationManager::UnknownSource:
        reason = CommandLineArgumentsManager::tr("The file is damaged or was changed outside Quintaro: its checksum "
                                                 "does not match.");
        return InvalidData;
    case CoreApplicationManager::ForeignSource:
        reason = CommandLineArgumentsManager::tr("The file was made on another computer. Import it in the Macro "
                                                 "Editor to trust files from its source.");
        return AccessDenied;
    case CoreApplicationManager::TrustedSource:
        break;
    }
    // Counted before the macro is built: a run could not hold more, and
    // building them would take many times the file's memory.
    if (listItemsInFileBytes(bytes, QStringLiteral("actions"), MenuActionManager::maximumQueuedActions)
        > MenuActionManager::maximumQueuedActions) {
        reason = CommandLineArgumentsManager::tr("The macro has more than %L1 actions: Quintaro runs macros of at "
                                                 "most %L1.")
                     .arg(MenuActionManager::maximumQueuedActions);
        return InvalidData;
    }
    if (stopped())
        return UnknownError;
    if (CoreApplicationManager::loadMacroFileBytes(bytes, checksumValid, &macro, reason) != NoError
        || !MenuActionManager::isNamedMacroOfKnownActions(&macro))
        return InvalidFormat;
    return NoError;
}

// A macro that another thread read, let go of on any thread: deleted on
// the main thread, where it lives, and then what the read took goes back to
// the system (the heap that it freed would else stay with the program).
void deleteReadMacro(NWMacroAction *macro)
{
    const auto deleteAndTrim = [](NWMacroAction *read) {
        delete read;
        ::malloc_trim(0);
    };
    if (macro->thread() == QThread::currentThread()) {
        deleteAndTrim(macro);
        return;
    }
    try {
        executeInMainThreadLater([macro, deleteAndTrim] { deleteAndTrim(macro); });
    } catch (const std::bad_alloc &) {
        // Left rather than end the program.
    }
}

// "done" when every file was opened; otherwise the files that were not, and
// why: the reason alone for one file, else each file's name with its own.
QByteArray launcherReply(const QString &command, const QStringList &files, const QList<FileOpenOutcome> &outcomes)
{
    QStringList failed;
    QStringList reasons;
    QStringList namedReasons;
    for (int i = 0; i < files.size() && i < outcomes.size(); ++i) {
        if (outcomes.at(i).opened)
            continue;
        failed.append(files.at(i));
        reasons.append(outcomes.at(i).reason);
        namedReasons.append(QStringLiteral("%1: %2").arg(QFileInfo(files.at(i)).fileName(), outcomes.at(i).reason));
    }
    if (failed.isEmpty())
        return doneReply;
    const QString detail = failed.size() == 1 ? reasons.constFirst() : namedReasons.join(QStringLiteral("; "));
    return failReplyFor(command, failed, "filesNotOpened", {}, detail);
}

bool suppressesErrors(const QJsonObject &command)
{
    return command.value(QStringLiteral("suppressErrors")).toBool();
}

QJsonArray sortedEscapedPaths(const NWMacroActionList &macros, bool withoutRoot)
{
    QStringList paths;
    for (const NWMacroAction *macro : macros) {
        QStringList path = macro->fullPath();
        if (withoutRoot && !path.isEmpty())
            path.removeFirst();
        paths.append(NWAbstractLibraryItem::pathToEscapedString(path));
    }
    std::sort(paths.begin(), paths.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return QJsonArray::fromStringList(paths);
}

} // namespace

// The reads of big macro files under way on other threads. A quit stops
// them: each gives up at its next step and hands nothing on.
struct CommandLineArgumentsManager::MacroFileReads
{
    std::mutex mutex;
    std::condition_variable ended;
    int underWay = 0;
    std::atomic<bool> stop{false};

    void begin()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++underWay;
    }
    static void end(MacroFileReads *reads)
    {
        std::lock_guard<std::mutex> lock(reads->mutex);
        --reads->underWay;
        reads->ended.notify_all();
    }
};

bool CommandLineArgumentsManager::sendReturnMessage(QSharedPointer<QLocalSocket> &socket, const QByteArray &message)
{
    if (QtLocalPeer::sendReturnMessage(socket, message))
        return true;
    qDebug() << "Error: failed to send return message to client instance of Quintaro";
    return false;
}

void CommandLineArgumentsManager::sendJsonReturnMessage(QSharedPointer<QLocalSocket> socket,
                                                        const QByteArray &document)
{
    sendReturnMessage(socket, QByteArrayLiteral("json:") + document);
}

void CommandLineArgumentsManager::executeCommandsFromClientInstance(QSharedPointer<QLocalSocket> socket,
                                                                    QString commandsAsJson)
{
    CoreApplicationManager *manager = CoreApplicationManager::get();
    if (manager->isOpeningProjectsAtLaunch()) {
        if (waitingArrays.isEmpty())
            connect(manager, &CoreApplicationManager::projectsOpenedAtLaunch, this,
                    &CommandLineArgumentsManager::executeQueuedCommands, Qt::UniqueConnection);
        waitingArrays.append({socket, commandsAsJson});
        return;
    }
    qDebug() << "Received command from command line client instance of Quintaro";
    // A request this program cannot read, or one with a command it does not
    // know (a script's typo, a newer client), fails before anything of it runs.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(commandsAsJson.toUtf8(), &parseError);
    if (!document.isArray()) {
        qDebug().noquote() << "Error: the request is not a JSON array of commands:"
                           << (document.isNull() ? parseError.errorString() : QStringLiteral("not an array"));
        sendReturnMessage(socket, failReplyFor(QString(), {}, "badRequest"));
        return;
    }
    const QJsonArray commands = document.array();
    const QString unknown = firstUnknownCommand(commands);
    if (!unknown.isNull()) {
        qDebug().noquote() << "Error: the request holds an unknown command:" << unknown;
        sendReturnMessage(socket, failReplyFor(QString(), {}, "unknownCommand", {}, unknown));
        return;
    }
    executeCommands(socket, commands, 0, manager->activeProject());
}

void CommandLineArgumentsManager::executeCommands(QSharedPointer<QLocalSocket> socket, const QJsonArray &commands,
                                                  int from, NWProjectSharedPtr project)
{
    CoreApplicationManager *manager = CoreApplicationManager::get();
    bool sendDone = true;
    for (int index = from; index < commands.size(); ++index) {
        const QJsonValue value = commands.at(index);
        const QJsonObject command = value.toObject();
        const QString name = commandName(value);
        if (menuCommands.contains(name)) {
            const QJsonArray menus = command.value(QStringLiteral("menus")).toArray();
            if (!project) {
                qDebug() << "Error: no open project for the command" << name;
                sendDone = false;
                QStringList names;
                for (const QJsonValue &menu : menus)
                    names.append(menu.toString());
                sendReturnMessage(socket, failReplyFor(name, names, "noProject"));
            } else if (const QStringList missing = executeMenuCommand(project, name, menus); !missing.isEmpty()) {
                // So that a script can tell a menu name that was not found.
                sendDone = false;
                sendReturnMessage(socket, failReplyFor(name, missing, "menuNotFound", project));
            }
        } else if (name == QLatin1String("executeMacroAction")) {
            ++macroRequests;
            executeMacroActionCommand(command, socket, project, sendDone);
        } else if (name == QLatin1String("executeMacroActionFromFile")) {
            executeMacroActionFromFileCommand(socket, commands, index, project);
            return;
        } else if (name == QLatin1String("cancelMacroAction")) {
            ++macroRequests;
            if (MenuActionManager::get()->macroActionInProgress())
                MenuActionManager::get()->cancelCurrentMacroAction();
        } else if (name == QLatin1String("project")) {
            project = setProject(command, socket, sendDone);
        } else if (name == QLatin1String("listMenus")) {
            sendJsonReturnMessage(socket, listAllMenusAsJson());
            return;
        } else if (name == QLatin1String("listMacros")) {
            sendJsonReturnMessage(socket, listAllMacrosAsJson());
            return;
        } else if (name == QLatin1String("reopenApplication")) {
            manager->handleLauncherRequest({});
        } else if (name == QLatin1String("openFiles")) {
            // Answered once every file is handled: a script learns whether
            // its files were opened.
            sendDone = false;
            const QStringList files = launcherFilesOf(command);
            manager->handleLauncherRequest(files, [socket, name, files](const QList<FileOpenOutcome> &outcomes) {
                QSharedPointer<QLocalSocket> client = socket;
                sendReturnMessage(client, launcherReply(name, files, outcomes));
            });
        }
        // A command that replied, or handed the reply on, ends the array.
        if (!sendDone)
            return;
    }
    qDebug() << "...Sending return message...";
    sendReturnMessage(socket, doneReply);
}

void CommandLineArgumentsManager::executeQueuedCommands()
{
    const auto arrays = waitingArrays;
    waitingArrays.clear();
    for (const auto &array : arrays)
        executeCommandsFromClientInstance(array.first, array.second);
}

QStringList CommandLineArgumentsManager::executeMenuCommand(NWProjectSharedPtr &project, const QString &command,
                                                            const QJsonArray &menus)
{
    QStringList names;
    QStringList missing;
    const NWMenuMap existing = project->menus();
    for (const QJsonValue &menu : menus) {
        // An empty name names no menu: it fails as an unknown one does. The
        // client tells the user of the menus missing; the project is asked
        // only for those it has, so that it does not tell them again.
        const QString name = menu.toString();
        if (!name.isEmpty() && existing.contains(name))
            names.append(name);
        else
            missing.append(name);
    }
    if (!missing.isEmpty())
        qDebug().noquote() << "NB:" << command << "names no menu of" << project->name() << "-"
                           << missing.join(QLatin1String(", "));
    if (command == QLatin1String("openMenu"))
        project->openMenus(names, false, false, nullptr);
    else if (command == QLatin1String("persistentlyOpenMenu"))
        project->openMenus(names, true, false, nullptr);
    else if (command == QLatin1String("closeMenu"))
        project->closeMenus(names, nullptr);
    else if (command == QLatin1String("toggleMenu"))
        project->toggleMenus(names, false, false, nullptr);
    else
        qDebug() << "Invalid menu command:" << command;
    return missing;
}

void CommandLineArgumentsManager::executeMacroActionCommand(const QJsonObject &command,
                                                            QSharedPointer<QLocalSocket> socket,
                                                            NWProjectSharedPtr &project, bool &sendDone)
{
    const QString action = command.value(QStringLiteral("action")).toString();
    QStringList path = NWAbstractLibraryItem::escapedPathStringToUnescapedList(action);
    // A path that names the project library itself is prefixed all the same
    // (and so not found): project macros are named without their root, as
    // "listMacros" lists them.
    if (!NWActionDirectory::pathIsInGlobalLibrary(path) && !NWActionDirectory::pathIsInBuiltInLibrary(path))
        path.prepend(NWProject::projectLibraryRoot);
    NWMacroAction *macro = CoreApplicationManager::get()->macroActionAtPath(path, project, true);
    if (macro) {
        startMacro(macro, command, socket, project, sendDone);
        return;
    }
    sendDone = false;
    const bool inProject = path.value(0) == NWProject::projectLibraryRoot;
    sendReturnMessage(socket, failReplyFor(commandName(command), {action}, "macroNotFound",
                                           inProject ? project : NWProjectSharedPtr()));
    if (!suppressesErrors(command))
        showErrorWhenFree(tr("Macro Not Found"), tr("Couldn't find a macro with path:\n%1").arg(action));
}

void CommandLineArgumentsManager::executeMacroActionFromFileCommand(QSharedPointer<QLocalSocket> socket,
                                                                    const QJsonArray &commands, int index,
                                                                    NWProjectSharedPtr project)
{
    const QJsonObject command = commands.at(index).toObject();
    const QString path = command.value(QStringLiteral("action")).toString();
    const int request = ++macroRequests;
    const QPointer<CommandLineArgumentsManager> self(this);
    const NWProjectWeakPtr chosenProject = project;
    const bool hadProject = !project.isNull();
    using Loaded = std::shared_ptr<NWMacroAction>;
    const auto finish = [=](NWDataError error, const QString &reason, const Loaded &macro) {
        if (!self)
            return;
        NWProjectSharedPtr project = chosenProject.toStrongRef();
        QSharedPointer<QLocalSocket> client = socket;
        if (request != self->macroRequests || (hadProject && !project)) {
            // Overtaken while it was read by a later macro request or a
            // cancel, or its project closed meanwhile: it never runs.
            sendReturnMessage(client, QByteArrayLiteral("canceled"));
            return;
        }
        bool sendDone = true;
        if (error == NoError) {
            self->startMacro(macro.get(), command, client, project, sendDone);
            if (sendDone)
                self->executeCommands(client, commands, index + 1, project);
            return;
        }
        const QString text = reason.isEmpty()
            ? ApplicationManager::generalFileErrorText(path, tr("open"), tr("macro"), error)
            : tr("Could not open the macro:\n%1\n\n%2").arg(path, reason);
        const QString detail = reason.isEmpty() ? CoreApplicationManager::generalFileErrorReason(error) : reason;
        sendReturnMessage(client, failReplyFor(commandName(command), {path}, "fileError", {}, detail));
        if (!suppressesErrors(command))
            self->showErrorWhenFree(ApplicationManager::tr("File Error"), text);
    };
    const auto deletedLater = [](NWMacroAction *macro) {
        return Loaded(macro, [](NWMacroAction *done) { done->deleteLater(); });
    };
    // A small file is read at once; a bigger one on another thread, so that
    // the program goes on answering meanwhile.
    if (QFileInfo(path).size() <= macroFileReadAtOnce) {
        QString reason;
        const Loaded macro = deletedLater(new NWMacroAction);
        const NWDataError error = loadMacroFileToRun(path, *macro, reason);
        finish(error, reason, macro);
        return;
    }
    if (!macroFileReads) {
        macroFileReads = std::make_shared<MacroFileReads>();
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &CommandLineArgumentsManager::stopMacroFileReads);
    }
    const std::shared_ptr<MacroFileReads> reads = macroFileReads;
    reads->begin();
    QThread *const mainThread = thread();
    executeInSeparateThread([reads, mainThread, path, finish]() mutable {
        // Counted until nothing of the request is left on this thread.
        const std::unique_ptr<MacroFileReads, void (*)(MacroFileReads *)> counted(reads.get(), &MacroFileReads::end);
        const auto answer = std::move(finish);
        const auto stopped = [reads] { return reads->stop.load(); };
        if (stopped())
            return;
        const auto handOn = [&](NWDataError error, const QString &reason, std::unique_ptr<NWMacroAction> read) {
            // A quit came first: nothing is handed on, and the macro goes
            // here, on its own thread.
            if (stopped())
                return;
            Loaded macro;
            if (read) {
                read->moveToThread(mainThread);
                macro = Loaded(read.release(), &deleteReadMacro);
            }
            executeInMainThreadLater([reads, answer, error, reason, macro] {
                if (!reads->stop)
                    answer(error, reason, macro);
            });
        };
        try {
            QString reason;
            std::unique_ptr<NWMacroAction> read(new NWMacroAction);
            const NWDataError error = loadMacroFileToRun(path, *read, reason, stopped);
            handOn(error, reason, std::move(read));
            return;
        } catch (const std::bad_alloc &) {
            // What the read held is free again, and so is the way to answer.
        }
        try {
            qWarning().noquote() << QStringLiteral("Error: there was not enough memory to read the macro file \"%1\"")
                                        .arg(path);
            handOn(systemDataError(ENOMEM), tr("There is not enough memory to read the file."), nullptr);
        } catch (const std::bad_alloc &) {
            // Not even the answer fits: the client's wait ends with its time.
        }
    });
}

void CommandLineArgumentsManager::stopMacroFileReads()
{
    if (macroFileReads)
        macroFileReads->stop = true;
}

bool CommandLineArgumentsManager::macroFileReadsEnded(int timeoutMs)
{
    if (!macroFileReads)
        return true;
    stopMacroFileReads();
    std::unique_lock<std::mutex> lock(macroFileReads->mutex);
    return macroFileReads->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                          [this] { return macroFileReads->underWay == 0; });
}

void CommandLineArgumentsManager::startMacro(NWMacroAction *macro, const QJsonObject &command,
                                             QSharedPointer<QLocalSocket> socket, NWProjectSharedPtr &project,
                                             bool &sendDone)
{
    MenuActionManager *engine = MenuActionManager::get();
    if (engine->macroActionInProgress())
        engine->cancelCurrentMacroAction();
    const bool wait = command.value(QStringLiteral("wait")).toBool();
    // Listening before the run starts, so that no end can slip by.
    ClientInstanceSignaller *signaller = wait ? new ClientInstanceSignaller(socket, command) : nullptr;
    const int executionId = engine->executeMacroAction(macro, project, false, nullptr, suppressesErrors(command));
    if (executionId == 0) {
        delete signaller;
        sendDone = false;
        sendReturnMessage(socket, failReplyFor(commandName(command),
                                               {command.value(QStringLiteral("action")).toString()}, "macroNotStarted"));
        return;
    }
    if (signaller) {
        sendDone = false;
        signaller->setExecutionId(executionId);
    }
}

NWProjectSharedPtr CommandLineArgumentsManager::setProject(const QJsonObject &command,
                                                           QSharedPointer<QLocalSocket> socket, bool &sendDone)
{
    CoreApplicationManager *manager = CoreApplicationManager::get();
    const QString text = command.value(QStringLiteral("project")).toString();
    NWProjectSharedPtr project = manager->projectForPartialOrFullPath(text);
    if (!project && command.value(QStringLiteral("softMatchProject")).toBool())
        project = manager->projectForPartialOrFullPath(QFileInfo(text).fileName());
    if (project)
        return project;
    sendDone = false;
    sendReturnMessage(socket, failReplyFor(commandName(command), {text}, "projectNotFound"));
    if (!suppressesErrors(command))
        showErrorWhenFree(tr("Project Not Found"),
                          tr("No open project matches the name, partial path, or full path:\n%1").arg(text));
    return project;
}

void CommandLineArgumentsManager::showErrorWhenFree(const QString &title, const QString &text)
{
    const ErrorBox box{title, text};
    // The box that shows may be out of view (minimised, gone with its
    // window, under another one): a new failure brings it back first.
    if (showingError)
        shownErrorAttention.bringToFront();
    // The user sees the same message once, however often it was caused.
    if ((showingError && box == shownError) || waitingErrors.contains(box))
        return;
    if (waitingErrors.size() >= maximumWaitingErrors) {
        qDebug().noquote() << "Warning: too many error messages wait to be shown; not shown:" << title << "-"
                           << QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        return;
    }
    waitingErrors.append(box);
    if (!showingError && !errorsScheduled) {
        errorsScheduled = true;
        QTimer::singleShot(0, this, &CommandLineArgumentsManager::showWaitingErrors);
    }
}

void CommandLineArgumentsManager::showWaitingErrors()
{
    errorsScheduled = false;
    // A responder may answer inside openDialog; the loop goes on then.
    if (openingErrors)
        return;
    openingErrors = true;
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &CommandLineArgumentsManager::closeErrorBoxes, Qt::UniqueConnection);
    while (!showingError && !waitingErrors.isEmpty()) {
        shownError = waitingErrors.takeFirst();
        showingError = true;
        DialogRequest request =
            ApplicationManager::get()->errorDialogRequest(shownError.title, shownError.text, QMessageBox::Warning);
        // The request came from a script or a key of the desktop while the
        // user works in another window, where the next request may type.
        request.leaveKeyboard = true;
        shownErrorCancellation = new DialogCancellation(this);
        request.cancellation = shownErrorCancellation;
        request.attention = &shownErrorAttention;
        const QPointer<CommandLineArgumentsManager> self(this);
        openDialog(request, [self](const DialogReply &) {
            if (self)
                self->errorBoxClosed();
        });
    }
    openingErrors = false;
}

void CommandLineArgumentsManager::errorBoxClosed()
{
    showingError = false;
    shownError = ErrorBox();
    if (shownErrorCancellation)
        shownErrorCancellation->deleteLater();
    showWaitingErrors();
}

void CommandLineArgumentsManager::closeErrorBoxes()
{
    waitingErrors.clear();
    if (shownErrorCancellation)
        shownErrorCancellation->cancel();
}

QByteArray CommandLineArgumentsManager::listAllMenusAsJson() const
{
    QJsonObject document;
    for (const NWProjectSharedPtr &project : CoreApplicationManager::get()->openProjects()) {
        QJsonArray names;
        for (const NWMenu *menu : project->menus()) {
            if (menu)
                names.append(menu->menuName());
        }
        document.insert(project->path(), names);
    }
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

QByteArray CommandLineArgumentsManager::listAllMacrosAsJson() const
{
    QJsonObject projects;
    for (const NWProjectSharedPtr &project : CoreApplicationManager::get()->openProjects()) {
        NWMacroActionList macros;
        for (NWMacroAction *macro : project->findChildren<NWMacroAction *>())
            macros.append(macro);
        projects.insert(project->path(), sortedEscapedPaths(macros, true));
    }
    QJsonObject document;
    document.insert(QStringLiteral("built-in"),
                    sortedEscapedPaths(NWFilesystemActionDirectory::builtinActionLibrary()->recursivelyGetMacroActions(),
                                       false));
    document.insert(QStringLiteral("global"),
                    sortedEscapedPaths(NWFilesystemActionDirectory::globalActionLibrary()->recursivelyGetMacroActions(),
                                       false));
    document.insert(QStringLiteral("projects"), projects);
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

// ---- Waiting for a macro ----

ClientInstanceSignaller::ClientInstanceSignaller(QSharedPointer<QLocalSocket> socket, const QJsonObject &command)
    : clientSocket(socket)
    , command(command)
{
    connect(MenuActionManager::get(), &MenuActionManager::macroActionFailed, this,
            &ClientInstanceSignaller::onMacroActionFailed);
    connect(MenuActionManager::get(), &MenuActionManager::macroActionFinished, this,
            &ClientInstanceSignaller::onMacroActionFinished);
    connect(this, &ClientInstanceSignaller::finished, this, &QObject::deleteLater);
}

void ClientInstanceSignaller::setExecutionId(int id)
{
    executionId = id;
    for (const auto &ended : qAsConst(endedBeforeIdKnown)) {
        if (ended.first == id) {
            reply(ended.second, failureReasons.value(id));
            return;
        }
    }
    endedBeforeIdKnown.clear();
    const QString reason = failureReasons.value(id);
    failureReasons.clear();
    if (!reason.isNull())
        failureReasons.insert(id, reason);
}

void ClientInstanceSignaller::onMacroActionFailed(int inExecutionId, const QString &reason)
{
    if (executionId == 0 || inExecutionId == executionId)
        failureReasons.insert(inExecutionId, reason);
}

void ClientInstanceSignaller::onMacroActionFinished(int inExecutionId, int endStatus)
{
    if (executionId == 0) {
        endedBeforeIdKnown.append({inExecutionId, endStatus});
        return;
    }
    if (inExecutionId == executionId)
        reply(endStatus, failureReasons.value(inExecutionId));
}

void ClientInstanceSignaller::reply(int endStatus, const QString &reason)
{
    disconnect(MenuActionManager::get(), nullptr, this, nullptr);
    // A status the engine does not define still ends the client's wait.
    const QByteArray message = endStatus == 1 ? doneReply
        : endStatus == 2                      ? QByteArrayLiteral("canceled")
                                              : failReplyFor(commandName(command),
                                                             {command.value(QStringLiteral("action")).toString()},
                                                             "macroFailed", {}, reason);
    CommandLineArgumentsManager::sendReturnMessage(clientSocket, message);
    emit finished();
}
