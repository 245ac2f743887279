#pragma once

#include "uielementidentifier.h"

#include <QVariant>

class UIElement_p;

// One recorded element of another application. Its data lives in a chain of
// levels (UIElement_p), written at the element's own path.
class UIElement : public UIElementIdentifier
{
    Q_OBJECT
    Q_PROPERTY(UIElement_p *impl READ platformSpecificEntity WRITE setPlatformSpecificEntity USER true)
public:
    Q_INVOKABLE explicit UIElement(QObject *parent = nullptr);

    // The recorded element's own level, a child of the element.
    UIElement_p *platformSpecificEntity() const { return m_impl; }
    // Destroys the current level chain and adopts `impl`.
    void setPlatformSpecificEntity(UIElement_p *impl);

    // The named Qt property of the element's level; invalid when it has none.
    QVariant readInternalProperty(const char *name) const;

    QString shortDescription(bool withRoleDescription, bool withApplication,
                             bool withTargetType) const override;

public slots:
    void setMatchingMethod(int value);

private:
    UIElement_p *m_impl = nullptr;
};
