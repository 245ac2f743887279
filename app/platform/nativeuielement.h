#pragma once

#include <QMetaType>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>

#include <functional>

// A live accessibility element of another application, with the screen
// point at which it was taken. Copying, assigning and destroying work on any
// thread; every query runs on the main thread.
class NativeUIElement
{
public:
    NativeUIElement();
    NativeUIElement(const NativeUIElement &other);
    NativeUIElement &operator=(const NativeUIElement &other);
    ~NativeUIElement();

    bool isNull() const;

    // Takes the element at the point and narrows it: to an application of
    // `bundleIds` (empty: any), to its ancestor of `type`, to its nearest
    // ancestor that offers an action.
    void setToElementAtScreenPosition(QPoint point, QString type, bool ancestorWithActions,
                                      const QSet<QString> &bundleIds, bool employSearch);
    NativeUIElement parentElement() const;
    // The nearest of the element and its ancestors of type "menu item" or
    // "window".
    NativeUIElement ancestorElementOfType(const QString &type) const;
    QRect screenRect() const;

    void setScreenPosition(const QPoint &point);
    QPoint screenPosition() const;

    // The held reference, retained once more for the caller.
    void *copyOSSpecificElementReference() const;
    // Takes over the caller's retain of `reference`; null empties the value.
    void setOSSpecificElementReference(void *reference);

    // Both hold the same element; two null values are not equal.
    bool operator==(const NativeUIElement &other) const;
    bool operator!=(const NativeUIElement &other) const { return !(*this == other); }

private:
    struct Data;
    Data *data = nullptr;
    QPoint m_screenPosition;
};

Q_DECLARE_METATYPE(NativeUIElement)

// Runs `task` on the main thread and waits at most `timeoutMs` for it; true
// when it finished in time. A task that times out still runs later, so it
// must own copies of everything it touches. Not for the main thread itself.
bool executeUIElementTask(int timeoutMs, const std::function<void()> &task);
