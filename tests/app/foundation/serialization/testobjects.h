/*
 * Declares small classes that cover the property types and class-information entries the
 * serialization tests need. Most properties are bound to public members, so a test fills an object
 * directly while the serializer reaches the same values through the meta-object. Objects nest: a
 * sequence holds items, and a rich object holds a list, a single child and an options object. The
 * model classes and the item list are registered in testobjects.cpp.
 */
#pragma once

#include "nwmetatyperegistrar.h"
#include "nwquintaroentity.h"
#include "nwserializablestringlist.h"
#include "nwserializablestringmap.h"
#include "nwserializablestructure.h"
#include "nwserializablevariantlist.h"
#include "nwserializablevariantmap.h"

#include <QColor>
#include <QDate>
#include <QMargins>
#include <QPixmap>
#include <QStringList>

// Model-shaped classes for the serialization tests. Properties are bound to
// members; only what a test reads back matters.

class ExampleItem : public NWQuintaroEntity
{
    Q_OBJECT
    Q_PROPERTY(QString name MEMBER name)
public:
    // Invokable, so an item can be created through its meta-object, as when a stored object is
    // read back. The constructor that takes a name is for tests and cannot be reached that way.
    Q_INVOKABLE explicit ExampleItem(QObject *parent = nullptr) : NWQuintaroEntity(parent) {}
    explicit ExampleItem(const QString &itemName, QObject *parent = nullptr)
        : NWQuintaroEntity(parent), name(itemName) {}

    // Adds this item's name to setupLog.
    void setupObjectAfterDuplication() override;

    QString name;
    // Shared by all items and not cleared in these classes, so a test that reads it must start
    // from a known state.
    static QStringList setupLog;
};

// A list of item pointers as a type of its own, so that it can carry class information and be the
// type of a property.
class ExampleItemList : public NWSerializableSequence<QList<ExampleItem *>>
{
    Q_GADGET
    Q_CLASSINFO("__NWSerializableStructure", "")
public:
    using NWSerializableSequence<QList<ExampleItem *>>::NWSerializableSequence;
    // Inheriting the base's constructors does not bring in its default one, and a metatype has to
    // be default-constructible.
    ExampleItemList() = default;
    virtual ~ExampleItemList() = default;
    Q_INVOKABLE bool isSequentialStructure() const override { return true; }
};
// Lets the list be held in a QVariant, which is how property values are passed.
Q_DECLARE_METATYPE(ExampleItemList)

// The object of the worked example of the INI store.
class ExampleObject : public NWQuintaroEntity
{
    Q_OBJECT
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(bool enabled MEMBER enabled)
    Q_PROPERTY(QVariant extra MEMBER extra)
    Q_PROPERTY(QMargins margins MEMBER margins)
    Q_PROPERTY(NWSerializableVariantList items MEMBER items)
    Q_PROPERTY(NWSerializableStringMap labels MEMBER labels)
public:
    Q_INVOKABLE explicit ExampleObject(QObject *parent = nullptr) : NWQuintaroEntity(parent) {}

    QString title;
    // Numbers and flags get a starting value, because a plain member would otherwise be
    // indeterminate in a new object.
    int count = 0;
    bool enabled = false;
    // Invalid until set, so a new object also covers a variant without a value.
    QVariant extra;
    QMargins margins;
    NWSerializableVariantList items;
    NWSerializableStringMap labels;
};

// A name and a list, as a macro holds its actions.
class ExampleSequence : public NWQuintaroEntity
{
    Q_OBJECT
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(ExampleItemList items MEMBER items)
public:
    Q_INVOKABLE explicit ExampleSequence(QObject *parent = nullptr) : NWQuintaroEntity(parent) {}

    QString name;
    // The order of the items is part of what a test can compare.
    ExampleItemList items;
};

// Options held as a USER property: written at the owner's path.
class ExampleOptions : public NWQuintaroEntity
{
    Q_OBJECT
    Q_PROPERTY(NWSerializableVariantMap options MEMBER options)
public:
    Q_INVOKABLE explicit ExampleOptions(QObject *parent = nullptr) : NWQuintaroEntity(parent) {}
    // Reached through RichObject's `options` property, which is the one marked USER there.
    NWSerializableVariantMap options;
};

// Every kind of property the model stores.
class RichObject : public NWQuintaroEntity
{
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(int number MEMBER number)
    Q_PROPERTY(double real MEMBER real)
    Q_PROPERTY(bool flag MEMBER flag)
    Q_PROPERTY(QMargins margins MEMBER margins)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(QStringList strings MEMBER strings)
    Q_PROPERTY(QDate date MEMBER date)
    Q_PROPERTY(QVariant variant MEMBER variant)
    Q_PROPERTY(NWSerializableVariantMap map MEMBER map)
    Q_PROPERTY(NWSerializableVariantList list MEMBER list)
    Q_PROPERTY(NWSerializableStringList stringList MEMBER stringList)
    Q_PROPERTY(NWSerializableStringMap stringMap MEMBER stringMap)
    Q_PROPERTY(ExampleItemList items MEMBER items)
    Q_PROPERTY(ExampleItem *child MEMBER child)
    Q_PROPERTY(ExampleOptions *options MEMBER options USER true)
public:
    Q_INVOKABLE explicit RichObject(QObject *parent = nullptr) : NWQuintaroEntity(parent) {}

    // The members are in the order of the properties above. No property has a change signal, so
    // setting a member tells no one.
    QString text;
    int number = 0;
    double real = 0;
    bool flag = false;
    QMargins margins;
    QColor color;
    QStringList strings;
    QDate date;
    QVariant variant;
    NWSerializableVariantMap map;
    NWSerializableVariantList list;
    NWSerializableStringList stringList;
    NWSerializableStringMap stringMap;
    ExampleItemList items;
    // Null until a test sets it, so the case of an object property without an object is covered
    // too.
    ExampleItem *child = nullptr;
    ExampleOptions *options = nullptr;
};

// A pixmap property, compared by its image.
class PixmapObject : public NWQuintaroEntity
{
    Q_OBJECT
    Q_PROPERTY(QPixmap pixmap READ getPixmap WRITE setPixmap)
    Q_PROPERTY(NWSerializableVariantMap map MEMBER map)
public:
    Q_INVOKABLE explicit PixmapObject(QObject *parent = nullptr) : NWQuintaroEntity(parent) {}
    // This property goes through a getter and a setter, unlike the member-bound ones, so both ways
    // of access are covered.
    QPixmap getPixmap() const { return pixmap; }
    void setPixmap(const QPixmap &value) { pixmap = value; }
    // A QPixmap needs a running GUI application, so tests that use this class must have one.
    QPixmap pixmap;
    NWSerializableVariantMap map;
};

// The class-information entries that steer the walk.
class SteeredObject : public NWQuintaroEntity
{
    Q_OBJECT
    Q_CLASSINFO("NWDisableWriteToDisk", "transient")
    Q_CLASSINFO("NWOpaqueProperties", "opaque")
    Q_CLASSINFO("NWSimpleMapProperties", "simple")
    Q_CLASSINFO("NWDontIncludeIfEmpty", "note,when,nothing,zero")
    Q_CLASSINFO("NWDontIncludeInSerializationPath", "flat")
    Q_PROPERTY(QString transient MEMBER transient)
    Q_PROPERTY(RichObject *opaque MEMBER opaque)
    Q_PROPERTY(NWSerializableVariantMap simple MEMBER simple)
    Q_PROPERTY(QString note MEMBER note)
    Q_PROPERTY(QDate when MEMBER when)
    Q_PROPERTY(QVariant nothing MEMBER nothing)
    Q_PROPERTY(int zero MEMBER zero)
    Q_PROPERTY(ExampleItem *flat MEMBER flat)
public:
    Q_INVOKABLE explicit SteeredObject(QObject *parent = nullptr) : NWQuintaroEntity(parent) {}

    // The names of these members matter: the class-information entries above refer to them as
    // text, and renaming one without its entry goes unnoticed by the compiler.
    QString transient;
    RichObject *opaque = nullptr;
    NWSerializableVariantMap simple;
    // This and the next three are listed together in one entry, separated by commas without
    // spaces. In a new object they are an empty string, a null date, an invalid variant and a 0.
    QString note;
    QDate when;
    QVariant nothing;
    int zero = 0;
    // Named by the entry about the serialization path; null until set.
    ExampleItem *flat = nullptr;
};

// A class without properties of its own.
class EmptyObject : public NWQuintaroEntity
{
    Q_OBJECT
public:
    // Has only what the base class brings, the smallest object the walk can meet.
    Q_INVOKABLE explicit EmptyObject(QObject *parent = nullptr) : NWQuintaroEntity(parent) {}
};

// A QObject class that is not a model class.
class ForeignObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name MEMBER name)
public:
    // Derives from QObject directly and has no registrar, yet it can be created and read through
    // its meta-object like the others.
    Q_INVOKABLE explicit ForeignObject(QObject *parent = nullptr) : QObject(parent) {}
    QString name;
};
