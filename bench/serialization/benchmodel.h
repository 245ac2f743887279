/*
 * Declares a small project model whose data can be reached through Qt's meta-object system. A
 * project holds a map of menus and a list of macros; menus lead to buttons and on to click
 * actions, macros to actions and their options. The nodes are QObjects handled by pointer, while
 * the containers between them are gadgets stored by value inside their owner. Containers do not
 * own what they point to: lifetime comes from the parent given to each constructor. Each container
 * is declared as a metatype before the class that has it as a property, and that order has to
 * stay.
 */
#pragma once

#include <QColor>
#include "nwembeddedimage.h"
#include "nwquintaroentity.h"
#include "nwserializablestructure.h"
#include "nwserializablevariantmap.h"

#include <QPixmap>
#include <QPointF>
#include <QStringList>

// Project-shaped classes for the serialization benchmark: the property kinds
// and nesting of menus, buttons, click actions, macros and actions.

template<typename T>
class BenchList : public NWSerializableSequence<QList<T *>>
{
public:
    using NWSerializableSequence<QList<T *>>::NWSerializableSequence;
};

// Each stored member is also a property, so code that knows only the meta-object can read and
// write it. A new member needs its own Q_PROPERTY line to be visible that way.
class BenchClickAction : public NWQuintaroEntity
{
    Q_OBJECT
    Q_PROPERTY(int actionType MEMBER actionType)
    Q_PROPERTY(QStringList macroPath MEMBER macroPath)
    Q_PROPERTY(QStringList menuNames MEMBER menuNames)
public:
    // Q_INVOKABLE lets an object be created through its meta-object, without naming the class in
    // code. The other node classes do the same.
    Q_INVOKABLE explicit BenchClickAction(QObject *parent = nullptr) : NWQuintaroEntity(parent) {}
    int actionType = 0;
    QStringList macroPath;
    QStringList menuNames;
};

// A named class rather than a direct use of BenchList, because moc does not support templates and
// Q_GADGET needs moc. The other lists follow the same pattern.
class BenchClickActionList : public BenchList<BenchClickAction>
{
    Q_GADGET
    Q_CLASSINFO("__NWSerializableStructure", "")
public:
    virtual ~BenchClickActionList() = default;
    // Can be called by name through the meta-object as well as virtually. The lists answer true,
    // the menu map false.
    Q_INVOKABLE bool isSequentialStructure() const override { return true; }
};
// Lets the list travel in a QVariant, which is how property values are passed. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(BenchClickActionList)

class BenchButton : public NWQuintaroEntity
{
    Q_OBJECT
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QColor backgroundColor MEMBER backgroundColor)
    Q_PROPERTY(QColor textColor MEMBER textColor)
    Q_PROPERTY(QString iconPath MEMBER iconPath)
    Q_PROPERTY(QPixmap embeddedIcon READ getEmbeddedIcon WRITE setEmbeddedIcon)
    Q_PROPERTY(double fontSize MEMBER fontSize)
    Q_PROPERTY(BenchClickActionList clickActions MEMBER clickActions)
public:
    Q_INVOKABLE explicit BenchButton(QObject *parent = nullptr) : NWQuintaroEntity(parent) {}
    // Reading the property goes through a pixmap. embeddedImageOfProperty below hands out the
    // stored image object itself and avoids that step.
    QPixmap getEmbeddedIcon() const { return embeddedIcon.pixmap(); }
    void setEmbeddedIcon(const QPixmap &pixmap) { embeddedIcon.setPixmap(pixmap); }
    // Kept as the file's text until drawn, as buttons keep theirs.
    const NWEmbeddedImage *embeddedImageOfProperty(const QByteArray &name) const override
    {
        // The name has to match the one in Q_PROPERTY; for other properties the answer is null.
        // The pointer leads into this button and is valid only as long as the button lives.
        return name == "embeddedIcon" ? &embeddedIcon : nullptr;
    }
    bool setEmbeddedImageOfProperty(const QByteArray &name, const NWEmbeddedImage &image) override
    {
        // False tells the caller that the image was not taken and that nothing was changed.
        if (name != "embeddedIcon")
            return false;
        embeddedIcon = image;
        return true;
    }
    QString label;
    QColor backgroundColor;
    QColor textColor;
    QString iconPath;
    NWEmbeddedImage embeddedIcon;
    // fillBenchProject leaves this at its default, so the buttons of the benchmark share one size.
    double fontSize = 13;
    BenchClickActionList clickActions;
};

class BenchButtonList : public BenchList<BenchButton>
{
    Q_GADGET
    Q_CLASSINFO("__NWSerializableStructure", "")
public:
    virtual ~BenchButtonList() = default;
    Q_INVOKABLE bool isSequentialStructure() const override { return true; }
};
Q_DECLARE_METATYPE(BenchButtonList)

class BenchMenu : public NWQuintaroEntity
{
    Q_OBJECT
    Q_PROPERTY(QString menuName MEMBER menuName)
    Q_PROPERTY(int shape MEMBER shape)
    Q_PROPERTY(QColor primaryColor MEMBER primaryColor)
    Q_PROPERTY(QColor secondaryColor MEMBER secondaryColor)
    Q_PROPERTY(bool hideOnTouchOutsideMenu MEMBER hideOnTouchOutsideMenu)
    Q_PROPERTY(QStringList invokeKeystrokes MEMBER invokeKeystrokes)
    Q_PROPERTY(BenchButtonList menuItems MEMBER menuItems)
    Q_PROPERTY(QPointF desktopIconLastPosition MEMBER desktopIconLastPosition)
public:
    Q_INVOKABLE explicit BenchMenu(QObject *parent = nullptr) : NWQuintaroEntity(parent) {}
    // fillBenchProject also uses this name as the key in the project's map. Changing it later does
    // not move the entry there.
    QString menuName;
    int shape = 0;
    QColor primaryColor;
    QColor secondaryColor;
    bool hideOnTouchOutsideMenu = true;
    QStringList invokeKeystrokes;
    BenchButtonList menuItems;
    QPointF desktopIconLastPosition;
};

// Derives from the map base directly, since BenchList only covers sequences. Keys are unique, so a
// second menu under the same name would take the place of the first.
class BenchMenuMap : public NWSerializableMap<BenchMenu *>
{
    Q_GADGET
    Q_CLASSINFO("__NWSerializableStructure", "")
public:
    virtual ~BenchMenuMap() = default;
    Q_INVOKABLE bool isSequentialStructure() const override { return false; }
};
Q_DECLARE_METATYPE(BenchMenuMap)

class BenchOptions : public NWQuintaroEntity
{
    Q_OBJECT
    Q_PROPERTY(NWSerializableVariantMap options MEMBER options)
public:
    Q_INVOKABLE explicit BenchOptions(QObject *parent = nullptr) : NWQuintaroEntity(parent) {}
    // Values of mixed types under text keys; the benchmark stores strings, a number and a colour
    // in each.
    NWSerializableVariantMap options;
};

class BenchAction : public NWQuintaroEntity
{
    Q_OBJECT
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(int failureAction MEMBER failureAction)
    Q_PROPERTY(BenchOptions *options MEMBER options USER true)
public:
    Q_INVOKABLE explicit BenchAction(QObject *parent = nullptr) : NWQuintaroEntity(parent) {}
    QString name;
    int failureAction = 0;
    // Null until someone sets it; fillBenchProject gives each action its own object. This class
    // never deletes it, so the object needs a parent, there the action itself.
    BenchOptions *options = nullptr;
};

class BenchActionList : public BenchList<BenchAction>
{
    Q_GADGET
    Q_CLASSINFO("__NWSerializableStructure", "")
public:
    virtual ~BenchActionList() = default;
    Q_INVOKABLE bool isSequentialStructure() const override { return true; }
};
Q_DECLARE_METATYPE(BenchActionList)

class BenchMacro : public NWQuintaroEntity
{
    Q_OBJECT
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(BenchActionList actions MEMBER actions)
    Q_PROPERTY(QString info MEMBER info)
public:
    Q_INVOKABLE explicit BenchMacro(QObject *parent = nullptr) : NWQuintaroEntity(parent) {}
    QString name;
    BenchActionList actions;
    // Not set by fillBenchProject, so the macros also bring an empty string property into the
    // tree.
    QString info;
};

class BenchMacroList : public BenchList<BenchMacro>
{
    Q_GADGET
    Q_CLASSINFO("__NWSerializableStructure", "")
public:
    virtual ~BenchMacroList() = default;
    Q_INVOKABLE bool isSequentialStructure() const override { return true; }
};
Q_DECLARE_METATYPE(BenchMacroList)

class BenchProject : public NWQuintaroEntity
{
    Q_OBJECT
    Q_PROPERTY(BenchMenuMap menus MEMBER menus)
    Q_PROPERTY(BenchMacroList macros MEMBER macros)
    Q_PROPERTY(QString uuid MEMBER uuid)
    Q_PROPERTY(int projectVersion MEMBER projectVersion)
public:
    // The parent is optional: the benchmark creates projects as locals and members without one,
    // and they then own the tree built below them.
    Q_INVOKABLE explicit BenchProject(QObject *parent = nullptr) : NWQuintaroEntity(parent) {}
    BenchMenuMap menus;
    BenchMacroList macros;
    QString uuid;
    // fillBenchProject does not touch this, so a built project carries the default.
    int projectVersion = 12;
};

// 200 menus of 16 buttons with 4 click actions each, 100 macros of 20
// actions, 20 embedded 256x256 icons.
void fillBenchProject(BenchProject &project);
