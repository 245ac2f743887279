/*
 * Wraps a reference-counted accessibility element as a copyable value. Each value owns one retain
 * of its element, held in Data, or holds null; copying adds a retain and destruction gives one
 * back. The lookups return retained elements, and setOSSpecificElementReference takes that retain
 * over, so their results go straight into it. Other threads reach the queries through
 * executeUIElementTask, which runs them on the main thread.
 */
#include "nativeuielement.h"

#include "accessibility.h"
#include "nwmetatyperegistrar.h"
#include "threadhandoff.h"
#include "waitinterruption.h"

#include <QDebug>

template class NWMetaTypeRegistrar<NativeUIElement>;

struct NativeUIElement::Data
{
    AXUIElementRef element = nullptr;
};

namespace {

// Takes over the retain of `retained`, which may be null. The screen position stays at its default
// (0, 0), so a parent or ancestor does not carry the point of the element it came from.
NativeUIElement valueHolding(AXUIElementRef retained)
{
    NativeUIElement value;
    value.setOSSpecificElementReference(retained);
    return value;
}

} // namespace

NativeUIElement::NativeUIElement()
    : data(new Data)
{
}

NativeUIElement::NativeUIElement(const NativeUIElement &other)
    : data(new Data)
    , m_screenPosition(other.m_screenPosition)
{
    data->element = other.data->element;
    axRetain(data->element);
}

NativeUIElement &NativeUIElement::operator=(const NativeUIElement &other)
{
    if (this != &other) {
        axRetain(other.data->element);
        axRelease(data->element);
        data->element = other.data->element;
        m_screenPosition = other.m_screenPosition;
    }
    return *this;
}

NativeUIElement::~NativeUIElement()
{
    axRelease(data->element);
    delete data;
    data = nullptr;
}

bool NativeUIElement::isNull() const
{
    return !data->element;
}

void NativeUIElement::setToElementAtScreenPosition(QPoint point, QString type, bool ancestorWithActions,
                                                   const QSet<QString> &bundleIds, bool employSearch)
{
    // The point is kept even when the steps below leave the value null.
    m_screenPosition = point;
    setOSSpecificElementReference(employSearch ? copyUIElementAtPositionEmployingSearchIfNecessary(point)
                                               : copyUIElementAtPosition(point));
    // Each narrowing step works on the result of the one before and may empty the value, hence the
    // repeated null tests.
    if (data->element && !bundleIds.isEmpty() && !bundleIds.contains(UIElementBundleId(data->element)))
        setOSSpecificElementReference(nullptr);
    // The ancestor is looked up while the current element is still held; the setter releases that
    // one only afterwards.
    if (data->element && !type.isEmpty())
        setOSSpecificElementReference(copyAncestorElementOfType(data->element, type));
    if (data->element && ancestorWithActions)
        setOSSpecificElementReference(copyAncestorElementWithActions(data->element));
}

NativeUIElement NativeUIElement::parentElement() const
{
    return valueHolding(data->element ? copyUIElementParent(data->element) : nullptr);
}

NativeUIElement NativeUIElement::ancestorElementOfType(const QString &type) const
{
    return valueHolding(data->element ? copyAncestorElementOfType(data->element, type) : nullptr);
}

QRect NativeUIElement::screenRect() const
{
    return data->element ? UIElementRect(data->element) : QRect();
}

void NativeUIElement::setScreenPosition(const QPoint &point)
{
    m_screenPosition = point;
}

QPoint NativeUIElement::screenPosition() const
{
    return m_screenPosition;
}

void *NativeUIElement::copyOSSpecificElementReference() const
{
    axRetain(data->element);
    return data->element;
}

void NativeUIElement::setOSSpecificElementReference(void *reference)
{
    // Release after taking over: the new reference may be the old one.
    AXUIElementRef old = data->element;
    data->element = static_cast<AXUIElementRef>(reference);
    axRelease(old);
}

bool NativeUIElement::operator==(const NativeUIElement &other) const
{
    return axEqual(data->element, other.data->element);
}

bool executeUIElementTask(int timeoutMs, const std::function<void()> &task)
{
    // False also when the wait was interrupted; that is no timeout and is not logged as one.
    const bool finished = executeInMainThreadAndWaitForCompletion(timeoutMs, task);
    if (!finished && !waitIsInterrupted())
        qDebug() << "Error: UI element task timed out";
    return finished;
}
