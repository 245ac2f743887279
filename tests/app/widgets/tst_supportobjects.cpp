// The editors' support objects: the observable combo box, the draggable item
// menu, the closing of child menus on a project switch and the drawing
// constants.
#include "childwidgetmenus.h"
#include "logcapture.h"
#include "projectsmanager.h"
#include "qobservablecombobox.h"
#include "qtdraggableitemmenu.h"
#include "qtprinters.h"
#include "uiconstants.h"
#include "eventloopwait.h"
#include "checkedlists.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

// Each row is checked in both directions, so the joined bytes have to split back into the same
// list. With {"a", "", "b"} the empty middle entry survives as two adjacent line feeds, "a\n\nb".
TEST(DraggableItemMenu, StringListsTravelAsLines)
{
    struct Case
    {
        const char *name;
        QStringList list;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"three with an empty one", {"a", "", "b"}, QByteArray("a\n\nb")},
        {"library path", {"@project", "Folder", "Räume"}, QString("@project\nFolder\nRäume").toUtf8()},
        {"one empty string", {""}, QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QtDraggableItemMenu::convertFromStringList(c.list), c.bytes);
        EXPECT_EQ(QtDraggableItemMenu::convertToStringList(c.bytes), c.list);
    }
    // The empty list stays out of the table because it does not survive the round trip: it joins
    // to no bytes, just as {""} does, and no bytes are read back as one empty string.
    EXPECT_EQ(QtDraggableItemMenu::convertFromStringList({}), QByteArray());
    // The explicit length keeps the zero byte and the "b" in the array; without it the array would
    // end at "a" by itself. Reading stops at the zero byte, so "b" is dropped.
    EXPECT_EQ(QtDraggableItemMenu::convertToStringList(QByteArray("a\0b", 3)), QStringList({"a"}));
    EXPECT_EQ(QtDraggableItemMenu::convertToStringList(QByteArray()), QStringList({""}));
}

TEST(DraggableItemMenu, LineFeedInsideAnEntryIsWarnedAboutOnce)
{
    LogCapture log;
    QtDraggableItemMenu::convertFromStringList({"a\nb"});
    // A different text on purpose: the warning is limited across calls, not per entry. The
    // function is called without an object, so what it remembers outlives the call, and an earlier
    // line feed in the same process would use up the warning this test counts.
    QtDraggableItemMenu::convertFromStringList({"c\nd"});
    EXPECT_EQ(log.messages().filter("contains newline character").size(), 1);
}

TEST(DraggableItemMenu, EntryDataBecomesTheDraggedData)
{
    QtDraggableItemMenu menu;
    menu.setItemMimeType(QStringLiteral("application/quintaro-macro-action-path"));
    QAction *path = menu.addAction(QStringLiteral("Run"));
    // A string list travels as joined lines, while the plain string of the second entry travels as
    // its own text.
    path->setData(QStringList({"@global", "Run"}));
    QAction *kind = menu.addAction(QStringLiteral("Pause"));
    kind->setData(QStringLiteral("pause"));
    // The caller owns the returned data, hence the unique pointer.
    std::unique_ptr<QMimeData> first(menu.mimeDataForItem(path));
    EXPECT_EQ(first->text(), QStringLiteral("Run"));
    EXPECT_EQ(first->data(menu.itemMimeType()), QByteArray("@global\nRun"));
    std::unique_ptr<QMimeData> second(menu.mimeDataForItem(kind));
    EXPECT_EQ(second->data(menu.itemMimeType()), QByteArray("pause"));
}

namespace {

// Delivers the event directly and synchronously, so its effects can be checked on the next line.
// By Qt's convention a move names no button of its own; the held ones are passed in buttons.
void sendMouse(QWidget *widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(DraggableItemMenu, DragStartsAtTheDragDistanceAndAnIgnoredDragReopensTheMenu)
{
    QtDraggableItemMenu menu;
    menu.setItemMimeType(QStringLiteral("application/quintaro-action"));
    QAction *entry = menu.addAction(QStringLiteral("Pause"));
    entry->setData(QStringLiteral("pause"));
    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QPoint start = menu.actionGeometry(entry).center() - QPoint(20, 0);
    menu.setActiveAction(entry);
    sendMouse(&menu, QEvent::MouseButtonPress, start, Qt::LeftButton);
    const int distance = QApplication::startDragDistance();
    // One pixel short of the drag distance must leave the menu open. With a distance of 10, a move
    // by 9 does nothing and the later move by 10, measured from the same press, starts the drag.
    sendMouse(&menu, QEvent::MouseMove, start + QPoint(distance - 1, 0), Qt::LeftButton);
    EXPECT_TRUE(menu.isVisible());

    // The drag ends without a target as soon as the button is let go.
    QTimer::singleShot(200, &menu, [&menu] {
        // The timer is armed before the move that starts the drag, because that call may not
        // return until the drag has ended.
        sendMouse(&menu, QEvent::MouseButtonRelease, QPoint(1, 1), Qt::NoButton);
    });
    sendMouse(&menu, QEvent::MouseMove, start + QPoint(distance, 0), Qt::LeftButton);
    EXPECT_FALSE(menu.isVisible());
    // The menu is still hidden right after the drag, so its return has to be awaited with the
    // event loop running.
    EXPECT_TRUE(QTest::qWaitFor([&menu] { return menu.isVisible(); }, hangTimeoutMs)) << "the menu comes back";
}

TEST(DraggableItemMenu, MovesOfTheOpeningPressAreIgnoredAtFirst)
{
    QtDraggableItemMenu menu;
    QAction *entry = menu.addAction(QStringLiteral("Pause"));
    // The menu's own clock starts while it opens: a move counts only when it
    // surely came within 99 ms of that, which a busy machine may miss, so the
    // menu opens again until one does.
    QPoint over;
    bool movedInTime = false;
    for (int attempt = 0; attempt < 20 && !movedInTime; ++attempt) {
        menu.hide();
        // An entry left active by an earlier attempt would make the null check below fail for the
        // wrong reason.
        menu.setActiveAction(nullptr);
        QElapsedTimer sinceOpening;
        // Started before popup(), so this clock is never behind the menu's own: if it shows 99 ms
        // or less, the menu's does too.
        sinceOpening.start();
        menu.popup(QPoint(100, 100));
        over = menu.actionGeometry(entry).center();
        sendMouse(&menu, QEvent::MouseMove, over, Qt::LeftButton);
        const QAction *active = menu.activeAction();
        // The time is read after the move was handled and so covers it entirely. A slower attempt
        // proves nothing either way and is repeated, up to 20 times in all.
        if (sinceOpening.elapsed() <= 99) {
            movedInTime = true;
            EXPECT_EQ(active, nullptr);
        }
    }
    ASSERT_TRUE(movedInTime) << "no move came within 99 ms of the menu opening";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // Sleeps past the ignored period without running any events, so the active entry can only come
    // from the next move, which goes to the same place as the ignored one.
    QThread::msleep(110);
    sendMouse(&menu, QEvent::MouseMove, over, Qt::LeftButton);
    EXPECT_EQ(menu.activeAction(), entry);
}

TEST(ObservableComboBox, ReportsItsPopupAlsoWhenItClosesBehindItsBack)
{
    QWidget window;
    auto *box = new QObservableComboBox(&window);
    box->addItems({"one", "two"});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy spy(box, &QObservableComboBox::menuVisibilityChanged);
    box->showPopup();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_TRUE(box->menuIsActuallyVisible());
    // Hides the popup's window directly instead of calling hidePopup(), so the box is not asked to
    // close anything.
    box->view()->window()->hide();
    // A user event means nothing to a combo box, but once it has been handled the closing must
    // have been reported.
    QEvent poke(QEvent::User);
    QApplication::sendEvent(box, &poke);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_FALSE(spy.at(1).at(0).toBool());
    // A second event with the popup still closed adds no report, since only changes are signalled.
    QApplication::sendEvent(box, &poke);
    EXPECT_EQ(spy.count(), 2);
}

TEST(ChildWidgetMenus, CloseBeforeTheActiveProjectChanges)
{
    // Declared before the window and therefore destroyed after it. The helper below receives only
    // the window, so the manager already exists when it is called.
    ProjectsManager projects;
    QWidget window;
    auto *box = new QObservableComboBox(&window);
    box->addItems({"one", "two"});
    auto *button = new QPushButton(QStringLiteral("More"), &window);
    auto *menu = new QMenu(button);
    menu->addAction(QStringLiteral("Entry"));
    button->setMenu(menu);
    ensureChildWidgetMenusCloseWhenActiveProjectChanges(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Delivers what was queued during the setup before any popup opens.
    QCoreApplication::processEvents();
    QSignalSpy spy(box, &QObservableComboBox::menuVisibilityChanged);
    box->showPopup();
    menu->popup(QPoint(10, 10));
    projects.open(QStringLiteral("p"));
    // One report for opening and one for closing. The test runs no event loop after open(), so
    // both menus have to be closed by the time that call returns.
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(lastOf(spy).value(0).toBool());
    EXPECT_FALSE(menu->isVisible());
}

TEST(UIConstants, FontsAreMadeOnceAtTheirFirstRequest)
{
    // The fonts are shared by the whole process, and an earlier test may already have requested
    // them; the state before the first request can only be checked when none has.
    if (!UIConstants::_fontsInitialized) {
        EXPECT_NE(UIConstants::_menuWindowFont, QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    }
    const QFont &first = UIConstants::menuWindowFont();
    // Equal addresses show that one stored font is handed out, not an equal copy.
    EXPECT_EQ(&first, &UIConstants::menuWindowFont());
    EXPECT_TRUE(UIConstants::_fontsInitialized);
    struct Case
    {
        const QFont &font;
        int pointSize;
    };
    const Case cases[] = {{UIConstants::menuWindowFont(), 12},
                          {UIConstants::desktopIconLabelFont(), 16},
                          {UIConstants::numberFont(), 30}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.font.family(), QStringLiteral("Arial"));
        EXPECT_EQ(c.font.pointSize(), c.pointSize);
        EXPECT_EQ(c.font.weight(), QFont::Bold);
        EXPECT_FALSE(c.font.italic());
    }
}

TEST(UIConstants, LibraryIconsComeFromTheResourcesWithDoubleResolution)
{
    for (const QIcon *icon : {&UIConstants::macroFolderIcon(), &UIConstants::macroIcon()}) {
        ASSERT_FALSE(icon->isNull());
        // The icon itself lists only the 16x16 picture; the 32x32 one is not among its sizes.
        EXPECT_EQ(icon->availableSizes(), QList<QSize>({QSize(16, 16)}));
    }
    // Screens of double resolution pick these by name.
    for (const char *path : {":/icons/osx/icon/macrofolder@2x.png", ":/icons/osx/icon/macro@2x.png"})
        EXPECT_EQ(QImage(QString::fromLatin1(path)).size(), QSize(32, 32)) << path;
    EXPECT_EQ(&UIConstants::macroIcon(), &UIConstants::macroIcon());
}
