// Start-up, teardown, the terminating signals, the Dock icon policy and the
// application's events.

#include "coreapplicationmanager.h"

#include "applicationcorehooks.h"
#include "applicationidentity.h"
#include "apppreferences.h"
#include "editorwindows.h"
#include "eventmonitor.h"
#include "foundationplatformhooks.h"
#include "hotkeyactionmanager.h"
#include "menuactionmanager.h"
#include "metatypes.h"
#include "midimanager.h"
#include "nwproject.h"
#include "periphery.h"
#include "platform.h"
#include "qmagnifierwindow.h"
#include "platformstartup.h"
#include "qmenuwindow.h"
#include "qtprojectinfowindow.h"
#include "startenvironment.h"
#include "tactrelmanager.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <memory>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

// The signal handler writes to the first descriptor and the notifier on the main thread reads from
// the second. The pair is static because a plain signal handler has no object to reach it through;
// -1 means that no socket is open.
int CoreApplicationManager::sigtermFd[2] = {-1, -1};

namespace {

// Set by the constructor and cleared by the destructor, so `get()` creates a new manager after the
// old one has gone.
CoreApplicationManager *liveManager = nullptr;

// A hang-up (the terminal that started the program closed, the session
// ended) ends the program as SIGTERM does; SIGINT comes last.
const int terminatingSignals[] = {SIGHUP, SIGTERM, SIGQUIT, SIGINT};
constexpr int terminatingSignalCount = int(sizeof terminatingSignals / sizeof terminatingSignals[0]);
struct sigaction previousActions[terminatingSignalCount];
// An entry of `previousActions` holds something to restore only where the flag of the same index
// is true.
bool terminatingHandlerInstalled[terminatingSignalCount] = {};

} // namespace

CoreApplicationManager::CoreApplicationManager()
{
    Q_INIT_RESOURCE(core);
    // Set before the rest of the construction, so that a call of `get()` from there finds this
    // object instead of creating a second one.
    liveManager = this;
    ApplicationManager::install(this);
    // The menus' shortcuts name the keys as the rest of the program does.
    QCoreApplication::installTranslator(createModifierKeyNamesTranslator(this));
}

CoreApplicationManager::~CoreApplicationManager()
{
    delete defaultMenuBar;
    // The old handlers come back before the sockets close; otherwise a signal in between would
    // write to a closed descriptor, or to whatever had been opened under its number since.
    restoreUnixSignalHandlers();
    for (int &fd : sigtermFd) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // A manager that is no longer the live one leaves the menu area source and the pointer to its
    // successor.
    if (liveManager == this) {
        setMenuAreaSource({}, {});
        liveManager = nullptr;
    }
}

CoreApplicationManager *CoreApplicationManager::get()
{
    // The constructor stores the new object in `liveManager` itself, which is why the result is
    // not assigned here.
    if (!liveManager)
        new CoreApplicationManager;
    return liveManager;
}

bool CoreApplicationManager::isQuitting() const
{
    return quitting;
}

// ---- Initialisation ----

bool CoreApplicationManager::initializeApplication()
{
    // Arms `deinitializeApplication()`, which does its work only on the first call after this flag
    // was false.
    quitting = false;
    // The Dock icon policy counts its first 300 ms from here.
    initializationClock.start();
    openingProjectsAtLaunch = true;

    initializeMetaTypes();
    setFoundationPlatformHooks({&isBigSurOrLater, [](QWidget *window, QWidget *child) {
                                    addChildWindow(window, child);
                                }});
    ApplicationCoreHooks::setShowMacroEditorWindow([this] { showMacroEditorWindow(); });

    createUnixSignalHandlerSockets();
    if (sigtermFd[0] < 0)
        return false;
    installUnixSignalHandlers();

    connect(this, &ApplicationManager::unsavedChangesStateChanged, this,
            &CoreApplicationManager::updateDockIconVisibility);
    // Ending the event loop is thus enough to tear down: `exitEventLoop()` makes the loop return,
    // and Qt then emits this signal.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &CoreApplicationManager::deinitializeApplication);
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Closing the last window leaves the program running with its menus and tray icon; it ends
        // through `quit()`.
        application->setQuitOnLastWindowClosed(false);
        // Task bars and window switchers show the program's own icon and
        // find its launcher entry.
        QGuiApplication::setWindowIcon(programIcon());
        QGuiApplication::setDesktopFileName(QLatin1String(quintaroDesktopFileName));
    }
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);

    platformStarted = platformInitialize();
    if (!platformStarted) {
        displayCriticalErrorDialog(tr("Quintaro Critical Error"),
                                   tr("Platform specific setup has failed. Please see the Quintaro log entries in "
                                      "the system log for more information. For further assistance, contact "
                                      "Nordwell for support."));
        // Ends the process, so the return below is not reached. `platformStarted` is still false,
        // so the teardown leaves out the platform's part.
        quitBeforeEventLoop(EXIT_FAILURE);
        return false;
    }

    connectEventMonitor();
    updateDockIconVisibility(false);
    connect(this, &ApplicationManager::updatedDockIconVisibility, this,
            &CoreApplicationManager::performInitializeAfterUpdatingDockIconVisibility);

    MenuActionManager::get()->initialize();

    defaultMenuBar = new QMenuBar;
    createCommonMenus(defaultMenuBar);
    createGlobalMenuItems();
    createSystemTrayIcon();
    createMagnifierWindow();
    setupMacroEditorGlobalHotkeys();
    purgeDeletedRecentProjects();
    // The manager lives on the main thread from here (it names notes and
    // controllers for the model); MIDI itself starts after the first window.
    MIDIManager::get();

    if (getAppPreference(QStringLiteral("firstTimeLaunch")).toBool()) {
        // By then the clock has passed the 300 ms that hold back the Dock icon, so the icon policy
        // is applied at once when the editor asks for it. The preference is cleared right away,
        // not when the editor shows.
        QTimer::singleShot(350, this, &CoreApplicationManager::showMenuEditorWindow);
        setAppPreference(QStringLiteral("firstTimeLaunch"), false);
    }
    showMenuEditorWhenNoTrayIconShows();

    // On the application object the filter sees the events of all objects on the main thread,
    // hence the checks of `watched` in `eventFilter()`.
    qApp->installEventFilter(this);
    scheduleServicesAfterFirstWindow();
    QTimer::singleShot(10, this, &CoreApplicationManager::maybeOpenProjectsAtLaunch);
    setupOpeningFinderIconShowsSettingsWindow();

    // A signal that arrived during start-up has left its byte in the socket; the notifier reports
    // it as soon as the event loop runs.
    signalNotifier->setEnabled(true);
    initialized = true;
    return true;
}

void CoreApplicationManager::mainEventLoopStarted()
{
    eventLoopStarted = true;
    // A quit asked for while an earlier, nested loop ran could end only that loop; the main loop
    // ends here, as soon as it has started.
    if (quitWhenMainLoopStarts)
        exitEventLoop(EXIT_SUCCESS);
}

// ---- Terminating signals ----

void CoreApplicationManager::createUnixSignalHandlerSockets()
{
    // A second call keeps the existing pair and its notifier.
    if (sigtermFd[0] >= 0)
        return;
    // Close-on-exec keeps the programs started from here from inheriting the sockets.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sigtermFd) != 0) {
        sigtermFd[0] = sigtermFd[1] = -1;
        displayCriticalErrorDialog(QStringLiteral("Quintaro: Critical Error"),
                                   QStringLiteral("Couldn't create unix signal socket pair"));
        quitBeforeEventLoop(EXIT_FAILURE);
        return;
    }
    signalNotifier = new QSocketNotifier(sigtermFd[1], QSocketNotifier::Read, this);
    // Start-up steps may turn the event loop (the driver library does); a
    // signal then waits in the socket pair until start-up has finished, so
    // the teardown never runs beneath a half-done step.
    signalNotifier->setEnabled(false);
    connect(signalNotifier, &QSocketNotifier::activated, this, &CoreApplicationManager::handleTerminatingUnixSignal);
}

bool CoreApplicationManager::installUnixSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = &CoreApplicationManager::unixTerminatingSignalHandler;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are resumed where the system allows it, instead of
    // failing with EINTR in code that does not expect it.
    action.sa_flags = SA_RESTART;
    bool allInstalled = true;
    for (int i = 0; i < terminatingSignalCount; ++i) {
        // A program started to outlive its terminal (nohup) keeps ignoring
        // hang-ups, and so do the programs it starts.
        if (terminatingSignals[i] == SIGHUP && startedIgnoring(SIGHUP))
            continue;
        // A failure is remembered for this signal alone and the loop goes on, so the other signals
        // still get their handler. A skipped hang-up keeps its flag at false, and restoring then
        // leaves its action alone.
        terminatingHandlerInstalled[i] = ::sigaction(terminatingSignals[i], &action, &previousActions[i]) == 0;
        allInstalled = allInstalled && terminatingHandlerInstalled[i];
    }
    signalHandlersInstalled = true;
    catchFailedWriteSignals();
    return allInstalled;
}

void CoreApplicationManager::restoreUnixSignalHandlers()
{
    if (!signalHandlersInstalled)
        return;
    for (int i = 0; i < terminatingSignalCount; ++i) {
        if (terminatingHandlerInstalled[i])
            ::sigaction(terminatingSignals[i], &previousActions[i], nullptr);
        terminatingHandlerInstalled[i] = false;
    }
    signalHandlersInstalled = false;
}

void CoreApplicationManager::unixTerminatingSignalHandler(int signal)
{
    // Only `write` is called here, since a handler may interrupt any code, even in the middle of
    // an allocation or while it holds a lock. The signal's number travels as the byte: SIGTERM,
    // 15, arrives as 15 and is logged as such.
    const char byte = char(signal);
    const ssize_t written = ::write(sigtermFd[0], &byte, 1);
    (void)written;
}

void CoreApplicationManager::handleTerminatingUnixSignal()
{
    signalNotifier->setEnabled(false);
    char byte = 0;
    // One byte is taken for each activation. If two signals came close together, the second byte
    // stays in the socket and activates the notifier again.
    const ssize_t read = ::read(sigtermFd[1], &byte, 1);
    (void)read;
    qDebug() << "Handling unix signal" << int(byte);
    // Listening again before asking, so that a second signal while the quit
    // question shows can end the program without saving.
    signalNotifier->setEnabled(true);
    // While a start step turns the event loop, the signal is only noted in `quitAfterStartSteps`.
    // The first one also starts the dismissal of boxes; further ones find the flag set and start
    // no second timer.
    if (loopTurningStartSteps > 0) {
        // Ending the program beneath such a step would leave the threads it
        // has started waiting on what the end destroys.
        if (!quitAfterStartSteps)
            dismissBoxesUntilStartStepsEnd();
        quitAfterStartSteps = true;
        return;
    }
    if (quitQuestionShowing) {
        // This runs inside the question's own event loop. Closing the box lets
        // `queryUserToSaveChangesToAllProjects()` return to the waiting `quit()`, which sees the
        // flag and ends the program whatever the answer was. Calling `quit()` from here would ask
        // a second time.
        quitWithoutSaving = true;
        if (QWidget *question = QApplication::activeModalWidget())
            question->close();
        return;
    }
    quit(false);
}

// A box that such a step's turn of the event loop shows (a launcher file
// refused) would hold the step, and with it the quit, until someone answered
// it: each is dismissed as it shows, until the steps have ended.
void CoreApplicationManager::dismissBoxesUntilStartStepsEnd()
{
    auto *watch = new QTimer(this);
    watch->setInterval(20);
    connect(watch, &QTimer::timeout, this, [this, watch] {
        if (loopTurningStartSteps == 0) {
            // Deleted later because the timer is still emitting the signal that runs this code.
            watch->deleteLater();
            return;
        }
        // One box is dismissed per tick. With one box on top of another, the upper goes first and
        // the lower, active again, about 20 ms later.
        QWidget *box = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<QDialog *>(box))
            dialog->reject();
        else if (box)
            box->close();
    });
    watch->start();
}

// ---- Quitting and teardown ----

void CoreApplicationManager::quitBeforeEventLoop(int exitCode)
{
    // Called directly because `aboutToQuit` comes only from an event loop that ends, and
    // `std::exit` does not run one.
    deinitializeApplication();
    endProcess(exitCode);
}

void CoreApplicationManager::endProcess(int exitCode)
{
    std::fflush(stdout);
    std::fflush(stderr);
    // Static objects are destroyed, but the stack is not unwound: the destructors of local objects
    // in the callers do not run.
    std::exit(exitCode);
}

void CoreApplicationManager::exitEventLoop(int exitCode)
{
    QCoreApplication::exit(exitCode);
}

void CoreApplicationManager::quit(bool force)
{
    if (!eventLoopStarted) {
        // No question is asked. Where an event loop runs already (a signal
        // is served only there), the loop ends, so that the teardown runs
        // where it always does, never beneath what the loop was running.
        if (QThread::currentThread()->loopLevel() > 0) {
            // Exiting ends only the loops that run now. Without the flag, the main loop started
            // afterwards would keep the program alive.
            quitWhenMainLoopStarts = true;
            exitEventLoop(EXIT_SUCCESS);
        } else {
            quitBeforeEventLoop(EXIT_SUCCESS);
        }
        return;
    }
    const QList<NWProjectSharedPtr> unsaved = sortedOpenProjectsWithUnsavedChanges();
    // With nothing to save, even an unforced quit asks no question.
    if (unsaved.isEmpty()) {
        exitEventLoop(EXIT_SUCCESS);
        return;
    }
    QString question;
    if (unsaved.size() == 1) {
        question = tr("Save changes to the project \"%1\" before quitting?").arg(unsaved.constFirst()->name());
    } else {
        QStringList names;
        for (const NWProjectSharedPtr &project : unsaved)
            names.append(project->name());
        question = tr("The follow projects have unsaved changes:\n\n%1\n\nSave their changes before quitting?")
                       .arg(names.join(QLatin1Char('\n')));
    }
    quitQuestionShowing = true;
    // Reset just before the question, because a signal may set it only while this question shows.
    // The program stays open when the question returns false and no signal came meanwhile.
    quitWithoutSaving = false;
    const bool goOn = queryUserToSaveChangesToAllProjects(question, force);
    quitQuestionShowing = false;
    if (goOn || quitWithoutSaving)
        exitEventLoop(EXIT_SUCCESS);
}

void CoreApplicationManager::deleteWindow(QPointer<QWidget> &window)
{
    // Deleting a null pointer does nothing, so a window that was never created needs no check.
    delete window.data();
    window.clear();
}

void CoreApplicationManager::deinitializeApplication()
{
    // The teardown can be reached from `aboutToQuit` and from `quitBeforeEventLoop()`. The
    // exchange reads and sets the flag in one step, so only the first call goes on, and
    // `isQuitting()` is true from its start.
    if (quitting.exchange(true))
        return;
    // The running macro is cancelled first, while the driver, the windows, MIDI and the open
    // projects still exist.
    MenuActionManager::get()->cancelCurrentMacroAction();
    MenuActionManager::get()->deinitialize();
    if (driverConnected)
        disconnectDriver();
    driverConnected = false;
    deleteWindow(menuEditor);
    deleteWindow(macroEditor);
    EditorWindows::get()->deleteHotkeyEditor();
    deleteWindow(magnifierWindow);
    deleteWindow(documentationWindow);
    deleteWindow(preferencesWindow);
    stopMIDI();
    // The manager lets go of the projects only after the editor windows have been deleted.
    setActiveProjectPointer(NWProjectSharedPtr());
    setOpenProjectList({});
    // The functions of the source capture this object, so they are taken away here and not left to
    // the destructor alone.
    setMenuAreaSource({}, {});
    if (platformStarted)
        platformDeinitialize();
    platformStarted = false;
}

// ---- Dock icon ----

void CoreApplicationManager::updateDockIconVisibility(bool aboutToOpenWindow)
{
    // A tray icon that stands for the panel icon follows at once, before the
    // window it is asked for shows.
    showTrayIconAsWanted(aboutToOpenWindow);
    // The policy is not applied in the first 300 ms after start-up began: a call at 120 ms comes
    // back 180 ms later with the same argument. Without a started clock, 300 is assumed and
    // nothing is delayed.
    const qint64 elapsed = initializationClock.isValid() ? initializationClock.elapsed() : 300;
    if (elapsed < 300) {
        QTimer::singleShot(int(300 - elapsed), this, [this, aboutToOpenWindow] {
            updateDockIconVisibility(aboutToOpenWindow);
        });
        return;
    }
    setApplicationBackgroundOnly(!panelIconWanted(aboutToOpenWindow));
    emit updatedDockIconVisibility();
}

bool CoreApplicationManager::panelIconWanted(bool aboutToOpenWindow) const
{
    // With 1 the icon shows while an editor or the documentation is visible or changes are
    // unsaved, with 2 permanently, and with any other value not at all. `aboutToOpenWindow` is
    // needed for 1 because the window that is asked for is not visible yet.
    switch (getDockIconPreferenceForRunningInstance()) {
    case 1:
        return aboutToOpenWindow || menuEditorIsVisible() || macroEditorIsVisible() || documentationWindowIsVisible()
            || EditorWindows::get()->hotkeyEditorIsVisible() || hasUnsavedChanges();
    case 2:
        return true;
    default:
        return false;
    }
}

void CoreApplicationManager::performInitializeAfterUpdatingDockIconVisibility()
{
    // This step belongs to start-up and runs once; later changes of the icon emit the same signal.
    disconnect(this, &ApplicationManager::updatedDockIconVisibility, this,
               &CoreApplicationManager::performInitializeAfterUpdatingDockIconVisibility);
    QTimer::singleShot(500, this, &CoreApplicationManager::platformInitializeAfterBecomingBackgroundOnly);
}

// ---- Application events ----

bool CoreApplicationManager::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose)
        noteWindowExposed(watched);
    const bool application = watched == QCoreApplication::instance();
    if (application && event->type() == QEvent::Close) {
        // The event is ignored and kept from going further, so closing the application goes
        // through the question about unsaved changes, which can still keep it open.
        event->ignore();
        quit(false);
        return true;
    }
    // Only noted: the event goes on to its receiver, as the exposure above does.
    if (event->type() == QEvent::WindowUnblocked)
        processWindowUnblockedEventAndSetUpSubmenuFix();
    if (application && event->type() == QEvent::FileOpen) {
        handleFileOpenEvent(static_cast<QFileOpenEvent *>(event)->file());
        return true;
    }
    return ApplicationManager::eventFilter(watched, event);
}

void CoreApplicationManager::processWindowUnblockedEventAndSetUpSubmenuFix()
{
    // The end of a modal dialog can unblock several windows, each with its own event. While the
    // timer exists, further events are covered by its one run, which comes after the events
    // already waiting.
    if (submenuFixTimer)
        return;
    submenuFixTimer = new QTimer(this);
    submenuFixTimer->setInterval(0);
    submenuFixTimer->setSingleShot(true);
    connect(submenuFixTimer, &QTimer::timeout, this, [this] {
        fixSubmenusAfterWidgetsAreUnblocked();
        submenuFixTimer->deleteLater();
        // Cleared so that the next unblocking can schedule a new run.
        submenuFixTimer = nullptr;
    });
    submenuFixTimer->start();
}

void CoreApplicationManager::fixSubmenusAfterWidgetsAreUnblocked()
{
    for (QMenuBar *bar : allMenuBars()) {
        for (QAction *barAction : bar->actions()) {
            QMenu *menu = barAction->menu();
            if (!menu)
                continue;
            for (QAction *action : menu->actions()) {
                if (!action->menu())
                    continue;
                // Setting the present value again would notify nobody, so the state is switched
                // there and back: an enabled action goes to disabled and returns to enabled. Two
                // changes are reported and the final state is the old one.
                action->setEnabled(!action->isEnabled());
                action->setEnabled(!action->isEnabled());
            }
        }
    }
}

void CoreApplicationManager::handleFileOpenEvent(const QString &path)
{
    openFile(path, {});
}

void CoreApplicationManager::openFile(const QString &path, const FileOpened &done)
{
    // An empty `done` is replaced by a function that does nothing, so the branches below report
    // without checking.
    const FileOpened report = done ? done : [](const FileOpenOutcome &) {};
    // Only what follows the last dot counts, and case matters: "a.b.qnmenu" gives "qnmenu".
    const QString suffix = QFileInfo(path).suffix();
    EditorWindows *editors = EditorWindows::get();
    if (suffix == QLatin1String("qnproj")) {
        QString whyNot;
        report(openProject(path, true, &whyNot) ? FileOpenOutcome::done() : FileOpenOutcome::notOpened(whyNot));
    } else if (suffix == QLatin1String("qnmenu") || suffix == QLatin1String("qnbutton")) {
        showMenuEditorWindow();
        const bool isMenu = suffix == QLatin1String("qnmenu");
        // The import runs later, when the editor may have been deleted. The guarded pointer is
        // then null and the file is reported as not opened.
        QPointer<QWidget> editor = menuEditor;
        executeWhenWindowIsOpen(menuEditor, [editor, editors, path, isMenu, report](bool) {
            if (!editor)
                report(FileOpenOutcome::notOpened(tr("there is no Menu Editor")));
            else if (isMenu)
                report(editors->queryToImportMenu(editor, path));
            else
                report(editors->queryToImportButton(editor, path));
        }, 1000);
    } else if (suffix == QLatin1String("qnmacro") || suffix == QLatin1String("qnmacros")) {
        showMacroEditorWindow();
        QPointer<QWidget> editor = macroEditor;
        executeWhenWindowIsOpen(macroEditor, [editor, editors, path, report](bool) {
            report(editor ? editors->queryToImportMacroAction(editor, path)
                          : FileOpenOutcome::notOpened(tr("there is no Macro Editor")));
        }, 1000);
    } else {
        report(FileOpenOutcome::refused(
            tr("Quintaro cannot open the file \"%1\"").arg(QFileInfo(path).fileName()),
            tr("Quintaro opens projects (.qnproj) and imports menus (.qnmenu), buttons (.qnbutton) and macros "
               "(.qnmacro, .qnmacros)."),
            tr("not a Quintaro project, menu, button or macro file")));
    }
}

void CoreApplicationManager::handleLauncherRequest(const QStringList &files, const LauncherFilesOpened &done)
{
    if (files.isEmpty()) {
        qDebug() << "Detected the launcher entry was opened";
        showMacroEditorWindow();
        // With no files there is nothing to wait for: `done` gets an empty list before this method
        // returns.
        if (done)
            done({});
        return;
    }
    // The callbacks of one request share this record, which lives as long as one of them does.
    // With three files `waiting` goes 3, 2, 1, 0, and `done` is called once, at 0.
    struct Request
    {
        QList<FileOpenOutcome> outcomes;
        int waiting = 0;
        LauncherFilesOpened done;
    };
    auto request = std::make_shared<Request>();
    request->outcomes.reserve(files.size());
    // Filled beforehand so that each callback can store its outcome under its file's index; the
    // list therefore follows the order of `files`.
    for (int i = 0; i < files.size(); ++i)
        request->outcomes.append(FileOpenOutcome());
    request->waiting = files.size();
    request->done = done;
    for (int i = 0; i < files.size(); ++i) {
        // Files of a later request queue behind those still waiting from an earlier one.
        waitingLauncherFiles.append({files.at(i), [request, i](const FileOpenOutcome &outcome) {
                                         request->outcomes[i] = outcome;
                                         if (--request->waiting == 0 && request->done)
                                             request->done(request->outcomes);
                                     }});
    }
    // From the event loop: never inside the request that brought them.
    QTimer::singleShot(0, this, &CoreApplicationManager::openNextLauncherFile);
}

void CoreApplicationManager::openNextLauncherFile()
{
    // One at a time: a file that arrives while another one's question
    // shows waits for its answer.
    if (openingLauncherFile || waitingLauncherFiles.isEmpty())
        return;
    // Set before `openFile()`, which may report before it returns, as it does for a project. Set
    // afterwards, the flag would stay true and block the queue.
    openingLauncherFile = true;
    const QPair<QString, FileOpened> file = waitingLauncherFiles.takeFirst();
    const QPointer<CoreApplicationManager> self(this);
    openFile(file.first, [self, done = file.second](const FileOpenOutcome &outcome) {
        // The outcome is told even if the manager has been destroyed meanwhile; only the work on
        // its own members needs `self`.
        done(outcome);
        if (!self)
            return;
        self->openingLauncherFile = false;
        // The next file starts from the event loop, so a long list does not nest one `openFile()`
        // inside another.
        QTimer::singleShot(0, self, &CoreApplicationManager::openNextLauncherFile);
    });
}

bool CoreApplicationManager::anyOpenWindows() const
{
    // Every visible top-level widget counts, so menu windows and dialogs do as well as editors.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            return true;
    }
    return false;
}

// ---- Editor windows ----

void CoreApplicationManager::showMenuEditorWindow()
{
    // Comes before the window shows, so that the application already has its icon when the editor
    // is brought to the front.
    updateDockIconVisibility(true);
    // The editor is kept once created, and later calls show the same window again. The guarded
    // pointer turns null if it is deleted, and then a new one is made.
    if (!menuEditor)
        menuEditor = EditorWindows::get()->createMenuEditorWindow([this] { updateDockIconVisibility(false); });
    if (!menuEditor)
        return;
    menuEditor->showNormal();
    bringAppAndWindowToFront(menuEditor);
}

void CoreApplicationManager::showMacroEditorWindow()
{
    updateDockIconVisibility(true);
    if (!macroEditor)
        macroEditor = EditorWindows::get()->createMacroEditorWindow([this] { updateDockIconVisibility(false); });
    if (!macroEditor)
        return;
    macroEditor->showNormal();
    bringAppAndWindowToFront(macroEditor);
}

bool CoreApplicationManager::menuEditorIsVisible() const
{
    return menuEditor && menuEditor->isVisible();
}

bool CoreApplicationManager::macroEditorIsVisible() const
{
    return macroEditor && macroEditor->isVisible();
}

bool CoreApplicationManager::documentationWindowIsVisible() const
{
    return documentationWindow && documentationWindow->isVisible();
}

QWidget *CoreApplicationManager::activeWindowOrModalWidget() const
{
    // A modal widget goes first because it blocks the other windows. Otherwise only the macro,
    // menu and hotkey editors qualify; an active window of another kind gives null.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    QWidget *active = QApplication::activeWindow();
    if (!active)
        return nullptr;
    if (active == macroEditor || active == menuEditor || EditorWindows::get()->isHotkeyEditorWindow(active))
        return active;
    return nullptr;
}

QList<QRect> CoreApplicationManager::windowsThatStayAboveDialogs() const
{
    QList<QRect> menus;
    for (const QMenuWindow *window : getVisibleMenuWindows())
        menus.append(window->frameGeometry());
    return menus;
}

void CoreApplicationManager::bringApplicationToFront()
{
    bringAppToFront();
}

QString CoreApplicationManager::applicationsFolder() const
{
    return getApplicationsFolder();
}

// ---- Neighbours not built yet ----

void CoreApplicationManager::connectDriver()
{
    TactrelManager::get()->connect();
}

void CoreApplicationManager::disconnectDriver()
{
    TactrelManager::get()->disconnect();
}

void CoreApplicationManager::createMagnifierWindow()
{
    // Created without a parent, so `deinitializeApplication()` has to delete it.
    if (!magnifierWindow)
        magnifierWindow = new QMagnifierWindow;
}

// The hotkey conflict warnings join here.

void CoreApplicationManager::displayHotkeyConflictsInProject(const NWProjectSharedPtr &project)
{
    HotkeyActionManager::displayHotkeyConflictsInProject(project, openProjects(),
                                                         QStringLiteral("dontShowConflictingHotKeyWarningWhenOpening"));
}

void CoreApplicationManager::displayHotkeyConflictsInProjects()
{
    HotkeyActionManager::displayHotkeyConflictsInProjects(openProjects(),
                                                          QStringLiteral("dontShowConflictingHotKeyWarningWhenOpening"));
}

// The leading `::` in the body selects the platform's free function of the same name; without it
// the method would call itself without end.
void CoreApplicationManager::platformInitializeAfterBecomingBackgroundOnly()
{
    ::platformInitializeAfterBecomingBackgroundOnly();
}

void CoreApplicationManager::setHidingMenusEnabled(bool enabled)
{
    platformSpecificSetHidingMenusEnabled(enabled);
}

void CoreApplicationManager::connectEventMonitor()
{
    // The monitor's thread sees the shown menus through copies of their
    // bounds; a click outside all of them closes the non-persistent ones.
    setMenuAreaSource(
        [this] {
            QList<MenuArea> areas;
            for (QMenuWindow *window : getVisibleMenuWindows()) {
                std::shared_ptr<const QMenuWindowBounds> bounds = window->boundingArea();
                // The test holds its own share of the bounds and does not touch the window, so it
                // stays valid after the window is gone. Null bounds contain no point.
                areas.append({QPointer<QObject>(window),
                              [bounds](const QPoint &point) { return bounds && bounds->contains(point); }});
            }
            return areas;
        },
        [this] { closeNonPersistentMenus(); });
}

void CoreApplicationManager::showProjectInfoWindow(const NWProjectSharedPtr &project)
{
    // Nothing happens when there is no info window for the project.
    if (QtProjectInfoWindow *window = QtProjectInfoWindow::infoWindowForProject(project.data()))
        window->bringToFront();
}

bool CoreApplicationManager::projectInfoWindowsModified(const NWProjectSharedPtr &project) const
{
    // A null project asks about the edit windows of all projects.
    if (!project)
        return QtProjectInfoWindow::anyModifiedEditWindows();
    return QtProjectInfoWindow::anyModifiedEditWindowsForProject(project.data());
}
