// The tests' window manager fixture: once start() returns, a window mapped at
// once is managed. Each round runs on a fresh X server, where openbox drops
// the map requests that reach it while it still starts up.

#include "xserver.h"
#include "eventloopwait.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>

#include <X11/Xlib.h>

namespace {

// Whether the window has WM_STATE, which a window manager gives the windows
// it manages.
bool managed(Display *display, Window window)
{
    Atom type = None;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    XGetWindowProperty(display, window, XInternAtom(display, "WM_STATE", False), 0, 0, False, AnyPropertyType,
                       &type, &format, &count, &after, &data);
    if (data)
        XFree(data);
    return type != None;
}

} // namespace

TEST(X11ServerFixture, AWindowMappedAsSoonAsTheWindowManagerStartedIsManaged)
{
    const QByteArray display = qgetenv("DISPLAY");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        XvfbServer server;
        QString error;
        ASSERT_TRUE(server.start(&error)) << qPrintable(error);
        WindowManager windowManager;
        const bool started = windowManager.start(&error);
        Display *connection = XOpenDisplay(nullptr);
        qputenv("DISPLAY", display);
        ASSERT_TRUE(started) << qPrintable(error);
        ASSERT_NE(connection, nullptr);

        XSetWindowAttributes attributes = {};
        const Window window = XCreateWindow(connection, DefaultRootWindow(connection), 0, 0, 200, 100, 0,
                                            CopyFromParent, InputOutput, CopyFromParent, 0, &attributes);
        XMapWindow(connection, window);
        XSync(connection, False);
        // Only a hang takes this long: a window manager that runs takes the
        // window in at once.
        QDeadlineTimer deadline(hangTimeoutMs);
        while (!managed(connection, window) && !deadline.hasExpired())
            QThread::msleep(10);
        EXPECT_TRUE(managed(connection, window));
        XCloseDisplay(connection);
    }
}
