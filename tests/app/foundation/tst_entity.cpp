/*
 * Checks the entity base class and its dirtyable subclass: signals, construction through the meta
 * object, derivation queries and dirtiness. Dirtiness has two sources, marks set on the entity
 * itself by property index or structure key, and dirty entities held in its property values. The
 * tests set marks by hand and assign members such as m_child directly, so no setter runs in
 * between and each source can be tried alone.
 */
#include "nwdirtyableentity.h"
#include "nwentity.h"
#include "testentities.h"

#include "logcapture.h"
#include "qtprinters.h"

#include <QMetaMethod>
#include <QPointer>

#include <gtest/gtest.h>

// Setting an equal value is not filtered out: the second setName("a") emits both signals again,
// with "a" as old and new value. Code that reacts to changes has to compare the two itself.
TEST(Entity, SetterEmitsChangedThenChangedToValueEvenForEqualValue)
{
    TestLeaf leaf;
    QStringList emitted;
    QObject::connect(&leaf, &TestLeaf::nameChanged, [&] { emitted << "nameChanged"; });
    QObject::connect(&leaf, &TestLeaf::nameChangedToValue, [&](const QString &oldValue, const QString &newValue) {
        emitted << QString("toValue %1 -> %2").arg(oldValue, newValue);
    });
    leaf.setName("a");
    leaf.setName("a");
    // The old name is empty at first, hence the two spaces in "toValue  -> a".
    EXPECT_EQ(emitted, QStringList({"nameChanged", "toValue  -> a", "nameChanged", "toValue a -> a"}));
}

TEST(Entity, MetaObjectOffersConstructorWithAndWithoutParent)
{
    const QMetaObject &mo = NWEntity::staticMetaObject;
    EXPECT_STREQ(mo.className(), "NWEntity");
    // Subtracting the offset leaves what the class declares itself, without the part inherited
    // from QObject.
    EXPECT_EQ(mo.propertyCount() - mo.propertyOffset(), 0);
    EXPECT_EQ(mo.classInfoCount() - mo.classInfoOffset(), 0);
    EXPECT_GE(mo.indexOfSignal("propertyChanged()"), 0);
    // newInstance() finds a constructor by its exact signature, so the call without arguments
    // below works only if the form without a parent is listed separately.
    EXPECT_GE(mo.indexOfConstructor("NWEntity()"), 0);
    EXPECT_GE(mo.indexOfConstructor("NWEntity(QObject*)"), 0);

    std::unique_ptr<QObject> created(mo.newInstance());
    ASSERT_TRUE(created);
    auto *entity = qobject_cast<NWEntity *>(created.get());
    ASSERT_NE(entity, nullptr);
    EXPECT_FALSE(entity->isBeingSerialized());
    EXPECT_FALSE(entity->isBeingDeserialized());
}

TEST(Entity, DerivationTests)
{
    struct Case { const QMetaObject *metaObject; bool entity; bool dirtyable; };
    const Case cases[] = {
        {&NWEntity::staticMetaObject, true, false},
        {&TestSpecialLeaf::staticMetaObject, true, false},
        {&NWDirtyableEntity::staticMetaObject, true, true},
        {&TestDirtyable::staticMetaObject, true, true},
        {&QObject::staticMetaObject, false, false},
        {&TestPlainObject::staticMetaObject, false, false},
        {nullptr, false, false},
    };
    for (const Case &c : cases) {
        // The last row has a null meta object, from which no class name may be read.
        SCOPED_TRACE(c.metaObject ? c.metaObject->className() : "null");
        EXPECT_EQ(NWEntity::isDerivedFromEntity(c.metaObject), c.entity);
        EXPECT_EQ(NWDirtyableEntity::isDerivedFromDirtyableEntity(c.metaObject), c.dirtyable);
    }
    EXPECT_TRUE(NWEntity::isMetaTypeDerivedFromEntity(QMetaType::type("TestLeaf*")));
    EXPECT_FALSE(NWEntity::isMetaTypeDerivedFromEntity(QMetaType::QString));
    // This type has a meta object too, so having one is not enough to count as an entity.
    EXPECT_FALSE(NWEntity::isMetaTypeDerivedFromEntity(QMetaType::type("NWSerializableVariantMap")));
    EXPECT_TRUE(NWDirtyableEntity::isMetaTypeDerivedFromDirtyableEntity(QMetaType::type("TestDirtyable*")));
    EXPECT_FALSE(NWDirtyableEntity::isMetaTypeDerivedFromDirtyableEntity(QMetaType::type("TestLeaf*")));
}

namespace {

// Gives the index counted from the first inherited property, or -1 for an unknown name. It holds
// for all objects of the same class, so an index taken from one entity can be used on its child.
int propertyIndex(const QObject &object, const char *name)
{
    return object.metaObject()->indexOfProperty(name);
}

} // namespace

TEST(DirtyableEntity, DirtinessFromMarksChildrenAndStructures)
{
    struct Case { const char *name; std::function<void(TestDirtyable &)> prepare; bool dirty; };
    // A key set without keys does not make an entity dirty, and neither does merely holding a
    // clean child.
    const Case cases[] = {
        {"clean", [](TestDirtyable &) {}, false},
        {"property marked", [](TestDirtyable &e) { e.markPropertyDirty(propertyIndex(e, "count")); }, true},
        {"structure key marked", [](TestDirtyable &e) { e.markStructureKeyDirty(propertyIndex(e, "items"), 0); }, true},
        {"empty key set", [](TestDirtyable &e) { e.addEmptyStructureKeySet(propertyIndex(e, "items")); }, false},
        {"dirty child", [](TestDirtyable &e) {
             e.m_child = new TestDirtyable(&e);
             e.m_child->markPropertyDirty(propertyIndex(e, "count"));
         }, true},
        {"clean child", [](TestDirtyable &e) { e.m_child = new TestDirtyable(&e); }, false},
        {"dirty child in list in list", [](TestDirtyable &e) {
             auto *inner = new TestDirtyable(&e);
             inner->markPropertyDirty(propertyIndex(e, "count"));
             NWSerializableVariantList nested{QVariant::fromValue(inner)};
             // The search has to pass over the plain 1 and go down two lists to reach the marked
             // entity.
             e.m_items = NWSerializableVariantList{1, QVariant::fromValue(nested)};
         }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDirtyable entity;
        c.prepare(entity);
        EXPECT_EQ(entity.isDirty(), c.dirty);
    }
}

// isPropertyDirty looks for dirty entities inside the property's current value. Marking "count"
// therefore does not change its answer, while "child" turns dirty through the marks of the entity
// it holds.
TEST(DirtyableEntity, PropertyDirtinessReadsTheValueNotTheMarks)
{
    TestDirtyable entity;
    const int count = propertyIndex(entity, "count");
    const int child = propertyIndex(entity, "child");
    entity.markPropertyDirty(count);
    EXPECT_FALSE(entity.isPropertyDirty(count));
    entity.m_child = new TestDirtyable(&entity);
    entity.m_child->markPropertyDirty(count);
    EXPECT_TRUE(entity.isPropertyDirty(child));
}

TEST(DirtyableEntity, MarkCleanIsShallowRecursiveMarkCleanIsDeep)
{
    TestDirtyable entity;
    const int count = propertyIndex(entity, "count");
    entity.markPropertyDirty(count);
    entity.markStructureKeyDirty(propertyIndex(entity, "items"), 3);
    entity.m_child = new TestDirtyable(&entity);
    entity.m_child->markPropertyDirty(count);
    // This entity is in no property and has a plain QObject between itself and the child, so it
    // can be reached just through the parent and child tree.
    auto *grandChild = new TestDirtyable(new QObject(entity.m_child));
    grandChild->markPropertyDirty(count);

    entity.markClean();
    EXPECT_FALSE(entity.anyStructureKeysMarkedDirty());
    // markClean has cleared the entity's own marks, but the child keeps its mark and so keeps the
    // whole entity dirty.
    EXPECT_TRUE(entity.isDirty());
    entity.recursivelyMarkClean();
    EXPECT_FALSE(entity.isDirty());
    EXPECT_FALSE(grandChild->isDirty());
}

TEST(DirtyableEntity, PrintDebugInfo)
{
    TestDirtyable entity;
    entity.setObjectName("e");
    entity.markPropertyDirty(propertyIndex(entity, "count"));
    entity.markStructureKeyDirty(propertyIndex(entity, "items"), QString("k"));
    LogCapture log;
    entity.printDebugInfo();
    const QStringList lines = log.messages();
    // One header, one state line, and two headings with one entry each make six lines. A second
    // mark would add to them.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[0].startsWith("Debug info for: TestDirtyable("));
    EXPECT_EQ(lines[1], "Is dirty: true");
    EXPECT_EQ(lines[2], "Dirty properties:");
    // The index is looked up, not written out, so that new properties before "count" do not break
    // the test.
    EXPECT_EQ(lines[3], QString("  %1:count").arg(propertyIndex(entity, "count")));
    EXPECT_EQ(lines[4], "Dirty structure keys:");
    EXPECT_EQ(lines[5], QString("  %1 / items : QVariant(QString, k)").arg(propertyIndex(entity, "items")));
}
