// A recorded level: its data, and recording it from a live element.

#include "uielement_p.h"

#include "geometryhelpers.h"
#include "nwentity.h"
#include "nwmetatyperegistrar.h"
#include "platform.h"
#include "uielement.h"
#include "uielementattributes.h"

#include <QDebug>
#include <QSet>

#include <algorithm>

template class NWMetaTypeObjectRegistrar<UIElement_p>;

// The levels recorded so far in one recording, so that a cyclic or endless
// chain of parents ends.
struct UIElementRecording
{
    QSet<UIElementRef> levels;
};

namespace {

const QString kApplicationRole = QStringLiteral("AXApplication");

// What a secure text field holds is never read into a recording.
const QSet<QString> &secureTextFieldContents()
{
    static const QSet<QString> names{QStringLiteral("AXValue"), QStringLiteral("AXSelectedText"),
                                     QStringLiteral("AXVisibleText"), QStringLiteral("AXNumberOfCharacters"),
                                     QStringLiteral("AXValueDescription")};
    return names;
}

QVariant recordedValue(const QVariant &value)
{
    return isIntegerVariant(value) ? QVariant(QString::number(value.toLongLong())) : value;
}

} // namespace

UIElement_p::UIElement_p(QObject *parent)
    : QObject(parent)
{
    initialize();
}

UIElement_p::UIElement_p(QPoint p, QObject *parent)
    : QObject(parent)
{
    initialize();
    m_null = true;
    recordFromReference(copyUIElementAtPosition(p), p);
}

UIElement_p::UIElement_p(const NativeUIElement &element, QObject *parent)
    : QObject(parent)
{
    initialize();
    m_null = true;
    recordFromReference(static_cast<AXUIElementRef>(element.copyOSSpecificElementReference()),
                        element.screenPosition());
}

UIElement_p::UIElement_p(AXUIElementRef element, QPoint p, const UIElementArray &ancestors, QObject *parent)
    : QObject(parent)
{
    initialize();
    initializeWithOSXElementAndScreenInteractionPoint(element, p, ancestors);
}

UIElement_p::UIElement_p(AXUIElementRef element, QPoint p, const UIElementArray &ancestors,
                         UIElementRecording &recording, QObject *parent)
    : QObject(parent)
{
    initialize();
    recordElement(element, p, ancestors, recording);
}

void UIElement_p::recordFromReference(AXUIElementRef retained, QPoint p)
{
    const UIElementRef element = UIElementRef::adopt(retained);
    if (!element)
        return;
    UIElementArray ancestors;
    searchTopDownForElementAndBuildAncestorList(element.get(), ancestors);
    initializeWithOSXElementAndScreenInteractionPoint(element.get(), p, ancestors);
}

void UIElement_p::initialize()
{
    m_null = false;
    m_title.clear();
    m_role.clear();
    m_roleDescription.clear();
    m_hasGeometry = false;
    setScreenRect(QRect());
    setScreenInteractionPoint(QPoint());
    setChildIndex(-1);
    setMatchingRoleChildIndex(-1);
    setLocalRect(QRect());
    setLocalInteractionPoint(QPoint());
    m_bundleId.clear();
    m_parentElement = nullptr;
    m_degenerate = false;
    m_matchingMethod = 0;
    setChildCount(0);
}

void UIElement_p::initializeWithOSXElementAndScreenInteractionPoint(AXUIElementRef element, QPoint p,
                                                                    const UIElementArray &ancestors)
{
    UIElementRecording recording;
    recordElement(element, p, ancestors, recording);
}

void UIElement_p::recordElement(AXUIElementRef element, QPoint p, const UIElementArray &ancestors,
                                UIElementRecording &recording)
{
    recording.levels.insert(UIElementRef::retain(element));
    m_null = false;
    m_title = UIElementTitle(element);
    setInteractionPointFromScreenPoint(p);
    setInteractionPointFromLocalPoint(p);

    QRectF frame;
    if (UIElementRect(frame, element)) {
        m_hasGeometry = true;
        setScreenRect(QRect(int(frame.x()), int(frame.y()), int(frame.width()), int(frame.height())));
        setLocalRect(m_screenRect);
        setLocalInteractionPoint(m_screenInteractionPoint - m_screenRect.topLeft());
        setScreenInteractionPoint(m_localInteractionPoint + m_screenRect.topLeft());
    }

    m_role = UIElementRole(element);
    m_roleDescription = UIElementGetStringAttribute(element, QStringLiteral("AXRoleDescription"));
    if (m_roleDescription.isEmpty())
        m_roleDescription = m_role;
    setChildCount(UIElementChildrenCount(element));

    m_bundleId = UIElementBundleId(element);
    setProcessName(UIElementProcessName(element));
    m_applicationName = m_bundleId.isEmpty() ? m_processName : applicationNameForBundleId(m_bundleId);

    setActionNames(UIElementActionNames(element));
    setActionDescriptions(UIElementActionDescriptions(element));
    populateAttributeMap(m_attributes, element);
    selectDefaultDefiningAttributes();

    UIElementRef parent = ancestors.isEmpty()
        ? UIElementRef::adopt(verifyAndCopyUIElementParent(element, isProToolsElement()))
        : ancestors.last();
    if (parent && recording.levels.contains(parent)) {
        qWarning().noquote() << "Error: UI element hierarchy is cyclic; the recording stops at:"
                             << UIElementDebugInfo(element);
        parent.reset();
    } else if (parent && recording.levels.size() >= UIElement::maximumHierarchySize) {
        // More levels than a macro keeps: the levels nearest the element are
        // kept, and the chain is degenerate.
        qWarning().noquote() << "Warning: UI element hierarchy is deeper than" << UIElement::maximumHierarchySize
                             << "levels, more than a macro keeps; the recording stops at:"
                             << UIElementDebugInfo(element);
        parent.reset();
    }
    if (!parent) {
        if (m_role != kApplicationRole)
            m_degenerate = true;
        return;
    }

    setChildAndMatchingTypeChildIndex(element, parent.get());
    QRectF parentFrame;
    if (m_hasGeometry && UIElementRect(parentFrame, parent.get())) {
        setLocalRect(QRect(int(m_screenRect.left() - parentFrame.x()), int(m_screenRect.top() - parentFrame.y()),
                           m_screenRect.width(), m_screenRect.height()));
    }
    auto *parentLevel = new UIElement_p(parent.get(), p, ancestors.mid(0, qMax(0, ancestors.size() - 1)),
                                        recording, this);
    m_parentElement = parentLevel;
    parentLevel->setTargetType(m_targetType);
    if (parentLevel->isDegenerate())
        m_degenerate = true;
}

// ---- properties ----

void UIElement_p::setScreenRect(const QRect &value)
{
    nwSetPropertyAndNotify(this, m_screenRect, value, &UIElement_p::screenRectChanged,
                           &UIElement_p::screenRectChangedToValue);
}

void UIElement_p::setScreenInteractionPoint(const QPoint &value)
{
    nwSetPropertyAndNotify(this, m_screenInteractionPoint, value, &UIElement_p::screenInteractionPointChanged,
                           &UIElement_p::screenInteractionPointChangedToValue);
}

void UIElement_p::setChildIndex(const int &value)
{
    nwSetPropertyAndNotify(this, m_childIndex, value, &UIElement_p::childIndexChanged,
                           &UIElement_p::childIndexChangedToValue);
}

void UIElement_p::setMatchingRoleChildIndex(const int &value)
{
    nwSetPropertyAndNotify(this, m_matchingRoleChildIndex, value, &UIElement_p::matchingRoleChildIndexChanged,
                           &UIElement_p::matchingRoleChildIndexChangedToValue);
}

void UIElement_p::setChildCount(const int &value)
{
    nwSetPropertyAndNotify(this, m_childCount, value, &UIElement_p::childCountChanged,
                           &UIElement_p::childCountChangedToValue);
}

void UIElement_p::setLocalRect(const QRect &value)
{
    nwSetPropertyAndNotify(this, m_localRect, value, &UIElement_p::localRectChanged,
                           &UIElement_p::localRectChangedToValue);
}

void UIElement_p::setLocalInteractionPoint(const QPoint &value)
{
    nwSetPropertyAndNotify(this, m_localInteractionPoint, value, &UIElement_p::localInteractionPointChanged,
                           &UIElement_p::localInteractionPointChangedToValue);
}

void UIElement_p::setProcessName(const QString &value)
{
    nwSetPropertyAndNotify(this, m_processName, value, &UIElement_p::processNameChanged,
                           &UIElement_p::processNameChangedToValue);
}

void UIElement_p::setActionNames(const NWSerializableStringList &value)
{
    nwSetPropertyAndNotify(this, m_actionNames, value, &UIElement_p::actionNamesChanged,
                           &UIElement_p::actionNamesChangedToValue);
}

void UIElement_p::setActionDescriptions(const NWSerializableStringList &value)
{
    nwSetPropertyAndNotify(this, m_actionDescriptions, value, &UIElement_p::actionDescriptionsChanged,
                           &UIElement_p::actionDescriptionsChangedToValue);
}

void UIElement_p::setMatchingMethod(const int &value)
{
    m_matchingMethod = value;
    if (m_parentElement)
        m_parentElement->setMatchingMethod(value);
}

void UIElement_p::setDefiningAttributes(const QStringList &value)
{
    nwSetPropertyAndNotify(this, m_definingAttributes, value, &UIElement_p::definingAttributesChanged,
                           &UIElement_p::definingAttributesChangedToValue);
}

void UIElement_p::setTargetType(const QString &value)
{
    m_targetType = value;
    if (m_parentElement)
        m_parentElement->setTargetType(value);
}

void UIElement_p::setOptions(const NWSerializableVariantMap &value)
{
    nwSetPropertyAndNotify(this, m_options, value, &UIElement_p::optionsChanged, &UIElement_p::optionsChangedToValue);
}

void UIElement_p::setParentElement(UIElement_p *parentElement)
{
    if (parentElement == m_parentElement)
        return;
    // Adopt first: the new level may belong to the old one's chain.
    UIElement_p *old = m_parentElement;
    m_parentElement = parentElement;
    if (m_parentElement)
        m_parentElement->setParent(this);
    delete old;
}

// ---- the chain ----

void UIElement_p::topDownElementList(QList<const UIElement_p *> &list) const
{
    QList<const UIElement_p *> upwards;
    for (const UIElement_p *level = this; level && !upwards.contains(level); level = level->m_parentElement)
        upwards.prepend(level);
    list += upwards;
}

void UIElement_p::topDownElementList(QList<UIElement_p *> &list)
{
    QList<UIElement_p *> upwards;
    for (UIElement_p *level = this; level && !upwards.contains(level); level = level->m_parentElement)
        upwards.prepend(level);
    list += upwards;
}

int UIElement_p::hierarchySize() const
{
    QList<const UIElement_p *> levels;
    topDownElementList(levels);
    return levels.size();
}

bool UIElement_p::reachesItsApplication() const
{
    QList<const UIElement_p *> levels;
    topDownElementList(levels);
    return !levels.isEmpty() && levels.constFirst()->m_role == kApplicationRole;
}

const UIElement_p *UIElement_p::levelAt(int level) const
{
    QList<const UIElement_p *> levels;
    topDownElementList(levels);
    return level >= 0 && level < levels.size() ? levels.at(level) : nullptr;
}

UIElement_p *UIElement_p::levelAt(int level)
{
    QList<UIElement_p *> levels;
    topDownElementList(levels);
    return level >= 0 && level < levels.size() ? levels.at(level) : nullptr;
}

bool UIElement_p::isProToolsElement() const
{
    return m_bundleId.startsWith(proToolsBundleIdentifier());
}

// ---- recording ----

void UIElement_p::setInteractionPointFromScreenPoint(QPoint p)
{
    setScreenInteractionPoint(p);
    setLocalInteractionPoint(p - m_screenRect.topLeft());
}

void UIElement_p::setInteractionPointFromLocalPoint(QPoint p)
{
    setLocalInteractionPoint(p);
    setScreenInteractionPoint(p + m_screenRect.topLeft());
}

void UIElement_p::populateAttributeMap(QMap<QString, QVariant> &map, AXUIElementRef element) const
{
    const QStringList names = UIElementAttributes(element);
    map.clear();
    const bool secure = UIElementIsSecureTextField(element);
    const QList<QVariant> values = UIElementAttributeValues(element, names, true);
    for (int i = 0; i < names.size(); ++i) {
        if (!values.at(i).isValid() || (secure && secureTextFieldContents().contains(names.at(i))))
            continue;
        map.insert(names.at(i), recordedValue(values.at(i)));
    }
}

void UIElement_p::populateAttributeMap(QMap<QString, QVariant> &map, AXUIElementRef element,
                                       const QStringList &names) const
{
    map = names.isEmpty() ? QMap<QString, QVariant>() : readAttributesAndRole(element, names, nullptr);
}

QMap<QString, QVariant> UIElement_p::readAttributesAndRole(AXUIElementRef element, const QStringList &names,
                                                           QString *role)
{
    const QStringList requested = QStringList{QStringLiteral("AXRole"), QStringLiteral("AXSubrole")} + names;
    const QList<QVariant> values = UIElementAttributeValues(element, requested, true);
    if (role)
        *role = values.value(0).userType() == QMetaType::QString ? values.value(0).toString() : QString();
    const QString secure = QStringLiteral("AXSecureTextField");
    const bool isSecure = values.value(0).toString() == secure || values.value(1).toString() == secure;
    QMap<QString, QVariant> map;
    for (int i = 0; i < names.size(); ++i) {
        const QVariant &value = values.at(i + 2);
        if (!value.isValid() || (isSecure && secureTextFieldContents().contains(names.at(i))))
            continue;
        map.insert(names.at(i), recordedValue(value));
    }
    return map;
}

void UIElement_p::selectDefaultDefiningAttributes()
{
    if (!m_parentElement && m_role == kApplicationRole) {
        setDefiningAttributes({m_bundleId.isEmpty() ? QStringLiteral("processName") : QStringLiteral("bundleId")});
        return;
    }
    const QStringList keyList = m_attributes.keys();
    const QSet<QString> keys(keyList.begin(), keyList.end());
    QSet<QString> selected = (keys & importantUIElementAttributes()) - questionableUIElementAttributes();
    if (selected.isEmpty())
        selected = keys & questionableUIElementAttributes();
    if (selected.size() <= 2)
        selected.insert(QStringLiteral("childIndex"));
    QStringList attributes = selected.values();
    attributes.sort();
    setDefiningAttributes(attributes);
}

void UIElement_p::setChildAndMatchingTypeChildIndex(AXUIElementRef element, AXUIElementRef parent)
{
    QVariant raw;
    if (axCopyAttributeValue(parent, QStringLiteral("AXChildren"), raw) != kAXErrorSuccess)
        return;
    UIElementArray children;
    if (raw.userType() == qMetaTypeId<PlatformElementRefList>()) {
        for (const PlatformElementRef &child : raw.value<PlatformElementRefList>())
            children << UIElementRef::adopt(child.element);
    } else {
        axReleaseElementsIn(raw);
    }
    int position = 0;
    int sameRole = 0;
    bool found = false;
    for (const UIElementRef &child : children) {
        if (UIElementsAreEqual(child.get(), element, isProToolsElement())) {
            found = true;
            break;
        }
        if (UIElementRole(child.get()) == m_role)
            ++sameRole;
        ++position;
    }
    if (!found) {
        qWarning() << "Error: didn't find element in its parents own list of children!";
        position = -1;
        sameRole = -1;
    }
    setChildIndex(position);
    setMatchingRoleChildIndex(sameRole);
}
