/*
 * Holds the macro editor's clipboard content as a list of variants, each wrapping an object
 * pointer, beside a map of meta data. The setTo methods fill the list through setItems(), so its
 * change signals are raised in one place. The getAs methods read it through entriesAs(), which
 * rejects the whole payload at the first entry of the wrong kind. Entries are plain pointers, and
 * deleteItems() is the one method here that destroys what they refer to.
 */
#include "qtmacroeditorclipboarditems.h"

#include "nwactiondirectory.h"
#include "nwmacroaction.h"
#include "nwmetatyperegistrar.h"

#include <QDebug>

template class NWMetaTypeObjectRegistrar<QtMacroEditorClipboardItems>;

namespace {

// Shared by setOriginalItemsParent() and originalItemsParent(); it is stored in the meta data, so
// a payload written under another key reads back as 0.
const QString parentKey = QStringLiteral("parent");

} // namespace

int registerMacroEditorMetaTypes()
{
    return qRegisterMetaType<QtMacroEditorClipboardItems *>("QtMacroEditorClipboardItems*");
}

QtMacroEditorClipboardItems::QtMacroEditorClipboardItems(QObject *parent)
    : NWQuintaroEntity(parent)
{
}

void QtMacroEditorClipboardItems::setItems(const NWSerializableVariantList &value)
{
    nwSetPropertyAndNotify(this, m_items, value, &QtMacroEditorClipboardItems::itemsChanged,
                           &QtMacroEditorClipboardItems::itemsChangedToValue);
}

void QtMacroEditorClipboardItems::setMetaData(const NWSerializableVariantMap &value)
{
    nwSetPropertyAndNotify(this, m_metaData, value, &QtMacroEditorClipboardItems::metaDataChanged,
                           &QtMacroEditorClipboardItems::metaDataChangedToValue);
}

void QtMacroEditorClipboardItems::setToActionList(const NWActionList &actions)
{
    NWSerializableVariantList entries;
    // A null action would be stored too, and would later make entriesAs() reject the payload.
    for (NWAction *action : actions)
        entries.append(QVariant::fromValue(action));
    setItems(entries);
}

void QtMacroEditorClipboardItems::setToLibraryItemList(const NWAbstractLibraryItemList &libraryItems)
{
    NWSerializableVariantList entries;
    for (NWAbstractLibraryItem *item : libraryItems) {
        // QVariant::fromValue() records the static pointer type, so each item is cast first and
        // stored as a macro or a folder rather than as the abstract base. Items of other kinds,
        // and null ones, are left out.
        if (auto *macro = qobject_cast<NWMacroAction *>(item))
            entries.append(QVariant::fromValue(macro));
        else if (auto *folder = qobject_cast<NWActionDirectory *>(item))
            entries.append(QVariant::fromValue(folder));
    }
    setItems(entries);
}

template <typename T>
QList<T *> QtMacroEditorClipboardItems::entriesAs() const
{
    QList<T *> result;
    for (const QVariant &entry : m_items) {
        // Any pointer to a QObject subclass reads back as a QObject.
        T *object = qobject_cast<T *>(qvariant_cast<QObject *>(entry));
        // A null entry fails the cast as well. Of three entries with a foreign one last, none is
        // returned, not the first two.
        if (!object) {
            qWarning() << "Error: the clipboard holds an entry of another kind than" << T::staticMetaObject.className()
                       << "(" << entry.typeName() << "); the payload is not used";
            return {};
        }
        result.append(object);
    }
    return result;
}

NWActionList QtMacroEditorClipboardItems::getAsActionList() const
{
    NWActionList actions;
    for (NWAction *action : entriesAs<NWAction>())
        actions.append(action);
    return actions;
}

QList<NWProjectEntity *> QtMacroEditorClipboardItems::getAsEntityList() const
{
    QList<NWProjectEntity *> entities;
    // The entries are still required to be actions; only the element type of the result is wider,
    // so copied library items give an empty list.
    for (NWAction *action : entriesAs<NWAction>())
        entities.append(action);
    return entities;
}

NWAbstractLibraryItemList QtMacroEditorClipboardItems::getAsLibraryItemList() const
{
    NWAbstractLibraryItemList libraryItems;
    const QList<NWAbstractLibraryItem *> entries = entriesAs<NWAbstractLibraryItem>();
    for (NWAbstractLibraryItem *item : entries) {
        // Folders and macros only; a library item of another kind makes the
        // payload foreign too.
        if (!qobject_cast<NWMacroAction *>(item) && !qobject_cast<NWActionDirectory *>(item)) {
            qWarning() << "Error: the clipboard holds a library item that is neither a macro nor a folder; the "
                          "payload is not used";
            return {};
        }
        libraryItems.append(item);
    }
    return libraryItems;
}

void QtMacroEditorClipboardItems::setOriginalItemsParent(QObject *parent)
{
    // Works on a copy and hands it to setMetaData(), which keeps the other keys and raises the
    // change signals.
    NWSerializableVariantMap data = m_metaData;
    // The address serves as a number to compare with, and is not turned back into a pointer here.
    // A quint64 holds it on 32-bit and 64-bit platforms alike.
    data.insert(parentKey, QVariant::fromValue(quint64(reinterpret_cast<quintptr>(parent))));
    setMetaData(data);
}

quint64 QtMacroEditorClipboardItems::originalItemsParent() const
{
    // A missing key gives 0, the same as a null parent.
    return m_metaData.value(parentKey).toULongLong();
}

void QtMacroEditorClipboardItems::deleteItems()
{
    // The list is emptied before the first delete, so listeners to itemsChanged() and later
    // readers do not find pointers to dead objects. The copy keeps the entries for the loop.
    const NWSerializableVariantList entries = m_items;
    setItems({});
    for (const QVariant &entry : entries)
        delete qvariant_cast<QObject *>(entry);
}
