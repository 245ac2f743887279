/*
 * Exercises deep copying, duplicating and comparing objects and structures through their
 * properties, and the translation of data errors into names. The copy tests build a source, copy
 * it, then compare both sides by value and by pointer, since an equal copy could still share
 * objects with its source. heldObjects supplies the pointer sets for this by walking properties
 * and structures. Where messages are expected, a LogCapture is opened before the call and its
 * whole list is compared, so an extra or missing message fails the test too.
 */
#include "deepcopy.h"
#include "nwdataerror.h"
#include "reflectionhelpers.h"
#include "testentities.h"

#include "logcapture.h"
#include "qtprinters.h"

#include <QMetaProperty>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every object reachable from `object` through properties and structures.
void collectHeldObjects(const QObject *object, QSet<const QObject *> &found);

// Recurses together with collectHeldObjects: an object is handed over there, while each value of a
// structure comes back here, so an object in a list inside a map is found as well. A plain value
// adds nothing.
void collectFromValue(const QVariant &value, QSet<const QObject *> &found)
{
    if (const QObject *held = objectInVariant(value)) {
        collectHeldObjects(held, found);
    } else if (const NWSerializableStructureBase *structure = serializableStructureInVariant(value)) {
        const QList<QVariant> keys = structure->keysAsVariants();
        for (const QVariant &key : keys)
            collectFromValue(structure->valueForKey(key), found);
    }
}

void collectHeldObjects(const QObject *object, QSet<const QObject *> &found)
{
    // The check for known objects ends the recursion when objects refer back to each other, and an
    // object reached by two routes is counted once.
    if (!object || found.contains(object))
        return;
    found.insert(object);
    const QMetaObject *mo = object->metaObject();
    // Starting at propertyOffset() reads just the properties declared by the object's own class.
    // Objects held through an inherited property are therefore not collected.
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
        collectFromValue(mo->property(i).read(object), found);
}

// The root itself is part of the result, because collectHeldObjects inserts an object before it
// looks at its properties.
QSet<const QObject *> heldObjects(const QObject *root)
{
    QSet<const QObject *> found;
    collectHeldObjects(root, found);
    return found;
}

} // namespace

TEST(DeepCopy, TreeCopyIsEqualAndSharesNoObject)
{
    std::unique_ptr<TestNode> source(makeTestTree(50));
    TestNode copy;
    deepCopyObject(source.get(), &copy, true);

    EXPECT_TRUE(objectsAreEqual(source.get(), &copy));
    const QSet<const QObject *> sourceObjects = heldObjects(source.get());
    const QSet<const QObject *> copyObjects = heldObjects(&copy);
    // A copy that had lost its children would also have no object in common with the source, so
    // the disjoint sets mean something only together with equal sizes.
    EXPECT_EQ(sourceObjects.size(), copyObjects.size());
    EXPECT_FALSE(sourceObjects.intersects(copyObjects));
    // Every new object belongs to the copy's tree.
    for (const QObject *object : copyObjects) {
        const QObject *ancestor = object;
        // The climb stops at the copy or, for an object outside its tree, at null, which then
        // fails the comparison. The copy is in the set too and matches without a step.
        while (ancestor && ancestor != &copy)
            ancestor = ancestor->parent();
        EXPECT_EQ(ancestor, &copy) << object->objectName().toStdString();
    }

    // Changing one leaf of the copy must leave the source's "action 3" alone, and must turn the
    // comparison false, which shows that objectsAreEqual looks into the list and not just at the
    // top object.
    copy.leaves().at(3)->setName("changed");
    EXPECT_EQ(source->leaves().at(3)->name(), "action 3");
    EXPECT_FALSE(objectsAreEqual(source.get(), &copy));
}

TEST(DeepCopy, ChildrenAreNewNullStaysNull)
{
    TestNode source;
    source.setObjectName("source name");
    // The parent argument lets the source delete the child when it goes out of scope.
    auto *child = new TestLeaf(&source);
    child->setName("child");
    source.setChild(child);
    TestNode destination;
    deepCopyObject(&source, &destination, true);
    ASSERT_NE(destination.child(), nullptr);
    EXPECT_NE(destination.child(), child);
    EXPECT_EQ(destination.child()->parent(), &destination);
    EXPECT_EQ(destination.child()->name(), "child");
    // objectsAreEqual does not take object names into account, so the copied object name needs its
    // own check.
    EXPECT_EQ(destination.objectName(), "source name");

    // The destination still holds the child from the first copy, so a null in the source has to
    // overwrite it and may not be skipped as "nothing to copy".
    TestNode empty;
    deepCopyObject(&empty, &destination, true);
    EXPECT_EQ(destination.child(), nullptr);
}

// The last argument of deepCopyObject asks for exact types. With true, two different classes are
// refused as a whole; with false, properties are matched by name and each one that cannot be
// carried over is reported.
TEST(DeepCopy, CopyBetweenClasses)
{
    TestNode source;
    source.setObjectName("n");
    source.setName("shared");
    {
        TestOtherNode destination;
        LogCapture log;
        deepCopyObject(&source, &destination, true);
        EXPECT_EQ(log.messages(), QStringList({"Error: tried to do a deep copy on two objects that are not of the same type!"}));
        // A refused copy leaves no partial result: neither the property nor the object name is
        // written, and the destination is not left marked as being deserialized.
        EXPECT_TRUE(destination.m_name.isEmpty());
        EXPECT_TRUE(destination.objectName().isEmpty());
        EXPECT_FALSE(destination.isBeingDeserialized());
    }
    {
        TestOtherNode destination;
        LogCapture log;
        deepCopyObject(&source, &destination, false);
        EXPECT_EQ(destination.m_name, "shared");
        EXPECT_EQ(destination.objectName(), "n");
        QStringList expected;
        // The lists are compared in order, so these names must stand in the order in which the
        // warnings come. "name" is missing here because it is the property that does get copied.
        for (const char *name : {"child", "leaves", "leafMap", "options", "tags", "identifier"})
            expected << QString("Warning: cannot copy property '%1' of class 'TestNode' on to class 'TestOtherNode'").arg(name);
        EXPECT_EQ(log.messages(), expected);
    }
}

TEST(DeepCopy, RefusedCopiesAndTheirMessages)
{
    NWEntity a, b;
    a.setObjectName("a");
    TestNode node;
    struct Case { const QObject *source; QObject *destination; const char *message; };
    const Case cases[] = {
        {nullptr, &node, "Error: tried to deep copy null pointer"},
        {&node, nullptr, "Error: tried to deep copy onto null pointer"},
        {&a, &b, "Warning: trying to copy object with no properties!"},
    };
    // The message doubles as the trace text, so a failure shows which row it belongs to.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        LogCapture log;
        deepCopyObject(c.source, c.destination, true);
        EXPECT_EQ(log.messages(), QStringList({c.message}));
    }
    // The third row is the one that uses b. It is refused before the object name is carried over,
    // so "a" does not arrive.
    EXPECT_TRUE(b.objectName().isEmpty());
}

// Both the node and its child have a "name" property. If the skip set were passed on to the child,
// the copied child would end up without its name.
TEST(DeepCopy, SkipSetAppliesToTheTopObjectOnly)
{
    TestNode source;
    source.setName("source");
    auto *child = new TestLeaf(&source);
    child->setName("child name");
    source.setChild(child);
    TestNode destination;
    destination.setName("kept");
    deepCopyObjectSkippingProperties(&source, &destination, {"name"}, true);
    EXPECT_EQ(destination.name(), "kept");
    ASSERT_NE(destination.child(), nullptr);
    EXPECT_EQ(destination.child()->name(), "child name");
}

TEST(DeepCopy, SettersRunWhileMarkedBeingRead)
{
    TestLeaf source;
    source.setName("x");
    TestLeaf destination;
    bool markedDuringSet = false;
    // The lambda runs inside the setter, so it samples the mark in the middle of the copy. Reading
    // it after deepCopyObject returns would show just the cleared state.
    QObject::connect(&destination, &TestLeaf::nameChanged, [&] { markedDuringSet = destination.isBeingDeserialized(); });
    deepCopyObject(&source, &destination, true);
    EXPECT_TRUE(markedDuringSet);
    EXPECT_FALSE(destination.isBeingDeserialized());
}

// Structures are copied key by key: the source's keys 0 to 2 overwrite the same positions, and the
// five elements do not shrink to three.
TEST(DeepCopy, StructureCopyKeepsTheDestinationsOtherElements)
{
    // Takes ownership of the copied leaves and deletes them at the end of the test. The list
    // cannot own its elements, as it holds the address of one local leaf five times.
    QObject parent;
    TestLeaf a, b, c;
    a.setName("a");
    b.setName("b");
    c.setName("c");
    const TestLeafList source{&a, &b, &c};
    TestLeaf old;
    TestLeafList destination{&old, &old, &old, &old, &old};
    deepCopyStructure(&source, &destination, true, &parent);
    // Elements four and five are not in the source and remain.
    ASSERT_EQ(destination.size(), 5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(destination.at(i), source.at(i));
        EXPECT_EQ(destination.at(i)->parent(), &parent);
        EXPECT_EQ(destination.at(i)->name(), source.at(i)->name());
    }
    EXPECT_EQ(destination.at(3), &old);
    EXPECT_EQ(destination.at(4), &old);

    // The same rule for a map: "x" goes from 1 to 2, while "kept" has no counterpart in the source
    // and stays 1. No objects are involved, so no parent is needed.
    NWSerializableVariantMap map{{"kept", 1}, {"x", 1}};
    const NWSerializableVariantMap mapSource{{"x", 2}};
    deepCopyStructure(&mapSource, &map, true, nullptr);
    EXPECT_EQ(map, NWSerializableVariantMap({{"kept", 1}, {"x", 2}}));

    // Onto itself: every element is replaced by its own copy.
    TestLeafList self{&a};
    deepCopyStructure(&self, &self, true, &parent);
    // The list is read and written at once, so its size shows that the copy replaced the element
    // and did not append to it.
    ASSERT_EQ(self.size(), 1);
    EXPECT_NE(self.at(0), &a);
    EXPECT_EQ(self.at(0)->name(), "a");
}

// With a null parent nothing owns the new objects, so the caller has to delete them. A null
// element is copied as null and keeps its position, which gives two elements.
TEST(DeepCopy, StructureCopyWithoutParentLeavesObjectsToCaller)
{
    TestLeaf a;
    const TestLeafList source{&a, nullptr};
    TestLeafList destination;
    deepCopyStructure(&source, &destination, false, nullptr);
    ASSERT_EQ(destination.size(), 2);
    // Takes over the parentless copy, which would otherwise leak.
    std::unique_ptr<TestLeaf> owned(destination.at(0));
    EXPECT_EQ(owned->parent(), nullptr);
    EXPECT_EQ(destination.at(1), nullptr);
}

TEST(DeepCopy, ChildOfSubclassUnderExactTypes)
{
    // The child is created as the declared class; with exact types the copy
    // of a subclass onto it is refused, without it properties match by name.
    TestNode source;
    auto *special = new TestSpecialLeaf(&source);
    special->setName("special");
    source.setChild(special);
    {
        TestNode destination;
        LogCapture log;
        deepCopyObject(&source, &destination, true);
        ASSERT_NE(destination.child(), nullptr);
        // The refusal concerns the child's contents, not the child: it has already been created as
        // a TestLeaf and stays in place with an empty name.
        EXPECT_STREQ(destination.child()->metaObject()->className(), "TestLeaf");
        EXPECT_TRUE(destination.child()->name().isEmpty());
    }
    {
        TestNode destination;
        LogCapture log;
        deepCopyObject(&source, &destination, false);
        ASSERT_NE(destination.child(), nullptr);
        EXPECT_EQ(destination.child()->name(), "special");
    }
}

TEST(DeepCopy, StructuresInStructuresKeepActualClasses)
{
    TestSpecialLeaf special;
    special.m_extra = "extra";
    // The cast makes TestLeaf* the declared type in the variant. A copy that went by this type
    // would create a TestLeaf and lose m_extra.
    NWSerializableVariantList inner{QVariant::fromValue(static_cast<TestLeaf *>(&special))};
    const NWSerializableVariantMap source{{"inner", QVariant::fromValue(inner)}};
    NWSerializableVariantMap copy;
    QObject parent;
    deepCopyStructure(&source, &copy, true, &parent);
    const auto copiedInner = copy.value("inner").value<NWSerializableVariantList>();
    ASSERT_EQ(copiedInner.size(), 1);
    auto *copied = qobject_cast<TestSpecialLeaf *>(objectInVariant(copiedInner.at(0)));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, &special);
    EXPECT_EQ(copied->m_extra, "extra");
    // The parent given for the outer map reaches objects in the inner list as well.
    EXPECT_EQ(copied->parent(), &parent);
}

// TestFileLeaf carries class info that names TestLeaf* as the type to create in its place, so its
// duplicate is a TestLeaf filled by matching property names.
TEST(DeepCopy, DuplicateObject)
{
    TestFileLeaf fileLeaf("/some/path");
    fileLeaf.setName("file");
    fileLeaf.setOptions(NWSerializableVariantMap{{"k", 1}});
    std::unique_ptr<QObject> duplicate(duplicateObject(&fileLeaf, false));
    ASSERT_TRUE(duplicate);
    auto *leaf = qobject_cast<TestLeaf *>(duplicate.get());
    ASSERT_NE(leaf, nullptr);
    EXPECT_STREQ(leaf->metaObject()->className(), "TestLeaf");
    EXPECT_EQ(leaf->name(), "file");
    EXPECT_EQ(leaf->options(), fileLeaf.options());
    EXPECT_EQ(leaf->parent(), nullptr);

    // The substitute class differs from the source's class, so a duplicate of exactly the same
    // type is not possible and the result is null.
    EXPECT_EQ(duplicateObject(&fileLeaf, true), nullptr);
    // No meta type is known for a pointer to this class, so there is nothing from which to create
    // a duplicate.
    TestUnregisteredObject unregistered;
    EXPECT_EQ(duplicateObject(&unregistered, false), nullptr);

    std::unique_ptr<TestNode> tree(makeTestTree(5));
    std::unique_ptr<QObject> treeCopy(duplicateObject(tree.get(), true));
    EXPECT_TRUE(objectsAreEqual(tree.get(), treeCopy.get()));
}

// Two nulls are equal, but null and an object are not, in either order. Different object names do
// not matter, whereas a different class does, even if the names set on both objects are the same.
TEST(Equality, ObjectCases)
{
    TestLeaf a, b, nameless;
    TestSpecialLeaf special;
    a.setName("same");
    b.setName("same");
    special.setName("same");
    a.setObjectName("one");
    b.setObjectName("two");
    EXPECT_TRUE(objectsAreEqual(nullptr, nullptr));
    EXPECT_FALSE(objectsAreEqual(&a, nullptr));
    EXPECT_FALSE(objectsAreEqual(nullptr, &a));
    EXPECT_TRUE(objectsAreEqual(&a, &b));
    EXPECT_FALSE(objectsAreEqual(&a, &special));
    EXPECT_FALSE(objectsAreEqual(&a, &nameless));
}

TEST(Equality, StructureCases)
{
    struct Case { const char *name; NWSerializableVariantMap a; NWSerializableVariantMap b; bool equal; };
    const NWSerializableVariantList three{1, 2, 3};
    const NWSerializableVariantList two{1, 2};
    const Case cases[] = {
        {"same", {{"x", 1}, {"y", 2}}, {{"x", 1}, {"y", 2}}, true},
        {"one value differs", {{"x", 1}, {"y", 2}}, {{"x", 1}, {"y", 3}}, false},
        {"different keys", {{"x", 1}}, {{"z", 1}}, false},
        {"nested lists of different length", {{"l", QVariant::fromValue(three)}}, {{"l", QVariant::fromValue(two)}}, false},
        {"nested equal lists", {{"l", QVariant::fromValue(three)}}, {{"l", QVariant::fromValue(three)}}, true},
        {"list against plain value", {{"l", QVariant::fromValue(three)}}, {{"l", 3}}, false},
    };
    // Each pair is compared twice, directly and as the options of two leaves, so that both entry
    // points must come to the same result.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(serializableStructuresAreEqual(&c.a, &c.b, {}), c.equal);
        TestLeaf leafA, leafB;
        leafA.setOptions(c.a);
        leafB.setOptions(c.b);
        EXPECT_EQ(objectsAreEqual(&leafA, &leafB), c.equal);
    }
}

TEST(Equality, IgnoreMapAppliesToTheExactClassOnly)
{
    TestSpecialLeaf a, b;
    a.setName("a");
    b.setName("b");
    // An entry counts for objects of precisely that class. The entry for TestLeaf is not applied
    // to a TestSpecialLeaf, although that class derives from it, so the names "a" and "b" still
    // differ.
    const NWEqualityIgnoreMap exact{{&TestSpecialLeaf::staticMetaObject, {"name"}}};
    const NWEqualityIgnoreMap base{{&TestLeaf::staticMetaObject, {"name"}}};
    EXPECT_TRUE(objectsAreEqual(&a, &b, exact));
    EXPECT_FALSE(objectsAreEqual(&a, &b, base));

    // The map reaches nested comparisons.
    TestNode nodeA, nodeB;
    auto *childA = new TestLeaf(&nodeA);
    auto *childB = new TestLeaf(&nodeB);
    childA->setCount(1);
    childB->setCount(2);
    nodeA.setChild(childA);
    nodeB.setChild(childB);
    EXPECT_FALSE(objectsAreEqual(&nodeA, &nodeB));
    EXPECT_TRUE(objectsAreEqual(&nodeA, &nodeB, {{&TestLeaf::staticMetaObject, {"count"}}}));
}

TEST(DataError, Names)
{
    struct Case { int error; const char *name; bool warns; };
    // The rows pin each number to its name, so inserting or reordering error values shows up here.
    // From 8 on, a value has no name of its own and also gives a warning.
    const Case cases[] = {
        {0, "No error", false}, {1, "Unknown error", false}, {2, "Access is denied", false},
        {3, "Invalid format", false}, {4, "Invalid data", false}, {5, "File not found", false},
        {6, "No connection", false}, {7, "IO error", false}, {8, "Undefined error", true},
        {42, "Undefined error", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        LogCapture log;
        EXPECT_EQ(dataErrorName(NWDataError(c.error)), c.name);
        const QStringList expected = c.warns
            ? QStringList{QString("Warning: tried to get name of unknown NWDataError value: %1").arg(c.error)}
            : QStringList{};
        EXPECT_EQ(log.messages(), expected);
    }
}

TEST(DataError, FromQtFileErrors)
{
    struct Case { QFileDevice::FileError fileError; NWDataError error; };
    // Read, write, open and permission errors fall together as AccessDenied, and a copy error has
    // its own value. The number 15 is no named Qt file error and must end as UnknownError.
    const Case cases[] = {
        {QFileDevice::NoError, NoError}, {QFileDevice::ReadError, AccessDenied},
        {QFileDevice::WriteError, AccessDenied}, {QFileDevice::OpenError, AccessDenied},
        {QFileDevice::PermissionsError, AccessDenied}, {QFileDevice::FatalError, UnknownError},
        {QFileDevice::ResizeError, UnknownError}, {QFileDevice::TimeOutError, UnknownError},
        {QFileDevice::CopyError, FileCopyError}, {QFileDevice::FileError(15), UnknownError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.fileError));
        EXPECT_EQ(qtFileErrorToNWDataError(c.fileError), c.error);
    }
}
