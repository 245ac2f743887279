/*
 * Gives menu tests real menu windows on a simulated desktop and turns what those windows ask of
 * the action engine and the application core into lines of text. A test adds menus to the
 * fixture's project, waits until a window is ready, opens it and sends it hand-made mouse events,
 * then compares the logs of the two fakes. The fakes install themselves when constructed and put
 * their predecessor back when destroyed, so nested ones have to end in reverse order. Windows are
 * deleted in TearDown, while both fakes are still installed.
 */
#pragma once

#include "applicationmanager.h"
#include "geometryhelpers.h"
#include "hotcornermanager.h"
#include "menuapplicationcore.h"
#include "menuengine.h"
#include "menuwindowfactory.h"
#include "nwmenu.h"
#include "nwmenuitem.h"
#include "nwmenuitemaction.h"
#include "nwproject.h"
#include "qmenuwidget.h"
#include "qmenuwindowimpl.h"
#include "qradialmenuwidget.h"
#include "qrectangularmenuwidget.h"
#include "qradialmenuwindow.h"
#include "qrectangularmenuwindow.h"
#include "simulateddesktopfixture.h"
#include "eventloopwait.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QSharedPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// Records what the windows hand to the action engine, one line per request:
// "run @project/M", "repeat @project/M", "stop", "stop window A",
// "register cmd+a toggle A", "deregister cmd+a A".
class RecordingEngine : public MenuEngine
{
public:
    RecordingEngine() { previous = MenuEngine::install(this); }
    ~RecordingEngine() override { MenuEngine::install(previous); }

    // Nothing is run. The result is the length of the log after the new line, so the first request
    // returns 1 and a later one a larger number, as long as no test shortens the log. Stops
    // lengthen the log too, so the numbers need not be consecutive.
    int invokeMacroActionAtPath(const QStringList &path, const NWProjectSharedPtr &, bool repeat, QMenuWindow *,
                                bool) override
    {
        log << (repeat ? QStringLiteral("repeat ") : QStringLiteral("run ")) + path.join(QLatin1Char('/'));
        return log.size();
    }
    void stopRepeatingMacroActionAtNextCycle() override { log << QStringLiteral("stop"); }
    // A window without a menu is logged with an empty name, but the window itself must exist.
    void stopRepeatingMacroActionAtNextCycleForWindow(QMenuWindow *window) override
    {
        log << QStringLiteral("stop window ") + (window->menu() ? window->menu()->menuName() : QString());
    }
    // The slot arrives as the SLOT() macro builds it, with a digit in front and the argument list
    // behind: "1toggle()" becomes "toggle". The receiver is cast unchecked, so it has to be a
    // QMenuWindow that has a menu. Returning true reports every registration as successful.
    bool registerForHotkeyNotifications(const QString &keystroke, QObject *receiver, const char *slot) override
    {
        const QString name = static_cast<QMenuWindow *>(receiver)->menu()->menuName();
        log << QStringLiteral("register %1 %2 %3").arg(keystroke, QString::fromLatin1(slot + 1).section('(', 0, 0), name);
        return true;
    }
    // The name is read from the window's menu, so a window has to deregister while it still has
    // one.
    void deregisterForHotkeyNotifications(const QString &keystroke, QObject *receiver) override
    {
        log << QStringLiteral("deregister %1 %2").arg(keystroke, static_cast<QMenuWindow *>(receiver)->menu()->menuName());
    }

    // The requests other than the stops that every selection change makes.
    QStringList actions() const
    {
        // The comparison is with the whole line, so "stop window A" stays in the result.
        QStringList result;
        for (const QString &line : log) {
            if (line != QLatin1String("stop"))
                result << line;
        }
        return result;
    }

    QStringList log;

private:
    MenuEngine *previous = nullptr;
};

class FakeCore : public MenuApplicationCore
{
public:
    FakeCore() { previous = MenuApplicationCore::install(this); }
    ~FakeCore() override { MenuApplicationCore::install(previous); }

    void selectButtonInMenuEditorWindow(const QString &menuName, int index, const NWProjectSharedPtr &) override
    {
        log << QStringLiteral("edit button %1 %2").arg(menuName).arg(index);
    }
    void selectMenuInMenuEditorWindow(const QString &menuName, const NWProjectSharedPtr &) override
    {
        log << QStringLiteral("edit menu ") + menuName;
    }
    void selectMacroActionInMacroEditorWindow(const QStringList &path, const NWProjectSharedPtr &) override
    {
        log << QStringLiteral("edit macro ") + path.join(QLatin1Char('/'));
    }
    // A device that the test has not entered in deviceDisplays gives -1.
    int displayIndexForDevice(int device) const override { return deviceDisplays.value(device, -1); }
    bool isQuitting() const override { return quitting; }

    QStringList log;
    QMap<int, int> deviceDisplays;
    bool quitting = false;

private:
    MenuApplicationCore *previous = nullptr;
};

// A project of real menu windows on a simulated desktop of one 1920 x 1080
// screen without menu bar, with a short double-click interval and fakes for
// the action engine and the application core.
class MenuWindowTest : public SimulatedDesktopTest
{
protected:
    // The screen, the double-click interval and the window factory are in place before a test can
    // add a menu, because addMenu creates the window straight away. The cursor starts in the
    // middle of the screen: 1920 / 2 = 960 and 1080 / 2 = 540.
    void SetUp() override
    {
        SimulatedDesktopTest::SetUp();
        desktop.setScreenLayout({QRect(0, 0, 1920, 1080)});
        desktop.setMenuBarHeight(0);
        desktop.setDoubleClickInterval(doubleClickSeconds);
        installMenuWindowFactory();
        project = QSharedPointer<NWProject>::create(dir.filePath(QStringLiteral("p.qnproj")));
        ApplicationManager::get()->addOpenProject(project);
        QCursor::setPos(960, 540);
    }

    // The windows go first, while their project is still open and the factory and the simulated
    // desktop are still there. The base class comes last because the steps before it may still
    // need the desktop.
    void TearDown() override
    {
        project->deleteMenuWindows();
        ApplicationManager::get()->removeOpenProject(project.data());
        project.reset();
        QMenuWindow::setFactory(nullptr);
        SimulatedDesktopTest::TearDown();
    }

    // A menu with a window, not yet ready.
    NWMenu *addMenu(const QString &name, int shape = 0, int buttonsPerRing = 4, int rings = 1)
    {
        auto *menu = new NWMenu(name, project.data());
        menu->setMenuShape(shape);
        menu->setButtonsPerRing(buttonsPerRing);
        menu->setNumberOfRings(rings);
        menu->setDiameter(300);
        menu->setPosition(NWMenu::PositionCenter);
        // The map is a copy, so it has to be set again after the insert. A second menu of the same
        // name takes the place of the first in it. The window is created last, when the project
        // knows the menu and its shape and size are set.
        NWMenuMap menus = project->menus();
        menus.insert(name, menu);
        project->setMenus(menus);
        project->createMenuWindow(name, menu);
        return menu;
    }

    // addMenu has already asked for a window before the grid had its rows, columns and size, so
    // the window is asked for once more at the end, when they are set.
    NWMenu *addGrid(const QString &name, int rows, int columns, int width, int height)
    {
        NWMenu *menu = addMenu(name, NWMenu::RectangularShape);
        menu->setRows(rows);
        menu->setColumns(columns);
        menu->setWidth(width);
        menu->setHeight(height);
        project->createMenuWindow(name, menu);
        return menu;
    }

    QMenuWindowImpl *window(const QString &name) const
    {
        return qobject_cast<QMenuWindowImpl *>(project->getMenuWindow(name));
    }

    // The name must belong to a menu with a window, since the wait dereferences it. A timeout is
    // reported with EXPECT, as ASSERT cannot be used in a function that returns a value; the test
    // is marked as failed but goes on with the window.
    QMenuWindowImpl *readyWindow(const QString &name) const
    {
        QMenuWindowImpl *w = window(name);
        EXPECT_TRUE(QTest::qWaitFor([w] { return w->isReady(); }, hangTimeoutMs));
        return w;
    }

    static bool waitForState(QMenuWindowImpl *w, QMenuWindowImpl::MenuWindowState state)
    {
        return QTest::qWaitFor([w, state] { return w->state() == state; }, hangTimeoutMs);
    }

    // Opens the window and waits until it has faded in.
    QMenuWindowImpl *shownWindow(const QString &name)
    {
        QMenuWindowImpl *w = readyWindow(name);
        w->invoke(false, nullptr);
        EXPECT_TRUE(waitForState(w, QMenuWindowImpl::Shown));
        return w;
    }

    // For a macro the target is its name in the project's library, so "M" is logged as "run
    // @project/M". For the other types it is the name of a menu.
    static void setAction(NWMenuItemAction *action, int type, const QString &target, bool repeats = false)
    {
        action->setType(type);
        if (type == NWMenuItemAction::RunMacro)
            action->setMacroPath(QStringList{QStringLiteral("@project"), target});
        else
            action->setMenuName(target);
        action->setRepeats(repeats);
    }

    static NWMenuItem *button(NWMenu *menu, int index) { return menu->menuItems().at(index); }

    // The middle of a button, in window coordinates.
    static QPoint buttonPoint(QMenuWindowImpl *w, int index)
    {
        if (auto *grid = qobject_cast<QRectangularMenuWidget *>(w->menuWidget()))
            return grid->mapTo(w, grid->buttonRect(index).center().toPoint());
        auto *radial = static_cast<QRadialMenuWidget *>(w->menuWidget());
        const double r = radial->radialMenuRadius();
        const double ri = radial->radialMenuInnerRadius();
        const bool two = w->menu()->numRings() == 2;
        const bool inner = two && index >= w->menu()->buttonsPerRing();
        // The point lies halfway between the edges of the button's ring. With one ring and r = 150
        // that is (20 + 150) / 2 = 85 from the centre. With two rings and ri = 80 the outer ring
        // gives (80 + 150) / 2 = 115 and the inner one (20 + 80) / 2 = 50. The outer ring is
        // numbered first: at 4 buttons per ring, index 3 is outer and 4 is inner.
        const double distance = !two ? (20 + r) / 2 : inner ? (20 + ri) / 2 : (ri + r) / 2;
        const QPointF local = radial->menuRect().center() + circlePoint(distance, radial->centerOfButtonAngle(index));
        return radial->mapTo(w, local.toPoint());
    }

    static QPoint centerPoint(QMenuWindowImpl *w) { return w->windowHotSpot(); }

    // Mouse events as the window gets them from its widget. The pointer
    // position (QCursor) is set only where a test needs it: on the offscreen
    // platform moving it sends events of its own.
    static void mouse(QWidget *w, QEvent::Type type, const QPoint &local, Qt::MouseButton button,
                      Qt::KeyboardModifiers modifiers)
    {
        // Follows Qt's convention: a release no longer counts its button as held, and a move names
        // no button as its cause but still reports the held one.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, local, w->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                          modifiers);
        QApplication::sendEvent(w, &event);
    }
    static void press(QWidget *w, const QPoint &p, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton)
    {
        mouse(w, QEvent::MouseButtonPress, p, b, m);
    }
    static void drag(QWidget *w, const QPoint &p, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton)
    {
        mouse(w, QEvent::MouseMove, p, b, m);
    }
    static void release(QWidget *w, const QPoint &p, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton)
    {
        mouse(w, QEvent::MouseButtonRelease, p, b, m);
    }
    // Press and release are sent directly one after the other, without a turn of the event loop in
    // between, so a timer started by the press does not get to fire before the release.
    static void click(QWidget *w, const QPoint &p, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton)
    {
        press(w, p, m, b);
        release(w, p, m, b);
    }

    static constexpr double doubleClickSeconds = 0.15;

    // Declared first and so destroyed last, which keeps the folder on disk until the project and
    // both fakes are gone.
    QTemporaryDir dir;
    QSharedPointer<NWProject> project;
    RecordingEngine engine;
    FakeCore core;
};
