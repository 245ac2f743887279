// The windows of the application shown on a real X server (run under Xvfb by
// the app_core_x11 test): each is shown, grabbed from the screen into
// $QUINTARO_TEST_ARTIFACTS and checked for its size, its title and that no
// text of a label, box or button is cut off.

#include "corefixture.h"
#include "qpreferenceswindow.h"
#include "qtaboutwindow.h"
#include "qtaccessibilitydialog.h"
#include "qtlogwindow.h"
#include "qtprojectinfowindow.h"

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

namespace {

class X11Windows : public CoreFixture
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        CoreFixture::SetUp();
    }

    // Shows the window, grabs it and checks that every text fits.
    void showAndGrab(QWidget *window, const QString &name, const QString &title)
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QTest::qWait(100);
        EXPECT_EQ(window->windowTitle(), title);
        const QPixmap grab = window->screen()->grabWindow(window->winId());
        EXPECT_FALSE(grab.isNull());
        EXPECT_EQ(grab.size(), window->size());
        const QString folder = qEnvironmentVariable("QUINTARO_TEST_ARTIFACTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            EXPECT_TRUE(grab.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
        }
        for (QWidget *child : window->findChildren<QWidget *>()) {
            if (!child->isVisible() || !(qobject_cast<QLabel *>(child) || qobject_cast<QAbstractButton *>(child)))
                continue;
            const auto *label = qobject_cast<QLabel *>(child);
            if (label && (label->wordWrap() || label->hasScaledContents()))
                continue;
            EXPECT_GE(child->width(), child->minimumSizeHint().width())
                << qPrintable(name) << " " << qPrintable(child->objectName());
        }
    }
};

} // namespace

TEST_F(X11Windows, EachWindowIsShownWholeWithItsTitle)
{
    QPreferencesWindow preferences;
    showAndGrab(&preferences, QStringLiteral("preferences"), QStringLiteral("Quintaro Preferences"));
    EXPECT_GE(preferences.width(), 432);

    QtLogWindow log;
    emit LogAppender::globalLogAppender()->appendText(QStringLiteral("2026-12-13 21:00:00.000 A line of the log"));
    showAndGrab(&log, QStringLiteral("log"), QStringLiteral("Quintaro Log"));
    EXPECT_EQ(log.size(), QSize(640, 480));

    NWProjectSharedPtr project = open(QStringLiteral("Grabbed"));
    project->setInfo(QStringLiteral("What this project is for.\nSecond line."));
    QtProjectInfoWindow *info = QtProjectInfoWindow::infoWindowForProject(project.data());
    showAndGrab(info, QStringLiteral("projectinfo"), QStringLiteral("\"Grabbed\" Project Information"));

    QtAboutWindow about;
    showAndGrab(&about, QStringLiteral("about"), QStringLiteral("About Quintaro"));
    QtChangeHistoryWindow history;
    showAndGrab(&history, QStringLiteral("changehistory"), QStringLiteral("Quintaro Change History"));

    QtAccessibilityDialog gate;
    showAndGrab(&gate, QStringLiteral("accessibility"), QStringLiteral("Quintaro"));
    QtProjectInfoWindow::closeAllEditWindows();
}
