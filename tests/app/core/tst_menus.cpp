/*
 * Tests the core manager's application-wide surface: the menus of a menu bar, the Dock and tray
 * menus, the help browser, and the system-wide hot keys. The fixtures build on CoreFixture; a test
 * asks its manager for menus, reads or triggers the resulting actions, and checks the windows,
 * dialogs and projects that follow. The outside world is replaced by SimulatedDesktop,
 * DesktopOpener and hot-key recorders, which are installed through process-wide setters and so
 * must go in before the code that consults them and come out before they are destroyed. Some
 * effects wait for an event-loop pass or for deferred deletes, which the tests run by hand.
 */
#include "apppreferences.h"
#include "corefixture.h"
#include "desktopopener.h"
#include "editorwindows.h"
#include "globalhotkeys.h"
#include "hotkeymanager.h"
#include "qkeystrokelineedit.h"
#include "periphery.h"
#include "platform.h"
#include "qmenuwindow.h"
#include "qrecentprojectsmenuaction.h"
#include "qtaboutwindow.h"
#include "eventloopwait.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextBrowser>

#include <logcapture.h>
#include <simulateddesktopfixture.h>

namespace {

// One menu entry reduced to two strings, so that a whole menu can be compared with a literal
// table.
struct EntryRow
{
    QString text;
    QString shortcut;
};

// Flattens one level of a menu: a submenu appears as its own entry's text and is not descended
// into. A separator becomes "-" whatever text it has, and an entry without a shortcut gets an
// empty string. PortableText spells a shortcut the same on each platform, such as "Ctrl+Shift+N".
QList<EntryRow> rowsOf(const QMenu *menu)
{
    QList<EntryRow> rows;
    for (const QAction *action : menu->actions())
        rows.append({action->isSeparator() ? QStringLiteral("-") : action->text(),
                     action->shortcut().toString(QKeySequence::PortableText)});
    return rows;
}

// Uses rowsOf(), so separators show as "-" here too.
QStringList textsOf(const QMenu *menu)
{
    QStringList texts;
    for (const EntryRow &row : rowsOf(menu))
        texts.append(row.text);
    return texts;
}

// Finds the first entry whose text is the given one, or that text followed by a space. The second
// form is for entries that carry a project name: "Close Project" also finds Close Project "Alpha",
// but not "Close All Projects". Mnemonic ampersands belong to the text and must be passed along.
// Without a match the result is null, so a caller that dereferences it at once relies on the entry
// being there.
QAction *entryNamed(const QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        // The added space keeps a longer word from matching: "Save Project" must not find an entry
        // that begins with "Save Projects".
        if (action->text() == text || action->text().startsWith(text + QLatin1Char(' ')))
            return action;
    }
    return nullptr;
}

// Records what the core registers as system-wide hot keys.
class RecordingHotkeys : public GlobalHotkeys
{
public:
    // Installing from the constructor makes the recorder active for its own lifetime. The
    // destructor installs null and not the previous object, so two recorders must not overlap.
    RecordingHotkeys() { GlobalHotkeys::install(this); }
    ~RecordingHotkeys() override { GlobalHotkeys::install(nullptr); }

    // The receiver is ignored, so there is one callback for a text, and a repeated registration
    // replaces it. The log still gains a line each time, which is how a test notices a needless
    // second registration.
    bool registerHotkey(const QString &text, QObject *, const std::function<void()> &callback) override
    {
        registered.insert(text, callback);
        log.append(QStringLiteral("+") + text);
        return true;
    }
    // Logs the call even when the text was not registered, so the log shows what the core asked
    // for and not just what changed.
    void deregisterHotkey(const QString &text, QObject *) override
    {
        registered.remove(text);
        log.append(QStringLiteral("-") + text);
    }

    // Keyed by the text exactly as the core passed it; calling a value acts as a press of that
    // key.
    QMap<QString, std::function<void()>> registered;
    // The calls in order, "+" for a registration and "-" for a removal, followed by the hot key's
    // text.
    QStringList log;
};

// Gives each test a menu bar with the common menus and direct pointers to the four of them.
class ApplicationMenus : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // The eight null arguments decline the single actions (undo, redo, cut, copy, paste,
        // clear, quit and preferences, in that order); the last four arguments receive the menus.
        manager->createCommonMenus(&bar, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   &file, &edit, &windows, &help);
    }

    QMenuBar bar;
    // This pointer and the three after it are null until SetUp() has had them filled.
    QMenu *file = nullptr;
    QMenu *edit = nullptr;
    QMenu *windows = nullptr;
    QMenu *help = nullptr;
};

} // namespace

// Compares three of the menus entry by entry with literal tables. Edit is left to a test of its
// own, because its texts change after the first event-loop pass.
TEST_F(ApplicationMenus, EveryMenuBarGetsTheFourMenusWithTheirEntriesAndShortcuts)
{
    QStringList titles;
    for (QAction *action : bar.actions())
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList{"File", "Edit", "Windows", "Help"}));

    // Rows are in display order, with "-" for a separator. Submenus such as Recent Projects appear
    // here by title alone.
    const QList<EntryRow> fileRows = {
        {"New Project...", "Ctrl+Shift+N"}, {"Open Project...", "Ctrl+O"}, {"Recent Projects", ""},
        {"Set Active Project", ""},         {"Project Info", ""},           {"-", ""},
        {"Close Project", "Ctrl+Alt+W"},    {"Close All Projects", ""},     {"-", ""},
        {"Save Project", "Ctrl+S"},         {"Save All Projects", "Ctrl+Alt+S"}, {"-", ""},
        {"Export Project...", ""},          {"-", ""},                      {"Quit Quintaro", "Ctrl+Q"}};
    // The last entries of Windows and Help stand in for the tray icon's menu
    // (shown only while no tray icon shows).
    const QList<EntryRow> windowRows = {{"&Menu Editor", "Ctrl+Shift+M"},
                                        {"M&acro Editor", "Ctrl+Shift+A"},
                                        {"&Hotkey Editor", "Ctrl+Shift+H"},
                                        {"-", ""},
                                        {"Men&us", ""},   // apart from &Menu Editor
                                        {"&Log Window", ""}};
    const QList<EntryRow> helpRows = {{"About Quintaro...", ""},        {"-", ""}, {"&Help System...", ""},
                                      {"Online &Documentation...", ""}, {"&Support...", ""}, {"-", ""},
                                      {"Change History", ""},           {"Check For Updates...", ""}};
    const QList<QPair<QMenu *, QList<EntryRow>>> tables = {{file, fileRows}, {windows, windowRows},
                                                           {help, helpRows}};
    for (const auto &table : tables) {
        const QList<EntryRow> rows = rowsOf(table.first);
        // The sizes must agree before the loop, which indexes both lists by the same i; a mismatch
        // ends the test here and names the menu.
        ASSERT_EQ(rows.size(), table.second.size()) << qPrintable(table.first->title());
        for (int i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows.at(i).text, table.second.at(i).text) << i;
            EXPECT_EQ(rows.at(i).shortcut, table.second.at(i).shortcut) << qPrintable(rows.at(i).text);
        }
    }
}

namespace {

// The application menus with the help pages, when installed, in a temporary
// resource folder, and the web browser's addresses recorded.
class HelpMenu : public ApplicationMenus
{
protected:
    // Backend, resource folder and remembered page are all settled before the base class builds
    // the manager's menus, so nothing is built against the real desktop or a real set of help
    // pages.
    void SetUp() override
    {
        setPlatformBackend(&desktop);
        qputenv("QUINTARO_RESOURCE_DIR", resources.path().toUtf8());
        // The page last shown outlives the browser that showed it, so a page from an earlier test
        // would otherwise be where the next browser opens.
        QtDocumentationBrowser::resetLastDocumentationAddress();
        ApplicationMenus::SetUp();
    }
    // Undoes SetUp() in reverse: the base part is torn down while the simulated desktop and the
    // environment variable are still in place, and the backend is removed before the desktop
    // member is destroyed.
    void TearDown() override
    {
        ApplicationMenus::TearDown();
        qunsetenv("QUINTARO_RESOURCE_DIR");
        setPlatformBackend(nullptr);
    }

    // Until a test calls this, the resource folder holds no pages and the help system counts as
    // not installed. The ASSERT in the loop returns from this helper and not from the calling
    // test.
    void installHelpPages()
    {
        QDir(resources.path()).mkpath(QStringLiteral("docs"));
        for (const char *page : {"index.html", "menus.html"}) {
            QFile file(QDir(resources.path()).filePath(QStringLiteral("docs/") + QLatin1String(page)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The heading repeats the file name and the paragraph has the id "keys", so a test can
            // tell the pages apart by their text and has an anchor to jump to.
            file.write(QByteArray("<html><body><h1 id=\"top\">") + page + "</h1><p id=\"keys\">Keys</p></body></html>");
        }
    }
    // Gives what has been recorded so far without waiting; a test that expects addresses calls
    // waitForAddresses() first.
    QStringList openedAddresses() const { return browserAddresses.addresses(); }
    // Never creates the window: the result is null when there is none, and also when the window is
    // of another type.
    QtDocumentationBrowser *browser() const
    {
        return qobject_cast<QtDocumentationBrowser *>(manager->documentationWindowIfCreated());
    }

    SimulatedDesktop desktop;
    // A fresh folder for each test, removed together with the fixture.
    QTemporaryDir resources;
    DesktopOpener browserAddresses;
};

} // namespace

TEST_F(HelpMenu, TheHelpSystemOpensTheHelpBrowserWhichIsDeletedWhenItCloses)
{
    installHelpPages();
    entryNamed(help, QStringLiteral("&Help System..."))->trigger();
    // A QPointer turns null by itself when its object is deleted. The check after close() depends
    // on that, where a plain pointer would be left dangling.
    QPointer<QtDocumentationBrowser> shown = browser();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Quintaro Help System"));
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(manager->documentationWindowIsVisible());
    // Only the end of the path is compared, since the folder before it is a temporary one.
    EXPECT_TRUE(shown->view()->source().path().endsWith(QLatin1String("docs/index.html")));
    // The page was found locally, so no address went to the web browser.
    EXPECT_TRUE(openedAddresses().isEmpty());

    // A page without an anchor keeps the current page; both go there.
    manager->showDocumentationWindowAtPage(QStringLiteral("menus.html"), QString());
    // The second request reuses the open browser and does not make another.
    EXPECT_EQ(browser(), shown.data());
    EXPECT_TRUE(shown->view()->source().path().endsWith(QLatin1String("docs/index.html")));
    manager->showDocumentationWindowAtPage(QStringLiteral("menus.html"), QStringLiteral("keys"));
    EXPECT_TRUE(shown->view()->source().path().endsWith(QLatin1String("docs/menus.html")));
    EXPECT_EQ(shown->view()->source().fragment(), QStringLiteral("keys"));

    // Closed, it is deleted and forgotten; the next request makes a new one
    // at the page it was on.
    shown->close();
    // close() only schedules the deletion. Outside a running event loop a deferred delete has to
    // be sent explicitly like this, otherwise the window would still exist at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
    EXPECT_EQ(manager->documentationWindowIfCreated(), nullptr);
    EXPECT_FALSE(manager->documentationWindowIsVisible());
    manager->showDocumentationWindow();
    ASSERT_NE(browser(), nullptr);
    EXPECT_TRUE(browser()->view()->source().path().endsWith(QLatin1String("docs/menus.html")));
    // Deleted directly instead of closed, so that no deferred delete is left waiting when the
    // fixture is torn down.
    delete browser();
}

TEST_F(HelpMenu, TheHelpBrowserHasTheCommonMenusAndTheirCopyCopiesTheSelectedText)
{
    installHelpPages();
    entryNamed(help, QStringLiteral("&Help System..."))->trigger();
    QtDocumentationBrowser *shown = browser();
    ASSERT_NE(shown, nullptr);
    QStringList titles;
    for (QAction *action : shown->menuBar()->actions())
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList{"File", "Edit", "Windows", "Help"}));
    // The menu bar's actions follow the order of the titles just checked, so index 0 is File, and
    // index 1 further down is Edit.
    EXPECT_NE(entryNamed(shown->menuBar()->actions().at(0)->menu(), QStringLiteral("Quit Quintaro")), nullptr);

    // Edit's entries get their texts on the next pass of the event loop.
    QCoreApplication::processEvents();
    // Before that pass the entry reads "$Copy", and this lookup would return null.
    QAction *copy = entryNamed(shown->menuBar()->actions().at(1)->menu(), QStringLiteral("Copy"));
    ASSERT_NE(copy, nullptr);
    // The menu entry and the browser's copy action are one object, so the state of the browser's
    // selection shows in the menu directly.
    EXPECT_EQ(copy, shown->copyAction());
    // With nothing selected there is nothing to copy; selecting the text is what enables the
    // entry.
    EXPECT_FALSE(copy->isEnabled());
    shown->view()->selectAll();
    ASSERT_TRUE(copy->isEnabled());
    // Emptied first, so that any text found afterwards must come from this copy.
    QGuiApplication::clipboard()->clear();
    copy->trigger();
    const QString copied = QGuiApplication::clipboard()->text();
    // "index.html" comes from the heading and "Keys" from the paragraph, so finding both shows
    // that the selection spanned the page.
    EXPECT_TRUE(copied.contains(QStringLiteral("index.html")) && copied.contains(QStringLiteral("Keys"))) << qPrintable(copied);
}

// Three entries give three addresses: the help system falls back to the online documentation,
// which is therefore expected twice, and the support page comes once.
TEST_F(HelpMenu, WithoutInstalledPagesTheOnlineDocumentationStandsIn)
{
    entryNamed(help, QStringLiteral("&Help System..."))->trigger();
    // The fallback must not leave an empty help browser behind.
    EXPECT_EQ(manager->documentationWindowIfCreated(), nullptr);
    entryNamed(help, QStringLiteral("Online &Documentation..."))->trigger();
    entryNamed(help, QStringLiteral("&Support..."))->trigger();
    const QString online = CoreApplicationManager::onlineDocumentationUrl().toString();
    ASSERT_TRUE(browserAddresses.waitForAddresses(3));
    QStringList opened = openedAddresses();
    QStringList expected{online, online, CoreApplicationManager::supportUrl().toString()};
    // Both lists are sorted, so the order in which the openers report does not matter.
    opened.sort();
    expected.sort();
    EXPECT_EQ(opened, expected);
}

// A web page that nothing opens, from the Help menu, the About window's link
// or a link of the help pages, is reported in a box with the opener's reason,
// as Open File reports a file: once the opener has said so.
TEST_F(HelpMenu, AWebPageThatNothingOpensIsReportedWithTheOpenersReason)
{
    // The window is never shown; the test emits its label's linkActivated signal directly, as a
    // click on the link would.
    QtAboutWindow about;
    auto *link = about.findChild<QLabel *>(QStringLiteral("label_6"));
    ASSERT_NE(link, nullptr);
    const QString online = CoreApplicationManager::onlineDocumentationUrl().toString();
    const QString support = CoreApplicationManager::supportUrl().toString();
    const QString remote = QStringLiteral("https://example.org/page");
    // One way to ask for a web page: how the opener behaves, the action that asks, and the address
    // that the message must contain.
    struct Case
    {
        const char *what;
        DesktopOpener::Kind opener;
        std::function<void()> open;
        QString address;
    };
    // The order matters. The last case installs the help pages and switches the desktop's setting,
    // which would spoil the earlier help system case: with pages present it would no longer go
    // online.
    const Case cases[] = {
        {"support page, no opener", DesktopOpener::Missing,
         [&] { entryNamed(help, QStringLiteral("&Support..."))->trigger(); }, support},
        {"support page", DesktopOpener::Failing, [&] { entryNamed(help, QStringLiteral("&Support..."))->trigger(); },
         support},
        {"help system without its pages", DesktopOpener::Failing,
         [&] { entryNamed(help, QStringLiteral("&Help System..."))->trigger(); }, online},
        {"about link", DesktopOpener::Failing, [&] { emit link->linkActivated(QtAboutWindow::productWebAddress()); },
         QtAboutWindow::productWebAddress()},
        {"link of a help page", DesktopOpener::Failing,
         [&] {
             installHelpPages();
             desktop.setUsesRealSystemServices(true);
             manager->showDocumentationWindow();
             // This ASSERT leaves the lambda and not the test, so after a failure the loop below
             // still goes on to wait for a box.
             ASSERT_NE(browser(), nullptr);
             // An address on another host is not loaded in the help browser but handed to the
             // opener, whose failure is then reported like the others.
             browser()->navigate(QUrl(remote));
         },
         remote},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Made inside the loop, so its behaviour covers one case and ends with it.
        DesktopOpener opener(c.opener);
        // The recorded dialogs add up over the cases, so each case compares with the count from
        // before its own action.
        const int before = dialogs.count();
        // Capturing starts before the action, since the message about missing pages is logged
        // while the request is handled.
        LogCapture log;
        c.open();
        // The box appears once the opener has reported its failure, not during open(), so the test
        // has to wait for it.
        ASSERT_TRUE(waitUntil([&] { return dialogs.count() > before; }));
        EXPECT_EQ(dialogs.count(), before + 1);
        const DialogRequest &box = dialogs.last();
        EXPECT_EQ(box.title, QStringLiteral("Unable to open web page"));
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        // It comes when the opener gives up, while the user works elsewhere.
        EXPECT_TRUE(box.leaveKeyboard);
        // Standard error is for failures: the missing help pages are the
        // developers' concern.
        EXPECT_EQ(log.messages(QtWarningMsg).filter(QStringLiteral("help pages")), QStringList());
        // Expects 1 for the case whose name starts with "help system" and 0 for the other four.
        // Renaming that case without changing this prefix would break the check.
        EXPECT_EQ(log.messages(QtDebugMsg).filter(QStringLiteral("help pages are not installed")).size(),
                  QLatin1String(c.what).startsWith(QLatin1String("help system")) ? 1 : 0);
        EXPECT_TRUE(box.text.contains(c.address)) << qPrintable(box.text);
        // An opener that runs and fails leaves a line to quote, so the message ends with ": " and
        // that line. A missing opener leaves nothing to quote, and the message names the program
        // instead.
        if (c.opener == DesktopOpener::Failing)
            EXPECT_TRUE(box.text.endsWith(": " + DesktopOpener::failureLine())) << qPrintable(box.text);
        else
            EXPECT_TRUE(box.text.contains(QLatin1String("xdg-open"))) << qPrintable(box.text);
    }
    desktop.setUsesRealSystemServices(false);
    // The last case created this browser; it is deleted before the fixture goes.
    delete browser();
}

TEST_F(ApplicationMenus, TheEditMenuStartsDisabledAndShowsItsFinalTextsAfterOnePass)
{
    // The "$" texts are placeholders that are visible only until the event loop has run once.
    EXPECT_EQ(textsOf(edit), (QStringList{"Undo", "Redo", "-", "$Cut", "$Copy", "$Paste", "$Clear", "-",
                                          "Preferences..."}));
    QCoreApplication::processEvents();
    EXPECT_EQ(textsOf(edit), (QStringList{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Clear", "-",
                                          "Preferences..."}));
    const QList<QAction *> entries = edit->actions();
    // The loop below and the fixed indexes rely on nine entries: 0 to 6 are Undo to Clear with a
    // separator at 2, 7 is the second separator and 8 is Preferences.
    ASSERT_EQ(entries.size(), 9);
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(entries.at(i)->isEnabled()) << i;
    EXPECT_TRUE(entries.last()->isEnabled());
    // This role lets Qt move the entry into the application menu on macOS.
    EXPECT_EQ(entries.last()->menuRole(), QAction::PreferencesRole);
    EXPECT_EQ(entries.at(0)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(entries.last()->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));

    // A second menu bar has Edit actions of its own, handed out through the out-pointers.
    QMenuBar other;
    QAction *undo = nullptr, *redo = nullptr, *cut = nullptr, *copy = nullptr, *paste = nullptr, *clear = nullptr,
            *quit = nullptr, *preferences = nullptr;
    // Here the eight single actions are requested and the menus are not; the trailing menu
    // arguments can be left out.
    manager->createCommonMenus(&other, &undo, &redo, &cut, &copy, &paste, &clear, &quit, &preferences);
    for (QAction *action : {undo, redo, cut, copy, paste, clear, quit, preferences})
        ASSERT_NE(action, nullptr);
    undo->setEnabled(true);
    // Enabling Undo on the second bar must leave the first bar's Undo disabled, which shows that
    // the bars do not share actions.
    EXPECT_FALSE(entries.at(0)->isEnabled());
    EXPECT_EQ(quit->text(), QStringLiteral("Quit Quintaro"));
    // A menu gone before the pass takes its renaming and its actions with it.
    const auto managerActions = [this] {
        // Counts direct children only, so actions that belong to deeper objects do not blur the
        // comparison.
        return manager->findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly).size();
    };
    // Taken after the second bar was made, so its actions are part of both counts.
    const int actionsBefore = managerActions();
    QMenuBar *shortLived = new QMenuBar;
    manager->createCommonMenus(shortLived);
    // Deleted while the renaming of its Edit entries is still pending. The pass that follows must
    // not touch the deleted actions, and an unchanged count shows that none stayed behind with the
    // manager.
    delete shortLived;
    QCoreApplication::processEvents();
    EXPECT_EQ(managerActions(), actionsBefore);
}

// With no project open, the submenu shows one disabled line in italics instead of being empty, and
// the commands that need a project are disabled.
TEST_F(ApplicationMenus, WithoutProjectsTheProjectEntriesAreDisabled)
{
    QMenu *active = entryNamed(file, QStringLiteral("Set Active Project"))->menu();
    ASSERT_NE(active, nullptr);
    ASSERT_EQ(active->actions().size(), 1);
    EXPECT_EQ(active->actions().first()->text(), QStringLiteral("No open projects"));
    EXPECT_FALSE(active->actions().first()->isEnabled());
    EXPECT_TRUE(active->actions().first()->font().italic());
    for (const char *text : {"Project Info", "Export Project...", "Close All Projects", "Close Project",
                             "Save Project", "Save All Projects"}) {
        QAction *entry = entryNamed(file, QLatin1String(text));
        ASSERT_NE(entry, nullptr) << text;
        EXPECT_FALSE(entry->isEnabled()) << text;
        // entryNamed() would also accept the text with a project name after it, so the exact
        // comparison shows that no name is attached.
        EXPECT_EQ(entry->text(), QLatin1String(text));
    }
}

TEST_F(ApplicationMenus, SetActiveProjectNumbersTheFirstNineAndChecksTheActiveOne)
{
    // Opens P00 to P11. The zero padding makes the order by name the same as the order of opening,
    // so index i always belongs to project i.
    for (int i = 0; i < 12; ++i)
        open(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')));
    QMenu *active = entryNamed(file, QStringLiteral("Set Active Project"))->menu();
    const QList<QAction *> entries = active->actions();
    ASSERT_EQ(entries.size(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(entries.at(i)->text(), QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')));
        // Index 0 has Ctrl+1 and index 8 has Ctrl+9; indexes 9 to 11 have no shortcut.
        EXPECT_EQ(entries.at(i)->shortcut(),
                  i < 9 ? QKeySequence(QStringLiteral("Ctrl+%1").arg(i + 1)) : QKeySequence()) << i;
        // The project opened last is the active one, hence the check mark at index 11.
        EXPECT_EQ(entries.at(i)->isChecked(), i == 11) << i;
    }
    entries.at(2)->trigger();
    EXPECT_EQ(manager->activeProject()->name(), QStringLiteral("P02"));
    // Read from the menu again and not from entries, because those pointers need not survive a
    // rebuild of the submenu.
    EXPECT_TRUE(active->actions().at(2)->isChecked());
    EXPECT_FALSE(active->actions().at(11)->isChecked());
}

TEST_F(ApplicationMenus, ProjectEntriesFollowTheActiveProjectAndItsUnsavedState)
{
    // A new project counts as unsaved until its first save.
    manager->newProject(pathOf(QStringLiteral("Alpha")));
    // The three pointers are fetched once and used to the end of the test, so the entries have to
    // be updated in place and not replaced.
    QAction *close = entryNamed(file, QStringLiteral("Close Project"));
    QAction *save = entryNamed(file, QStringLiteral("Save Project"));
    QAction *saveAll = entryNamed(file, QStringLiteral("Save All Projects"));
    EXPECT_EQ(close->text(), QStringLiteral("Close Project \"Alpha\""));
    EXPECT_TRUE(close->isEnabled());
    EXPECT_EQ(save->text(), QStringLiteral("Save Project \"Alpha\""));
    EXPECT_TRUE(entryNamed(file, QStringLiteral("Project Info"))->isEnabled());
    EXPECT_TRUE(entryNamed(file, QStringLiteral("Export Project..."))->isEnabled());
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(saveAll->isEnabled());

    // Saving the last unsaved change disables both without a rebuild.
    save->trigger();
    // The project was the only unsaved one, so Save All Projects has nothing left to do either.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(saveAll->isEnabled());

    // The project has just been saved, so closing it raises no question.
    close->trigger();
    EXPECT_TRUE(manager->openProjects().isEmpty());
    EXPECT_EQ(close->text(), QStringLiteral("Close Project"));
    EXPECT_FALSE(close->isEnabled());
    // The entry must let go of its data too, so that it no longer refers to a project that has
    // been closed.
    EXPECT_FALSE(close->data().isValid());
}

// One project has unsaved changes and one has none, so a single question is expected, naming the
// changed one.
TEST_F(ApplicationMenus, CloseAllProjectsAsksOnceAndCancelClosesNothing)
{
    manager->newProject(pathOf(QStringLiteral("Changed")));
    open(QStringLiteral("Clean"));
    QAction *closeAll = entryNamed(file, QStringLiteral("Close All Projects"));
    ASSERT_TRUE(closeAll->isEnabled());

    // The answer is queued before the trigger, because the question is asked and answered while
    // the trigger runs.
    dialogs.answerNext(QMessageBox::Cancel);
    closeAll->trigger();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Save changes to the project \"Changed\" before closing?"));
    // Cancel stops the whole command, so the project without changes stays open as well.
    EXPECT_EQ(manager->openProjects().size(), 2);

    dialogs.answerNext(QMessageBox::Discard);
    closeAll->trigger();
    // The count goes from 1 to 2: the second attempt asks once more and does not remember the
    // first answer.
    EXPECT_EQ(dialogs.count(), 2);
    EXPECT_TRUE(manager->openProjects().isEmpty());
    EXPECT_FALSE(closeAll->isEnabled());
}

namespace {

// Adds the Dock and tray menus and the tray icon. No menu bar is made here, so a test that needs
// one creates its own.
class GlobalItems : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        manager->createGlobalMenuItems();
        manager->createSystemTrayIcon();
    }
};

} // namespace

TEST_F(GlobalItems, TheMenusMenuListsMenusFlatForOneProjectAndPerProjectForSeveral)
{
    // The Dock's and the tray's Menus menu must list the same entries, so both go through the same
    // checks.
    for (QMenu *menus : {manager->dockMenusMenu(), manager->iconMenusMenu()}) {
        ASSERT_EQ(textsOf(menus), QStringList{"No menus available"});
        EXPECT_FALSE(menus->actions().first()->isEnabled());
    }

    // The names are given out of order, so the list below shows sorting by name and not the order
    // in the project.
    NWProjectSharedPtr first =
        open(QStringLiteral("First"), ProjectContents({QStringLiteral("beta"), QStringLiteral("Alpha"),
                                                   QStringLiteral("gamma")}));
    for (QMenu *menus : {manager->dockMenusMenu(), manager->iconMenusMenu()}) {
        EXPECT_EQ(textsOf(menus), (QStringList{"Alpha", "beta", "gamma", "-", "Close All Menus"}));
        EXPECT_TRUE(menus->isEnabled());
    }

    // Picking an entry toggles its window.
    QAction *alpha = entryNamed(manager->dockMenusMenu(), QStringLiteral("Alpha"));
    alpha->trigger();
    alpha->trigger();
    // The first trigger opens the window and the second closes it; the menu window records the two
    // requests in that order.
    EXPECT_EQ(first->getMenuWindow(QStringLiteral("Alpha"))->requests(), (QStringList{"invoke", "uninvoke"}));

    // A changed invocation keystroke shows as the entry's shortcut, its keys
    // named as everywhere else (the stored Ctrl is Super, not Qt's Meta).
    first->menus().value(QStringLiteral("beta"))->setInvocationKeystroke(QStringLiteral("Cmd+Shift+B"));
    // The entry is looked up again after the change, since the change may have rebuilt the menu.
    EXPECT_EQ(entryNamed(manager->iconMenusMenu(), QStringLiteral("beta"))->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+Shift+B")));
    first->menus().value(QStringLiteral("gamma"))->setInvocationKeystroke(QStringLiteral("Ctrl+Option+g"));
    for (QMenu *menus : {manager->dockMenusMenu(), manager->iconMenusMenu()}) {
        EXPECT_EQ(entryNamed(menus, QStringLiteral("gamma"))->shortcut().toString(QKeySequence::NativeText),
                  singleKeystrokeTextForDisplay(QStringLiteral("Ctrl+Option+g")));
    }

    // A second project turns the flat list into one submenu for each project. Second has no menus,
    // so its submenu is disabled.
    open(QStringLiteral("Second"));
    QMenu *menus = manager->iconMenusMenu();
    EXPECT_EQ(textsOf(menus), (QStringList{"First", "Second", "-", "Close All Menus"}));
    EXPECT_EQ(textsOf(menus->actions().at(0)->menu()), (QStringList{"Alpha", "beta", "gamma"}));
    EXPECT_FALSE(menus->actions().at(1)->menu()->isEnabled());
}

// Checks the texts of the tray and Dock menus, then switches the icon off and on again through the
// preference.
TEST_F(GlobalItems, TheTrayMenuCarriesItsEntriesAndTheIconFollowsThePreference)
{
    QSystemTrayIcon *icon = manager->systemTrayIcon();
    ASSERT_NE(icon, nullptr);
    QMenu *menu = icon->contextMenu();
    EXPECT_EQ(textsOf(menu),
              (QStringList{"Quintaro", "-", "&Preferences...", "&Projects", "&Menus", "-", "Menu &Editor",
                           "M&acro Editor", "&Hotkey Editor", "-", "&Help System", "Online &Documentation...",
                           "&Support...", "&Log Window", "-", "&Change History", "Check For &Updates",
                           "About Quintaro", "-", "&Quit Quintaro"}));
    ASSERT_FALSE(menu->actions().isEmpty());
    // The first line is the program's name, a heading that cannot be picked.
    EXPECT_FALSE(menu->actions().first()->isEnabled());
    const QList<EntryRow> projects = rowsOf(entryNamed(menu, QStringLiteral("&Projects"))->menu());
    QStringList projectTexts;
    for (const EntryRow &row : projects) {
        projectTexts.append(row.text);
        // The same commands have shortcuts in the menu bar's File menu, but the tray menu must
        // show none.
        EXPECT_TRUE(row.shortcut.isEmpty()) << qPrintable(row.text);
    }
    EXPECT_EQ(projectTexts, (QStringList{"New Project...", "Open Project...", "Recent Projects",
                                         "Set Active Project", "Close Project", "Close All Projects",
                                         "Save All Projects"}));
    // Pointer equality: the tray menu holds the very menu that the manager keeps up to date, not a
    // copy of it.
    EXPECT_EQ(entryNamed(menu, QStringLiteral("&Menus"))->menu(), manager->iconMenusMenu());
    EXPECT_EQ(textsOf(manager->dockMenu()), (QStringList{"Menu Editor", "Macro Editor", "Hotkey Editor",
                                                         "Preferences", "-", "&Menus", "Set Active Project"}));

    EXPECT_TRUE(icon->isVisible());
    setAppPreference(QStringLiteral("showMenuBarOrSystemTrayIcon"), false);
    // Called after each change of the preference, before the icon is looked at.
    manager->updateTrayIconVisibility();
    EXPECT_FALSE(icon->isVisible());
    setAppPreference(QStringLiteral("showMenuBarOrSystemTrayIcon"), true);
    manager->updateTrayIconVisibility();
    EXPECT_TRUE(icon->isVisible());
}

// The tray shows the program's own icon, in colour, not a glyph drawn for
// another system's menu bar.
TEST_F(GlobalItems, TheTrayIconIsTheProgramsOwnIcon)
{
    QtFixedSystemTrayIcon *icon = manager->systemTrayIcon();
    ASSERT_NE(icon, nullptr);
    // A template image is one that macOS recolours to suit the menu bar, which would lose the
    // icon's own colours.
    EXPECT_FALSE(icon->imageIsTemplate());
    // value(0) gives a null pixmap when there are no images, which the next check catches.
    const QPixmap shown = icon->imageRepresentations().value(0);
    ASSERT_FALSE(shown.isNull());
    // Rendered at the size of the shown pixmap, since images of different sizes never compare
    // equal.
    const QPixmap own = CoreApplicationManager::programIcon().pixmap(shown.size());
    ASSERT_FALSE(own.isNull());
    EXPECT_EQ(shown.toImage(), own.toImage());
}

// Without a Dock the tray icon is the program's icon in the panel: switched
// on it always shows; switched off, the panel icon's choice "while editor
// windows are open" still shows it while a window is about to open or is
// open, or something is unsaved.
TEST_F(GlobalItems, WhereTheTrayIconIsThePanelIconItAlsoShowsAsThePanelIconChoiceSays)
{
    // The later expectations hold for this choice alone, so the test stops if a run starts with
    // another one.
    ASSERT_EQ(getDockIconPreferenceForRunningInstance(), 1) << "the default choice of a run";
    QtFixedSystemTrayIcon *icon = manager->systemTrayIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible()) << "beside a Dock it is the menu-bar icon";
    SimulatedDesktop desktop;
    desktop.setTrayIconIsPanelIcon(true);
    // Installed part way through, so the checks above ran beside a Dock and those below run where
    // the tray icon is the panel icon.
    setPlatformBackend(&desktop);

    manager->updateTrayIconVisibility();
    EXPECT_TRUE(icon->isVisible()) << "switched on, with no window open and nothing unsaved";

    setAppPreference(QStringLiteral("showMenuBarOrSystemTrayIcon"), false);
    manager->updateTrayIconVisibility();
    EXPECT_FALSE(icon->isVisible()) << "switched off, no window open, nothing unsaved";
    // The argument tells that a window is about to open; passing false afterwards withdraws that
    // reason.
    manager->updateDockIconVisibility(true);
    EXPECT_TRUE(icon->isVisible()) << "a window about to open";
    manager->updateDockIconVisibility(false);
    EXPECT_FALSE(icon->isVisible());
    manager->newProject(pathOf(QStringLiteral("Unsaved")));
    // Called with false again, so the unsaved project is the one reason left for the icon to show.
    manager->updateDockIconVisibility(false);
    EXPECT_TRUE(icon->isVisible()) << "a project with unsaved changes";

    // Beside a Dock the two preferences stay apart.
    setPlatformBackend(nullptr);
    // The unsaved project is still open, yet the icon hides: beside a Dock its own preference
    // alone decides. The backend is also removed here because the desktop is local to this test.
    manager->updateTrayIconVisibility();
    EXPECT_FALSE(icon->isVisible()) << "the menu-bar icon switched off";
}

TEST_F(GlobalItems, WithoutATrayIconTheMenuBarsCarryTheCommandsOfItsMenu)
{
    SimulatedDesktop desktop;
    setPlatformBackend(&desktop);
    QMenuBar bar;
    QMenu *windows = nullptr;
    QMenu *help = nullptr;
    // Asks for the Windows and Help menus only; File and Edit are declined with null.
    manager->createCommonMenus(&bar, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, &windows, &help);
    QAction *log = entryNamed(windows, QStringLiteral("&Log Window"));
    QAction *menus = entryNamed(windows, QStringLiteral("Men&us"));
    QAction *updates = entryNamed(help, QStringLiteral("Check For Updates..."));
    ASSERT_TRUE(log && menus && updates);
    // The menus are never opened here, so the signal that precedes opening is emitted by hand to
    // bring the entries' visibility up to date. The result is true when the three entries and the
    // separator at index 3 of Windows, which sets them off from the editors, are all visible.
    const auto standIns = [&] {
        emit windows->aboutToShow();
        emit help->aboutToShow();
        return log->isVisible() && menus->isVisible() && updates->isVisible()
            && windows->actions().at(3)->isVisible();
    };

    // The entries should show whenever the icon does not, whether because the preference is off or
    // because the desktop has no tray.
    struct Case { const char *name; bool iconOn; bool trayAvailable; bool standInsShown; };
    const Case cases[] = {
        {"a tray shows the icon", true, true, false},
        {"the icon switched off", false, true, true},
        {"no tray host", true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setAppPreference(QStringLiteral("showMenuBarOrSystemTrayIcon"), c.iconOn);
        manager->updateTrayIconVisibility();
        desktop.setSystemTrayAvailable(c.trayAvailable);
        EXPECT_EQ(manager->trayIconShows(), !c.standInsShown);
        EXPECT_EQ(standIns(), c.standInsShown);
    }

    // What they do: the icon's Menus menu, the log window.
    open(QStringLiteral("Studio"), ProjectContents({QStringLiteral("Main")}));
    // The last case left the desktop without a tray, so the commands are tried while their entries
    // are showing. With a single project the list is flat.
    EXPECT_EQ(textsOf(menus->menu()), (QStringList{"Main", "-", "Close All Menus"}));
    log->trigger();
    // The log window is created on demand, so a non-null pointer shows that the entry was what
    // opened it.
    ASSERT_NE(manager->logWindowIfCreated(), nullptr);
    EXPECT_TRUE(manager->logWindowIfCreated()->isVisible());
    manager->logWindowIfCreated()->close();
    // Removed before the local desktop is destroyed.
    setPlatformBackend(nullptr);
}

namespace {

// Editors whose menu editor is a plain window.
class PlainEditors : public EditorWindows
{
public:
    // Active from construction to destruction, like RecordingHotkeys, and likewise reset to null
    // at the end.
    PlainEditors() { install(this); }
    ~PlainEditors() override { install(nullptr); }
    // Ignores the callback and returns a new bare widget, which is enough for the manager to show
    // and to report as visible.
    QWidget *createMenuEditorWindow(const std::function<void()> &) override { return new QWidget; }
};

} // namespace

TEST_F(CoreFixture, WithoutATrayIconStartUpOpensTheMenuEditor)
{
    // Runs the whole start twice: with a tray the menu editor must stay closed, without one it
    // must open by itself.
    for (const bool trayAvailable : {true, false}) {
        SCOPED_TRACE(trayAvailable ? "with a tray" : "without a tray");
        SimulatedDesktop desktop;
        desktop.setSystemTrayAvailable(trayAvailable);
        setPlatformBackend(&desktop);
        PlainEditors editors;
        // One manager at a time: a fresh one for each start.
        manager.reset();
        // The old manager is reset first, because a plain assignment would build the new one while
        // the old one still exists.
        manager = std::make_unique<TestCoreManager>();
        setAppPreference(QStringLiteral("firstTimeLaunch"), false);
        ASSERT_TRUE(manager->initializeApplication());
        if (trayAvailable) {
            // The absence of a window cannot be waited for, so this branch waits a fixed time and
            // then looks. The other branch polls and goes on as soon as the window is there.
            QTest::qWait(600);   // past the time it would have opened
            EXPECT_FALSE(manager->menuEditorIsVisible());
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return manager->menuEditorIsVisible(); }, hangTimeoutMs));
        }
        manager->deinitializeApplication();
        manager.reset();
        // Delivers the deletions that the shutdown scheduled while the editors and the desktop of
        // this round still exist; both are local to the loop body.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The fixture gets a manager back that has not been initialized, for the next round or for
        // its own teardown.
        manager = std::make_unique<TestCoreManager>();
        setPlatformBackend(nullptr);
    }
}

// Follows the recorder's log as the preferences change: a call must register or remove just what
// differs from the previous call.
TEST_F(GlobalItems, MacroEditorHotkeysFollowThePreferences)
{
    RecordingHotkeys hotkeys;
    manager->setupMacroEditorGlobalHotkeys();
    EXPECT_EQ(hotkeys.log, (QStringList{"+Cmd+Ctrl+M", "+Cmd+Ctrl+A"}));
    manager->setupMacroEditorGlobalHotkeys();
    // Nothing changed in between, so the second call must add nothing to the two lines already
    // logged.
    EXPECT_EQ(hotkeys.log.size(), 2);

    setAppPreference(QStringLiteral("runMacroKeystroke"), QString());
    manager->setupMacroEditorGlobalHotkeys();
    // mid(2) skips the first two lines. Clearing one preference removes that key and leaves the
    // other alone.
    EXPECT_EQ(hotkeys.log.mid(2), QStringList{"-Cmd+Ctrl+M"});
    setAppPreference(QStringLiteral("runMacroKeystroke"), QStringLiteral("Cmd+Ctrl+M"));
    manager->setupMacroEditorGlobalHotkeys();
    // mid(3) skips the removal as well, leaving the new registration.
    EXPECT_EQ(hotkeys.log.mid(3), QStringList{"+Cmd+Ctrl+M"});

    // Without a visible macro editor the hot key does nothing (and does not crash).
    hotkeys.registered.value(QStringLiteral("Cmd+Ctrl+M"))();
    // The manager goes while the recorder is still installed; the recorder is a local object that
    // disappears at the end of the test.
    manager.reset();
}

namespace {

// The program's hot keys on a simulated desktop.
class ProgramHotkeys : public CoreFixture
{
protected:
    // The backend goes in first, so that the key code translation is set up against the simulated
    // desktop, and the core comes last. TearDown() takes them down in the opposite order.
    void SetUp() override
    {
        setPlatformBackend(&desktop);
        initializeKeycodeTranslation();
        QCoreApplication::processEvents();
        CoreFixture::SetUp();
    }
    void TearDown() override
    {
        CoreFixture::TearDown();
        // Checked after the core is gone and for each test of this fixture: a test that leaves a
        // hot key held fails here, whether the desktop or the hot key manager still has it.
        EXPECT_TRUE(desktop.registeredHotKeys().isEmpty());
        EXPECT_TRUE(HotkeyManager::get()->registeredHotkeys().isEmpty());
        deinitializeKeycodeTranslation();
        QCoreApplication::processEvents();
        setPlatformBackend(nullptr);
    }

    SimulatedDesktop desktop;
    // Not installed for the core by itself. A test whose manager should use it calls
    // GlobalHotkeys::install() and removes it again before ending.
    HotkeyManagerHotkeys hotkeys;
};

// K and M with Command, and Command+Control, as the system sees them.
const quint32 keyK = 40, keyM = 46, cmd = 0x0100, cmdCtrl = 0x1100;

} // namespace

TEST_F(ProgramHotkeys, ARegisteredKeyRunsItsCallbackUntilItIsDeregistered)
{
    // Two receivers, so that the same key can be held twice and given up one at a time.
    QObject receiver, other;
    int ran = 0, otherRan = 0;
    ASSERT_TRUE(hotkeys.registerHotkey(QStringLiteral("Cmd+K"), &receiver, [&ran] { ++ran; }));
    ASSERT_TRUE(hotkeys.registerHotkey(QStringLiteral("cmd+k"), &other, [&otherRan] { ++otherRan; }));
    // "Cmd+K" and "cmd+k" are the same key, so the desktop is asked for it once, while each
    // receiver keeps its own callback.
    EXPECT_EQ(desktop.registeredHotKeys().size(), 1);
    EXPECT_TRUE(desktop.pressHotKey(keyK, cmd));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(otherRan, 1);

    // Registering again replaces the callback instead of adding one.
    ASSERT_TRUE(hotkeys.registerHotkey(QStringLiteral("Cmd+K"), &receiver, [&ran] { ran += 10; }));
    EXPECT_TRUE(desktop.pressHotKey(keyK, cmd));
    // The first press made 1 and the replacing callback adds 10. Had the old callback stayed as
    // well, the result would be 12.
    EXPECT_EQ(ran, 11);

    hotkeys.deregisterHotkey(QStringLiteral("Cmd+K"), &receiver);
    // The key stays held as long as one receiver wants it: the press is still heard, ran stays at
    // 11, and otherRan reaches 3.
    EXPECT_TRUE(desktop.pressHotKey(keyK, cmd));
    EXPECT_EQ(ran, 11);
    EXPECT_EQ(otherRan, 3);
    hotkeys.deregisterHotkey(QStringLiteral("Cmd+K"), &other);
    // With the last receiver gone the key is released, so the desktop finds nobody to tell and
    // returns false.
    EXPECT_FALSE(desktop.pressHotKey(keyK, cmd));
    EXPECT_EQ(otherRan, 3);

    // No key in the text: refused. A receiver's keys go with it.
    EXPECT_FALSE(hotkeys.registerHotkey(QStringLiteral("  "), &receiver, [] {}));
    {
        // Destroyed at the end of the block without deregistering; its destruction alone has to
        // release the key.
        QObject shortLived;
        ASSERT_TRUE(hotkeys.registerHotkey(QStringLiteral("Cmd+K"), &shortLived, [] {}));
    }
    EXPECT_TRUE(desktop.registeredHotKeys().isEmpty());
}

TEST_F(ProgramHotkeys, TheMacroEditorKeysFromThePreferencesAreHeldOnTheDesktop)
{
    GlobalHotkeys::install(&hotkeys);
    manager->setupMacroEditorGlobalHotkeys();
    // The names come back in normalized form, lower case and here in alphabetical order, not in
    // the order of registration.
    EXPECT_EQ(HotkeyManager::get()->registeredHotkeys(), (QStringList{"cmd+ctrl+a", "cmd+ctrl+m"}));
    EXPECT_TRUE(desktop.registeredHotKeys().contains(qMakePair(keyM, cmdCtrl)));
    // Pressed without a macro editor: heard, and nothing runs.
    EXPECT_TRUE(desktop.pressHotKey(keyM, cmdCtrl));

    setAppPreference(QStringLiteral("runMacroKeystroke"), QString());
    manager->setupMacroEditorGlobalHotkeys();
    EXPECT_EQ(HotkeyManager::get()->registeredHotkeys(), QStringList{"cmd+ctrl+a"});
    // False where the same press gave true above: clearing the preference released the key on the
    // desktop too.
    EXPECT_FALSE(desktop.pressHotKey(keyM, cmdCtrl));
    // The manager is destroyed first, so that it can still give back its remaining key through the
    // installed object.
    manager.reset();
    GlobalHotkeys::install(nullptr);
}

TEST_F(ProgramHotkeys, AKeyAnotherProgramHoldsIsRefusedWithAWarning)
{
    // Plays the other program: the desktop will now refuse this key to anyone who asks.
    desktop.reserveHotKey(keyM, cmdCtrl);
    QObject receiver;
    EXPECT_FALSE(hotkeys.registerHotkey(QStringLiteral("Cmd+Ctrl+M"), &receiver, [] {}));
    // A refused key must not stay listed as registered.
    EXPECT_TRUE(HotkeyManager::get()->registeredHotkeys().isEmpty());

    GlobalHotkeys::install(&hotkeys);
    {
        // Opened after the direct attempt above, so the one expected warning comes from the
        // manager's setup.
        LogCapture log;
        manager->setupMacroEditorGlobalHotkeys();
        // Named by the keys of this keyboard, as Preferences shows it.
        const QStringList warnings = log.messages().filter(QStringLiteral("Could not register the hot key"));
        // The stored "Cmd+Ctrl+M" reads "Ctrl+Super+M" here: Cmd is shown as Ctrl, and Ctrl as
        // Super.
        EXPECT_EQ(warnings, QStringList{"Could not register the hot key \"Ctrl+Super+M\""})
            << log.messages().join(QLatin1Char('\n')).toStdString();
    }
    // One refused key does not stop the other from being registered.
    EXPECT_EQ(HotkeyManager::get()->registeredHotkeys(), QStringList{"cmd+ctrl+a"});
    manager.reset();
    GlobalHotkeys::install(nullptr);
}

TEST_F(ProgramHotkeys, AFieldThatChecksTheHotkeysRefusesOneThatAnotherProgramHolds)
{
    QKeystrokeLineEdit field;
    field.setCheckAvailability(true);
    field.setKeystroke(QStringLiteral("Cmd+Ctrl+M"));
    // The spy starts after the initial keystroke is set, so it counts nothing but what the key
    // presses cause.
    QSignalSpy edited(&field, &QKeystrokeLineEdit::keystrokeEdited);
    desktop.reserveHotKey(keyK, cmd);
    // Qt's ControlModifier corresponds to Cmd in the stored form, so this is the Cmd+K that was
    // just reserved.
    field.receiveKeystroke(keyK, Qt::ControlModifier);
    EXPECT_TRUE(edited.isEmpty());
    // The field keeps its old keystroke and shows the refusal as its text, so keystroke() and
    // text() differ for the moment.
    EXPECT_EQ(field.keystroke(), QStringLiteral("Cmd+Ctrl+M"));
    EXPECT_EQ(field.text(), QStringLiteral("Hotkey not available"));
    // Trying whether a key is free must not leave it registered.
    EXPECT_TRUE(desktop.registeredHotKeys().isEmpty());

    // Free, it is taken; pressed again, nothing changes.
    field.setCheckAvailability(false);
    // The desktop still reserves this key; it is accepted because the field no longer checks.
    field.receiveKeystroke(keyK, Qt::ControlModifier);
    ASSERT_EQ(edited.size(), 1);
    // Normalized before comparing, so the test does not depend on how the signal spells the
    // keystroke.
    EXPECT_EQ(HotkeyManager::normalizeHotkey(edited.first().first().toString()), QStringLiteral("cmd+k"));
    field.receiveKeystroke(keyK, Qt::ControlModifier);
    EXPECT_EQ(edited.size(), 1);
}

TEST_F(CoreFixture, RecentProjectsListNewestFirstShortenedUnderHomeWithNineShortcuts)
{
    // Starts without recent projects, but this same object is filled later by the projectsChanged
    // signal.
    QRecentProjectsMenuAction empty(QStringLiteral("Recent Projects"), nullptr);
    ASSERT_EQ(empty.menu()->actions().size(), 1);
    EXPECT_EQ(empty.menu()->actions().first()->text(), QStringLiteral("No recent projects"));
    EXPECT_FALSE(empty.menu()->actions().first()->isEnabled());

    const QString home = QDir::homePath();
    QStringList paths;
    for (int i = 0; i < 9; ++i)
        paths.append(QStringLiteral("/elsewhere/P%1.qnproj").arg(i));
    // Begins with the same characters as the home folder without lying in it: for a home of
    // /home/u this is /home/uy/Beside.qnproj, which a bare prefix check would shorten wrongly.
    paths.append(home + QStringLiteral("y/Beside.qnproj"));
    paths.append(home + QStringLiteral("/Under/Home.qnproj"));
    for (const QString &path : paths)
        addRecentProject(path);
    // Emitted by hand after the additions, as the menu is expected to refresh on this signal.
    emit manager->projectsChanged();
    const QList<QAction *> entries = empty.menu()->actions();
    // Eleven paths were added and ten are kept, so the oldest, P0, drops out. Newest first, the
    // list is the home project, the one beside it, then P8 down to P1.
    ASSERT_EQ(entries.size(), 10);
    EXPECT_EQ(entries.at(0)->text(), QStringLiteral("~/Under/Home.qnproj"));
    // The shortened text is for display; the data keeps the full path, which is what opening the
    // project needs.
    EXPECT_EQ(entries.at(0)->data().toString(), paths.last());
    // Beside the home folder, not in it: the full path, never "~y/...".
    EXPECT_EQ(entries.at(1)->text(), home + QStringLiteral("y/Beside.qnproj"));
    EXPECT_EQ(entries.at(2)->text(), QStringLiteral("/elsewhere/P8.qnproj"));
    // Index 0 has Ctrl+Alt+1 and index 8 has Ctrl+Alt+9; the tenth entry has none.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(entries.at(i)->shortcut(),
                  i < 9 ? QKeySequence(QStringLiteral("Ctrl+Alt+%1").arg(i + 1)) : QKeySequence()) << i;

    // Picking an entry opens the project and makes it active.
    const QString path = writeProject(QStringLiteral("Recent"));
    // Makes another project active first, so the check at the end can tell that picking the entry
    // switched to the recent one.
    open(QStringLiteral("Other"));
    addRecentProject(path);
    emit manager->projectsChanged();
    ASSERT_FALSE(empty.menu()->actions().isEmpty());
    // The path just added is the newest and therefore the first entry. The actions are read again
    // because the signal changed the list.
    empty.menu()->actions().first()->trigger();
    ASSERT_TRUE(manager->activeProject());
    EXPECT_EQ(manager->activeProject()->path(), path);
}

