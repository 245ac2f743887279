/*
 * Instantiates the registrar template for the list and keeps its virtual members' definitions out
 * of the header.
 */
#include "uielementlist.h"

#include "nwmetatyperegistrar.h"

template class NWMetaTypeRegistrar<UIElementList>;

UIElementList::~UIElementList() = default;

bool UIElementList::isSequentialStructure() const
{
    return NWSerializableSequence::isSequentialStructure();
}
