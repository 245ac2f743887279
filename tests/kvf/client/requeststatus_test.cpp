/*
 * Drives the client's status bar through the calls that client code makes, and checks what its
 * labels, progress bar and pictures then show. The fixture opens a window, makes it the global
 * main object and starts its session; the tests then read the bar from slot 0 of the request
 * class's static table. The last test follows a failing request from dispatch to its report, to
 * see the busy signs come on and go off again.
 */
#include "clienttestkit.h"

#include "kvfstatusbar.h"

#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QThread>

namespace {

class RequestStatusTest : public WindowedClientTest
{
protected:
    void SetUp() override
    {
        WindowedClientTest::SetUp();
        theWindow = makeWindow();
        theKVFMainObject = theWindow;
        KVFRequest::Start(theWindow);
    }
    KVFStatusBar *bar() const { return KVFRequest::theKVFStatusBar[0]; }
    bool onPage(QWidget *aPage) const { return bar()->stackedWidget->currentWidget() == aPage; }
};

QImage picture(const char *aName)
{
    // QImage counts pictures of different pixel formats as different, so both helpers convert to
    // ARGB32 before the tests compare.
    return QImage(QStringLiteral(":/images/") + QLatin1String(aName)).convertToFormat(QImage::Format_ARGB32);
}

QImage shown(const QPixmap &aPixmap)
{
    return aPixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST_F(RequestStatusTest, ProgressOfItems)
{
    // The item under way counts as done: (0 + 1) of 4 shows 25 percent and (3 + 1) of 4 shows 100.
    const struct
    {
        int done;
        int total;
        int shown;
    } cases[] = {{0, 4, 25}, {1, 4, 50}, {3, 4, 100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.done);
        KVFSetStatusProgress(theWindow, c.done, c.total, QStringLiteral("Copying"));
        EXPECT_TRUE(onPage(bar()->page));
        EXPECT_EQ(bar()->theMainProgressBar->value(), c.shown);
        EXPECT_EQ(bar()->theLabel->text(), QStringLiteral("Copying"));
    }
    // The same progress again changes nothing.
    bar()->theMainProgressBar->setValue(7);
    // The 7 set by hand is a marker; an update that wrote to the bar would put 100 back.
    KVFSetStatusProgress(theWindow, 3, 4, QStringLiteral("Copying"));
    EXPECT_EQ(bar()->theMainProgressBar->value(), 7);

    // A negative count stands for no progress at all, which brings up the blank page.
    KVFSetStatusProgress(theWindow, -1, 4, QString());
    EXPECT_TRUE(onPage(bar()->theBlankProgressPage));
    EXPECT_TRUE(bar()->theLabel->isHidden());
}

TEST_F(RequestStatusTest, BusyWithoutMeasure)
{
    // With both measures at 0 the bar gets the range 0 to 0, which Qt draws as a moving busy sign.
    KVFRequest::SetProgress(theWindow, {QStringLiteral("pct=0"), QStringLiteral("items=0"),
                                        QStringLiteral("stage=Indexing")});
    EXPECT_TRUE(onPage(bar()->page));
    EXPECT_EQ(bar()->theMainProgressBar->minimum(), 0);
    EXPECT_EQ(bar()->theMainProgressBar->maximum(), 0);
    EXPECT_EQ(bar()->theLabel->text(), QStringLiteral("Indexing"));
    EXPECT_FALSE(bar()->theLabel->isHidden());
}

TEST_F(RequestStatusTest, SelectionCountTexts)
{
    // At 0 the suffix is dropped too, so the text is empty and not " (of 9)".
    const struct
    {
        int count;
        const char *text;
    } cases[] = {{0, ""}, {1, "1 item selected (of 9)"}, {5, "5 items selected (of 9)"}};
    for (const auto &c : cases) {
        KVFRequest::SetSelectionCount(theWindow, c.count, QStringLiteral(" (of 9)"));
        EXPECT_EQ(bar()->theSelectionCount->text(), QLatin1String(c.text));
    }
}

TEST_F(RequestStatusTest, ConnectionPictureFollowsTheFlagFromAnyThread)
{
    QThread *socketThread = QThread::create([this] { KVFSetStatusConnected(theWindow, true); });
    socketThread->start();
    // The wait blocks the window's thread until the call has returned. The flag can be checked at
    // once after it, while the picture may need the event loop and is polled for.
    socketThread->wait();
    delete socketThread;
    EXPECT_TRUE(KVFRequest::theConnected);
    ASSERT_TRUE(waitFor([this] {
        return shown(bar()->theConnectedPixLabel->pixmap(Qt::ReturnByValue)) == picture("Network_Drive_16_n_p.png");
    }));
    // Called from the window's own thread, the picture has changed by the time the call returns.
    KVFSetStatusConnected(theWindow, false);
    EXPECT_FALSE(KVFRequest::theConnected);
    EXPECT_TRUE(shown(bar()->theConnectedPixLabel->pixmap(Qt::ReturnByValue)) == picture("Disconnect_Network_16_n_p.png"));
}

TEST_F(RequestStatusTest, ActiveWidgetNeedsAMainWindow)
{
    auto *inside = new QWidget(theWindow);
    KVFRequest::SetActiveWidget(inside);
    EXPECT_EQ(KVFRequest::GetActiveWidget(theWindow), inside);
    KVFRequest::ClearActiveWidget(inside);
    EXPECT_EQ(KVFRequest::GetActiveWidget(theWindow), nullptr);
    KVFRequest::SetActiveWidget(inside);
    // Deleting a registered widget has to drop its registration, or the getter would hand out a
    // dangling pointer.
    delete inside;
    EXPECT_EQ(KVFRequest::GetActiveWidget(theWindow), nullptr);

    theKVFMainObject = nullptr;
    QWidget loose;
    EXPECT_EQ(KVFRequest::GetActiveWidget(&loose), nullptr);
    theKVFMainObject = theWindow;
}

TEST_F(RequestStatusTest, RequestsShowBusyAndReportErrorsOverTheActiveWidget)
{
    // Plays a request that fails without asking the server: the background step only sets the
    // error, and the foreground step reports it.
    struct Failing : KVFRequest
    {
        using KVFRequest::KVFRequest;
        void BackgroundThreadAction() override
        {
            theError = KVFError(QStringLiteral("Disk full"), QStringLiteral("server.cpp"), 42);
        }
        void ForegroundThreadAction() override
        {
            Done();
            ReportError(true, true);
        }
    };
    auto *pane = new QWidget(theWindow);
    KVFRequest::SetActiveWidget(pane);
    (new Failing(theWindow, {}))->Dispatch(true);
    // These are read before waitIdle, so the dispatch itself has to put up the busy picture and
    // the wait cursor.
    EXPECT_TRUE(shown(bar()->theWorking->icon().pixmap(16)) == picture("Light_Green_Round_16_n_p.png"));
    EXPECT_TRUE(KVFRequest::theWaitCursor);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(theBoxes.count(), 1);
    // The box belongs to the active widget, not to the window the request was made with.
    EXPECT_EQ(theBoxes.last().parent, pane);
    EXPECT_EQ(theBoxes.last().techInfo, QStringLiteral("server.cpp"));
    EXPECT_EQ(theBoxes.last().techCode, 42);
    EXPECT_EQ(bar()->theLabel->text(), QStringLiteral("Disk full"));
    EXPECT_FALSE(KVFRequest::theWaitCursor);
    EXPECT_TRUE(shown(bar()->theWorking->icon().pixmap(16)) == picture("blank_16.png"));
}
