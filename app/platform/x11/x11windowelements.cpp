// Other applications and their windows as accessibility elements under X11:
// the application, window, title-bar button and system-wide elements, their
// attributes and actions, and what lies at a point.

#include <QCoreApplication>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include "x11atspinames.h"
#include "x11windows_p.h"

using namespace X11WindowsInternals;

namespace {

// The title-bar buttons: element suffix, attribute naming it, subrole.
const struct { const char *name; const char *attribute; const char *subrole; } titleBarButtons[] = {
    {"close", "AXCloseButton", "AXCloseButton"},
    {"minimize", "AXMinimizeButton", "AXMinimizeButton"},
    {"zoom", "AXZoomButton", "AXZoomButton"},
    {"fullscreen", "AXFullScreenButton", "AXFullScreenButton"},
};

// An element already retained for the value.
QVariant elementValue(PlatformElement *e)
{
    // The reference on the element travels with the value: whoever receives it gives it back
    // through releaseElement, as attributeValueCount does for the values it only counts.
    return QVariant::fromValue(PlatformElementRef{e});
}

} // namespace

PlatformElement *X11Desktop::createApplicationElement(int pid)
{
    bool hasWindows = false;
    if (isValid()) {
        // The inner block ends the use of the X connection before AT-SPI is asked below.
        WINDOWS_LOCKED;
        hasWindows = !x.windowsOf(pid).isEmpty();
    }
    // AT-SPI is asked only when the program has no X windows. A program known to neither side goes
    // to the simulated desktop; one known to either gets an element here.
    if (!hasWindows && atspi().applicationOfPid(pid).isNull()) {
        delegated("accessibility elements of applications without windows");
        return m_simulated.createApplicationElement(pid);
    }
    return retainedApplicationElement(pid);
}

// The id is built from the pid, so pid 1234 gives "x11:app:1234", with window number 0 because no
// single window stands behind it. copyAttributeValue spells the same ids for parents and windows
// itself; the spellings must stay alike, since elementHash works on the id.
PlatformElement *X11Desktop::retainedApplicationElement(int pid)
{
    return x11Element(QStringLiteral("x11:app:%1").arg(pid), pid, 0);
}

PlatformElement *X11Desktop::retainedWindowElement(unsigned long window, int pid)
{
    return x11Element(QStringLiteral("x11:window:%1").arg(window), pid, window);
}

// Takes requestMutex itself, and that mutex is not recursive: a caller that already holds it would
// block forever. Without a valid X connection the list is empty; the simulated desktop is not
// asked.
QList<X11Desktop::ClientWindow> X11Desktop::clientWindowsOf(int pid) const
{
    QList<ClientWindow> windows;
    if (!isValid())
        return windows;
    std::lock_guard<std::mutex> lock(d->requestMutex);
    const Windows x{const_cast<X11Desktop *>(this), d->requests};
    for (Window w : x.windowsOf(pid)) {
        // Windows with a null client rectangle are left out, so the list can be shorter than what
        // windowsOf gives.
        const QRect client = x.clientRect(w);
        if (!client.isNull())
            windows.append(x.clientWindow(w, pid, client));
    }
    return windows;
}

// Finds the menus, tooltips and similar windows that bypass the window manager (override-redirect)
// and so are missing from its client list. It walks the whole stack and keeps the viewable ones of
// the program that can show something, which rules out InputOnly windows. Like clientWindowsOf, it
// must be called without requestMutex held.
QList<X11Desktop::ClientWindow> X11Desktop::popupWindowsOf(int pid) const
{
    QList<ClientWindow> windows;
    if (!isValid())
        return windows;
    std::lock_guard<std::mutex> lock(d->requestMutex);
    const Windows x{const_cast<X11Desktop *>(this), d->requests};
    X11ErrorTrap trap(d->requests);
    const std::vector<Window> stack = x.stack();
    const std::vector<std::optional<XWindowAttributes>> attributesOfStack = x.attributesOf(stack);
    // The index is unsigned, so it is tested before it is lowered: three windows give 2, 1, 0, and
    // an empty stack gives no pass. attributesOfStack runs parallel to stack and is read with the
    // same index.
    for (size_t i = stack.size(); i-- > 0;) {
        const Window top = stack[i];
        const std::optional<XWindowAttributes> &attributes = attributesOfStack[i];
        // The owner is looked up last, after the tests that need only the attributes already
        // fetched.
        if (!attributes || !attributes->override_redirect || attributes->map_state != IsViewable
            || attributes->c_class == InputOnly || x.pid(top) != pid)
            continue;
        const QRect client = x.clientRect(top);
        if (!client.isEmpty())
            windows.append(x.clientWindow(top, pid, client));
    }
    trap.sync();   // windows that went meanwhile are no error
    return windows;
}

// Walks the stack from its last entry to its first and returns the first client that takes the
// pointer at the point. A pid of 0 accepts every program; another pid passes over foreign windows,
// so the result may lie beneath one of them. An empty result with own set means that one of this
// program's windows is in the way; with own false, nothing was found. Must be called without
// requestMutex held.
std::optional<X11Desktop::ClientWindow> X11Desktop::clientWindowAt(const QPointF &point, int pid, bool &own,
                                                                   bool numberOnly) const
{
    own = false;
    if (!isValid())
        return std::nullopt;
    const int ownPid = int(QCoreApplication::applicationPid());
    std::lock_guard<std::mutex> lock(d->requestMutex);
    const Windows x{const_cast<X11Desktop *>(this), d->requests};
    const std::vector<Window> clients = x.clients();
    // A set, because clientOf looks up every window it meets in the frames.
    const std::set<Window> managed(clients.begin(), clients.end());
    X11ErrorTrap trap(d->requests);
    const std::vector<Window> stack = x.stack();
    // The client inside a top-level window: itself, or the managed window
    // that its frame holds.
    const auto clientOf = [&](Window top) -> Window {
        if (managed.count(top))
            return top;
        std::vector<Window> level{top};
        // Searches breadth first through at most three generations below the frame: its children,
        // their children, and theirs. The nearest managed window wins, and the limit bounds the
        // number of round trips to the server.
        for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
            std::vector<Window> next;
            for (Window w : level) {
                Window r = 0, p = 0, *inner = nullptr;
                unsigned n = 0;
                // A window that cannot be queried, for instance because it has just gone, is
                // passed over and its siblings are still searched.
                if (!XQueryTree(d->requests, w, &r, &p, &inner, &n))
                    continue;
                for (unsigned i = 0; i < n; ++i) {
                    if (managed.count(inner[i])) {
                        // Copied out first, since the array it stands in is freed before the
                        // return.
                        const Window found = inner[i];
                        XFree(inner);
                        return found;
                    }
                    next.push_back(inner[i]);
                }
                if (inner)
                    XFree(inner);
            }
            level.swap(next);
        }
        return 0;
    };
    // The fraction is cut off, so 10.9 falls on pixel 10.
    const QPoint at(int(point.x()), int(point.y()));
    const std::vector<std::optional<XWindowAttributes>> attributesOfStack = x.attributesOf(stack);
    for (size_t i = stack.size(); i-- > 0;) {
        const Window top = stack[i];
        const std::optional<XWindowAttributes> &attributes = attributesOfStack[i];
        // takesPointerAt is asked last, and only for viewable windows whose attributes could be
        // read.
        if (!attributes || attributes->map_state != IsViewable || !x.takesPointerAt(top, *attributes, at))
            continue;
        Window client = clientOf(top);
        // Menus and the like, and input-only windows, have no managed window inside them and count
        // as their own client.
        if (!client && (attributes->override_redirect || attributes->c_class == InputOnly))
            client = top;
        if (!client)
            continue;   // a frame whose window is going
        // A window whose program cannot be told (an X program of old, one of
        // another host) takes the point as any other does.
        const int owner = x.pid(client);
        // This test comes before the pid filter on purpose: an own window that takes input ends
        // the search even when another program was asked for. One that lets input through is
        // treated as if it were not there.
        if (owner == ownPid) {
            if (ownWindowLetsInputThrough(client))
                continue;
            own = true;
            return std::nullopt;
        }
        if (pid && owner != pid)
            continue;
        trap.sync();
        // For callers that need only the number and the owner: the rectangle, title and margins
        // stay empty, which saves asking the server for them.
        if (numberOnly)
            return ClientWindow{client, owner, QRect(), QString(), QMargins()};
        return x.clientWindow(client, owner, x.clientRect(client));
    }
    trap.sync();   // windows that went meanwhile are no error
    return std::nullopt;
}

quint64 X11Desktop::windowNumberAtPoint(const QPoint &point)
{
    if (!isValid())
        return m_simulated.windowNumberAtPoint(point);
    bool own = false;
    // The own flag is dropped here, so 0 stands both for no window at the point and for one of
    // this program's own.
    const std::optional<ClientWindow> window = clientWindowAt(point, 0, own, true);
    return window ? window->window : 0;
}

PlatformElement *X11Desktop::createSystemWideElement()
{
    if (!isValid())
        return m_simulated.createSystemWideElement();
    return retainedSystemWideElement();
}

// The flag is set under elementMutex. copyElementAtPosition relies on it to recognise a search
// over the whole screen. x11Element is called with the mutex already held, which a recursive mutex
// permits.
PlatformElement *X11Desktop::retainedSystemWideElement()
{
    std::lock_guard<std::recursive_mutex> lock(d->elementMutex);
    PlatformElement *e = x11Element(QStringLiteral("x11:systemwide"), 0, 0);
    e->systemWide = true;
    return e;
}

int X11Desktop::activePid()
{
    if (!isValid())
        return 0;
    WINDOWS_LOCKED;
    const Window active = x.activeWindow();
    // 0 means that no window is active; callers take it as no application.
    return active ? x.pid(active) : 0;
}

// The application of the active window, and the focused object in it.
int X11Desktop::copySystemWideAttribute(const QString &attribute, QVariant &value)
{
    if (attribute == QLatin1String("AXRole")) {
        value = QStringLiteral("AXSystemWide");
        return kAXErrorSuccess;
    }
    if (attribute == QLatin1String("AXFocusedApplication")) {
        // activePid is finished with the connection before the element is made. A pid of 0 must
        // not reach retainedApplicationElement, which would make an element "x11:app:0".
        const int pid = activePid();
        if (!pid)
            return kAXErrorNoValue;
        value = QVariant::fromValue(PlatformElementRef{retainedApplicationElement(pid)});
        return kAXErrorSuccess;
    }
    if (attribute == QLatin1String("AXFocusedUIElement")) {
        PlatformElement *focused = nullptr;
        const int error = atspiFocusedElement(focused);
        if (error == kAXErrorSuccess)
            value = QVariant::fromValue(PlatformElementRef{focused});
        return error;
    }
    return kAXErrorAttributeUnsupported;
}

// Elements of the simulated desktop keep their own count there. The ownership test and the change
// of the count happen under one lock, so no release that takes the same lock can come between
// them.
void X11Desktop::retainElement(PlatformElement *element)
{
    std::lock_guard<std::recursive_mutex> lock(d->elementMutex);
    if (ownsElement(element))
        element->references++;
    else
        m_simulated.retainElement(element);
}

void X11Desktop::releaseElement(PlatformElement *element)
{
    std::lock_guard<std::recursive_mutex> lock(d->elementMutex);
    if (!ownsElement(element)) {
        m_simulated.releaseElement(element);
        return;
    }
    dropReference(element);
}

// Owned elements are compared by address, so an owned element and a simulated one are never equal.
// Two equal owned elements are one object and share its id, which keeps elementHash in agreement
// with this.
bool X11Desktop::elementsEqual(const PlatformElement *a, const PlatformElement *b) const
{
    if (ownsElement(a) || ownsElement(b))
        return a == b;
    return m_simulated.elementsEqual(a, b);
}

uint X11Desktop::elementHash(const PlatformElement *element) const
{
    if (ownsElement(element))
        return qHash(element->id);
    delegated("element hashes of accessibility trees");
    return m_simulated.elementHash(element);
}

int X11Desktop::elementPid(const PlatformElement *element, int &pid) const
{
    if (!ownsElement(element))
        return m_simulated.elementPid(element, pid);
    pid = element->pid;
    return kAXErrorSuccess;
}

namespace {

// These lists are what copyAttributeNames announces, and each name in them has a branch in
// copyAttributeValue. A name added here needs its branch there, or a client that reads every
// announced attribute gets kAXErrorAttributeUnsupported for it.
const QStringList applicationAttributes = {"AXRole", "AXRoleDescription", "AXTitle", "AXWindows", "AXFocusedWindow",
                                           "AXMainWindow", "AXFrontmost", "AXHidden", "AXChildren"};
const QStringList windowAttributes = {"AXRole", "AXSubrole", "AXRoleDescription", "AXTitle", "AXPosition",
                                      "AXSize", "AXMinimized", "AXFullScreen", "AXMain", "AXFocused",
                                      "AXParent", "AXChildren", "AXCloseButton", "AXMinimizeButton",
                                      "AXZoomButton", "AXFullScreenButton"};
const QStringList buttonAttributes = {"AXRole", "AXSubrole", "AXParent", "AXWindow"};
const QStringList systemWideAttributes = {"AXRole", "AXFocusedApplication", "AXFocusedUIElement"};

} // namespace

// The names depend only on the kind of element, except for AT-SPI elements, which are asked for
// theirs. The window is not checked, so a listed name is no promise that a value can still be
// read.
int X11Desktop::copyAttributeNames(const PlatformElement *element, QStringList &names)
{
    if (!ownsElement(element))
        return m_simulated.copyAttributeNames(element, names);
    if (!element->valid)
        return kAXErrorInvalidUIElement;
    switch (kindOf(element)) {
    case ElementKind::SystemWide: names = systemWideAttributes; break;
    case ElementKind::Application: names = applicationAttributes; break;
    case ElementKind::Window: names = windowAttributes; break;
    case ElementKind::Button: names = buttonAttributes; break;
    case ElementKind::Accessible: return atspiCopyAttributeNames(element, names);
    }
    return kAXErrorSuccess;
}

// Sorts the request by kind: system-wide and AT-SPI elements are answered by their own functions,
// children come from AT-SPI, and the rest is read from the X server. Elements placed in the value
// are retained for the caller, who must release them. The value is cleared first, so an early
// error leaves it invalid.
int X11Desktop::copyAttributeValue(const PlatformElement *element, const QString &attribute, QVariant &value)
{
    if (!ownsElement(element)) {
        delegated("accessibility elements of the simulated desktop");
        return m_simulated.copyAttributeValue(element, attribute, value);
    }
    value = QVariant();
    if (!element->valid)
        return kAXErrorInvalidUIElement;
    const ElementKind kind = kindOf(element);
    if (kind == ElementKind::SystemWide)
        return copySystemWideAttribute(attribute, value);
    if (kind == ElementKind::Accessible) {
        QList<QVariant> values;
        const int error = atspiCopyAttributeValues(element, {attribute}, values);
        if (error != kAXErrorSuccess)
            return error;
        // value(0) gives an invalid QVariant when the list is empty, so a missing answer and an
        // invalid one both end as unsupported.
        value = values.value(0);
        return value.isValid() ? kAXErrorSuccess : kAXErrorAttributeUnsupported;
    }
    // The content of windows comes from AT-SPI, asked without holding the
    // server's connection.
    if (attribute == QLatin1String("AXChildren") && kind != ElementKind::Button) {
        PlatformElementRefList children;
        // When AT-SPI cannot list the application's top-level elements, its X windows serve as
        // children instead. The function calls itself for them, which has to happen here, before
        // WINDOWS_LOCKED further down.
        if (kind == ElementKind::Application && atspiTopLevelElements(element->pid, children) != kAXErrorSuccess) {
            QVariant windows;
            const int error = copyAttributeValue(element, QStringLiteral("AXWindows"), windows);
            value = windows;
            return error;
        }
        if (kind == ElementKind::Window) {
            // Only an invalid window is passed on as an error. After other failures the children
            // collected so far, possibly none, are returned with success.
            const int error = atspiWindowChildren(element->windowNumber, element->pid, children);
            if (error == kAXErrorInvalidUIElement)
                return error;
        }
        value = QVariant::fromValue(children);
        return kAXErrorSuccess;
    }
    // From here on x speaks to the X server; everything that asks AT-SPI has returned above.
    WINDOWS_LOCKED;
    const Window window = Window(element->windowNumber);
    const auto windowElement = [this, element](Window w) {
        return x11Element(QStringLiteral("x11:window:%1").arg(w), element->pid, w);
    };
    if (kind == ElementKind::Application) {
        const QList<Window> windows = x.windowsOf(element->pid);
        const Window active = x.activeWindow();
        if (attribute == QLatin1String("AXRole")) {
            value = QStringLiteral("AXApplication");
        } else if (attribute == QLatin1String("AXRoleDescription")) {
            value = X11AtspiNames::roleDescription(QStringLiteral("AXApplication"), QString());
        } else if (attribute == QLatin1String("AXTitle")) {
            // Both names stay empty when the program has no windows. Otherwise the first window's
            // class leads to the desktop entry, whose name is preferred to the bare class.
            QString instance, cls;
            if (!windows.isEmpty())
                x.wmClass(windows.first(), instance, cls);
            const std::optional<DesktopEntry> entry = entryForClass(instance, cls);
            value = entry ? entry->name : cls;
        } else if (attribute == QLatin1String("AXWindows")) {
            PlatformElementRefList list;
            for (Window w : windows)
                list.append(elementValue(windowElement(w)).value<PlatformElementRef>());
            value = QVariant::fromValue(list);
        } else if (attribute == QLatin1String("AXFocusedWindow") || attribute == QLatin1String("AXMainWindow")) {
            if (windows.isEmpty())
                return kAXErrorNoValue;
            // When another program is active, the first window of the list stands for the focused
            // and main one, so an application with windows always has an answer here.
            value = elementValue(windowElement(windows.contains(active) ? active : windows.first()));
        } else if (attribute == QLatin1String("AXFrontmost")) {
            value = windows.contains(active);
        } else if (attribute == QLatin1String("AXHidden")) {
            // True only when there are windows and every one of them is hidden: of two windows,
            // one minimised and one open, the result is false. An application without windows does
            // not count as hidden.
            bool hidden = !windows.isEmpty();
            for (Window w : windows)
                hidden = hidden && x.hasState(w, "_NET_WM_STATE_HIDDEN");
            value = hidden;
        } else {
            return kAXErrorAttributeUnsupported;
        }
        return kAXErrorSuccess;
    }
    // Serves as the test that the window still exists, for window elements and for the buttons,
    // which carry their window's number.
    const std::optional<QRectF> frame = x.frame(window);
    if (!frame)
        return kAXErrorInvalidUIElement;
    if (kind == ElementKind::Button) {
        // The button's name is the fourth part of the id: "x11:button:4194311:close" has x11,
        // button, 4194311 and close as sections 0 to 3. The subrole is then looked up in the table
        // that the name came from.
        const QString name = element->id.section(QLatin1Char(':'), 3);
        if (attribute == QLatin1String("AXRole")) {
            value = QStringLiteral("AXButton");
        } else if (attribute == QLatin1String("AXSubrole")) {
            for (const auto &b : titleBarButtons) {
                if (name == QLatin1String(b.name))
                    value = QString::fromLatin1(b.subrole);
            }
        } else if (attribute == QLatin1String("AXParent") || attribute == QLatin1String("AXWindow")) {
            value = elementValue(windowElement(window));
        } else {
            return kAXErrorAttributeUnsupported;
        }
        return kAXErrorSuccess;
    }
    if (attribute == QLatin1String("AXRole")) {
        value = QStringLiteral("AXWindow");
    } else if (attribute == QLatin1String("AXSubrole")) {
        value = QStringLiteral("AXStandardWindow");
    } else if (attribute == QLatin1String("AXRoleDescription")) {
        value = QCoreApplication::translate("QObject", "standard window");
    } else if (attribute == QLatin1String("AXTitle")) {
        value = x.title(window);
    } else if (attribute == QLatin1String("AXPosition")) {
        value = frame->topLeft();
    } else if (attribute == QLatin1String("AXSize")) {
        value = frame->size();
    } else if (attribute == QLatin1String("AXMinimized")) {
        value = x.hasState(window, "_NET_WM_STATE_HIDDEN");
    } else if (attribute == QLatin1String("AXFullScreen")) {
        value = x.hasState(window, "_NET_WM_STATE_FULLSCREEN");
    } else if (attribute == QLatin1String("AXMain") || attribute == QLatin1String("AXFocused")) {
        value = x.activeWindow() == window;
    } else if (attribute == QLatin1String("AXParent")) {
        value = elementValue(x11Element(QStringLiteral("x11:app:%1").arg(element->pid), element->pid, 0));
    } else {
        // A button element is made from the table alone, without asking whether the window really
        // shows such a button.
        for (const auto &b : titleBarButtons) {
            if (attribute == QLatin1String(b.attribute)) {
                value = elementValue(x11Element(
                    QStringLiteral("x11:button:%1:%2").arg(window).arg(QLatin1String(b.name)),
                    element->pid, window));
                return kAXErrorSuccess;
            }
        }
        return kAXErrorAttributeUnsupported;
    }
    return kAXErrorSuccess;
}

// Asks for the attributes one by one. An attribute that fails still gets an invalid entry, so that
// values line up with attributes: title, unknown, size give three entries with the second invalid.
// Only an invalid element ends the whole request.
int X11Desktop::copyMultipleAttributeValues(const PlatformElement *element, const QStringList &attributes,
                                            QList<QVariant> &values)
{
    if (!ownsElement(element))
        return m_simulated.copyMultipleAttributeValues(element, attributes, values);
    if (!element->valid)
        return kAXErrorInvalidUIElement;
    if (isAtspiElement(element))
        return atspiCopyAttributeValues(element, attributes, values);
    values.clear();
    for (const QString &attribute : attributes) {
        QVariant value;
        const int error = copyAttributeValue(element, attribute, value);
        if (error == kAXErrorInvalidUIElement)
            return error;
        values.append(value);
    }
    return kAXErrorSuccess;
}

int X11Desktop::attributeValueCount(const PlatformElement *element, const QString &attribute, int &count)
{
    if (!ownsElement(element))
        return m_simulated.attributeValueCount(element, attribute, count);
    if (!element->valid)
        return kAXErrorInvalidUIElement;
    if (isAtspiElement(element))
        return atspiAttributeValueCount(element, attribute, count);
    QVariant value;
    const int error = copyAttributeValue(element, attribute, value);
    if (error != kAXErrorSuccess)
        return error;
    // The values were fetched only to be counted, so the references that came with them are given
    // back here. Three windows under AXWindows count 3 and are released three times; a plain value
    // such as a title counts 1.
    if (value.canConvert<PlatformElementRefList>()) {
        const PlatformElementRefList list = value.value<PlatformElementRefList>();
        count = list.size();
        for (const PlatformElementRef &ref : list)
            releaseElement(ref.element);
    } else {
        if (value.canConvert<PlatformElementRef>())
            releaseElement(value.value<PlatformElementRef>().element);
        count = 1;
    }
    return kAXErrorSuccess;
}

// Changes are requests to the window manager, so success means that the request was made, not that
// the window has changed. A value read straight afterwards may still be the old one.
int X11Desktop::setAttributeValue(PlatformElement *element, const QString &attribute, const QVariant &value)
{
    if (!ownsElement(element))
        return m_simulated.setAttributeValue(element, attribute, value);
    if (!element->valid)
        return kAXErrorInvalidUIElement;
    if (isAtspiElement(element))
        return atspiSetAttributeValue(element, attribute, value);
    WINDOWS_LOCKED;
    const Window window = Window(element->windowNumber);
    if (kindOf(element) == ElementKind::Application) {
        const QList<Window> windows = x.windowsOf(element->pid);
        if (windows.isEmpty())
            return kAXErrorInvalidUIElement;
        // Only a true value has a meaning here: a window is brought forward by activating it, and
        // there is no opposite request. False therefore ends as unsupported, as it does for AXMain
        // and AXFocused below.
        if (attribute == QLatin1String("AXFrontmost") && value.toBool()) {
            x.activate(windows.first());
        } else if (attribute == QLatin1String("AXHidden")) {
            // Hiding an application minimises each of its windows; showing it activates them one
            // after another.
            for (Window w : windows) {
                if (value.toBool())
                    x.minimize(w);
                else
                    x.activate(w);
            }
        } else {
            return kAXErrorAttributeUnsupported;
        }
        return kAXErrorSuccess;
    }
    if (kindOf(element) != ElementKind::Window)
        return kAXErrorAttributeUnsupported;
    if (!x.frame(window))
        return kAXErrorInvalidUIElement;
    const QMargins margins = x.extents(window);
    // The frame leaves out a shadow that the window draws itself.
    const QMargins drawn = x.shadow(window, x.clientRect(window).size());
    if (attribute == QLatin1String("AXPosition")) {
        // Gravity north-west: the position is the frame's corner.
        const QPointF p = value.toPointF();
        // AXPosition speaks of the visible frame, while the window begins at its shadow. For a
        // frame at 100,100 and a shadow of 20 at the left and top, the window is moved to 80,80.
        // Width and height are passed as 0, as this branch sets no size.
        x.moveResize(window, int(p.x()) - drawn.left(), int(p.y()) - drawn.top(), 0, 0);
    } else if (attribute == QLatin1String("AXSize")) {
        const QSizeF s = value.toSizeF();
        // From the wanted frame size to the client's: the decorations come off and the window's
        // own shadow is added. With borders of 1, a title bar of 30 and no shadow, 800 by 600
        // becomes 798 by 569; with no decorations and a shadow of 20 all round, it becomes 840 by
        // 640.
        const int width = int(s.width()) - margins.left() - margins.right() + drawn.left() + drawn.right();
        const int height = int(s.height()) - margins.top() - margins.bottom() + drawn.top() + drawn.bottom();
        // At least 1 in each direction, since a frame smaller than its decorations would give a
        // negative size: 10 wide with borders of 8 gives -6, which becomes 1. INT_MIN fills the
        // place of the position, which this branch does not set.
        x.moveResize(window, INT_MIN, INT_MIN, qMax(1, width), qMax(1, height));
    } else if (attribute == QLatin1String("AXMinimized")) {
        if (value.toBool())
            x.minimize(window);
        else
            x.activate(window);
    } else if (attribute == QLatin1String("AXFullScreen")) {
        x.changeState(window, value.toBool() ? 1 : 0, "_NET_WM_STATE_FULLSCREEN");
    } else if ((attribute == QLatin1String("AXMain") || attribute == QLatin1String("AXFocused")) && value.toBool()) {
        x.activate(window);
    } else {
        return kAXErrorAttributeUnsupported;
    }
    // Xlib may keep requests in its output buffer; the flush sends off what is still there.
    XFlush(d->requests);
    return kAXErrorSuccess;
}

int X11Desktop::copyActionNames(const PlatformElement *element, QStringList &names)
{
    if (!ownsElement(element))
        return m_simulated.copyActionNames(element, names);
    if (!element->valid)
        return kAXErrorInvalidUIElement;
    switch (kindOf(element)) {
    case ElementKind::SystemWide:
    case ElementKind::Application: names.clear(); break;
    case ElementKind::Window: names = QStringList{QStringLiteral("AXRaise")}; break;
    case ElementKind::Button: names = QStringList{QStringLiteral("AXPress")}; break;
    case ElementKind::Accessible: return atspiCopyActionNames(element, names);
    }
    return kAXErrorSuccess;
}

int X11Desktop::copyActionDescription(const PlatformElement *element, const QString &action,
                                      QString &description)
{
    if (!ownsElement(element))
        return m_simulated.copyActionDescription(element, action, description);
    if (!element->valid)
        return kAXErrorInvalidUIElement;
    if (isAtspiElement(element))
        return atspiCopyActionDescription(element, action, description);
    // AXRaise for windows and AXPress for buttons are the two names that copyActionNames gives for
    // elements outside AT-SPI, so one comparison tells them apart.
    description = action == QLatin1String("AXRaise") ? QStringLiteral("raise")
                                                     : QStringLiteral("press");
    return kAXErrorSuccess;
}

int X11Desktop::performAction(PlatformElement *element, const QString &action)
{
    if (!ownsElement(element))
        return m_simulated.performAction(element, action);
    if (!element->valid)
        return kAXErrorInvalidUIElement;
    if (isAtspiElement(element))
        return atspiPerformAction(element, action);
    WINDOWS_LOCKED;
    const Window window = Window(element->windowNumber);
    // Application elements carry window number 0, so they are sorted out before a frame is looked
    // up. For the others, a missing frame means that the window has gone.
    if (kindOf(element) == ElementKind::Application || !x.frame(window))
        return kindOf(element) == ElementKind::Application ? kAXErrorActionUnsupported
                                                          : kAXErrorInvalidUIElement;
    if (kindOf(element) == ElementKind::Window) {
        if (action != QLatin1String("AXRaise"))
            return kAXErrorActionUnsupported;
        x.activate(window);
        return kAXErrorSuccess;
    }
    if (action != QLatin1String("AXPress"))
        return kAXErrorActionUnsupported;
    // The name is cut from the id as in copyAttributeValue. The last branch below takes whatever
    // is not close, minimize or zoom, so a new entry in titleBarButtons needs a branch of its own
    // here.
    const QString name = element->id.section(QLatin1Char(':'), 3);
    if (name == QLatin1String("close"))
        x.close(window);
    else if (name == QLatin1String("minimize"))
        x.minimize(window);
    else if (name == QLatin1String("zoom"))
        x.changeState(window, 2, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    else
        x.changeState(window, 2, "_NET_WM_STATE_FULLSCREEN");
    return kAXErrorSuccess;
}

// Only valid AT-SPI elements have a sending of their own here; windows, buttons, invalid elements
// and those of the simulated desktop go the way of the base class.
std::shared_ptr<ElementActionReply> X11Desktop::sendAction(PlatformElement *element, const QString &action)
{
    if (ownsElement(element) && element->valid && isAtspiElement(element))
        return atspiSendAction(element, action);
    return PlatformBackend::sendAction(element, action);
}

int X11Desktop::copyElementAtPosition(const PlatformElement *root, const QPointF &point,
                                      PlatformElement *&element)
{
    element = nullptr;
    // What the system-wide element asks for is the real screen's.
    if (root && root->systemWide && isValid())
        return elementAtScreenPoint(point, 0, element);
    // This comes after the system-wide test, so a system-wide root reaches the simulated desktop
    // only when there is no valid X connection.
    if (!ownsElement(root)) {
        delegated("elements at a screen point of the simulated desktop");
        return m_simulated.copyElementAtPosition(root, point, element);
    }
    // Of the remaining elements only an application can be searched; its pid confines the search
    // to its own windows, where the system-wide search above passes 0.
    if (kindOf(root) != ElementKind::Application)
        return kAXErrorIllegalArgument;
    return elementAtScreenPoint(point, root->pid, element);
}
