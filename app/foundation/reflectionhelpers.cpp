/*
 * Answers, from Qt's meta-object data, what a type or value is to the serializer and whether an
 * object of it may be created. Creation is limited by a process-wide registry:
 * registerModelObjectClass fills it and isModelObjectClass consults it for a class and its
 * ancestors, so classes must be registered before data naming them is read. That registry and the
 * cache of pointer type ids are shared between threads, each under its own shared mutex. The
 * remaining functions set or clear the marks of entities being written or read.
 */
#include "reflectionhelpers.h"

#include "nwentity.h"
#include "nwmetatyperegistrar.h"

#include <QDebug>
#include <QMetaClassInfo>
#include <QMetaObject>
#include <QMetaProperty>
#include <QMetaType>

#include <mutex>
#include <shared_mutex>

namespace {

const char structureClassInfo[] = "__NWSerializableStructure";

// The set may be touched only while holding the lock: shared for lookups, exclusive for inserts.
struct ModelClasses
{
    std::shared_mutex lock; // seen by ThreadSanitizer, unlike Qt's locks
    QSet<const QMetaObject *> classes;
};

ModelClasses &modelClasses()
{
    static ModelClasses registry;
    return registry;
}

bool isRegisteredModelClass(const QMetaObject *metaObject)
{
    ModelClasses &registry = modelClasses();
    std::shared_lock<std::shared_mutex> lock(registry.lock);
    return registry.classes.contains(metaObject);
}

template <typename Visit>
void forEachEntityInHierarchy(QObject *object, Visit visit)
{
    if (!object)
        return;
    // findChildren searches the whole tree below the object but leaves out the object itself.
    if (NWEntity *entity = qobject_cast<NWEntity *>(object))
        visit(entity);
    const QList<NWEntity *> descendants = object->findChildren<NWEntity *>();
    for (NWEntity *entity : descendants)
        visit(entity);
}

} // namespace

// Registering a class again changes nothing, and its subclasses are covered without being
// registered.
void registerModelObjectClass(const QMetaObject *metaObject)
{
    ModelClasses &registry = modelClasses();
    std::unique_lock<std::shared_mutex> lock(registry.lock);
    registry.classes.insert(metaObject);
}

// Starting at classInfoOffset() skips inherited entries. Items are not trimmed: "a, b" gives "a"
// and " b", and an entry with an empty value gives one empty item.
QList<QByteArray> valueOfCommaSeparatedItemizedClassInfo(const QMetaObject *metaObject, const char *name)
{
    if (!metaObject)
        return {};
    const QByteArray wanted(name);
    for (int i = metaObject->classInfoOffset(); i < metaObject->classInfoCount(); ++i) {
        const QMetaClassInfo info = metaObject->classInfo(i);
        if (QByteArray(info.name()) == wanted)
            return QByteArray(info.value()).split(',');
    }
    return {};
}

// A property flagged USER is left out even when `names` is empty.
bool propertyIsNotIncludedInSerializationPath(const QMetaProperty &property, const QSet<QByteArray> &names)
{
    return property.isUser() || names.contains(property.name());
}

const QMetaObject *alternateTypeForReconstitution(const QMetaObject *metaObject)
{
    if (!metaObject)
        return nullptr;
    for (int i = metaObject->classInfoOffset(); i < metaObject->classInfoCount(); ++i) {
        const QMetaClassInfo info = metaObject->classInfo(i);
        if (qstrcmp(info.name(), "NWReconstituteAs") != 0)
            continue;
        const int typeId = QMetaType::type(info.value());
        if (const QMetaObject *alternate = typeId ? QMetaType::metaObjectForType(typeId) : nullptr)
            return alternate;
        // An entry that leads nowhere is only reported; the search goes on, and null makes the
        // caller keep the original class.
        qWarning().noquote() << "Warning:" << metaObject->className() << "marked to reconstitute as"
                             << info.value() << "but the type either doesn't exist or has no meta object";
    }
    return nullptr;
}

bool typeIsObjectOrStructure(int typeId)
{
    return QMetaType::metaObjectForType(typeId) != nullptr;
}

// indexOfClassInfo also searches superclasses, so the mark is inherited, and its value does not
// matter.
bool isSerializableStructure(const QMetaObject *metaObject)
{
    return metaObject && metaObject->indexOfClassInfo(structureClassInfo) >= 0;
}

bool isMetaTypeSerializableStructure(int typeId)
{
    return isSerializableStructure(QMetaType::metaObjectForType(typeId));
}

// Objects and structures both have a meta object; the absence of the structure mark is what counts
// as an object here.
bool isQObjectType(int typeId)
{
    const QMetaObject *metaObject = QMetaType(typeId).metaObject();
    return metaObject && metaObject->indexOfClassInfo(structureClassInfo) < 0;
}

// Gives 0 for null and for a class whose pointer type is not registered. The name asked for has a
// star: an object of class Foo is looked up as "Foo*".
int metaTypeIdOfObjectPointer(const QObject *object)
{
    if (!object)
        return 0;
    // Looking a type up by name searches the whole registry, so the ids
    // found are kept per class (a class not yet registered is asked again).
    static struct
    {
        std::shared_mutex lock;
        QHash<const QMetaObject *, int> ids;
    } known;
    const QMetaObject *metaObject = object->metaObject();
    {
        // Released before the slow lookup, since a shared lock cannot be turned into an exclusive
        // one. Threads that miss together find the same id, so the repeated insert is harmless.
        std::shared_lock<std::shared_mutex> lock(known.lock);
        const auto it = known.ids.constFind(metaObject);
        if (it != known.ids.constEnd())
            return it.value();
    }
    const QByteArray name = QByteArray(metaObject->className()) + '*';
    const int typeId = QMetaType::type(name.constData());
    if (typeId == QMetaType::UnknownType)
        return 0;
    std::unique_lock<std::shared_mutex> lock(known.lock);
    known.ids.insert(metaObject, typeId);
    return typeId;
}

int metaTypeIdOfQObjectDerivedClass(QObject *object)
{
    return metaTypeIdOfObjectPointer(object);
}

QVariant variantFromQObjectDerivedClass(QObject *object)
{
    const int typeId = metaTypeIdOfQObjectDerivedClass(object);
    if (!typeId)
        return QVariant();
    // The constructor takes the address of the value to copy, and the value is the pointer itself.
    // The variant does not own the object.
    return QVariant(typeId, &object);
}

QObject *objectInVariant(const QVariant &value)
{
    const int type = value.userType();
    // Read directly as a QObject pointer, whichever class the type names; this works because moc
    // requires QObject to be the first base.
    if (type == QMetaType::QObjectStar || (QMetaType::typeFlags(type) & QMetaType::PointerToQObject))
        return *static_cast<QObject *const *>(value.constData());
    if (type != QMetaType::UnknownType && value.canConvert<QObject *>())
        return value.value<QObject *>();
    return nullptr;
}

// A QObject* variant holding a Foo gives the id of "Foo*". A null pointer or an unregistered class
// falls back to the variant's own type.
int determineVariantType(const QVariant &value)
{
    if (QObject *object = objectInVariant(value)) {
        const int typeId = metaTypeIdOfObjectPointer(object);
        if (typeId > 0)
            return typeId;
    }
    return value.userType();
}

bool isModelObjectClass(const QMetaObject *metaObject)
{
    for (const QMetaObject *mo = metaObject; mo; mo = mo->superClass()) {
        if (mo == &NWEntity::staticMetaObject || isRegisteredModelClass(mo))
            return true;
    }
    return false;
}

// The caller owns the result and must expect null.
QObject *createObjectOfTypeIfTypeIsQObjectDerived(int typeId, bool reconstitute)
{
    const QMetaObject *metaObject = QMetaType(typeId).metaObject();
    if (!metaObject)
        return nullptr;
    // The class is exchanged before the tests below, so that they judge the class that will really
    // be created, not the one named in the data.
    if (reconstitute) {
        if (const QMetaObject *alternate = alternateTypeForReconstitution(metaObject))
            metaObject = alternate;
    }
    // Structures are values, not objects, so they are turned down without a warning.
    if (isSerializableStructure(metaObject))
        return nullptr;
    if (!isModelObjectClass(metaObject)) {
        qWarning().noquote() << "Warning: refused to create object of class" << metaObject->className()
                             << "that is not a model class";
        return nullptr;
    }
    return metaObject->newInstance();
}

void setObjectBeingSerializedIfEntity(QObject *object, bool value)
{
    if (NWEntity *entity = qobject_cast<NWEntity *>(object))
        _setEntityBeingSerialized(entity, value);
}

void setObjectBeingDeserializedIfEntity(QObject *object, bool value)
{
    if (NWEntity *entity = qobject_cast<NWEntity *>(object))
        _setEntityBeingDeserialized(entity, value);
}

// Clears the writing mark throughout the tree, whichever entities had it set; null does nothing.
void recursivelyMarkObjectHierarchyAsNotBeingSerialized(QObject *object)
{
    forEachEntityInHierarchy(object, [](NWEntity *entity) { _setEntityBeingSerialized(entity, false); });
}

void recursivelyMarkObjectHierarchyAsNotBeingDeserialized(QObject *object)
{
    forEachEntityInHierarchy(object, [](NWEntity *entity) { _setEntityBeingDeserialized(entity, false); });
}
