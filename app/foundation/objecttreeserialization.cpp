/*
 * Saves and loads trees of QObjects through a settings store by walking the properties each class
 * declares. saveObject() sends a property down the opaque, simple map or ordinary route, and
 * ordinary values that hold objects or structures lead back into the walk; loadObject() mirrors
 * this. On a store that uses dirty marks, saving passes over what is neither marked nor forced,
 * and the marks are cleared afterwards. The overloads taking a root string frame the walk with the
 * store's pre and post operations and set the root's in-progress flag. The byte form runs the same
 * walk over an in-memory INI text.
 */
#include "objecttreeserialization.h"

#include "abstractsettingsserializer.h"
#include "hashhelpers.h"
#include "nwdataerror.h"
#include "nwdirtyableentity.h"
#include "nwembeddedimage.h"
#include "nwserializablestructure.h"
#include "qsettingsserializer.h"
#include "reflectionhelpers.h"

#include <QDate>
#include <QDebug>
#include <QHash>
#include <QMetaProperty>

namespace {

// Reads the dirty marks that a dirtyable entity keeps for its subclasses.
struct DirtyMarks : NWDirtyableEntity
{
    // Naming the member through DirtyMarks satisfies the access check, while the resulting pointer
    // still belongs to NWDirtyableEntity, so it can be applied to an entity that is not a
    // DirtyMarks.
    static bool propertyIsMarked(const NWDirtyableEntity *entity, int index)
    {
        return (entity->*(&DirtyMarks::dirtyPropertyIndexes)).contains(index);
    }
    // Null when the property has no entry. Otherwise the result points into the entity's own map
    // and holds only until that map changes.
    static const QSet<QVariant> *keysOf(const NWDirtyableEntity *entity, int index)
    {
        const QMap<int, QSet<QVariant>> &keys = entity->*(&DirtyMarks::dirtyStructureKeys);
        const auto it = keys.constFind(index);
        return it == keys.constEnd() ? nullptr : &it.value();
    }
};

QSet<QByteArray> classInfoSet(const QMetaObject *metaObject, const char *name)
{
    const QList<QByteArray> items = valueOfCommaSeparatedItemizedClassInfo(metaObject, name);
    return QSet<QByteArray>(items.begin(), items.end());
}

// What the walk needs of one property that a class declares.
struct PropertyPlan
{
    QMetaProperty property;
    // Counted from the root class, inherited properties included; the dirty marks are looked up by
    // this number.
    int index = 0;
    QByteArray name;
    QString pathComponent;
    bool notWritten = false;
    // Stored as a single base64 text that holds the child's whole tree.
    bool opaque = false;
    // Stored as a map of plain values; an object or structure found inside is left out with a
    // warning.
    bool simpleMap = false;
    bool dontIncludeIfEmpty = false;
    // The value is stored at its owner's path, so the names inside it share one level with the
    // owner's own names and must differ from them.
    bool notInPath = false;
    // A pixmap, which an entity may keep as the file's text until used.
    bool image = false;
};

// The class-information sets of one class and the plans of its own
// properties, read once per class and thread.
struct ClassPlan
{
    QVector<PropertyPlan> properties;
};

// The table is per thread and so needs no lock. Class information is fixed at compile time, so a
// plan once built stays right.
const ClassPlan &classPlanOf(const QMetaObject *metaObject)
{
    thread_local QHash<const QMetaObject *, ClassPlan> known;
    auto it = known.find(metaObject);
    if (it != known.end())
        return it.value();
    const QSet<QByteArray> notWritten = propertiesNotWrittenWhenSerializing(metaObject);
    const QSet<QByteArray> opaque = opaqueProperties(metaObject);
    const QSet<QByteArray> simpleMap = simpleMapProperties(metaObject);
    const QSet<QByteArray> dontIncludeIfEmpty = dontIncludeIfEmptyProperties(metaObject);
    const QSet<QByteArray> notInPath = notIncludedInPathProperties(metaObject);
    ClassPlan plan;
    // Inherited properties are left out. A class with 3 inherited and 2 own properties gets plans
    // for indexes 3 and 4 only.
    for (int i = metaObject->propertyOffset(); i < metaObject->propertyCount(); ++i) {
        PropertyPlan property;
        property.property = metaObject->property(i);
        property.index = i;
        property.name = QByteArray(property.property.name());
        property.pathComponent = QString::fromLatin1(property.property.name());
        property.notWritten = notWritten.contains(property.name);
        property.opaque = opaque.contains(property.name);
        property.simpleMap = simpleMap.contains(property.name);
        property.dontIncludeIfEmpty = dontIncludeIfEmpty.contains(property.name);
        property.notInPath = propertyIsNotIncludedInSerializationPath(property.property, notInPath);
        // The opaque and simple map routes come first, so a pixmap property marked as either is
        // not treated as an image.
        property.image =
            property.property.userType() == QMetaType::QPixmap && !property.opaque && !property.simpleMap;
        plan.properties.append(property);
    }
    // Callers loop over the returned plan while nested objects add plans for other classes, so the
    // container must keep references to its values valid across insertions, as QHash does in Qt 5.
    return known.insert(metaObject, plan).value();
}

bool declaresOwnProperties(const QMetaObject *metaObject)
{
    // When a class adds nothing, offset and count are equal, for example 3 and 3, and there is
    // nothing to walk.
    return metaObject->propertyOffset() < metaObject->propertyCount();
}

QStringList childPathOf(const QStringList &path, const PropertyPlan &property)
{
    return property.notInPath ? path : QSettingsSerializer::extendedPath(path, property.pathComponent);
}

// Depth is the number of path components, and a path of exactly maximumTreeDepth still passes. The
// store is told as well, so that its status can show that the tree was cut short. The log gets
// only the first 8 components to keep the message short.
bool tooDeep(AbstractSettingsSerializer &store, const QStringList &path)
{
    if (path.size() <= maximumTreeDepth)
        return false;
    qWarning() << "Error: object tree nested too deeply at path:" << path.mid(0, 8) << "...";
    store.reportTreeTooDeep();
    return true;
}

// What a variant structure may hold from a recorded type: structures and
// model objects only.
bool fitsVariantContainer(int typeId)
{
    if (isMetaTypeSerializableStructure(typeId))
        return true;
    // The type id was recorded in the data, so being a QObject type is not enough: the class must
    // also be a model class before an object of it is created.
    return isQObjectType(typeId) && isModelObjectClass(QMetaType::metaObjectForType(typeId));
}

// True when the image is settled without reading the property's pixels.
bool saveEmbeddedImage(AbstractSettingsSerializer &store, QObject *object, const PropertyPlan &plan,
                       const QStringList &path, bool write)
{
    const NWEntity *entity = qobject_cast<NWEntity *>(object);
    const NWEmbeddedImage *image = entity ? entity->embeddedImageOfProperty(plan.name) : nullptr;
    // The entity holds no undecoded image here, so the caller goes on to read the property in the
    // ordinary way.
    if (!image)
        return false;
    // Nothing has to be written, yet the answer is true, so that the caller does not read the
    // property and decode the image for nothing.
    if (!write || (plan.dontIncludeIfEmpty && image->isNull()))
        return true;
    // False when the store does not take the image in this form; the caller then writes the pixmap
    // as an ordinary value.
    return store.writeEmbeddedImage(path, *image);
}

// An image the store holds as text goes to its entity undecoded.
bool loadEmbeddedImage(AbstractSettingsSerializer &store, QObject *object, const PropertyPlan &plan,
                       const QStringList &path)
{
    NWEntity *entity = qobject_cast<NWEntity *>(object);
    NWEmbeddedImage image;
    if (!entity || !store.readEmbeddedImage(path, image))
        return false;
    // An entity that does not keep the undecoded form for this property gets the decoded pixmap
    // through the normal setter instead.
    if (!entity->setEmbeddedImageOfProperty(plan.name, image))
        plan.property.write(object, image.pixmap());
    return true;
}

} // namespace

QSet<QByteArray> propertiesNotWrittenWhenSerializing(const QMetaObject *metaObject)
{
    return classInfoSet(metaObject, "NWDisableWriteToDisk");
}

QSet<QByteArray> opaqueProperties(const QMetaObject *metaObject)
{
    return classInfoSet(metaObject, "NWOpaqueProperties");
}

QSet<QByteArray> simpleMapProperties(const QMetaObject *metaObject)
{
    return classInfoSet(metaObject, "NWSimpleMapProperties");
}

QSet<QByteArray> dontIncludeIfEmptyProperties(const QMetaObject *metaObject)
{
    return classInfoSet(metaObject, "NWDontIncludeIfEmpty");
}

QSet<QByteArray> notIncludedInPathProperties(const QMetaObject *metaObject)
{
    return classInfoSet(metaObject, "NWDontIncludeInSerializationPath");
}

// Only invalid or null values, empty strings and invalid dates count as empty. A number 0 or a
// false is a real value and is still written.
bool propertyValueIsEmpty(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    if (value.userType() == QMetaType::QString)
        return value.toString().isEmpty();
    if (value.userType() == QMetaType::QDate)
        return !value.toDate().isValid();
    return false;
}

// Saving

void saveObjectSkippingProperties(AbstractSettingsSerializer &store, QObject *object,
                                  const QSet<QByteArray> &skip, const QString &root)
{
    store.preWriteOperation(root);
    setObjectBeingSerializedIfEntity(object, true);
    // The skip set applies to the root object alone, as nested objects are saved with an empty
    // set. An empty root string gives an empty path, which puts the properties at the top level of
    // the store.
    saveObject(store, object, root.isEmpty() ? QStringList() : QStringList{root}, false, skip);
    store.postWriteOperation(root);
    recursivelyMarkObjectHierarchyAsNotBeingSerialized(object);
}

void saveObject(AbstractSettingsSerializer &store, QObject *object, const QString &root)
{
    saveObjectSkippingProperties(store, object, QSet<QByteArray>(), root);
}

void saveObject(AbstractSettingsSerializer &store, QObject *object, const QStringList &path, bool force,
                const QSet<QByteArray> &skip)
{
    if (!object)
        return;
    const QMetaObject *metaObject = object->metaObject();
    if (!declaresOwnProperties(metaObject)) {
        qWarning() << "Warning: trying to save object with no properties!";
        return;
    }
    // Objects that hold each other in a cycle stop here instead of
    // exhausting the stack.
    if (tooDeep(store, path))
        return;
    const bool useDirtyMarks = store.utilizeDirtyMarksAndSetCleanWhenWriting();
    NWDirtyableEntity *dirtyable = qobject_cast<NWDirtyableEntity *>(object);
    // A clean entity ends the walk here with everything below it. A changed descendant is thus
    // reached only if isDirty() is also true for the dirtyable entities above it, unless the save
    // is forced.
    if (useDirtyMarks && dirtyable && !force && !dirtyable->isDirty())
        return;

    for (const PropertyPlan &plan : classPlanOf(metaObject).properties) {
        const QMetaProperty &property = plan.property;
        if (!property.isStored(object) || plan.notWritten || (!skip.isEmpty() && skip.contains(plan.name)))
            continue;
        const QStringList childPath = childPathOf(path, plan);
        const int i = plan.index;
        const bool markedDirty = useDirtyMarks && dirtyable && DirtyMarks::propertyIsMarked(dirtyable, i);
        const QSet<QVariant> *dirtyKeys = useDirtyMarks && dirtyable ? DirtyMarks::keysOf(dirtyable, i) : nullptr;
        // Tried before the property is read, because reading would turn a kept image text into
        // pixels. Without dirty marks an image is due for writing each time; with them it must be
        // marked or forced.
        if (plan.image && saveEmbeddedImage(store, object, plan, childPath, !useDirtyMarks || force || markedDirty))
            continue;
        const QVariant value = property.read(object);

        if (plan.opaque) {
            saveOpaqueProperty(store, value, childPath, markedDirty);
        } else if (plan.simpleMap) {
            saveSimpleMapProperty(store, value, childPath, markedDirty, dirtyKeys);
        } else {
            if (plan.dontIncludeIfEmpty && propertyValueIsEmpty(value))
                continue;
            // Objects and structures are visited even when the property is unmarked, since the
            // change may lie deeper. A plain value has nothing below it, so its own mark decides.
            const bool complex = typeIsObjectOrStructure(value.userType());
            // A marked property may hold a different object than the one last saved, so the mark
            // is passed down as force and the whole value is written, not just the parts marked
            // inside it.
            if (complex || !useDirtyMarks || force || markedDirty)
                saveVariant(store, value, property.userType(), childPath, force || markedDirty, dirtyKeys);
        }
    }
    // Comes after the loop, which reads the property marks and holds pointers into the map of
    // dirty keys.
    if (useDirtyMarks && dirtyable)
        dirtyable->markClean();
}

// The declared type goes to the store beside the value because the two can differ: a property
// declared as QVariant reads as the type of its content.
void saveVariant(AbstractSettingsSerializer &store, const QVariant &value, int declaredType,
                 const QStringList &path, bool force, const QSet<QVariant> *dirtyKeys)
{
    if (typeIsObjectOrStructure(value.userType()))
        saveStructureOrChildObject(store, value, path, force, dirtyKeys);
    else
        store.writeValue(path, value, declaredType);
}

void saveStructureOrChildObject(AbstractSettingsSerializer &store, const QVariant &value, const QStringList &path,
                                bool force, const QSet<QVariant> *dirtyKeys)
{
    const int type = determineVariantType(value);
    if (tooDeep(store, path))
        return;
    if (isQObjectType(type)) {
        QObject *child = objectInVariant(value);
        // A null object writes nothing at this path.
        if (!child)
            return;
        setObjectBeingSerializedIfEntity(child, true);
        saveObject(store, child, path, force, QSet<QByteArray>());
        setObjectBeingSerializedIfEntity(child, false);
    } else if (isMetaTypeSerializableStructure(type)) {
        saveStructure(store, serializableStructureInVariant(value), path, force, false, dirtyKeys);
    } else {
        qWarning() << "Warning: cannot determine type of object at path:" << path;
    }
}

// Writes the structure's description and then its entries, at the paths the store assigns to the
// keys. With dirty marks and no force, a three-element list of strings whose dirty keys are {2}
// gets its description and element 2 written, while elements 0 and 1 are passed over. With no
// dirty keys the description is left alone too, but objects inside are still visited.
void saveStructure(AbstractSettingsSerializer &store, const NWSerializableStructureBase *structure,
                   const QStringList &path, bool force, bool simpleMap, const QSet<QVariant> *dirtyKeys)
{
    if (!structure)
        return;
    const bool useDirtyMarks = store.utilizeDirtyMarksAndSetCleanWhenWriting();
    if (!useDirtyMarks || force || (dirtyKeys && !dirtyKeys->isEmpty())) {
        if (simpleMap)
            store.writeInfoForSimpleMapStructure(path, structure);
        else
            store.writeInfoForSerializableStructure(path, structure);
    }
    const QList<KeyAndValuePath> entries = simpleMap
        ? store.simpleMapKeysAndValuePathsFromStructureWrittenAtPath(path, structure)
        : store.keysAndValuePathsFromStructureWrittenAtPath(path, structure);
    for (const KeyAndValuePath &entry : entries) {
        const bool elementDirty = useDirtyMarks && !force && dirtyKeys && dirtyKeys->contains(entry.key);
        const QVariant value = structure->valueForKey(entry.key);
        const bool complex = typeIsObjectOrStructure(value.userType());
        if (simpleMap && complex) {
            qWarning() << "Warning: property marked as simple map contains complex value. Path:" << entry.valuePath;
            continue;
        }
        // A nested object carries its own marks and so is visited even when its key is clean. A
        // nested structure has no key marks to pass on, hence the null; it is written in full when
        // its key is dirty.
        if (complex)
            saveStructureOrChildObject(store, value, entry.valuePath, elementDirty || force, nullptr);
        else if (!useDirtyMarks || elementDirty || force)
            store.writeValue(entry.valuePath, value, structure->valueTypeId());
    }
}

void saveOpaqueProperty(AbstractSettingsSerializer &store, const QVariant &value, const QStringList &path,
                        bool force)
{
    const bool useDirtyMarks = store.utilizeDirtyMarksAndSetCleanWhenWriting();
    // The child is one text in the store and cannot be updated in part, so it is either rewritten
    // whole or passed over.
    if (useDirtyMarks && !force)
        return;
    if (!isQObjectType(determineVariantType(value))) {
        qWarning() << "Warning: trying to save opaque property that is not derived from QObject";
        return;
    }
    QObject *child = objectInVariant(value);
    if (!child)
        return;
    setObjectBeingSerializedIfEntity(child, true);
    // Base64 keeps the INI text, with its line breaks and separators, in one plain string, at the
    // cost of a third more length: 300 bytes become 400 characters.
    store.writeValue(path, serializeObjectToByteArray(child).toBase64(), QMetaType::QString);
    if (useDirtyMarks) {
        // The text just written covers the child's whole tree, so the marks are cleared for the
        // whole tree and not for the child alone.
        if (NWDirtyableEntity *dirtyable = qobject_cast<NWDirtyableEntity *>(child))
            dirtyable->recursivelyMarkClean();
    }
    setObjectBeingSerializedIfEntity(child, false);
}

void saveSimpleMapProperty(AbstractSettingsSerializer &store, const QVariant &value, const QStringList &path,
                           bool force, const QSet<QVariant> *dirtyKeys)
{
    if (store.utilizeDirtyMarksAndSetCleanWhenWriting() && !force)
        return;
    const int type = value.userType();
    if (!typeIsObjectOrStructure(type)) {
        qWarning() << "Error: tried to save property marked as simple map that is not an object or serializable "
                      "structure";
        return;
    }
    if (!isMetaTypeSerializableStructure(type)) {
        qWarning() << "Error: tried to save property marked as simple map that is not a serializable structure";
        return;
    }
    const NWSerializableStructureBase *structure = serializableStructureInVariant(value);
    // A simple map is keyed by name, so lists and vectors, whose keys are indexes, are refused.
    if (!structure || structure->isSequentialStructure()) {
        qWarning() << "Error: tried to save property marked as simple map that is not a serializable associative "
                      "structure";
        return;
    }
    saveStructure(store, structure, path, force, true, dirtyKeys);
}

// Loading

void loadObjectSkippingProperties(AbstractSettingsSerializer &store, QObject *object,
                                  const QSet<QByteArray> &skip, const QString &root)
{
    store.preReadOperation(root);
    // A store that already failed (a tree too deep, a broken file) is not
    // read: nothing half loaded passes for whole. A missing file reads as
    // empty.
    const int status = store.status();
    if (status != NoError && status != FileNotFound)
        return;
    setObjectBeingDeserializedIfEntity(object, true);
    // As in saving, the skip set reaches only the root object, not the objects nested in it.
    loadObject(store, object, root.isEmpty() ? QStringList() : QStringList{root}, skip);
    store.postReadOperation(root);
    recursivelyMarkObjectHierarchyAsNotBeingDeserialized(object);
}

void loadObject(AbstractSettingsSerializer &store, QObject *object, const QString &root)
{
    loadObjectSkippingProperties(store, object, QSet<QByteArray>(), root);
}

void loadObject(AbstractSettingsSerializer &store, QObject *object, const QStringList &path,
                const QSet<QByteArray> &skip)
{
    if (!object)
        return;
    const QMetaObject *metaObject = object->metaObject();
    if (!declaresOwnProperties(metaObject)) {
        qWarning() << "Warning: trying to load object with no properties!";
        return;
    }
    if (tooDeep(store, path))
        return;
    for (const PropertyPlan &plan : classPlanOf(metaObject).properties) {
        const QMetaProperty &property = plan.property;
        // Properties marked as not written are not filtered out here, so one that the store does
        // contain is still read.
        if (!property.isStored(object) || (!skip.isEmpty() && skip.contains(plan.name)))
            continue;
        const QStringList childPath = childPathOf(path, plan);
        // A missing item leaves the property at the value the object already has, such as the
        // default from its constructor. A property outside the path has no item of its own to look
        // for, so it is loaded without this test.
        if (!plan.notInPath && !store.itemAtPathExists(childPath))
            continue;
        if (plan.image && loadEmbeddedImage(store, object, plan, childPath))
            continue;
        const int type = property.userType();
        QVariant value;
        if (plan.opaque)
            value = loadOpaqueProperty(store, object, type, childPath);
        else if (plan.simpleMap)
            value = loadSimpleMapProperty(store, type, childPath);
        else
            value = loadProperty(store, object, type, childPath);
        property.write(object, value);
    }
    // The values now match the store, so marks left by the property setters are cleared; otherwise
    // the next save would write the same values again.
    if (store.utilizeDirtyMarksAndSetCleanWhenWriting()) {
        if (NWDirtyableEntity *dirtyable = qobject_cast<NWDirtyableEntity *>(object))
            dirtyable->markClean();
    }
}

QVariant loadProperty(AbstractSettingsSerializer &store, QObject *owner, int typeId, const QStringList &path)
{
    if (typeIsObjectOrStructure(typeId))
        return loadStructureOrChildObject(store, owner, typeId, path);
    return store.readValue(path, typeId);
}

// The type decides the route: creation yields an object only for a QObject type, and a null result
// leads on to the structure test. A type that is neither gives an invalid variant and a warning.
QVariant loadStructureOrChildObject(AbstractSettingsSerializer &store, QObject *owner, int typeId,
                                    const QStringList &path)
{
    if (tooDeep(store, path))
        return QVariant();
    if (QObject *child = createObjectOfTypeIfTypeIsQObjectDerived(typeId, true)) {
        setObjectBeingDeserializedIfEntity(child, true);
        const QVariant result = loadChildObject(store, owner, child, path);
        setObjectBeingDeserializedIfEntity(child, false);
        return result;
    }
    if (isMetaTypeSerializableStructure(typeId))
        return loadStructure(store, owner, typeId, path);
    qWarning() << "Warning: cannot instantiate and/or determine type of object at path:" << path;
    return QVariant();
}

QVariant loadChildObject(AbstractSettingsSerializer &store, QObject *owner, QObject *child, const QStringList &path)
{
    // The parent is set before loading, so that setters run during the load can already find owner
    // entities, as NWProjectEntity does when it walks up to its project. It also gives the owner
    // the duty of deleting the child, since the variant returned holds only a pointer.
    child->setParent(owner);
    loadObject(store, child, path, QSet<QByteArray>());
    return variantFromQObjectDerivedClass(child);
}

QVariant loadStructure(AbstractSettingsSerializer &store, QObject *owner, int typeId, const QStringList &path)
{
    QVariant result = emptySerializableStructureOfType(typeId);
    // Points into the data held by result, so filling the structure fills the variant that is
    // returned. Do not copy or reassign result before the loop has ended.
    NWSerializableStructureBase *structure = serializableStructureInVariant(result);
    if (!structure)
        return QVariant();
    const QList<KeyAndValuePath> entries = store.readKeysAndValuePathsForStructureAtPath(path, structure);
    for (const KeyAndValuePath &entry : entries) {
        QVariant value;
        if (store.itemAtPathIsObjectOrStructure(entry.valuePath)) {
            int elementType = structure->valueTypeId();
            // A container of variants does not say what its elements are, so the type recorded in
            // the store is used, once it passes fitsVariantContainer(). With a fixed element type
            // the recorded one is not consulted.
            if (elementType == QMetaType::QVariant) {
                elementType = store.objectTypeAtPath(entry.valuePath);
                if (!fitsVariantContainer(elementType)) {
                    qWarning() << "Warning: refused to read an item of a type that does not fit its container at "
                                  "path:"
                               << entry.valuePath;
                    // The key is left out, but in a list a later index still makes room for it:
                    // with entries 0, 1 and 2 and entry 1 refused, setting index 2 fills index 1
                    // with an empty value.
                    continue;
                }
            }
            // A structure is not a QObject and cannot be a parent, so objects inside it become
            // children of the object that owns the property.
            value = loadStructureOrChildObject(store, owner, elementType, entry.valuePath);
        } else {
            value = store.readValue(entry.valuePath, structure->valueTypeId());
        }
        // Entries may come in any order. Setting index 1 on an empty list first appends two empty
        // values, and index 0 then replaces the first. An index outside the accepted range changes
        // nothing in the list.
        structure->setValueForKey(entry.key, value);
    }
    return result;
}

// Both tests fail with an invalid variant; the first only gives a more exact message for plain
// types.
QVariant loadSimpleMapProperty(AbstractSettingsSerializer &store, int typeId, const QStringList &path)
{
    if (!typeIsObjectOrStructure(typeId)) {
        qWarning() << "Error: tried to read property marked as simple map that is not an object or serializable "
                      "structure";
        return QVariant();
    }
    if (!isMetaTypeSerializableStructure(typeId)) {
        qWarning() << "Error: tried to read property marked as simple map that is not a serializable structure";
        return QVariant();
    }
    return loadSimpleMapStructure(store, typeId, path);
}

QVariant loadSimpleMapStructure(AbstractSettingsSerializer &store, int typeId, const QStringList &path)
{
    QVariant result = emptySerializableStructureOfType(typeId);
    NWSerializableStructureBase *structure = serializableStructureInVariant(result);
    if (!structure)
        return QVariant();
    const QList<KeyAndValuePath> entries = store.readSimpleMapKeysAndValuePathsForStructureAtPath(path, structure);
    for (const KeyAndValuePath &entry : entries) {
        if (store.itemAtPathIsObjectOrStructure(entry.valuePath)) {
            qWarning() << "Error: simple map property contains value that is an object or structure at path:"
                       << entry.valuePath;
            // Only this entry is dropped; the rest of the map is still read.
            continue;
        }
        // Values are requested as strings whatever the map's value type is. setValueForKey() then
        // converts them, and a map of variants keeps them as strings.
        structure->setValueForKey(entry.key, store.readValue(entry.valuePath, QMetaType::QString));
    }
    return result;
}

// Reverses saveOpaqueProperty(): the stored text is decoded from base64 to INI bytes, which fill a
// newly created child. If those bytes cannot be parsed, the child is still returned, in the state
// its constructor left it.
QVariant loadOpaqueProperty(AbstractSettingsSerializer &store, QObject *owner, int typeId,
                            const QStringList &path)
{
    QObject *child = createObjectOfTypeIfTypeIsQObjectDerived(typeId, true);
    if (!child) {
        qWarning() << "Warning: cannot deserialize opaque property this is not an object";
        return QVariant();
    }
    setObjectBeingDeserializedIfEntity(child, true);
    // Done before the bytes are read, so the child's setters can already reach its owner.
    child->setParent(owner);
    const QString text = store.readValue(path, QMetaType::QString).toString();
    deserializeObjectFromByteArray(child, QByteArray::fromBase64(text.toLatin1()));
    if (store.utilizeDirtyMarksAndSetCleanWhenWriting()) {
        // The nested load ran on a store of its own, so the marks are cleared here on behalf of
        // the outer store, for the whole tree that the text described.
        if (NWDirtyableEntity *dirtyable = qobject_cast<NWDirtyableEntity *>(child))
            dirtyable->recursivelyMarkClean();
    }
    setObjectBeingDeserializedIfEntity(child, false);
    return variantFromQObjectDerivedClass(child);
}

// Byte form

QByteArray serializeObjectToByteArray(QObject *object)
{
    // The type option must match the one in deserializeObjectFromByteArray(), because both sides
    // have to agree on how variants are written.
    QSettingsSerializer store(QSettingsSerializer::StoreVariantTypes);
    saveObject(store, object);
    QByteArray bytes;
    store.iniText(bytes);
    return bytes;
}

// Fills an existing object in place. Bytes that cannot be parsed leave it untouched, and failures
// are only logged, so a caller cannot tell from the call whether the load succeeded.
void deserializeObjectFromByteArray(QObject *object, const QByteArray &bytes)
{
    QSettingsSerializer store(QSettingsSerializer::DontCreateFile | QSettingsSerializer::StoreVariantTypes);
    const int error = store.readIniText(bytes);
    if (error != NoError) {
        qDebug() << "Error: failed to deserialize object from byte array. Error:" << error;
        return;
    }
    store.synchronize();
    loadObject(store, object);
    // Asked again because the walk itself can fail after a good parse, for example when tooDeep()
    // reports to this store. The object may then be partly filled.
    const int status = store.status();
    if (status != 0)
        qDebug() << "Error: failed to deserialize object from byte array. Error:" << status;
}
