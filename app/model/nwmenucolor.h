#pragma once

#include <QColor>
#include <QMetaType>

// A colour of a menu or button that remembers whether the user chose it
// (defined) or whether the model filled it in as a fallback. Stored in files
// as "r,g,b,a,defined".
class NWMenuColor
{
public:
    NWMenuColor() = default;

    // Chosen by the user: the defined flag is set and the colour is valid.
    bool isDefined() const { return defined && color.isValid(); }
    // A valid colour becomes a defined one; an invalid colour clears the flag.
    NWMenuColor &operator=(const QColor &newColor);
    bool operator==(const NWMenuColor &other) const;
    bool operator!=(const NWMenuColor &other) const { return !(*this == other); }
    // Stores both unchanged (fallbacks are valid but undefined).
    void set(const QColor &newColor, bool newDefined);

    QColor color;
    bool defined = false;
};

Q_DECLARE_METATYPE(NWMenuColor)

// Registers the type, its comparison and its file form; every user of the
// header runs it once before main.
bool registerNWMenuColor();
inline const bool nwMenuColorRegistered = registerNWMenuColor();
