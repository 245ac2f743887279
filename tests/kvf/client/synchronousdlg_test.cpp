/*
 * Runs the blocking dialog against a test server: an answered call, a call cancelled by its button
 * and a dialog without a main window. Exec blocks the test, so whatever has to happen meanwhile is
 * driven by timers on the event loop that it keeps turning.
 */
#include "clienttestkit.h"

#include "synchronousdlg.h"

#include <QTimer>
#include <QToolButton>

namespace {

constexpr int DriverRequest = 6145;

class SynchronousDlgTest : public WindowedClientTest
{
protected:
    void SetUp() override
    {
        WindowedClientTest::SetUp();
        QMainWindow *window = makeWindow();
        // Fixes the corner that the first test measures from: right() is 899 and bottom() is 699,
        // as QRect counts the last pixel inside.
        window->setGeometry(100, 100, 800, 600);
        startProgram(window);
    }
};

} // namespace

TEST_F(SynchronousDlgTest, ExecKeepsTheEventLoopTurningUntilTheAnswer)
{
    theServer.On(DriverRequest, [](const DaemonMessage &aMessage) {
        return DaemonReply::Ok({QStringLiteral("echo=") + aMessage.Arg(QStringLiteral("text"))});
    });
    SynchronousDlg dialog(QString(), theWindow);
    dialog.theArgs = {QStringLiteral("text=hello")};
    dialog.theMsgType = KVFMessageType(DriverRequest);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    // With interval 0 the timer fires whenever the loop is idle, so any tick proves that Exec let
    // events through.
    ticker.start(0);
    EXPECT_TRUE(dialog.Exec());
    EXPECT_EQ(dialog.theResult.NamedScalar(QStringLiteral("echo")), QStringLiteral("hello"));
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(dialog.pos(), QPoint(theWindow->geometry().right() - dialog.width(),
                                   theWindow->geometry().bottom() - dialog.height()));
}

TEST_F(SynchronousDlgTest, CancelEndsTheCallAndAbortsTheCommand)
{
    // The held reply leaves cancelling as the way out of Exec.
    theServer.On(DriverRequest, [](const DaemonMessage &) { return DaemonReply::Hold(); });
    SynchronousDlg dialog(QString(), theWindow);
    dialog.theMsgType = KVFMessageType(DriverRequest);
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        // Clicks once the command has reached the server; earlier there would be nothing for it to
        // abort.
        if (theServer.CommandsOfType(DriverRequest).isEmpty())
            return;
        canceller.stop();
        dialog.findChild<QToolButton *>(QStringLiteral("theBtnCancel"))->click();
    });
    canceller.start(5);
    EXPECT_FALSE(dialog.Exec());
    EXPECT_EQ(dialog.theError.message(), QStringLiteral("Cancelled by user"));
    // The abort travels to the server on its own, so it may arrive after Exec has returned.
    EXPECT_TRUE(waitFor([this] { return theServer.AbortsReceived() > 0; }));
}

TEST_F(SynchronousDlgTest, WithoutMainWindowTheDialogStaysWhereItIs)
{
    theKVFMainObject = nullptr;
    QObject owner;
    SynchronousDlg dialog(QString(), &owner);
    EXPECT_EQ(dialog.parentWidget(), nullptr);
    EXPECT_EQ(dialog.pos(), QPoint(0, 0));
    // Put back for the teardown, which follows with the window still in place.
    theKVFMainObject = theWindow;
}
