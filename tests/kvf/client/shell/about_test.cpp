/*
 * Opens the about dialog through the main window's help command, against a scripted server, and
 * checks its texts, fixed size and closing. Client data comes from theAboutInfo, which a test
 * fills before openAbout starts the program, while the server version comes from a fetch the
 * dialog sends. The last test makes that fetch fail.
 */
#include "aboutdlg.h"
#include "kvfmainwindow.h"
#include "shelltestkit.h"
#include "checkedlists.h"

#include <QDate>
#include <QLabel>

namespace {

constexpr int DBObjectType = 20;

class AboutTest : public WindowedProgramTest
{
protected:
    void SetUp() override
    {
        resetShellState();
        theNoLogin = true;
        theServer.On(DBObjectType, [](const DaemonMessage &aMessage) {
            // Only the dialog's own fetch is answered. Another widget name or phase gets an error,
            // and after an error the dialog stays hidden.
            if (aMessage.Arg(QStringLiteral("widgetname")) != QLatin1String("aboutdlg")
                || aMessage.Arg(QStringLiteral("phase")) != QLatin1String("fetchmore"))
                return DaemonReply::Fail(QStringLiteral("Unknown object"));
            return DaemonReply::Ok({QStringLiteral("serverversion=6.0.42")});
        });
    }
    AboutDlg *openAbout()
    {
        auto *window = new KVFMainWindow;
        startProgram(window);
        window->OnHelpAbout();
        AboutDlg *about = nullptr;
        // The dialog shows only after the server's answer, so the window is polled for it. If
        // there is no such child the result is null, which the callers assert against.
        waitFor([&] {
            about = window->findChild<AboutDlg *>();
            return about && about->isVisible();
        });
        return about;
    }
};

QString year()
{
    return QString::number(QDate::currentDate().year());
}

} // namespace

TEST_F(AboutTest, ShowsTheProgramAndTheServerVersion)
{
    theAboutInfo = {QStringLiteral("product=Tactrel Tools"), QStringLiteral("copyrightstartyear=2009"),
                    QStringLiteral("clientversion=6.0.1"), QStringLiteral("icon="),
                    QStringLiteral("build_number=718")};
    AboutDlg *about = openAbout();
    ASSERT_TRUE(about);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(about->theProduct->text(), QStringLiteral("Tactrel Tools"));
    EXPECT_EQ(about->theCopyright->text(), QStringLiteral("Copyright \u00a9 nordwell 2009-") + year());
    EXPECT_EQ(about->theVersionA->text(), QStringLiteral("Client Version 6.0.1"));
    EXPECT_EQ(about->theVersionB->text(), QStringLiteral("Server Version 6.0.42"));
    // Equal minimum and maximum sizes keep the user from resizing the dialog.
    EXPECT_EQ(about->minimumSize(), QSize(497, 241));
    EXPECT_EQ(about->maximumSize(), QSize(497, 241));
    EXPECT_TRUE(about->isModal());
    const DaemonMessage fetch = lastOf(theServer.CommandsOfType(DBObjectType));
    EXPECT_EQ(fetch.Arg(QStringLiteral("widgetname")), QStringLiteral("aboutdlg"));
    EXPECT_EQ(fetch.Arg(QStringLiteral("phase")), QStringLiteral("fetchmore"));

    // The pointer turns null when the dialog is destroyed, which tells a deleted dialog from one
    // that is merely hidden.
    QPointer<AboutDlg> closing(about);
    about->buttonOk->click();
    EXPECT_TRUE(waitFor([&closing] {
        // Qt holds back deferred deletions in some nested event processing, so they are delivered
        // here by name; otherwise the dialog could outlive the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closing.isNull();
    }));
}

TEST_F(AboutTest, EmptyAboutInformationAndRetranslation)
{
    AboutDlg *about = openAbout();
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->theProduct->text().isEmpty());
    EXPECT_EQ(about->theVersionA->text(), QStringLiteral("Client Version "));
    // Without a start year the left side of the range is empty, as in " -2024".
    EXPECT_TRUE(about->theCopyright->text().endsWith(QStringLiteral(" -") + year()));
    EXPECT_TRUE(about->theIcon->pixmap(Qt::ReturnByValue).isNull());
    // Retranslation puts the bare pattern back, and nothing fills its place markers again.
    about->languageChange();
    EXPECT_EQ(about->theCopyright->text(), QStringLiteral("Copyright \u00a9 %3 %1-%2"));
    about->close();
}

TEST_F(AboutTest, AFailedFetchShowsNoBox)
{
    // Takes the place of the fixture's handler for this message type.
    theServer.On(DBObjectType, [](const DaemonMessage &) { return DaemonReply::Fail(QStringLiteral("No server")); });
    auto *window = new KVFMainWindow;
    startProgram(window);
    window->OnHelpAbout();
    ASSERT_TRUE(waitFor([this] { return theBoxes.count() == 1; }));
    EXPECT_EQ(theBoxes.last().text, QStringLiteral("No server"));
    ASSERT_TRUE(waitIdle());
    // The dialog exists already when the fetch fails; it is only never shown. The one box counted
    // above is the message with the server's error.
    AboutDlg *about = window->findChild<AboutDlg *>();
    ASSERT_TRUE(about);
    EXPECT_FALSE(about->isVisible());
}
