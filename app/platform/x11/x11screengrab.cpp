// The screen beneath one of the program's windows, read from the windows
// themselves through the Composite extension: the server keeps the contents
// of every top-level window (redirected automatically when no compositing
// manager does it), so what lies below the magnifier's lens is read as it is
// now, the lens itself left out. And whether a compositing manager runs, on
// which translucent windows depend.

#include <QDebug>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "x11desktop_p.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

namespace {

QImage imageOf(XImage *image, int depth)
{
    if (!image || image->bits_per_pixel != 32)
        return {};
    const QImage::Format format = depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    return QImage(reinterpret_cast<const uchar *>(image->data), image->width, image->height, image->bytes_per_line,
                  format)
        .copy();
}

} // namespace

bool x11ShowsOnScreen(Display *display, unsigned long window, XWindowAttributes &attributes)
{
    return window && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable
        && attributes.c_class == InputOutput;
}

unsigned long x11TopLevelOf(Display *display, unsigned long window)
{
    Window current = window;
    for (int depth = 0; depth < 16; ++depth) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (!parent || parent == root)
            return current;
        current = parent;
    }
    return 0;
}

bool X11Desktop::compositeUsable()
{
    if (d->compositeChecked)
        return d->compositeChecked > 0;
    bool usable = false;
    {
        std::lock_guard<std::mutex> lock(d->requestMutex);
        int event = 0, error = 0, major = 0, minor = 2;
        usable = XCompositeQueryExtension(d->requests, &event, &error)
            && XCompositeQueryVersion(d->requests, &major, &minor) && (major > 0 || minor >= 2);
        if (usable) {
            // Automatic redirection may be asked by any number of clients,
            // a compositing manager's own included.
            X11ErrorTrap trap(d->requests);
            XCompositeRedirectSubwindows(d->requests, DefaultRootWindow(d->requests), CompositeRedirectAutomatic);
            usable = trap.sync() == 0;
        }
    }
    if (!usable)
        qWarning() << "Warning: the X server offers no Composite extension: the magnifier shows the screen as it is";
    d->compositeChecked = usable ? 1 : -1;
    return usable;
}

QPixmap X11Desktop::grabScreenBelowWindow(const QRectF &rect, QWidget *widget)
{
    if (!isValid() || !widget || !widget->internalWinId() || !compositeUsable())
        return m_simulated.grabScreenBelowWindow(rect, widget);
    const QRect area = rect.toAlignedRect();
    if (area.isEmpty())
        return {};
    QImage result(area.size(), QImage::Format_RGB32);
    // The bare root shows as black: its background cannot be read apart
    // from what covers it.
    result.fill(Qt::black);
    QPainter painter(&result);
    std::lock_guard<std::mutex> lock(d->requestMutex);
    Display *display = d->requests;
    X11ErrorTrap trap(display);
    const Window excluded = x11TopLevelOf(display, Window(widget->internalWinId()));
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count)) {
        trap.sync();
        return {};
    }
    // Bottom to top, up to the excluded window.
    for (unsigned i = 0; i < count && children[i] != excluded; ++i) {
        XWindowAttributes attributes;
        if (!x11ShowsOnScreen(display, children[i], attributes))
            continue;
        const QRect frame(attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                          attributes.height + 2 * attributes.border_width);
        const QRect part = frame & area;
        if (part.isEmpty())
            continue;
        const Pixmap pixmap = XCompositeNameWindowPixmap(display, children[i]);
        XImage *image = XGetImage(display, pixmap, part.x() - frame.x(), part.y() - frame.y(), unsigned(part.width()),
                                  unsigned(part.height()), AllPlanes, ZPixmap);
        const QImage contents = imageOf(image, attributes.depth);
        if (image)
            XDestroyImage(image);
        XFreePixmap(display, pixmap);
        if (!contents.isNull())
            painter.drawImage(part.topLeft() - area.topLeft(), contents);
    }
    if (children)
        XFree(children);
    trap.sync();   // a window that went meanwhile is no error
    painter.end();
    return QPixmap::fromImage(result);
}

bool X11Desktop::windowsAreComposited() const
{
    if (!isValid())
        return m_simulated.windowsAreComposited();
    std::lock_guard<std::mutex> lock(d->requestMutex);
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(d->requests));
    return XGetSelectionOwner(d->requests, XInternAtom(d->requests, selection.constData(), False)) != None;
}
