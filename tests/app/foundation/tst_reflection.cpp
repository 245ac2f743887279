/*
 * Checks the helpers that read class info, classify meta types, create objects from type ids and
 * set or clear the marks on entities. Most of them accept null or unsuitable types and answer with
 * false, zero, an empty list or a null pointer, so many checks pin down these quiet results. Where
 * a warning is expected, LogCapture shows that it was given.
 */
#include "reflectionhelpers.h"
#include "testentities.h"

#include "logcapture.h"
#include "qtprinters.h"

#include <QMetaProperty>
#include <QSharedPointer>

#include <gtest/gtest.h>

#include <memory>

using ByteList = QList<QByteArray>;

// Items are taken as they stand: an empty item between two commas is kept, and so is the blank in
// " b". A missing entry and a null meta object both give an empty list.
TEST(Reflection, CommaSeparatedClassInfo)
{
    struct Case { const QMetaObject *metaObject; const char *name; ByteList expected; };
    const Case cases[] = {
        {&TestNode::staticMetaObject, "NWDontIncludeIfEmpty", {"tags", "leafMap"}},
        {&TestNodeWithoutOwnClassInfo::staticMetaObject, "NWDontIncludeIfEmpty", {}},
        {&TestNode::staticMetaObject, "NWOddList", {"a", "", "b"}},
        {&TestNode::staticMetaObject, "NWBlankList", {"a", " b"}},
        {&TestLeaf::staticMetaObject, "NWDontIncludeIfEmpty", {}},
        {&TestFileLeaf::staticMetaObject, "NWReconstituteAs", {"TestLeaf*"}},
        {nullptr, "NWReconstituteAs", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.metaObject ? c.metaObject->className() : "null") + " " + c.name);
        EXPECT_EQ(valueOfCommaSeparatedItemizedClassInfo(c.metaObject, c.name), c.expected);
    }
}

// The identifier property is left out even when the skip list is empty, while "name" is left out
// just when it is listed.
TEST(Reflection, UserPropertyIsNeverInSerializationPath)
{
    const QMetaObject &mo = TestNode::staticMetaObject;
    const QMetaProperty identifier = mo.property(mo.indexOfProperty("identifier"));
    const QMetaProperty name = mo.property(mo.indexOfProperty("name"));
    EXPECT_TRUE(propertyIsNotIncludedInSerializationPath(identifier, {}));
    EXPECT_FALSE(propertyIsNotIncludedInSerializationPath(name, {}));
    EXPECT_TRUE(propertyIsNotIncludedInSerializationPath(name, {"name"}));
}

// The two kinds exclude each other: an object pointer is no structure and a structure is no
// object. typeIsObjectOrStructure accepts both but not a plain string.
TEST(Reflection, TypeTests)
{
    const int map = QMetaType::type("NWSerializableVariantMap");
    const int leaf = QMetaType::type("TestLeaf*");
    EXPECT_FALSE(isSerializableStructure(nullptr));
    EXPECT_TRUE(isMetaTypeSerializableStructure(map));
    EXPECT_FALSE(isMetaTypeSerializableStructure(leaf));
    EXPECT_TRUE(isQObjectType(leaf));
    EXPECT_FALSE(isQObjectType(map));
    EXPECT_TRUE(typeIsObjectOrStructure(leaf));
    EXPECT_TRUE(typeIsObjectOrStructure(map));
    EXPECT_FALSE(typeIsObjectOrStructure(QMetaType::QString));
}

TEST(Reflection, ObjectTypesAndValues)
{
    TestUnregisteredObject unregistered;
    // Zero is QMetaType's unknown type, and it is the answer for an unregistered class as well as
    // for null.
    EXPECT_EQ(metaTypeIdOfObjectPointer(&unregistered), 0);
    EXPECT_EQ(metaTypeIdOfObjectPointer(nullptr), 0);
    EXPECT_FALSE(variantFromQObjectDerivedClass(&unregistered).isValid());

    TestSpecialLeaf special;
    const int specialType = QMetaType::type("TestSpecialLeaf*");
    EXPECT_EQ(metaTypeIdOfQObjectDerivedClass(&special), specialType);
    EXPECT_EQ(variantFromQObjectDerivedClass(&special).userType(), specialType);

    // A value declared as a base pointer is typed by the object's class.
    const QVariant asBase = QVariant::fromValue(static_cast<TestLeaf *>(&special));
    EXPECT_EQ(asBase.userType(), QMetaType::type("TestLeaf*"));
    // The variant itself still reports TestLeaf*. The specific type comes from looking at the
    // object it points to, which is why a null pointer cannot give more than the declared type.
    EXPECT_EQ(determineVariantType(asBase), specialType);
    // A null pointer keeps its declared type; plain values keep theirs.
    EXPECT_EQ(determineVariantType(QVariant::fromValue(static_cast<TestLeaf *>(nullptr))),
              QMetaType::type("TestLeaf*"));
    EXPECT_EQ(determineVariantType(QVariant(5)), int(QMetaType::Int));
}

// The second argument allows the class named in the class info to be created in place of the
// requested one.
TEST(Reflection, CreatesObjectsWithReconstitution)
{
    LogCapture log;
    const int fileLeaf = QMetaType::type("TestFileLeaf*");
    std::unique_ptr<QObject> substituted(createObjectOfTypeIfTypeIsQObjectDerived(fileLeaf, true));
    ASSERT_TRUE(substituted);
    EXPECT_STREQ(substituted->metaObject()->className(), "TestLeaf");
    EXPECT_EQ(substituted->parent(), nullptr);
    // Without the substitute no TestFileLeaf is created either, and the result is null.
    EXPECT_EQ(createObjectOfTypeIfTypeIsQObjectDerived(fileLeaf, false), nullptr);
    EXPECT_EQ(createObjectOfTypeIfTypeIsQObjectDerived(QMetaType::type("NWSerializableVariantMap"), true), nullptr);
    EXPECT_EQ(createObjectOfTypeIfTypeIsQObjectDerived(QMetaType::QString, true), nullptr);
    // The three null results above come without any message. The empty log also means that the
    // warning checked below stems from the next call.
    EXPECT_TRUE(log.messages().isEmpty());

    std::unique_ptr<QObject> asItself(
        createObjectOfTypeIfTypeIsQObjectDerived(QMetaType::type("TestBrokenReconstitution*"), true));
    // When the substitute named in the class info cannot be found, the requested class itself is
    // created and a warning is logged.
    ASSERT_TRUE(asItself);
    EXPECT_STREQ(asItself->metaObject()->className(), "TestBrokenReconstitution");
    EXPECT_EQ(log.messages(), QStringList({"Warning: TestBrokenReconstitution marked to reconstitute as "
                                           "NoSuchClass* but the type either doesn't exist or has no meta object"}));
}

TEST(Reflection, CreatesOnlyModelClassesFromTypes)
{
    // A class that is neither an entity nor registered as a model object
    // type is refused, even with an invokable constructor.
    const int plain = qRegisterMetaType<TestPlainObject *>();
    LogCapture log;
    EXPECT_EQ(createObjectOfTypeIfTypeIsQObjectDerived(plain, true), nullptr);
    EXPECT_EQ(log.count("Warning: refused to create object of class TestPlainObject that is not a model class"), 1);
    EXPECT_FALSE(isModelObjectClass(&TestPlainObject::staticMetaObject));
    EXPECT_TRUE(isModelObjectClass(&TestSpecialLeaf::staticMetaObject));
}

// Builds root with two branches, one leading through a plain QObject to a leaf and one leading
// directly to a leaf. Clearing must continue through the plain object, although it can carry no
// mark itself.
TEST(Reflection, ClearingMarksReachesEntitiesBelowPlainObjects)
{
    TestNode root;
    auto *plain = new QObject(&root);
    auto *deep = new TestLeaf(plain);
    auto *direct = new TestLeaf(&root);
    for (QObject *object : {static_cast<QObject *>(&root), static_cast<QObject *>(deep),
                            static_cast<QObject *>(direct), plain}) {
        setObjectBeingDeserializedIfEntity(object, true);
        setObjectBeingSerializedIfEntity(object, true);
    }
    // Null is accepted and ignored, just like the plain object in the loop.
    setObjectBeingDeserializedIfEntity(nullptr, true);
    EXPECT_TRUE(deep->isBeingDeserialized());

    recursivelyMarkObjectHierarchyAsNotBeingDeserialized(&root);
    for (NWEntity *entity : {static_cast<NWEntity *>(&root), static_cast<NWEntity *>(deep),
                             static_cast<NWEntity *>(direct)}) {
        EXPECT_FALSE(entity->isBeingDeserialized());
        // The two marks are independent: clearing one for the whole tree leaves the other set
        // until its own function is called.
        EXPECT_TRUE(entity->isBeingSerialized());
    }
    recursivelyMarkObjectHierarchyAsNotBeingSerialized(&root);
    EXPECT_FALSE(deep->isBeingSerialized());
}
