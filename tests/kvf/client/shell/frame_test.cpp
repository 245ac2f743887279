/*
 * Checks which pane gets the one search tab and how the user's wish for it is stored. The hooks
 * that create and close the tab are replaced by ones that count, and the panes used here choose
 * whether they take part in search. Frame keeps the tab, the action and the panes concerned in
 * static slots, so the fixture clears them around each test. Most tests register a checkable
 * action first and then show a pane, since without an action no tab is made.
 */
#include "frame.h"
#include "kvfsettings.h"
#include "shelltestkit.h"
#include "checkedlists.h"

#include <QAction>
#include <QMainWindow>
#include <QSplitter>

namespace {

// A pane whose part in search the test chooses.
class Pane : public Frame
{
public:
    Pane(QWidget *aParent, bool aSearchable)
        : Frame(aParent)
        , theSearchable(aSearchable)
    {
    }
    bool CanShowSearchTab() override { return theSearchable; }
    void OnSelectionChanged() override {}

    bool theSearchable;
};

struct SearchHooks
{
    int created = 0;
    int closed = 0;
    QList<Frame *> createdFor;
    bool giveTab = true;
};
// Global because the hook lambdas capture nothing; SetUp gives it fresh counts for each test.
SearchHooks theSearch;

class FrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetShellState();
        theSearch = SearchHooks();
        thePrevious = KVFGetHooks();
        // Starts from a copy of the installed hooks, so only the two search hooks differ, and
        // TearDown can put the old set back whole.
        KVFHooks hooks = thePrevious;
        hooks.KVFCreateSearchTab = [](Frame *aFrame) -> QWidget * {
            ++theSearch.created;
            theSearch.createdFor << aFrame;
            return theSearch.giveTab ? new QWidget : nullptr;
        };
        // The hook owns the tab it is handed and deletes it.
        hooks.KVFCloseSearchTab = [](QWidget *aTab) {
            ++theSearch.closed;
            delete aTab;
        };
        KVFSetHooks(hooks);
        theKVFMainObject = &theWindow;
        theWindow.setCentralWidget(new QWidget);
        theAction.setCheckable(true);
    }
    void TearDown() override
    {
        // A tab left over is closed while the counting hooks are still installed, so the hook that
        // matches its creator deletes it.
        if (Frame::theSearchTab)
            KVFCloseSearchTab(Frame::theSearchTab);
        Frame::theSearchTab = nullptr;
        // The action is a fixture member and dies after this, so the static slot must not keep
        // pointing to it.
        Frame::theSearchAction_[0] = nullptr;
        KVFSetHooks(thePrevious);
        theKVFMainObject = nullptr;
    }
    // An absent setting reads as true, in line with the action being checked when nothing is
    // stored.
    static bool storedWish() { return KVFSettings().value(QStringLiteral("vem/showsearchbar"), true).toBool(); }

    KVFHooks thePrevious;
    QMainWindow theWindow;
    QAction theAction;
};

} // namespace

TEST_F(FrameTest, AbsentSettingChecksTheAction)
{
    Frame::SetSearchAction(&theWindow, &theAction);
    EXPECT_TRUE(theAction.isChecked());
}

TEST_F(FrameTest, TheTabFollowsThePaneInUse)
{
    Frame::SetSearchAction(&theWindow, &theAction);
    Pane a(theWindow.centralWidget(), true);
    Pane b(theWindow.centralWidget(), true);
    a.OnShowSearchTab();
    EXPECT_EQ(theSearch.created, 1);
    EXPECT_EQ(Frame::theFrameWithSearchTab_[0], &a);
    // The tab is not moved: the one made for the first pane is closed and a second one created,
    // which gives one close and two creations.
    b.OnShowSearchTab();
    EXPECT_EQ(theSearch.closed, 1);
    EXPECT_EQ(theSearch.created, 2);
    EXPECT_EQ(lastOf(theSearch.createdFor), &b);
    EXPECT_EQ(Frame::theFrameForSearchTab_[0], &b);
    EXPECT_EQ(Frame::theFrameWithSearchTab_[0], &b);
    EXPECT_TRUE(storedWish());
}

TEST_F(FrameTest, APaneOutsideSearchNeverGetsTheTab)
{
    Frame::SetSearchAction(&theWindow, &theAction);
    Pane plain(theWindow.centralWidget(), false);
    theAction.setChecked(false);
    plain.OnShowSearchTab();
    EXPECT_EQ(theSearch.created, 0);
    EXPECT_EQ(Frame::theFrameForSearchTab_[0], nullptr);
    // The unchecked wish is stored even though this pane takes no part in search.
    EXPECT_FALSE(storedWish());
}

TEST_F(FrameTest, ClosingStoresFalseAndUnchecks)
{
    Frame::SetSearchAction(&theWindow, &theAction);
    Pane a(theWindow.centralWidget(), true);
    a.OnShowSearchTab();
    Frame::CloseSearchTab(&theWindow);
    EXPECT_EQ(theSearch.closed, 1);
    EXPECT_EQ(Frame::theSearchTab, nullptr);
    EXPECT_FALSE(theAction.isChecked());
    EXPECT_FALSE(storedWish());
    // A new action takes its state from the stored false, not from the default of true.
    QAction next;
    next.setCheckable(true);
    Frame::SetSearchAction(&theWindow, &next);
    EXPECT_FALSE(next.isChecked());
    // The local action ends with this test, before TearDown would clear the slot.
    Frame::theSearchAction_[0] = nullptr;
}

TEST_F(FrameTest, DestroyedPaneLeavesTheTabButNotItsRegistration)
{
    Frame::SetSearchAction(&theWindow, &theAction);
    {
        // The inner scope destroys the pane while its tab is up.
        Pane a(theWindow.centralWidget(), true);
        a.OnShowSearchTab();
    }
    EXPECT_EQ(Frame::theFrameWithSearchTab_[0], nullptr);
    EXPECT_EQ(Frame::theFrameForSearchTab_[0], nullptr);
    EXPECT_NE(Frame::theSearchTab, nullptr);
    // With no pane registered, neither call touches the tab, which TearDown closes later.
    Frame::ShowSearchTab(&theWindow);
    Frame::CloseSearchTab(&theWindow);
    EXPECT_EQ(theSearch.closed, 0);
}

TEST_F(FrameTest, WithoutActionOnlyTheFrameIsRecorded)
{
    Pane a(theWindow.centralWidget(), true);
    a.OnShowSearchTab();
    EXPECT_EQ(theSearch.created, 0);
    EXPECT_EQ(Frame::theFrameForSearchTab_[0], &a);
    EXPECT_FALSE(KVFSettings().contains(QStringLiteral("vem/showsearchbar")));
}

TEST_F(FrameTest, ContainerSkipsFramesAndSplitters)
{
    QFrame container(theWindow.centralWidget());
    container.setObjectName(QStringLiteral("box"));
    auto *splitter = new QSplitter(&container);
    // The chain upwards is inner, outer, splitter, container. A QSplitter is itself a QFrame, so
    // it has to be passed over by its type. The panes are destroyed before the container, so no Qt
    // parent deletes an object on the stack.
    Pane outer(splitter, true);
    Pane inner(&outer, true);
    EXPECT_EQ(inner.GetContainerFrame(), &container);
    Pane loose(nullptr, true);
    EXPECT_EQ(loose.GetContainerFrame(), nullptr);
}
