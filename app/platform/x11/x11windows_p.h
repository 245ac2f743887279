#pragma once

// What the files of the X11 backend's applications and windows share: the
// .desktop entry that names an application, the kinds of their elements,
// and the window server's view of client windows.

#include <QFileInfo>
#include <QWidget>

#include "simulatedelement.h"
#include "x11desktop_p.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <optional>

namespace X11WindowsInternals {

struct DesktopEntry
{
    QString id;     // file name without ".desktop"
    QString path;
    QString name;
    QString exec;
    QString wmClass;
};

// The entry of the application whose windows have this WM_CLASS.
std::optional<DesktopEntry> entryForClass(const QString &instance, const QString &wmClass);

enum class ElementKind { SystemWide, Application, Window, Button, Accessible };

inline ElementKind kindOf(const PlatformElement *e)
{
    if (e->systemWide)
        return ElementKind::SystemWide;
    if (e->id.startsWith(QLatin1String("atspi:")))
        return ElementKind::Accessible;
    if (e->id.startsWith(QLatin1String("x11:app:")))
        return ElementKind::Application;
    if (e->id.startsWith(QLatin1String("x11:button:")))
        return ElementKind::Button;
    return ElementKind::Window;
}

// Whether a window of this program lets the pointer through to what lies
// below (the highlighters, the magnifier). Main thread.
inline bool ownWindowLetsInputThrough(unsigned long window)
{
    const QWidget *widget = QWidget::find(WId(window));
    return widget
        && (widget->testAttribute(Qt::WA_TransparentForMouseEvents)
            || widget->windowFlags().testFlag(Qt::WindowTransparentForInput));
}

} // namespace X11WindowsInternals

// ---- the window server's view ----

struct X11Desktop::Windows
{
    X11Desktop *desktop;
    Display *display;   // the request connection, locked by the caller
    // Whether the server keeps input regions (SHAPE 1.1); asked once.
    mutable int inputShapes = -1;

    Atom atom(const char *name) const { return XInternAtom(display, name, False); }

    std::vector<unsigned long> cardinals(Window window, const char *property, Atom type) const
    {
        std::vector<unsigned long> values;
        Atom actual;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, window, atom(property), 0, 4096, False, type, &actual, &format,
                               &count, &after, &data) == Success && data && format == 32) {
            const auto *longs = reinterpret_cast<const unsigned long *>(data);
            values.assign(longs, longs + count);
        }
        if (data)
            XFree(data);
        return values;
    }

    Window root() const { return DefaultRootWindow(display); }

    // Client windows, bottom to top.
    std::vector<Window> clients() const
    {
        std::vector<unsigned long> list = cardinals(root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
        if (list.empty())
            list = cardinals(root(), "_NET_CLIENT_LIST", XA_WINDOW);
        return std::vector<Window>(list.begin(), list.end());
    }

    Window activeWindow() const
    {
        const auto active = cardinals(root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return active.empty() ? 0 : Window(active.front());
    }

    int pid(Window window) const
    {
        const auto p = cardinals(window, "_NET_WM_PID", XA_CARDINAL);
        return p.empty() ? 0 : int(p.front());
    }

    QString title(Window window) const
    {
        Atom actual;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        QString text;
        if (XGetWindowProperty(display, window, atom("_NET_WM_NAME"), 0, 1024, False,
                               atom("UTF8_STRING"), &actual, &format, &count, &after, &data) == Success
            && data && format == 8)
            text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(count));
        if (data)
            XFree(data);
        if (text.isEmpty()) {
            char *name = nullptr;
            if (XFetchName(display, window, &name) && name) {
                text = QString::fromLocal8Bit(name);
                XFree(name);
            }
        }
        return text;
    }

    void wmClass(Window window, QString &instance, QString &cls) const
    {
        XClassHint hint = {nullptr, nullptr};
        if (XGetClassHint(display, window, &hint)) {
            instance = QString::fromLocal8Bit(hint.res_name);
            cls = QString::fromLocal8Bit(hint.res_class);
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    }

    // Whether the window's type (_NET_WM_WINDOW_TYPE) is one of these, each
    // named without "_NET_WM_WINDOW_TYPE_".
    bool hasType(Window window, std::initializer_list<const char *> types) const
    {
        const std::vector<unsigned long> own = cardinals(window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
        for (const char *type : types) {
            const Atom wanted = atom((QByteArrayLiteral("_NET_WM_WINDOW_TYPE_") + type).constData());
            if (std::find(own.begin(), own.end(), wanted) != own.end())
                return true;
        }
        return false;
    }

    bool hasState(Window window, const char *state) const
    {
        const Atom wanted = atom(state);
        for (unsigned long a : cardinals(window, "_NET_WM_STATE", XA_ATOM)) {
            if (Atom(a) == wanted)
                return true;
        }
        return false;
    }

    // The border that a window drawing its own decorations keeps around them
    // for its shadow (_GTK_FRAME_EXTENTS), within its client area; none where
    // it would leave nothing of the window.
    QMargins shadow(Window window, const QSize &client) const
    {
        const auto e = cardinals(window, "_GTK_FRAME_EXTENTS", XA_CARDINAL);
        if (e.size() != 4)
            return QMargins();
        const auto side = [&e](int i) { return int(qMin<unsigned long>(quint32(e[size_t(i)]), 0x10000)); };
        const QMargins margins{side(0), side(2), side(1), side(3)};
        if (margins.left() + margins.right() >= client.width() || margins.top() + margins.bottom() >= client.height())
            return QMargins();
        return margins;
    }

    // Whether the pointer at the point goes to the top-level window of those
    // attributes, as the server decides: the point lies in its area, its
    // shape and its input region. A window whose input region leaves the
    // point out (empty, or with a hole there) lets the pointer through to
    // what lies beneath; an InputOnly window takes it as any other.
    bool takesPointerAt(Window window, const XWindowAttributes &attributes, const QPoint &point) const
    {
        const int border = attributes.border_width;
        if (!QRect(attributes.x, attributes.y, attributes.width + 2 * border, attributes.height + 2 * border)
                 .contains(point))
            return false;
        int event = 0, error = 0;
        if (!XShapeQueryExtension(display, &event, &error))
            return true;
        if (inputShapes < 0) {
            int major = 0, minor = 0;
            inputShapes = XShapeQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 1));
        }
        // Shapes are relative to the window's origin, inside its border.
        const QPoint inside = point - QPoint(attributes.x + border, attributes.y + border);
        for (const int kind : {ShapeBounding, ShapeInput}) {
            if (kind == ShapeInput && !inputShapes)
                break;
            int count = 0, ordering = 0;
            XRectangle *rectangles = XShapeGetRectangles(display, window, kind, &count, &ordering);
            bool contains = false;
            for (int i = 0; i < count && !contains; ++i) {
                const XRectangle &r = rectangles[i];
                contains = QRect(r.x, r.y, r.width, r.height).contains(inside);
            }
            if (rectangles)
                XFree(rectangles);
            if (!contains)
                return false;
        }
        return true;
    }

    // Whether the window is on screen: mapped, on the current workspace.
    bool viewable(Window window) const
    {
        X11ErrorTrap trap(display);
        XWindowAttributes attributes;
        const bool read = XGetWindowAttributes(display, window, &attributes);
        return trap.sync() == 0 && read && attributes.map_state == IsViewable;
    }

    // The outer frame: the client area with the window manager's decoration,
    // without a shadow that the window draws itself.
    std::optional<QRectF> frame(Window window) const
    {
        X11ErrorTrap trap(display);
        Window rootReturn, child;
        int x, y;
        unsigned width, height, border, depth;
        if (!XGetGeometry(display, window, &rootReturn, &x, &y, &width, &height, &border, &depth))
            return std::nullopt;
        int rootX = 0, rootY = 0;
        XTranslateCoordinates(display, window, root(), 0, 0, &rootX, &rootY, &child);
        if (trap.sync())
            return std::nullopt;
        const auto extents = cardinals(window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        long left = 0, right = 0, top = 0, bottom = 0;
        if (extents.size() == 4) {
            left = long(extents[0]);
            right = long(extents[1]);
            top = long(extents[2]);
            bottom = long(extents[3]);
        }
        const QMargins drawn = shadow(window, QSize(int(width), int(height)));
        return QRectF(rootX - left + drawn.left(), rootY - top + drawn.top(),
                      width + left + right - drawn.left() - drawn.right(),
                      height + top + bottom - drawn.top() - drawn.bottom());
    }

    // The client area, without the window manager's frame; null when the
    // window is gone.
    QRect clientRect(Window window) const
    {
        X11ErrorTrap trap(display);
        Window rootReturn, child;
        int x, y;
        unsigned width, height, border, depth;
        if (!XGetGeometry(display, window, &rootReturn, &x, &y, &width, &height, &border, &depth))
            return {};
        int rootX = 0, rootY = 0;
        XTranslateCoordinates(display, window, root(), 0, 0, &rootX, &rootY, &child);
        if (trap.sync())
            return {};
        return QRect(rootX, rootY, int(width), int(height));
    }

    QMargins extents(Window window) const
    {
        const auto e = cardinals(window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        return e.size() == 4 ? QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3])) : QMargins();
    }

    void clientMessage(Window window, const char *type, long l0, long l1 = 0, long l2 = 0, long l3 = 0,
                       long l4 = 0)
    {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = l0;
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(display, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(display);
    }

    // As a pager does: a window on another workspace is gone to first.
    void activate(Window window)
    {
        const auto desktop = cardinals(window, "_NET_WM_DESKTOP", XA_CARDINAL);
        const auto current = cardinals(root(), "_NET_CURRENT_DESKTOP", XA_CARDINAL);
        const quint32 allDesktops = 0xFFFFFFFFu;
        if (!desktop.empty() && !current.empty() && quint32(desktop.front()) != allDesktops
            && quint32(desktop.front()) != quint32(current.front()))
            clientMessage(root(), "_NET_CURRENT_DESKTOP", long(quint32(desktop.front())), CurrentTime);
        clientMessage(window, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
    }
    // Moves the frame's top-left corner (gravity north-west) and sizes the
    // client; a negative value keeps that part. From a pager (source 2).
    void moveResize(Window window, int x, int y, int width, int height)
    {
        long flags = NorthWestGravity | (2L << 12);
        if (x >= INT_MIN / 2 && y >= INT_MIN / 2)
            flags |= (1L << 8) | (1L << 9);
        if (width > 0 && height > 0)
            flags |= (1L << 10) | (1L << 11);
        clientMessage(window, "_NET_MOVERESIZE_WINDOW", flags, x, y, width, height);
    }
    void close(Window window) { clientMessage(window, "_NET_CLOSE_WINDOW", CurrentTime, 2); }
    // action: 0 remove, 1 add, 2 toggle.
    void changeState(Window window, int action, const char *state, const char *second = nullptr)
    {
        clientMessage(window, "_NET_WM_STATE", action, long(atom(state)), second ? long(atom(second)) : 0, 2);
    }
    void minimize(Window window)
    {
        XIconifyWindow(display, window, DefaultScreen(display));
        XFlush(display);
    }

    QList<RunningApplication> applications(int ownPid, const RunningApplication &own) const
    {
        QList<RunningApplication> result;
        QHash<int, int> index;
        const int activePid = activeWindow() ? pid(activeWindow()) : 0;
        for (Window w : clients()) {
            const int p = pid(w);
            if (p <= 0)
                continue;
            const bool hidden = hasState(w, "_NET_WM_STATE_HIDDEN");
            auto found = index.constFind(p);
            if (found != index.cend()) {
                RunningApplication &app = result[*found];
                app.hidden = app.hidden && hidden;
                // A process's windows need not all carry a class (helper
                // windows, a window still being set up): the first that
                // does names the application.
                if (app.bundleIdentifier.isEmpty() && p != ownPid)
                    name(w, app);
                continue;
            }
            RunningApplication app;
            if (p == ownPid) {
                app = own;
            } else {
                app.pid = p;
                app.executablePath = QFileInfo(QStringLiteral("/proc/%1/exe").arg(p)).symLinkTarget();
                app.bundlePath = app.executablePath;
                name(w, app);
            }
            app.hidden = hidden;
            app.active = p == activePid;
            index.insert(p, result.size());
            result.append(app);
        }
        if (!index.contains(ownPid)) {
            RunningApplication app = own;
            app.active = activePid == ownPid;
            result.prepend(app);
        }
        // A pid no longer listed may come back as another program.
        QHash<int, RunningApplication> &identities = desktop->d->identities;
        for (auto it = identities.begin(); it != identities.end();) {
            if (index.contains(it.key()))
                ++it;
            else
                it = identities.erase(it);
        }
        return result;
    }

    // Names the application as it was named before, or from the window's
    // class and the matching .desktop file; a window without a class (not
    // set yet, or the window is going) leaves it unnamed.
    void name(Window w, RunningApplication &app) const
    {
        QHash<int, RunningApplication> &identities = desktop->d->identities;
        const auto known = identities.constFind(app.pid);
        if (known == identities.cend()) {
            QString instance, cls;
            wmClass(w, instance, cls);
            if (instance.isEmpty() && cls.isEmpty())
                return;
            const std::optional<X11WindowsInternals::DesktopEntry> entry =
                X11WindowsInternals::entryForClass(instance, cls);
            app.bundleIdentifier = entry ? entry->id : (cls.isEmpty() ? instance : cls);
            app.localizedName = entry ? entry->name : (cls.isEmpty() ? instance : cls);
            app.bundlePath = entry ? entry->path : app.executablePath;
            identities.insert(app.pid, app);
            return;
        }
        app.bundleIdentifier = known->bundleIdentifier;
        app.localizedName = known->localizedName;
        app.bundlePath = known->bundlePath;
    }

    // The window that `window` is transient for; 0 for none.
    Window transientOwner(Window window) const
    {
        X11ErrorTrap trap(display);
        Window owner = 0;
        if (!XGetTransientForHint(display, window, &owner))
            owner = 0;
        trap.sync();
        return owner;
    }

    // Whether `window` belongs to `owner`: transient for it, or for a
    // window that is.
    bool belongsTo(Window window, Window owner) const
    {
        X11ErrorTrap trap(display);
        Window current = window;
        for (int depth = 0; depth < 16; ++depth) {
            Window parent = 0;
            if (!XGetTransientForHint(display, current, &parent) || !parent || parent == current)
                break;
            if (parent == owner) {
                trap.sync();
                return true;
            }
            current = parent;
        }
        trap.sync();
        return false;
    }

    // The attributes and geometry of each window, asked for all of them in
    // one round trip; none for a window gone meanwhile. Holds the fields
    // that the pointer's hit test reads.
    std::vector<std::optional<XWindowAttributes>> attributesOf(const std::vector<Window> &windows) const
    {
        xcb_connection_t *connection = XGetXCBConnection(display);
        std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
        std::vector<xcb_get_geometry_cookie_t> geometryCookies;
        attributeCookies.reserve(windows.size());
        geometryCookies.reserve(windows.size());
        for (Window w : windows) {
            attributeCookies.push_back(xcb_get_window_attributes(connection, xcb_window_t(w)));
            geometryCookies.push_back(xcb_get_geometry(connection, xcb_window_t(w)));
        }
        std::vector<std::optional<XWindowAttributes>> all;
        all.reserve(windows.size());
        for (size_t i = 0; i < windows.size(); ++i) {
            xcb_generic_error_t *error = nullptr;
            xcb_get_window_attributes_reply_t *a =
                xcb_get_window_attributes_reply(connection, attributeCookies[i], &error);
            std::free(error);
            error = nullptr;
            xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(connection, geometryCookies[i], &error);
            std::free(error);
            if (a && g) {
                XWindowAttributes attributes = {};
                attributes.x = g->x;
                attributes.y = g->y;
                attributes.width = g->width;
                attributes.height = g->height;
                attributes.border_width = g->border_width;
                attributes.map_state = a->map_state;
                attributes.c_class = a->_class;
                attributes.override_redirect = a->override_redirect;
                all.emplace_back(attributes);
            } else {
                all.emplace_back(std::nullopt);
            }
            std::free(a);
            std::free(g);
        }
        return all;
    }

    // The root's children in stacking order, bottom first: the window
    // managers' frames and the windows that bypass them (pop-up menus,
    // tool tips).
    std::vector<Window> stack() const
    {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, root(), &rootReturn, &parent, &children, &count))
            return {};
        const std::vector<Window> windows(children, children + count);
        if (children)
            XFree(children);
        return windows;
    }

    X11Desktop::ClientWindow clientWindow(Window window, int owner, const QRect &client) const
    {
        return {window, owner, client, title(window), shadow(window, client.size())};
    }

    // The windows of a process, top first.
    QList<Window> windowsOf(int p) const
    {
        QList<Window> windows;
        for (Window w : clients()) {
            if (pid(w) == p)
                windows.prepend(w);
        }
        return windows;
    }
};

#define WINDOWS_LOCKED                                            \
    std::lock_guard<std::mutex> requestLock(d->requestMutex);     \
    Windows x{this, d->requests}
