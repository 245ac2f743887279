/*
 * Defines values that need no source file of their own: being inline, each has one definition
 * shared by all files that include the header. Plain numbers are compile-time constants, while
 * sizes and colours are constant objects. Fonts come from functions, which delay their creation
 * until the first call.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QSize>

// Drawing constants, colours and fonts shared by the model's defaults, the
// menu windows and the editors.
namespace UIConstants {

// Timing
inline constexpr int menuPressTimeMS = 380; // press-and-hold before move mode
// In seconds, unlike the press time above: 0.1 here is 100 ms.
inline constexpr double fadeTime = 0.1;     // seconds

// Radial menus
inline constexpr int minimumDiameter = 100;
inline constexpr int maximumDiameter = 3000;
inline constexpr double centerButtonRadius = 20.0;
inline const QSize cancelButtonIconSize(17, 17);
inline const QSize moveButtonIconSize(24, 24);
inline constexpr double menuItemDividerWidth = 2.5;
inline constexpr double submenuArrowRadialBaseInset = 9.0;
inline constexpr double submenuArrowRadialTipInset = 3.0;
inline constexpr double submenuArrowRadialWidth = 5.0;
inline constexpr double textMargins = 4.0;
// The values named Percentage are fractions, not percents: 0.5 means half and 0.18 means 18
// percent.
inline constexpr double smallMenuIconInsetPercentage = 0.5;
inline constexpr double smallMenuIconSizePercentage = 0.18;
inline constexpr double smallMenuTextInsetPercentage = 0.5;
inline constexpr double largeMenuIconInsetPercentage = 0.32;
inline constexpr double largeMenuIconSizePercentage = 0.13;
inline constexpr double largeMenuTextInsetPercentage = 0.667;
inline constexpr double innerMenuIconInsetPercentage = 0.58;
inline constexpr double innerMenuIconSizePercentage = 0.13;
inline constexpr double innerMenuTextInsetPercentage = 0.65;
inline constexpr double outerMenuIconInsetPercentage = 0.5;
inline constexpr double outerMenuIconSizePercentage = 0.13;
inline constexpr double outerMenuTextInsetPercentage = 0.5;

// Rectangular menus
inline constexpr int minimumButtonSize = 12;
inline constexpr double submenuArrowRectWidth = 8.0;
inline constexpr double submenuArrowRectHeight = 12.0;
inline constexpr double submenuArrowRectMargin = 8.0;
inline constexpr double horizontalMargin = 12.0;
inline constexpr double verticalMarginFactor = 0.2;
inline constexpr double maxVerticalMargin = 20.0;
inline constexpr double minVerticalMargin = 2.0;
inline constexpr double iconTextDivisionSize = 8.0;
inline constexpr double verticalAlignmentLabelMaxHeightRatio = 0.5;
inline constexpr double horizontalAlignmentLabelMaxWidthRatio = 0.66666667;

// Colours
inline const QColor highlightedButtonColor(75, 185, 255, 255);
inline const QColor moveModeOverlayColor(80, 80, 80, 255);
inline const QColor positionModeOverlayColor(127, 127, 127, 192);
inline const QColor positionReferenceModeOverlayColor(127, 127, 127, 208);
inline const QColor positionModeTextColor(255, 255, 255, 255);
inline const QColor textColorLight(240, 240, 240, 255);
inline const QColor textColorDark(24, 24, 24, 255);
inline const QColor noActionColor(135, 84, 84, 255);
inline const QColor defaultMenuColor(84, 80, 80, 236);
inline const QColor defaultDividerColor(255, 255, 255, 236);

// Fonts, made on first use (a GUI application must exist).
inline const QFont &menuWindowFont()
{
    // The static local is built once and kept to the end of the program, so the returned reference
    // may be held. The size is in points. Callers who need a variation must copy the font.
    static const QFont font(QStringLiteral("Arial"), 12, QFont::Bold);
    return font;
}

inline const QFont &numberFont()
{
    // Delayed in the same way as menuWindowFont(), at 30 points.
    static const QFont font(QStringLiteral("Arial"), 30, QFont::Bold);
    return font;
}

} // namespace UIConstants
