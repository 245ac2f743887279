// The windows of the application shown on a real X server (run under Xvfb by
// the app_core_x11 test): each is shown, grabbed from the screen into
// $QUINTARO_TEST_ARTIFACTS and checked for its size, its title and that no
// text of a label, box or button is cut off.

#include "corefixture.h"
#include "periphery.h"
#include "qpreferenceswindow.h"
#include "qtaboutwindow.h"
#include "qtaccessibilitydialog.h"
#include "qtlogwindow.h"
#include "qtprojectinfowindow.h"
#include "xserver.h"

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTextBrowser>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

class X11Windows : public CoreFixture
{
protected:
    void SetUp() override
    {
        // Run by the test's X11 run under Xvfb; anywhere else it fails, never skips.
        ASSERT_TRUE(QGuiApplication::platformName() == QLatin1String("xcb")) << "needs an X server";
        CoreFixture::SetUp();
    }

    // Shows the window, grabs it and checks that every text fits.
    void showAndGrab(QWidget *window, const QString &name, const QString &title)
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QTest::qWait(100);
        EXPECT_EQ(window->windowTitle(), title);
        keepGrab(window, name);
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

    // Grabs the shown window from the screen into the artefacts.
    static void keepGrab(QWidget *window, const QString &name)
    {
        // The window manager's last resize may reach the server's window a
        // moment after the widget takes its size.
        QPixmap grab;
        QTest::qWaitFor(
            [&] {
                grab = window->screen()->grabWindow(window->winId());
                return grab.size() == window->size();
            },
            10000);
        EXPECT_FALSE(grab.isNull());
        EXPECT_EQ(grab.size(), window->size());
        const QString folder = qEnvironmentVariable("QUINTARO_TEST_ARTIFACTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            EXPECT_TRUE(grab.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
        }
    }

    // Pops the menu up, grabs it and checks that each entry's text and
    // shortcut fit its width.
    static void popUpAndGrab(QMenu *menu, const QString &name)
    {
        QCoreApplication::processEvents();  // the Edit menu's final texts
        menu->popup(QPoint(200, 200));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QTest::qWait(100);
        keepGrab(menu, name);
        for (QAction *action : menu->actions()) {
            // Hidden: the stand-ins for a tray icon that shows.
            if (action->isSeparator() || !action->isVisible())
                continue;
            const QString text = action->text().remove(QLatin1Char('&'));
            const QString shortcut = action->shortcut().toString(QKeySequence::NativeText);
            const int needed = menu->fontMetrics().horizontalAdvance(text + QLatin1Char(' ') + shortcut);
            EXPECT_LE(needed, menu->actionGeometry(action).width()) << qPrintable(name) << " " << qPrintable(text);
        }
        menu->hide();
    }
};

} // namespace

TEST_F(X11Windows, EachWindowIsShownWholeWithItsTitle)
{
    QPreferencesWindow preferences;
    showAndGrab(&preferences, QStringLiteral("preferences"), QStringLiteral("Quintaro Preferences"));
    EXPECT_GE(preferences.width(), 432);
    // A screen this high shows every control at once.
    EXPECT_FALSE(preferences.form()->preferencesScrollArea->verticalScrollBar()->isVisible());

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

TEST_F(X11Windows, TheHelpBrowserShowsItsPage)
{
    QTemporaryDir docs;
    QFile index(QDir(docs.path()).filePath(QStringLiteral("index.html")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("<html><body><h1>Quintaro Help</h1><p>Menus, macros and hot keys.</p></body></html>");
    index.close();
    QtDocumentationBrowser::resetLastDocumentationAddress();
    QtDocumentationBrowser browser(docs.path());
    showAndGrab(&browser, QStringLiteral("help"), QStringLiteral("Quintaro Help System"));
    EXPECT_TRUE(browser.view()->toPlainText().startsWith(QLatin1String("Quintaro Help")));
    EXPECT_GE(browser.view()->width(), 600);
}

TEST_F(X11Windows, TheApplicationMenusAndTheTrayMenuShowEveryEntryWhole)
{
    open(QStringLiteral("Shown"), ProjectContents({QStringLiteral("Main"), QStringLiteral("Tools")}));
    QMenuBar bar;
    QMenu *file = nullptr, *edit = nullptr, *windows = nullptr, *help = nullptr;
    manager->createCommonMenus(&bar, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &file,
                               &edit, &windows, &help);
    manager->createGlobalMenuItems();
    manager->createSystemTrayIcon();
    const QList<QPair<QMenu *, QString>> menus = {{file, QStringLiteral("menu-file")},
                                                  {edit, QStringLiteral("menu-edit")},
                                                  {windows, QStringLiteral("menu-windows")},
                                                  {help, QStringLiteral("menu-help")},
                                                  {manager->systemTrayIcon()->contextMenu(), QStringLiteral("menu-tray")}};
    for (const auto &menu : menus) {
        ASSERT_NE(menu.first, nullptr) << qPrintable(menu.second);
        popUpAndGrab(menu.first, menu.second);
    }
}

// Under a window manager, which frames and places it, a window larger than
// its screen opens within the screen's work area, frame included. A process
// of its own: the window manager runs before any window is shown.
using X11Placement = X11Windows;

// On the screen of a small laptop, under a window manager: Preferences opens
// within the work area, frame included, every text whole, and its last
// controls are reached by scrolling.
using X11SmallScreen = X11Windows;

TEST_F(X11SmallScreen, PreferencesFitsTheScreenAndScrollsToItsLastControls)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1366, 768));
    WindowManager windowManager;
    QString error;
    ASSERT_TRUE(windowManager.start(&error)) << qPrintable(error);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QPreferencesWindow preferences;
    showAndGrab(&preferences, QStringLiteral("preferences-1366x768"), QStringLiteral("Quintaro Preferences"));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return preferences.frameGeometry() != preferences.geometry() && available.contains(preferences.frameGeometry());
    }, 60000)) << preferences.frameGeometry().width() << "x" << preferences.frameGeometry().height();
    EXPECT_LE(preferences.minimumHeight(), available.height());

    QScrollArea *area = preferences.form()->preferencesScrollArea;
    for (const QLabel *label : preferences.findChildren<QLabel *>()) {
        if (label->wordWrap() && label->isVisible()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << qPrintable(label->objectName());
        }
    }
    for (QWidget *last : {static_cast<QWidget *>(preferences.form()->reopenLastProjectCheckBox),
                          static_cast<QWidget *>(preferences.form()->resetWarningsButton)}) {
        SCOPED_TRACE(qPrintable(last->objectName()));
        area->ensureWidgetVisible(last);
        QCoreApplication::processEvents();
        EXPECT_TRUE(area->viewport()->rect().contains(QRect(last->mapTo(area->viewport(), QPoint()), last->size())));
    }
    keepGrab(&preferences, QStringLiteral("preferences-1366x768-scrolled"));
}

TEST_F(X11Placement, AWindowLargerThanItsScreenOpensWithinIt)
{
    WindowManager windowManager;
    QString error;
    ASSERT_TRUE(windowManager.start(&error)) << qPrintable(error);
    QtLogWindow log;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    log.resize(available.size() + QSize(500, 400));
    log.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&log));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return log.frameGeometry() != log.geometry() && available.contains(log.frameGeometry());
    }, 10000)) << log.frameGeometry().x() << "," << log.frameGeometry().y() << " "
               << log.frameGeometry().width() << "x" << log.frameGeometry().height();
    keepGrab(&log, QStringLiteral("larger-than-screen"));
}
