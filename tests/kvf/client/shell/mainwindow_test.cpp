/*
 * Drives a real main window and checks what it loads, records and stores. The fixture registers
 * page loaders that log names and arguments instead of building widgets, so a test reads the page
 * log, the window's history and the global position after each step. Loaders have to be registered
 * before the window exists, because construction already loads a first page. The position, the
 * moved flag and the main object pointer are globals that outlive a window, so tests set them
 * explicitly where the starting value matters.
 */
#include "kvfargs.h"
#include "kvfinit.h"
#include "kvfmainwindow.h"
#include "kvfsettings.h"
#include "shelltestkit.h"

#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QToolBox>

namespace {

// Builds the argument list that a load request takes, holding a single named argument, so the
// tests can name a history entry by its page.
std::vector<QString> page(const QString &aName)
{
    std::vector<QString> args;
    KVFArgs::MakeArg(args, QStringLiteral("page"), aName);
    return args;
}

// Reverses page() for each history entry, oldest first, so a history can be compared with a plain
// list of names.
QStringList pagesOf(const KVFMainWindow &aWindow)
{
    QStringList pages;
    for (const std::vector<QString> &entry : aWindow.NavigationHistory())
        pages << KVFArgs::NamedArg(entry, QStringLiteral("page"), true);
    return pages;
}

// Owns the window and the log that the loaders write to. The loaders capture the fixture, so they
// are useful only while the current test runs.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetShellState();
        // Without a login step the new window goes straight to its working area and loads its
        // first page.
        theNoLogin = true;
        for (const char *name : {"1", "2", "3", "4", "5", "6", "x", "UserList", "Start"})
            KVFAddRHSLoader(QLatin1String(name), [this, name](QWidget *, const std::vector<QString> &anArgs) {
                // The names accumulate in load order, while theLoadArgs keeps just the arguments
                // of the latest load.
                theLoads << QLatin1String(name);
                theLoadArgs = anArgs;
            });
    }
    void TearDown() override
    {
        // The global is cleared before the delete, so code that runs during destruction can't
        // reach the dying window through it. Deleting null is harmless for a test that made no
        // window.
        theKVFMainObject = nullptr;
        delete theWindow;
    }
    // Overwrites theWindow without deleting an earlier one, so a test that needs a second window
    // must delete the first itself.
    KVFMainWindow *makeWindow()
    {
        theWindow = new KVFMainWindow;
        theKVFMainObject = theWindow;
        return theWindow;
    }
    // Builds the history 1, 2, 3 at position 2.
    void threePages()
    {
        for (const char *name : {"1", "2", "3"})
            theWindow->MakeRHSLoadRequest(page(QLatin1String(name)), 1);
        // Drops the first page loaded by the constructor along with 1, 2 and 3, so later checks
        // see only what the test itself triggers.
        theLoads.clear();
    }

    KVFMainWindow *theWindow = nullptr;
    QStringList theLoads;
    std::vector<QString> theLoadArgs;
    MsgBoxResponder theBoxes;
};

} // namespace

TEST_F(MainWindowTest, FormAndTitle)
{
    makeWindow();
    EXPECT_EQ(theWindow->objectName(), QStringLiteral("KVFMainWindow"));
    EXPECT_EQ(theWindow->windowTitle(), KVFGetProgramCaption());
    EXPECT_EQ(theWindow->size(), QSize(963, 923));
    EXPECT_FALSE(theWindow->property("is_kvf_secondary").toBool());
    EXPECT_FALSE(theWindow->property("kvfcomputerkey").toString().isEmpty());
    EXPECT_EQ(theWindow->theMainLeftFrame->maximumWidth(), 200);
    EXPECT_EQ(theWindow->GetRHSPane(), theWindow->splitter2);
    EXPECT_EQ(KVFMainWindow::theInstance, theWindow);
    EXPECT_TRUE(kvfMainObjectInitCalled);
}

TEST_F(MainWindowTest, NavigationPaneFromTheRegistries)
{
    KVFAddPrimaryOption(QStringLiteral("Empty"), QStringLiteral(":/images/missing.png"), QString());
    // The return value is the section's index, counted from 0: "Empty" took 0, so "Tools" gets 1,
    // and that number ties the secondary options to it.
    EXPECT_EQ(KVFAddPrimaryOption(QStringLiteral("Tools"), QString(), QString()), 1);
    KVFAddSecondaryOption(1, QStringLiteral("Second"), QString(), QStringLiteral("2"));
    KVFAddSecondaryOption(1, QStringLiteral("Third"), QString(), QStringLiteral("3"));
    // Section 7 doesn't exist, so this option must produce no button in either section.
    KVFAddSecondaryOption(7, QStringLiteral("Nowhere"), QString(), QStringLiteral("x"));
    makeWindow();
    QToolBox *box = theWindow->theLHSOptions;
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), QStringLiteral("Empty"));
    EXPECT_TRUE(box->widget(0)->findChildren<QPushButton *>().isEmpty());
    const QList<QPushButton *> buttons = box->widget(1)->findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Second"));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Third"));

    theLoads.clear();
    buttons[1]->click();
    EXPECT_EQ(theLoads, QStringList{QStringLiteral("3")});
    EXPECT_TRUE(theLoadArgs.empty());
    // Neither the constructor's first page nor a click in the navigation pane enters the history;
    // the load requests in the other tests do.
    EXPECT_TRUE(theWindow->NavigationHistory().empty());
}

TEST_F(MainWindowTest, WithoutLoginTheWorkingAreaAndFirstPageShow)
{
    makeWindow();
    // The window is never shown, so isVisible() would be false for its children in any case.
    // isHidden() reports whether the widget itself was hidden.
    EXPECT_FALSE(theWindow->splitter2->isHidden());
    EXPECT_EQ(theLoads, QStringList{QStringLiteral("UserList")});
    theWindow->ShowLoginScreen();
    EXPECT_TRUE(theWindow->splitter2->isHidden());
    EXPECT_TRUE(theWindow->menuBar()->isHidden());
    // The new first page takes effect when the login screen is hidden, which loads the first page
    // again; before this call the default was UserList.
    KVFSetFirstRHS(QStringLiteral("Start"));
    theWindow->HideLoginScreen();
    EXPECT_FALSE(theWindow->splitter2->isHidden());
    EXPECT_EQ(theLoads.last(), QStringLiteral("Start"));
}

TEST_F(MainWindowTest, HistoryModes)
{
    // Each case starts from 1, 2, 3 at position 2. Modes 2 and -1 give the same result here
    // because the current entry is also the last one. In mode 3 the page x is loaded but not
    // recorded, and the position falls to 1.
    const struct
    {
        const char *what;
        const char *arg;
        int mode;
        QStringList history;
        int position;
    } cases[] = {
        {"mode 1 appends", "4", 1, {"1", "2", "3", "4"}, 3},
        {"mode 2 replaces the last", "4", 2, {"1", "2", "4"}, 2},
        {"mode 3 drops the last", "x", 3, {"1", "2"}, 1},
        {"mode -1 replaces the current", "4", -1, {"1", "2", "4"}, 2},
        {"mode 0 leaves the history", "4", 0, {"1", "2", "3"}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        delete theWindow;
        // The position is global and still holds the previous case's value. It must return to -1,
        // the value for an empty history, before three appends can bring it to 2.
        theNavigationPos = -1;
        makeWindow();
        threePages();
        theWindow->MakeRHSLoadRequest(page(QLatin1String(c.arg)), c.mode);
        EXPECT_EQ(pagesOf(*theWindow), c.history);
        EXPECT_EQ(theNavigationPos, c.position);
        EXPECT_EQ(theLoads, QStringList{QLatin1String(c.arg)});
    }
}

TEST_F(MainWindowTest, BackAndForwardWalkTheHistory)
{
    makeWindow();
    threePages();
    theWindow->MakeRHSLoadRequest(page(QStringLiteral("4")), 1);
    // Starting at position 3, the two steps back load 3 and then 2 and end at position 1. Going
    // back moves the position but keeps the entries ahead of it.
    theWindow->OnBack();
    theWindow->OnBack();
    EXPECT_EQ(theNavigationPos, 1);
    EXPECT_EQ(theLoads, (QStringList{"4", "3", "2"}));
    EXPECT_EQ(pagesOf(*theWindow), (QStringList{"1", "2", "3", "4"}));
    // Appending from position 1 first discards the entries after it, so 3 and 4 vanish and 5 lands
    // at position 2.
    theWindow->MakeRHSLoadRequest(page(QStringLiteral("5")), 1);
    EXPECT_EQ(pagesOf(*theWindow), (QStringList{"1", "2", "5"}));
    theWindow->MakeRHSLoadRequest(page(QStringLiteral("6")), 2);
    EXPECT_EQ(pagesOf(*theWindow), (QStringList{"1", "2", "6"}));
    // Position 2 is already the end of the three entries, so going forward leaves it unchanged.
    theWindow->OnForward();
    EXPECT_EQ(theNavigationPos, 2);
    EXPECT_EQ(theLoads.last(), QStringLiteral("6"));
}

TEST_F(MainWindowTest, DroppingTheOnlyEntryLeavesNowhereToGo)
{
    makeWindow();
    theWindow->MakeRHSLoadRequest(page(QStringLiteral("1")), 1);
    theWindow->MakeRHSLoadRequest(page(QStringLiteral("x")), 3);
    EXPECT_TRUE(theWindow->NavigationHistory().empty());
    EXPECT_EQ(theNavigationPos, -1);
    theLoads.clear();
    theWindow->OnBack();
    theWindow->OnForward();
    // Mode -1 has no current entry to replace, so the page is loaded and the history stays empty.
    // The single logged load also shows that going back and forward loaded nothing.
    theWindow->MakeRHSLoadRequest(page(QStringLiteral("1")), -1);
    EXPECT_TRUE(theWindow->NavigationHistory().empty());
    EXPECT_EQ(theLoads, QStringList{QStringLiteral("1")});
}

TEST_F(MainWindowTest, DirtyPageAsksBeforeLeaving)
{
    makeWindow();
    threePages();
    KVFSetRHSDirty(theWindow, true);
    // The answer has to be queued first, because OnBack() doesn't return until the question is
    // answered.
    theBoxes.answerNext(MsgBoxResponder::Reject);
    theWindow->OnBack();
    ASSERT_EQ(theBoxes.count(), 1);
    EXPECT_EQ(theBoxes.last().kind, MsgBox::eOkCancel);
    EXPECT_EQ(theBoxes.last().text, QStringLiteral("Unsaved changes on this page will be discarded"));
    // A refusal must leave position, dirty flag and page untouched, so the user can carry on
    // editing.
    EXPECT_EQ(theNavigationPos, 2);
    EXPECT_TRUE(theWindow->IsRHSDirty());
    EXPECT_TRUE(theLoads.isEmpty());

    theBoxes.answerNext(MsgBoxResponder::Accept);
    theWindow->OnBack();
    EXPECT_EQ(theNavigationPos, 1);
    // Agreeing to discard clears the flag, so the page loaded next starts out unmodified.
    EXPECT_FALSE(theWindow->IsRHSDirty());
    EXPECT_EQ(theLoads, QStringList{QStringLiteral("2")});
}

TEST_F(MainWindowTest, DirtyFlagStaysWhenThereIsNowhereToGo)
{
    makeWindow();
    threePages();
    KVFSetRHSDirty(theWindow, true);
    // Position 2 is the last entry, so the window must notice that there is no move to make before
    // it asks about unsaved changes.
    theWindow->OnForward();
    EXPECT_EQ(theBoxes.count(), 0);
    EXPECT_TRUE(theWindow->IsRHSDirty());
    EXPECT_TRUE(theLoads.isEmpty());
}

TEST_F(MainWindowTest, PositionIsRecordedOnlyAfterAMove)
{
    makeWindow();
    // Building the window may already have set the flag. Clearing it shows that the timer handler
    // writes nothing without a move.
    theMovedOrResized = false;
    theWindow->On5SecondTimer();
    EXPECT_FALSE(KVFSettings().contains(QStringLiteral("recent/mainwindow/x")));
    theWindow->show();
    // Showing a window can deliver move and resize events of its own, so the flag is cleared again
    // to prove that setGeometry() sets it.
    theMovedOrResized = false;
    theWindow->setGeometry(40, 60, 700, 500);
    EXPECT_TRUE(theMovedOrResized);
    // Calling the handler directly avoids waiting for the timer. It stores the geometry and clears
    // the flag, so an unmoved window isn't written again.
    theWindow->On5SecondTimer();
    EXPECT_FALSE(theMovedOrResized);
    KVFSettings store;
    EXPECT_EQ(store.value(QStringLiteral("recent/mainwindow/x")).toInt(), 40);
    EXPECT_EQ(store.value(QStringLiteral("recent/mainwindow/y")).toInt(), 60);
    EXPECT_EQ(store.value(QStringLiteral("recent/mainwindow/width")).toInt(), 700);
    EXPECT_EQ(store.value(QStringLiteral("recent/mainwindow/height")).toInt(), 500);
    EXPECT_FALSE(store.value(QStringLiteral("recent/mainwindow/maximised")).toBool());
    EXPECT_FALSE(store.contains(QStringLiteral("recent/mainwindow2/x")));
}

TEST_F(MainWindowTest, WritableChangesWidgetsButNeverLabels)
{
    makeWindow();
    auto *label = new QLabel(theWindow->page_9);
    auto *button = new QPushButton(theWindow->page_9);
    theWindow->SetRHSWritable(theWindow->page_9, false);
    EXPECT_FALSE(button->isEnabled());
    // Qt reports a child as disabled when its parent is, so this also requires page_9 itself to
    // stay enabled while the button is switched off.
    EXPECT_TRUE(label->isEnabled());
    theWindow->SetRHSWritable(theWindow->page_9, true);
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(MainWindowTest, FreeFunctionsNeedAFrameworkWindow)
{
    QMainWindow plain;
    theKVFMainObject = &plain;
    auto *child = new QWidget(&plain);
    // A plain QMainWindow has no pane, page or network manager to offer, so the lookups give null
    // and the load request is ignored.
    EXPECT_EQ(KVFGetRHSPane(child), nullptr);
    EXPECT_EQ(KVFGetRHSWidget(child), nullptr);
    EXPECT_EQ(KVFGetNetworkAccessManager(child), nullptr);
    KVFLoadRHS(child, QStringLiteral("1"));
    EXPECT_TRUE(theLoads.isEmpty());
    EXPECT_FALSE(KVFIsLoggedInAdmin(child));
    EXPECT_TRUE(KVFGetLoggedInId(child).isEmpty());
    // The login details come from dynamic properties, so they work on a plain window too. Unset
    // ones read as empty or false, and the integer 12 comes back as the text "12".
    plain.setProperty("kvfloggedindbid", 12);
    plain.setProperty("kvfloggedinname", QStringLiteral("anna"));
    plain.setProperty("kvfloggedinisadmin", true);
    EXPECT_EQ(KVFGetLoggedInId(child), QStringLiteral("12"));
    EXPECT_EQ(KVFGetLoggedInName(child), QStringLiteral("anna"));
    EXPECT_TRUE(KVFIsLoggedInAdmin(child));
    theKVFMainObject = nullptr;

    makeWindow();
    auto *inside = new QWidget(theWindow->page_9);
    EXPECT_EQ(KVFGetRHSPane(inside), theWindow->splitter2);
    KVFLoadRHS(inside, QStringLiteral("1"));
    EXPECT_EQ(theLoads.last(), QStringLiteral("1"));
    // The id is stored on the window that contains the widget, here in theNextSelectionId.
    KVFSetNextSelectionId(inside, QStringLiteral("row7"));
    EXPECT_EQ(theWindow->theNextSelectionId, QStringLiteral("row7"));
}
