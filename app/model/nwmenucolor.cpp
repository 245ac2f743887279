/*
 * Gives a menu colour its value semantics and registers the type with Qt's meta-type system.
 * Registration also hands over callbacks that build and read such colours through QVariant.
 * Assigning a QColor derives the flag from its validity, while set takes the flag from the caller.
 */
#include "nwmenucolor.h"

#include "quintaroqsettingsserializer.h"

bool registerNWMenuColor()
{
    // A function-local static runs the lambda on the first call only; later calls return the
    // stored true.
    static const bool registered = [] {
        qRegisterMetaType<NWMenuColor>("NWMenuColor");
        // Variants holding menu colours compare by value, and application
        // files read them back.
        QMetaType::registerEqualsComparator<NWMenuColor>();
        MenuColorAccess access;
        access.make = [](const QColor &color, bool defined) {
            NWMenuColor value;
            value.set(color, defined);
            return QVariant::fromValue(value);
        };
        access.color = [](const QVariant &value) { return value.value<NWMenuColor>().color; };
        access.defined = [](const QVariant &value) { return value.value<NWMenuColor>().defined; };
        registerMenuColorAccess(access);
        return true;
    }();
    return registered;
}

NWMenuColor &NWMenuColor::operator=(const QColor &newColor)
{
    color = newColor;
    defined = newColor.isValid();
    return *this;
}

bool NWMenuColor::operator==(const NWMenuColor &other) const
{
    return color == other.color && defined == other.defined;
}

void NWMenuColor::set(const QColor &newColor, bool newDefined)
{
    color = newColor;
    defined = newDefined;
}
