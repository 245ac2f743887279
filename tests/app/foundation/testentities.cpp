/*
 * Instantiates the meta-type registrars for the test classes, defines the out-of-line members of
 * the two structure classes and builds the sample tree. The tree's leaves are gathered in a local
 * list and map, which go to the node's setters only after the loop, so each of those setters runs
 * once.
 */
#include "testentities.h"

#include "nwmetatyperegistrar.h"

// The two structures are values and take the plain registrar; the QObject classes after them take
// the object one. TestPlainObject and TestUnregisteredObject have no line here.
template class NWMetaTypeRegistrar<TestLeafList>;
template class NWMetaTypeRegistrar<TestLeafMap>;
template class NWMetaTypeObjectRegistrar<TestLeaf>;
template class NWMetaTypeObjectRegistrar<TestSpecialLeaf>;
template class NWMetaTypeObjectRegistrar<TestFileLeaf>;
template class NWMetaTypeObjectRegistrar<TestBrokenReconstitution>;
template class NWMetaTypeObjectRegistrar<TestNode>;
template class NWMetaTypeObjectRegistrar<TestOtherNode>;
template class NWMetaTypeObjectRegistrar<TestNodeWithoutOwnClassInfo>;
template class NWMetaTypeObjectRegistrar<TestDirtyable>;

TestLeafList::~TestLeafList() = default;

bool TestLeafList::isSequentialStructure() const
{
    // The qualified name bypasses virtual dispatch; without it the function would call itself
    // endlessly.
    return NWSerializableSequence::isSequentialStructure();
}

TestLeafMap::~TestLeafMap() = default;

bool TestLeafMap::isSequentialStructure() const
{
    return NWSerializableMap::isSequentialStructure();
}

// With leafCount 25 the list gets 25 leaves and the map 3 (i = 0, 10, 20); with 0 both stay empty,
// but "child" is still set.
TestNode *makeTestTree(int leafCount, QObject *parent)
{
    auto *node = new TestNode(parent);
    node->setName("root");
    auto *child = new TestLeaf(node);
    child->setName("child");
    node->setChild(child);
    TestLeafList leaves;
    TestLeafMap leafMap;
    for (int i = 0; i < leafCount; ++i) {
        auto *leaf = new TestLeaf(node);
        leaf->setName(QString("action %1").arg(i));
        leaf->setCount(i);
        NWSerializableVariantList points{QVariant(i), QVariant(QString("p%1").arg(i))};
        NWSerializableVariantMap nested{{"kind", QVariant(i % 7)}, {"points", QVariant::fromValue(points)}};
        // The target belongs to its leaf, not to the node: it appears only inside that leaf's
        // options.
        auto *target = new TestLeaf(leaf);
        target->setName(QString("target %1").arg(i));
        leaf->setOptions(NWSerializableVariantMap{{"delay", QVariant(i * 10)},
                                                  {"nested", QVariant::fromValue(nested)},
                                                  {"target", QVariant::fromValue(target)}});
        leaves.append(leaf);
        if (i % 10 == 0) {
            auto *named = new TestLeaf(node);
            named->setName(QString("named %1").arg(i));
            leafMap.insert(named->name(), named);
        }
    }
    node->setLeaves(leaves);
    node->setLeafMap(leafMap);
    node->setTags(NWSerializableStringList{"one", "two"});
    node->setOptions(NWSerializableVariantMap{{"list", QVariant::fromValue(NWSerializableVariantList{1, 2, 3})}});
    return node;
}
