/*
 * Tests the status bar in two ways: alone, by calling its progress functions directly, and inside
 * a running session, through requests that change its texts and pixmap. The session tests queue a
 * request, wait until request queue 0 is empty and then look at the bar. The main window and the
 * request queue are global, so the fixture sets them up and takes them down around each test.
 */
#include "kvfargs.h"
#include "kvfstatusbar.h"
#include "shelltestkit.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QThread>

#include <atomic>

namespace {

// The order must match the page indexes of the stacked widget, because pageOf casts currentIndex
// straight to this type.
enum Page { Bar, TwoBars, Blank };

Page pageOf(const KVFStatusBar &aBar)
{
    return Page(aBar.stackedWidget->currentIndex());
}

// The arguments of one OnFileProgress call. The file number counts from 1, so file 3 of 3 is the
// last.
struct Progress
{
    const char *name;
    qint64 done;
    qint64 total;
    int file;
    int files;
};

// A windowed program without server: a main window whose session runs.
class StatusSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The main object is set before the session starts and cleared after it has stopped, so it
        // is there for as long as the session runs.
        theKVFMainObject = &theWindow;
        KVFRequest::Start(&theWindow);
    }
    void TearDown() override
    {
        KVFRequest::Stop(&theWindow);
        theKVFMainObject = nullptr;
    }
    KVFStatusBar *bar() const { return KVFRequest::theKVFStatusBar[0]; }
    // Waits for queue 0 to run empty and returns false if that does not happen in time, which is
    // why callers assert on it. The lock is taken anew for each look, since requests can be queued
    // from another thread meanwhile.
    static bool idle()
    {
        return StandInDaemon::WaitFor([] {
            std::lock_guard<std::mutex> lock(KVFRequest::theRequestMutex);
            return KVFRequest::theRequests[0].empty();
        });
    }

    QMainWindow theWindow;
};

} // namespace

TEST(StatusBarTest, StartsEmptyOnTheBlankPage)
{
    KVFStatusBar bar;
    EXPECT_EQ(bar.objectName(), QStringLiteral("KVFStatusBar"));
    EXPECT_TRUE(bar.theStatusText->text().isEmpty());
    EXPECT_TRUE(bar.theLabel->text().isEmpty());
    EXPECT_EQ(pageOf(bar), Blank);
    EXPECT_EQ(bar.theCompressProgressBar, bar.theMainProgressBar);
    EXPECT_EQ(bar.theMainProgressBar->value(), 24);
}

// The page depends on the size and on the file count. A single file of 65535 bytes leaves the
// blank page, though its bar is already set, and 65536 bytes bring up the bar. With three files
// the main bar counts files, from 1 to 3, so its value is 3 while the third file is still at 5 of
// 10 bytes. Once that file reaches 10 of 10, the second bar goes away.
TEST(StatusBarTest, FileProgressPages)
{
    const struct
    {
        const char *what;
        std::vector<Progress> steps;
        Page page;
        int mainMinimum;
        int mainMaximum;
        int mainValue;
    } cases[] = {
        {"one block or less shows nothing", {{"a.bin", 100, 65535, 1, 1}}, Blank, 1, 65535, 100},
        {"more than a block shows the bar", {{"a.bin", 1000, 65536, 1, 1}}, Bar, 1, 65536, 1000},
        {"three files show two bars until the last is done",
         {{"a", 10, 10, 1, 3}, {"b", 10, 10, 2, 3}, {"c", 5, 10, 3, 3}},
         TwoBars, 1, 3, 3},
        {"the last file complete shows the files bar", {{"c", 10, 10, 3, 3}}, Bar, 1, 3, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        KVFStatusBar bar;
        for (const Progress &p : c.steps)
            bar.OnFileProgress(QLatin1String(p.name), p.done, p.total, p.file, p.files);
        // The expectations describe the bar after the last step; the earlier steps just lead up to
        // it.
        const Progress &last = c.steps.back();
        EXPECT_EQ(pageOf(bar), c.page);
        EXPECT_EQ(bar.theMainProgressBar->minimum(), c.mainMinimum);
        EXPECT_EQ(bar.theMainProgressBar->maximum(), c.mainMaximum);
        EXPECT_EQ(bar.theMainProgressBar->value(), c.mainValue);
        EXPECT_EQ(bar.theLabel->text(), QLatin1String(last.name));
        EXPECT_EQ(bar.theMainProgressBarSmall->maximum(), last.files);
        EXPECT_EQ(bar.theMainProgressBarSmall->value(), last.file);
        // Compression progress goes to the main bar for a single file. With several files the main
        // bar is taken by the file count, so it goes to the second bar.
        EXPECT_EQ(bar.theCompressProgressBar,
                  last.files == 1 ? bar.theMainProgressBar : bar.theSecondProgressBar);
    }
}

TEST(StatusBarTest, ByteCountsBeyondThirtyTwoBitsKeepTheirProportion)
{
    KVFStatusBar bar;
    // 6 GiB is 6442450944, above the 2147483647 that the int range of a QProgressBar can hold. The
    // bar therefore has to scale both numbers, and the test compares proportions, 0.5 and then
    // 0.25, not values.
    const qint64 total = 6LL << 30;
    bar.OnFileProgress(QStringLiteral("huge.img"), total / 2, total, 1, 1);
    const QProgressBar *main = bar.theMainProgressBar;
    // Guards the divisions below, and fails on a total that was cut down to zero or to a negative
    // int.
    ASSERT_GT(main->maximum(), 0);
    EXPECT_NEAR(double(main->value()) / main->maximum(), 0.5, 1e-6);
    bar.OnCompressProgress(total / 4, total);
    EXPECT_NEAR(double(main->value()) / main->maximum(), 0.25, 1e-6);
}

// No file progress came first, so the compression call has to set the range itself. Small numbers
// stay unscaled: 300 of 1200 appears as just that.
TEST(StatusBarTest, CompressionBeforeFilesDrivesTheMainBar)
{
    KVFStatusBar bar;
    bar.OnCompressProgress(300, 1200);
    EXPECT_EQ(bar.theMainProgressBar->maximum(), 1200);
    EXPECT_EQ(bar.theMainProgressBar->value(), 300);
    EXPECT_TRUE(bar.theMainProgressBar->styleSheet().contains(QStringLiteral("#CCCCFF")));
}

TEST_F(StatusSessionTest, StartPlacesTheBarInTheWindow)
{
    ASSERT_TRUE(bar());
    EXPECT_TRUE(theWindow.statusBar()->isAncestorOf(bar()));
    EXPECT_EQ(pageOf(*bar()), Blank);
    EXPECT_TRUE(bar()->theDBNameLabel->text().isEmpty());
    EXPECT_TRUE(bar()->theSelectionCount->text().isEmpty());
}

// The two setters treat empty input differently: an empty text keeps "Saved" in the label, while
// an empty path clears the picture. The picture goes through a file because the setter takes a
// path.
TEST_F(StatusSessionTest, EmptyTextLeavesTheLabelAndEmptyPathRemovesThePixmap)
{
    KVFSetStatusBarText(&theWindow, QStringLiteral("Saved"));
    ASSERT_TRUE(idle());
    EXPECT_EQ(bar()->theLabel->text(), QStringLiteral("Saved"));
    KVFSetStatusBarText(&theWindow, QString());
    ASSERT_TRUE(idle());
    EXPECT_EQ(bar()->theLabel->text(), QStringLiteral("Saved"));

    QPixmap picture(8, 8);
    picture.fill(Qt::red);
    const QString path = QDir::temp().filePath(QStringLiteral("kvfshelltest_pixmap.png"));
    ASSERT_TRUE(picture.save(path));
    KVFSetStatusBarExtendedPixmap(&theWindow, path);
    ASSERT_TRUE(idle());
    EXPECT_FALSE(bar()->theExtendedPixmap->pixmap(Qt::ReturnByValue).isNull());
    KVFSetStatusBarExtendedPixmap(&theWindow, QString());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(bar()->theExtendedPixmap->pixmap(Qt::ReturnByValue).isNull());
    QFile::remove(path);
}

TEST_F(StatusSessionTest, TextsFromTwoThreadsAppearInQueueOrder)
{
    // A request held in its background step keeps the texts queued.
    std::atomic<bool> open{false};
    // Holds its place at the head of the queue until the flag is set, for at most 10 seconds, so
    // that a failed test cannot hang here. It is made without arguments.
    struct Gate : KVFRequest
    {
        Gate(QObject *aWindow, std::atomic<bool> &anOpen)
            : KVFRequest(aWindow, {})
            , theOpen(anOpen)
        {
        }
        void BackgroundThreadAction() override { StandInDaemon::WaitFor([this] { return theOpen.load(); }, 10000); }
        void ForegroundThreadAction() override { Done(); }
        std::atomic<bool> &theOpen;
    };
    (new Gate(&theWindow, open))->Dispatch(false);
    KVFSetStatusBarText(&theWindow, QStringLiteral("first"));
    QThread *other = QThread::create([this] { KVFSetStatusBarText(&theWindow, QStringLiteral("from thread")); });
    other->start();
    // Joining the thread before the next text is queued fixes the order; otherwise "last" could
    // overtake "from thread".
    other->wait();
    delete other;
    KVFSetStatusBarText(&theWindow, QStringLiteral("last"));
    QStringList queued;
    {
        // The lock keeps the queue still while its entries are read.
        std::lock_guard<std::mutex> lock(KVFRequest::theRequestMutex);
        for (KVFRequest *request : KVFRequest::theRequests[0])
            queued << KVFArgs::NamedArg(request->theArgs, QStringLiteral("text"), true);
    }
    // The leading empty string is the gate itself, which has no text argument.
    EXPECT_EQ(queued, (QStringList{QString(), QStringLiteral("first"), QStringLiteral("from thread"),
                                   QStringLiteral("last")}));
    open = true;
    ASSERT_TRUE(idle());
    EXPECT_EQ(bar()->theLabel->text(), QStringLiteral("last"));
}

// The wait cursor is on as soon as the request is dispatched, before the event loop has turned,
// and off once the queue is empty.
TEST_F(StatusSessionTest, DispatchShowsBusyAndTheLastDoneGoesIdle)
{
    KVFSetStatusBarText(&theWindow, QStringLiteral("busy"));
    EXPECT_TRUE(KVFRequest::theWaitCursor);
    ASSERT_TRUE(idle());
    EXPECT_FALSE(KVFRequest::theWaitCursor);
    EXPECT_EQ(pageOf(*bar()), Blank);
}
