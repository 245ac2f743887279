// Reading, walking and comparing accessibility elements of other
// applications through the backend.

#include "accessibility.h"

#include "platform.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <cmath>
#include <optional>

namespace {

const QString kRole = QStringLiteral("AXRole");
const QString kTitle = QStringLiteral("AXTitle");
const QString kParent = QStringLiteral("AXParent");
const QString kChildren = QStringLiteral("AXChildren");
const QString kWindowRole = QStringLiteral("AXWindow");
const QChar objectReplacementCharacter(0xfffc);

// Tells whether a value carries an element reference that someone has to release or adopt. The
// type must match exactly; a mere possible conversion does not count.
bool isElementValue(const QVariant &value)
{
    return value.userType() == qMetaTypeId<PlatformElementRef>();
}

bool isElementListValue(const QVariant &value)
{
    return value.userType() == qMetaTypeId<PlatformElementRefList>();
}

// Finds the listed application of a process. UIElementPID() reports failure as 0, so a failed
// lookup ends at the first test without asking for the list.
std::optional<RunningApplication> runningApplicationWithPid(int pid)
{
    if (pid <= 0)
        return std::nullopt;
    for (const RunningApplication &app : platformBackend()->runningApplications()) {
        if (app.pid == pid)
            return app;
    }
    return std::nullopt;
}

// Fractions are cut towards zero, so 10.9 becomes 10 and -0.5 becomes 0. Callers pass frames that
// frameIsOnScreenScale() has accepted, because converting a double outside the range of int is
// undefined.
QRect rectFromFrame(const QRectF &frame)
{
    return QRect(int(frame.x()), int(frame.y()), int(frame.width()), int(frame.height()));
}

void logTreeLimit(const AXUIElementRef element)
{
    qWarning().noquote() << "Error: UI element hierarchy is cyclic or deeper than"
                         << maximumUIElementTreeDepth << "levels:" << UIElementDebugInfo(element);
}

// Ends a walk up a hierarchy that meets an element again or goes on too
// long.
class UpwardWalk
{
public:
    // The start element is not retained, as it only serves the log line; it must outlive the walk.
    explicit UpwardWalk(AXUIElementRef start) : m_start(start) {}

    // False, with a log line, when the walk must end.
    bool enter(const UIElementRef &element)
    {
        // The size is tested before the insertion, so the start and maximumUIElementTreeDepth
        // further elements are let in: with a depth of 3, the fifth element is refused. Membership
        // goes by the backend's equality, so another reference to an element already met also ends
        // the walk.
        if (m_seen.size() > maximumUIElementTreeDepth || m_seen.contains(element)) {
            logTreeLimit(m_start);
            return false;
        }
        m_seen.insert(element);
        return true;
    }

private:
    AXUIElementRef m_start;
    QSet<UIElementRef> m_seen;
};

// The first of the element and its ancestors that `accept` takes, retained.
template <typename Accept>
AXUIElementRef copyFirstOnParentChain(const AXUIElementRef element, Accept accept)
{
    // The walk holds a reference of its own, so the caller's stays untouched. On success take()
    // passes the current one on, and the caller must release it.
    UIElementRef current = UIElementRef::retain(element);
    UpwardWalk walk(element);
    while (current) {
        // The caller gets null here just as when nothing matched; only the log tells the two
        // apart.
        if (!walk.enter(current))
            return nullptr;
        if (accept(current.get()))
            return current.take();
        // The parent is copied before the assignment releases the element it was read from.
        current = UIElementRef::adopt(copyUIElementParent(current.get()));
    }
    return nullptr;
}

QString typeDescription(const QVariant &value)
{
    if (isElementValue(value) || isElementListValue(value))
        return QStringLiteral("AXUIElement");
    switch (value.userType()) {
    case QMetaType::QPointF:
    case QMetaType::QSizeF:
    case QMetaType::QRectF:
        return QStringLiteral("AXValue");
    default:
        return QString::fromLatin1(value.typeName());
    }
}

QString valueDescription(const QVariant &value)
{
    if (isElementValue(value))
        return UIElementDebugInfo(value.value<PlatformElementRef>().element);
    QString text;
    QDebug(&text).nospace() << value;
    return text;
}

// The conversion table of attribute values.
QVariant convertedValue(const QVariant &raw, bool quiet)
{
    // The conversion does not release element references in the raw value. The callers do that
    // afterwards, since describing an unsupported value may still have to query its element.
    if (!raw.isValid())
        return {};
    switch (raw.userType()) {
    case QMetaType::QString:
        return raw;
    case QMetaType::Double:
    case QMetaType::Float:
        return raw.toDouble();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Integers of these widths all leave as long long, so that callers meet one integer type.
        return QVariant(raw.toLongLong());
    case QMetaType::Bool:
        return raw.toBool();
    case QMetaType::QStringList:
        return raw;
    case QMetaType::Nullptr:
        // A null value becomes a valid variant with a null pointer, which keeps it apart from the
        // invalid variant that stands for failure.
        return QVariant(QMetaType::VoidStar, nullptr);
    case QMetaType::QUrl:
        return raw.toUrl().toString();
    case QMetaType::QVariantList: {
        QStringList strings;
        for (const QVariant &entry : raw.toList()) {
            // One entry that is not a string makes the whole list fail, and the strings gathered
            // so far are dropped. An empty list gives an empty string list.
            if (entry.userType() != QMetaType::QString) {
                if (!quiet)
                    qDebug() << "Note: Tried to get UI element attribute value of an array containing non-strings";
                return {};
            }
            strings << entry.toString();
        }
        return strings;
    }
    default:
        break;
    }
    // This type's id is given at run time, so it cannot be a case label in the switch above.
    if (isElementListValue(raw)) {
        // An empty array gives no hint of what it would hold, so it passes as an empty list of
        // strings.
        if (raw.value<PlatformElementRefList>().isEmpty())
            return QStringList();
        if (!quiet)
            qDebug() << "Note: Tried to get UI element attribute value of an array containing non-strings";
        return {};
    }
    if (!quiet) {
        qDebug() << "Warning: Tried to get UI element attribute value of unsupported type:";
        qDebug().noquote() << "  type: " + typeDescription(raw);
        qDebug().noquote() << "  description: " + valueDescription(raw);
    }
    return {};
}

} // namespace

// Returns the element that an attribute holds, together with the reference that came in the reply;
// the caller must release or adopt it. Null stands both for a failed request and for a value of
// another type.
AXUIElementRef copyElementAttribute(const AXUIElementRef element, const QString &attribute)
{
    QVariant raw;
    if (axCopyAttributeValue(element, attribute, raw) != kAXErrorSuccess)
        return nullptr;
    if (isElementValue(raw))
        return raw.value<PlatformElementRef>().element;
    // A list of elements also ends up here, and its references would leak if they were not
    // released.
    axReleaseElementsIn(raw);
    return nullptr;
}

// Fills the array with the elements of a list attribute. It is cleared first, so it is empty after
// a failure; a value of another type is released and reported as kAXErrorIllegalArgument.
int copyElementArrayAttribute(const AXUIElementRef element, const QString &attribute, UIElementArray &array)
{
    array.clear();
    QVariant raw;
    const int error = axCopyAttributeValue(element, attribute, raw);
    if (error != kAXErrorSuccess)
        return error;
    if (!isElementListValue(raw)) {
        axReleaseElementsIn(raw);
        return kAXErrorIllegalArgument;
    }
    for (const PlatformElementRef &ref : raw.value<PlatformElementRefList>())
        array << UIElementRef::adopt(ref.element);
    return kAXErrorSuccess;
}


// ---- references ----

void axRetain(AXUIElementRef element)
{
    if (element)
        platformBackend()->retainElement(element);
}

void axRelease(AXUIElementRef element)
{
    if (element)
        platformBackend()->releaseElement(element);
}

quint64 axUnansweredRequests()
{
    return platformBackend()->unansweredAccessibilityRequests();
}

// Null equals nothing here, not even another null. UIElementRef::operator== differs: it treats two
// null references as equal.
bool axEqual(AXUIElementRef a, AXUIElementRef b)
{
    return a && b && platformBackend()->elementsEqual(a, b);
}

uint axHash(AXUIElementRef element)
{
    return element ? platformBackend()->elementHash(element) : 0;
}

AXUIElementRef axCreateApplication(int pid)
{
    return platformBackend()->createApplicationElement(pid);
}

AXUIElementRef axCreateSystemWide()
{
    return platformBackend()->createSystemWideElement();
}

int axCopyAttributeValue(AXUIElementRef element, const QString &attribute, QVariant &value)
{
    // Resetting first means that callers can examine the value or pass it to axReleaseElementsIn()
    // after an error too.
    value = QVariant();
    if (!element)
        return kAXErrorIllegalArgument;
    return platformBackend()->copyAttributeValue(element, attribute, value);
}

int axSetAttributeValue(AXUIElementRef element, const QString &attribute, const QVariant &value)
{
    if (!element)
        return kAXErrorIllegalArgument;
    return platformBackend()->setAttributeValue(element, attribute, value);
}

int axSetMessagingTimeout(AXUIElementRef element, double seconds)
{
    if (!element)
        return kAXErrorIllegalArgument;
    return platformBackend()->setMessagingTimeout(element, seconds);
}

int axPerformAction(AXUIElementRef element, const QString &action)
{
    if (!element)
        return kAXErrorIllegalArgument;
    return platformBackend()->performAction(element, action);
}

// A null element still yields a reply object carrying the error, so callers need no separate path
// for it.
std::shared_ptr<ElementActionReply> axSendAction(AXUIElementRef element, const QString &action)
{
    if (!element)
        return ElementActionReply::answered(kAXErrorIllegalArgument);
    return platformBackend()->sendAction(element, action);
}

// Releases the reference or references in a raw value and does nothing for other types, an invalid
// variant included. The variant keeps the bare pointers, so call this once per value and do not
// use its elements afterwards.
void axReleaseElementsIn(const QVariant &value)
{
    if (isElementValue(value)) {
        axRelease(value.value<PlatformElementRef>().element);
    } else if (isElementListValue(value)) {
        for (const PlatformElementRef &ref : value.value<PlatformElementRefList>())
            axRelease(ref.element);
    }
}

// Takes over a reference the caller already owns, such as the result of a copy function, without
// counting it again. For a borrowed pointer use retain(); adopting one would lead to a release too
// many.
UIElementRef UIElementRef::adopt(AXUIElementRef element)
{
    return UIElementRef(element);
}

UIElementRef UIElementRef::retain(AXUIElementRef element)
{
    axRetain(element);
    return UIElementRef(element);
}

UIElementRef::UIElementRef(const UIElementRef &other)
    : m_element(other.m_element)
{
    axRetain(m_element);
}

UIElementRef::UIElementRef(UIElementRef &&other) noexcept
    : m_element(other.m_element)
{
    // Emptied so that the destructor of the other object does not release the reference that moved
    // here.
    other.m_element = nullptr;
}

UIElementRef &UIElementRef::operator=(const UIElementRef &other)
{
    if (this != &other) {
        axRetain(other.m_element);
        axRelease(m_element);
        m_element = other.m_element;
    }
    return *this;
}

UIElementRef &UIElementRef::operator=(UIElementRef &&other) noexcept
{
    // Without this test, moving an object onto itself would release its element and leave it null.
    if (this != &other) {
        axRelease(m_element);
        m_element = other.m_element;
        other.m_element = nullptr;
    }
    return *this;
}

UIElementRef::~UIElementRef()
{
    axRelease(m_element);
}

// Hands the reference to the caller without releasing it and leaves this object null. The copy
// functions use it to return what they hold.
AXUIElementRef UIElementRef::take()
{
    AXUIElementRef element = m_element;
    m_element = nullptr;
    return element;
}

void UIElementRef::reset()
{
    axRelease(m_element);
    m_element = nullptr;
}

bool UIElementRef::operator==(const UIElementRef &other) const
{
    // axEqual() is false for null, but a set needs a key to equal itself, so null references are
    // compared here.
    if (!m_element || !other.m_element)
        return m_element == other.m_element;
    return axEqual(m_element, other.m_element);
}

uint qHash(const UIElementRef &element, uint seed)
{
    // The hash comes from the backend, not from the pointer, because two different pointers can
    // stand for the same element and equal keys must have equal hashes.
    return axHash(element.get()) ^ seed;
}

QString proToolsBundleIdentifier()
{
    return QStringLiteral("com.avid.ProTools");
}

// ---- geometry ----

bool frameIsOnScreenScale(const QRectF &frame)
{
    // NaN and infinity fail the first test. The sums are checked as well, because a left edge and
    // a width each at the limit would put the right edge at twice the limit.
    const auto within = [](double value) { return std::isfinite(value) && std::abs(value) <= maximumFrameCoordinate; };
    return within(frame.left()) && within(frame.top()) && within(frame.width()) && within(frame.height())
        && within(frame.left() + frame.width()) && within(frame.top() + frame.height());
}

// Returns (0, 0) when the position cannot be read or lies out of scale, which looks the same as an
// element really placed at the origin.
QPoint UIElementPosition(const AXUIElementRef element)
{
    QVariant raw;
    if (axCopyAttributeValue(element, QStringLiteral("AXPosition"), raw) != kAXErrorSuccess
        || raw.userType() != QMetaType::QPointF) {
        axReleaseElementsIn(raw);
        return QPoint(0, 0);
    }
    const QPointF p = raw.toPointF();
    // An empty rectangle at the point lets the frame check cover it, ahead of the conversion to
    // int.
    if (!frameIsOnScreenScale(QRectF(p, QSizeF(0, 0))))
        return QPoint(0, 0);
    return QPoint(int(p.x()), int(p.y()));
}

namespace {

// Reads the size, the position and then `more` attributes in one request,
// into `rect` (as UIElementRect) and `values`.
bool readFrameAnd(QRectF &rect, const AXUIElementRef element, const QStringList &more, QList<QVariant> &values)
{
    QList<QVariant> raw;
    if (!element
        || platformBackend()->copyMultipleAttributeValues(
               element, QStringList{QStringLiteral("AXSize"), QStringLiteral("AXPosition")} + more, raw)
            != kAXErrorSuccess)
        raw.clear();
    // The reply follows the order of the request: size, position, then the extra names from index
    // 2. value() gives an invalid variant past the end, so a failed or short reply reads as
    // missing attributes.
    const QVariant size = raw.value(0), position = raw.value(1);
    const bool sizeRead = size.userType() == QMetaType::QSizeF;
    // Whichever of size and position was read is written even if the other is missing, so the
    // rectangle only counts when the function returns true.
    if (sizeRead)
        rect.setSize(size.toSizeF());
    const bool positionRead = position.userType() == QMetaType::QPointF;
    if (positionRead)
        rect.moveTopLeft(position.toPointF());
    values.clear();
    // There is one entry per extra name, invalid where nothing was read, so callers can go by
    // index.
    for (int i = 0; i < more.size(); ++i)
        values << raw.value(i + 2);
    // The references end here although `values` still has copies of the variants, so the extra
    // attributes must not be ones that hold elements.
    for (const QVariant &value : qAsConst(raw))
        axReleaseElementsIn(value);
    return sizeRead && positionRead && frameIsOnScreenScale(rect);
}

} // namespace

bool UIElementRect(QRectF &rect, const AXUIElementRef element)
{
    QList<QVariant> none;
    return readFrameAnd(rect, element, {}, none);
}

QRect UIElementRect(const AXUIElementRef element)
{
    QRectF frame;
    if (!UIElementRect(frame, element))
        return QRect();
    return rectFromFrame(frame);
}

QRect UIElementRectAndDisabled(const AXUIElementRef element, bool &disabled)
{
    QRectF frame;
    QList<QVariant> enabled;
    // Frame and enabled state come from a single request, which spares a second round trip to the
    // other application.
    const bool read = readFrameAnd(frame, element, {QStringLiteral("AXEnabled")}, enabled);
    // Only a boolean false that was actually read means disabled; a missing attribute or another
    // type leaves it false. It is set even when the frame could not be read.
    disabled = enabled.value(0).userType() == QMetaType::Bool && !enabled.value(0).toBool();
    return read ? rectFromFrame(frame) : QRect();
}

// ---- strings, process and application ----

QString UIElementGetStringAttribute(const AXUIElementRef element, const QString &attribute)
{
    QVariant raw;
    if (axCopyAttributeValue(element, attribute, raw) != kAXErrorSuccess)
        return QString();
    // A value that is not a string counts as a failure and gives a null string; any elements in it
    // are released first.
    if (raw.userType() != QMetaType::QString) {
        axReleaseElementsIn(raw);
        return QString();
    }
    QString text = raw.toString();
    text.remove(objectReplacementCharacter);
    return text;
}

QString UIElementTitle(const AXUIElementRef element)
{
    return UIElementGetStringAttribute(element, kTitle);
}

QString UIElementRole(const AXUIElementRef element)
{
    return UIElementGetStringAttribute(element, kRole);
}

int UIElementPID(const AXUIElementRef element)
{
    int pid = 0;
    const int error = element ? platformBackend()->elementPid(element, pid) : kAXErrorIllegalArgument;
    // A process ID of 0 counts as a failure even if the backend reports success, so callers need
    // only test the result for 0.
    if (error != kAXErrorSuccess || pid == 0) {
        qWarning() << "Error: failed to get process ID for UI element. Error code:" << error;
        return 0;
    }
    return pid;
}

QString UIElementBundleId(const AXUIElementRef element)
{
    const std::optional<RunningApplication> app = runningApplicationWithPid(UIElementPID(element));
    if (!app || app->bundleIdentifier.isEmpty())
        return QString();
    return app->bundleIdentifier;
}

QString UIElementProcessName(const AXUIElementRef element)
{
    const std::optional<RunningApplication> app = runningApplicationWithPid(UIElementPID(element));
    if (!app || app->executablePath.isEmpty())
        return QString();
    // The file name without its directory, the same form that applicationPidsForProcessName()
    // compares with.
    return QFileInfo(app->executablePath).fileName();
}

QList<int> applicationPidsForProcessName(const QString &processName)
{
    QList<int> pids;
    if (processName.isEmpty())
        return pids;
    for (const RunningApplication &app : platformBackend()->runningApplications()) {
        // The whole file name must match, in the same letter case. Several processes can run the
        // same program, hence a list.
        if (!app.executablePath.isEmpty() && QFileInfo(app.executablePath).fileName() == processName)
            pids << app.pid;
    }
    return pids;
}

// ---- searching an array ----

AXUIElementRef findNthElementWithRole(const UIElementArray &elements, const QString &role, int n)
{
    // The returned element is borrowed from the array and not retained: it is valid only while the
    // array or another holder keeps it.
    if (n < 0)
        return nullptr;
    for (const UIElementRef &element : elements) {
        // The count goes down only on a matching role, as the right side is not evaluated
        // otherwise. With roles A, B, A, looking for A with n = 1 returns the third element.
        if (UIElementRole(element.get()) == role && n-- == 0)
            return element.get();
    }
    return nullptr;
}

// Returns the first element whose title equals the given one or, if asked for, has it among its
// translations. As with findNthElementWithRole(), the pointer is borrowed from the array.
AXUIElementRef findElementWithLocalizedTitle(const UIElementArray &elements, const QString &title,
                                             bool useTranslations)
{
    for (const UIElementRef &element : elements) {
        const QString elementTitle = UIElementTitle(element.get());
        if (elementTitle.isNull())
            continue;
        // The direct comparison comes first, as the translations need the element's process ID and
        // a lookup.
        if (elementTitle == title)
            return element.get();
        if (useTranslations) {
            if (translationsOfStringForProcess(elementTitle, UIElementPID(element.get())).contains(title))
                return element.get();
        }
    }
    return nullptr;
}

// ---- attributes and actions ----

QStringList UIElementAttributes(const AXUIElementRef element)
{
    QStringList names;
    if (!element || platformBackend()->copyAttributeNames(element, names) != kAXErrorSuccess)
        return {};
    // A title with text is listed even if the names the element reports leave it out.
    if (!UIElementTitle(element).isEmpty())
        names << kTitle;
    return names;
}

QVariant UIElementAttributeValue(const AXUIElementRef element, const QString &attribute, bool quiet)
{
    QVariant raw;
    if (axCopyAttributeValue(element, attribute, raw) != kAXErrorSuccess)
        return {};
    // Converted before the release, because the log text for an unsupported value may still read
    // the element in it.
    const QVariant value = convertedValue(raw, quiet);
    axReleaseElementsIn(raw);
    return value;
}

QList<QVariant> UIElementAttributeValues(const AXUIElementRef element, const QStringList &attributes, bool quiet)
{
    QList<QVariant> raw;
    if (!element || platformBackend()->copyMultipleAttributeValues(element, attributes, raw) != kAXErrorSuccess)
        raw.clear();
    // The result has one entry per requested name, in the same order. After a failed request the
    // entries are all invalid, but the length stays the same, so callers can go by index.
    QList<QVariant> values;
    for (int i = 0; i < attributes.size(); ++i) {
        const QVariant value = raw.value(i);
        values << convertedValue(value, quiet);
        axReleaseElementsIn(value);
    }
    return values;
}

QStringList UIElementActionNames(const AXUIElementRef element)
{
    QStringList names;
    if (!element || platformBackend()->copyActionNames(element, names) != kAXErrorSuccess)
        return {};
    return names;
}

QStringList UIElementActionDescriptions(const AXUIElementRef element)
{
    QStringList descriptions;
    // A failed description is added as a null string, which keeps the list in step with
    // UIElementActionNames(). A null element has no names, so the backend is not asked about it.
    for (const QString &action : UIElementActionNames(element)) {
        QString description;
        if (platformBackend()->copyActionDescription(element, action, description) != kAXErrorSuccess)
            description = QString();
        descriptions << description;
    }
    return descriptions;
}

bool UIElementIsSecureTextField(const AXUIElementRef element)
{
    const QString secure = QStringLiteral("AXSecureTextField");
    // Either the role or the subrole can mark such a field, so both are fetched in one request.
    const QList<QVariant> values = UIElementAttributeValues(element, {kRole, QStringLiteral("AXSubrole")}, true);
    return values.value(0).toString() == secure || values.value(1).toString() == secure;
}

bool UIElementIsDisabled(const AXUIElementRef element)
{
    const QVariant enabled = UIElementAttributeValue(element, QStringLiteral("AXEnabled"), true);
    // An element without a readable boolean AXEnabled counts as enabled.
    return enabled.userType() == QMetaType::Bool && !enabled.toBool();
}

// ---- hierarchy ----

AXUIElementRef copyUIElementParent(const AXUIElementRef element)
{
    return copyElementAttribute(element, kParent);
}

UIElementArray copyUIElementChildren(const AXUIElementRef element)
{
    UIElementArray children;
    // The error is dropped: an element without children and a failed request both give an empty
    // array. copyUIElementChildrenPossiblyWithRole() keeps them apart by returning no array on
    // failure.
    copyElementArrayAttribute(element, kChildren, children);
    return children;
}

std::optional<UIElementArray> copyUIElementChildrenPossiblyWithRole(const AXUIElementRef element, const QString &role)
{
    PlatformElementRefList found;
    if (!element || platformBackend()->copyChildrenPossiblyWithRole(element, role, found) != kAXErrorSuccess)
        return std::nullopt;
    UIElementArray children;
    for (const PlatformElementRef &ref : qAsConst(found))
        children << UIElementRef::adopt(ref.element);
    return children;
}

int UIElementChildrenCount(const AXUIElementRef element)
{
    int count = 0;
    if (!element || platformBackend()->attributeValueCount(element, kChildren, count) != kAXErrorSuccess)
        return 0;
    return count;
}

bool isTopLevelElement(const AXUIElementRef element)
{
    return UIElementRole(element) == QLatin1String("AXApplication");
}

bool UIElementIsOfType(const AXUIElementRef element, const QString &type)
{
    if (type == QLatin1String("menu item")) {
        if (UIElementRole(element) != QLatin1String("AXMenuItem"))
            return false;
        // Menu items of the application with this bundle identifier count without AXPress; those
        // of others must offer it. As it is a prefix test, longer identifiers that begin with it
        // match too.
        return UIElementBundleId(element).startsWith(proToolsBundleIdentifier())
            || UIElementActionNames(element).contains(QStringLiteral("AXPress"));
    }
    if (type == QLatin1String("window"))
        return UIElementRole(element) == kWindowRole;
    qDebug().noquote() << "Cannot check if UI element is unsupported type:" << type;
    // An unknown type matches nothing, so copyAncestorElementOfType() then walks the whole chain
    // and logs the message for each element.
    return false;
}

AXUIElementRef copyAncestorElementOfType(const AXUIElementRef element, const QString &type)
{
    // The search starts with the element itself, so that is what comes back, retained, if it
    // already has the type.
    return copyFirstOnParentChain(element, [&type](AXUIElementRef e) { return UIElementIsOfType(e, type); });
}

AXUIElementRef copyAncestorElementWithActions(const AXUIElementRef element)
{
    return copyFirstOnParentChain(element, [](AXUIElementRef e) { return !UIElementActionNames(e).isEmpty(); });
}

AXUIElementRef copyAncestorUIElementWithRole(const AXUIElementRef element, const QString &role)
{
    return copyFirstOnParentChain(element, [&role](AXUIElementRef e) {
        const QString elementRole = UIElementRole(e);
        // Qt treats a null and an empty string as equal, so without the null test an unreadable
        // role would match an empty one.
        return !elementRole.isNull() && elementRole == role;
    });
}

bool UIElementOrAncestorHasRole(const AXUIElementRef &element, const QString &role)
{
    // Adopting the result releases it on return, as only its existence matters here.
    const UIElementRef found = UIElementRef::adopt(copyAncestorUIElementWithRole(element, role));
    return !found.isNull();
}

// Finds the outermost window around an element. The walk goes on after meeting a window and
// replaces the candidate with each further one: for a button in window B that lies in window A,
// the result is A. The caller owns the returned reference.
AXUIElementRef copyUIElementWindow(const AXUIElementRef &element)
{
    UIElementRef current = UIElementRef::retain(element);
    UIElementRef candidate;
    UpwardWalk walk(element);
    while (current) {
        if (!walk.enter(current))
            return nullptr;
        const QString role = UIElementRole(current.get());
        // An element whose role cannot be read ends the search with null, even if a window was
        // already found below it.
        if (role.isNull())
            return nullptr;
        if (role == kWindowRole)
            candidate = current;
        // The attribute that names an element's window has the same text as the window role, so
        // one constant serves both.
        UIElementRef window = UIElementRef::adopt(copyElementAttribute(current.get(), kWindowRole));
        // Jumps straight to the named window and skips the levels between. An element that names
        // itself must go on to its parent instead, or the walk would meet it again and end as a
        // cycle.
        if (window && window != current) {
            current = std::move(window);
            continue;
        }
        current = UIElementRef::adopt(copyUIElementParent(current.get()));
    }
    return candidate.take();
}

AXUIElementRef copyUIElementChildBySubrole(const AXUIElementRef element, const QString &subrole)
{
    for (const UIElementRef &child : copyUIElementChildren(element)) {
        if (UIElementGetStringAttribute(child.get(), QStringLiteral("AXSubrole")) == subrole)
            return UIElementRef(child).take();
    }
    return nullptr;
}

namespace {

// Depth-first search from the application down to a target, used where the path is to be built
// from the children rather than from the parent links. The target is borrowed and must outlive the
// search.
struct TopDownSearch
{
    AXUIElementRef target;
    QSet<UIElementRef> visited;
    bool limitMet = false;

    // Whether the target lies at or below `node`; the path to it is put in
    // front of `path` on the way back.
    bool searchBelow(const UIElementRef &node, UIElementArray &path, int depth)
    {
        // Tested ahead of the depth limit, so a target lying exactly at the limit is still found.
        if (axEqual(node.get(), target))
            return true;
        // Visited elements are remembered for the whole search, not just for the current path, so
        // an element listed under two parents is also cut off the second time and sets the flag.
        if (depth >= maximumUIElementTreeDepth || visited.contains(node)) {
            limitMet = true;
            return false;
        }
        visited.insert(node);
        for (const UIElementRef &child : copyUIElementChildren(node.get())) {
            if (searchBelow(child, path, depth + 1)) {
                // Each level puts itself in front while the recursion returns, so the list runs
                // from the application to the target's parent. For application, window, button it
                // is [application, window]; the target itself is left out.
                path.prepend(node);
                return true;
            }
        }
        return false;
    }
};

} // namespace

bool searchTopDownForElementAndBuildAncestorList(const AXUIElementRef element, UIElementArray &ancestors)
{
    ancestors.clear();
    const int pid = UIElementPID(element);
    if (pid == 0)
        return false;
    const UIElementRef application = UIElementRef::adopt(axCreateApplication(pid));
    TopDownSearch search{element, {}, false};
    const bool found = search.searchBelow(application, ancestors, 0);
    // A cut-off branch is logged only when the target was not found, since it made no difference
    // otherwise.
    if (!found && search.limitMet)
        logTreeLimit(element);
    return found;
}

// ---- comparisons ----

int UIElementsHaveSameWindow(const AXUIElementRef a, const AXUIElementRef b)
{
    // The result has three values and must not be used as a bool: 1 for the same window, 0 for
    // different ones and 2 if either window could not be determined.
    const UIElementRef windowA = UIElementRef::adopt(copyUIElementWindow(a));
    const UIElementRef windowB = UIElementRef::adopt(copyUIElementWindow(b));
    if (!windowA || !windowB)
        return 2;
    return windowA == windowB ? 1 : 0;
}

bool UIElementsAreFromSameApplication(const AXUIElementRef a, const AXUIElementRef b)
{
    int pids[2];
    const AXUIElementRef elements[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        // Both process IDs must be known: if two failed lookups, each giving 0, were compared, the
        // elements would seem to share an application.
        pids[i] = UIElementPID(elements[i]);
        if (pids[i] == 0) {
            qWarning() << "Unexpected error in UIElementsAreFromSameApplication(): UI element has no application!";
            qWarning().noquote() << "Degenerate UI element:" << UIElementDebugInfo(elements[i]);
            return false;
        }
    }
    const UIElementRef applicationA = UIElementRef::adopt(axCreateApplication(pids[0]));
    const UIElementRef applicationB = UIElementRef::adopt(axCreateApplication(pids[1]));
    return axEqual(applicationA.get(), applicationB.get());
}

// ---- focus ----

AXUIElementRef copyFocusedUIElement()
{
    const UIElementRef systemWide = UIElementRef::adopt(axCreateSystemWide());
    return copyElementAttribute(systemWide.get(), QStringLiteral("AXFocusedUIElement"));
}

AXUIElementRef copyFocusedWindowOfApplicationByProcessIdentifier(int pid)
{
    const UIElementRef application = UIElementRef::adopt(axCreateApplication(pid));
    // This reference is already the caller's, so it is returned without another retain.
    if (AXUIElementRef focused = copyElementAttribute(application.get(), QStringLiteral("AXFocusedWindow")))
        return focused;
    UIElementArray windows;
    if (copyElementArrayAttribute(application.get(), QStringLiteral("AXWindows"), windows) != kAXErrorSuccess)
        return nullptr;
    for (const UIElementRef &window : windows) {
        const QVariant main = UIElementAttributeValue(window.get(), QStringLiteral("AXMain"), true);
        // The fallback takes the first window that calls itself the main one; a window without a
        // readable AXMain is passed over.
        if (main.userType() == QMetaType::Bool && main.toBool())
            return UIElementRef(window).take();
    }
    return nullptr;
}

AXUIElementRef copyFocusedWindow()
{
    const UIElementRef focused = UIElementRef::adopt(copyFocusedUIElement());
    // Once there is a focused element, its window is the answer, even if that is null. The active
    // application is asked only when no element has the focus.
    if (focused)
        return copyUIElementWindow(focused.get());
    for (const RunningApplication &app : platformBackend()->runningApplications()) {
        if (app.active)
            return copyFocusedWindowOfApplicationByProcessIdentifier(app.pid);
    }
    return nullptr;
}

bool isWindowFocused(const AXUIElementRef window)
{
    const UIElementRef focused = UIElementRef::adopt(copyFocusedWindow());
    return focused && axEqual(focused.get(), window);
}

int makeElementApplicationFrontmost(const AXUIElementRef element)
{
    int pid = 0;
    // The backend is asked directly because the caller wants its error code, which UIElementPID()
    // would log and reduce to 0.
    const int error = element ? platformBackend()->elementPid(element, pid) : kAXErrorIllegalArgument;
    if (error != kAXErrorSuccess)
        return error;
    const UIElementRef application = UIElementRef::adopt(axCreateApplication(pid));
    // The outcome of this request is not passed on: success from this function means that the
    // process was found, not that it came to the front.
    axSetAttributeValue(application.get(), QStringLiteral("AXFrontmost"), true);
    return kAXErrorSuccess;
}

// ---- texts ----

QString getAXUIErrorString(int error)
{
    // Told in the words of this desktop, where other programs' UI elements
    // come from the AT-SPI accessibility bus.
    static const struct { int code; const char *text; } texts[] = {
        {0, QT_TRANSLATE_NOOP("QObject", "No error occurred.")},
        {-25200, QT_TRANSLATE_NOOP("QObject", "A system error occurred, such as the failure to allocate an object, "
                                              "or the program of the UI element answered with an error.")},
        {-25201, QT_TRANSLATE_NOOP("QObject", "An illegal argument was passed to the function.")},
        {-25202, QT_TRANSLATE_NOOP("QObject", "The UI element passed to the function is invalid: it, or its "
                                              "program, is gone.")},
        {-25203, QT_TRANSLATE_NOOP("QObject", "The observer passed to the function is not a valid observer.")},
        {-25204, QT_TRANSLATE_NOOP("QObject", "The function cannot complete because messaging failed in some way or because the application with which the function is communicating is busy or unresponsive.")},
        {-25205, QT_TRANSLATE_NOOP("QObject", "The attribute is not supported by the UI element.")},
        {-25206, QT_TRANSLATE_NOOP("QObject", "The action is not supported by the UI element.")},
        {-25207, QT_TRANSLATE_NOOP("QObject", "The notification is not supported by the UI element.")},
        {-25208, QT_TRANSLATE_NOOP("QObject", "The function or method is not implemented (as when a program does "
                                              "not offer it on the AT-SPI accessibility bus).")},
        {-25209, QT_TRANSLATE_NOOP("QObject", "This notification has already been registered for.")},
        {-25210, QT_TRANSLATE_NOOP("QObject", "The notification is not registered yet.")},
        {-25211, QT_TRANSLATE_NOOP("QObject", "The AT-SPI accessibility bus, through which the UI elements of other "
                                              "programs come, is not available (as when the session has no D-Bus, or "
                                              "the package at-spi2-core is not installed); the log says why. Start "
                                              "Quintaro again once the bus is there.")},
        {-25212, QT_TRANSLATE_NOOP("QObject", "The requested value or UI element does not exist.")},
        {-25213, QT_TRANSLATE_NOOP("QObject", "The parameterized attribute is not supported by the UI element.")},
        {-25214, QT_TRANSLATE_NOOP("QObject", "Not enough precision.")},
    };
    for (const auto &entry : texts) {
        // The context here must be the same "QObject" that marks the texts in the table, or the
        // translations would not be found.
        if (entry.code == error)
            return QCoreApplication::translate("QObject", entry.text);
    }
    return QCoreApplication::translate("QObject", "An unknown UI element error has occurred.");
}

QString UIElementDebugInfo(const AXUIElementRef element)
{
    if (!element)
        return QStringLiteral("no UI element");
    QString roleDescription = UIElementGetStringAttribute(element, QStringLiteral("AXRoleDescription"));
    if (roleDescription.isNull())
        roleDescription = QStringLiteral("no role");
    QRectF frame;
    // A failed read may have filled in half of the frame, so it is reset to zeros.
    if (!UIElementRect(frame, element))
        frame = QRectF();
    QString name = UIElementTitle(element);
    // The value is read only if there is no title, and not for a secure text field, whose content
    // would otherwise appear in the log.
    if (name.isNull() && !UIElementIsSecureTextField(element)) {
        // Quiet matters here: logging an unsupported value that holds an element would call this
        // function again for that element.
        const QVariant value = UIElementAttributeValue(element, QStringLiteral("AXValue"), true);
        // Null pointers and types without a text form are left out, while a number such as 5
        // becomes "5".
        if (value.isValid() && value.userType() != QMetaType::VoidStar && value.canConvert<QString>())
            name = value.toString();
    }
    if (name.isNull()) {
        name = QStringLiteral("no name");
    } else {
        // A longer name is cut to 60 characters plus three dots, and line breaks become spaces, so
        // that the description stays on one log line.
        if (name.size() > 60)
            name = name.left(60) + QStringLiteral("...");
        name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    int pid = 0;
    // Asked directly, as UIElementPID() would add a warning of its own on failure.
    platformBackend()->elementPid(element, pid);
    return QStringLiteral("%1, (%2, %3) (%4 x %5), %6 pid:%7")
        .arg(roleDescription)
        .arg(int(frame.x()))
        .arg(int(frame.y()))
        .arg(int(frame.width()))
        .arg(int(frame.height()))
        .arg(name)
        .arg(pid);
}
