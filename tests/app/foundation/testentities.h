/*
 * Declares the classes that the object tree is made of, and variants of them that each differ in
 * one trait reflection has to deal with: redeclared properties, a constructor that needs an
 * argument, a substitute type that does not exist, no class info of their own. Properties come in
 * two styles. Those with a setter go through nwSetPropertyAndNotify with a pair of signals, while
 * MEMBER properties are bare fields that announce nothing. TestNode ties the pieces together,
 * holding a single leaf, a list and a map of leaves, and nested variant structures.
 */
#pragma once

// Small model classes for the object-model tests and benchmarks: entities
// holding objects, typed lists and maps of objects, and structures of
// structures.

#include "nwdirtyableentity.h"
#include "nwentity.h"
#include "nwserializablestringlist.h"
#include "nwserializablestructure.h"
#include "nwserializablevariantlist.h"
#include "nwserializablevariantmap.h"

#include <QObject>
#include <QString>

// The basic element of the trees. Name, count and options have setters that notify; weight is a
// MEMBER property without a NOTIFY signal or a C++ setter, so outside code changes it only through
// the property system, and silently.
class TestLeaf : public NWEntity
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    Q_PROPERTY(NWSerializableVariantMap options READ options WRITE setOptions NOTIFY optionsChanged)
    Q_PROPERTY(double weight MEMBER m_weight)
public:
    Q_INVOKABLE explicit TestLeaf(QObject *parent = nullptr) : NWEntity(parent) {}

    const QString &name() const { return m_name; }
    // Both signals go to the helper: the plain one, which Q_PROPERTY names as NOTIFY, and the one
    // that carries the old and new values. A new property in this style needs both.
    void setName(const QString &value) { nwSetPropertyAndNotify(this, m_name, value, &TestLeaf::nameChanged, &TestLeaf::nameChangedToValue); }
    const int &count() const { return m_count; }
    void setCount(const int &value) { nwSetPropertyAndNotify(this, m_count, value, &TestLeaf::countChanged, &TestLeaf::countChangedToValue); }
    // Returns a reference to the member, so it shows later changes and must not outlive the leaf.
    // Copy it to keep an earlier state.
    const NWSerializableVariantMap &options() const { return m_options; }
    void setOptions(const NWSerializableVariantMap &value) { nwSetPropertyAndNotify(this, m_options, value, &TestLeaf::optionsChanged, &TestLeaf::optionsChangedToValue); }
    double weight() const { return m_weight; }

signals:
    void nameChanged();
    void nameChangedToValue(const QString &oldValue, const QString &newValue);
    void countChanged();
    void countChangedToValue(const int &oldValue, const int &newValue);
    void optionsChanged();
    void optionsChangedToValue(const NWSerializableVariantMap &oldValue, const NWSerializableVariantMap &newValue);

private:
    QString m_name;
    int m_count = 0;
    NWSerializableVariantMap m_options;
    double m_weight = 0;
};

// A subclass that stores one more property; it declares its stored
// properties again, since reflection walks only a class's own properties.
class TestSpecialLeaf : public TestLeaf
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    Q_PROPERTY(NWSerializableVariantMap options READ options WRITE setOptions NOTIFY optionsChanged)
    Q_PROPERTY(QString extra MEMBER m_extra)
public:
    Q_INVOKABLE explicit TestSpecialLeaf(QObject *parent = nullptr) : TestLeaf(parent) {}
    // Public and without a NOTIFY signal: a test may assign it directly, and no signal tells of
    // it.
    QString m_extra;
};

// Stands for a class that cannot be created without arguments and is
// created as a TestLeaf in its place.
class TestFileLeaf : public TestLeaf
{
    Q_OBJECT
    Q_CLASSINFO("NWReconstituteAs", "TestLeaf*")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    Q_PROPERTY(NWSerializableVariantMap options READ options WRITE setOptions NOTIFY optionsChanged)
public:
    // The path has no default value, so the parent alone is not enough to call this constructor.
    Q_INVOKABLE TestFileLeaf(const QString &path, QObject *parent = nullptr) : TestLeaf(parent), m_path(path) {}
    // Not declared as a property, so a walk over the properties does not show it.
    QString m_path;
};

// The class info names NoSuchClass*, which is not declared here, although this class could itself
// be created without arguments. TestFileLeaf is its counterpart, with a substitute that exists.
class TestBrokenReconstitution : public NWEntity
{
    Q_OBJECT
    Q_CLASSINFO("NWReconstituteAs", "NoSuchClass*")
    Q_PROPERTY(int count MEMBER m_count)
public:
    Q_INVOKABLE explicit TestBrokenReconstitution(QObject *parent = nullptr) : NWEntity(parent) {}
    int m_count = 0;
};

// Not a model class: reflection never creates it by type.
class TestPlainObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count MEMBER m_count)
public:
    // Invokable, so a caller that already has the meta-object can still construct one.
    Q_INVOKABLE explicit TestPlainObject(QObject *parent = nullptr) : QObject(parent) {}
    int m_count = 0;
};

// A class whose pointer type is never registered.
class TestUnregisteredObject : public QObject
{
    Q_OBJECT
};

// A list of leaves as a value type of its own. Its elements are raw pointers, so a copy of the
// list refers to the same leaves, and a leaf must outlive every list that is still used to reach
// it.
class TestLeafList : public NWSerializableSequence<QList<TestLeaf *>>
{
    // Q_GADGET gives a meta-object without deriving from QObject, which keeps the class copyable,
    // as a property value and a QVariant need.
    Q_GADGET
    Q_CLASSINFO("__NWSerializableStructure", "")
public:
    using NWSerializableSequence<QList<TestLeaf *>>::NWSerializableSequence;
    // The using-declaration does not bring in the base's default constructor; an empty list is
    // made with this one.
    TestLeafList() = default;
    // Declaring a destructor keeps the compiler from adding move operations, so moving a list
    // copies it.
    virtual ~TestLeafList();
    // Declared again as invokable so that this class's own meta-object lists it and it can be
    // called by name.
    Q_INVOKABLE bool isSequentialStructure() const override;
};
// Has to follow the complete class and come before the first use of the list in a QVariant.
Q_DECLARE_METATYPE(TestLeafList)

class TestLeafMap : public NWSerializableMap<TestLeaf *>
{
    // As in TestLeafList, this makes the map a copyable value with a meta-object. makeTestTree
    // keys it by each leaf's name at insertion; renaming a leaf later does not move its entry.
    Q_GADGET
    Q_CLASSINFO("__NWSerializableStructure", "")
public:
    using NWSerializableMap<TestLeaf *>::NWSerializableMap;
    TestLeafMap() = default;
    virtual ~TestLeafMap();
    Q_INVOKABLE bool isSequentialStructure() const override;
};
Q_DECLARE_METATYPE(TestLeafMap)

class TestNode : public NWEntity
{
    Q_OBJECT
    Q_CLASSINFO("NWDontIncludeIfEmpty", "tags,leafMap")
    Q_CLASSINFO("NWOddList", "a,,b")
    Q_CLASSINFO("NWBlankList", "a, b")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(TestLeaf *child READ child WRITE setChild NOTIFY childChanged)
    Q_PROPERTY(TestLeafList leaves READ leaves WRITE setLeaves NOTIFY leavesChanged)
    Q_PROPERTY(TestLeafMap leafMap READ leafMap WRITE setLeafMap NOTIFY leafMapChanged)
    Q_PROPERTY(NWSerializableVariantMap options READ options WRITE setOptions NOTIFY optionsChanged)
    Q_PROPERTY(NWSerializableStringList tags READ tags WRITE setTags NOTIFY tagsChanged)
    Q_PROPERTY(QString identifier MEMBER m_identifier USER true)
public:
    Q_INVOKABLE explicit TestNode(QObject *parent = nullptr) : NWEntity(parent) {}

    const QString &name() const { return m_name; }
    void setName(const QString &value) { nwSetPropertyAndNotify(this, m_name, value, &TestNode::nameChanged, &TestNode::nameChangedToValue); }
    // A reference to the pointer itself: for the type TestLeaf *, "const T &" is spelled TestLeaf
    // *const &. The setter and childChangedToValue use the same form, matching the other
    // properties.
    TestLeaf *const &child() const { return m_child; }
    void setChild(TestLeaf *const &value) { nwSetPropertyAndNotify(this, m_child, value, &TestNode::childChanged, &TestNode::childChangedToValue); }
    // Read-only access: to add or remove a leaf, copy the list, change the copy and pass it to
    // setLeaves. A change inside a leaf emits that leaf's signals, not leavesChanged.
    const TestLeafList &leaves() const { return m_leaves; }
    void setLeaves(const TestLeafList &value) { nwSetPropertyAndNotify(this, m_leaves, value, &TestNode::leavesChanged, &TestNode::leavesChangedToValue); }
    const TestLeafMap &leafMap() const { return m_leafMap; }
    void setLeafMap(const TestLeafMap &value) { nwSetPropertyAndNotify(this, m_leafMap, value, &TestNode::leafMapChanged, &TestNode::leafMapChangedToValue); }
    const NWSerializableVariantMap &options() const { return m_options; }
    void setOptions(const NWSerializableVariantMap &value) { nwSetPropertyAndNotify(this, m_options, value, &TestNode::optionsChanged, &TestNode::optionsChangedToValue); }
    const NWSerializableStringList &tags() const { return m_tags; }
    void setTags(const NWSerializableStringList &value) { nwSetPropertyAndNotify(this, m_tags, value, &TestNode::tagsChanged, &TestNode::tagsChangedToValue); }

signals:
    void nameChanged();
    void nameChangedToValue(const QString &oldValue, const QString &newValue);
    void childChanged();
    void childChangedToValue(TestLeaf *const &oldValue, TestLeaf *const &newValue);
    void leavesChanged();
    void leavesChangedToValue(const TestLeafList &oldValue, const TestLeafList &newValue);
    void leafMapChanged();
    void leafMapChangedToValue(const TestLeafMap &oldValue, const TestLeafMap &newValue);
    void optionsChanged();
    void optionsChangedToValue(const NWSerializableVariantMap &oldValue, const NWSerializableVariantMap &newValue);
    void tagsChanged();
    void tagsChangedToValue(const NWSerializableStringList &oldValue, const NWSerializableStringList &newValue);

private:
    QString m_name;
    // Null until setChild is called, so code that walks a node must expect a missing child.
    TestLeaf *m_child = nullptr;
    TestLeafList m_leaves;
    TestLeafMap m_leafMap;
    NWSerializableVariantMap m_options;
    NWSerializableStringList m_tags;
    // Private and without accessors: outside code reaches it through the property "identifier",
    // which USER true marks as the class's user property.
    QString m_identifier;
};

// Declares a subset of TestNode's properties and one of its own, for copies
// between classes.
class TestOtherNode : public NWEntity
{
    Q_OBJECT
    Q_PROPERTY(QString name MEMBER m_name)
    Q_PROPERTY(QString colour MEMBER m_colour)
public:
    Q_INVOKABLE explicit TestOtherNode(QObject *parent = nullptr) : NWEntity(parent) {}
    QString m_name;
    // Has no counterpart in TestNode; of this class's properties, only name exists in both.
    QString m_colour;
};

// Adds neither properties nor class info. Qt's lookups by name still find those inherited from
// TestNode, whereas a walk that starts at this class's own offsets finds none.
class TestNodeWithoutOwnClassInfo : public TestNode
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TestNodeWithoutOwnClassInfo(QObject *parent = nullptr) : TestNode(parent) {}
};

// Its helpers write straight into the dirty records inherited from the base, so a test can set up
// a dirty state without changing a value. The child has the same type, which allows chains of
// dirtyable objects.
class TestDirtyable : public NWDirtyableEntity
{
    Q_OBJECT
    Q_PROPERTY(TestDirtyable *child MEMBER m_child)
    Q_PROPERTY(NWSerializableVariantList items MEMBER m_items)
    Q_PROPERTY(int count MEMBER m_count)
public:
    Q_INVOKABLE explicit TestDirtyable(QObject *parent = nullptr) : NWDirtyableEntity(parent) {}
    void markPropertyDirty(int index) { dirtyPropertyIndexes.insert(index); }
    // Keys gather per property: calls with (1, 0) and then (1, 3) leave both 0 and 3 under index
    // 1. The property index itself is not added to dirtyPropertyIndexes.
    void markStructureKeyDirty(int index, const QVariant &key) { dirtyStructureKeys[index].insert(key); }
    // The bare subscript is there for its side effect: it creates an entry with no keys if the
    // index has none, and leaves existing keys alone.
    void addEmptyStructureKeySet(int index) { dirtyStructureKeys[index]; }

    // Assigning these fields directly emits nothing and records nothing as dirty; a test marks the
    // change itself.
    TestDirtyable *m_child = nullptr;
    NWSerializableVariantList m_items;
    int m_count = 0;
};

// A tree of `leafCount` leaves, each with options that hold structures of
// structures and an object, as a macro library holds actions.
TestNode *makeTestTree(int leafCount, QObject *parent = nullptr);
