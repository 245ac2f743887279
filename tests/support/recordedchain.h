#pragma once

// A recorded element built level by level, as deep as a test needs, without
// an application to record it from.

#include "nwserializablevariantmap.h"
#include "uielement.h"
#include "uielement_p.h"
#include "uielementcollection.h"

// An element whose chain is `levels` long, each level with a title ("level
// 0" the topmost), an attribute and an option.
inline UIElement *recordedChain(int levels)
{
    auto *element = new UIElement;
    UIElement_p *level = element->platformSpecificEntity();
    for (int i = 0; i < levels; ++i) {
        level->setProperty("title", QStringLiteral("level %1").arg(levels - 1 - i));
        level->setProperty("attributes", QVariant::fromValue(NWSerializableVariantMap{
                                             {QStringLiteral("AXRole"), QStringLiteral("AXGroup")},
                                             {QStringLiteral("AXValue"), QStringList{"a", "b"}}}));
        level->setProperty("options", QVariant::fromValue(NWSerializableVariantMap{{QStringLiteral("hack"), true}}));
        if (i + 1 < levels) {
            auto *parentLevel = new UIElement_p;
            level->setParentElement(parentLevel);
            level = parentLevel;
        }
    }
    return element;
}

// A collection of one such element.
inline UIElementCollection *recordedChainCollection(int levels)
{
    auto *collection = new UIElementCollection;
    collection->setElements(UIElementList({recordedChain(levels)}));
    return collection;
}
