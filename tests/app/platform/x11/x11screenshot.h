#pragma once

// Screenshots of the X server and the pointer moved on it, as another
// client would take and move them. Include after Qt's headers: Xlib's
// macros clash with some of their names.

#include <QImage>
#include <QPoint>
#include <QRect>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// The screen, or an area of it, as another client sees it.
inline QImage screenshot(const QRect &area = QRect())
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    const QRect taken = area.isNull() ? QRect(0, 0, attributes.width, attributes.height) : area;
    XImage *image = XGetImage(display, root, taken.x(), taken.y(), unsigned(taken.width()), unsigned(taken.height()),
                              AllPlanes, ZPixmap);
    QImage result;
    if (image && image->bits_per_pixel == 32) {
        result = QImage(reinterpret_cast<const uchar *>(image->data), image->width, image->height,
                        image->bytes_per_line, QImage::Format_RGB32)
                     .copy();
    }
    if (image)
        XDestroyImage(image);
    XCloseDisplay(display);
    return result;
}

inline void movePointer(const QPoint &p)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XTestFakeMotionEvent(display, -1, p.x(), p.y(), CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}
