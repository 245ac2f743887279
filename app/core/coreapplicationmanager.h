#pragma once

#include "applicationmanager.h"
#include "editorwindows.h"
#include "periphery.h"

#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

struct BackgroundMIDIStart;
class NWAbstractLibraryItem;
class NWMacroAction;
class NWProjectIdentifier;
class NWQuintaroEntity;
class QMenu;
class QMenuBar;
class QMenuWindow;
class QSocketNotifier;
class QTimer;
class QAction;

// The running application's manager: start-up and teardown, the orderly
// quit on terminating signals, the open projects with their questions, the
// editor windows, the macro libraries and the menu windows. It derives from
// the ApplicationManager that every folder reaches and installs itself there
// while it lives. One exists per run; main creates it.
class CoreApplicationManager : public ApplicationManager
{
    Q_OBJECT
public:
    CoreApplicationManager();
    ~CoreApplicationManager() override;

    // The live manager (created on first use when none lives).
    static CoreApplicationManager *get();

    bool isInitialized() const { return initialized; }
    bool isQuitting() const override;
    // True from the start of initialisation until the projects of the last
    // run have been reopened.
    bool isOpeningProjectsAtLaunch() const { return openingProjectsAtLaunch; }

    // ---- Start and end ----

    bool eventFilter(QObject *watched, QEvent *event) override;
    // The services that the first window does not need (the driver
    // connection, MIDI, the platform's deferred services) start once the
    // first window has been painted, or a while after start-up when no
    // window shows; MIDI also starts when a send needs it. True once they
    // were started.
    bool servicesAfterFirstWindowStarted() const { return servicesStarted; }
    // When no window shows, how long after the start of initialisation the
    // services start: after the start-up timers (the first launch's menu
    // editor at 350 ms, the Dock icon decision at 300 ms).
    static constexpr int servicesWithoutWindowMs = 1000;
    void handleFileOpenEvent(const QString &path);
    // Opens a file handed over by the desktop by its suffix (a project opens
    // and becomes active; menu, button and macro files are offered for
    // import in their editor); `done` gets the outcome once it is handled,
    // questions and all.
    using FileOpened = std::function<void(const FileOpenOutcome &outcome)>;
    void openFile(const QString &path, const FileOpened &done);
    // The desktop's launcher entry, started while the program runs: without
    // files it is the reopen of the application (the macro editor shows),
    // with files each is opened as openFile does, one after the other and
    // after those of earlier requests; `done` gets the outcome of each, in
    // their order, once the last is handled.
    using LauncherFilesOpened = std::function<void(const QList<FileOpenOutcome> &outcomes)>;
    void handleLauncherRequest(const QStringList &files, const LauncherFilesOpened &done = {});
    void createUnixSignalHandlerSockets();
    static void unixTerminatingSignalHandler(int signal);
    bool anyOpenWindows() const;

    // ---- Projects: opening and creating ----

    NWProjectSharedPtr openProject(const QString &path, bool setActive) override;
    NWProjectSharedPtr openProject(const QString &path, bool setActive, QString *whyNot) override;
    NWProjectSharedPtr openProjectWithoutBecomingActive(const QString &path, QString *whyNot = nullptr);
    // Where a file with trailer lines comes from, as far as its trailers
    // tell: this computer or a trusted source, a damaged file or one
    // changed elsewhere (its checksum does not match), or another computer.
    enum FileSource { TrustedSource, UnknownSource, ForeignSource };
    static FileSource fileSource(const QString &sourceHash, bool checksumValid);
    // A macro or nested-macros file read to be used, by the command line as
    // by the macro editor: NoError with its bytes, its source hash and
    // whether its checksum matches when its trailer lines end whole. Only
    // single macros come without trailer lines (the global library writes
    // them so, saying instead how many actions they hold). A file whose
    // trailer lines are cut short gives InvalidData with `reason` set, and
    // nothing of it may be used; one that cannot be read gives its error.
    // Any thread.
    static NWDataError readWholeMacroFile(const QString &path, QByteArray &bytes, QString &sourceHash,
                                          bool &checksumValid, QString &reason);
    // Reads a macro file's bytes into its entity (a macro, or the folder of
    // a nested-macros file). Bytes that no matching checksum vouches for
    // must read whole, and those without trailer lines must end in the line
    // that says how many actions they hold, else InvalidFormat with `reason`
    // set: that they are damaged, or that they cannot be checked to be whole
    // (without that line). Any thread.
    static NWDataError loadMacroFileBytes(const QByteArray &bytes, bool checksumValid, NWQuintaroEntity *entity,
                                          QString &reason);
    // Why a file operation failed, as the general file-error box says it
    // after the path, on one line.
    static QString generalFileErrorReason(NWDataError error);
    // A box's text on one line: its line breaks and runs of blanks become
    // one space. Other spaces (a locale's group separator, a no-break
    // space) stay as the text writes them.
    static QString inOneLine(const QString &text);
    // Asks the user about a file of an unknown or foreign source; true at
    // once for a trusted one.
    bool queryUserForLoadWithSourceHashAndChecksumResult(const QString &sourceHash, bool checksumValid,
                                                         const QString &name, const QString &kind);
    NWProjectSharedPtr setupNewProject(NWProject *project);
    void setActiveProject(NWProjectSharedPtr project);
    NWProjectSharedPtr projectWithPath(const QString &path) const;

    // ---- Saving and closing ----

    bool hasUnsavedChangesForProject(const NWProjectSharedPtr &project) const;
    bool hasUnsavedChanges() const;
    bool closeProject(NWProjectWeakPtr project, CloseProjectOptions options) override;
    bool queryUserToSaveChangesToProject(const QString &title, const NWProjectSharedPtr &project,
                                         bool disallowCancel);
    bool queryUserToSaveChangesToAllProjects(const QString &title, bool disallowCancel);
    QList<NWProjectSharedPtr> sortedProjects() const;
    QList<NWProjectSharedPtr> sortedOpenProjectsWithUnsavedChanges() const;

    // ---- Launch reopening and look-ups ----

    void openProjectsAndSetLastToActive(const QStringList &paths);
    QStringList getBuiltInProjects() const;
    bool hasBuiltInProjects() const;
    NWProjectSharedPtr projectForPartialOrFullPath(const QString &text) const;
    NWProjectSharedPtr projectForProjectIdentifier(const NWProjectIdentifier *identifier,
                                                   NWProjectSharedPtr baseProject,
                                                   QList<NWProjectSharedPtr> &candidates) const;

    // ---- Macro libraries, menu windows and editor navigation ----

    NWAbstractLibraryItem *libraryItemAtPath(const QStringList &path, const NWProjectSharedPtr &project,
                                             bool logging) const;
    NWMacroAction *macroActionAtPath(const QStringList &path, const NWProjectSharedPtr &project, bool logging) const;
    using MenuFactory = std::function<QMenu *(QWidget *parent)>;
    using ActionCallback = std::function<void(QAction *)>;
    void createMacroActionMenu(QMenu *menu, QObject *receiver, const char *member, const ActionCallback &callback,
                               const MenuFactory &factory);
    void createMacroActionMenu(QMenu *menu, QObject *receiver, const char *member, const MenuFactory &factory);
    void createMacroActionMenu(QMenu *menu, const ActionCallback &callback, const MenuFactory &factory);
    // The same with `project`'s macros as the project's (the other forms
    // list the active project's).
    void createMacroActionMenu(QMenu *menu, const NWProjectSharedPtr &project, const ActionCallback &callback,
                               const MenuFactory &factory);
    QString getActiveProjectRoot() const override;
    QList<QMenuWindow *> getVisibleMenuWindows() const;
    QList<QMenuWindow *> getMenuWindows() const;
    QList<NWProject *> openProjectsList() const;
    bool anyOpenMenuWindows() const;
    bool menuEditorIsVisible() const;
    bool macroEditorIsVisible() const;
    bool documentationWindowIsVisible() const;
    QWidget *getMagnifierWindow() const override { return magnifierWindow; }
    QWidget *menuEditorWindow() const { return menuEditor; }
    QWidget *macroEditorWindow() const { return macroEditor; }
    QWidget *activeWindowOrModalWidget() const override;
    // The open menus, which stay above every other window.
    QList<QRect> windowsThatStayAboveDialogs() const override;
    void bringApplicationToFront() override;
    // The menu-bar (tray) icon; its menu is set with setContextMenu.
    QtFixedSystemTrayIcon *systemTrayIcon() const { return trayIcon; }
    // The program's own icon in the sizes of the icon theme: the windows'
    // icon and the tray icon.
    static QIcon programIcon();
    // Whether the tray icon is on screen: switched on and a tray shows it.
    // While it is not, the editors' menu bars carry its menu's commands.
    bool trayIconShows() const;

    // ---- Application menus ----

    enum CreateMenuOption {
        NoShortcut = 1,
    };
    Q_DECLARE_FLAGS(CreateMenuOptions, CreateMenuOption)

    // Builds File, Edit, Windows and Help into `menuBar`; every out-pointer
    // that is not null receives its action or menu.
    void createCommonMenus(QMenuBar *menuBar, QAction **undo = nullptr, QAction **redo = nullptr,
                           QAction **cut = nullptr, QAction **copy = nullptr, QAction **paste = nullptr,
                           QAction **clear = nullptr, QAction **quitAction = nullptr,
                           QAction **preferences = nullptr, QMenu **fileMenu = nullptr, QMenu **editMenu = nullptr,
                           QMenu **windowsMenu = nullptr, QMenu **helpMenu = nullptr) override;
    QMenu *createCommonFileMenu(QMenuBar *menuBar, QAction **quitAction);
    QMenu *createCommonEditMenu(QMenuBar *menuBar, QAction **undo, QAction **redo, QAction **cut, QAction **copy,
                                QAction **paste, QAction **clear, QAction **preferences);
    QMenu *createCommonWindowsMenu(QMenuBar *menuBar);
    QMenu *createCommonHelpMenu(QMenuBar *menuBar);
    QAction *createSetActiveProjectMenu(QMenu *menu);
    void updateSetActiveProjectMenu(QAction *entry);
    QAction *createCloseProjectMenu(QMenu *menu, CreateMenuOptions options);
    void updateCloseProjectMenu(QAction *entry);
    QAction *createCloseAllProjectsMenu(QMenu *menu);
    void updateCloseAllProjectsMenu(QAction *entry);
    QAction *createSaveProjectMenu(QMenu *menu, CreateMenuOptions options);
    void updateSaveProjectMenu(QAction *entry);
    QAction *createSaveAllProjectsMenu(QMenu *menu, CreateMenuOptions options);
    void updateSaveAllProjectsMenu(QAction *entry);
    QAction *createProjectInfoMenu(QMenu *menu);
    QAction *createExportProjectMenu(QMenu *menu);
    // The default menu bar, then the menu bar of every top-level main window.
    QList<QMenuBar *> allMenuBars() const;

    // ---- Global menu items and the menu-bar icon ----

    QMenu *dockMenusMenu() const { return dockMenus; }
    QMenu *iconMenusMenu() const { return iconMenus; }
    QMenu *dockMenu() const { return dockMenuPointer; }
    QWidget *preferencesWindowIfCreated() const { return preferencesWindow; }
    QWidget *aboutWindowIfCreated() const { return aboutWindow; }
    QWidget *changeHistoryWindowIfCreated() const { return changeHistoryWindow; }
    QWidget *logWindowIfCreated() const { return logWindow; }
    QWidget *documentationWindowIfCreated() const { return documentationWindow; }

    // The addresses the Help menu opens.
    static QUrl onlineDocumentationUrl();
    static QUrl supportUrl();

public slots:
    bool initializeApplication();
    void mainEventLoopStarted();
    void quit(bool force = false);
    void deinitializeApplication();
    void updateDockIconVisibility(bool aboutToOpenWindow = false);
    void performInitializeAfterUpdatingDockIconVisibility();
    void showMenuEditorWindow();
    void showMacroEditorWindow();
    void handleTerminatingUnixSignal();
    void dismissBoxesUntilStartStepsEnd();

    void onSetActiveProjectMenuPicked();
    void onCloseProjectMenuPicked();
    void onCloseAllProjectsMenuPicked();
    void showPreferencesWindow();
    void showAboutWindow();
    void showChangeHistoryWindow();
    void showDocumentationWindow();
    void showDocumentationWindowAtPage(const QString &page = QString(), const QString &anchor = QString());
    void openOnlineDocumentation();
    void openSupportWebpage();
    void openLogWindow();
    void checkForUpdates();

    void createGlobalMenuItems();
    void createSystemTrayIcon();
    void updateMenusMenu();
    void updateTrayIconVisibility();
    void trayIconActivated(int reason);
    void setupMacroEditorGlobalHotkeys();
    void runMacroHotkeyTriggered();
    void runActionHotkeyTriggered();

    void newProjectDialog();
    void newProject(const QString &path);
    void openProjectDialog();
    void handleProjectsChanged();

    void saveActiveProject();
    void saveAllProjects();
    void signalUnsavedChangesStateChanged() override;
    void closeNonPersistentMenus() override;
    void exportProject();
    void openProjectInfo();
    void openProjectInfoForProject(NWProjectSharedPtr project);

    void maybeOpenProjectsAtLaunch();

    void closeAllMenus();
    void menuWindowWasOpened(bool persistent);
    void menuWindowWillClose();
    void selectMacroActionInMacroEditorWindow(const QStringList &path, NWProjectSharedPtr project) override;
    void selectActionInMacroEditorWindow(const QStringList &path, int actionIndex,
                                         NWProjectSharedPtr project) override;
    void selectMenuInMenuEditorWindow(const QString &menuName, NWProjectSharedPtr project) override;
    void selectButtonInMenuEditorWindow(const QString &menuName, int buttonIndex, NWProjectSharedPtr project) override;

signals:
    // The projects of the last run have been reopened.
    void projectsOpenedAtLaunch();

protected:
    QString applicationsFolder() const override;
    // Ends the process before the event loop runs, after the teardown.
    virtual void endProcess(int exitCode);
    // Leaves the event loop with `exitCode`.
    virtual void exitEventLoop(int exitCode);

private:
    // Asks for a project file with a dialog of `kind` (a DialogRequest kind)
    // and remembers its folder; empty when cancelled.
    QString askProjectPath(int kind, const QString &title);
    void quitBeforeEventLoop(int exitCode);
    bool installUnixSignalHandlers();
    void restoreUnixSignalHandlers();
    void processWindowUnblockedEventAndSetUpSubmenuFix();
    void fixSubmenusAfterWidgetsAreUnblocked();
    void deleteWindow(QPointer<QWidget> &window);
    // Stores the open projects to reopen at the next launch.
    void recordLastOpenedProjects();
    // Saves and reports a failure; true when the file was written.
    bool saveProjectReportingErrors(const NWProjectSharedPtr &project);
    // Asks for the project to switch to before showing an editor; false after
    // the error box when that project is no longer open.
    bool switchToProjectForNavigation(const NWProjectSharedPtr &project, const QString &title, const QString &text);

    // Neighbours that are not part of this build yet; each hook does nothing
    // until its part of the program joins here.
    void connectDriver();
    void disconnectDriver();
    void createMagnifierWindow();
    // Services after the first window.
    void scheduleServicesAfterFirstWindow();
    void noteWindowExposed(QObject *watched);
    void startServicesAfterFirstWindow();
    // Starts MIDI off the main thread; a failure is reported on it.
    void startMIDI();
    // Keeps a start from beginning, leaves one in progress, and tears MIDI
    // down.
    void stopMIDI();
    void reportMIDIFailure(const QString &error);
    void platformInitializeAfterBecomingBackgroundOnly();
    void setHidingMenusEnabled(bool enabled);
    void connectEventMonitor();
    void displayHotkeyConflictsInProject(const NWProjectSharedPtr &project);
    void displayHotkeyConflictsInProjects();
    void showProjectInfoWindow(const NWProjectSharedPtr &project);
    void rebuildMenusMenu(QMenu *menusMenu);
    // The entries of a menu bar's menu that stand in for the tray icon's
    // menu: visible only while no tray icon shows.
    void showWhileNoTrayIcon(QMenu *menu, const QList<QAction *> &entries);
    // Without a tray icon, the menu editor is the way into the program.
    void showMenuEditorWhenNoTrayIconShows();
    // The panel icon's choice: whether the program's icon shows in the Dock
    // (on Linux, the tray) now, or with the window about to open.
    bool panelIconWanted(bool aboutToOpenWindow) const;
    void showTrayIconAsWanted(bool aboutToOpenWindow);
    void showWindow(QWidget *window);
    bool projectInfoWindowsModified(const NWProjectSharedPtr &project) const;
    void openNextLauncherFile();

    bool initialized = false;
    bool platformStarted = false;
    bool eventLoopStarted = false;
    bool openingProjectsAtLaunch = false;
    bool quitQuestionShowing = false;
    bool quitWithoutSaving = false;
    QPointer<QWidget> menuEditor;
    QPointer<QWidget> macroEditor;
    QPointer<QWidget> magnifierWindow;
    QPointer<QWidget> preferencesWindow;
    QPointer<QWidget> documentationWindow;
    QPointer<QWidget> aboutWindow;
    QPointer<QWidget> changeHistoryWindow;
    QPointer<QWidget> logWindow;
    QMenu *dockMenus = nullptr;
    QMenu *iconMenus = nullptr;
    QMenu *dockMenuPointer = nullptr;
    QMenu *trayMenu = nullptr;
    QList<QPointer<QMenu>> menuBarMenusMenus;
    QPointer<QtFixedSystemTrayIcon> trayIcon;
    QString runMacroHotkeyText;
    QString runActionHotkeyText;
    QSocketNotifier *signalNotifier = nullptr;
    QElapsedTimer initializationClock;
    QMenuBar *defaultMenuBar = nullptr;
    QTimer *submenuFixTimer = nullptr;
    // Files of launcher requests waiting for the one being opened.
    QList<QPair<QString, FileOpened>> waitingLauncherFiles;
    bool openingLauncherFile = false;
    std::atomic<bool> quitting{false};
    bool signalHandlersInstalled = false;
    // Start steps under way that turn the event loop themselves (the driver
    // library's start-up); a terminating signal waits for them to end.
    int loopTurningStartSteps = 0;
    bool quitAfterStartSteps = false;
    // A quit before the main loop that could end only a loop turning inside
    // the start (a box's); the main loop, which forgets it, ends at once.
    bool quitWhenMainLoopStarts = false;
    bool servicesScheduled = false;
    bool servicesStarted = false;
    bool driverConnected = false;
    std::shared_ptr<BackgroundMIDIStart> midiStart;

    static int sigtermFd[2];
};
Q_DECLARE_OPERATORS_FOR_FLAGS(CoreApplicationManager::CreateMenuOptions)
