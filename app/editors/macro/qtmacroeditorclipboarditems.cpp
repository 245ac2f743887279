#include "qtmacroeditorclipboarditems.h"

#include "nwmetatyperegistrar.h"

template class NWMetaTypeObjectRegistrar<QtMacroEditorClipboardItems>;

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
