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

    QString shortDescription(bool withRoleDescription, bool withApplication,
                             bool withTargetType) const override;

    virtual const UIElementList &elements() const { return m_elements; }
    // Makes the collection the parent of every element of `list` and
    // replaces the stored list.
    virtual void setElements(const UIElementList &list);

signals:
    void elementsChanged();
    void elementsChangedToValue(const UIElementList &oldValue, const UIElementList &newValue);
    void elementChanged(int index);

private:
    UIElementList m_elements;
};
