// The elements inside other applications' windows through AT-SPI: an
// application's element is its X11 application, a window's is its X11
// window, and below a window come the AT-SPI objects of its content, with
// their roles, states and actions given the platform's names (which
// x11atspinames.cpp holds).

#include <QDebug>
#include <QElapsedTimer>
#include <QPointF>
#include <QSizeF>
#include <QVector>

#include "accessibility.h"   // maximumUIElementTreeDepth
#include "simulatedelement.h"
#include "x11atspinames.h"
#include "x11desktop_p.h"

#include <atspi/atspi-constants.h>

#include <X11/Xatom.h>

using namespace X11AtspiNames;

namespace {

const QString kIdPrefix = QStringLiteral("atspi:");

// The 1 is widened before the shift because a state's position can be 32 or more, where shifting a
// plain int would be undefined.
bool stateSet(quint64 states, int state)
{
    return states & (quint64(1) << state);
}

// Errors that say the object cannot be asked at all, as against one of its
// attributes being missing.
bool isObjectError(int error)
{
    return error == kAXErrorInvalidUIElement || error == kAXErrorCannotComplete || error == kAXErrorAPIDisabled;
}

// Reads what one request about an object needs, each thing asked once.
class ObjectReader
{
public:
    ObjectReader(AtspiConnection &connection, const AtspiReference &reference)
        : m_connection(connection), m_reference(reference)
    {
    }

    int atspiRole(int &role) { return read(m_role, role, [&](int &r) { return m_connection.role(m_reference, r); }); }
    // The platform role as the application told it in a request about
    // many objects, so that it need not be asked.
    void assumeRole(const QString &platformRole) { m_assumed = mappingOfPlatformRole(platformRole); }
    int states(quint64 &states)
    {
        return read(m_states, states, [&](quint64 &s) { return m_connection.states(m_reference, s); });
    }
    int name(QString &name) { return read(m_name, name, [&](QString &n) { return m_connection.name(m_reference, n); }); }
    int description(QString &description)
    {
        return read(m_description, description, [&](QString &t) { return m_connection.description(m_reference, t); });
    }
    int parent(AtspiReference &parent)
    {
        return read(m_parent, parent, [&](AtspiReference &p) { return m_connection.parent(m_reference, p); });
    }

    // The platform's role and subrole. Some depend on the object's states or
    // on its parent's role.
    int platformRole(QString &role, QString &subrole, ValueKind &value)
    {
        // An assumed role answers without a round trip and skips the refinements by state and
        // parent below, so only a role that needs none of them may be assumed.
        if (m_assumed) {
            role = QString::fromLatin1(m_assumed->role);
            subrole = m_assumed->subrole ? QString::fromLatin1(m_assumed->subrole) : QString();
            value = m_assumed->value;
            return kAXErrorSuccess;
        }
        int atspi = 0;
        const int error = atspiRole(atspi);
        if (error != kAXErrorSuccess)
            return error;
        const RoleMapping &mapping = mappingOf(atspi);
        role = QString::fromLatin1(mapping.role);
        subrole = mapping.subrole ? QString::fromLatin1(mapping.subrole) : QString();
        value = mapping.value;
        quint64 s = 0;
        // The conditions are ordered so that the states are asked only for the two roles that need
        // them; any other role costs no second request here. If the states cannot be read, the
        // role of the table stands.
        if (atspi == ATSPI_ROLE_TEXT && states(s) == kAXErrorSuccess && stateSet(s, ATSPI_STATE_MULTI_LINE))
            role = QStringLiteral("AXTextArea");
        if (atspi == ATSPI_ROLE_COMBO_BOX && states(s) == kAXErrorSuccess && stateSet(s, ATSPI_STATE_EDITABLE)) {
            role = QStringLiteral("AXComboBox");
            value = ValueKind::Text;
        }
        const bool menuLike = atspi == ATSPI_ROLE_MENU || atspi == ATSPI_ROLE_MENU_ITEM
            || atspi == ATSPI_ROLE_CHECK_MENU_ITEM || atspi == ATSPI_ROLE_RADIO_MENU_ITEM;
        if (menuLike) {
            // A menu bar's entries are its items, whatever the toolkit calls
            // them; a menu inside a menu is an item that opens it.
            AtspiReference up;
            // Minus one equals none of the roles compared below, so an item with no parent to ask
            // keeps the role of the table.
            int parentRole = -1;
            if (parent(up) == kAXErrorSuccess && !up.isNull())
                m_connection.role(up, parentRole);
            if (parentRole == ATSPI_ROLE_MENU_BAR)
                role = QStringLiteral("AXMenuBarItem");
            else if (atspi == ATSPI_ROLE_MENU && (parentRole == ATSPI_ROLE_MENU || parentRole == ATSPI_ROLE_POPUP_MENU))
                role = QStringLiteral("AXMenuItem");
        }
        return kAXErrorSuccess;
    }

private:
    template <typename T, typename Request>
    int read(std::optional<std::pair<int, T>> &memo, T &out, Request request)
    {
        // The error is kept along with the value, so a request that failed is not sent a second
        // time either. A caller must look at the returned error first: on failure `out` is
        // overwritten too.
        if (!memo) {
            T value{};
            const int error = request(value);
            memo = std::make_pair(error, value);
        }
        out = memo->second;
        return memo->first;
    }

    AtspiConnection &m_connection;
    AtspiReference m_reference;
    const RoleMapping *m_assumed = nullptr;
    std::optional<std::pair<int, int>> m_role;
    std::optional<std::pair<int, quint64>> m_states;
    std::optional<std::pair<int, QString>> m_name;
    std::optional<std::pair<int, QString>> m_description;
    std::optional<std::pair<int, AtspiReference>> m_parent;
};

AtspiReference referenceOf(const PlatformElement *element)
{
    const int bar = element->id.indexOf(QLatin1Char('|'), kIdPrefix.size());
    if (bar < 0)
        return {};
    return {element->id.mid(kIdPrefix.size(), bar - kIdPrefix.size()), element->id.mid(bar + 1),
            int(element->messagingTimeout.load() * 1000)};
}

// A null element becomes an invalid variant, which readers take as "no value", rather than a valid
// variant holding a null pointer. The reference that the element was retained with passes to
// whoever gets the variant.
QVariant elementVariant(PlatformElement *element)
{
    return element ? QVariant::fromValue(PlatformElementRef{element}) : QVariant();
}

} // namespace

// ---- the connection ----

static QString atspiId(const AtspiReference &reference)
{
    return kIdPrefix + reference.service + QLatin1Char('|') + reference.path;
}

// Gives back the references that a value carries, one for a single element and one for each entry
// of a list. Values of other types carry none and are left alone, so it can be called on whatever
// an attribute yielded.
void X11Desktop::releaseElementsIn(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<PlatformElementRef>()) {
        releaseElement(value.value<PlatformElementRef>().element);
    } else if (value.userType() == qMetaTypeId<PlatformElementRefList>()) {
        for (const PlatformElementRef &ref : value.value<PlatformElementRefList>())
            releaseElement(ref.element);
    }
}

void X11Desktop::setUnresponsivePause(int ms)
{
    atspi().setUnresponsivePause(ms);
}

// Creates the connection object on first use and connects its events to this desktop: a gone
// application or object makes the elements that stand for it be forgotten. Creating it does not
// yet touch the bus.
AtspiConnection &X11Desktop::atspi() const
{
    if (!d->atspi) {
        // The launcher of the accessibility bus leaves its address on the
        // root window.
        const auto rootWindowAddress = [this]() -> QString {
            if (!isValid())
                return QString();
            // The display connection is shared with the other requests to the X server, so it is
            // used under their mutex.
            std::lock_guard<std::mutex> lock(d->requestMutex);
            Atom actual;
            int format;
            unsigned long count, after;
            unsigned char *data = nullptr;
            QString address;
            // The length is counted in units of 32 bits, so 1024 asks for up to 4096 bytes. A
            // property that is not there also returns Success, but with format 0; the check for
            // format 8 then leaves the address empty. With format 8, `count` is the number of
            // bytes.
            if (XGetWindowProperty(d->requests, DefaultRootWindow(d->requests),
                                   XInternAtom(d->requests, "AT_SPI_BUS", False), 0, 1024, False, AnyPropertyType,
                                   &actual, &format, &count, &after, &data) == Success
                && data && format == 8)
                address = QString::fromUtf8(reinterpret_cast<const char *>(data), int(count));
            // Xlib may have allocated the data even where the format was not the one wanted, so it
            // is freed apart from the check above.
            if (data)
                XFree(data);
            return address;
        };
        d->atspi = std::make_unique<AtspiConnection>(rootWindowAddress);
        auto *self = const_cast<X11Desktop *>(this);
        d->atspi->setEventHandler([self](const AtspiEvent &event) {
            if (event.kind == AtspiEvent::ApplicationGone)
                self->atspiServiceGone(event.object.service);
            else
                self->atspiObjectGone(event.object);
        });
    }
    return *d->atspi;
}

// Makes the connection ahead of the first request, so that this request need not wait for it. The
// work is handed to the main thread with `context` as its owner.
void X11Desktop::connectAccessibilitySoon()
{
    x11RunOnMainThread(d->context.get(), [this] { atspi().available(); });
}

// Reads the counter without going through atspi(), which would create the connection just to
// report that nothing was sent.
int X11Desktop::accessibilityRequests() const
{
    return d->atspi ? d->atspi->requests() : 0;
}

quint64 X11Desktop::unansweredAccessibilityRequests() const
{
    return d->atspi ? d->atspi->unansweredRequests() : 0;
}

bool X11Desktop::isAtspiElement(const PlatformElement *element)
{
    return element && element->id.startsWith(kIdPrefix);
}

// Keeps one element per object: asking twice for the same service and path gives the same pointer
// with one more reference, which the caller must give back with releaseElement(). The process id
// is set only on creation. A null reference gives null and retains nothing, so callers check
// before they append.
PlatformElement *X11Desktop::retainedAtspiElement(const AtspiReference &reference, int pid, unsigned long window)
{
    if (reference.isNull())
        return nullptr;
    const QString id = atspiId(reference);
    std::lock_guard<std::recursive_mutex> lock(d->elementMutex);
    PlatformElement *e = d->elementsById.value(id);
    if (!e) {
        e = new PlatformElement;
        e->id = id;
        e->pid = pid;
        d->elementsById.insert(id, e);
        d->elements.insert(e);
    }
    // The window is filled in as soon as somebody knows it and is not replaced afterwards. An
    // element first met without one, as through the focus, gains it when it is later reached
    // through its window.
    if (!e->windowNumber)
        e->windowNumber = window;
    e->references++;
    return e;
}

// Compares ids, which hold only service and path; the time-out that a reference may carry plays no
// part.
void X11Desktop::atspiObjectGone(const AtspiReference &object)
{
    const QString id = atspiId(object);
    forgetElements([&id](const PlatformElement *e) { return e->id == id; });
}

// What was learnt about the application's coordinates goes with it, since it is kept by service
// name. The bar at the end of the prefix matters: without it, the end of ":1.4" would also take
// the elements of ":1.42".
void X11Desktop::atspiServiceGone(const QString &service)
{
    d->windowRelativeServices.remove(service);
    d->windowRelativeUndecided.remove(service);
    const QString prefix = kIdPrefix + service + QLatin1Char('|');
    forgetElements([&prefix](const PlatformElement *e) { return e->id.startsWith(prefix); });
}

// ---- windows and their AT-SPI objects ----

namespace {

struct TopLevel
{
    AtspiReference reference;
    unsigned long window = 0;   // 0 when no window of the process matches
};

} // namespace

// The application's top-level objects, each with the X11 window it stands
// for: the window whose client area is the object's frame, else the one
// with its title, else the only one left.
static int topLevelsOf(AtspiConnection &connection, const QList<X11Desktop::ClientWindow> &windows,
                       const AtspiReference &application, QList<TopLevel> &topLevels)
{
    // Three passes, from the surest sign to the weakest, each over all objects before the next
    // begins. Done object by object instead, a title could take a window whose frame belongs to a
    // later object. Only a failure to list the children is an error; a frame or name that cannot
    // be read just leaves its object to a later pass.
    topLevels.clear();
    QList<AtspiReference> children;
    const int error = connection.children(application, children);
    if (error != kAXErrorSuccess)
        return error;
    QVector<bool> used(windows.size(), false);
    QList<QRect> frames;
    for (const AtspiReference &child : qAsConst(children)) {
        QRect frame;
        if (connection.extents(child, frame) != kAXErrorSuccess)
            frame = QRect();
        // An empty frame is appended also on failure, because `frames` and `topLevels` are read by
        // the same index.
        frames.append(frame);
        topLevels.append({child, 0});
    }
    // Gives the object the first free window that fits and marks it used, so no window stands for
    // two objects. Where nothing fits, the object's window stays 0.
    const auto take = [&](int object, const std::function<bool(const X11Desktop::ClientWindow &)> &fits) {
        for (int w = 0; w < windows.size(); ++w) {
            if (!used.at(w) && fits(windows.at(w))) {
                used[w] = true;
                topLevels[object].window = windows.at(w).window;
                return;
            }
        }
    };
    for (int i = 0; i < topLevels.size(); ++i) {
        if (!frames.at(i).isEmpty())
            take(i, [&](const X11Desktop::ClientWindow &w) {
                // Some toolkits count the shadow they draw as part of the object and some do not.
                // For a client area of 852x652 at (100, 100) with a shadow of 26 on each side,
                // both that frame and 800x600 at (126, 126) match.
                return w.client == frames.at(i) || w.client.marginsRemoved(w.shadow) == frames.at(i);
            });
    }
    for (int i = 0; i < topLevels.size(); ++i) {
        QString title;
        if (!topLevels.at(i).window && connection.name(topLevels.at(i).reference, title) == kAXErrorSuccess
            && !title.isEmpty())
            take(i, [&](const X11Desktop::ClientWindow &w) { return w.title == title; });
    }
    int unmatched = -1, unmatchedCount = 0;
    for (int i = 0; i < topLevels.size(); ++i) {
        if (!topLevels.at(i).window) {
            unmatched = i;
            ++unmatchedCount;
        }
    }
    // With exactly one object and one window left they must belong together. With two of either, a
    // pairing would be a guess, so they stay unmatched.
    if (unmatchedCount == 1 && used.count(false) == 1)
        take(unmatched, [](const X11Desktop::ClientWindow &) { return true; });
    return kAXErrorSuccess;
}

// `window` must not be 0, as 0 marks the objects without a window and the first of them would be
// returned. An error of topLevelsOf() needs no check: it has emptied the list by then, and the
// result is null.
AtspiReference X11Desktop::atspiObjectOfWindow(unsigned long window, int pid)
{
    const AtspiReference application = atspi().applicationOfPid(pid);
    if (application.isNull())
        return {};
    QList<TopLevel> topLevels;
    topLevelsOf(atspi(), clientWindowsOf(pid), application, topLevels);
    for (const TopLevel &t : qAsConst(topLevels)) {
        if (t.window == window)
            return t.reference;
    }
    return {};
}

// Mixes two kinds of element: an object with a matching window is represented by the window's
// element, one without by its own AT-SPI element. Each entry is retained for the caller. An
// application without a tree gives "no value", as distinct from an empty list.
int X11Desktop::atspiTopLevelElements(int pid, PlatformElementRefList &elements)
{
    elements.clear();
    const AtspiReference application = atspi().applicationOfPid(pid);
    if (application.isNull())
        return kAXErrorNoValue;
    const QList<ClientWindow> windows = clientWindowsOf(pid);
    QList<TopLevel> topLevels;
    const int error = topLevelsOf(atspi(), windows, application, topLevels);
    if (error != kAXErrorSuccess)
        return error;
    QSet<unsigned long> listed;
    for (const TopLevel &t : qAsConst(topLevels)) {
        // This also enters 0 for unmatched objects, which does no harm because no X11 window has
        // that id.
        listed.insert(t.window);
        elements.append({t.window ? retainedWindowElement(t.window, pid) : retainedAtspiElement(t.reference, pid)});
    }
    // Windows that the application does not publish are its children all
    // the same.
    for (const ClientWindow &w : windows) {
        if (!listed.contains(w.window))
            elements.append({retainedWindowElement(w.window, pid)});
    }
    return kAXErrorSuccess;
}

int X11Desktop::atspiWindowChildren(unsigned long window, int pid, PlatformElementRefList &children)
{
    children.clear();
    const AtspiReference object = atspiObjectOfWindow(window, pid);
    if (object.isNull())
        return kAXErrorNoValue;
    QList<AtspiReference> references;
    const int error = atspi().children(object, references);
    if (error != kAXErrorSuccess)
        return error;
    for (const AtspiReference &r : qAsConst(references)) {
        // The window is noted in each child, so that placing it later need not climb the tree to
        // find its window.
        if (PlatformElement *e = retainedAtspiElement(r, pid, window))
            children.append({e});
    }
    return kAXErrorSuccess;
}

// Keeps an object from appearing as two elements: the application's root and the top-level objects
// with a window already have elements of their own, and those are returned. The caller passes
// `mayBeTopLevel` where the object could be such a one, as a parent or the focused object can,
// because finding out costs requests.
PlatformElement *X11Desktop::retainedElementFor(const AtspiReference &reference, int pid, bool mayBeTopLevel,
                                                unsigned long window)
{
    if (reference.isNull())
        return nullptr;
    if (reference.isApplicationRoot())
        return retainedApplicationElement(pid);
    if (mayBeTopLevel) {
        const AtspiReference application = atspi().applicationOfPid(pid);
        QList<AtspiReference> topObjects;
        // Listing the application's children is one request, while matching them to windows asks
        // each for its frame and maybe its name. So the match is made only if the object is among
        // them. A top-level object without a window falls through to an AT-SPI element.
        if (!application.isNull() && atspi().children(application, topObjects) == kAXErrorSuccess
            && topObjects.contains(reference)) {
            QList<TopLevel> topLevels;
            topLevelsOf(atspi(), clientWindowsOf(pid), application, topLevels);
            for (const TopLevel &t : qAsConst(topLevels)) {
                if (t.reference == reference && t.window)
                    return retainedWindowElement(t.window, pid);
            }
        }
    }
    return retainedAtspiElement(reference, pid, window);
}

// ---- positions relative to windows ----

static constexpr qint64 windowRelativeRecheckMs = 2000;

namespace {

// Where a window's own coordinates begin within its client area, for a
// top-level object of the size given: past the shadow the window tells,
// else past what the client area has beyond that size, half on each side.
QPoint contentOffset(const X11Desktop::ClientWindow &window, const QSize &topLevel)
{
    if (!window.shadow.isNull())
        return QPoint(window.shadow.left(), window.shadow.top());
    // A client area of 852x652 around an object of 800x600 leaves 52x52, so the content starts at
    // (26, 26). An object larger than the client area, or of no size, tells nothing about a border
    // and gives no offset.
    const QSize border = window.client.size() - topLevel;
    if (topLevel.isEmpty() || border.width() < 0 || border.height() < 0)
        return QPoint(0, 0);
    return QPoint(border.width() / 2, border.height() / 2);
}

} // namespace

// Finds out by observation whether the application ignores the coordinate type it is asked for.
// The verdict is kept per service; as long as there is none the answer is false, which means its
// screen coordinates are taken at their word.
bool X11Desktop::positionsAreWindowRelative(const AtspiReference &reference, int pid)
{
    const auto known = d->windowRelativeServices.constFind(reference.service);
    if (known != d->windowRelativeServices.cend())
        return *known;
    // Not known while every window sat in the screen's corner: asked again
    // a while later, not at each request.
    QElapsedTimer &undecided = d->windowRelativeUndecided[reference.service];
    if (undecided.isValid() && !undecided.hasExpired(windowRelativeRecheckMs))
        return false;
    // Started before the requests below, so that an application that does not answer them is also
    // left alone until the interval is over.
    undecided.start();
    const AtspiReference application = atspi().applicationOfPid(pid);
    QList<AtspiReference> topObjects;
    // The process may publish its tree through another connection than the reference's. That tree
    // would prove nothing about this service, so nothing is decided.
    if (application.isNull() || application.service != reference.service
        || atspi().children(application, topObjects) != kAXErrorSuccess)
        return false;
    // Removing the entry ends the life of what `undecided` refers to, so that reference must not
    // be used after a decision.
    const auto decide = [this, &reference](bool relative) {
        d->windowRelativeServices.insert(reference.service, relative);
        d->windowRelativeUndecided.remove(reference.service);
        return relative;
    };
    // A top-level object whose window lies away from the screen's corner
    // tells: at the window's place on screen, or at the corner, whichever
    // coordinates are asked for (as GTK 4 answers, its window being its own
    // origin). The window may be larger than the object by a shadow of its
    // own drawing.
    const QList<ClientWindow> windows = clientWindowsOf(pid);
    for (const AtspiReference &top : qAsConst(topObjects)) {
        QRect onScreen;
        if (atspi().extents(top, onScreen) != kAXErrorSuccess || onScreen.isEmpty())
            continue;
        for (const ClientWindow &w : windows) {
            // A frame that agrees with a real window's place shows that screen coordinates are
            // honoured; one such object settles it for the whole application.
            if (w.client == onScreen || w.client.marginsRemoved(w.shadow) == onScreen)
                return decide(false);
        }
        if (onScreen.topLeft() != QPoint(0, 0))
            continue;
        for (const ClientWindow &w : windows) {
            const QSize border = w.client.size() - onScreen.size();
            // Passes over windows too small to hold the object, and those whose content really
            // begins at the screen's corner: there (0, 0) is right under both readings and decides
            // nothing.
            if (border.width() < 0 || border.height() < 0
                || w.client.topLeft() + contentOffset(w, onScreen.size()) == QPoint(0, 0))
                continue;
            QRect inWindow;
            if (atspi().extents(top, inWindow, AtspiCoordinates::Window) != kAXErrorSuccess)
                break;
            // For a window at (300, 200), an application that reports 800x600 at (0, 0) for both
            // kinds of coordinates does not tell them apart, so its positions are relative.
            // Different answers show that it does.
            return decide(inWindow == onScreen);
        }
    }
    return false;
}

// Where the window's own coordinates begin on the screen. `topLevel` is a function because finding
// the object can take many requests; it is called only if neither the shadow nor the cache gives
// the offset.
QPoint X11Desktop::windowContentOrigin(const ClientWindow &window, const std::function<AtspiReference()> &topLevel)
{
    if (!window.shadow.isNull())
        return window.client.topLeft() + contentOffset(window, QSize());
    const auto cached = d->contentOffsets.constFind(window.window);
    // Only the offset is cached, so moving a window costs no new request, while a change of size
    // does. Comparing the process guards against a window id that another program has since been
    // given.
    if (cached != d->contentOffsets.cend() && cached->pid == window.pid && cached->client == window.client.size())
        return window.client.topLeft() + cached->offset;
    const AtspiReference top = topLevel();
    QRect frame;
    // A failure is not cached, so the next call asks again; until then the corner of the client
    // area serves as the origin.
    if (top.isNull() || atspi().extents(top, frame, AtspiCoordinates::Window) != kAXErrorSuccess)
        return window.client.topLeft();
    const QPoint offset = contentOffset(window, frame.size());
    d->contentOffsets.insert(window.window, {window.pid, window.client.size(), offset});
    return window.client.topLeft() + offset;
}

// Subtracts the object's own place so that adding its frame to the result lands on the pop-up's
// content. A pop-up of 220x120 at (400, 300) whose object is 200x100 at (10, 5) has an offset of
// (10, 10), hence the origin (400, 305); the object then comes out at (410, 310).
QPoint X11Desktop::popupContentOrigin(const ClientWindow &popup, const QRect &objectFrame)
{
    return popup.client.topLeft() + contentOffset(popup, objectFrame.size()) - objectFrame.topLeft();
}

QPoint X11Desktop::windowOriginOf(const PlatformElement *element)
{
    // An object inside a pop-up of its application (a GTK 4 popover,
    // published below the widget that opened it) is placed relative to the
    // pop-up's window: the nearest of its ancestors below its window that
    // fills a pop-up showing now tells.
    const QList<ClientWindow> popups = popupWindowsOf(element->pid);
    AtspiReference inside = referenceOf(element);
    // Starts with the element itself, which may be what fills the pop-up. Without pop-ups showing,
    // the climb is skipped altogether. The limit on the depth also ends a chain of parents that
    // runs in a circle.
    for (int depth = 0; depth < maximumUIElementTreeDepth && !popups.isEmpty(); ++depth) {
        AtspiReference up;
        // An object right below the application's root is a top-level one: the climb ends before
        // it is compared with the pop-ups.
        if (atspi().parent(inside, up) != kAXErrorSuccess || up.isNull() || up.isApplicationRoot())
            break;
        QRect frame;
        const int popup = atspiPopupFilledBy(inside, popups, frame);
        if (popup >= 0)
            return popupContentOrigin(popups.at(popup), frame);
        inside = up;
    }
    unsigned long window = element->windowNumber;
    AtspiReference topLevel;
    if (!window) {
        // The top-level object above the element, and its window.
        const AtspiReference application = atspi().applicationOfPid(element->pid);
        AtspiReference current = referenceOf(element);
        for (int depth = 0; depth < maximumUIElementTreeDepth && !application.isNull(); ++depth) {
            AtspiReference up;
            if (atspi().parent(current, up) != kAXErrorSuccess || up.isNull())
                break;
            // The parent is the application, so `current` is the top-level object. It is kept
            // along with its window, which spares the lookup in the callback below.
            if (up == application || up.isApplicationRoot()) {
                QList<TopLevel> topLevels;
                topLevelsOf(atspi(), clientWindowsOf(element->pid), application, topLevels);
                for (const TopLevel &t : qAsConst(topLevels)) {
                    if (t.reference == current) {
                        window = t.window;
                        topLevel = current;
                    }
                }
                break;
            }
            current = up;
        }
        std::lock_guard<std::recursive_mutex> lock(d->elementMutex);
        // Remembered in the element so that the next call skips the climb. If no window matched,
        // this stores 0 and the next call searches again.
        const_cast<PlatformElement *>(element)->windowNumber = window;
    }
    for (const ClientWindow &w : clientWindowsOf(element->pid)) {
        if (w.window == window) {
            return windowContentOrigin(w, [&] {
                return topLevel.isNull() ? atspiObjectOfWindow(window, element->pid) : topLevel;
            });
        }
    }
    // No window is known, so positions remain as the application gave them.
    return QPoint(0, 0);
}

// True only if the toolkit demonstrably reports the state for content. If a box between a button
// and its window shows and the button does not, the button is hidden; if only the window shows,
// nothing follows and the answer is false. A parent that cannot be read also gives false, so the
// frame is then asked for rather than withheld.
bool X11Desktop::atspiHidden(const AtspiReference &object)
{
    // Some toolkits (GTK 4) say that their windows show and nothing else: an
    // object lacks the state for certain where one between it and its
    // window has it.
    AtspiReference up;
    if (atspi().parent(object, up) != kAXErrorSuccess || up.isNull() || up.isApplicationRoot())
        return false;
    for (int depth = 0; depth < maximumUIElementTreeDepth; ++depth) {
        AtspiReference upper;
        if (atspi().parent(up, upper) != kAXErrorSuccess || upper.isNull() || upper.isApplicationRoot())
            return false;   // `up` is a window
        quint64 states = 0;
        if (atspi().states(up, states) == kAXErrorSuccess && stateSet(states, ATSPI_STATE_SHOWING))
            return true;
        up = upper;
    }
    return false;
}

int X11Desktop::atspiExtents(const PlatformElement *element, quint64 states, QRect &frame)
{
    // What does not show has no frame on screen, whatever the toolkit
    // answers for it.
    const AtspiReference reference = referenceOf(element);
    // The climb is made only for objects that lack the state, so one that says it shows costs no
    // extra requests.
    if (!stateSet(states, ATSPI_STATE_SHOWING) && atspiHidden(reference))
        return kAXErrorNoValue;
    if (!positionsAreWindowRelative(reference, element->pid))
        return atspi().extents(reference, frame);
    // Asked in window coordinates and moved by the origin: a frame at (20, 40) in a window whose
    // content begins at (126, 126) ends up at (146, 166).
    const int error = atspi().extents(reference, frame, AtspiCoordinates::Window);
    if (error == kAXErrorSuccess)
        frame.translate(windowOriginOf(element));
    return error;
}

// ---- focus ----

int X11Desktop::atspiFocusedElement(PlatformElement *&element)
{
    element = nullptr;
    const int pid = activePid();
    const AtspiReference application = atspi().applicationOfPid(pid);
    if (application.isNull())
        return kAXErrorNoValue;
    // As the application's events told, if it still says so; else found
    // in one request where the application offers Collection.
    AtspiReference focused = atspi().lastFocused(application.service);
    quint64 states = 0;
    // An event may be out of date by now, so the object is asked whether it still has the focus.
    // If it denies it or does not answer, the search below takes over.
    if (!focused.isNull()
        && (atspi().states(focused, states) != kAXErrorSuccess || !stateSet(states, ATSPI_STATE_FOCUSED)))
        focused = {};
    if (focused.isNull()) {
        QList<AtspiReference> found;
        // Searches all descendants but stops at the first hit, as one object is enough. A failed
        // search is treated like an empty one: no focused element.
        if (atspi().matches(application, {}, false, quint64(1) << ATSPI_STATE_FOCUSED, true, 1, found)
                == kAXErrorSuccess
            && !found.isEmpty())
            focused = found.first();
    }
    if (focused.isNull())
        return kAXErrorNoValue;
    // The focus may be on a top-level object, which must come back as its window's element.
    element = retainedElementFor(focused, pid, true);
    return element ? kAXErrorSuccess : kAXErrorNoValue;
}

// ---- children of one role ----

int X11Desktop::copyChildrenPossiblyWithRole(const PlatformElement *parent, const QString &role,
                                             PlatformElementRefList &children)
{
    children.clear();
    // "Not implemented" covers every case in which this search cannot tell: an element of another
    // kind, a role that has no AT-SPI counterpart, or an object without Collection. It is kept
    // apart from success with an empty list, which means that there are no such children.
    if (!ownsElement(parent) || !isAtspiElement(parent))
        return kAXErrorNotImplemented;
    if (!parent->valid)
        return kAXErrorInvalidUIElement;
    QList<int> roles;
    if (!atspiRolesOf(role, roles))
        return kAXErrorNotImplemented;
    QList<AtspiReference> found;
    const int error = atspi().matches(referenceOf(parent), roles, false, 0, false, 0, found);
    if (error == kAXErrorAttributeUnsupported)
        return kAXErrorNotImplemented;
    if (error != kAXErrorSuccess)
        return error;
    // Where the AT-SPI roles asked for all give the same platform role,
    // those found have it, and it need not be asked of each.
    const bool roleKnown = mappingOfPlatformRole(role) != nullptr;
    for (const AtspiReference &r : qAsConst(found)) {
        if (PlatformElement *e = retainedAtspiElement(r, parent->pid, parent->windowNumber)) {
            // Stored with the element and handed to the reader by atspiCopyAttributeValues(), so
            // that the role of a long list's rows need not be asked row by row. A role noted
            // before is left as it is.
            if (roleKnown && e->knownRole.isEmpty())
                e->knownRole = role;
            children.append({e});
        }
    }
    return kAXErrorSuccess;
}

// ---- the element at a point ----

int X11Desktop::elementAtScreenPoint(const QPointF &point, int pid, PlatformElement *&element)
{
    element = nullptr;
    bool own = false;
    const std::optional<ClientWindow> window = clientWindowAt(point, pid, own);
    if (!window)
        return kAXErrorNoValue;
    // The window's element is the answer until something deeper is found, so the early returns
    // below are successes. The caller gets exactly one retained element on each of these paths.
    element = retainedWindowElement(window->window, window->pid);
    const QPoint p(int(point.x()), int(point.y()));
    // The window manager's frame, or a window of a program that cannot be
    // told, whose content is asked of nobody.
    if (!window->client.contains(p) || window->pid <= 0)
        return kAXErrorSuccess;
    AtspiReference object = atspiObjectOfWindow(window->window, window->pid);
    // A pop-up window stands for the menu or popover that it shows, which
    // is the element where nothing of it is at the point.
    AtspiReference deepest;
    // Setting `deepest` here does two things: it makes the pop-up's object the answer where no
    // child is hit, and it marks the rest of the method as dealing with a pop-up instead of an
    // ordinary window.
    if (object.isNull())
        deepest = object = atspiObjectOfPopup(*window);
    if (object.isNull())
        return kAXErrorSuccess;
    // The toolkit answers with the child at the point; its children are
    // asked in turn. An application that knows only its window's
    // coordinates (GTK 4) answers that question for few points: its
    // children's frames, in those coordinates, tell instead, the last one
    // drawn over the others. So do the window's own children everywhere:
    // what it shows over its content (GTK 3's popovers) comes after the
    // content, and the toolkit's answer takes the first child there.
    const bool relative = positionsAreWindowRelative(object, window->pid);
    QPoint origin;
    QRect popupFrame;
    if (relative && deepest.isNull())
        origin = windowContentOrigin(*window, [&object] { return object; });
    else if (relative && atspi().extents(object, popupFrame, AtspiCoordinates::Window) == kAXErrorSuccess)
        origin = popupContentOrigin(*window, popupFrame);
    // Screen coordinates keep the point as it is, since the origin is then (0, 0). With relative
    // ones, the point (430, 350) and an origin of (400, 305) ask for (30, 45).
    const QPoint asked = p - origin;
    // Null for a pop-up, so that there the toolkit's own answer is used from the first level on.
    const AtspiReference windowObject = deepest.isNull() ? object : AtspiReference();
    const auto childAt = [this, relative, &asked, &windowObject](const AtspiReference &parent, AtspiReference &child) {
        if (!relative && !(parent == windowObject))
            return atspi().accessibleAtPoint(parent, asked, child, AtspiCoordinates::Screen);
        QList<AtspiReference> children;
        const int error = atspi().children(parent, children);
        const AtspiCoordinates coordinates = relative ? AtspiCoordinates::Window : AtspiCoordinates::Screen;
        // Runs from the last child to the first, so that of overlapping children the one drawn on
        // top is found. No hit leaves `child` null, which ends the descent without an error.
        for (auto it = children.crbegin(); error == kAXErrorSuccess && it != children.crend(); ++it) {
            QRect frame;
            if (atspi().extents(*it, frame, coordinates) == kAXErrorSuccess && frame.contains(asked)) {
                child = *it;
                break;
            }
        }
        return error;
    };
    // What a button holds (its label, its icon: GTK 4 publishes them) is a
    // part of the button, which is what acts, as other toolkits publish it.
    const auto holdsItsParts = [this](const AtspiReference &element) {
        int role = 0;
        if (atspi().role(element, role) != kAXErrorSuccess)
            return false;
        switch (role) {
        case ATSPI_ROLE_PUSH_BUTTON:
        case ATSPI_ROLE_PUSH_BUTTON_MENU:
        case ATSPI_ROLE_TOGGLE_BUTTON:
        case ATSPI_ROLE_CHECK_BOX:
        case ATSPI_ROLE_RADIO_BUTTON:
            return true;
        default:
            return false;
        }
    };
    AtspiReference current = object;
    for (int depth = 0; depth < maximumUIElementTreeDepth; ++depth) {
        AtspiReference child;
        // Some objects answer with themselves where no child is at the point; without the
        // comparison the loop would go on asking the same one up to the depth limit. An error ends
        // the descent as well, and what was reached so far counts.
        if (childAt(current, child) != kAXErrorSuccess || child.isNull() || child == current)
            break;
        deepest = current = child;
        if (holdsItsParts(current))
            break;
    }
    if (!deepest.isNull()) {
        // The window's element was retained above as the fallback; its reference must be given
        // back before the pointer is replaced.
        releaseElement(element);
        element = retainedAtspiElement(deepest, window->pid, window->window);
    }
    return kAXErrorSuccess;
}

// ---- attributes ----

int X11Desktop::atspiCopyAttributeNames(const PlatformElement *element, QStringList &names)
{
    // The list follows from role and value kind alone, without asking for the values. A listed
    // attribute can therefore still turn out to have no value. A numeric one gains "AXMinValue"
    // and "AXMaxValue" besides "AXValue".
    ObjectReader reader(atspi(), referenceOf(element));
    QString role, subrole;
    ValueKind value = ValueKind::Absent;
    const int error = reader.platformRole(role, subrole, value);
    if (error != kAXErrorSuccess)
        return error;
    names = QStringList{QStringLiteral("AXRole")};
    if (!subrole.isEmpty())
        names << QStringLiteral("AXSubrole");
    names << QStringLiteral("AXRoleDescription") << QStringLiteral("AXTitle") << QStringLiteral("AXDescription");
    if (value != ValueKind::Absent)
        names << QStringLiteral("AXValue");
    if (value == ValueKind::Numeric)
        names << QStringLiteral("AXMinValue") << QStringLiteral("AXMaxValue");
    names << QStringLiteral("AXEnabled") << QStringLiteral("AXFocused");
    if (role == QLatin1String("AXRow") || role == QLatin1String("AXCell") || subrole == QLatin1String("AXTabButton"))
        names << QStringLiteral("AXSelected");
    if (subrole == QLatin1String("AXOutlineRow"))
        names << QStringLiteral("AXExpanded");
    names << QStringLiteral("AXPosition") << QStringLiteral("AXSize") << QStringLiteral("AXParent")
          << QStringLiteral("AXChildren");
    return kAXErrorSuccess;
}

// On success `values` has one entry per attribute, in the same order, invalid where there is none.
// Elements among the values are retained for the caller, who must release them. All attributes
// share one reader, so asking for several together costs fewer requests than one by one.
int X11Desktop::atspiCopyAttributeValues(const PlatformElement *element, const QStringList &attributes,
                                         QList<QVariant> &values)
{
    values.clear();
    const AtspiReference reference = referenceOf(element);
    const int pid = element->pid;
    ObjectReader reader(atspi(), reference);
    reader.assumeRole(element->knownRole);
    QString role, subrole;
    ValueKind valueKind = ValueKind::Absent;
    std::optional<int> roleError;
    // Asked when the first attribute needs it and kept with its error, as several attributes
    // depend on role, subrole or value kind.
    const auto platformRole = [&]() {
        if (!roleError)
            roleError = reader.platformRole(role, subrole, valueKind);
        return *roleError;
    };
    std::optional<std::pair<int, QRect>> extents;
    QRect frame;
    const auto stateValue = [&](int state, QVariant &value) {
        quint64 s = 0;
        const int error = reader.states(s);
        if (error == kAXErrorSuccess)
            value = stateSet(s, state);
        return error;
    };
    for (const QString &attribute : attributes) {
        QVariant value;
        int error = kAXErrorSuccess;
        if (attribute == QLatin1String("AXRole")) {
            error = platformRole();
            if (error == kAXErrorSuccess)
                value = role;
        } else if (attribute == QLatin1String("AXSubrole")) {
            error = platformRole();
            if (error == kAXErrorSuccess && !subrole.isEmpty())
                value = subrole;
        } else if (attribute == QLatin1String("AXRoleDescription")) {
            // The application's own name of the role, in its language, as
            // the system's description is; the platform's where it has none.
            error = platformRole();
            int toolkitRole = 0;
            QString localized;
            // The localised name goes by the AT-SPI role, which an assumed platform role does not
            // give, so the reader asks for it here. If that or the name fails, `localized` stays
            // empty and the platform's description is used.
            if (error == kAXErrorSuccess && reader.atspiRole(toolkitRole) == kAXErrorSuccess)
                atspi().localizedRoleName(reference, toolkitRole, localized);
            if (error == kAXErrorSuccess)
                value = localized.isEmpty() ? roleDescription(role, subrole) : localized;
        } else if (attribute == QLatin1String("AXTitle")) {
            QString name;
            error = reader.name(name);
            if (error == kAXErrorSuccess)
                value = name;
        } else if (attribute == QLatin1String("AXDescription")) {
            QString description;
            error = reader.description(description);
            if (error == kAXErrorSuccess)
                value = description;
        } else if (attribute == QLatin1String("AXValue")) {
            error = platformRole();
            QString text;
            quint64 s = 0;
            double number = 0;
            // A failed role is treated as having no value, so that no case below overwrites
            // `error` and it reaches the check at the end of the loop.
            switch (error == kAXErrorSuccess ? valueKind : ValueKind::Absent) {
            case ValueKind::Text:
                // An object that cannot give its text may still have a name that says what it
                // contains.
                if (atspi().text(reference, text) == kAXErrorSuccess || reader.name(text) == kAXErrorSuccess)
                    value = text;
                break;
            case ValueKind::Name:
                if ((error = reader.name(text)) == kAXErrorSuccess)
                    value = text;
                break;
            case ValueKind::Checked:
                if ((error = reader.states(s)) == kAXErrorSuccess) {
                    // Toggle buttons report being on as "pressed" rather than "checked", but for
                    // other roles "pressed" is only a button held down. The mixed state wins over
                    // both and gives 2.
                    const bool on = stateSet(s, ATSPI_STATE_CHECKED)
                        || (subrole == QLatin1String("AXToggle") && stateSet(s, ATSPI_STATE_PRESSED));
                    value = stateSet(s, ATSPI_STATE_INDETERMINATE) ? 2 : on ? 1 : 0;
                }
                break;
            case ValueKind::Numeric:
                if ((error = atspi().numericValue(reference, "CurrentValue", number)) == kAXErrorSuccess)
                    value = number;
                break;
            case ValueKind::Absent:
                break;
            }
        } else if (attribute == QLatin1String("AXMinValue") || attribute == QLatin1String("AXMaxValue")) {
            double number = 0;
            error = atspi().numericValue(reference, attribute == QLatin1String("AXMinValue") ? "MinimumValue"
                                                                                          : "MaximumValue",
                                         number);
            if (error == kAXErrorSuccess)
                value = number;
        } else if (attribute == QLatin1String("AXEnabled")) {
            // GTK 4 says "sensitive" alone of what it enables.
            quint64 s = 0;
            error = reader.states(s);
            if (error == kAXErrorSuccess)
                value = stateSet(s, ATSPI_STATE_ENABLED) || stateSet(s, ATSPI_STATE_SENSITIVE);
        } else if (attribute == QLatin1String("AXFocused")) {
            error = stateValue(ATSPI_STATE_FOCUSED, value);
        } else if (attribute == QLatin1String("AXSelected")) {
            error = stateValue(ATSPI_STATE_SELECTED, value);
        } else if (attribute == QLatin1String("AXExpanded")) {
            error = stateValue(ATSPI_STATE_EXPANDED, value);
        } else if (attribute == QLatin1String("AXPosition") || attribute == QLatin1String("AXSize")) {
            if (!extents) {
                quint64 s = 0;
                const int statesError = reader.states(s);
                // make_pair() takes `frame` by reference and copies it only when both arguments
                // are evaluated, so the copy is what atspiExtents() filled in. Position and size
                // share this one result, so they belong to the same moment.
                extents = std::make_pair(statesError == kAXErrorSuccess ? atspiExtents(element, s, frame) : statesError,
                                         frame);
            }
            error = extents->first;
            frame = extents->second;
            if (error == kAXErrorSuccess) {
                value = attribute == QLatin1String("AXPosition") ? QVariant(QPointF(frame.topLeft()))
                                                                 : QVariant(QSizeF(frame.size()));
            }
        } else if (attribute == QLatin1String("AXParent")) {
            AtspiReference up;
            error = reader.parent(up);
            if (error == kAXErrorSuccess)
                value = elementVariant(retainedElementFor(up, pid, true, element->windowNumber));
        } else if (attribute == QLatin1String("AXChildren")) {
            QList<AtspiReference> references;
            error = atspi().children(reference, references);
            if (error == kAXErrorSuccess) {
                PlatformElementRefList children;
                for (const AtspiReference &r : qAsConst(references)) {
                    if (PlatformElement *e = retainedAtspiElement(r, pid, element->windowNumber))
                        children.append({e});
                }
                value = QVariant::fromValue(children);
            }
        }
        // The object itself did not answer, so the other attributes would fail or wait for a
        // time-out too. What was collected, including the current value, is released because the
        // caller gets an empty list and could not do it.
        if (isObjectError(error)) {
            releaseElementsIn(value);
            for (const QVariant &v : qAsConst(values))
                releaseElementsIn(v);
            values.clear();
            return error;
        }
        values.append(value);
    }
    return kAXErrorSuccess;
}

int X11Desktop::atspiAttributeValueCount(const PlatformElement *element, const QString &attribute, int &count)
{
    // The children are counted by a request of their own, without retaining an element for each.
    if (attribute == QLatin1String("AXChildren"))
        return atspi().childCount(referenceOf(element), count);
    QList<QVariant> values;
    const int error = atspiCopyAttributeValues(element, {attribute}, values);
    if (error != kAXErrorSuccess)
        return error;
    const QVariant value = values.value(0);
    if (!value.isValid())
        return kAXErrorAttributeUnsupported;
    // A list counts its entries and anything else counts as 1. The value was read only to be
    // counted, so its elements are released again.
    count = value.canConvert<PlatformElementRefList>() ? value.value<PlatformElementRefList>().size() : 1;
    releaseElementsIn(value);
    return kAXErrorSuccess;
}

int X11Desktop::atspiSetAttributeValue(const PlatformElement *element, const QString &attribute,
                                       const QVariant &value)
{
    const AtspiReference reference = referenceOf(element);
    // The focus can be taken but not given up: false has no request to stand for it.
    if (attribute == QLatin1String("AXFocused"))
        return value.toBool() ? atspi().grabFocus(reference) : kAXErrorAttributeUnsupported;
    if (attribute != QLatin1String("AXValue"))
        return kAXErrorAttributeUnsupported;
    ObjectReader reader(atspi(), reference);
    QString role, subrole;
    ValueKind kind = ValueKind::Absent;
    const int error = reader.platformRole(role, subrole, kind);
    if (error != kAXErrorSuccess)
        return error;
    // The value kind of the role picks the interface: text goes to the text request, a number to
    // the Value interface. Names and check marks cannot be set this way. A string such as "0.5"
    // passes as a number, while "abc" is an illegal argument and is not sent.
    if (kind == ValueKind::Text)
        return atspi().setText(reference, value.toString());
    if (kind == ValueKind::Numeric) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok ? atspi().setCurrentValue(reference, number) : kAXErrorIllegalArgument;
    }
    return kAXErrorAttributeUnsupported;
}

// ---- actions ----

int X11Desktop::setMessagingTimeout(PlatformElement *element, double seconds)
{
    if (!ownsElement(element))
        return m_simulated.setMessagingTimeout(element, seconds);
    if (seconds < 0)
        return kAXErrorIllegalArgument;
    // Windows and applications are asked of the X server, which answers at
    // once; the AT-SPI objects' applications may not.
    element->messagingTimeout = seconds;
    return kAXErrorSuccess;
}

// Names are replaced in place and nothing is removed or reordered, because an action's position in
// this list is the index the application knows it by. `localizedName` is left untouched for
// display and for names stored in the application's language.
int X11Desktop::atspiActions(const AtspiReference &reference, QList<AtspiAction> &actions)
{
    const int error = atspi().actions(reference, actions);
    if (error != kAXErrorSuccess)
        return error;
    // The list gives the names in the application's language ("Klicken"):
    // what no table knows is asked for by its unlocalised name. An
    // application that leaves that unanswered has not told its actions.
    for (int i = 0; i < actions.size(); ++i) {
        if (isKnownToolkitAction(actions.at(i).name))
            continue;
        QString name;
        const int asked = atspi().actionName(reference, i, name);
        // Only a missing answer fails the whole list. An application that answers with another
        // error, or with an empty name, keeps the localised name it gave.
        if (asked == kAXErrorCannotComplete)
            return asked;
        if (asked == kAXErrorSuccess && !name.isEmpty())
            actions[i].name = name;
    }
    return kAXErrorSuccess;
}

int X11Desktop::atspiCopyActionNames(const PlatformElement *element, QStringList &names)
{
    names.clear();
    QList<AtspiAction> actions;
    const int error = atspiActions(referenceOf(element), actions);
    if (error == kAXErrorAttributeUnsupported)
        return kAXErrorSuccess;   // an object without actions
    if (error != kAXErrorSuccess)
        return error;
    for (const PlatformAction &a : platformActions(actions))
        names << a.name;
    return kAXErrorSuccess;
}

int X11Desktop::atspiCopyActionDescription(const PlatformElement *element, const QString &action,
                                           QString &description)
{
    QList<AtspiAction> actions;
    const int error = atspiActions(referenceOf(element), actions);
    if (error != kAXErrorSuccess)
        return error;
    for (const PlatformAction &a : platformActions(actions)) {
        if (a.name == action) {
            description = a.description;
            return kAXErrorSuccess;
        }
    }
    return kAXErrorActionUnsupported;
}

// Sends without waiting, but the questions before it do wait for their answers. Each failure comes
// back as a reply that is already answered, so the caller handles one kind of result and never
// null.
std::shared_ptr<ElementActionReply> X11Desktop::atspiSendAction(const PlatformElement *element, const QString &action)
{
    const AtspiReference reference = referenceOf(element);
    // Asked before the action: what the application's silence after it
    // means depends on its toolkit.
    QString toolkit;
    atspi().toolkitName(reference.service, toolkit);
    QList<AtspiAction> actions;
    const int error = atspiActions(reference, actions);
    // Told as the application names the action, or as a toolkit would.
    const auto shown = [&action](std::shared_ptr<ElementActionReply> reply, const QString &name = QString()) {
        reply->setShownAction(name.isEmpty() ? toolkitActionName(action) : name);
        return reply;
    };
    // An object without the Action interface is reported as not supporting the action, since it
    // was an action and not an attribute that was asked for.
    if (error != kAXErrorSuccess)
        return shown(ElementActionReply::answered(error == kAXErrorAttributeUnsupported ? kAXErrorActionUnsupported
                                                                                         : error));
    const auto send = [&](int index) {
        // `index` is the position in `actions`, which the application understands, and not in the
        // list that platformActions() returns.
        return shown(atspi().sendAction(reference, index, toolkitAnswersActionsBeforeActing(toolkit)),
                     actions.at(index).localizedName);
    };
    const QList<PlatformAction> offered = platformActions(actions);
    // Picking a menu item is pressing it where the toolkit has no picking.
    const QStringList wanted = action == QLatin1String("AXPick")
        ? QStringList{action, QStringLiteral("AXPress")}
        : QStringList{action};
    // The wanted names form the outer loop, so a real "AXPick" is preferred to "AXPress" even if
    // the application lists the press first.
    for (const QString &name : wanted) {
        for (const PlatformAction &a : offered) {
            if (a.name == name)
                return send(a.index);
        }
    }
    // A name stored by an earlier release in the application's language
    // ("Klicken") is the action that it names so.
    for (int i = 0; i < actions.size(); ++i) {
        // Comes last, so that a localised name that happens to equal a platform name cannot
        // displace the proper match.
        if (actions.at(i).localizedName.compare(action, Qt::CaseInsensitive) == 0)
            return send(i);
    }
    return shown(ElementActionReply::answered(kAXErrorActionUnsupported));
}

int X11Desktop::atspiPerformAction(const PlatformElement *element, const QString &action)
{
    // The time-out set on the element bounds the wait for the action's answer: 1.5 seconds give
    // 1500 ms, and 0 gives the 2000 ms of the connection. The requests that prepare the action
    // have time-outs of their own, so the call as a whole may take longer.
    const double seconds = element->messagingTimeout.load();
    const int timeoutMs = seconds > 0 ? int(seconds * 1000) : AtspiConnection::requestTimeoutMs;
    return atspiSendAction(element, action)->result(timeoutMs, action);
}
