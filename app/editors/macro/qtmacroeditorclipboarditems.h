#pragma once

#include "nwquintaroentity.h"
#include "nwserializablevariantlist.h"
#include "nwserializablevariantmap.h"

// The macro editor's clipboard and drag payload: actions or library items
// with their meta data.
class QtMacroEditorClipboardItems : public NWQuintaroEntity
{
    Q_OBJECT
    Q_PROPERTY(NWSerializableVariantList items READ items WRITE setItems NOTIFY itemsChanged)
    Q_PROPERTY(NWSerializableVariantMap metaData READ metaData WRITE setMetaData NOTIFY metaDataChanged)
public:
    Q_INVOKABLE explicit QtMacroEditorClipboardItems(QObject *parent = nullptr);

    virtual const NWSerializableVariantList &items() const { return m_items; }
    virtual void setItems(const NWSerializableVariantList &value);
    virtual const NWSerializableVariantMap &metaData() const { return m_metaData; }
    virtual void setMetaData(const NWSerializableVariantMap &value);

signals:
    void itemsChanged();
    void itemsChangedToValue(const NWSerializableVariantList &oldValue, const NWSerializableVariantList &newValue);
    void metaDataChanged();
    void metaDataChangedToValue(const NWSerializableVariantMap &oldValue, const NWSerializableVariantMap &newValue);

private:
    NWSerializableVariantList m_items;
    NWSerializableVariantMap m_metaData;
};

// Registers "QtMacroEditorClipboardItems*" and returns its id. A program that
// calls it also keeps this file, whose static registrar makes the class one
// that a pasted payload may create.
int registerMacroEditorMetaTypes();
