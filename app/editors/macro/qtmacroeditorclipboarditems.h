#pragma once

#include "nwabstractlibraryitem.h"
#include "nwaction.h"
#include "nwquintaroentity.h"
#include "nwserializablevariantlist.h"
#include "nwserializablevariantmap.h"

#include <QList>

class NWProjectEntity;

// The macro editor's clipboard payload: copied actions or library items with
// their meta data, written as INI text. On copy the entries refer to live
// objects that the container neither owns nor changes; on paste the objects
// are created as its children and die with it unless they are inserted
// somewhere.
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

    void setToActionList(const NWActionList &actions);
    void setToLibraryItemList(const NWAbstractLibraryItemList &libraryItems);
    // The entries read back. A payload holds one kind only: when any entry
    // is not of the kind asked for (a null entry included), the whole
    // payload counts as foreign and the result is empty.
    NWActionList getAsActionList() const;
    QList<NWProjectEntity *> getAsEntityList() const;
    NWAbstractLibraryItemList getAsLibraryItemList() const;

    // The identity of the folder the library items were copied from.
    void setOriginalItemsParent(QObject *parent);
    quint64 originalItemsParent() const;
    // Deletes every object that the entries refer to and empties the list.
    void deleteItems();

signals:
    void itemsChanged();
    void itemsChangedToValue(const NWSerializableVariantList &oldValue, const NWSerializableVariantList &newValue);
    void metaDataChanged();
    void metaDataChangedToValue(const NWSerializableVariantMap &oldValue, const NWSerializableVariantMap &newValue);

private:
    template <typename T>
    QList<T *> entriesAs() const;

    NWSerializableVariantList m_items;
    NWSerializableVariantMap m_metaData;
};

// Registers "QtMacroEditorClipboardItems*" and returns its id. A program that
// calls it also keeps this file, whose static registrar makes the class one
// that a pasted payload may create.
int registerMacroEditorMetaTypes();
