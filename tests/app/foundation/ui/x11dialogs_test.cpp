// Modal boxes of the dialog seam on a real X server with a window manager
// (run under Xvfb by the app_foundation_ui_x11 test).

#include "dialogresponder.h"

#include <xserver.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Longer than any wait for the X server and the window manager takes.
constexpr int hang = 20000;

class X11Dialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Run by the test's X11 run under Xvfb; anywhere else it fails, never skips.
        ASSERT_TRUE(QGuiApplication::platformName() == QLatin1String("xcb")) << "needs an X server";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        // Shown before the window manager runs, which adopts it: a window
        // mapped while it starts up may never be managed.
        blocked.setWindowTitle(QStringLiteral("Blocked"));
        blocked.setGeometry(200, 200, 500, 400);
        blocked.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&blocked, hang));
        QString error;
        ASSERT_TRUE(windowManager.start(&error)) << qPrintable(error);
        activate(&blocked);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&blocked, hang));
    }

    void TearDown() override
    {
        if (display)
            XCloseDisplay(display);
        windowManager.stop();
    }

    // As a task bar or pager asks the window manager to activate a window.
    void activate(const QWidget *window) const { activate(window->winId()); }
    void activate(Window window) const { requestActivation(display, window); }

    // Whether the window manager has put the window in its iconic state.
    bool iconic(Window window) const
    {
        const Atom wmState = XInternAtom(display, "WM_STATE", False);
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        bool result = false;
        if (XGetWindowProperty(display, window, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &data)
                == Success
            && data && count >= 1)
            result = reinterpret_cast<long *>(data)[0] == IconicState;
        XFree(data);
        return result;
    }

    // A click of the first button in the middle of the window.
    void click(const QWidget *window) const { click(window->mapToGlobal(window->rect().center())); }
    void click(const QPoint &point) const
    {
        XTestFakeMotionEvent(display, -1, point.x(), point.y(), CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    }

    void press(KeySym key) const
    {
        const KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
    }

    Window focus() const
    {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(display, &focused, &revert);
        return focused;
    }

    // Another application's window, which the user types in; 0 when it did
    // not get the keyboard.
    Window otherWindowWithTheKeyboard() const
    {
        const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 900, 200, 300, 200, 0, 0, 0);
        XMapWindow(display, other);
        XFlush(display);
        activate(other);
        return QTest::qWaitFor([&] { return focus() == other; }, hang) ? other : 0;
    }

    // Whether the window manager stacks the window `upper` above `lower`
    // (both managed by it).
    bool stackedAbove(Window upper, Window lower) const
    {
        const Atom stacking = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        QVector<Window> windows;
        if (XGetWindowProperty(display, DefaultRootWindow(display), stacking, 0, 4096, False, XA_WINDOW, &type,
                               &format, &count, &after, &data)
                == Success
            && data && format == 32) {
            const auto *ids = reinterpret_cast<const unsigned long *>(data);
            windows = QVector<Window>(ids, ids + count);
        }
        XFree(data);
        const int upperAt = windows.indexOf(upper);
        const int lowerAt = windows.indexOf(lower);
        return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
    }

    WindowManager windowManager;
    Display *display = nullptr;
    QWidget blocked;
};

// Records whether the box was minimised at some moment.
class MinimisedWatch : public QObject
{
public:
    bool minimised = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowStateChange && static_cast<QWidget *>(watched)->isMinimized())
            minimised = true;
        return false;
    }
};

} // namespace

// Qt on X11 does not raise a modal box when the user turns to a window it
// blocks: a minimised box would leave the program waiting with nothing on
// screen. The box comes back when that window is activated or clicked.
TEST_F(X11Dialogs, AMinimisedModalBoxComesBackWhenAWindowItBlocksIsActivated)
{
    const struct
    {
        const char *name;
        std::function<void()> turnToTheWindow;
    } cases[] = {
        {"activated by the window manager", [&] { activate(&blocked); }},
        {"clicked", [&] { click(&blocked); }},
    };
    // Another application's window, which has the focus when the box goes:
    // the window manager then gives the focus to no window the box blocks.
    const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 900, 200, 300, 200, 0, 0, 0);
    XMapWindow(display, other);
    XFlush(display);
    const auto otherHasTheFocus = [&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus == other;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DialogRequest request;
        request.icon = QMessageBox::Question;
        request.title = QStringLiteral("Do you want to quit?");
        request.buttons = QMessageBox::Ok | QMessageBox::Cancel;
        bool answered = false;
        MessageBoxDialogResponder responder;
        responder.open(request, [&](const DialogReply &) { answered = true; });
        QPointer<QMessageBox> box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        ASSERT_TRUE(QTest::qWaitForWindowActive(box, hang));

        activate(other);
        ASSERT_TRUE(QTest::qWaitFor(otherHasTheFocus, hang));
        MinimisedWatch watch;
        box->installEventFilter(&watch);
        box->showMinimized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return watch.minimised; }, hang));
        // Qt may read a state the window manager set before it handled the
        // request, and only then the minimised one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return iconic(box->winId()) && box->isMinimized(); }, hang));
        c.turnToTheWindow();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return box && !box->isMinimized() && QApplication::activeWindow() == box.data(); }, hang));
        ASSERT_TRUE(box);
        box->button(QMessageBox::Cancel)->click();
        EXPECT_TRUE(answered);
    }
    XDestroyWindow(display, other);
}

// A box that the program shows of itself (a failed request, a failed macro)
// while the user types in another application's window leaves that window
// the keyboard, where a macro may type next: when it shows and when a later
// failure brings it back into view. A click into it gives it the keyboard.
TEST_F(X11Dialogs, ABoxThatLeavesTheKeyboardNeverTakesItFromTheWindowThatHasIt)
{
    const Window other = otherWindowWithTheKeyboard();
    ASSERT_NE(other, 0u);

    DialogAttention attention;
    DialogRequest request;
    request.icon = QMessageBox::Warning;
    request.title = QStringLiteral("Macro Not Found");
    request.buttons = QMessageBox::Ok;
    request.bringToFront = true;
    request.leaveKeyboard = true;
    request.attention = &attention;
    bool answered = false;
    MessageBoxDialogResponder responder;
    responder.open(request, [&](const DialogReply &) { answered = true; });
    QPointer<QMessageBox> box;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *shown = qobject_cast<QMessageBox *>(window); shown && shown->isVisible())
            box = shown;
    }
    ASSERT_TRUE(box);
    // Managed by the window manager, above the other window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stackedAbove(box->winId(), other); }, hang));
    EXPECT_EQ(focus(), other);

    // The user goes on in the other window, which comes over the box; the
    // next failure brings the box back over it, and the keyboard stays.
    activate(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stackedAbove(other, box->winId()); }, hang));
    attention.bringToFront();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stackedAbove(box->winId(), other); }, hang));
    EXPECT_EQ(focus(), other);
    EXPECT_NE(QApplication::activeWindow(), box.data());

    // Beside its text, away from its button.
    click(box->mapToGlobal(QPoint(8, 8)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return box && QApplication::activeWindow() == box.data(); }, hang));
    ASSERT_TRUE(box);
    EXPECT_FALSE(answered);
    press(XK_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, hang));
    XDestroyWindow(display, other);
}

// A box that the program shows of itself and waits for (a macro's question)
// is not modal while it waits: it asks for the keyboard neither as it shows
// nor when it is brought back into view, and its answer comes back once the
// user has clicked into it and answered. What the program asks of the
// window manager is read as the window manager gets it, whether or not the
// window manager then grants it.
TEST_F(X11Dialogs, ABoxThatLeavesTheKeyboardLeavesItAlsoWhileItIsWaitedFor)
{
    const Window root = DefaultRootWindow(display);
    const Window other = otherWindowWithTheKeyboard();
    ASSERT_NE(other, 0u);
    // The requests to activate a window that reach the window manager (Qt
    // sends them to the root's structure, pagers to its substructure).
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    const Atom activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    QVector<Window> activations;
    // The window manager handles requests in order: once a resize of the
    // other window that the test asks for has been made, what the program
    // asked of it before has been handled too, and was seen here.
    int width = 300;
    const auto windowManagerCaughtUp = [&] {
        width = width == 300 ? 301 : 300;
        XResizeWindow(display, other, unsigned(width), 200);
        XFlush(display);
        const bool caughtUp = QTest::qWaitFor([&] {
            XWindowAttributes attributes;
            return XGetWindowAttributes(display, other, &attributes) && attributes.width == width;
        }, hang);
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == activeWindow)
                activations.append(event.xclient.window);
        }
        return caughtUp;
    };

    DialogAttention attention;
    DialogRequest request;
    request.icon = QMessageBox::Question;
    request.title = QStringLiteral("Do you want to upgrade the project?");
    request.buttonList = {{QStringLiteral("Upgrade"), QMessageBox::YesRole},
                          {QStringLiteral("Cancel and Close Project"), QMessageBox::NoRole}};
    request.defaultIndex = 0;
    request.bringToFront = true;
    request.attention = &attention;
    QPointer<QMessageBox> box;
    bool whileWaited = false;
    // What the user sees and does while the box is waited for.
    const auto whileItWaits = [&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *shown = qobject_cast<QMessageBox *>(window); shown && shown->isVisible())
                box = shown;
        }
        ASSERT_TRUE(box);
        EXPECT_FALSE(BoxesLeaveTheKeyboard::inForce());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // Qt asks for the keyboard of a modal window once it is mapped,
        // before it is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box, hang));
        ASSERT_TRUE(QTest::qWaitFor([&] { return stackedAbove(box->winId(), other); }, hang));
        ASSERT_TRUE(windowManagerCaughtUp());
        EXPECT_FALSE(activations.contains(box->winId()));
        EXPECT_EQ(focus(), other);

        activate(other);
        ASSERT_TRUE(QTest::qWaitFor([&] { return stackedAbove(other, box->winId()); }, hang));
        attention.bringToFront();
        ASSERT_TRUE(QTest::qWaitFor([&] { return stackedAbove(box->winId(), other); }, hang));
        ASSERT_TRUE(windowManagerCaughtUp());
        EXPECT_FALSE(activations.contains(box->winId()));
        EXPECT_EQ(focus(), other);
        EXPECT_NE(QApplication::activeWindow(), box.data());

        click(box->mapToGlobal(QPoint(8, 8)));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return box && focus() == box->winId() && QApplication::activeWindow() == box.data();
        }, hang));
        press(XK_Return);
        whileWaited = QTest::qWaitFor([&] { return !box || !box->isVisible(); }, hang);
    };
    QTimer::singleShot(0, [&] {
        whileItWaits();
        // A step that failed leaves the box unanswered: it ends the wait.
        if (!whileWaited && box)
            box->done(-1);
    });
    DialogReply reply;
    {
        BoxesLeaveTheKeyboard leave;
        reply = askDialog(request);
        EXPECT_TRUE(BoxesLeaveTheKeyboard::inForce());
    }
    EXPECT_TRUE(whileWaited);
    EXPECT_EQ(reply.role, QMessageBox::YesRole);
    XSelectInput(display, root, NoEventMask);
    XDestroyWindow(display, other);
}
