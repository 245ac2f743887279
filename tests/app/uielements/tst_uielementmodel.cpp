#include "deepcopy.h"
#include "nwserializablevariantlist.h"
#include "uielement.h"
#include "uielement_p.h"
#include "uielementcollection.h"
#include "uielementlist.h"
#include "uielementtype.h"

#include "qtprinters.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// An element with a chain of `levels` recorded levels; the element's own
// level is titled `title`.
UIElement *makeElement(const QString &title, int levels = 2, QObject *parent = nullptr)
{
    auto *element = new UIElement(parent);
    UIElement_p *level = element->platformSpecificEntity();
    level->setProperty("title", title);
    level->setProperty("roleDescription", "button");
    level->setProperty("applicationName", "Notes");
    level->setActionNames({"AXPress"});
    level->setOptions(NWSerializableVariantMap{{"k", QVariant::fromValue(NWSerializableVariantList{1, 2})}});
    for (int i = 1; i < levels; ++i) {
        auto *parentLevel = new UIElement_p;
        parentLevel->setProperty("title", QString("level %1").arg(i));
        level->setParentElement(parentLevel);
        level = parentLevel;
    }
    return element;
}

} // namespace

TEST(UIElementModel, TypesRegisteredByName)
{
    for (const char *name : {"UIElement*", "UIElementCollection*", "UIElement_p*", "UIElementType*", "UIElementList"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType);
    }
    EXPECT_NE(QMetaType::metaObjectForType(QMetaType::type("UIElementList")), nullptr);
}

TEST(UIElementModel, ListStoresOnlyElements)
{
    UIElement element;
    UIElementCollection notAnElement;
    UIElementList list;
    list.setValueForKey(2, QVariant::fromValue(&element));
    list.setValueForKey(0, QVariant::fromValue(&notAnElement));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(0), nullptr);
    EXPECT_EQ(list.at(1), nullptr);
    EXPECT_EQ(list.at(2), &element);
    EXPECT_EQ(list.valueTypeId(), QMetaType::type("UIElement*"));
    EXPECT_TRUE(list.isSequentialStructure());
    const UIElementList braced{&element, nullptr};
    EXPECT_EQ(braced.size(), 2);
}

TEST(UIElementModel, CollectionAdoptsElementsAndSignalsOnce)
{
    UIElementCollection collection;
    QSignalSpy changed(&collection, &UIElementCollection::elementsChanged);
    QSignalSpy toValue(&collection, &UIElementCollection::elementsChangedToValue);
    std::unique_ptr<UIElement> first(makeElement("OK"));
    UIElement *raw = first.release();
    collection.setElements(UIElementList{raw});
    EXPECT_EQ(raw->parent(), &collection);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(toValue.count(), 0);
}

TEST(UIElementModel, ShortDescriptions)
{
    struct Case { bool role, application, target; const char *expected; };
    const Case cases[] = {
        {false, false, false, "\"OK\""},
        {true, false, false, "button: \"OK\""},
        {true, true, false, "button: \"OK\" - Notes"},
        {false, true, true, "\"OK\" - Notes"},
    };
    std::unique_ptr<UIElement> element(makeElement("OK"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(element->shortDescription(c.role, c.application, c.target), c.expected);
    }
    element->platformSpecificEntity()->setTargetType("AXWindow");
    EXPECT_EQ(element->shortDescription(false, false, true), "AXWindow containing \"OK\"");
    element->platformSpecificEntity()->setProperty("title", QString());
    EXPECT_EQ(element->shortDescription(true, false, false), "button");
    element->platformSpecificEntity()->setProperty("null", true);
    EXPECT_EQ(element->shortDescription(true, true, true), "< Invalid UI element >");
    element->setPlatformSpecificEntity(nullptr);
    EXPECT_EQ(element->shortDescription(true, true, true), "<uninitialized>");

    UIElementCollection collection;
    EXPECT_EQ(collection.shortDescription(true, true, true), "< No UI element >");
    collection.setElements(UIElementList{makeElement("One")});
    EXPECT_EQ(collection.shortDescription(true, false, false), "button: \"One\"");
    collection.setElements(UIElementList{makeElement("One"), makeElement("Two")});
    EXPECT_EQ(collection.shortDescription(true, false, false), "< Multiple UI elements >");
}

TEST(UIElementModel, InternalPropertiesAndMatchingMethodUpTheChain)
{
    std::unique_ptr<UIElement> element(makeElement("OK", 3));
    element->platformSpecificEntity()->setProperty("strictMatching", true);
    EXPECT_EQ(element->readInternalProperty("strictMatching"), QVariant(true));
    EXPECT_FALSE(element->readInternalProperty("noSuchProperty").isValid());

    element->setMatchingMethod(1);
    int levels = 0;
    for (UIElement_p *level = element->platformSpecificEntity(); level; level = level->parentElement()) {
        EXPECT_EQ(level->matchingMethod(), 1);
        ++levels;
    }
    EXPECT_EQ(levels, 3);
}

TEST(UIElementModel, ReplacingALevelByOneOfItsAncestorsKeepsIt)
{
    std::unique_ptr<UIElement> element(makeElement("OK", 3));
    UIElement_p *top = element->platformSpecificEntity()->parentElement()->parentElement();
    element->platformSpecificEntity()->setParentElement(top);
    EXPECT_EQ(element->platformSpecificEntity()->parentElement(), top);
    EXPECT_EQ(top->title(), "level 2");
    element->setPlatformSpecificEntity(top);
    EXPECT_EQ(element->platformSpecificEntity(), top);
    EXPECT_EQ(top->parent(), element.get());
}

TEST(UIElementModel, CollectionCopiesDeeplyAndComparesEqual)
{
    UIElementCollection source;
    source.setElements(UIElementList{makeElement("One", 3), makeElement("Two", 2)});
    std::unique_ptr<QObject> copyObject(duplicateObject(&source, true));
    auto *copy = qobject_cast<UIElementCollection *>(copyObject.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(objectsAreEqual(&source, copy));
    ASSERT_EQ(copy->elements().size(), 2);
    for (int i = 0; i < 2; ++i) {
        UIElement *copied = copy->elements().at(i);
        EXPECT_NE(copied, source.elements().at(i));
        EXPECT_EQ(copied->parent(), copy);
        UIElement_p *sourceLevel = source.elements().at(i)->platformSpecificEntity();
        for (UIElement_p *level = copied->platformSpecificEntity(); level; level = level->parentElement()) {
            ASSERT_NE(sourceLevel, nullptr);
            EXPECT_NE(level, sourceLevel);
            EXPECT_EQ(level->title(), sourceLevel->title());
            sourceLevel = sourceLevel->parentElement();
        }
        EXPECT_EQ(sourceLevel, nullptr);
    }

    copy->elements().at(1)->platformSpecificEntity()->parentElement()->setProperty("title", "changed");
    EXPECT_FALSE(objectsAreEqual(&source, copy));
}

TEST(UIElementModel, ElementTypeProperties)
{
    UIElementType type({{"AXRole", "AXButton"}}, "A button");
    EXPECT_EQ(type.description(), "A button");
    EXPECT_EQ(type.identifiers().value("AXRole"), "AXButton");
    QSignalSpy toValue(&type, &UIElementType::descriptionChangedToValue);
    type.setDescription("A button");
    ASSERT_EQ(toValue.count(), 1);
    EXPECT_EQ(toValue.at(0).at(0), toValue.at(0).at(1));
    std::unique_ptr<QObject> copy(duplicateObject(&type, true));
    EXPECT_TRUE(objectsAreEqual(&type, copy.get()));
}
