#include "applicationmanager.h"

#include "apppreferences.h"
#include "filetrailers.h"
#include "kvfsavefile.h"
#include "threadhandoff.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

// Atomic because get() may read it on one thread while install() changes it on another. It does
// not own the manager.
std::atomic<ApplicationManager *> installedManager{nullptr};

bool onMainThread()
{
    // Without an application object there is no main thread to compare with, so the calling thread
    // is accepted.
    QCoreApplication *application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

// A box whose only answer is OK. One that leaves the keyboard tells what it
// tells while what showed it goes on: nothing waits for it.
void showOkBox(const DialogRequest &request)
{
    // The reply handler is empty because OK is the only answer and carries no information.
    if (request.leaveKeyboard || BoxesLeaveTheKeyboard::inForce())
        openDialog(request, [](const DialogReply &) {});
    else
        askDialog(request);
}

// The role a standard button plays in a box.
int roleOfStandardButton(QMessageBox::StandardButton button)
{
    // Several buttons share a role, so a caller that offers both Yes and YesToAll gets YesRole for
    // either and cannot tell them apart.
    switch (button) {
    case QMessageBox::Ok:
    case QMessageBox::Save:
    case QMessageBox::Open:
    case QMessageBox::SaveAll:
    case QMessageBox::Retry:
    case QMessageBox::Ignore:
        return QMessageBox::AcceptRole;
    case QMessageBox::Cancel:
    case QMessageBox::Close:
    case QMessageBox::Abort:
        return QMessageBox::RejectRole;
    case QMessageBox::Discard:
        return QMessageBox::DestructiveRole;
    case QMessageBox::Help:
        return QMessageBox::HelpRole;
    case QMessageBox::Apply:
        return QMessageBox::ApplyRole;
    case QMessageBox::Yes:
    case QMessageBox::YesToAll:
        return QMessageBox::YesRole;
    case QMessageBox::No:
    case QMessageBox::NoToAll:
        return QMessageBox::NoRole;
    case QMessageBox::RestoreDefaults:
    case QMessageBox::Reset:
        return QMessageBox::ResetRole;
    // NoButton ends here too, which makes a box closed without a choice answer InvalidRole, that
    // is -1.
    default:
        return QMessageBox::InvalidRole;
    }
}

} // namespace

ApplicationManager::ApplicationManager() = default;

ApplicationManager::~ApplicationManager()
{
    // Clears the pointer only while it still names this object, so destroying a manager that has
    // been replaced leaves its successor installed. The local copy is needed because a failed
    // exchange writes the value it found into its first argument.
    ApplicationManager *self = this;
    installedManager.compare_exchange_strong(self, nullptr);
}

ApplicationManager *ApplicationManager::get()
{
    if (ApplicationManager *manager = installedManager.load())
        return manager;
    static ApplicationManager *standIn = [] {
        auto *created = new ApplicationManager;
        // The manager belongs to the main thread, whichever thread asks first.
        if (QCoreApplication *application = QCoreApplication::instance())
            created->moveToThread(application->thread());
        return created;
    }();
    return standIn;
}

void ApplicationManager::install(ApplicationManager *manager)
{
    // The previous manager is neither deleted nor told; whoever created it still has to dispose of
    // it.
    installedManager = manager;
}

// ---- Open projects ----

QList<NWProjectSharedPtr> ApplicationManager::openProjects() const
{
    // The returned copy holds shared pointers, so a caller can walk it without the lock and its
    // projects stay alive even if they are removed meanwhile.
    std::lock_guard<std::mutex> lock(projectsMutex);
    return projects;
}

NWProjectSharedPtr ApplicationManager::activeProject() const
{
    std::lock_guard<std::mutex> lock(projectsMutex);
    return active;
}

NWProjectSharedPtr ApplicationManager::projectSharedPointerForAddress(NWProject *project) const
{
    // Walks a copy, so the mutex is not held during the search. openProjects() takes the lock
    // itself, and the mutex is not recursive: calling it with the lock held would deadlock.
    for (const NWProjectSharedPtr &open : openProjects()) {
        // The address is only compared, not dereferenced. The test for null keeps a null argument
        // from matching a null entry, which setOpenProjectList() does not filter out.
        if (open.data() == project && project)
            return open;
    }
    qWarning() << "Warning: tried to get project shared pointer for invalid address";
    return NWProjectSharedPtr();
}

void ApplicationManager::addOpenProject(const NWProjectSharedPtr &project)
{
    // Null and already listed projects are ignored. The list changes silently: neither this method
    // nor the other ones changing the list or the active project emit projectsChanged(), so that
    // is up to the caller.
    std::lock_guard<std::mutex> lock(projectsMutex);
    if (project && !projects.contains(project))
        projects.append(project);
}

void ApplicationManager::removeOpenProject(NWProject *project)
{
    std::lock_guard<std::mutex> lock(projectsMutex);
    // Runs from the back so that removing an entry does not shift those still to be visited.
    for (int i = projects.size() - 1; i >= 0; --i) {
        if (projects.at(i).data() == project)
            projects.removeAt(i);
    }
    // The active pointer is a reference of its own; left in place, it would keep the removed
    // project alive and still reported as active.
    if (active.data() == project)
        active.reset();
}

void ApplicationManager::setOpenProjectList(const QList<NWProjectSharedPtr> &list)
{
    std::lock_guard<std::mutex> lock(projectsMutex);
    projects = list;
}

void ApplicationManager::setActiveProjectPointer(const NWProjectSharedPtr &project)
{
    // The project is not checked against the open list; keeping the two consistent is the caller's
    // part.
    std::lock_guard<std::mutex> lock(projectsMutex);
    active = project;
}

// ---- Operations of the core ----

NWProjectSharedPtr ApplicationManager::openProject(const QString &, bool)
{
    return NWProjectSharedPtr();
}

NWProjectSharedPtr ApplicationManager::openProject(const QString &path, bool setActive, QString *)
{
    // Goes through the virtual two-argument form, so a manager overriding only that one serves
    // this call as well. `whyNot` is not written here, so callers should initialise their text.
    return openProject(path, setActive);
}

bool ApplicationManager::closeProject(NWProjectWeakPtr, CloseProjectOptions)
{
    return false;
}

void ApplicationManager::closeNonPersistentMenus() {}

void ApplicationManager::signalUnsavedChangesStateChanged() {}

bool ApplicationManager::isQuitting() const
{
    return false;
}

void ApplicationManager::selectMacroActionInMacroEditorWindow(const QStringList &, NWProjectSharedPtr) {}

void ApplicationManager::selectActionInMacroEditorWindow(const QStringList &, int, NWProjectSharedPtr) {}

void ApplicationManager::selectMenuInMenuEditorWindow(const QString &, NWProjectSharedPtr) {}

void ApplicationManager::selectButtonInMenuEditorWindow(const QString &, int, NWProjectSharedPtr) {}

QString ApplicationManager::getActiveProjectRoot() const
{
    return QDir::homePath();
}

QWidget *ApplicationManager::activeWindowOrModalWidget() const
{
    // Sees modal widgets only and is null without one; a manager with editor windows overrides it,
    // which changes both the parent of the dialogs and what executeWhenWindowIsOpen() waits for.
    return QApplication::activeModalWidget();
}

void ApplicationManager::bringApplicationToFront() {}

void ApplicationManager::createCommonMenus(QMenuBar *menuBar, QAction **undo, QAction **redo, QAction **cut,
                                           QAction **copy, QAction **paste, QAction **clear, QAction **quitAction,
                                           QAction **preferences, QMenu **fileMenu, QMenu **editMenu,
                                           QMenu **windowsMenu, QMenu **helpMenu)
{
    // The menu bar as parent owns the menu, and the menu owns its entry, so callers must not
    // delete what they receive.
    auto *edit = new QMenu(tr("Edit"), menuBar);
    QAction *copyEntry = edit->addAction(tr("Copy"));
    copyEntry->setShortcut(QKeySequence::Copy);
    // Nothing here enables or connects the entry; a window that can copy has to do so with the
    // action it gets through `copy`.
    copyEntry->setEnabled(false);
    menuBar->addMenu(edit);
    // Entries that do not exist are reported as null and not left unwritten, so a caller may test
    // its variables without initialising them. Out-pointers it did not pass are skipped.
    for (QAction **none : {undo, redo, cut, paste, clear, quitAction, preferences}) {
        if (none)
            *none = nullptr;
    }
    for (QMenu **none : {fileMenu, windowsMenu, helpMenu}) {
        if (none)
            *none = nullptr;
    }
    if (copy)
        *copy = copyEntry;
    if (editMenu)
        *editMenu = edit;
}

QWidget *ApplicationManager::getMagnifierWindow() const
{
    return nullptr;
}

QList<QRect> ApplicationManager::windowsThatStayAboveDialogs() const
{
    return {};
}

QString ApplicationManager::applicationsFolder() const
{
    return QStringLiteral("/Applications");
}

// ---- Dialog services ----

bool ApplicationManager::askedOffMainThread() const
{
    if (onMainThread())
        return false;
    qWarning() << "Error: tried to display dialog from wrong thread";
    return true;
}

DialogRequest ApplicationManager::baseMessageBoxRequest(QMessageBox::Icon icon, const QString &title,
                                                        const QString &text, bool noParent) const
{
    DialogRequest request;
    request.icon = icon;
    request.windowTitle = tr("Quintaro");
    request.title = title;
    request.text = text;
    // Starts without buttons; each caller adds either standard buttons or its own button list.
    request.buttons = QMessageBox::NoButton;
    if (!noParent)
        request.parent = activeWindowOrModalWidget();
    return request;
}

void ApplicationManager::displayErrorDialog(const QString &title, const QString &text, QMessageBox::Icon icon)
{
    if (!onMainThread()) {
        // The texts are captured by value because the caller's strings may be gone when the main
        // thread gets to this. The second run passes the thread check and shows the box.
        executeInMainThread([this, title, text, icon] { displayErrorDialog(title, text, icon); });
        return;
    }
    showOkBox(errorDialogRequest(title, text, icon));
}

DialogRequest ApplicationManager::errorDialogRequest(const QString &title, const QString &text,
                                                     QMessageBox::Icon icon) const
{
    DialogRequest request = baseMessageBoxRequest(icon, title, text, false);
    request.buttons = QMessageBox::Ok;
    request.bringToFront = true;
    return request;
}

void ApplicationManager::displayInfoDialog(const QString &title, const QString &text, bool noParent)
{
    if (!onMainThread()) {
        executeInMainThread([this, title, text, noParent] { displayInfoDialog(title, text, noParent); });
        return;
    }
    DialogRequest request = baseMessageBoxRequest(QMessageBox::Information, title, text, noParent);
    request.buttons = QMessageBox::Ok;
    request.bringToFront = true;
    showOkBox(request);
}

void ApplicationManager::displayCriticalErrorDialog(const QString &title, const QString &text)
{
    // Built by hand, without the window title and parent that baseMessageBoxRequest() sets, and
    // passed straight to askDialog(), so the keyboard rule of showOkBox() is not consulted. The
    // button says Quit, but nothing here ends the program: that is left to the caller.
    DialogRequest request;
    request.icon = QMessageBox::Critical;
    request.title = title;
    request.text = text;
    request.buttonList = {{QStringLiteral("Quit"), QMessageBox::AcceptRole}};
    request.defaultIndex = 0;
    request.bringToFront = true;
    askDialog(request);
}

QString ApplicationManager::generalFileErrorText(const QString &path, const QString &verb, const QString &noun,
                                                 NWDataError error)
{
    // The placeholders are verb, noun, path and an optional detail: "open" and "project" read
    // "Could not open the project:". Verb and noun are inserted as given, so the caller supplies
    // them in the user's language.
    QString text;
    // The fourth placeholder's value, for the texts that have one.
    QString fourth;
    switch (error) {
    case UnknownError:
        text = tr("Could not %1 the %2:\n%3\n\nAn unknown error occurred. See the log window for more "
                  "information.\n\nError number: %4");
        fourth = QString::number(int(error));
        break;
    case AccessDenied:
        text = tr("Could not %1 the %2:\n%3\n\nAccess is denied.");
        break;
    case InvalidFormat:
        text = tr("Could not %1 the %2:\n%3\n\nThe file's format is invalid. The file may be corrupted.");
        break;
    case InvalidData:
        text = tr("Could not %1 the %2:\n%3\n\nThe file's data is invalid. The file may be corrupted.");
        break;
    case FileNotFound:
        text = tr("Could not %1 the %2:\n%3\n\nThe file was not found.");
        break;
    case FileCopyError:
        text = tr("Could not %1 the %2:\n%3\n\nThe file could not be copied.");
        break;
    case NoSpace:
        text = tr("Could not %1 the %2:\n%3\n\nThere is not enough space left on the disk.");
        break;
    case ReadOnlyFileSystem:
        text = tr("Could not %1 the %2:\n%3\n\nThe disk is read-only.");
        break;
    case FolderNotFound:
        text = tr("Could not %1 the %2:\n%3\n\nThe folder was not found.");
        break;
    case FileSizeLimitExceeded:
        text = tr("Could not %1 the %2:\n%3\n\nThe file would be larger than the file system or the file size "
                  "limit of this session allows.");
        break;
    case FileTooLargeToOpen:
        text = tr("Could not %1 the %2:\n%3\n\nThe file would be larger than %4 MiB, the largest file that can "
                  "be opened.");
        // Shifting by 20 bits turns bytes into MiB: a limit of 67108864 bytes would read as 64.
        fourth = QString::number(maximumEntityFileSize >> 20);
        break;
    case NameTooLong:
        text = tr("Could not %1 the %2:\n%3\n\nThe file name is too long for this disk.");
        break;
    case TooManyLinks:
        text = tr("Could not %1 the %2:\n%3\n\nToo many levels of links.");
        break;
    case WrittenButNotSynced:
        // The file is in place: no "could not".
        return tr("The %1 was written:\n%2\n\nbut the disk could not confirm it, so it may not survive a power "
                  "cut.")
            .arg(noun, path);
    default:
        // A non-zero result means that the value carries an error number of the system, whose own
        // description then fills %4. Zero means an unlisted code, which is shown by its number.
        if (const int systemError = systemErrorOf(error)) {
            text = tr("Could not %1 the %2:\n%3\n\n%4.");
            fourth = KVFSaveFile::ErrorText(systemError);
            break;
        }
        text = tr("Could not %1 the %2:\n%3\n\nAn unexpected error occurred. See the log window for more "
                  "information.\n\nError number: %4");
        fourth = QString::number(int(error));
        break;
    }
    // One pass, so that a "%" in the path is never taken for a placeholder.
    if (!fourth.isNull())
        return text.arg(verb, noun, path, fourth);
    // `fourth` is still null for texts without %4. They get three values because QString warns
    // about a surplus argument.
    return text.arg(verb, noun, path);
}

void ApplicationManager::displayGeneralFileErrorDialog(const QString &path, const QString &verb,
                                                       const QString &noun, NWDataError error)
{
    // Lets callers pass on the result of a file operation without testing it first.
    if (error == NoError)
        return;
    displayErrorDialog(tr("File Error"), generalFileErrorText(path, verb, noun, error), QMessageBox::Warning);
}

QString ApplicationManager::displayInputDialog(const QString &label, const QString &initialText)
{
    DialogRequest request;
    request.kind = DialogRequest::Input;
    request.windowTitle = tr("Quintaro");
    request.title = label;
    request.inputText = initialText;
    request.parent = activeWindowOrModalWidget();
    return askDialog(request).text;
}

int ApplicationManager::displayQueryDialog(const QString &title, const QString &text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton, QMessageBox::Icon icon)
{
    // A question must return its answer, so it cannot be posted to the main thread the way
    // displayErrorDialog() does it; the caller gets InvalidRole instead.
    if (askedOffMainThread())
        return QMessageBox::InvalidRole;
    DialogRequest request = baseMessageBoxRequest(icon, title, text, false);
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    // The reply names a standard button here; the forms with a button list take the role from the
    // reply directly.
    return roleOfStandardButton(askDialog(request).button);
}

int ApplicationManager::displayQueryDialog(const QString &title, const QString &text,
                                           const DialogButtonList &buttons, int defaultIndex,
                                           QMessageBox::Icon icon)
{
    bool unused = false;
    // The null text means no check box, so `unused` only satisfies the reference parameter and is
    // not changed.
    return displayQueryDialogWithCheckBox(title, text, buttons, defaultIndex, QString(), unused, icon);
}

int ApplicationManager::displayQueryDialogWithCheckBox(const QString &title, const QString &text,
                                                       const DialogButtonList &buttons, int defaultIndex,
                                                       const QString &checkBoxText, bool &checked,
                                                       QMessageBox::Icon icon)
{
    if (askedOffMainThread())
        return QMessageBox::InvalidRole;
    DialogRequest request = baseMessageBoxRequest(icon, title, text, false);
    request.buttonList = buttons;
    request.defaultIndex = defaultIndex;
    // Tests for null, not for empty: an empty but non-null text still asks for a check box.
    // `checked` is both the box's initial state and its result.
    if (!checkBoxText.isNull()) {
        request.checkBoxes = QStringList{checkBoxText};
        request.checked = {checked};
    }
    const DialogReply answer = askDialog(request);
    // A reply without check states leaves the caller's value as it was.
    if (!checkBoxText.isNull() && !answer.checked.isEmpty())
        checked = answer.checked.constFirst();
    return answer.role;
}

int ApplicationManager::displayQueryDialogWithOptionToNotAskAgain(const QString &title, const QString &text,
                                                                  const DialogButtonList &buttons,
                                                                  int defaultIndex, const QString &checkBoxText,
                                                                  const QString &preferenceKey,
                                                                  int roleWhenNotAsked, QMessageBox::Icon icon)
{
    // Comes before the thread check, so a remembered answer is given on another thread too.
    if (getAppPreference(preferenceKey).toBool())
        return roleWhenNotAsked;
    if (askedOffMainThread())
        return QMessageBox::InvalidRole;
    bool dontAskAgain = false;
    const int role =
        displayQueryDialogWithCheckBox(title, text, buttons, defaultIndex, checkBoxText, dontAskAgain, icon);
    // Only the confirmed answer, the one later calls give, is remembered:
    // ticking the box and cancelling asks again next time.
    if (dontAskAgain && role == roleWhenNotAsked)
        setAppPreference(preferenceKey, true);
    return role;
}

QMessageBox::StandardButton ApplicationManager::displayMessageWithOptionToNotShowAgain(
    QMessageBox::Icon icon, const QString &title, const QString &text, const QString &preferenceKey,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    // The stored preference is only a yes or no, not the button once clicked, so a silenced
    // message answers NoButton whatever the user chose then.
    if (getAppPreference(preferenceKey).toBool())
        return QMessageBox::NoButton;
    DialogRequest request = baseMessageBoxRequest(icon, title, text, false);
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    request.checkBoxes = QStringList{tr("Don't show this message again")};
    request.checked = {false};
    const DialogReply answer = askDialog(request);
    // Unlike the query above, any button other than Cancel confirms the tick. value(0) yields
    // false when the reply holds no check states.
    if (answer.checked.value(0) && answer.button != QMessageBox::Cancel && answer.button != QMessageBox::NoButton)
        setAppPreference(preferenceKey, true);
    return answer.button;
}

void ApplicationManager::executeWhenWindowIsOpen(QWidget *window, const std::function<void(bool)> &function,
                                                 int timeoutMs)
{
    // The guarded pointer turns null if the window is destroyed during the wait. `waitedFor`
    // remembers that a particular window was meant, so that its loss ends in a timeout and is not
    // mistaken for the request for any window.
    const QPointer<QWidget> target = window;
    const bool waitedFor = window != nullptr;
    auto isOpen = [this, target, waitedFor] {
        QWidget *activeWidget = activeWindowOrModalWidget();
        return activeWidget && (!waitedFor || activeWidget == target);
    };
    // In this case `function` runs before this method returns; otherwise it runs later from the
    // event loop, so callers must cope with both.
    if (isOpen()) {
        function(false);
        return;
    }
    // As a child of the manager, the timer has to be created on the manager's thread, and it goes
    // away with the manager.
    auto *timer = new QTimer(this);
    auto *clock = new QElapsedTimer;
    clock->start();
    connect(timer, &QTimer::timeout, this, [timer, clock, isOpen, function, timeoutMs] {
        bool timedOut = false;
        // The window is tested before the clock, so one found open on a late tick still counts as
        // opened. With a timeout of 25 ms, ticks at about 10 and 20 ms keep waiting and the one at
        // about 30 ms reports the timeout.
        if (!isOpen()) {
            if (clock->elapsed() < timeoutMs)
                return;
            timedOut = true;
        }
        // Stopped before `function` runs, because that may open a dialog with its own event loop,
        // where another tick would use the deleted clock. The timer is deleted later and not at
        // once because this lambda, with the captured `function`, belongs to its connection and is
        // still running.
        timer->stop();
        timer->deleteLater();
        delete clock;
        function(timedOut);
    });
    timer->start(10);
}

QString ApplicationManager::getFileBrowserDirectory(FileBrowserDirectory kind) const
{
    const QString remembered = fileBrowserDirectories.value(kind);
    if (!remembered.isEmpty())
        return remembered;
    // Reached when nothing is remembered for this kind in this run. Only application dialogs have
    // a starting folder of their own; the other kinds begin at the active project's root.
    return kind == ApplicationFiles ? applicationsFolder() : getActiveProjectRoot();
}

void ApplicationManager::updateFileBrowserDirectoryWithFilePath(const QString &filePath, FileBrowserDirectory kind)
{
    // Keeps the folder without the file name: "/work/a.txt" is stored as "/work". A folder's own
    // path would store its parent, so callers pass the path of a file. The map is not covered by
    // the projects' mutex.
    fileBrowserDirectories.insert(kind, QFileInfo(filePath).absolutePath());
}
