/*
 * Declares a project entity made of a text and a string map, both exposed as Qt properties. Access
 * runs through virtual getters and setters, so a subclass can replace either side.
 */
#pragma once

#include "nwprojectentity.h"
#include "nwserializablestringmap.h"

// A recorded kind of UI element: a description and its identifying
// attribute values. Kept so that files naming it load.
class UIElementType : public NWProjectEntity
{
    Q_OBJECT
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(NWSerializableStringMap identifiers READ identifiers WRITE setIdentifiers NOTIFY identifiersChanged)
public:
    // Q_INVOKABLE makes the constructors callable through QMetaObject::newInstance().
    Q_INVOKABLE explicit UIElementType(QObject *parent = nullptr);
    Q_INVOKABLE explicit UIElementType(const QMap<QString, QString> &identifiers, QObject *parent = nullptr);
    Q_INVOKABLE UIElementType(const QMap<QString, QString> &identifiers, const QString &description,
                              QObject *parent = nullptr);

    // Returns a reference to the member, as identifiers() does: it follows later changes and ends
    // with the object, so copy it to keep an old value.
    virtual const QString &description() const { return m_description; }
    virtual void setDescription(const QString &value);
    virtual const NWSerializableStringMap &identifiers() const { return m_identifiers; }
    virtual void setIdentifiers(const NWSerializableStringMap &value);

signals:
    void descriptionChanged();
    // Carries both values for receivers that need the previous one; the properties' NOTIFY signals
    // are the variants without arguments.
    void descriptionChangedToValue(const QString &oldValue, const QString &newValue);
    void identifiersChanged();
    void identifiersChangedToValue(const NWSerializableStringMap &oldValue, const NWSerializableStringMap &newValue);

private:
    QString m_description;
    NWSerializableStringMap m_identifiers;
};
