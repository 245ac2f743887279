/*
 * Exercises the serializable lists and maps through the interface they share, in which keys and
 * values travel as QVariant whatever the element type. The tests go from type registration to the
 * conversion of keys, then of values, and end with use as ordinary containers. Lists take a key as
 * an index and grow to reach it, within a limit; maps take it as a string. The variant, string and
 * TestLeaf pointer variants differ mainly in what becomes of a value of another type.
 */
#include "nwserializablestringlist.h"
#include "nwserializablestringmap.h"
#include "nwserializablevariantlist.h"
#include "nwserializablevariantmap.h"
#include "testentities.h"

#include "logcapture.h"
#include "qtprinters.h"

#include <QMetaMethod>
#include <QPoint>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One registered type by name, with the answers expected of it: whether it is a sequence, and the
// type of its keys, int for lists and QString for maps.
struct StructureCase
{
    const char *typeName;
    bool sequential;
    int keyTypeId;
};

} // namespace

TEST(SerializableStructures, RegisteredWithSequentialFlagAndKeyType)
{
    const StructureCase cases[] = {
        {"NWSerializableVariantMap", false, QMetaType::QString},
        {"NWSerializableVariantList", true, QMetaType::Int},
        {"NWSerializableStringList", true, QMetaType::Int},
        {"NWSerializableStringMap", false, QMetaType::QString},
        {"TestLeafList", true, QMetaType::Int},
        {"TestLeafMap", false, QMetaType::QString},
    };
    for (const StructureCase &c : cases) {
        SCOPED_TRACE(c.typeName);
        const int typeId = QMetaType::type(c.typeName);
        // Stops here for an unregistered name, since the lookups that follow need a valid type id.
        ASSERT_NE(typeId, QMetaType::UnknownType);
        const QMetaObject *metaObject = QMetaType::metaObjectForType(typeId);
        ASSERT_NE(metaObject, nullptr);
        EXPECT_GE(metaObject->indexOfClassInfo("__NWSerializableStructure"), 0);

        QVariant value(typeId, nullptr);
        // The QVariant above holds a default-constructed structure, made from the type id alone.
        // The pointer obtained here is used while that variant is still in scope.
        const NWSerializableStructureBase *structure = serializableStructureInVariant(value);
        ASSERT_NE(structure, nullptr);
        EXPECT_EQ(structure->isSequentialStructure(), c.sequential);
        EXPECT_EQ(structure->keyTypeId(), c.keyTypeId);

        // The invokable reached by name answers like the virtual operation.
        const int method = metaObject->indexOfMethod("isSequentialStructure()");
        ASSERT_GE(method, 0);
        // Starts as the opposite of the expected answer, so a call that leaves the result
        // unwritten fails the comparison.
        bool invoked = !c.sequential;
        ASSERT_TRUE(metaObject->method(method).invokeOnGadget(value.data(), Q_RETURN_ARG(bool, invoked)));
        EXPECT_EQ(invoked, c.sequential);
    }
}

TEST(SerializableStructures, ValueTypeIds)
{
    EXPECT_EQ(NWSerializableVariantMap().valueTypeId(), 41);
    EXPECT_EQ(NWSerializableVariantList().valueTypeId(), 41);
    EXPECT_EQ(NWSerializableStringList().valueTypeId(), int(QMetaType::QString));
    EXPECT_EQ(NWSerializableStringMap().valueTypeId(), int(QMetaType::QString));
    // Pointer types get their id at run time, when they are registered, so the expected id is
    // looked up by name.
    EXPECT_EQ(TestLeafList().valueTypeId(), QMetaType::type("TestLeaf*"));
    EXPECT_EQ(TestLeafMap().valueTypeId(), QMetaType::type("TestLeaf*"));
}

TEST(SerializableStructures, KeysAsVariants)
{
    EXPECT_TRUE(NWSerializableVariantMap().keysAsVariants().isEmpty());
    EXPECT_TRUE(NWSerializableVariantList().keysAsVariants().isEmpty());

    // The keys are put in as b, a and come back as a, b: in key order, not in order of insertion.
    NWSerializableStringMap map;
    map.setValueForKey("b", "2");
    map.setValueForKey("a", "1");
    EXPECT_EQ(map.keysAsVariants(), QVariantList({QVariant(QString("a")), QVariant(QString("b"))}));

    NWSerializableStringList list{"x", "y", "z"};
    // A list's keys are its indexes as integers, so three elements give 0, 1, 2.
    EXPECT_EQ(list.keysAsVariants(), QVariantList({0, 1, 2}));
}

TEST(SerializableStructures, SettingPastTheEndPadsWithEmptyValues)
{
    NWSerializableVariantList list;
    // Index 3 in an empty list makes four elements: 0 to 2 are invalid variants as padding, and 3
    // holds the value.
    list.setValueForKey(QVariant(3), QVariant(QString("v")));
    ASSERT_EQ(list.size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(list.at(i).isValid());
    EXPECT_EQ(list.at(3), QVariant(QString("v")));
}

TEST(SerializableStructures, ListKeyConversion)
{
    // Keys that are not integers are converted to an index: text that is no number becomes 0, "2"
    // becomes 2 and 1.0 becomes 1. The list starts empty, so the expected size is the index plus
    // one.
    struct Case { QVariant key; int expectedSize; int index; };
    const Case cases[] = {
        {QVariant(QString("not a number")), 1, 0},
        {QVariant(QString("2")), 3, 2},
        {QVariant(1.0), 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toString().toStdString());
        NWSerializableStringList list;
        list.setValueForKey(c.key, "set");
        ASSERT_EQ(list.size(), c.expectedSize);
        EXPECT_EQ(list.at(c.index), "set");
    }
}

TEST(SerializableStructures, RefusesNegativeAndHugeListIndexes)
{
    // Indexes read from data: no write outside the list, no unbounded growth.
    const QVariant keys[] = {QVariant(-1), QVariant(QString("-5")), QVariant(QString("1000000000")),
                             QVariant(NWSerializableStructureBase::maximumListSize),
                             QVariant(QString("99999999999999"))};
    // The keys cover both ends: below zero, as number and as text; exactly the maximum size, which
    // is one past the last valid index; and a number too large for a 32-bit int.
    for (const QVariant &key : keys) {
        SCOPED_TRACE(key.toString().toStdString());
        // One list starts with elements and the other empty, so the test sees both that a refusal
        // keeps what is there and that it adds no padding.
        NWSerializableVariantList list{1, 2};
        TestLeafList leaves;
        LogCapture log;
        list.setValueForKey(key, 9);
        // A null pointer of the right type is an acceptable value, so the refusal can come only
        // from the key.
        leaves.setValueForKey(key, QVariant::fromValue(static_cast<TestLeaf *>(nullptr)));
        EXPECT_EQ(list, NWSerializableVariantList({1, 2}));
        EXPECT_TRUE(leaves.isEmpty());
        EXPECT_FALSE(list.valueForKey(key).isValid());
        ASSERT_FALSE(log.messages().isEmpty());
        // The capture is made anew for each key, so every key has to cause a warning of its own.
        EXPECT_TRUE(log.messages().first().startsWith("Warning: refused list index out of range:"));
    }
    // The largest accepted index still works.
    NWSerializableStringList list;
    // Fills the list to its limit, with empty strings before the last element.
    list.setValueForKey(NWSerializableStructureBase::maximumListSize - 1, "last");
    EXPECT_EQ(list.size(), NWSerializableStructureBase::maximumListSize);
}

TEST(SerializableStructures, ValueConversionOnSet)
{
    NWSerializableVariantMap variants;
    const QVariant inner(7);
    // Builds a variant that contains another variant. The map must store the inner 7, not the
    // wrapper, so the stored type is Int.
    variants.setValueForKey("k", QVariant(qMetaTypeId<QVariant>(), &inner));
    EXPECT_EQ(variants.value("k").userType(), int(QMetaType::Int));
    EXPECT_EQ(variants.value("k"), QVariant(7));

    NWSerializableStringList strings;
    strings.setValueForKey(0, 12);
    // A QPoint has no conversion to a string, so a null string is stored. The element still
    // exists, which keeps the indexes of later values right.
    strings.setValueForKey(1, QPoint(1, 2));
    EXPECT_EQ(strings.at(0), "12");
    EXPECT_TRUE(strings.at(1).isNull());

    TestLeafList leaves;
    TestNode notALeaf;
    TestSpecialLeaf special;
    // An object of a class other than TestLeaf and a plain text both end as null entries, while an
    // object of TestSpecialLeaf is accepted as a leaf and keeps its address.
    leaves.setValueForKey(0, QVariant::fromValue(&notALeaf));
    leaves.setValueForKey(1, QVariant::fromValue(&special));
    leaves.setValueForKey(2, QVariant(QString("text")));
    EXPECT_EQ(leaves.at(0), nullptr);
    EXPECT_EQ(leaves.at(1), &special);
    EXPECT_EQ(leaves.at(2), nullptr);
}

TEST(SerializableStructures, ValueForKeyWrapsElements)
{
    TestLeafMap map;
    // Reading a missing key gives a null pointer that still carries the element type, not an
    // invalid variant, and does not insert the key.
    const QVariant absent = map.valueForKey("absent");
    EXPECT_EQ(absent.userType(), QMetaType::type("TestLeaf*"));
    EXPECT_EQ(absent.value<TestLeaf *>(), nullptr);
    EXPECT_TRUE(map.isEmpty());

    NWSerializableStringMap strings;
    EXPECT_EQ(strings.valueForKey("none"), QVariant(QString()));
    // The integer key 5 is stored under the string "5".
    strings.setValueForKey(5, "five");
    EXPECT_EQ(strings.value("5"), "five");
}

TEST(SerializableStructures, BuiltFromBraceListsAndUsedAsContainers)
{
    TestLeaf a, b;
    TestLeafList leaves{&a, &b};
    EXPECT_EQ(leaves.size(), 2);
    EXPECT_EQ(leaves.valueForKey(1).value<TestLeaf *>(), &b);
    // Changing a copy leaves the source alone, so the list can be handed around as a value.
    TestLeafList copy = leaves;
    copy.removeFirst();
    EXPECT_EQ(leaves.size(), 2);
    EXPECT_EQ(QVariant::fromValue(leaves).value<TestLeafList>(), leaves);
}
