/*
 * Instantiates the registrars for eight model classes and the item list; ForeignObject gets none.
 */
#include "testobjects.h"

#include "nwmetatyperegistrar.h"

template class NWMetaTypeObjectRegistrar<ExampleItem>;
template class NWMetaTypeObjectRegistrar<ExampleObject>;
template class NWMetaTypeObjectRegistrar<ExampleSequence>;
template class NWMetaTypeObjectRegistrar<ExampleOptions>;
template class NWMetaTypeObjectRegistrar<RichObject>;
template class NWMetaTypeObjectRegistrar<PixmapObject>;
template class NWMetaTypeObjectRegistrar<SteeredObject>;
template class NWMetaTypeObjectRegistrar<EmptyObject>;
template class NWMetaTypeRegistrar<ExampleItemList>;

QStringList ExampleItem::setupLog;

// Logs the item's name, so a test can read which items were set up, and in what order.
void ExampleItem::setupObjectAfterDuplication()
{
    setupLog.append(name);
}

#include "moc_testobjects.cpp"
