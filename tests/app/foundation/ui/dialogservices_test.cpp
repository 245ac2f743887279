/*
 * Checks how the application asks its user something: message boxes, text input, file dialogs and
 * the choices remembered between them. The fixture tests call the manager and let a scripted
 * responder supply answers, then inspect the request it recorded. The layout and placement tests
 * bypass the script and build or open real QMessageBox widgets, so they need a screen and a
 * running event loop. Preferences are shared by the whole process and are therefore reset before
 * each fixture test.
 */
#include "applicationmanager.h"
#include "apppreferences.h"
#include "preferencesreset.h"
#include "eventloopwait.h"

#include <filedialogpick.h>
#include <logcapture.h>
#include <scripteddialogresponder.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// The position matters: tests name the default button by index, where 0 is Save and 1 is Discard.
const DialogButtonList saveDiscardCancel = {
    {"Save", QMessageBox::YesRole}, {"Discard", QMessageBox::NoRole}, {"Cancel", QMessageBox::RejectRole}};

// Joins the shared manager with a responder of the test's own, so scripted answers and recorded
// requests start afresh with each test.
class DialogServices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests below store "don't ask again" choices and file folders, which would otherwise
        // change the outcome of later tests.
        resetAppPreferences();
    }

    ApplicationManager *manager = ApplicationManager::get();
    ScriptedDialogResponder dialogs;
};

} // namespace

// The answer is the role given with the button, not its index or text. Button 1, Discard, is the
// default, so the case without a scripted answer expects NoRole. Closing the box without a button
// gives InvalidRole, which callers can tell from Cancel's RejectRole.
TEST_F(DialogServices, QuestionsAnswerWithTheRoleOfTheClickedButton)
{
    struct Case { const char *name; QString button; int role; };
    const Case cases[] = {
        {"default button", {}, QMessageBox::NoRole},
        {"save", "Save", QMessageBox::YesRole},
        {"cancel", "Cancel", QMessageBox::RejectRole},
        {"closed without a button", "none", QMessageBox::InvalidRole},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With nothing scripted, the responder answers with the default button.
        if (!c.button.isEmpty())
            dialogs.answerNextButton(c.button);
        EXPECT_EQ(manager->displayQueryDialog("Title", "Text", saveDiscardCancel, 1, QMessageBox::Question), c.role);
        const DialogRequest &box = dialogs.last();
        EXPECT_EQ(box.windowTitle, "Quintaro");
        EXPECT_EQ(box.title, "Title");
        EXPECT_EQ(box.text, "Text");
        EXPECT_EQ(box.icon, QMessageBox::Question);
        EXPECT_EQ(box.defaultIndex, 1);
        EXPECT_TRUE(box.checkBoxes.isEmpty());
    }
    // The standard-button form answers with the role of the standard button.
    dialogs.answerNext(QMessageBox::Discard);
    // In this form the role comes from Qt, which gives its standard Discard button the
    // DestructiveRole, unlike the NoRole chosen for the custom one above.
    EXPECT_EQ(manager->displayQueryDialog("T", "", QMessageBox::Save | QMessageBox::Discard, QMessageBox::Save,
                                          QMessageBox::Warning),
              QMessageBox::DestructiveRole);
}

// The window manager draws the title beside the window's icon and buttons: a
// box with a short text is still wide enough for its whole title and them.
TEST_F(DialogServices, AMessageBoxIsWideEnoughForItsTitle)
{
    for (const char *text : {"OK", ""}) {
        SCOPED_TRACE(text);
        DialogRequest request;
        request.windowTitle = "Quintaro";
        request.title = text;
        const std::unique_ptr<QMessageBox> box(MessageBoxDialogResponder::createMessageBox(request));
        // The box has to be shown and its events processed before its width is the one that the
        // user gets.
        box->show();
        QApplication::processEvents();
        QFont bold = box->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        // The title is measured in bold, the wider case, and six line heights are added as room
        // for the icon and buttons. A box sized by its contents alone, here "OK" or nothing, could
        // be narrower.
        EXPECT_GE(box->width(), metrics.horizontalAdvance("Quintaro") + 6 * metrics.height());
    }
}

// Whatever widens a box for its title, the lines of its texts still show
// whole: a line too long for the box is wrapped, never cut at its edge.
TEST_F(DialogServices, AMessageBoxShowsEveryLineOfItsTextsWhole)
{
    // The cases strain the width in different ways: a title with line breaks of its own, a path
    // without a space to wrap at, and a single line long enough to need wrapping.
    const struct
    {
        const char *title, *text;
    } cases[] = {
        {"The follow projects have unsaved changes:\n\nOther\nStudio\n\nSave their changes before closing?", ""},
        {"File Error", "Could not open the project:\n/home/someone/Documents/Projects/Quintaro/Studio.qnproj"},
        {"A title of a box that has so many words in it that the box wraps it over a second line and more", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        DialogRequest request;
        request.windowTitle = "Quintaro";
        request.title = c.title;
        request.text = c.text;
        request.buttons = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
        const std::unique_ptr<QMessageBox> box(MessageBoxDialogResponder::createMessageBox(request));
        box->show();
        QApplication::processEvents();
        // These are the object names that QMessageBox gives its labels for the main and the
        // informative text.
        for (const char *name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
            const auto *label = box->findChild<QLabel *>(name);
            // A box without an informative text may have no such label, or an empty one; there is
            // nothing to measure then.
            if (!label || label->text().isEmpty())
                continue;
            // A wrapped label cannot be too narrow for its lines, but it can be too low: the
            // height it needs at its actual width must fit.
            if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height()) << name;
                continue;
            }
            const QFontMetrics metrics(label->font());
            // Without wrapping, each line must fit by itself. The text is split first because
            // measuring it whole would add the widths of all its lines together.
            for (const QString &line : label->text().split('\n'))
                EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width()) << name << " " << qPrintable(line);
        }
    }
}

// A long text is wrapped within the box, never cut off at its edge.
TEST_F(DialogServices, AMessageBoxWithALongTextShowsAllOfIt)
{
    DialogRequest request;
    request.windowTitle = "Quintaro";
    request.title = "Quintaro is unable to determine the source of this project. Are you sure you want to open it?";
    request.text = "Malicious functions could be embedded within a project so please be careful when utilising "
                   "macros from an unknown source.";
    const std::unique_ptr<QMessageBox> box(MessageBoxDialogResponder::createMessageBox(request));
    box->show();
    QApplication::processEvents();
    const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    // Either layout will do: the text fits on one line, or the label wraps and is tall enough for
    // the lines that result.
    const bool onOneLine = label->width() >= label->fontMetrics().horizontalAdvance(label->text());
    EXPECT_TRUE(onOneLine || (label->wordWrap() && label->height() >= label->heightForWidth(label->width())))
        << label->width() << " " << label->wordWrap();
}

TEST_F(DialogServices, CheckBoxesReportTheirFinalState)
{
    // The variable goes both ways: its true is the state in which the box opens, and the user's
    // final false is written back, even though the box was cancelled.
    bool checked = true;
    dialogs.answerNextButton("Cancel", {false});
    EXPECT_EQ(manager->displayQueryDialogWithCheckBox("T", "", saveDiscardCancel, 0, "Remember", checked,
                                                      QMessageBox::Question),
              QMessageBox::RejectRole);
    EXPECT_EQ(dialogs.last().checkBoxes, QStringList{"Remember"});
    EXPECT_EQ(dialogs.last().checked, QList<bool>{true});
    EXPECT_FALSE(checked);

    // Ticked with Cancel: nothing is stored and the next call asks again; a
    // ticked confirmation is stored and later calls return its role unasked.
    dialogs.answerNextButton("Cancel", {true});
    EXPECT_EQ(manager->displayQueryDialogWithOptionToNotAskAgain("T", "", saveDiscardCancel, 0, "Don't ask",
                                                                 "dontShowGlobalMacroWarning", QMessageBox::YesRole,
                                                                 QMessageBox::Warning),
              QMessageBox::RejectRole);
    // The box opened unticked, and the tick made along with Cancel must not be stored: a stored
    // one would answer later questions with the confirming role that the user had just declined.
    EXPECT_EQ(dialogs.last().checked, QList<bool>{false});
    EXPECT_FALSE(getAppPreference("dontShowGlobalMacroWarning").toBool());
    dialogs.answerNextButton("Save", {true});
    EXPECT_EQ(manager->displayQueryDialogWithOptionToNotAskAgain("T", "", saveDiscardCancel, 0, "Don't ask",
                                                                 "dontShowGlobalMacroWarning", QMessageBox::YesRole,
                                                                 QMessageBox::Warning),
              QMessageBox::YesRole);
    EXPECT_TRUE(getAppPreference("dontShowGlobalMacroWarning").toBool());
    // No answer is scripted for the next call. The unchanged count shows that no box was opened,
    // and YesRole comes from the role passed in as the confirming one.
    const int asked = dialogs.count();
    EXPECT_EQ(manager->displayQueryDialogWithOptionToNotAskAgain("T", "", saveDiscardCancel, 0, "Don't ask",
                                                                 "dontShowGlobalMacroWarning", QMessageBox::YesRole,
                                                                 QMessageBox::Warning),
              QMessageBox::YesRole);
    EXPECT_EQ(dialogs.count(), asked);

    // Answers with a button but leaves the check box unticked, so the preference stays false and
    // the message would show again.
    dialogs.answerNext(QMessageBox::Yes);
    EXPECT_EQ(manager->displayMessageWithOptionToNotShowAgain(QMessageBox::Warning, "T", "", "dontShowProjectBackupWarning",
                                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No),
              QMessageBox::Yes);
    EXPECT_EQ(dialogs.last().checkBoxes, QStringList{"Don't show this message again"});
    EXPECT_FALSE(getAppPreference("dontShowProjectBackupWarning").toBool());
}

// A box that only informs can wait for the main thread, so it is queued. A question needs its
// answer at once, so from another thread it is refused with InvalidRole and an error in the log.
TEST_F(DialogServices, OtherThreadsGetBoxesLaterAndQuestionsRefused)
{
    LogCapture log;
    int role = 0;
    std::thread worker([&] {
        manager->displayInfoDialog("Info", "Later");
        role = manager->displayQueryDialog("Q", "", saveDiscardCancel, 0, QMessageBox::Question);
    });
    // The main thread handles no events while it joins, so a question that waited for it would
    // hang here. For the same reason the information box is still unseen afterwards, until the
    // events are processed.
    worker.join();
    EXPECT_EQ(role, QMessageBox::InvalidRole);
    EXPECT_TRUE(log.contains("Error: tried to display dialog from wrong thread"));
    EXPECT_EQ(dialogs.count(), 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, "Info");
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Information);
}

TEST_F(DialogServices, CriticalBoxesAndTextInput)
{
    manager->displayCriticalErrorDialog("Broken", "Why");
    // A critical error shows no window title, and its one button says Quit.
    EXPECT_TRUE(dialogs.last().windowTitle.isEmpty());
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Critical);
    ASSERT_EQ(dialogs.last().buttonList.size(), 1);
    EXPECT_EQ(dialogs.last().buttonList.at(0).text, "Quit");

    // An empty text that was confirmed comes back empty but not null, while a cancelled input
    // comes back null. Callers have to test isNull() to tell the two apart.
    dialogs.answerNextText("");
    const QString empty = manager->displayInputDialog("Name:", "old");
    EXPECT_TRUE(empty.isEmpty() && !empty.isNull());
    EXPECT_EQ(dialogs.last().inputText, "old");
    EXPECT_TRUE(manager->displayInputDialog("Name:", "old").isNull());  // cancelled
}

TEST_F(DialogServices, AFunctionWaitsForItsWindowOrTheTimeOut)
{
    QList<bool> calls;
    QWidget window;
    // The window is never shown, so the function can run only through the 100 ms time-out, which
    // it learns of by the argument true.
    manager->executeWhenWindowIsOpen(&window, [&](bool timedOut) { calls.append(timedOut); }, 100);
    EXPECT_TRUE(calls.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.isEmpty(); }, hangTimeoutMs));
    // Leaves time for a wrong second call to arrive before the calls are compared.
    QTest::qWait(50);
    EXPECT_EQ(calls, QList<bool>{true});  // exactly once
}

TEST_F(DialogServices, FileDialogsRememberTheirFolderPerKind)
{
    EXPECT_EQ(manager->getFileBrowserDirectory(ApplicationManager::ApplicationFiles), "/Applications");
    EXPECT_EQ(manager->getFileBrowserDirectory(ApplicationManager::ProjectFiles), QDir::homePath());
    // Takes the path of a chosen file and remembers the folder it is in, for this kind alone:
    // general files still start in the home folder.
    manager->updateFileBrowserDirectoryWithFilePath("/opt/apps/Tool.app", ApplicationManager::ApplicationFiles);
    EXPECT_EQ(manager->getFileBrowserDirectory(ApplicationManager::ApplicationFiles), "/opt/apps");
    EXPECT_EQ(manager->getFileBrowserDirectory(ApplicationManager::GeneralFiles), QDir::homePath());
}

// A suffix is added when the filter names exactly one. A name that already has it is not given it
// twice, and with two patterns, or no filter, the name stays as typed.
TEST(SaveFileDialog, ANameTypedWithoutSuffixGetsTheSuffixOfItsFilter)
{
    QTemporaryDir folder;
    const struct
    {
        const char *typed;
        QString filter;
        const char *chosen;
    } cases[] = {
        {"Studio", "Quintaro Projects (*.qnproj)", "Studio.qnproj"},
        {"Studio.qnproj", "Quintaro Projects (*.qnproj)", "Studio.qnproj"},
        {"Studio", "Quintaro macros (*.qnmacros *.qnmacro)", "Studio"},  // the caller chooses
        {"Studio", QString(), "Studio"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed + (" " + c.filter).toStdString());
        FileDialogPick user(c.typed);
        DialogRequest request;
        request.kind = DialogRequest::SaveFile;
        request.title = "Select a location";
        request.directory = folder.path();
        request.fileFilter = c.filter;
        EXPECT_EQ(askDialog(request).text, folder.filePath(c.chosen));
    }
}

TEST(MessageBoxes, AWindowOutOfViewIsNoBoxsParent)
{
    // A box attached to a hidden or minimised window would go out of view
    // with it and wait there: it stands on its own instead.
    QWidget shown, hidden, minimised;
    // The hidden window is left unshown, and the minimised one is shown first, so the two are out
    // of view for different reasons.
    shown.show();
    minimised.show();
    minimised.showMinimized();
    const struct
    {
        const char *name;
        QWidget *parent;
        bool attached;
    } cases[] = {
        {"shown", &shown, true},
        {"hidden", &hidden, false},
        {"minimised", &minimised, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DialogRequest request;
        request.parent = c.parent;
        // The box is destroyed at the end of each pass, before the window it may belong to, so the
        // parent does not delete it a second time.
        const std::unique_ptr<QMessageBox> box(MessageBoxDialogResponder::createMessageBox(request));
        EXPECT_EQ(box->parentWidget(), c.attached ? c.parent : nullptr);
        // An attached box blocks its own window; one without a parent has none to block and so
        // blocks the whole application.
        EXPECT_EQ(box->windowModality(), c.attached ? Qt::WindowModal : Qt::ApplicationModal);
    }
}

namespace {

// An application whose open menus stay above every other window.
class ApplicationWithMenus : public ApplicationManager
{
public:
    // Registers itself for as long as it lives, and the destructor takes it out again, so an
    // instance on the stack confines its menus to the enclosing scope.
    ApplicationWithMenus() { install(this); }
    ~ApplicationWithMenus() override { install(nullptr); }
    QList<QRect> windowsThatStayAboveDialogs() const override { return menus; }
    // Screen areas, filled in by the tests and handed out unchanged to whoever asks which windows
    // stay above dialogs.
    QList<QRect> menus;
};

} // namespace

TEST(MessageBoxes, EveryBoxOpensBesideTheMenusThatStayAboveIt)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ApplicationWithMenus application;
    // A square of 300 pixels about the centre of the screen, where a box would naturally open: the
    // centre less 150 each way is its top left corner.
    application.menus = {QRect(available.center() - QPoint(150, 150), QSize(300, 300))};
    // The two cases expect opposite results: an ordinary box has to avoid the menu, while one
    // asked for at a point stays there and is kept on top instead.
    const struct { const char *name; bool atPoint; } cases[] = {{"an error box", false}, {"a box at a point", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DialogRequest request;
        request.title = "Something failed";
        request.buttons = QMessageBox::Ok;
        request.placeAtPoint = c.atPoint;
        request.centre = available.center();
        MessageBoxDialogResponder responder;
        QMessageBox *box = nullptr;
        responder.open(request, [](const DialogReply &) {});
        // open() returns no box, so it is searched for among the visible top-level windows. That
        // finds the right one because each pass closes its box before the next begins.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *shown = qobject_cast<QMessageBox *>(window); shown && shown->isVisible())
                box = shown;
        }
        ASSERT_TRUE(box);
        // Placed once it shows.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return box->frameGeometry().intersects(application.menus.constFirst()) == c.atPoint; }, 60000));
        if (c.atPoint) {
            // It stays above the menus, where it was asked to be.
            EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            EXPECT_TRUE(box->frameGeometry().intersects(application.menus.constFirst()));
        } else {
            EXPECT_FALSE(box->frameGeometry().intersects(application.menus.constFirst()));
            EXPECT_TRUE(available.contains(box->frameGeometry()));
        }
        // Closes the box, so the search in the next pass cannot find this one.
        box->button(QMessageBox::Ok)->click();
    }
}

TEST(MessageBoxes, ABoxKeepsClearOfWindowsThatStayAboveIt)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Not const, because the area is moved later. The request reads it by reference each time it
    // asks, so it sees the new place without being changed itself.
    QRect above(available.center() - QPoint(100, 100), QSize(200, 200));
    DialogAttention attention;
    DialogRequest request;
    request.title = "Macro Not Found";
    request.buttons = QMessageBox::Ok;
    request.attention = &attention;
    request.keepClearOf = [&] { return QList<QRect>{above}; };
    int answers = 0;
    MessageBoxDialogResponder responder;
    responder.open(request, [&](const DialogReply &answer) {
        EXPECT_EQ(answer.button, QMessageBox::Ok);
        ++answers;
    });
    QMessageBox *box = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *shown = qobject_cast<QMessageBox *>(window); shown && shown->isVisible())
            box = shown;
    }
    ASSERT_TRUE(box);
    // Centred on the screen it would lie under the window above; it goes
    // beside it, on the screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !box->frameGeometry().intersects(above); }, hangTimeoutMs));
    EXPECT_TRUE(available.contains(box->frameGeometry()));
    // A window that came above it later: brought back into view, it moves
    // beside that one too.
    above = box->frameGeometry().adjusted(-10, -10, 10, 10);
    // The area now covers the whole box with 10 pixels to spare on each side, so the box cannot
    // stay where it is. No event is processed before the checks, so the move has to happen within
    // this call.
    attention.bringToFront();
    EXPECT_FALSE(box->frameGeometry().intersects(above));
    EXPECT_TRUE(available.contains(box->frameGeometry()));
    box->button(QMessageBox::Ok)->click();
    // Neither the moves nor the click may cause a second answer.
    EXPECT_EQ(answers, 1);
}

TEST(MessageBoxes, ABoxPlacedOverTheWindowsAboveItByTheWindowManagerMovesBesideThem)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect above(available.center() - QPoint(100, 100), QSize(200, 200));
    // Named by the request, or the application's open menus.
    const struct { const char *name; bool named; } cases[] = {{"named areas", true}, {"open menus", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationWithMenus application;
        DialogRequest request;
        request.title = "Macro Not Found";
        // Each case gives the area through one source and leaves the other empty, so neither can
        // cover for the other.
        if (c.named)
            request.keepClearOf = [&] { return QList<QRect>{above}; };
        else
            application.menus = {above};
        // The window manager's move counts only when it surely came within
        // the box's first 3 s, which a busy machine may miss, so the box
        // opens again until one did.
        bool movedInTime = false;
        for (int attempt = 0; attempt < 10 && !movedInTime; ++attempt) {
            MessageBoxDialogResponder responder;
            QElapsedTimer sinceShown;
            // Starts before the box opens, so the time measured is at least the time that the box
            // has been showing. Less than 3 s here means less than 3 s there.
            sinceShown.start();
            responder.open(request, [](const DialogReply &) {});
            QPointer<QMessageBox> box;
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (auto *shown = qobject_cast<QMessageBox *>(window); shown && shown->isVisible())
                    box = shown;
            }
            ASSERT_TRUE(box);
            // Waits for the box's own first placement, so that the move made below is the one
            // being tested.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !box->frameGeometry().intersects(above); }, hangTimeoutMs));
            // A window manager that places the box once it maps it, at the centre.
            const QPoint centred = above.center() - box->rect().center();
            // Moves the box's middle onto the middle of the area, so the two are certain to
            // overlap unless the box corrects its place.
            box->move(centred);
            QCoreApplication::processEvents();
            const QRect placed = box->frameGeometry();
            // The place was read before the clock, so a result that counts was surely reached in
            // time. A slower attempt is not judged at all, just repeated.
            if (sinceShown.elapsed() < 3000) {
                movedInTime = true;
                EXPECT_FALSE(placed.intersects(above));
                EXPECT_TRUE(available.contains(placed));
                // Once it has settled, the user may put it anywhere.
                QTest::qWait(3500);
                // After 3.5 s more, the same move must hold: the box no longer corrects its place
                // and stays over the area.
                box->move(centred);
                QCoreApplication::processEvents();
                EXPECT_EQ(box->pos(), centred);
            }
            // Closes the box without a button, also after an attempt that did not count, so the
            // next search finds the new box.
            box->done(-1);
        }
        // Ten attempts that were all too slow fail the test, as the checks above would not have
        // run at all.
        ASSERT_TRUE(movedInTime) << "no move came within 3 s of the box showing";
    }
}
