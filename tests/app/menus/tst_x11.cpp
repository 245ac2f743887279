// Real windows on an X server (run under Xvfb by the app_menus_x11 test):
// every shape is shown on a magenta window, grabbed from the screen and
// checked at each button and beside the ring; clicks beside a ring reach the
// window beneath. The grabs are kept in $QUINTARO_TEST_ARTIFACTS.

#include "menufixture.h"
#include "eventloopwait.h"

#include "geometryprinters.h"
#include "qtdesktopiconeditdialog.h"
#include "qtimagebrowserdialog.h"
#include "qtmenuwindowdesktopicon.h"
#include "x11desktop.h"
#include "xserver.h"

#include <QDir>
#include <QGuiApplication>
#include <QAbstractButton>
#include <QScreen>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

// Long enough for a loaded machine; only a hang waits so long.
constexpr int hangMs = 60000;

// Far from each of the button colours in all but a few channels' tolerance, so a magenta pixel in
// a grab means that nothing of the menu covers that spot.
const QColor beneathColor(255, 0, 255);
// Indexed by button number modulo 8, so in a grid of twelve, button 8 has the colour of button 0
// again.
const QColor buttonColors[] = {{200, 40, 40}, {40, 160, 40},  {40, 80, 200},   {200, 160, 40},
                               {160, 40, 160}, {40, 160, 160}, {120, 120, 120}, {240, 120, 0}};

// A plain window under the menus that counts the presses it gets.
class Beneath : public QWidget
{
public:
    // Bypassing the window manager keeps the window unframed and where it is put. It starts at the
    // screen's origin, so its own coordinates are screen coordinates too.
    Beneath()
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, beneathColor);
        setPalette(palette);
        setGeometry(0, 0, 1920, 1080);
    }
    // Screen positions, directly comparable with the points given to clickOnScreen().
    QList<QPoint> presses;

protected:
    void mousePressEvent(QMouseEvent *event) override { presses << event->globalPos(); }
};

// Click presses and releases at one point. A drag is made of separate calls: Down, some Moves,
// then Up.
enum class Press { Move, Down, Up, Click };

// Moves the pointer through the X server, as a user's pointer does, and
// presses or releases the left button there.
void pointerOnScreen(const QPoint &point, Press press)
{
    // Each call uses a connection of its own. The pointer's position and the held button are the
    // server's state, so a button pressed by one call is still down for the next, which a drag
    // depends on.
    Display *display = XOpenDisplay(nullptr);
    // A failed assertion leaves only this function; the caller goes on and fails at its next
    // check.
    ASSERT_NE(display, nullptr);
    // Screen -1 is the one the pointer is on. The motion goes first, so that a press lands at the
    // new position. The last argument is a delay in milliseconds, and CurrentTime is 0, so the
    // events follow at once.
    XTestFakeMotionEvent(display, -1, point.x(), point.y(), CurrentTime);
    if (press == Press::Down || press == Press::Click)
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
    if (press == Press::Up || press == Press::Click)
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
    // Xlib buffers requests, and this sends them on. The application still has to handle the
    // resulting events in its event loop, so callers poll for the effect and don't check it right
    // away.
    XFlush(display);
    XCloseDisplay(display);
}

void clickOnScreen(const QPoint &point)
{
    pointerOnScreen(point, Press::Click);
}

// Allows a difference of 2 in each channel and ignores alpha: for (200, 40, 40), red may be 198 to
// 202 and green and blue 38 to 42.
bool closeTo(QRgb pixel, const QColor &color)
{
    return std::abs(qRed(pixel) - color.red()) <= 2 && std::abs(qGreen(pixel) - color.green()) <= 2
           && std::abs(qBlue(pixel) - color.blue()) <= 2;
}

// Keeps the magenta window on the screen under the menus of each test, so a grab shows either the
// menu or that colour.
class X11Menus : public MenuWindowTest
{
protected:
    void SetUp() override
    {
        // Run by the test's X11 run under Xvfb; anywhere else it fails, never skips.
        ASSERT_TRUE(QGuiApplication::platformName() == QLatin1String("xcb")) << "needs an X server";
        // Comes after the platform check, whose failure leaves this function early; TearDown()
        // relies on that order.
        MenuWindowTest::SetUp();
        beneath.show();
        // The background has to be on the screen before a test opens a menu, because grabs beside
        // a ring expect its colour.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown() even when SetUp() failed. On another platform the base class
        // was never set up, so it isn't torn down either.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            MenuWindowTest::TearDown();
    }

    // Opaque colours, so that the screen shows them as they are with or
    // without a compositor.
    void colourButtons(NWMenu *menu)
    {
        // These greys match none of the button colours, so a button painted in the menu's colour
        // and not its own fails the comparison.
        menu->setPrimaryColor(QColor(70, 70, 70));
        menu->setSecondaryColor(QColor(90, 90, 90));
        menu->setDividerColor(Qt::white);
        for (int i = 0; i < menu->buttonCount(); ++i) {
            NWMenuColor color;
            color = buttonColors[i % 8];
            button(menu, i)->setBackgroundColor(color);
            button(menu, i)->setLabel(QStringLiteral("B%1").arg(i + 1));
        }
    }

    // A point of the button away from its label, in window coordinates.
    static QPoint samplePoint(QMenuWindowImpl *w, int index)
    {
        // In a grid, a point 6 pixels in from the cell's top left corner. mapTo() turns widget
        // coordinates into the window's, which are those of a grabbed image.
        if (auto *grid = qobject_cast<QRectangularMenuWidget *>(w->menuWidget())) {
            const QRectF cell = grid->buttonRect(index);
            return grid->mapTo(w, QPointF(cell.x() + 6, cell.y() + 6).toPoint());
        }
        // Whatever is not a grid is taken to be a radial widget without a check, so a new kind of
        // menu widget needs a branch of its own above.
        auto *radial = static_cast<QRadialMenuWidget *>(w->menuWidget());
        QRadialMenuWidget::ButtonGeometry g;
        radial->calculateButtonGeometry(g, index);
        // Finds where the button's band begins. With two rings, a button that reaches the menu's
        // full radius is in the outer ring and begins at the inner ring's radius; otherwise 20 is
        // used.
        const double inner = g.outerRadius == radial->radialMenuRadius() && w->menu()->numRings() == 2
                                 ? radial->radialMenuInnerRadius()
                                 : 20.0;
        // A fifth of the way into the band plus 3 pixels: for a band from 20 to 100 that is 20 +
        // 16 + 3 = 39.
        const double radius = inner + 0.2 * (g.outerRadius - inner) + 3;
        // Turned from the button's centre by 0.3 of its span: a button from 0 to 90 degrees
        // centred at 45 is sampled at 72.
        const double angle = g.centerAngle + 0.3 * (g.endAngle - g.startAngle);
        return radial->mapTo(w, (g.center + circlePoint(radius, angle)).toPoint());
    }

    // What the screen shows where the window is, saved as an artifact when asked.
    QImage grab(QWidget *w, const QString &name) const
    {
        // Window 0 stands for the whole screen, so the grab includes what shows through from
        // windows beneath. It starts at the window's corner, so pixel (x, y) is the window's point
        // (x, y).
        const QPoint origin = w->mapToGlobal(QPoint());
        const QImage image = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, origin.x(), origin.y(), w->width(), w->height())
                                 .toImage();
        // Without the variable the folder is empty and nothing is saved. A later grab of the same
        // name replaces the file, so after polling the last picture is the one left.
        const QString folder = qEnvironmentVariable("QUINTARO_TEST_ARTIFACTS");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
        return image;
    }

    // Grabs until every button shows its colour: the last fade frame
    // reaches the screen a little after the window counts as shown.
    QImage grabShown(QMenuWindowImpl *w, const QString &name)
    {
        // Returned even when the wait runs out, so callers compare the colours again themselves
        // and can report which button is wrong.
        QImage image;
        (void)QTest::qWaitFor([&] {
            // A fresh grab each round: on success the picture returned is the very one in which
            // the buttons all matched.
            image = grab(w, name);
            for (int i = 0; i < w->menu()->buttonCount(); ++i) {
                if (!closeTo(image.pixel(samplePoint(w, i)), buttonColors[i % 8]))
                    return false;
            }
            return true;
        }, hangMs);
        return image;
    }

    Beneath beneath;
};

} // namespace

TEST_F(X11Menus, EveryShapeShowsItsButtonsAndLetsTheBackgroundShowBesideTheRing)
{
    struct Case { const char *name; int shape; int perRing; int rings; };
    const Case cases[] = {
        {"full-one-ring", 0, 4, 1},    {"full-two-rings", 0, 4, 2},       {"half-one-ring", 2, 3, 1},
        {"half-two-rings", 3, 2, 2},   {"quarter-one-ring", 8, 2, 1},     {"quarter-two-rings", 5, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        NWMenu *menu = addMenu(name, c.shape, c.perRing, c.rings);
        colourButtons(menu);
        QMenuWindowImpl *w = shownWindow(name);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        const QImage image = grabShown(w, name);
        // The largest case has 4 x 2 = 8 buttons, as many as there are colours, so the index needs
        // no modulo here.
        for (int i = 0; i < menu->buttonCount(); ++i) {
            const QPoint p = samplePoint(w, i);
            EXPECT_TRUE(closeTo(image.pixel(p), buttonColors[i]))
                << "button " << i << " at " << ::testing::PrintToString(p) << " is " << std::hex << image.pixel(p);
        }
        // The hot spot is the middle of the ring in window coordinates, from which distances to
        // the corners are measured.
        const QPoint center = w->windowHotSpot();
        // Only shows that something is painted there, whatever its colour.
        EXPECT_FALSE(closeTo(image.pixel(center + QPoint(0, 14)), beneathColor)); // the centre button
        const double radius = static_cast<QRadialMenuWindow *>(w)->radialMenuRadius();
        int outside = 0;
        for (const QPoint &corner : {QPoint(1, 1), QPoint(w->width() - 2, 1), QPoint(1, w->height() - 2),
                                     QPoint(w->width() - 2, w->height() - 2)}) {
            // In half and quarter shapes the centre can lie near an edge or corner of the window,
            // so some corners may fall within the ring. Those closer than the radius plus 4 pixels
            // are left out.
            if (QLineF(corner, center).length() < radius + 4)
                continue;
            ++outside;
            EXPECT_TRUE(closeTo(image.pixel(corner), beneathColor)) << ::testing::PrintToString(corner);
        }
        // Without this, a shape whose corners were all skipped would pass with its background
        // unchecked.
        EXPECT_GE(outside, 1);
        // Each menu is gone before the next opens, so it can't show in the next one's grab.
        w->uninvoke(nullptr);
        ASSERT_TRUE(waitForState(w, QMenuWindowImpl::Hidden));
    }
}

// A drag over a grid repaints only the buttons it leaves and enters; the
// screen shows each selection with every other button as it was.
TEST_F(X11Menus, GridShowsEachButtonADragSelects)
{
    NWMenu *menu = addGrid(QStringLiteral("grid-drag"), 3, 4, 480, 240);
    colourButtons(menu);
    QMenuWindowImpl *w = shownWindow(QStringLiteral("grid-drag"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Waits until the buttons show their resting colours, so that the fade-in is over before the
    // drag starts.
    grabShown(w, QStringLiteral("grid-drag"));
    auto *grid = static_cast<QRectangularMenuWidget *>(w->menuWidget());
    // Asks the widget for the colour each button should have, selected or not, and compares all
    // twelve, so the buttons around the selected one are checked too.
    const auto showsSelected = [&](int selected) {
        return QTest::qWaitFor([&] {
            const QImage image = grab(w, QStringLiteral("grid-drag-selected"));
            for (int i = 0; i < menu->buttonCount(); ++i) {
                if (!closeTo(image.pixel(samplePoint(w, i)), grid->getButtonColor(i, i == selected)))
                    return false;
            }
            return true;
        }, hangMs);
    };
    // The left button stays down from here until the release at the end, which makes the moves
    // between a drag.
    pointerOnScreen(w->mapToGlobal(buttonPoint(w, 0)), Press::Down);
    EXPECT_TRUE(showsSelected(0));
    // In rows of four, 5 to 6 is a step to a direct neighbour, 6 to 11 a diagonal one, and 11 to 1
    // a jump from the last row to the first.
    for (int index : {5, 6, 11, 1}) {
        pointerOnScreen(w->mapToGlobal(buttonPoint(w, index)), Press::Move);
        EXPECT_TRUE(showsSelected(index)) << index;
    }
    // Released where the drag ended. The server would otherwise keep the button held after this
    // test.
    pointerOnScreen(w->mapToGlobal(buttonPoint(w, 1)), Press::Up);
}

TEST_F(X11Menus, GridShowsEveryCellAndItsDividers)
{
    NWMenu *menu = addGrid(QStringLiteral("grid-2x3"), 2, 3, 360, 200);
    colourButtons(menu);
    QMenuWindowImpl *w = shownWindow(QStringLiteral("grid-2x3"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    auto *grid = static_cast<QRectangularMenuWidget *>(w->menuWidget());
    // The gap between the middle cells shows the divider colour; the server
    // may show the cells a frame before it.
    const QRectF middle = grid->buttonRect(1);
    // Cells in a width of 360 are 118.33 wide, so cell 1 ends at 239.17 and the next begins at
    // 241.67. One pixel further than the end, cut to a whole number, is 240, inside the gap.
    const QPoint gap(int(middle.right() + 1), int(middle.center().y()));
    QImage image;
    (void)QTest::qWaitFor([&] {
        // grabShown() returns once the cells match; the outer wait repeats it until the gap
        // matches as well.
        image = grabShown(w, QStringLiteral("grid-2x3"));
        return closeTo(image.pixel(gap), Qt::white);
    }, hangMs);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(closeTo(image.pixel(samplePoint(w, i)), buttonColors[i])) << i;
    EXPECT_TRUE(closeTo(image.pixel(gap), Qt::white));
}

TEST_F(X11Menus, ClickBesideTheRingReachesTheWindowBeneath)
{
    NWMenu *menu = addMenu(QStringLiteral("A"));
    // Keeps the menu open after its button has run the macro.
    menu->setHideOnActionPerformed(false);
    setAction(button(menu, 1)->leftClickMacroAction(), NWMenuItemAction::RunMacro, QStringLiteral("Hit"));
    QMenuWindowImpl *w = shownWindow(QStringLiteral("A"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Drops what opening the menu logged, so the actions checked below come from the clicks alone.
    engine.log.clear();

    // Inside the window's rectangle but outside the ring, which is where a press must pass
    // through.
    const QPoint corner = w->geometry().topLeft() + QPoint(6, 6);
    clickOnScreen(corner);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !beneath.presses.isEmpty(); }, hangMs));
    EXPECT_EQ(beneath.presses.first(), corner);
    // Checked once the window beneath has the press, so the same click has not run an action as
    // well.
    EXPECT_TRUE(engine.actions().isEmpty());

    clickOnScreen(w->mapToGlobal(buttonPoint(w, 1)));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !engine.actions().isEmpty(); }, hangMs));
    EXPECT_EQ(engine.actions(), QStringList{QStringLiteral("run @project/Hit")});
    // Still the one press from before: the click on the button went to the menu and not through
    // it.
    EXPECT_EQ(beneath.presses.size(), 1);
}

TEST_F(X11Menus, ADesktopIconShowsItsDiscAndLabelOverTheBackground)
{
    NWMenu *menu = addMenu(QStringLiteral("icon"));
    menu->setDesktopIconShowBehavior(2);
    menu->setDesktopIconPosition(6);
    menu->setDesktopIconSize(120);
    menu->setDesktopIconColor(QColor(40, 80, 200));
    menu->setDesktopIconLabel(QStringLiteral("Tools"));
    menu->setClosesToDesktopIcon(true);
    QMenuWindowImpl *w = readyWindow(QStringLiteral("icon"));
    // The icon is a window separate from the menu's. The cast gives null if there is none or it is
    // no widget, and the next check stops the test then.
    auto *icon = qobject_cast<QWidget *>(w->desktopIconObject());
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(icon));
    QImage image;
    // With an icon size of 120, x 60 is halfway across and y 12 is near the top of the disc.
    const QPoint disc(60, 12);
    (void)QTest::qWaitFor([&] {
        image = grab(icon, QStringLiteral("desktop-icon"));
        return closeTo(image.pixel(disc), QColor(40, 80, 200));
    }, hangMs);
    EXPECT_TRUE(closeTo(image.pixel(disc), QColor(40, 80, 200))) << std::hex << image.pixel(disc);
    // The corner lies outside the disc, so the background must show there.
    EXPECT_TRUE(closeTo(image.pixel(1, 1), beneathColor)) << std::hex << image.pixel(1, 1);
}

TEST_F(X11Menus, TheDesktopIconDialogsShowWhole)
{
    NWMenu *menu = addMenu(QStringLiteral("edited"));
    menu->setClosesToDesktopIcon(true);
    auto *icon = qobject_cast<QtMenuWindowDesktopIcon *>(readyWindow(QStringLiteral("edited"))->desktopIconObject());
    QtDesktopIconEditDialog editor(menu, icon, nullptr);
    QtImageBrowserDialog browser(QStringLiteral(":/icons/icons"), QStringLiteral(" [No icon] "),
                                 QStringLiteral("Desktop Icon Image Selector"), QSize(96, 80));
    const QList<QPair<QWidget *, QString>> windows = {{&editor, QStringLiteral("desktop-icon-editor")},
                                                      {&browser, QStringLiteral("image-browser")}};
    for (const auto &window : windows) {
        // Shown without exec(), which would block the test in the dialog's own event loop.
        window.first->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.first));
        QTest::qWait(100);
        const QImage image = grab(window.first, window.second);
        EXPECT_EQ(image.size(), window.first->size());
        for (QAbstractButton *child : window.first->findChildren<QAbstractButton *>()) {
            // Hidden buttons and those without text are passed over. For the others, a width below
            // the minimum size hint would mean that the text doesn't fit.
            if (child->isVisible() && !child->text().isEmpty()) {
                EXPECT_GE(child->width(), child->minimumSizeHint().width()) << qPrintable(child->objectName());
            }
        }
    }
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Desktop Icon Editor"));
}

namespace {

// Menus on the real display's backend under a window manager, with a panel
// along the top of the screen that keeps room for itself.
class X11MenusUnderAPanel : public MenuWindowTest
{
protected:
    void SetUp() override
    {
        // Run by the test's X11 run under Xvfb; anywhere else it fails, never skips.
        ASSERT_TRUE(QGuiApplication::platformName() == QLatin1String("xcb")) << "needs an X server";
        MenuWindowTest::SetUp();
        QString error;
        ASSERT_TRUE(windowManager.start(&error)) << qPrintable(error);
        ASSERT_TRUE(x11.isValid());
        // Takes the place of the base fixture's backend, so positions come from the real display
        // and its window manager.
        setPlatformBackend(&x11);
        // Stays open for the whole test, because the server destroys a client's windows when its
        // connection closes, and the panel belongs to this one.
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }

    void TearDown() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        // Both members are zero until they are made, so this also works after a set-up that failed
        // halfway.
        if (panel)
            XDestroyWindow(display, panel);
        if (display)
            XCloseDisplay(display);
        // Puts the base fixture's backend back before its own tear-down, and before x11 is
        // destroyed along with this fixture.
        setPlatformBackend(&desktop);
        MenuWindowTest::TearDown();
    }

    // A dock window whose strut keeps `height` pixels along the top.
    void showPanel(int height)
    {
        const Window root = DefaultRootWindow(display);
        panel = XCreateSimpleWindow(display, root, 0, 0, 1920, unsigned(height), 0, 0, 0);
        const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
        // Xlib takes properties of format 32 as an array of long, even where long has 64 bits.
        // Atom is such a type, and the strut below is declared as long for the same reason.
        XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(&dock), 1);
        // The order is left, right, top, bottom, then a start and an end for each side. Here the
        // top keeps `height` pixels from x 0 to 1919, the full width of the screen.
        const long strut[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, 1919, 0, 0};
        XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(strut), 12);
        // Mapped only after the properties are set, so the window manager finds them when it takes
        // the window on.
        XMapWindow(display, panel);
        // Waits until the server has handled the requests. The window manager reacts in its own
        // time, so the test still polls for the new height.
        XSync(display, False);
    }

    WindowManager windowManager;
    X11Desktop x11;
    Display *display = nullptr;
    Window panel = 0;
};

} // namespace

TEST_F(X11MenusUnderAPanel, AMenuPlacedAtTheTopSitsBelowThePanel)
{
    NWMenu *menu = addGrid(QStringLiteral("top"), 2, 3, 300, 120);
    menu->setPosition(4);   // the middle of the display's top edge
    QMenuWindowImpl *w = shownWindow(QStringLiteral("top"));
    EXPECT_EQ(w->geometry().top(), 0) << "no panel yet";
    // The menu is hidden and invoked again so that its position is worked out anew with the panel
    // in place.
    w->uninvoke(nullptr);
    ASSERT_TRUE(waitForState(w, QMenuWindowImpl::Hidden));

    showPanel(32);
    ASSERT_TRUE(QTest::qWaitFor([] { return systemMenuBarHeight() == 32; }, hangTimeoutMs)) << systemMenuBarHeight();
    w->invoke(false, nullptr);
    ASSERT_TRUE(waitForState(w, QMenuWindowImpl::Shown));
    EXPECT_EQ(w->geometry().top(), 32) << ::testing::PrintToString(w->geometry());
    // The hot spot is relative to the window, so the window's left edge is added. The middle of 0
    // to 1919 rounds down to 959.
    EXPECT_EQ(w->windowHotSpot().x() + w->geometry().left(), 959);
    w->uninvoke(nullptr);
    ASSERT_TRUE(waitForState(w, QMenuWindowImpl::Hidden));
}
