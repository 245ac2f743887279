// The picker on a real X server over a menu of a GTK 3 application (on the
// accessibility bus of a D-Bus session of the suite's own, with a window
// manager). The open menu holds the keyboard and takes the keys that the
// picker takes as well: its item is picked with a key that the menu does
// nothing on, and the outline shows over the menu. The picture is kept in
// $QUINTARO_TEST_ARTIFACTS to be looked at; it is not compared with a
// golden image. Picking works in the application's language too, where GTK
// names the items' actions in German. Over a popover of a GTK 4
// application, a window of its own, the popover's button is picked, not
// the key under it.

#include "x11editorstest.h"

#include "atspitestsupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include "x11userinput.h"

#include <X11/keysym.h>

namespace {

// The top-level windows, bottom first.
QList<Window> stackingOrder(Display *display)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    QList<Window> order;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i)
            order << children[i];
        XFree(children);
    }
    return order;
}

// The top-level window that holds `window` (a window manager's frame, or
// itself).
Window topLevelOf(Display *display, Window window)
{
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root)
            return window;
        window = parent;
    }
}

// The topmost window that bypasses the window manager and shows at the
// point, other than `except`.
Window popupAt(Display *display, const QPoint &point, Window except)
{
    const QList<Window> order = stackingOrder(display);
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        XWindowAttributes attributes;
        if (*it == except || !XGetWindowAttributes(display, *it, &attributes))
            continue;
        if (attributes.override_redirect && attributes.map_state == IsViewable
            && QRect(attributes.x, attributes.y, attributes.width, attributes.height).contains(point))
            return *it;
    }
    return 0;
}

class UIElementPickerX11 : public OnX11Display<WithSuiteSession<UIElementEditorsTest>>
{
protected:
    void SetUp() override
    {
        OnX11Display::SetUp();
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        QString error;
        ASSERT_TRUE(menus.start(&error)) << qPrintable(error);
    }

    void TearDown() override
    {
        menus.stop();
        if (display)
            XCloseDisplay(display);
        OnX11Display::TearDown();
    }

    // The picker picks; the user opens "File" and points at "Open". The
    // item's frame once the outline frames it; empty when it never does.
    QRect pointAtOpenWhilePicking()
    {
        picker->form()->UIElementButton->click();
        EXPECT_TRUE(picker->isPicking());
        userClicksAt(centreOf(frameOf(file)));
        EXPECT_TRUE(gtk.waitForLine(QStringLiteral("shown File")));
        // Placed once the menu shows it, which a busy machine takes a while to tell.
        QRect item;
        const bool placed = waitUntil([&] {
            const UIElementRef open = findBelow(file.get(), withRoleAndTitle(QStringLiteral("AXMenuItem"), "Open"));
            item = open.isNull() ? QRect() : frameOf(open);
            return !item.isEmpty();
        });
        if (!placed)
            return {};
        userMovesTo(centreOf(item));
        QWidget *outline = picker->highlighter();
        const bool framed =
            outline && waitUntil([&] { return outline->isVisible() && outline->geometry().contains(item); });
        return framed ? item : QRect();
    }

    // The menu does nothing on its key: the item is recorded, not chosen.
    void pickOpenWithTheMenusKey()
    {
        userTypes(XK_F8);
        ASSERT_TRUE(waitUntil([&] { return !picker->isPicking(); })) << "the menu's key did not end the pick";
        ASSERT_NE(target(), nullptr);
        ASSERT_EQ(target()->elements().size(), 1);
        EXPECT_TRUE(target()->elements().first()->shortDescription(false, false, false).contains(QLatin1String("Open")))
            << qPrintable(target()->elements().first()->shortDescription(true, true, false));
    }

    Display *display = nullptr;
    GtkMenuApplication menus;
    GtkFixtureProcess &gtk = menus.process;
    UIElementRef &file = menus.file;
};

TEST_F(UIElementPickerX11, AnItemOfAnOpenMenuIsPickedWithTheMenusKeyAndNotChosen)
{
    makePicker();
    const QRect item = pointAtOpenWhilePicking();
    ASSERT_FALSE(item.isEmpty()) << "the item is never framed";
    QWidget *outline = picker->highlighter();

    // The outline shows over the menu's window.
    const Window menu = popupAt(display, centreOf(item), Window(outline->winId()));
    ASSERT_NE(menu, 0u) << "the menu shows in no window of its own";
    const QList<Window> order = stackingOrder(display);
    EXPECT_GT(order.indexOf(topLevelOf(display, Window(outline->winId()))), order.indexOf(menu));
    const QString folder = qEnvironmentVariable("QUINTARO_TEST_ARTIFACTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        const QRect around = item.adjusted(-120, -80, 120, 80);
        const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0, around.x(), around.y(),
                                                                             around.width(), around.height());
        EXPECT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("pickinginmenu.png"))));
    }

    ASSERT_NO_FATAL_FAILURE(pickOpenWithTheMenusKey());
    userTypes(XK_Escape);
    ASSERT_TRUE(gtk.waitForLine(QStringLiteral("hidden File")));
    // Once more: what the menu did with the keys is said by then.
    gtk.clearLines();
    userClicksAt(centreOf(frameOf(file)));
    ASSERT_TRUE(gtk.waitForLine(QStringLiteral("shown File")));
    EXPECT_FALSE(gtk.lines().contains(QStringLiteral("activated Open")));
    userTypes(XK_Escape);
}

TEST_F(UIElementPickerX11, AnItemOfAGermanMenuIsFramedAndPicked)
{
    menus.stop();
    QString error;
    ASSERT_TRUE(menus.start(&error, "de")) << qPrintable(error);
    // As Pick Menu Item's page sets it up.
    makePicker()->setUiElementRole(QStringLiteral("menu item"));
    ASSERT_FALSE(pointAtOpenWhilePicking().isEmpty()) << "the item is never framed";
    ASSERT_NO_FATAL_FAILURE(pickOpenWithTheMenusKey());
    EXPECT_EQ(target()->elements().value(0)->actionNames(), QStringList{QStringLiteral("AXPress")});
    userTypes(XK_Escape);
    EXPECT_TRUE(gtk.waitForLine(QStringLiteral("hidden File")));
}

// The GTK 4 calculator (tests/support/gtk/gtk4window.py) with a popover
// over its keys.
class UIElementPickerX11Gtk4 : public OnX11Display<WithSuiteSession<UIElementEditorsTest>>
{
};

TEST_F(UIElementPickerX11Gtk4, AButtonOfAPopoverIsFramedAndPickedNotTheKeyUnderIt)
{
    GtkFixtureProcess gtk;
    QString error;
    ASSERT_TRUE(gtk.start(QStringLiteral("gtk4window.py"), {}, QStringLiteral("5"), &error)) << qPrintable(error);
    // Away from the screen's corner, where window and screen coordinates
    // would agree.
    ASSERT_TRUE(gtk.moveTo(QPoint(640, 360)));
    ASSERT_TRUE(gtk.command(QStringLiteral("popover Display")));
    const QRect paste = gtk.geometry(QStringLiteral("Paste"));
    ASSERT_FALSE(paste.isEmpty()) << "the popover never showed";
    makePicker();
    picker->form()->UIElementButton->click();
    ASSERT_TRUE(picker->isPicking());
    userMovesTo(centreOf(paste));
    QWidget *outline = picker->highlighter();
    EXPECT_TRUE(outline && waitUntil([&] { return outline->isVisible() && paste.contains(outline->geometry().center()); }))
        << "the button is never framed";
    userTypes(XK_F8);
    ASSERT_TRUE(waitUntil([&] { return !picker->isPicking(); })) << "F8 did not end the pick";
    ASSERT_NE(target(), nullptr);
    ASSERT_EQ(target()->elements().size(), 1);
    EXPECT_TRUE(target()->elements().first()->shortDescription(false, false, false).contains(QLatin1String("Paste")))
        << qPrintable(target()->elements().first()->shortDescription(true, true, false));
    gtk.stop();
}

} // namespace
