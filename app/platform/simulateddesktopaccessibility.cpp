// The accessibility side of the simulated desktop: element trees of the
// running applications, counted references, the hit test and the window
// list.

#include "simulateddesktop.h"
#include "simulatedelement.h"

#include <QApplication>
#include <QDebug>
#include <QJsonArray>
#include <QSizeF>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <thread>

namespace {

const QString elementKey = QStringLiteral("__element");
const QString elementsKey = QStringLiteral("__elements");

bool onMainThread()
{
    // Without an application object there is no main thread to compare with, so the call counts as
    // being on it.
    QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Attribute values of a fixture: plain JSON values, or objects naming the
// platform type ({"float": 2}, {"element": "id"}, {"point": [x, y]} ...).
QVariant valueFromJson(const QJsonValue &value)
{
    switch (value.type()) {
    // Gives a valid variant holding a null pointer, which differs from the invalid variant that
    // readers report as kAXErrorNoValue.
    case QJsonValue::Null:
        return QVariant::fromValue(nullptr);
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // JSON has one number type, so whole numbers become integers: 2 and 2.0 are both stored as
        // 2, while 2.5 stays a double. A whole number that must stay a double is written as
        // {"float": 2}.
        if (d == double(qint64(d)))
            return qlonglong(d);
        return d;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        QStringList strings;
        QVariantList mixed;
        // Both lists are filled side by side and one is dropped at the end. ["a", "b"] gives a
        // string list, ["a", 1] a mixed list, and an empty array an empty string list.
        bool allStrings = true;
        for (const QJsonValue &v : array) {
            allStrings = allStrings && v.isString();
            strings << v.toString();
            mixed << valueFromJson(v);
        }
        return allStrings ? QVariant(strings) : QVariant(mixed);
    }
    case QJsonValue::Object: {
        const QJsonObject o = value.toObject();
        // The keys are tried in this order and the first one present decides. {"element": "ok"}
        // becomes a map with "__element" set to "ok", which resolved() later turns into a
        // reference.
        if (o.contains("element"))
            return QVariantMap{{elementKey, o.value("element").toString()}};
        if (o.contains("elements"))
            return QVariantMap{{elementsKey, o.value("elements").toVariant()}};
        if (o.contains("float"))
            return o.value("float").toDouble();
        if (o.contains("url"))
            return QUrl(o.value("url").toString());
        if (o.contains("point")) {
            // Missing coordinates read as 0, so {"point": [5]} gives (5, 0).
            const QJsonArray p = o.value("point").toArray();
            return QPointF(p.at(0).toDouble(), p.at(1).toDouble());
        }
        if (o.contains("size")) {
            const QJsonArray p = o.value("size").toArray();
            return QSizeF(p.at(0).toDouble(), p.at(1).toDouble());
        }
        // An object with none of these keys becomes an invalid value. The attribute is then listed
        // by name, but reading it gives kAXErrorNoValue.
        return {};
    }
    default:
        return {};
    }
}

} // namespace

// ---- building the trees ----

PlatformElement *SimulatedDesktop::newElement(int pid, const QString &id)
{
    // The desktop owns the elements through these unique pointers, so their addresses hold while
    // the container grows. Callers must hold the lock, as none is taken here.
    m_elements.push_back(std::make_unique<PlatformElement>());
    PlatformElement *e = m_elements.back().get();
    e->pid = pid;
    // The number is taken after the element was added, so a first element without an id becomes
    // "#1".
    e->id = id.isEmpty() ? QStringLiteral("#%1").arg(m_elements.size()) : id;
    // An id used twice leads to the newest element. The earlier one stays owned by m_elements but
    // is no longer found by id.
    m_elementsById.insert(e->id, e);
    return e;
}

// Builds an element and, by recursion, the tree below it. The new element knows its parent but is
// not yet among the parent's children: the caller must add it there, or register it as an
// application's root.
PlatformElement *SimulatedDesktop::loadElement(const QJsonObject &o, int pid, PlatformElement *parent)
{
    // The recursion below and callers such as insertElement() arrive here with the lock already
    // held, so the mutex has to be recursive.
    Locker locker(m_mutex);
    PlatformElement *e = newElement(pid, o.value("id").toString());
    e->parent = parent;
    const QJsonObject attributes = o.value("attributes").toObject();
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        e->attributes.insert(it.key(), valueFromJson(it.value()));
    // Short names for common attributes. They are applied after the "attributes" object, so
    // "title" wins over an "AXTitle" given there.
    const struct { const char *key; const char *attribute; } shortcuts[] = {
        {"role", "AXRole"}, {"subrole", "AXSubrole"}, {"title", "AXTitle"},
        {"roleDescription", "AXRoleDescription"}, {"value", "AXValue"}, {"description", "AXDescription"},
    };
    for (const auto &s : shortcuts) {
        if (o.contains(s.key))
            e->attributes.insert(s.attribute, valueFromJson(o.value(s.key)));
    }
    const QJsonArray frame = o.value("frame").toArray();
    // Any other number of entries leaves the frame unset. Such an element has no computed position
    // or size, and the hit test passes over it.
    if (frame.size() == 4)
        e->frame = QRectF(frame.at(0).toDouble(), frame.at(1).toDouble(), frame.at(2).toDouble(), frame.at(3).toDouble());
    for (const QJsonValue &u : o.value("unreadable").toArray())
        e->unreadable << u.toString();
    for (const QJsonValue &a : o.value("actions").toArray()) {
        PlatformElement::Action action;
        // A plain string gives just the name. The description then stays null, which
        // copyActionDescription() answers with kAXErrorNoValue.
        if (a.isString()) {
            action.name = a.toString();
        } else {
            const QJsonObject ao = a.toObject();
            action.name = ao.value("name").toString();
            action.description = ao.value("description").toString();
            action.closes = ao.value("closes").toString();
            // Attributes that performing the action will write to the element carrying it.
            const QJsonObject sets = ao.value("set").toObject();
            for (auto it = sets.begin(); it != sets.end(); ++it)
                action.sets.insert(it.key(), valueFromJson(it.value()));
        }
        e->actions << action;
    }
    // Comes after the attributes are stored, since the role is one of them. The window order runs
    // from front to back, so the window loaded first lies in front, and a window precedes windows
    // nested inside it.
    if (e->role() == QLatin1String("AXWindow")) {
        e->windowNumber = m_nextWindowNumber++;
        m_windowOrder.append(e);
    }
    for (const QJsonValue &c : o.value("children").toArray())
        e->children << loadElement(c.toObject(), pid, e);
    return e;
}

// Returns the application's root without a reference; createApplicationElement() adds one for its
// caller.
PlatformElement *SimulatedDesktop::applicationElement(int pid)
{
    Locker locker(m_mutex);
    if (PlatformElement *e = m_applicationElements.value(pid))
        return e;
    // An application without a tree of its own: an empty application element,
    // invalid when no such process runs.
    PlatformElement *e = newElement(pid, QString());
    e->attributes.insert(QStringLiteral("AXRole"), QStringLiteral("AXApplication"));
    // A process that is not running gets an invalid element that is not registered. A later launch
    // under the same pid can therefore still receive a proper root.
    e->valid = findRunning(pid) != nullptr;
    if (e->valid) {
        e->attributes.insert(QStringLiteral("AXTitle"), findRunning(pid)->localizedName);
        m_applicationElements.insert(pid, e);
    }
    return e;
}

// Marks the whole subtree dead without deleting it. The elements stay owned and findable by id, so
// pointers still held elsewhere can be answered with kAXErrorInvalidUIElement. The lock must be
// held by the caller.
void SimulatedDesktop::invalidateTree(PlatformElement *element)
{
    element->valid = false;
    // Takes windows out of the front-to-back order; for elements that are not windows this does
    // nothing.
    m_windowOrder.removeAll(element);
    for (PlatformElement *child : element->children)
        invalidateTree(child);
}

void SimulatedDesktop::invalidateApplication(int pid)
{
    {
        Locker locker(m_mutex);
        // Taking the root out of the map lets applicationElement() build a fresh one if the pid is
        // asked for again.
        if (PlatformElement *root = m_applicationElements.take(pid))
            invalidateTree(root);
    }
    notifyDestroyedElements();
}

// ---- scripting ----

PlatformElement *SimulatedDesktop::element(const QString &id) const
{
    // The element comes without a reference and may already be invalid, because removed elements
    // keep their id entry. An unknown id gives null.
    Locker locker(m_mutex);
    return m_elementsById.value(id);
}

int SimulatedDesktop::liveElementReferences() const
{
    // Goes up with each retain and down with each matched release, over all elements. Copying
    // AXChildren of an element with three children raises it by 3 until the caller has released
    // them.
    return m_liveReferences.load();
}

int SimulatedDesktop::overReleasedElements() const
{
    // Counts releases of elements whose own count was already 0; these leave the live total
    // unchanged.
    return m_overReleases.load();
}

int SimulatedDesktop::offMainThreadAccessibilityCalls() const
{
    return m_offThreadCalls.load();
}

QStringList SimulatedDesktop::performedActions() const
{
    Locker locker(m_mutex);
    return m_performedActions;
}

void SimulatedDesktop::setHitTestFails(int pid, bool fails)
{
    // The failure shows when the hit test arrives at a window of this process. A window of another
    // process lying in front still answers.
    Locker locker(m_mutex);
    if (fails)
        m_hitTestFails.insert(pid);
    else
        m_hitTestFails.remove(pid);
}

void SimulatedDesktop::setHitTestStopsAtWindow(int pid, bool stops)
{
    // Makes the hit test return the window itself instead of descending to the deepest element
    // under the point.
    Locker locker(m_mutex);
    if (stops)
        m_hitTestStopsAtWindow.insert(pid);
    else
        m_hitTestStopsAtWindow.remove(pid);
}

void SimulatedDesktop::setAccessibilityLatency(int pid, double milliseconds)
{
    Locker locker(m_mutex);
    // Applies to each later request to the process. Zero or a negative value means no waiting.
    m_latencyMs.insert(pid, milliseconds);
}

void SimulatedDesktop::setAccessibilityError(int pid, int error)
{
    Locker locker(m_mutex);
    // Each later request to the process returns this code. Setting kAXErrorSuccess, which is 0,
    // lets requests through again.
    m_injectedErrors.insert(pid, error);
}

int SimulatedDesktop::accessibilityRequests(int pid) const
{
    Locker locker(m_mutex);
    // A negative pid asks for the sum over all processes.
    if (pid >= 0)
        return m_requests.value(pid);
    int total = 0;
    for (int count : m_requests)
        total += count;
    return total;
}

// Counts the elements asked at least once since the last reset: an element asked five times adds
// 1. Elements merely returned by a query do not count until they are asked themselves.
int SimulatedDesktop::visitedElements() const
{
    Locker locker(m_mutex);
    int visited = 0;
    for (const auto &e : m_elements)
        visited += e->requests.load() > 0 ? 1 : 0;
    return visited;
}

// The observer runs inside applicationRequest(), on the calling thread and with the lock held. It
// is called before latency and injected error are looked up, so a change it makes to them already
// applies to that request.
void SimulatedDesktop::setAccessibilityRequestObserver(const std::function<void(int)> &observer)
{
    Locker locker(m_mutex);
    m_requestObserver = observer;
}

void SimulatedDesktop::resetAccessibilityRequests()
{
    // Clears the counts per process and per element. Live references, over-releases and unanswered
    // requests keep their totals.
    Locker locker(m_mutex);
    m_requests.clear();
    for (const auto &e : m_elements)
        e->requests.store(0);
}

PlatformElement *SimulatedDesktop::insertElement(const QString &parentId, int index, const QJsonObject &object)
{
    Locker locker(m_mutex);
    PlatformElement *parent = m_elementsById.value(parentId);
    // Nothing is loaded below a parent that is unknown or already removed.
    if (!parent || !parent->valid)
        return nullptr;
    PlatformElement *e = loadElement(object, parent->pid, parent);
    // An index outside 0 to the number of children appends. With three children, 3, -1 and 9 all
    // put the new element last.
    if (index < 0 || index > parent->children.size())
        index = parent->children.size();
    parent->children.insert(index, e);
    return e;
}

// Returns false just for an unknown id. The element is detached from its parent first, so that the
// parent's AXChildren no longer lists it, and its subtree is then marked invalid.
bool SimulatedDesktop::removeElement(const QString &id)
{
    {
        Locker locker(m_mutex);
        PlatformElement *e = m_elementsById.value(id);
        if (!e)
            return false;
        if (e->parent)
            e->parent->children.removeAll(e);
        invalidateTree(e);
    }
    notifyDestroyedElements();
    return true;
}

bool SimulatedDesktop::setElementAttribute(const QString &id, const QString &attribute, const QJsonValue &value)
{
    Locker locker(m_mutex);
    PlatformElement *e = m_elementsById.value(id);
    if (!e)
        return false;
    // An undefined value removes the attribute, while a JSON null stores a null value. No access
    // check runs here, so scripting costs no request and works on invalid elements too.
    if (value.isUndefined())
        e->attributes.remove(attribute);
    else
        e->attributes.insert(attribute, valueFromJson(value));
    return true;
}

bool SimulatedDesktop::moveElement(const QString &id, const QPointF &delta)
{
    Locker locker(m_mutex);
    PlatformElement *e = m_elementsById.value(id);
    if (!e)
        return false;
    // Shifts the frames of the whole subtree directly, without counting a request.
    moveTree(e, delta);
    return true;
}

// ---- references ----

PlatformElement *SimulatedDesktop::createApplicationElement(int pid)
{
    PlatformElement *e = applicationElement(pid);
    // The caller owns this reference and has to release it, also when the element is invalid
    // because no such process runs.
    retainElement(e);
    return e;
}

PlatformElement *SimulatedDesktop::createSystemWideElement()
{
    {
        Locker locker(m_mutex);
        // Built on first use and shared from then on; each call adds a reference of its own.
        if (!m_systemWide) {
            m_systemWide = newElement(0, QStringLiteral("#systemWide"));
            // The flag keeps checkAccess() from charging requests on this element to an
            // application, as pid 0 belongs to none.
            m_systemWide->systemWide = true;
            m_systemWide->attributes.insert(QStringLiteral("AXRole"), QStringLiteral("AXSystemWide"));
        }
    }
    retainElement(m_systemWide);
    return m_systemWide;
}

void SimulatedDesktop::retainElement(PlatformElement *element)
{
    if (!element)
        return;
    // The element's own count detects over-releases, the total detects leaks. Both must change
    // together here and in releaseElement().
    ++element->references;
    ++m_liveReferences;
}

void SimulatedDesktop::releaseElement(PlatformElement *element)
{
    if (!element)
        return;
    int current = element->references.load();
    // The exchange keeps the count from falling below 0 without a lock. If two threads release a
    // last reference, both read 1; one stores 0, the other's exchange fails, reloads 0 and is
    // counted as an over-release. Reaching 0 does not delete the element.
    do {
        if (current <= 0) {
            ++m_overReleases;
            qCritical() << "Error: released an element that holds no reference:" << element->id;
            return;
        }
    } while (!element->references.compare_exchange_weak(current, current - 1));
    --m_liveReferences;
}

bool SimulatedDesktop::elementsEqual(const PlatformElement *a, const PlatformElement *b) const
{
    // Elements are equal when they are the same object. Two null pointers are not equal.
    return a && b && a == b;
}

uint SimulatedDesktop::elementHash(const PlatformElement *element) const
{
    // Hashes the address, which agrees with the comparison in elementsEqual().
    return qHash(element);
}

// ---- queries ----

int SimulatedDesktop::checkAccess(const PlatformElement *element, const QString &attribute, bool request) const
{
    // The checks run in a fixed order and the first failure is returned. The thread check alone
    // just counts and lets the call go on.
    if (!onMainThread()) {
        ++m_offThreadCalls;
        // Counted rather than aborting, so that a test can name the culprit.
        qCritical() << "Error: accessibility call outside the main thread";
    }
    if (!accessibilityTrusted())
        return kAXErrorAPIDisabled;
    if (!element)
        return kAXErrorIllegalArgument;
    if (!element->valid)
        return kAXErrorInvalidUIElement;
    // Callers that make a request must hold the lock, since applicationRequest() changes shared
    // maps. elementPid() passes false and so costs neither a count nor latency.
    if (request && !element->systemWide) {
        ++const_cast<PlatformElement *>(element)->requests;
        if (const int error = applicationRequest(element->pid))
            return error;
    }
    // Comes after the request, so an unreadable attribute still costs a request and its latency.
    // The names "*names*" and "*actions*" passed by the list queries let a fixture mark those
    // lists unreadable too.
    if (!attribute.isEmpty() && element->isUnreadable(attribute))
        return kAXErrorCannotComplete;
    return kAXErrorSuccess;
}

int SimulatedDesktop::applicationRequest(int pid) const
{
    // The callers hold the lock, and it stays held through the wait below. Other threads that need
    // the desktop wait along with the caller.
    ++m_requests[pid];
    if (m_requestObserver)
        m_requestObserver(pid);
    const double latency = m_latencyMs.value(pid);
    if (latency > 0) {
        // The application answers on the caller's thread after its latency;
        // short latencies are waited out precisely.
        const auto until = std::chrono::steady_clock::now()
            + std::chrono::nanoseconds(qint64(latency * 1e6));
        // From 2 ms on the thread sleeps; the loop below then ends almost at once. A latency of
        // 0.5 ms, or 500000 ns, is spent entirely in the loop, because a sleep that short could
        // overshoot by far.
        if (latency >= 2)
            std::this_thread::sleep_until(until);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    // An application without an injected error yields 0, which callers take as success.
    const int error = m_injectedErrors.value(pid);
    // Counts injected failures alone. Unreadable attributes and hit tests made to fail return the
    // same code without passing here.
    if (error == kAXErrorCannotComplete)
        ++m_unanswered;
    return error;
}

quint64 SimulatedDesktop::unansweredAccessibilityRequests() const
{
    return m_unanswered.load();
}

int SimulatedDesktop::elementPid(const PlatformElement *element, int &pid) const
{
    // The pid is 0 after a failure. Trust and validity are checked as in other queries, but the
    // application is not asked.
    pid = 0;
    const int error = checkAccess(element, QString(), false);
    if (error != kAXErrorSuccess)
        return error;
    pid = element->pid;
    return kAXErrorSuccess;
}

PlatformElement *SimulatedDesktop::windowOf(const PlatformElement *element) const
{
    // The search starts at the parent, so a window is not its own window. An element without a
    // window above it gives null.
    for (PlatformElement *p = element ? element->parent : nullptr; p; p = p->parent) {
        if (p->role() == QLatin1String("AXWindow"))
            return p;
    }
    return nullptr;
}

// The value of an attribute as stored or computed, elements unretained.
bool SimulatedDesktop::readAttribute(const PlatformElement *e, const QString &attribute, QVariant &value) const
{
    const auto ref = [](PlatformElement *p) { return QVariant::fromValue(PlatformElementRef{p}); };
    // For the system-wide element the focus attributes come from the active application. If none
    // is active, or it has no registered tree, the lookup goes on with the stored attributes.
    if (e->systemWide) {
        const int activePid = menuBarOwningApplicationPid();
        PlatformElement *app = m_applicationElements.value(activePid);
        if (attribute == QLatin1String("AXFocusedApplication") && app) {
            value = ref(app);
            return true;
        }
        if (attribute == QLatin1String("AXFocusedUIElement") && app) {
            // This is usually the stored id marker, which the caller still has to pass through
            // resolved().
            value = app->attributes.value(QStringLiteral("AXFocusedUIElement"));
            return value.isValid();
        }
    }
    // Stored values come before computed ones. A fixture that stores its own AXPosition keeps
    // returning it, whatever the frame says.
    if (e->attributes.contains(attribute)) {
        value = e->attributes.value(attribute);
        return true;
    }
    if (attribute == QLatin1String("AXParent") && e->parent) {
        value = ref(e->parent);
        return true;
    }
    // Answers even without children, so a leaf gives an empty list and not a missing value.
    if (attribute == QLatin1String("AXChildren") && !e->systemWide) {
        PlatformElementRefList children;
        for (PlatformElement *c : e->children)
            children << PlatformElementRef{c};
        value = QVariant::fromValue(children);
        return true;
    }
    // Looks at direct children only; a window nested deeper is not listed.
    if (attribute == QLatin1String("AXWindows") && e->role() == QLatin1String("AXApplication")) {
        PlatformElementRefList windows;
        for (PlatformElement *c : e->children) {
            if (c->role() == QLatin1String("AXWindow"))
                windows << PlatformElementRef{c};
        }
        value = QVariant::fromValue(windows);
        return true;
    }
    if ((attribute == QLatin1String("AXWindow") || attribute == QLatin1String("AXTopLevelUIElement"))
        && windowOf(e)) {
        value = ref(windowOf(e));
        return true;
    }
    // Position and size are taken from the frame at each read, so a move by moveTree() shows at
    // once.
    if (attribute == QLatin1String("AXPosition") && e->frame) {
        value = e->frame->topLeft();
        return true;
    }
    if (attribute == QLatin1String("AXSize") && e->frame) {
        value = e->frame->size();
        return true;
    }
    return false;
}

// Turns stored element ids into element values, retaining them if asked.
QVariant SimulatedDesktop::resolved(const QVariant &stored, bool retain)
{
    // Each element handed out passes through here, which makes one reference per list entry. An
    // element listed twice is retained twice and must be released twice.
    const auto take = [this, retain](PlatformElement *p) {
        if (retain)
            retainElement(p);
        return PlatformElementRef{p};
    };
    if (stored.userType() == qMetaTypeId<PlatformElementRef>())
        return QVariant::fromValue(take(stored.value<PlatformElementRef>().element));
    if (stored.userType() == qMetaTypeId<PlatformElementRefList>()) {
        PlatformElementRefList list;
        for (const PlatformElementRef &r : stored.value<PlatformElementRefList>())
            list << take(r.element);
        return QVariant::fromValue(list);
    }
    if (stored.type() == QVariant::Map) {
        const QVariantMap map = stored.toMap();
        if (map.contains(elementKey)) {
            // A removed element is still found here and is handed out; queries on it then return
            // kAXErrorInvalidUIElement. An id that was not loaded gives an invalid value.
            PlatformElement *p = m_elementsById.value(map.value(elementKey).toString());
            return p ? QVariant::fromValue(take(p)) : QVariant();
        }
        if (map.contains(elementsKey)) {
            PlatformElementRefList list;
            // Unknown ids are dropped, so a list of two ids with one unknown gives a single
            // element.
            for (const QString &id : map.value(elementsKey).toStringList()) {
                if (PlatformElement *p = m_elementsById.value(id))
                    list << take(p);
            }
            return QVariant::fromValue(list);
        }
    }
    return stored;
}

int SimulatedDesktop::copyAttributeNames(const PlatformElement *element, QStringList &names)
{
    names.clear();
    Locker locker(m_mutex);
    int error = checkAccess(element, QStringLiteral("*names*"));
    if (error != kAXErrorSuccess)
        return error;
    // Computed attributes are listed only if they have a value for this element: one without a
    // frame shows neither AXPosition nor AXSize.
    for (const QString &computed : {QStringLiteral("AXRole"), QStringLiteral("AXParent"),
                                    QStringLiteral("AXChildren"), QStringLiteral("AXWindows"),
                                    QStringLiteral("AXWindow"), QStringLiteral("AXPosition"),
                                    QStringLiteral("AXSize")}) {
        // Holds unretained references, so there is nothing to release after probing.
        QVariant ignored;
        if (readAttribute(element, computed, ignored))
            names << computed;
    }
    for (const QString &stored : element->attributes.keys()) {
        // A name may be both computed and stored, as AXRole is, and must appear once.
        if (!names.contains(stored))
            names << stored;
    }
    return kAXErrorSuccess;
}

int SimulatedDesktop::copyAttributeValue(const PlatformElement *element, const QString &attribute,
                                         QVariant &value)
{
    value = QVariant();
    Locker locker(m_mutex);
    const int error = checkAccess(element, attribute);
    if (error != kAXErrorSuccess)
        return error;
    QVariant stored;
    if (!readAttribute(element, attribute, stored))
        return kAXErrorNoValue;
    // References in the value are retained, and the caller has to release them. An invalid result
    // carries none.
    value = resolved(stored, true);
    return value.isValid() ? kAXErrorSuccess : kAXErrorNoValue;
}

int SimulatedDesktop::copyMultipleAttributeValues(const PlatformElement *element, const QStringList &attributes,
                                                 QList<QVariant> &values)
{
    values.clear();
    Locker locker(m_mutex);
    // One check for the whole batch, so ten attributes cost one request and one latency.
    // Unreadable attributes are therefore tested one by one below.
    const int error = checkAccess(element);
    if (error != kAXErrorSuccess)
        return error;
    for (const QString &attribute : attributes) {
        QVariant stored;
        // A failed attribute keeps its place as an invalid entry, so that values[i] belongs to
        // attributes[i].
        if (element->isUnreadable(attribute) || !readAttribute(element, attribute, stored))
            values << QVariant();
        else
            values << resolved(stored, true);
    }
    return kAXErrorSuccess;
}

int SimulatedDesktop::attributeValueCount(const PlatformElement *element, const QString &attribute, int &count)
{
    count = 0;
    QVariant value;
    // Counts by copying the value, so it costs one request and retains the elements. They are
    // released again below, which leaves the live total as it was.
    const int error = copyAttributeValue(element, attribute, value);
    if (error != kAXErrorSuccess)
        return error;
    if (value.userType() == qMetaTypeId<PlatformElementRefList>()) {
        const PlatformElementRefList list = value.value<PlatformElementRefList>();
        count = list.size();
        for (const PlatformElementRef &r : list)
            releaseElement(r.element);
        return kAXErrorSuccess;
    }
    if (value.userType() == qMetaTypeId<PlatformElementRef>())
        releaseElement(value.value<PlatformElementRef>().element);
    // Strings are kept out explicitly and, like single numbers, end in kAXErrorIllegalArgument.
    if (value.canConvert<QVariantList>() && value.type() != QVariant::String) {
        count = value.toList().size();
        return kAXErrorSuccess;
    }
    return kAXErrorIllegalArgument;
}

// ---- changes ----

void SimulatedDesktop::moveTree(PlatformElement *element, const QPointF &delta)
{
    // Frames are in screen coordinates, not relative to the parent, so the children must move by
    // the same amount. An element without a frame still passes the shift on.
    if (element->frame)
        element->frame->translate(delta);
    for (PlatformElement *child : element->children)
        moveTree(child, delta);
}

void SimulatedDesktop::raiseWindow(PlatformElement *window)
{
    // Removed before it is put in front, so that the window stands in the order once.
    m_windowOrder.removeAll(window);
    m_windowOrder.prepend(window);
    if (PlatformElement *app = m_applicationElements.value(window->pid)) {
        // Stored as an id marker, like a fixture's own references, and resolved when read.
        app->attributes.insert(QStringLiteral("AXFocusedWindow"), QVariantMap{{elementKey, window->id}});
        for (PlatformElement *sibling : app->children) {
            // Exactly the raised window becomes main. Windows whose fixture has no AXMain do not
            // gain the attribute.
            if (sibling->role() == QLatin1String("AXWindow") && sibling->attributes.contains(QStringLiteral("AXMain")))
                sibling->attributes.insert(QStringLiteral("AXMain"), sibling == window);
        }
    }
}

int SimulatedDesktop::setAttributeValue(PlatformElement *element, const QString &attribute, const QVariant &value)
{
    // The activation waits until the lock of this scope is released, because makeActive() goes on
    // to notify workspace observers.
    int pidToActivate = 0;
    {
        Locker locker(m_mutex);
        const int error = checkAccess(element, attribute);
        if (error != kAXErrorSuccess)
            return error;
        if (attribute == QLatin1String("AXPosition") && element->frame) {
            // Turns the new position into a shift for the subtree. A frame at (10, 20) set to (15,
            // 20) moves everything below it by (5, 0).
            moveTree(element, value.toPointF() - element->frame->topLeft());
            return kAXErrorSuccess;
        }
        if (attribute == QLatin1String("AXSize") && element->frame) {
            // Resizing leaves the children's frames as they are.
            element->frame->setSize(value.toSizeF());
            return kAXErrorSuccess;
        }
        if (attribute == QLatin1String("AXFrontmost") && element->role() == QLatin1String("AXApplication")) {
            // Writing false is accepted and changes nothing; the same holds for AXMain below.
            if (value.toBool())
                pidToActivate = element->pid;
        } else if (attribute == QLatin1String("AXMain") && element->role() == QLatin1String("AXWindow")) {
            if (value.toBool())
                raiseWindow(element);
        } else if (element->attributes.contains(attribute)) {
            element->attributes.insert(attribute, value);
        } else {
            return kAXErrorAttributeUnsupported;
        }
    }
    if (pidToActivate)
        makeActive(pidToActivate);
    return kAXErrorSuccess;
}

int SimulatedDesktop::copyActionNames(const PlatformElement *element, QStringList &names)
{
    names.clear();
    Locker locker(m_mutex);
    const int error = checkAccess(element, QStringLiteral("*actions*"));
    if (error != kAXErrorSuccess)
        return error;
    for (const PlatformElement::Action &a : element->actions)
        names << a.name;
    return kAXErrorSuccess;
}

int SimulatedDesktop::copyActionDescription(const PlatformElement *element, const QString &action,
                                            QString &description)
{
    description.clear();
    Locker locker(m_mutex);
    const int error = checkAccess(element, QStringLiteral("*actions*"));
    if (error != kAXErrorSuccess)
        return error;
    for (const PlatformElement::Action &a : element->actions) {
        if (a.name == action) {
            // A known action without a description gives kAXErrorNoValue, an unknown action
            // kAXErrorActionUnsupported.
            description = a.description;
            return a.description.isNull() ? kAXErrorNoValue : kAXErrorSuccess;
        }
    }
    return kAXErrorActionUnsupported;
}

int SimulatedDesktop::performAction(PlatformElement *element, const QString &action)
{
    Locker locker(m_mutex);
    const int error = checkAccess(element, QStringLiteral("*actions*"));
    if (error != kAXErrorSuccess)
        return error;
    // A disabled element takes the action and does nothing, as toolkits
    // answer for theirs.
    const QVariant enabled = element->attributes.value(QStringLiteral("AXEnabled"));
    // Only a boolean false disables. An element without AXEnabled counts as enabled.
    const bool disabled = enabled.type() == QVariant::Bool && !enabled.toBool();
    for (const PlatformElement::Action &a : element->actions) {
        if (a.name != action)
            continue;
        // Stands after the name test, so a disabled element still refuses an action it does not
        // have. The ignored action is not recorded.
        if (disabled)
            return kAXErrorSuccess;
        // Recorded as id and action, such as "ok:AXPress", in the order performed.
        m_performedActions << element->id + QLatin1Char(':') + action;
        // Written straight into the stored attributes; the frame and the window order are not
        // touched by this.
        for (auto it = a.sets.cbegin(); it != a.sets.cend(); ++it)
            element->attributes.insert(it.key(), it.value());
        if (action == QLatin1String("AXRaise") && element->role() == QLatin1String("AXWindow"))
            raiseWindow(element);
        // An id that matches no element closes nothing. Closing comes last, so the action's other
        // effects are applied even when it closes the window holding this element.
        if (PlatformElement *closed = m_elementsById.value(a.closes)) {
            if (closed->parent)
                closed->parent->children.removeAll(closed);
            invalidateTree(closed);
            notifyDestroyedElements();
        }
        return kAXErrorSuccess;
    }
    return kAXErrorActionUnsupported;
}

// ---- hit test and window list ----

PlatformElement *SimulatedDesktop::deepestAt(PlatformElement *element, const QPointF &point) const
{
    // Later children lie on top of earlier ones.
    for (auto it = element->children.crbegin(); it != element->children.crend(); ++it) {
        PlatformElement *child = *it;
        // The first match is final: the search does not turn back to siblings below it. A child
        // without a frame hides its whole subtree from the hit test.
        if (child->frame && child->frame->contains(point))
            return deepestAt(child, point);
    }
    // No child covers the point, so the element itself is the deepest one.
    return element;
}

bool SimulatedDesktop::ownWindowAt(const QPointF &point) const
{
    // Top-level widgets exist only with a QApplication; with a plain core application no own
    // window can be hit.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    // Click-through overlays are not hit.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !w->testAttribute(Qt::WA_TransparentForMouseEvents)
            && QRectF(w->frameGeometry()).contains(point))
            return true;
    }
    return false;
}

int SimulatedDesktop::copyElementAtPosition(const PlatformElement *root, const QPointF &point,
                                            PlatformElement *&element)
{
    element = nullptr;
    Locker locker(m_mutex);
    const int error = checkAccess(root);
    if (error != kAXErrorSuccess)
        return error;
    // The program's own widgets lie above the simulated windows and have no element here, so a
    // system-wide hit on them finds nothing. A test starting from one application ignores them.
    if (root->systemWide && ownWindowAt(point))
        return kAXErrorNoValue;
    // Runs from front to back, so the first window that qualifies is the visible one.
    for (PlatformElement *window : m_windowOrder) {
        if (!root->systemWide && window->pid != root->pid)
            continue;
        // Windows that cannot be seen are passed over, which lets the one behind them answer.
        if (!window->valid || !window->frame || !window->frame->contains(point)
            || window->attributes.value(QStringLiteral("AXMinimized")).toBool())
            continue;
        if (m_hitTestFails.contains(window->pid))
            return kAXErrorCannotComplete;
        // The owner of the window is asked here, on top of the check of the root above. Starting
        // from an application's root costs two requests to it, starting from the system-wide
        // element one.
        if (const int injected = applicationRequest(window->pid))
            return injected;
        element = m_hitTestStopsAtWindow.contains(window->pid) ? window : deepestAt(window, point);
        // The caller has to release the element found.
        retainElement(element);
        return kAXErrorSuccess;
    }
    return kAXErrorNoValue;
}

QList<PlatformWindowInfo> SimulatedDesktop::windowList() const
{
    QList<PlatformWindowInfo> windows;
    // The program's own windows come first, matching the hit test, where they lie above the
    // simulated ones.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        const int ownPid = int(QCoreApplication::applicationPid());
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && !w->testAttribute(Qt::WA_TransparentForMouseEvents))
                windows << PlatformWindowInfo{quint64(w->winId()), ownPid, QRectF(w->frameGeometry()), w->windowTitle()};
        }
    }
    Locker locker(m_mutex);
    // Keeps the front-to-back order and leaves out windows the hit test would skip. No application
    // is asked, so the list costs no request.
    for (PlatformElement *window : m_windowOrder) {
        if (!window->valid || !window->frame || window->attributes.value(QStringLiteral("AXMinimized")).toBool())
            continue;
        windows << PlatformWindowInfo{window->windowNumber, window->pid, *window->frame,
                                      window->attributes.value(QStringLiteral("AXTitle")).toString()};
    }
    return windows;
}
