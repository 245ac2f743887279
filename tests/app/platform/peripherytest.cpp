/*
 * Exercises the parts around the main windows: login items, the menu-bar icon, the documentation
 * browser, the export and open dialogs, and the colour dialog's position. Login items are checked
 * through real files in the autostart folder, and the browser through pages written to a temporary
 * folder. Dialogs are either answered by a ScriptedDialogResponder, whose answers are queued
 * before the call and whose requests are read after it, or shown for real and operated from within
 * their own event loop. The browser's last address outlives a browser object, so its fixture
 * resets it before a test.
 */
#include "desktoptest.h"
#include "periphery.h"
#include "platformstartup.h"
#include "scripteddialogresponder.h"
#include "eventloopwait.h"

#include <filedialogpick.h>
#include <limitedfilesystem.h>
#include <logcapture.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

namespace {

// ---- Login items ----

class LoginItemTest : public ::testing::Test
{
protected:
    // The whole folder is deleted, before the test as well as after it, so entries left by a run
    // that broke off cannot count as login items here.
    void SetUp() override { QDir(autostartFolder()).removeRecursively(); }
    void TearDown() override { QDir(autostartFolder()).removeRecursively(); }

    static QStringList entries() { return QDir(autostartFolder()).entryList({"*.desktop"}, QDir::Files); }
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
    // calling test goes on without the entry.
    static void writeEntry(const QString &name, const QByteArray &text)
    {
        QDir().mkpath(autostartFolder());
        QFile file(QDir(autostartFolder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    static QString appFile() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }
};

TEST_F(LoginItemTest, StartingAtLoginWritesOneAutostartEntryAndStoppingRemovesIt)
{
    EXPECT_FALSE(currentApplicationIsLoginItem());
    setCurrentApplicationStartAtLogin(true);
    // The second call must find the entry of the first and add no other, hence the single name
    // expected next.
    setCurrentApplicationStartAtLogin(true);
    ASSERT_EQ(entries(), QStringList{appFile() + ".desktop"});
    EXPECT_TRUE(currentApplicationIsLoginItem());
    QFile file(QDir(autostartFolder()).filePath(entries().first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n"));
    // The leading newline makes sure that Exec starts a line of its own. The path is in quotes,
    // which keeps one with spaces together as a single program name.
    EXPECT_TRUE(text.contains("\nExec=\"" + QCoreApplication::applicationFilePath() + "\"\n"));

    setCurrentApplicationStartAtLogin(false);
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_FALSE(currentApplicationIsLoginItem());
}

// An entry the disk cannot take (here past the file-size limit) is no login
// item, and nothing half-written is left to start at the next login.
TEST_F(LoginItemTest, AnEntryThatCannotBeWrittenIsNoLoginItem)
{
    // The folder is made beforehand, so that the failure comes from writing the entry and not from
    // a missing folder.
    QDir().mkpath(autostartFolder());
    {
        LogCapture log;
        // "[Desktop Entry]" and its newline already take 16 characters, so a complete entry cannot
        // fit. The limit and the log capture end with this block, before the folder is inspected.
        FileSizeLimit limit(16);
        ASSERT_TRUE(limit.isSet());
        setCurrentApplicationStartAtLogin(true);
        EXPECT_TRUE(log.contains("Warning: could not add login item to list"));
    }
    // Hidden files and names without the .desktop suffix are listed too, so a leftover temporary
    // file would also fail the test, which entries() would miss.
    EXPECT_TRUE(QDir(autostartFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_FALSE(currentApplicationIsLoginItem());
}

TEST_F(LoginItemTest, EntriesMatchByFileNameIgnoringCaseAndTheAppExtension)
{
    // The entries' file names say nothing about the application, so a match has to come from their
    // contents: a through upper case, ".APP" and an argument, b through a quoted path with a
    // space, c through Name alone. The fourth has an extra "x" after the name and must not match.
    const QByteArray upper = appFile().toUpper().toUtf8();
    writeEntry("a.desktop", "[Desktop Entry]\nExec=/elsewhere/" + upper + ".APP --flag\n");
    writeEntry("b.desktop", "[Desktop Entry]\nExec=\"/with space/" + appFile().toUtf8() + "\"\n");
    writeEntry("c.desktop", "[Desktop Entry]\nName=" + appFile().toUtf8() + ".app\n");   // by display name
    writeEntry("other.desktop", "[Desktop Entry]\nExec=/usr/bin/" + appFile().toUtf8() + "x\n");
    EXPECT_TRUE(currentApplicationIsLoginItem());
    setCurrentApplicationStartAtLogin(true);   // already one: nothing added
    EXPECT_EQ(entries().size(), 4);
    setCurrentApplicationStartAtLogin(false);
    // Stopping removes all three matching entries, whoever wrote them, and leaves the one that
    // does not match.
    EXPECT_EQ(entries(), QStringList{"other.desktop"});
}

// Only a whole ".app" at the end is dropped: "Quintaro.apps" keeps its ending and differs from
// "Quintaro". What remains must be equal apart from case, so the prefix "Quin" is no match, while
// ".app" becomes empty and equals an empty name.
TEST(LoginItemMatching, TrailingAppAndCaseAreIgnored)
{
    const struct
    {
        const char *a, *b;
        bool match;
    } rows[] = {
        {"Quintaro.app", "quintaro", true}, {"QUINTARO", "quintaro.APP", true}, {"app", "APP", true},
        {".app", "", true}, {"Quintaro.apps", "Quintaro", false}, {"Quin", "Quintaro", false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(applicationsMatchExcludingExtension(row.a, row.b), row.match) << row.a << " " << row.b;
}

// ---- Menu-bar icon ----

QIcon iconWithSizes(const QList<int> &sides)
{
    QIcon icon;
    for (int side : sides) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::red);
        icon.addPixmap(pixmap);
    }
    return icon;
}

TEST(MenuBarIcon, TheTallestSizeThatFitsWinsElseTheSmallest)
{
    // The sizes are out of order, so the choice cannot rest on their position. The limit is
    // inclusive: 18 picks 18, while 17 falls back to 16. With 10 nothing fits and the smallest,
    // 16, is taken although it is too tall; an empty list gives an invalid size.
    const QList<QSize> sizes{{36, 36}, {16, 16}, {32, 32}, {18, 18}};
    EXPECT_EQ(QtFixedSystemTrayIcon::chooseSize(sizes, 36), QSize(36, 36));
    EXPECT_EQ(QtFixedSystemTrayIcon::chooseSize(sizes, 18), QSize(18, 18));
    EXPECT_EQ(QtFixedSystemTrayIcon::chooseSize(sizes, 17), QSize(16, 16));
    EXPECT_EQ(QtFixedSystemTrayIcon::chooseSize(sizes, 10), QSize(16, 16));
    EXPECT_EQ(QtFixedSystemTrayIcon::chooseSize({{64, 64}}, 36), QSize(64, 64));
    EXPECT_FALSE(QtFixedSystemTrayIcon::chooseSize({}, 36).isValid());
}

class MenuBarIconTest : public DesktopTest
{
};

TEST_F(MenuBarIconTest, TheImageFitsTheBarLessFourPoints)
{
    // The bar of 22 less four leaves 18, so of the sides 16, 18, 32 and 36 the icon takes 18, the
    // tallest that still fits.
    desktop.setMenuBarHeight(22);
    QtFixedSystemTrayIcon icon;
    icon.setIcon(iconWithSizes({16, 18, 32, 36}));
    ASSERT_EQ(icon.imageRepresentations().size(), 1);   // ratio 1 here
    EXPECT_EQ(icon.imageRepresentations().first().size(), QSize(18, 18));
    EXPECT_EQ(icon.imageSize(), QSizeF(18, 18));

    LogCapture log;
    // A null icon is refused with an error and the image set before stays, so the size is still 18
    // by 18.
    icon.setIcon(QIcon());
    EXPECT_TRUE(log.contains("Error: Trying to set the tray icon to a null icon!"));
    EXPECT_EQ(icon.imageSize(), QSizeF(18, 18));
}

TEST_F(MenuBarIconTest, ShowingAndHidingTwiceChangesNothingAndTheMenuStays)
{
    QtFixedSystemTrayIcon icon;
    QMenu menu;
    icon.setContextMenu(&menu);
    icon.setIcon(iconWithSizes({16}));
    EXPECT_FALSE(icon.isVisible());
    icon.show();
    icon.show();
    EXPECT_TRUE(icon.isVisible());
    icon.hide();
    icon.hide();
    EXPECT_FALSE(icon.isVisible());
    EXPECT_EQ(icon.contextMenu(), &menu);
}

// ---- Documentation browser ----

class DocumentationBrowserTest : public DesktopTest
{
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        // The last address is shared by all browsers of the process. Without the reset, a browser
        // would start at a page in the folder of an earlier test instead of at this test's
        // index.html.
        QtDocumentationBrowser::resetLastDocumentationAddress();
        write("index.html", "<html><body><a href=\"https://example.com/x\">web</a>"
                            "<a href=\"page.html\">page</a><p>Index text</p></body></html>");
        write("page.html", "<html><body><a name=\"here\"></a><p>Page text</p></body></html>");
    }
    void write(const QString &name, const QByteArray &text)
    {
        QFile file(QDir(folder.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QUrl local(const QString &name) const { return QUrl::fromLocalFile(QDir(folder.path()).filePath(name)); }

    // Belongs to the fixture object, so a test has a fresh folder, and the browsers, which are
    // local to the test bodies, are gone before it is removed.
    QTemporaryDir folder;
};

TEST_F(DocumentationBrowserTest, RemoteLinksOpenOutsideAndTheBrowserStays)
{
    QtDocumentationBrowser browser(folder.path());
    EXPECT_EQ(browser.view()->source(), local("index.html"));
    // navigate() returns false for an address that the browser does not show itself. The page
    // stays and no history entry is made, which is why the back action is still disabled below.
    EXPECT_FALSE(browser.navigate(QUrl("https://example.com/x")));
    EXPECT_FALSE(browser.navigate(QUrl("javascript:alert(1)")));
    EXPECT_EQ(browser.view()->source(), local("index.html"));
    EXPECT_FALSE(browser.backAction()->isEnabled());
    ASSERT_EQ(desktop.serviceLog().size(), 2);
    EXPECT_EQ(desktop.serviceLog().at(0).service, QString("openURL"));
    EXPECT_EQ(desktop.serviceLog().at(0).argument, QString("https://example.com/x"));

    EXPECT_TRUE(browser.navigate(QUrl("page.html")));   // relative, from the page
    EXPECT_EQ(browser.view()->source(), local("page.html"));
    EXPECT_TRUE(browser.backAction()->isEnabled());
}

TEST_F(DocumentationBrowserTest, ANewBrowserContinuesAtTheLastPageAndAnchorsUseQueryAndFragment)
{
    {
        QtDocumentationBrowser browser(folder.path());
        browser.goToAnchor("page.html", "here");
        // The remembered address is not that of the page shown: it is index.html with the page as
        // its query and the anchor as its fragment, index.html?page.html#here. A new browser has
        // to turn it back into page.html, as the end of this test checks.
        QUrl expected = local("index.html");
        expected.setQuery("page.html");
        expected.setFragment("here");
        EXPECT_EQ(QtDocumentationBrowser::lastDocumentationAddress(), expected);
        EXPECT_EQ(browser.view()->source().fileName(), QString("page.html"));
        QSignalSpy closed(&browser, &QtDocumentationBrowser::closed);
        browser.show();
        browser.close();
        EXPECT_EQ(closed.count(), 1);
        EXPECT_FALSE(browser.isVisible());
    }
    QtDocumentationBrowser again(folder.path());
    EXPECT_EQ(again.view()->source().fileName(), QString("page.html"));
}

TEST_F(DocumentationBrowserTest, GoingBackMovesTheLastAddressSoANewBrowserOpensThere)
{
    {
        QtDocumentationBrowser browser(folder.path());
        ASSERT_TRUE(browser.navigate(QUrl("page.html")));
        EXPECT_EQ(QtDocumentationBrowser::lastDocumentationAddress(), local("page.html"));
        browser.backAction()->trigger();
        EXPECT_EQ(QtDocumentationBrowser::lastDocumentationAddress(), local("index.html"));
        browser.forwardAction()->trigger();
        EXPECT_EQ(QtDocumentationBrowser::lastDocumentationAddress(), local("page.html"));
        // Ends on index.html. After the forward step a new browser would open at page.html, which
        // would not show that going back moves the remembered address.
        browser.backAction()->trigger();
    }
    QtDocumentationBrowser again(folder.path());
    EXPECT_EQ(again.view()->source(), local("index.html"));
}

TEST_F(DocumentationBrowserTest, SelectingTextEnablesCopy)
{
    QtDocumentationBrowser browser(folder.path());
    EXPECT_FALSE(browser.copyAction()->isEnabled());
    browser.view()->selectAll();
    EXPECT_TRUE(browser.copyAction()->isEnabled());
    QTextCursor cursor = browser.view()->textCursor();
    cursor.clearSelection();
    // textCursor() returns a copy, so clearing its selection changes nothing in the view until the
    // cursor is set again.
    browser.view()->setTextCursor(cursor);
    EXPECT_FALSE(browser.copyAction()->isEnabled());
}

// ---- File and export dialogs ----

TEST(ExportDialogs, TheMacroExportFollowsTheNestedBoxAndCancelGivesNothing)
{
    ScriptedDialogResponder dialogs;
    const struct
    {
        QString answer;
        bool nested;
        QString path;
    } cases[] = {
        {"/tmp/out/Macro", true, "/tmp/out/Macro.qnmacros"},
        {"/tmp/out/Macro.qnmacros", false, "/tmp/out/Macro.qnmacro"},
        {"/tmp/out/Macro.qnmacro", true, "/tmp/out/Macro.qnmacros"},
        {QString(), true, QString()},
    };
    for (const auto &c : cases) {
        // The box decides the suffix, and a suffix already typed is replaced rather than extended:
        // "Macro.qnmacros" with the box clear becomes "Macro.qnmacro". A cancelled dialog gives an
        // empty path, and false for nested even though the box was ticked.
        dialogs.answerNextText(c.answer, {c.nested});
        // Starting values that a callback has to overwrite: for the rows that yield a path, nested
        // begins as the opposite of what is expected.
        QString path = "unset";
        bool nested = !c.nested;
        bool called = false;
        showExportNestedMacroDialog("Macro", "/tmp/out", [&](const QString &p, bool n) {
            path = p;
            nested = n;
            called = true;
        });
        EXPECT_FALSE(called);   // runs from the event loop
        ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, 60000));
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(nested, c.path.isEmpty() ? false : c.nested);
        EXPECT_EQ(dialogs.last().checkBoxes, QStringList{"Include nested macros"});
        EXPECT_EQ(dialogs.last().title, QString("Export macro as:"));
    }
}

// The real panel, as the user ticks and clears the box: the file type that
// it offers, and the name's suffix, follow the box at once.
TEST(ExportDialogs, TheNestedBoxChangesTheOfferedSuffixAtOnce)
{
    QTemporaryDir folder;
    QStringList offered;
    QTimer user;
    user.setInterval(20);
    // The timer fires inside the dialog's own event loop and looks every 20 ms until the dialog is
    // up. It stops at the first sight of it, so the clicks happen once.
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        user.stop();
        auto *box = dialog->findChild<QCheckBox *>();
        if (!box) {
            // Closing the dialog lets the export call finish, so a missing box fails the
            // comparisons below instead of blocking the test.
            dialog->reject();
            return;
        }
        const auto look = [&] {
            offered << QFileInfo(dialog->selectedFiles().value(0)).fileName() + " " + dialog->selectedNameFilter();
        };
        look();
        // As a click on the box: it takes the focus, then toggles.
        for (int click = 0; click < 3; ++click) {
            box->setFocus(Qt::MouseFocusReason);
            box->click();
            look();
        }
        // The box starts ticked and three clicks leave it clear, so the saved name ends in
        // .qnmacro and nested is false. The folder is empty, so no question about replacing a file
        // comes up.
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
    });
    user.start();
    QString path;
    bool nested = true;
    bool called = false;
    showExportNestedMacroDialog("Macro.qnmacros", folder.path(), [&](const QString &p, bool n) {
        path = p;
        nested = n;
        called = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, hangTimeoutMs));
    EXPECT_EQ(offered.join(" | ").toStdString(),
              "Macro.qnmacros Quintaro macros (*.qnmacros) | Macro.qnmacro Quintaro macro (*.qnmacro) | "
              "Macro.qnmacros Quintaro macros (*.qnmacros) | Macro.qnmacro Quintaro macro (*.qnmacro)");
    EXPECT_EQ(path.toStdString(), folder.filePath("Macro.qnmacro").toStdString());
    EXPECT_FALSE(nested);
}

// The dialog asks about replacing only the name it shows; a file of the name
// that the suffix makes of it is asked about before it is written, and kept
// when the user says so.
TEST(ExportDialogs, TheMacroExportAsksBeforeItsFinalNameReplacesAFile)
{
    QTemporaryDir folder;
    const QString existing = folder.filePath("Macro.qnmacros");
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto exportDialog = [&] {
        QString path = "unset";
        bool called = false;
        showExportNestedMacroDialog("Macro", folder.path(), [&](const QString &p, bool) {
            path = p;
            called = true;
        });
        // An EXPECT, because ASSERT cannot be used in a lambda that returns a value. After a
        // timeout the result is "unset", which differs from the empty path of a cancelled dialog.
        EXPECT_TRUE(QTest::qWaitFor([&] { return called; }, hangTimeoutMs));
        return path;
    };
    const QString replaceTitle = "\"Macro.qnmacros\" already exists. Do you want to replace it?";

    ScriptedDialogResponder dialogs;
    // Kept: the dialog shows again with the final name, and is cancelled.
    dialogs.answerNextText(folder.filePath("Macro"), {true});
    dialogs.answerNextButton("Cancel");
    dialogs.answerNextText(QString());
    EXPECT_EQ(exportDialog(), QString());
    // Three requests: the dialog, the question about Macro.qnmacros, and the dialog again after
    // the refusal. The last one starts from the full final path, not just from the folder.
    ASSERT_EQ(dialogs.count(), 3);
    EXPECT_EQ(dialogs.requests().at(1).title, replaceTitle);
    EXPECT_EQ(dialogs.requests().at(1).icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.requests().at(2).directory, existing);

    // Replaced when the user agrees.
    dialogs.answerNextText(folder.filePath("Macro.qnmacro"), {true});
    // The typed Macro.qnmacro is a free name, but the ticked box turns it into Macro.qnmacros,
    // which exists. The question therefore concerns the final name.
    dialogs.answerNextButton("Replace");
    EXPECT_EQ(exportDialog(), existing);
    EXPECT_EQ(dialogs.last().title, replaceTitle);

    // The name the dialog returned was asked about there; a free final name
    // needs no question.
    const int asked = dialogs.count();
    dialogs.answerNextText(existing, {true});
    EXPECT_EQ(exportDialog(), existing);
    dialogs.answerNextText(folder.filePath("Other"), {false});
    EXPECT_EQ(exportDialog(), folder.filePath("Other.qnmacro"));
    // Two exports add two requests, one dialog each, so neither led to a question.
    EXPECT_EQ(dialogs.count(), asked + 2);
}

TEST(ExportDialogs, AnExistingProjectNameIsRefusedAndTheDialogAsksAgain)
{
    QTemporaryDir folder;
    QDir(folder.path()).mkdir("Taken");
    ScriptedDialogResponder dialogs;
    // The three values are the boxes for globals, icons and reset, in that order. The refused
    // attempt's choices come back as the checked boxes of the next dialog, and the second answer,
    // with all three reversed, decides the result.
    dialogs.answerNextText(folder.filePath("Taken"), {false, true, false});
    dialogs.answerNext(QMessageBox::Ok);
    dialogs.answerNextText(folder.filePath("Fresh"), {true, false, true});
    bool globals = false, icons = false, reset = false;
    EXPECT_EQ(showExportProjectDialog(globals, icons, reset, "Taken", folder.path()), folder.filePath("Fresh"));
    ASSERT_EQ(dialogs.count(), 3);
    EXPECT_EQ(dialogs.requests().at(1).title, QString("A file or folder with the name \"Taken\" already exists."));
    EXPECT_EQ(dialogs.requests().at(1).icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.requests().at(2).checked, (QList<bool>{false, true, false}));
    EXPECT_TRUE(globals && !icons && reset);

    // globals was true from the export before, so finding it false afterwards shows that a
    // cancelled dialog writes the flags as well.
    dialogs.answerNextText(QString(), {false, false, true});
    EXPECT_TRUE(showExportProjectDialog(globals, icons, reset, "P", folder.path()).isEmpty());
    EXPECT_TRUE(!globals && !icons && reset);   // set also when cancelled
}

// The real dialog, closed by what the user would click: a file and a folder
// are both taken, under the prompt that the caller names.
TEST(OpenFileOrFolderDialog, TakesAFileOrAFolder)
{
    QTemporaryDir folder;
    QDir(folder.path()).mkdir(QStringLiteral("Inner"));
    QFile file(folder.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const QString &pick : {file.fileName(), folder.filePath(QStringLiteral("Inner")), QString()}) {
        SCOPED_TRACE(qPrintable(pick));
        // Has to exist before the call below, which returns only once the dialog is closed. The
        // empty pick stands for cancelling, and the result is then empty too.
        FileDialogPick user(pick);
        EXPECT_EQ(showOpenFileOrFolderDialog(QStringLiteral("Choose what to open"), QStringLiteral("Use"),
                                             folder.path()),
                  pick);
        EXPECT_EQ(user.acceptText, QStringLiteral("Use"));
    }
}

// ---- Colour dialog ----

TEST(ColorDialog, ThePanelMovesBelowTheMenuBarAndShrinksToItsScreen)
{
    // The top must lie below the bar, at 23 or more for a height of 22. The height is limited
    // first, from the old top: a window at 100 gets 900 - 100 = 800, and one at 22 gets 900 - 22 =
    // 878 before its top moves to 23.
    const QRect screen(0, 0, 1440, 900);
    const struct
    {
        QRect window, expected;
    } rows[] = {
        {QRect(10, 100, 400, 850), QRect(10, 100, 400, 800)},   // shrunk from the top as read
        {QRect(10, 10, 400, 300), QRect(10, 23, 400, 300)},     // moved below the bar
        {QRect(10, 22, 400, 890), QRect(10, 23, 400, 878)},
        {QRect(10, 100, 400, 300), QRect(10, 100, 400, 300)},
    };
    for (const auto &row : rows)
        EXPECT_EQ(adjustedColorPanelRect(row.window, 22, screen), row.expected) << row.window.y();
}

} // namespace

namespace {

class ColorDialogTest : public DesktopTest
{
};

} // namespace

// The dialog is fixed once it is shown (not before, when it is not yet on
// screen), and again when it is moved back under the bar while shown.
TEST_F(ColorDialogTest, TheShownDialogIsMovedBelowTheMenuBarAndKeptThere)
{
    desktop.setMenuBarHeight(22);
    QColorDialog dialog;
    // Qt's own dialog is a widget on each platform, so the move() and frameGeometry() used here
    // act on what is really shown.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.move(40, 5);
    fixColorDialogPositionWhenShown(&dialog);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.pos(), QPoint(40, 5)) << "a hidden dialog is left alone";
    dialog.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.frameGeometry().top() == 23; }, hangTimeoutMs))
        << dialog.frameGeometry().top();
    dialog.move(60, 0);
    // The second move happens while the dialog is visible, so one correction at the time of
    // showing would not be enough. Only the top changes, from 0 to 23; x stays at 60.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.frameGeometry().topLeft() == QPoint(60, 23); }, hangTimeoutMs))
        << dialog.frameGeometry().top();
    dialog.move(60, 200);
    // No change is expected here, so there is no condition to wait for; the short pause gives an
    // unwanted correction time to happen.
    QTest::qWait(20);
    EXPECT_EQ(dialog.pos(), QPoint(60, 200)) << "a dialog below the bar stays where it is";
}
