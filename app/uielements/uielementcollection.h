#pragma once

#include "uielementidentifier.h"
#include "uielementlist.h"

// A recorded set of UI elements, tried in order; the value that actions keep
// as their UI-element options.
class UIElementCollection : public UIElementIdentifier
{
    Q_OBJECT
    Q_PROPERTY(UIElementList elements READ elements WRITE setElements NOTIFY elementsChanged)
public:
    Q_INVOKABLE explicit UIElementCollection(QObject *parent = nullptr);

    // The first answer other than "not found" decides; all of them not
    // found, or none asked, gives "not found" (or "invalid" when empty).
    int findUIElementAndGetInteractionPoint(QPoint &point, bool visible, UIElementSearchOptions options,
                                            QVariant hint, UIElement **found, bool *abort,
                                            UIElementPressTarget *pressTarget = nullptr) const override;
    int findUIElementAndGetScreenRect(QRect &rect, UIElementSearchOptions options, QVariant hint,
                                      bool *abort) const override;
    int findUIElementAndCreateOSSpecificRepresentation(NativeUIElement &element, UIElementSearchOptions options,
                                                       QVariant hint, bool *abort) const override;
    bool matchingElementUnderElement(NativeUIElement &match, int &steps, const NativeUIElement &under,
                                     UIElementSearchOptions options) override;
    QString shortDescription(bool withRoleDescription, bool withApplication,
                             bool withTargetType) const override;
    QString hierarchyDescription() const override;
    bool isNull() const override;
    QStringList actionNames() const override;
    QStringList actionDescriptions() const override;
    QPoint localInteractionPoint() const override;

    virtual const UIElementList &elements() const { return m_elements; }
    // Makes the collection the parent of every element of `list` and
    // replaces the stored list.
    virtual void setElements(const UIElementList &list);

signals:
    void elementsChanged();
    void elementsChangedToValue(const UIElementList &oldValue, const UIElementList &newValue);
    void elementChanged(int index);

private:
    // Asks the elements in order until one answers other than "not found".
    int firstAnswer(const std::function<int(const UIElement *)> &lookup, const UIElement **answering) const;

    UIElementList m_elements;
};
