/*
 * Checks the element classes as plain objects, without a desktop: ownership, signals,
 * descriptions, deep copies, comparison and storage. An element holds a chain of levels that
 * starts at its own level and goes up through the parent levels, and a collection holds a list of
 * elements. Most tests build such a tree by hand, change or copy it, and then walk the chains to
 * see what became of each level. Elements without a level and collections without elements are
 * covered as well.
 */
#include "deepcopy.h"
#include "objecttreeserialization.h"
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
    // Without a parent the caller owns the element and has to delete it or hand it to a
    // collection.
    auto *element = new UIElement(parent);
    UIElement_p *level = element->platformSpecificEntity();
    level->setProperty("title", title);
    level->setProperty("roleDescription", "button");
    level->setProperty("applicationName", "Notes");
    level->setActionNames({"AXPress"});
    // A list inside a map, so that copying and comparing have to deal with nested containers.
    level->setOptions(NWSerializableVariantMap{{"k", QVariant::fromValue(NWSerializableVariantList{1, 2})}});
    // Starts at 1 because the element's own level counts as one. With levels = 3 this adds "level
    // 1" and above it "level 2", each handed to the level below it.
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
    for (const char *name : {"UIElement*", "UIElementCollection*", "UIElement_p*", "UIElementType*", "UIElementList",
                             "NativeUIElement"}) {
        SCOPED_TRACE(name);
        // Looking a type up by its name gives UnknownType unless it was registered, and a type
        // that is only known at run time can then not be created.
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType);
    }
    EXPECT_NE(QMetaType::metaObjectForType(QMetaType::type("UIElementList")), nullptr);
}

TEST(UIElementModel, ListStoresOnlyElements)
{
    UIElement element;
    UIElementCollection notAnElement;
    UIElementList list;
    // Writing to key 2 of an empty list makes it grow to three entries, with null in the gaps. The
    // collection written to key 0 is no element and leaves null there as well.
    list.setValueForKey(2, QVariant::fromValue(&element));
    list.setValueForKey(0, QVariant::fromValue(&notAnElement));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(0), nullptr);
    EXPECT_EQ(list.at(1), nullptr);
    // The element lives on the stack, so the list must refer to it without owning it.
    EXPECT_EQ(list.at(2), &element);
    EXPECT_EQ(list.valueTypeId(), QMetaType::type("UIElement*"));
    EXPECT_TRUE(list.isSequentialStructure());
    const UIElementList braced{&element, nullptr};
    // A null given in braces counts as an entry and is not skipped.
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
    // The collection takes ownership as QObject parent, which is why the pointer was released from
    // its unique_ptr before.
    EXPECT_EQ(raw->parent(), &collection);
    EXPECT_EQ(changed.count(), 1);
    // Only the plain signal is sent here. The setters of a level and of an element type do send
    // their signal with the old and new value.
    EXPECT_EQ(toValue.count(), 0);
}

TEST(UIElementModel, ShortDescriptions)
{
    struct Case { bool role, application, target; const char *expected; };
    // The first flag puts the role description in front and the second adds the application name.
    // The third changes nothing while no target type is set, as the last row shows.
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
    // With an empty title the role description stands alone, without colon or quotes.
    EXPECT_EQ(element->shortDescription(true, false, false), "button");
    element->platformSpecificEntity()->setProperty("null", true);
    // A null level and a missing level give fixed texts that win over all three flags.
    EXPECT_EQ(element->shortDescription(true, true, true), "< Invalid UI element >");
    element->setPlatformSpecificEntity(nullptr);
    EXPECT_EQ(element->shortDescription(true, true, true), "<uninitialized>");

    UIElementCollection collection;
    EXPECT_EQ(collection.shortDescription(true, true, true), "< No UI element >");
    collection.setElements(UIElementList{makeElement("One")});
    // A single element is described as itself, while two or more are not described one by one.
    EXPECT_EQ(collection.shortDescription(true, false, false), "button: \"One\"");
    collection.setElements(UIElementList{makeElement("One"), makeElement("Two")});
    EXPECT_EQ(collection.shortDescription(true, false, false), "< Multiple UI elements >");
}

TEST(UIElementModel, InternalPropertiesAndMatchingMethodUpTheChain)
{
    std::unique_ptr<UIElement> element(makeElement("OK", 3));
    element->platformSpecificEntity()->setProperty("strictMatching", true);
    // The property is set on the level but asked of the element, which passes the request on. An
    // unknown name gives an invalid variant.
    EXPECT_EQ(element->readInternalProperty("strictMatching"), QVariant(true));
    EXPECT_FALSE(element->readInternalProperty("noSuchProperty").isValid());

    // Setting the method on the element reaches each level up to the outermost one, not just its
    // own.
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
    // The chain is the element's own level, "level 1" and "level 2", and this points to the last.
    UIElement_p *top = element->platformSpecificEntity()->parentElement()->parentElement();
    // The new parent hangs below the very level it replaces. It has to be taken out first, because
    // deleting a QObject also deletes its children and the pointer would be left dangling.
    element->platformSpecificEntity()->setParentElement(top);
    EXPECT_EQ(element->platformSpecificEntity()->parentElement(), top);
    EXPECT_EQ(top->title(), "level 2");
    // The same danger one step further down, as the new own level is at this moment the parent of
    // the one being replaced.
    element->setPlatformSpecificEntity(top);
    EXPECT_EQ(element->platformSpecificEntity(), top);
    // Ownership has to move too, otherwise the kept level would belong to a level that was
    // replaced.
    EXPECT_EQ(top->parent(), element.get());
}

TEST(UIElementModel, CollectionCopiesDeeplyAndComparesEqual)
{
    UIElementCollection source;
    source.setElements(UIElementList{makeElement("One", 3), makeElement("Two", 2)});
    // The copy has no parent, so the test owns it, and its elements go with it.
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
        // Walks both chains in step. Each copied level must be another object with the same title.
        for (UIElement_p *level = copied->platformSpecificEntity(); level; level = level->parentElement()) {
            ASSERT_NE(sourceLevel, nullptr);
            EXPECT_NE(level, sourceLevel);
            EXPECT_EQ(level->title(), sourceLevel->title());
            sourceLevel = sourceLevel->parentElement();
        }
        // Both chains have to end together; a source level left over here would mean that the copy
        // is too short.
        EXPECT_EQ(sourceLevel, nullptr);
    }

    // The change lies in the second element's parent level, so the comparison only notices it if
    // it goes through the whole tree. It would also stay equal if copy and source shared that
    // level.
    copy->elements().at(1)->platformSpecificEntity()->parentElement()->setProperty("title", "changed");
    EXPECT_FALSE(objectsAreEqual(&source, copy));
}

TEST(UIElementModel, ElementTypeProperties)
{
    UIElementType type({{"AXRole", "AXButton"}}, "A button");
    EXPECT_EQ(type.description(), "A button");
    EXPECT_EQ(type.identifiers().value("AXRole"), "AXButton");
    QSignalSpy toValue(&type, &UIElementType::descriptionChangedToValue);
    // The same text again: the signal still comes once, with equal old and new values.
    type.setDescription("A button");
    ASSERT_EQ(toValue.count(), 1);
    EXPECT_EQ(toValue.at(0).at(0), toValue.at(0).at(1));
    std::unique_ptr<QObject> copy(duplicateObject(&type, true));
    EXPECT_TRUE(objectsAreEqual(&type, copy.get()));
}

TEST(UIElementModel, EveryPropertyOfAChainRoundTrips)
{
    const char *names[] = {"null", "title", "role", "roleDescription", "hasGeometry", "screenRect",
                           "screenInteractionPoint", "childIndex", "matchingRoleChildIndex", "childCount", "localRect",
                           "localInteractionPoint", "bundleId", "processName", "applicationName", "attributes",
                           "actionNames", "actionDescriptions", "parentElement", "degenerate", "matchingMethod",
                           "definingAttributes", "targetType", "options", "strictMatching"};
    const QMetaObject &meta = UIElement_p::staticMetaObject;
    // The offset skips the properties inherited from QObject. The count must stop the test when it
    // is wrong, since the loop below indexes both the properties and the names up to 25.
    ASSERT_EQ(meta.propertyCount() - meta.propertyOffset(), 25);
    for (int i = 0; i < 25; ++i)
        EXPECT_STREQ(meta.property(meta.propertyOffset() + i).name(), names[i]);

    UIElement element;
    UIElement_p *level = element.platformSpecificEntity();
    auto *parentLevel = new UIElement_p;
    parentLevel->setProperty("role", "AXApplication");
    parentLevel->setProperty("bundleId", "com.example.Notes");
    level->setParentElement(parentLevel);
    // Holds a value for each declared property except parentElement, which was set above. A
    // property added to the class needs an entry here to be covered by the round trip.
    const std::pair<const char *, QVariant> values[] = {
        {"null", true}, {"title", "OK"}, {"role", "AXButton"}, {"roleDescription", "button"},
        {"hasGeometry", true}, {"screenRect", QRect(590, 400, 90, 28)}, {"screenInteractionPoint", QPoint(634, 413)},
        {"childIndex", 5}, {"matchingRoleChildIndex", 1}, {"childCount", 2}, {"localRect", QRect(290, 150, 90, 28)},
        {"localInteractionPoint", QPoint(44, 13)}, {"bundleId", "com.example.Notes"}, {"processName", "Notes"},
        {"applicationName", "Notes"},
        {"attributes", QVariant::fromValue(NWSerializableVariantMap{
                           {"AXSubrole", QString("AXDefaultButton")}, {"AXScale", 1.5}, {"AXEnabled", true},
                           {"AXTitle", QStringList{"OK", "Okay"}}, {"childIndex", QVariantList{"5", "6"}}})},
        {"actionNames", QVariant::fromValue(NWSerializableStringList{"AXPress", "AXShowMenu"})},
        {"actionDescriptions", QVariant::fromValue(NWSerializableStringList{"press", "show menu"})},
        {"degenerate", true}, {"matchingMethod", 2}, {"definingAttributes", QStringList{"AXRole", "childIndex"}},
        {"targetType", "window"},
        {"options", QVariant::fromValue(NWSerializableVariantMap{{"syncToProToolsSelectedTrack", true}})},
        {"strictMatching", true},
    };
    for (const auto &value : values)
        ASSERT_TRUE(level->setProperty(value.first, value.second)) << value.first;
    // Levels may differ in what the search reads of them.
    parentLevel->setMatchingMethod(1);
    parentLevel->setTargetType(QString());

    UIElement loaded;
    deserializeObjectFromByteArray(&loaded, serializeObjectToByteArray(&element));
    const UIElement_p *loadedLevel = loaded.platformSpecificEntity();
    ASSERT_NE(loadedLevel, nullptr);
    for (const auto &value : values) {
        SCOPED_TRACE(value.first);
        const QVariant original = level->property(value.first);
        // The maps and string lists are gadget types, whose variants need not compare by content.
        // They are compared through their own functions further down.
        if (!(QMetaType::typeFlags(original.userType()) & QMetaType::IsGadget)) {   // structures below
            EXPECT_EQ(loadedLevel->property(value.first), original);
        }
    }
    // The loop below asks only for the keys of the source, so a key that was added on loading
    // shows up only here.
    EXPECT_EQ(loadedLevel->attributes().keys(), level->attributes().keys());
    for (const QString &key : level->attributes().keys()) {
        SCOPED_TRACE(qPrintable(key));
        EXPECT_EQ(loadedLevel->attributes().value(key), level->attributes().value(key));
    }
    EXPECT_EQ(loadedLevel->actionNames(), level->actionNames());
    EXPECT_EQ(loadedLevel->actionDescriptions(), level->actionDescriptions());
    EXPECT_EQ(loadedLevel->options().value("syncToProToolsSelectedTrack"), QVariant(true));
    ASSERT_NE(loadedLevel->parentElement(), nullptr);
    // Loading has to restore ownership as well, so that deleting a level also deletes the levels
    // above it.
    EXPECT_EQ(loadedLevel->parentElement()->parent(), loadedLevel);
    EXPECT_EQ(loadedLevel->parentElement()->role(), "AXApplication");
    EXPECT_EQ(loadedLevel->parentElement()->matchingMethod(), 1);
    // The target type was written as a null string. QString treats null and empty as equal, so
    // either passes.
    EXPECT_EQ(loadedLevel->parentElement()->targetType(), "");
    EXPECT_TRUE(objectsAreEqual(&element, &loaded));

    std::unique_ptr<QObject> copy(duplicateObject(&element, true));
    EXPECT_TRUE(objectsAreEqual(&element, copy.get()));
}

TEST(UIElementModel, AnElementWithoutLevel)
{
    UIElement element;
    // Takes away the level that the constructor made. What follows must not dereference it.
    element.setPlatformSpecificEntity(nullptr);
    QPoint point;
    QRect rect;
    NativeUIElement native;
    UIElement *answering = nullptr;
    // The three find functions report the same code, 3, for an element without level. This one
    // still names the element as the one that answered, even though nothing was found.
    EXPECT_EQ(element.findUIElementAndGetInteractionPoint(point, true, {}, QVariant(), &answering, nullptr), 3);
    EXPECT_EQ(answering, &element);
    EXPECT_EQ(element.findUIElementAndGetScreenRect(rect, {}, QVariant(), nullptr), 3);
    EXPECT_EQ(element.findUIElementAndCreateOSSpecificRepresentation(native, {}, QVariant(), nullptr), 3);
    int steps = 0;
    EXPECT_FALSE(element.matchingElementUnderElement(native, steps, native, {}));
    // Without a level the element is null and has 0 levels, while an element that found nothing at
    // a point is null with 1.
    EXPECT_TRUE(element.isNull());
    EXPECT_FALSE(element.isDegenerate());
    EXPECT_EQ(element.hierarchySize(), 0);
    EXPECT_EQ(element.localInteractionPoint(), QPoint(0, 0));
    EXPECT_EQ(element.applicationId(), "");
    EXPECT_EQ(element.hierarchyDescription(), "< uninitialized >");
    EXPECT_EQ(element.htmlHierarchyDescription(), "<uninitialized>");
    EXPECT_EQ(element.shortDescriptionOfElementAtHierarchyLevel(0, true, true, true), "<uninitialized>");
    EXPECT_TRUE(element.attributeValuesForElementAtHierarchyLevel(0).isEmpty());
    EXPECT_FALSE(element.canEditDefiningAttributesAtHierarchyLevel(0));
    EXPECT_FALSE(element.optionForElementAtHierarchyLevel(0, "x").isValid());
    // These last calls return nothing that could be checked. The test is that they come back
    // without touching the missing level.
    element.setAttributeValueForElementAtHierarchyLevel(0, "AXTitle", QString("x"));
    element.selectDefaultDefiningAttributesForHierarchy();
    element.raiseElement(0, {});
}

TEST(UIElementModel, CollectionsOfNoElement)
{
    UIElementCollection collection;
    EXPECT_TRUE(collection.isNull());
    EXPECT_TRUE(collection.actionNames().isEmpty());
    EXPECT_TRUE(collection.actionDescriptions().isEmpty());
    EXPECT_EQ(collection.localInteractionPoint(), QPoint(0, 0));
    QSignalSpy changed(&collection, &UIElementCollection::elementsChanged);
    // Passing the collection its own empty list changes nothing, yet it still signals once.
    collection.setElements(collection.elements());
    EXPECT_EQ(changed.count(), 1);
    auto *nullElement = new UIElement(NativeUIElement());
    collection.setElements(UIElementList{nullElement});
    EXPECT_TRUE(collection.isNull());
    // The null element is in the old list and in the new one, so replacing the list must not
    // delete it. One element that is not null is enough to make the collection not null.
    collection.setElements(UIElementList{nullElement, new UIElement});
    EXPECT_FALSE(collection.isNull());
}

TEST(UIElementModel, SelectingDefaultsIsInvokableByName)
{
    // indexOfMethod gives -1 for a method the meta object does not know, and such a method could
    // not be called by name. The signature has to be written in normalized form, with its
    // parentheses.
    EXPECT_GE(UIElement::staticMetaObject.indexOfMethod("selectDefaultDefiningAttributesForHierarchy()"), 0);
}
