#pragma once

#include <QColor>

// The drawing values that the model fills in itself: the colours of a menu
// that chooses none, and the images that actions and library items name by
// resource path. The toolkit's uiconstants.h adds the rest of the namespace.
namespace UIConstants {

inline constexpr int alpha = 236;

inline const QColor textColorLight(240, 240, 240, 255);
inline const QColor textColorDark(24, 24, 24, 255);
inline const QColor defaultMenuColor(84, 80, 80, alpha);
inline const QColor defaultSubmenuColor(67, 63, 63, alpha);
inline const QColor defaultSelectedColor(129, 125, 125, alpha);
inline const QColor defaultDividerColor(255, 255, 255, alpha);

// Makes the application's images (":/messageBoxIcons" among them) available.
void initializeIconResources();

} // namespace UIConstants
