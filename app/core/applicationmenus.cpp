// The menus of every menu bar (File, Edit, Windows, Help), the project
// entries they share with the menu-bar icon, and the auxiliary windows.

#include "coreapplicationmanager.h"

#include "editorwindows.h"
#include "nwfilesystemactiondirectory.h"
#include "nwproject.h"
#include "periphery.h"
#include "platform.h"
#include "platformstartup.h"
#include "qpreferenceswindow.h"
#include "qrecentprojectsmenuaction.h"
#include "qtaboutwindow.h"
#include "qtlogwindow.h"
#include "uiutilities.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace {

// Menu entries hold their project weakly, so an entry left in a menu does not keep a closed
// project alive. A null action, or one without such data, gives a null pointer.
NWProjectWeakPtr projectOfAction(const QAction *action)
{
    return action ? action->data().value<NWProjectWeakPtr>() : NWProjectWeakPtr();
}

// An empty sequence leaves the entry without a shortcut. This matters where the same entry exists
// in several menus, because Qt treats a shortcut shared by active actions as ambiguous and
// triggers none of them.
QKeySequence shortcutUnless(CoreApplicationManager::CreateMenuOptions options, const char *text)
{
    if (options.testFlag(CoreApplicationManager::NoShortcut))
        return QKeySequence();
    return QKeySequence(QLatin1String(text));
}

} // namespace

QUrl CoreApplicationManager::onlineDocumentationUrl()
{
    return QUrl(QStringLiteral("https://support.nordwell.com/Documentation/"));
}

QUrl CoreApplicationManager::supportUrl()
{
    return QUrl(QStringLiteral("https://www.quintaro.com/support"));
}

// Each output pointer may be null when the caller has no use for that menu or action. The menus
// are children of the menu bar and are deleted with it, so callers must not delete them or keep
// the pointers longer than the bar.
void CoreApplicationManager::createCommonMenus(QMenuBar *menuBar, QAction **undo, QAction **redo, QAction **cut,
                                               QAction **copy, QAction **paste, QAction **clear,
                                               QAction **quitAction, QAction **preferences, QMenu **fileMenu,
                                               QMenu **editMenu, QMenu **windowsMenu, QMenu **helpMenu)
{
    QMenu *file = createCommonFileMenu(menuBar, quitAction);
    QMenu *edit = createCommonEditMenu(menuBar, undo, redo, cut, copy, paste, clear, preferences);
    QMenu *windows = createCommonWindowsMenu(menuBar);
    QMenu *help = createCommonHelpMenu(menuBar);
    // The helpers only build the menus; this loop puts them into the bar, and its order is the
    // order the user sees.
    for (QMenu *menu : {file, edit, windows, help})
        menuBar->addAction(menu->menuAction());
    if (fileMenu)
        *fileMenu = file;
    if (editMenu)
        *editMenu = edit;
    if (windowsMenu)
        *windowsMenu = windows;
    if (helpMenu)
        *helpMenu = help;
}

QMenu *CoreApplicationManager::createCommonFileMenu(QMenuBar *menuBar, QAction **quitAction)
{
    auto *menu = new QMenu(tr("File"), menuBar);
    menu->addAction(tr("New Project..."), this, &CoreApplicationManager::newProjectDialog,
                    QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    menu->addAction(tr("Open Project..."), this, &CoreApplicationManager::openProjectDialog,
                    QKeySequence(QStringLiteral("Ctrl+O")));
    menu->addAction(new QRecentProjectsMenuAction(tr("Recent Projects"), menu));
    // This entry and the project entries below connect themselves to the manager's signals, so
    // nothing here has to refresh them later.
    createSetActiveProjectMenu(menu);
    createProjectInfoMenu(menu);
    menu->addSeparator();
    createCloseProjectMenu(menu, {});
    createCloseAllProjectsMenu(menu);
    menu->addSeparator();
    createSaveProjectMenu(menu, {});
    createSaveAllProjectsMenu(menu, {});
    menu->addSeparator();
    createExportProjectMenu(menu);
    menu->addSeparator();
    auto *quitEntry = new QAction(tr("Quit Quintaro"), menu);
    quitEntry->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    // The role lets macOS move the entry into the application menu, whatever its text says.
    quitEntry->setMenuRole(QAction::QuitRole);
    connect(quitEntry, &QAction::triggered, this, [this] { quit(false); });
    menu->addAction(quitEntry);
    if (quitAction)
        *quitAction = quitEntry;
    return menu;
}

QMenu *CoreApplicationManager::createCommonEditMenu(QMenuBar *menuBar, QAction **undo, QAction **redo, QAction **cut,
                                                    QAction **copy, QAction **paste, QAction **clear,
                                                    QAction **preferences)
{
    auto *menu = new QMenu(tr("Edit"), menuBar);
    QAction *undoEntry =
        createActionWithTitleAndShortcut(tr("Undo"), QKeySequence(QStringLiteral("Ctrl+Z")), menu);
    QAction *redoEntry =
        createActionWithTitleAndShortcut(tr("Redo"), QKeySequence(QStringLiteral("Ctrl+Shift+Z")), menu);
    menu->addAction(undoEntry);
    menu->addAction(redoEntry);
    menu->addSeparator();
    // Provisional texts keep the platform from giving these entries its own
    // meaning; the real texts follow on the next pass of the event loop.
    QAction *cutEntry = createActionWithTitleAndShortcut(QStringLiteral("$Cut"), QKeySequence::Cut, menu);
    QAction *copyEntry = createActionWithTitleAndShortcut(QStringLiteral("$Copy"), QKeySequence::Copy, menu);
    QAction *pasteEntry = createActionWithTitleAndShortcut(QStringLiteral("$Paste"), QKeySequence::Paste, menu);
    auto *clearEntry = new QAction(QStringLiteral("$Clear"), menu);
    for (QAction *entry : {cutEntry, copyEntry, pasteEntry, clearEntry})
        menu->addAction(entry);
    menu->addSeparator();
    QAction *preferencesEntry = menu->addAction(tr("Preferences..."), this,
                                                &CoreApplicationManager::showPreferencesWindow,
                                                QKeySequence(QStringLiteral("Ctrl+,")));
    preferencesEntry->setMenuRole(QAction::PreferencesRole);
    // Undo to Clear start disabled.
    const QList<QAction *> entries = menu->actions();
    // Separators count as actions: Undo and Redo are 0 and 1, the separator is 2, and Cut to Clear
    // are 3 to 6. Adding an entry ahead of Clear means raising the limit of 7, or Clear stays
    // enabled.
    for (int i = 0; i < 7 && i < entries.size(); ++i)
        entries.at(i)->setEnabled(false);
    // Bound to the menu: a menu destroyed before the next pass takes its
    // entries and this call with it.
    QTimer::singleShot(0, menu, [cutEntry, copyEntry, pasteEntry, clearEntry] {
        cutEntry->setText(tr("Cut"));
        copyEntry->setText(tr("Copy"));
        pasteEntry->setText(tr("Paste"));
        clearEntry->setText(tr("Clear"));
    });
    // Pairs each output pointer with its action so that one loop can do the null checks.
    const std::pair<QAction **, QAction *> outs[] = {{undo, undoEntry},   {redo, redoEntry},
                                                     {cut, cutEntry},     {copy, copyEntry},
                                                     {paste, pasteEntry}, {clear, clearEntry},
                                                     {preferences, preferencesEntry}};
    for (const auto &out : outs) {
        if (out.first)
            *out.first = out.second;
    }
    return menu;
}

QMenu *CoreApplicationManager::createCommonWindowsMenu(QMenuBar *menuBar)
{
    auto *menu = new QMenu(tr("Windows"), menuBar);
    menu->addAction(tr("&Menu Editor"), this, &CoreApplicationManager::showMenuEditorWindow,
                    QKeySequence(QStringLiteral("Ctrl+Shift+M")));
    menu->addAction(tr("M&acro Editor"), this, &CoreApplicationManager::showMacroEditorWindow,
                    QKeySequence(QStringLiteral("Ctrl+Shift+A")));
    menu->addAction(tr("&Hotkey Editor"), this, [] { EditorWindows::get()->showHotkeyEditor(); },
                    QKeySequence(QStringLiteral("Ctrl+Shift+H")));
    // The tray icon's Menus menu and log window.
    QAction *separator = menu->addSeparator();
    auto *menus = new QMenu(tr("Men&us"), menu);
    menuBarMenusMenus.append(menus);
    // Filled at once, so the new menu has its entries before it is first opened.
    rebuildMenusMenu(menus);
    QAction *menusEntry = menu->addMenu(menus);
    QAction *log = menu->addAction(tr("&Log Window"), this, &CoreApplicationManager::openLogWindow);
    // The separator is listed with the two entries it sets off, so that it does not stay behind
    // alone at the end of the menu.
    showWhileNoTrayIcon(menu, {separator, menusEntry, log});
    return menu;
}

QMenu *CoreApplicationManager::createCommonHelpMenu(QMenuBar *menuBar)
{
    auto *menu = new QMenu(QStringLiteral("Help"), menuBar);
    auto *about = new QAction(tr("About Quintaro..."), menu);
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, &CoreApplicationManager::showAboutWindow);
    menu->addAction(about);
    menu->addSeparator();
    menu->addAction(tr("&Help System..."), this, &CoreApplicationManager::showDocumentationWindow);
    menu->addAction(tr("Online &Documentation..."), this, &CoreApplicationManager::openOnlineDocumentation);
    menu->addAction(tr("&Support..."), this, &CoreApplicationManager::openSupportWebpage);
    menu->addSeparator();
    menu->addAction(tr("Change History"), this, &CoreApplicationManager::showChangeHistoryWindow);
    // The tray icon's update check.
    QAction *updates = menu->addAction(tr("Check For Updates..."), this, &CoreApplicationManager::checkForUpdates);
    showWhileNoTrayIcon(menu, {updates});
    return menu;
}

// ---- Project entries ----

QAction *CoreApplicationManager::createSetActiveProjectMenu(QMenu *menu)
{
    QAction *entry = menu->addAction(tr("Set Active Project"));
    // An action does not own its submenu: the menu does.
    entry->setMenu(new QMenu(menu));
    // Passing the entry as the context object ends the connection when the entry is deleted, so
    // the lambda cannot run with a dangling pointer. The other project entries rely on the same
    // arrangement.
    connect(this, &ApplicationManager::projectsChanged, entry, [this, entry] { updateSetActiveProjectMenu(entry); });
    // The signal reports only later changes, so the first filling has to be done by hand.
    updateSetActiveProjectMenu(entry);
    return entry;
}

void CoreApplicationManager::updateSetActiveProjectMenu(QAction *entry)
{
    QMenu *submenu = entry->menu();
    // Covers an entry that has lost its submenu. The entry's parent is the menu it was added to,
    // which then owns the replacement.
    if (!submenu) {
        submenu = new QMenu(qobject_cast<QWidget *>(entry->parent()));
        entry->setMenu(submenu);
    }
    // Deletes the old project entries too, because the submenu owns them, and their connections go
    // with them.
    submenu->clear();
    const QList<NWProjectSharedPtr> projects = sortedProjects();
    if (projects.isEmpty()) {
        addItalicizedDisabledAction(submenu, tr("No open projects"));
        return;
    }
    const NWProjectSharedPtr active = activeProject();
    int position = 0;
    for (const NWProjectSharedPtr &project : projects) {
        ++position;
        QAction *projectEntry = submenu->addAction(project->name());
        // Only the first nine projects get a shortcut, Ctrl+1 to Ctrl+9; a tenth would need two
        // digits, which is not a single key.
        if (position <= 9)
            projectEntry->setShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(position)));
        projectEntry->setData(QVariant::fromValue(project.toWeakRef()));
        connect(projectEntry, &QAction::triggered, this, &CoreApplicationManager::onSetActiveProjectMenuPicked);
        // Only the active project's entry carries a check mark. The order of the two calls
        // matters, since only a checkable action can be checked.
        if (project == active) {
            projectEntry->setCheckable(true);
            projectEntry->setChecked(true);
        }
    }
}

void CoreApplicationManager::onSetActiveProjectMenuPicked()
{
    // The picked entry is known only through sender(), so this works as a slot alone; called
    // directly, it finds no action and does nothing.
    const auto *action = qobject_cast<QAction *>(sender());
    if (!action || !action->data().isValid())
        return;
    // The project may have been closed since the menu was built; the weak pointer then yields null
    // and the active project stays as it is.
    if (NWProjectSharedPtr project = projectOfAction(action).toStrongRef())
        setActiveProject(project);
}

QAction *CoreApplicationManager::createCloseProjectMenu(QMenu *menu, CreateMenuOptions options)
{
    QAction *entry = menu->addAction(tr("Close Project"));
    entry->setShortcut(shortcutUnless(options, "Ctrl+Alt+W"));
    connect(entry, &QAction::triggered, this, &CoreApplicationManager::onCloseProjectMenuPicked);
    connect(this, &ApplicationManager::projectsChanged, entry, [this, entry] { updateCloseProjectMenu(entry); });
    updateCloseProjectMenu(entry);
    return entry;
}

void CoreApplicationManager::updateCloseProjectMenu(QAction *entry)
{
    const NWProjectSharedPtr active = activeProject();
    // A built-in project cannot be closed from here. Clearing the data as well as disabling the
    // entry means that the handler finds nothing to close even if it is triggered.
    if (!active || active->isBuiltInProject()) {
        entry->setText(tr("Close Project"));
        entry->setEnabled(false);
        entry->setData(QVariant());
        return;
    }
    entry->setText(tr("Close Project \"%1\"").arg(active->name()));
    entry->setEnabled(true);
    // The entry remembers the project its text names, so a click closes that one and does not look
    // up the active project again.
    entry->setData(QVariant::fromValue(active.toWeakRef()));
}

void CoreApplicationManager::onCloseProjectMenuPicked()
{
    const auto *action = qobject_cast<QAction *>(sender());
    if (!action || !action->data().isValid())
        return;
    // Closing a single project leaves the question about unsaved changes to closeProject, unlike
    // closing all of them, where it is asked beforehand.
    closeProject(projectOfAction(action), QueryUserToSaveChanges);
}

QAction *CoreApplicationManager::createCloseAllProjectsMenu(QMenu *menu)
{
    QAction *entry = menu->addAction(tr("Close All Projects"));
    connect(entry, &QAction::triggered, this, &CoreApplicationManager::onCloseAllProjectsMenuPicked);
    connect(this, &ApplicationManager::projectsChanged, entry, [this, entry] { updateCloseAllProjectsMenu(entry); });
    updateCloseAllProjectsMenu(entry);
    return entry;
}

void CoreApplicationManager::updateCloseAllProjectsMenu(QAction *entry)
{
    entry->setEnabled(!openProjects().isEmpty());
}

void CoreApplicationManager::onCloseAllProjectsMenuPicked()
{
    // One question covers all unsaved projects, and it comes before anything is closed, so a
    // refusal leaves every project open.
    const QList<NWProjectSharedPtr> unsaved = sortedOpenProjectsWithUnsavedChanges();
    if (!unsaved.isEmpty()) {
        QString question;
        // A single project is named within the sentence; several are listed one per line, so "A"
        // and "B" appear as two lines between the two sentences.
        if (unsaved.size() == 1) {
            question = tr("Save changes to the project \"%1\" before closing?").arg(unsaved.constFirst()->name());
        } else {
            QStringList names;
            for (const NWProjectSharedPtr &project : unsaved)
                names.append(project->name());
            question = tr("The follow projects have unsaved changes:\n\n%1\n\nSave their changes before closing?")
                           .arg(names.join(QLatin1Char('\n')));
        }
        if (!queryUserToSaveChangesToAllProjects(question, false))
            return;
    }
    for (const NWProjectSharedPtr &project : openProjects()) {
        // Built-in projects stay open. The empty options leave out the question about saving,
        // which was already dealt with above.
        if (!project->isBuiltInProject())
            closeProject(project.toWeakRef(), {});
    }
}

QAction *CoreApplicationManager::createSaveProjectMenu(QMenu *menu, CreateMenuOptions options)
{
    QAction *entry = menu->addAction(tr("Save Project"));
    entry->setShortcut(shortcutUnless(options, "Ctrl+S"));
    connect(entry, &QAction::triggered, this, &CoreApplicationManager::saveActiveProject);
    const auto update = [this, entry] { updateSaveProjectMenu(entry); };
    connect(this, &ApplicationManager::projectsChanged, entry, update);
    // Both signals are needed: the text follows the active project, while the enabled state also
    // changes whenever that project is edited or saved.
    connect(this, &ApplicationManager::unsavedChangesStateChanged, entry, update);
    update();
    return entry;
}

void CoreApplicationManager::updateSaveProjectMenu(QAction *entry)
{
    const NWProjectSharedPtr active = activeProject();
    if (!active) {
        entry->setText(tr("Save Project"));
        entry->setEnabled(false);
        return;
    }
    // With nothing to save, the entry still names the project but is greyed out.
    entry->setEnabled(hasUnsavedChangesForProject(active));
    entry->setText(tr("Save Project \"%1\"").arg(active->name()));
}

QAction *CoreApplicationManager::createSaveAllProjectsMenu(QMenu *menu, CreateMenuOptions options)
{
    QAction *entry = menu->addAction(tr("Save All Projects"));
    entry->setShortcut(shortcutUnless(options, "Ctrl+Alt+S"));
    connect(entry, &QAction::triggered, this, &CoreApplicationManager::saveAllProjects);
    // The state depends only on whether anything is unsaved, so this one signal is enough.
    connect(this, &ApplicationManager::unsavedChangesStateChanged, entry,
            [this, entry] { updateSaveAllProjectsMenu(entry); });
    updateSaveAllProjectsMenu(entry);
    return entry;
}

void CoreApplicationManager::updateSaveAllProjectsMenu(QAction *entry)
{
    entry->setEnabled(hasUnsavedChanges());
}

QAction *CoreApplicationManager::createProjectInfoMenu(QMenu *menu)
{
    QAction *entry = menu->addAction(tr("Project Info"));
    connect(entry, &QAction::triggered, this, &CoreApplicationManager::openProjectInfo);
    entry->setEnabled(!activeProject().isNull());
    // The signal's own argument becomes the enabled state; the line above only sets the state for
    // the time before the first signal.
    connect(this, &ApplicationManager::openProjectStateChanged, entry, &QAction::setEnabled);
    return entry;
}

QAction *CoreApplicationManager::createExportProjectMenu(QMenu *menu)
{
    auto *entry = new QAction(tr("Export Project..."), menu);
    menu->addAction(entry);
    connect(entry, &QAction::triggered, this, &CoreApplicationManager::exportProject);
    // Works the state out from the active project instead of using the signal's argument, so the
    // same lambda can also set the initial state.
    const auto update = [this, entry] { entry->setEnabled(!activeProject().isNull()); };
    connect(this, &ApplicationManager::openProjectStateChanged, entry, update);
    update();
    return entry;
}

// The default menu bar, if there is one, comes first, followed by the bars of the top-level main
// windows. Main windows without a menu bar add nothing.
QList<QMenuBar *> CoreApplicationManager::allMenuBars() const
{
    QList<QMenuBar *> bars;
    if (defaultMenuBar)
        bars.append(defaultMenuBar);
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<QMainWindow *>(widget)) {
            // Asks for menuWidget() because QMainWindow::menuBar() would create an empty bar on a
            // window that has none. The cast then skips windows that use some other widget in that
            // place.
            if (window->menuWidget())
                if (auto *bar = qobject_cast<QMenuBar *>(window->menuWidget()))
                    bars.append(bar);
        }
    }
    return bars;
}

// ---- Auxiliary windows ----

void CoreApplicationManager::showWindow(QWidget *window)
{
    // A minimised window comes back as it was left.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    bringAppAndWindowToFront(window);
}

void CoreApplicationManager::showPreferencesWindow()
{
    // Created on first use and kept in the member, so later calls bring the same window back. The
    // about, change history and log windows work the same way.
    if (!preferencesWindow)
        preferencesWindow = new QPreferencesWindow(nullptr);
    showWindow(preferencesWindow);
}

void CoreApplicationManager::showAboutWindow()
{
    if (!aboutWindow)
        aboutWindow = new QtAboutWindow(nullptr);
    showWindow(aboutWindow);
}

void CoreApplicationManager::showChangeHistoryWindow()
{
    if (!changeHistoryWindow)
        changeHistoryWindow = new QtChangeHistoryWindow(nullptr);
    showWindow(changeHistoryWindow);
}

void CoreApplicationManager::openLogWindow()
{
    if (!logWindow)
        logWindow = new QtLogWindow(nullptr);
    showWindow(logWindow);
}

void CoreApplicationManager::showDocumentationWindow()
{
    // Empty names mean no particular place: a new browser opens on its start page and an open one
    // stays where it is.
    showDocumentationWindowAtPage(QString(), QString());
}

void CoreApplicationManager::showDocumentationWindowAtPage(const QString &page, const QString &anchor)
{
    // Without the installed help pages the online ones stand in.
    const QString folder = NWFilesystemActionDirectory::documentationFolderPath();
    // Tests for the index page and not just the folder, so an empty or partly removed folder also
    // leads to the online pages.
    if (!QFileInfo(QDir(folder).filePath(QStringLiteral("index.html"))).isFile()) {
        qDebug() << "The help pages are not installed in" << folder << "- opening the online documentation";
        openOnlineDocumentation();
        return;
    }
    // The closed handler below makes the opposite call.
    updateDockIconVisibility(true);
    auto *browser = qobject_cast<QtDocumentationBrowser *>(documentationWindow.data());
    // Null both when no browser is open and when the stored window is of another type; either way
    // a new one is created.
    if (!browser) {
        browser = new QtDocumentationBrowser(folder);
        documentationWindow = browser;
        connect(browser, &QtDocumentationBrowser::closed, this, [this, browser] {
            updateDockIconVisibility(false);
            // Deletion is put off to the event loop because the browser is still sending the
            // signal that led here.
            browser->deleteLater();
            // Forgets the browser at once, since it lives on until the deferred deletion and a
            // request in between would otherwise show a window about to vanish. The comparison
            // protects a newer browser that may have taken its place.
            if (documentationWindow == browser)
                documentationWindow.clear();
        });
    }
    // Both names are needed to move; a page without an anchor is ignored.
    if (!page.isEmpty() && !anchor.isEmpty())
        browser->goToAnchor(page, anchor);
    // Unlike showWindow, this also takes the window out of the maximised state, not only the
    // minimised one.
    browser->showNormal();
    bringAppAndWindowToFront(browser);
}

void CoreApplicationManager::openOnlineDocumentation()
{
    ::openWebPage(onlineDocumentationUrl());
}

void CoreApplicationManager::openSupportWebpage()
{
    ::openWebPage(supportUrl());
}

// The leading :: selects the global function; without it the method would call itself without end.
void CoreApplicationManager::checkForUpdates()
{
    ::checkForUpdates();
}
