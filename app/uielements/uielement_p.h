#pragma once

#include "nwserializablestringlist.h"
#include "nwserializablevariantmap.h"

#include <QObject>
#include <QStringList>

// One recorded level of a UI element: the element itself or one of its
// ancestors, linked to the next level up through parentElement.
class UIElement_p : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool null MEMBER m_null)
    Q_PROPERTY(QString title MEMBER m_title)
    Q_PROPERTY(QString role MEMBER m_role)
    Q_PROPERTY(QString roleDescription MEMBER m_roleDescription)
    Q_PROPERTY(QString applicationName MEMBER m_applicationName)
    Q_PROPERTY(NWSerializableVariantMap attributes MEMBER m_attributes)
    Q_PROPERTY(NWSerializableStringList actionNames READ actionNames WRITE setActionNames NOTIFY actionNamesChanged)
    Q_PROPERTY(NWSerializableStringList actionDescriptions READ actionDescriptions WRITE setActionDescriptions NOTIFY actionDescriptionsChanged)
    Q_PROPERTY(UIElement_p *parentElement READ parentElement WRITE setParentElement)
    Q_PROPERTY(int matchingMethod READ matchingMethod WRITE setMatchingMethod)
    Q_PROPERTY(QStringList definingAttributes READ definingAttributes WRITE setDefiningAttributes NOTIFY definingAttributesChanged)
    Q_PROPERTY(QString targetType READ targetType WRITE setTargetType)
    Q_PROPERTY(NWSerializableVariantMap options READ options WRITE setOptions NOTIFY optionsChanged)
    Q_PROPERTY(bool strictMatching MEMBER m_strictMatching)
public:
    Q_INVOKABLE explicit UIElement_p(QObject *parent = nullptr);

    bool isNull() const { return m_null; }
    const QString &title() const { return m_title; }
    const QString &roleDescription() const { return m_roleDescription; }
    const QString &applicationName() const { return m_applicationName; }

    virtual const NWSerializableStringList &actionNames() const { return m_actionNames; }
    virtual void setActionNames(const NWSerializableStringList &value);
    virtual const NWSerializableStringList &actionDescriptions() const { return m_actionDescriptions; }
    virtual void setActionDescriptions(const NWSerializableStringList &value);
    virtual const int &matchingMethod() const { return m_matchingMethod; }
    // Stores the method here and on every level above.
    virtual void setMatchingMethod(const int &value);
    virtual const QStringList &definingAttributes() const { return m_definingAttributes; }
    virtual void setDefiningAttributes(const QStringList &value);
    virtual const QString &targetType() const { return m_targetType; }
    // Stores the target type here and on every level above.
    virtual void setTargetType(const QString &value);
    virtual const NWSerializableVariantMap &options() const { return m_options; }
    virtual void setOptions(const NWSerializableVariantMap &value);

    // The level above, a child of this level that it destroys with itself.
    UIElement_p *parentElement() const { return m_parentElement; }
    void setParentElement(UIElement_p *parentElement);

    QString shortDescription(bool withRoleDescription, bool withApplication, bool withTargetType) const;

signals:
    void actionNamesChanged();
    void actionNamesChangedToValue(const NWSerializableStringList &oldValue, const NWSerializableStringList &newValue);
    void actionDescriptionsChanged();
    void actionDescriptionsChangedToValue(const NWSerializableStringList &oldValue,
                                          const NWSerializableStringList &newValue);
    void definingAttributesChanged();
    void definingAttributesChangedToValue(const QStringList &oldValue, const QStringList &newValue);
    void optionsChanged();
    void optionsChangedToValue(const NWSerializableVariantMap &oldValue, const NWSerializableVariantMap &newValue);

private:
    bool m_null = false;
    QString m_title;
    QString m_role;
    QString m_roleDescription;
    QString m_applicationName;
    NWSerializableVariantMap m_attributes;
    NWSerializableStringList m_actionNames;
    NWSerializableStringList m_actionDescriptions;
    UIElement_p *m_parentElement = nullptr;
    int m_matchingMethod = 0;
    QStringList m_definingAttributes;
    QString m_targetType;
    NWSerializableVariantMap m_options;
    bool m_strictMatching = false;
};
