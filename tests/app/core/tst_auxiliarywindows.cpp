/*
 * Drives the application's secondary windows and its accessibility prompt through the objects that
 * own them, and checks what the user would see and what reaches the disk. The window tests go
 * through the fixture's manager: it creates a window on the first request and hands the same one
 * back later, until the test deletes it or its project closes. File dialogs are scripted, so an
 * answer has to be queued before the call that asks for it. The accessibility tests replace two
 * process-wide hooks, one that runs the dialog and one that restarts the application, and their
 * fixture puts both back.
 */
#include "apppreferences.h"
#include "corefixture.h"
#include "logwindowoutputhandler.h"
#include "qpreferenceswindow.h"
#include "qtaboutwindow.h"
#include "qtaccessibilitydialog.h"
#include "qtlogwindow.h"
#include "qtprojectinfowindow.h"

#include <limitedfilesystem.h>
#include <logcapture.h>
#include <simulateddesktopfixture.h>
#include <standarderror.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

namespace {

// Routes Qt's messages through the application's handler while it lives.
class InstalledLogHandler
{
public:
    InstalledLogHandler()
    {
        // Asked for before the handler goes in, so that the appender is there by the time the
        // first message arrives.
        LogAppender::globalLogAppender();
        // The marker check further down relies on this timestamp format; change both together.
        qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss.zzz} %{message}"));
        previous = qInstallMessageHandler(logWindowOutputHandler);
    }
    ~InstalledLogHandler()
    {
        qInstallMessageHandler(previous);
        qSetMessagePattern(QString());
    }

private:
    // What qInstallMessageHandler returned; the destructor puts it back, so objects of this class
    // have to end in the reverse order of their creation.
    QtMessageHandler previous;
};

// An empty view gives a list with one empty string, not an empty list, because split keeps empty
// parts.
QStringList linesOf(const QPlainTextEdit *view)
{
    return view->toPlainText().split(QLatin1Char('\n'));
}

} // namespace

// The appender's buffer exists once per process, so the whole road of the
// log lines is one test.
TEST_F(CoreFixture, TheLogWindowTakesOverTheNewestLinesAndSavesWhatItShows)
{
    LogAppender *appender = LogAppender::globalLogAppender();
    ASSERT_NE(appender, nullptr);
    for (int i = 0; i <= LogAppender::maximumLines; ++i)
        emit appender->appendText(QStringLiteral("line %1").arg(i));

    manager->openLogWindow();
    auto *window = qobject_cast<QtLogWindow *>(manager->logWindowIfCreated());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quintaro Log"));
    EXPECT_EQ(window->size(), QSize(640, 480));
    QStringList lines = linesOf(window->textView());
    ASSERT_EQ(lines.size(), LogAppender::maximumLines);
    EXPECT_EQ(lines.first(), QStringLiteral("line 1"));
    EXPECT_EQ(lines.last(), QStringLiteral("line 10000"));
    // Opening the window has already drained the buffer, so a second taker gets nothing and no
    // line can appear twice.
    EXPECT_TRUE(appender->takeOverLogging().isEmpty());

    {
        // Every line reaches the window; of these only the warning is for
        // standard error, the marker being a developer line.
        InstalledLogHandler handler;
        EXPECT_EQ(standardErrorOf([&] {
                      // Buttons are picked by their position among the window's children: 1 adds
                      // the marker, 0 clears the view. Reordering them in the window breaks these
                      // lookups.
                      window->findChildren<QPushButton *>().at(1)->click();  // Add Marker
                      qWarning("a warning");
                  }),
                  QByteArray("a warning\n"));
    }
    // The earlier list is a copy of the text and has to be read again. The marker was logged
    // before the warning, so it is the last line but one.
    lines = linesOf(window->textView());
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} -------- Marker "
                                                  "--------$"))
                    .match(lines.at(lines.size() - 2))
                    .hasMatch())
        << qPrintable(lines.at(lines.size() - 2));
    EXPECT_TRUE(lines.last().endsWith(QLatin1String(" a warning")));
    // The view was already full, so the two new lines must have pushed out two old ones.
    EXPECT_EQ(lines.size(), LogAppender::maximumLines);

    // Clearing empties only the view; later lines still arrive and a save
    // writes only what is shown.
    window->findChildren<QPushButton *>().at(0)->click();
    emit appender->appendText(QStringLiteral("after clearing"));
    const QString path = dir.filePath(QStringLiteral("saved.txt"));
    dialogs.answerNextText(path);
    window->saveLog();
    ASSERT_EQ(dialogs.last().kind, DialogRequest::SaveFile);
    EXPECT_TRUE(dialogs.last().directory.endsWith(QLatin1String("/quintaro_log.txt")));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("after clearing"));

    // Cancelling writes nothing; an unwritable place only logs.
    dialogs.answerNextText(QString());
    window->saveLog();
    dialogs.answerNextText(dir.filePath(QStringLiteral("missing/folder/log.txt")));
    window->saveLog();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing/folder/log.txt"))));
    // A disk that takes no more (here past the file-size limit) keeps the log
    // saved before; the failure and its reason are logged.
    emit appender->appendText(QString(100, QLatin1Char('x')));
    {
        LogCapture log;
        FileSizeLimit limit(50);
        // Without a working limit the save would succeed and replace the earlier file, so the test
        // stops here. The limit ends with this block, before the file is read again.
        ASSERT_TRUE(limit.isSet());
        dialogs.answerNextText(path);
        window->saveLog();
        EXPECT_TRUE(log.contains(QStringLiteral("Failed to save log file")));
        // The system's reason, in the user's language.
        EXPECT_TRUE(log.contains(QStringLiteral("Error: cannot write \"%1\": %2").arg(path, fileTooLarge())));
    }
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("after clearing"));

    // Command-W hides the window; the manager shows the same one again.
    window->show();
    // On macOS Qt reports the Command key as ControlModifier.
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
    manager->openLogWindow();
    EXPECT_EQ(manager->logWindowIfCreated(), window);
    delete window;
}

TEST_F(CoreFixture, TheProjectInfoWindowWritesIntoItsProjectAndCountsAsUnsaved)
{
    NWProjectSharedPtr project = open(QStringLiteral("Info"));
    QtProjectInfoWindow *window = QtProjectInfoWindow::infoWindowForProject(project.data());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(QtProjectInfoWindow::infoWindowForProject(project.data()), window);
    EXPECT_EQ(QtProjectInfoWindow::infoWindowForProject(nullptr), nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("\"Info\" Project Information"));
    EXPECT_GE(window->width(), 320);
    EXPECT_GE(window->height(), 240);
    EXPECT_FALSE(window->textEdit()->isReadOnly());

    // The spy has to exist before the key is pressed, or the signal would be missed.
    QSignalSpy unsaved(manager.get(), &ApplicationManager::unsavedChangesStateChanged);
    QTest::keyClick(window->textEdit(), Qt::Key_A);
    EXPECT_EQ(project->info(), QStringLiteral("a"));
    EXPECT_TRUE(window->isModified());
    EXPECT_TRUE(manager->hasUnsavedChangesForProject(project));
    ASSERT_FALSE(unsaved.isEmpty());
    EXPECT_TRUE(unsaved.last().first().toBool());

    // Two clicks bring the box back to its first state, so the project's value is still false. The
    // modified flag stays set all the same: it records that the box was touched, not that the
    // value differs.
    window->showAtLoadCheckBox()->click();
    window->showAtLoadCheckBox()->click();
    EXPECT_FALSE(project->showInfoAtLoad());
    EXPECT_TRUE(window->showAtLoadModified());

    manager->saveActiveProject();
    EXPECT_FALSE(window->isModified());
    EXPECT_FALSE(manager->hasUnsavedChanges());

    // A long text is sized to at most 1024 × 768 at first.
    NWProjectSharedPtr other = open(QStringLiteral("Long"));
    // Every eighth letter becomes a space, giving 2500 words of seven letters, so that the text
    // can wrap instead of being one endless word.
    other->setInfo(QString(20000, QLatin1Char('x')).replace(QStringLiteral("xxxxxxxx"), QStringLiteral("xxxxxxx ")));
    QtProjectInfoWindow *second = QtProjectInfoWindow::infoWindowForProject(other.data());
    EXPECT_NE(second, window);
    EXPECT_LE(second->width(), 1024);
    EXPECT_LE(second->height(), 768);
    EXPECT_NE(second->saveGeometryName(), window->saveGeometryName());

    // Closing the project closes the window; a reopened project gets a new one.
    QPointer<QtProjectInfoWindow> old = window;
    window->show();
    ASSERT_TRUE(manager->closeProject(project.toWeakRef(), {}));
    // Drops the test's own strong reference, which would otherwise keep the project alive after
    // closing.
    project.reset();
    // Deferred deletions wait for an event loop, which the test does not run here, so they are
    // carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->isVisible());
    EXPECT_EQ(old->saveGeometryName(), QString());
    // A late resize notice may still arrive once the project is gone; it has to be harmless.
    old->onResizeFinished();
    NWProjectSharedPtr reopened = manager->openProject(pathOf(QStringLiteral("Info")), true);
    // The old window still exists, so its address cannot have been reused and comparing pointers
    // is meaningful.
    EXPECT_NE(QtProjectInfoWindow::infoWindowForProject(reopened.data()), old.data());
    QtProjectInfoWindow::closeAllEditWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(CoreFixture, TheAboutWindowShowsTheVersionAndTheChangeHistoryIsReadOnly)
{
    manager->showAboutWindow();
    auto *about = qobject_cast<QtAboutWindow *>(manager->aboutWindowIfCreated());
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->versionLabel()->text(), QStringLiteral("Version 1.9.1"));
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Quintaro"));
    EXPECT_TRUE(QtAboutWindow::productWebAddress().startsWith(QLatin1String("https://")));
    EXPECT_EQ(CoreApplicationManager::onlineDocumentationUrl().scheme(), QStringLiteral("https"));
    EXPECT_EQ(CoreApplicationManager::supportUrl().scheme(), QStringLiteral("https"));
    // OK only hides the window: the next request has to show the same object again.
    about->okButton()->click();
    EXPECT_FALSE(about->isVisible());
    manager->showAboutWindow();
    EXPECT_EQ(manager->aboutWindowIfCreated(), about);
    EXPECT_TRUE(about->isVisible());

    manager->showChangeHistoryWindow();
    auto *history = qobject_cast<QtChangeHistoryWindow *>(manager->changeHistoryWindowIfCreated());
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->textEdit()->isReadOnly());
    EXPECT_TRUE(history->textEdit()->toPlainText().contains(QLatin1String("Version 1.9.1")));
    delete about;
    delete history;
}

namespace {

class AccessibilityGate : public SimulatedDesktopTest
{
protected:
    // The hooks outlive a test, while the replacements capture its local variables by reference.
    // Left in place, they would dangle in the next test. TearDown also runs after a failed
    // assertion.
    void TearDown() override
    {
        QtAccessibilityDialog::dialogRunner() = [](QtAccessibilityDialog *dialog) { return dialog->exec(); };
        QtAccessibilityDialog::restarter() = &restartApplicationAfterExit;
        SimulatedDesktopTest::TearDown();
    }
};

} // namespace

TEST_F(AccessibilityGate, WithThePermissionNoWindowOpens)
{
    desktop.setAccessibilityTrusted(true);
    bool ran = false;
    // Only notes the call, so that a dialog opened by mistake fails the test instead of blocking
    // it.
    QtAccessibilityDialog::dialogRunner() = [&](QtAccessibilityDialog *) {
        ran = true;
        return int(QDialog::Rejected);
    };
    EXPECT_TRUE(QtAccessibilityDialog::checkForAccessibility());
    EXPECT_FALSE(ran);
}

TEST_F(AccessibilityGate, TheDialogTurnsReadyWhenThePermissionArrivesAndRestartsOnlyAfterAccept)
{
    desktop.setAccessibilityTrusted(false);
    int restarts = 0;
    QtAccessibilityDialog::restarter() = [&] { ++restarts; };
    // Takes the place of exec(), so no event loop runs and the poll timer never fires;
    // checkPermission() is called directly in its stead.
    QtAccessibilityDialog::dialogRunner() = [&](QtAccessibilityDialog *dialog) {
        EXPECT_EQ(dialog->pages()->currentWidget()->objectName(), QStringLiteral("mavericksAndLaterPage"));
        EXPECT_EQ(dialog->pollTimer()->interval(), 2000);
        dialog->checkPermission();
        EXPECT_EQ(dialog->pages()->currentWidget()->objectName(), QStringLiteral("mavericksAndLaterPage"));
        desktop.setAccessibilityTrusted(true);
        dialog->checkPermission();
        EXPECT_EQ(dialog->pages()->currentWidget()->objectName(), QStringLiteral("readyPage"));
        EXPECT_FALSE(dialog->pollTimer()->isActive());
        dialog->findChild<QPushButton *>(QStringLiteral("startQuintaroButton"))->click();
        // Hands back what the button click set, as exec() would.
        return dialog->result();
    };
    // False although the permission has arrived and the dialog was accepted: this run does not go
    // on, the restarted one does.
    EXPECT_FALSE(QtAccessibilityDialog::checkForAccessibility());
    EXPECT_EQ(restarts, 1);

    desktop.setAccessibilityTrusted(false);
    QtAccessibilityDialog::dialogRunner() = [](QtAccessibilityDialog *) { return int(QDialog::Rejected); };
    EXPECT_FALSE(QtAccessibilityDialog::checkForAccessibility());
    EXPECT_EQ(restarts, 1);
}

TEST_F(AccessibilityGate, OlderSystemsGetTheLegacyPage)
{
    // Set before the dialog is constructed, as its page is checked straight afterwards.
    desktop.setOsMinorVersion(8);
    QtAccessibilityDialog dialog;
    EXPECT_EQ(dialog.pages()->currentWidget()->objectName(), QStringLiteral("mountainLionAndEarlierPage"));
    // Asks for each child's own hidden state; isVisible() would be false for all of them anyway,
    // since the dialog is never shown.
    for (QWidget *child : dialog.findChild<QWidget *>(QStringLiteral("mavericksAndLaterPage"))
                              ->findChildren<QWidget *>())
        EXPECT_TRUE(child->isHidden()) << qPrintable(child->objectName());
}
