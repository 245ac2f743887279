#pragma once

#include "modeluiconstants.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QSize>

// The application's fixed drawing values: colours, fonts, icons and sizes
// shared by the menu windows, the desktop icons, the text bubbles and the
// editors; the model's defaults come from modeluiconstants.h.
namespace UIConstants {

// Backgrounds behind light and dark text
inline const QColor backgroundColorDark(0, 0, 0, 170);
inline const QColor backgroundColorLight(255, 255, 255, 170);

// Timing
inline constexpr int menuPressTimeMS = 380; // press-and-hold before move mode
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
inline constexpr double smallMenuIconInsetPercentage = 0.5;
inline constexpr double smallMenuIconSizePercentage = 0.18;
inline constexpr double smallMenuTextInsetPercentage = 0.5;
inline constexpr double smallMenuTextSizePercentage = 0.33;
inline constexpr double largeMenuIconInsetPercentage = 0.32;
inline constexpr double largeMenuIconSizePercentage = 0.13;
inline constexpr double largeMenuTextInsetPercentage = 0.667;
inline constexpr double largeMenuTextSizePercentage = 0.33;
inline constexpr double innerMenuIconInsetPercentage = 0.58;
inline constexpr double innerMenuIconSizePercentage = 0.13;
inline constexpr double innerMenuTextInsetPercentage = 0.65;
inline constexpr double innerMenuTextSizePercentage = 0.25;
inline constexpr double outerMenuIconInsetPercentage = 0.5;
inline constexpr double outerMenuIconSizePercentage = 0.13;
inline constexpr double outerMenuTextInsetPercentage = 0.5;
inline constexpr double outerMenuTextSizePercentage = 0.28;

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
// Desktop icons
inline constexpr double desktopIconLineWidthFactor = 0.0390625;
inline constexpr double desktopIconCircleDiameterFactor = 0.1171875;
inline constexpr double desktopIconCirclePaddingDiameterFactor = 0.171875;
inline constexpr double desktopIconLabelPaddingFactor = 0.0625;
inline constexpr double desktopIconLabelOutlineWidthFactor = 1.0 / 48.0;
inline constexpr double desktopIconLabelOutlineMinimumWidth = 2.0;
inline const QColor desktopIconCircleColor(229, 37, 23, 255);

inline const QColor textOutlineColor(0, 0, 0, 0);
inline constexpr double textOutlineSize = 2.0;
inline const QColor noActionColor(135, 84, 84, 255);
inline const QColor invalidItemColor(135, 84, 84, 255);
inline const QColor centerButtonColor(142, 138, 138, alpha);
inline const QColor centerButtonSelectedColor(184, 179, 179, alpha);

// Editors: the rows of a macro's action list (nested macros tinted apart),
// UI-element attributes and identifiers that match nothing.
inline const QColor actionListRegularColorA(237, 243, 254, 255);
inline const QColor actionListRegularColorB(242, 246, 252, 255);
inline const QColor actionListMacroActionColorA(219, 217, 255, 255);
inline const QColor actionListMacroActionColorB(228, 226, 255, 255);
inline const QColor degenerateUIElementColor(192, 0, 0, 255);
inline const QColor regularAttributeColor(255, 255, 255, 255);
inline const QColor definingAttributeColor(172, 172, 255, 255);
inline constexpr int hotkeyTableCellLeftPadding = 4;
inline constexpr int hotkeyTableCellTopPadding = 1;
inline constexpr int hotkeyTableCellRightPadding = 4;
inline constexpr int hotkeyTableCellBottomPadding = 1;
inline constexpr int uiElementPickerMinimumWidthWithLabelShowing = 256;
inline constexpr int uiElementPickerMinimumHeight = 24;

// Fonts, made at their first request (the application object must exist)
// and kept until the program ends; until then the stored fonts are default
// fonts.
extern QFont _menuWindowFont;
extern QFont _desktopIconLabelFont;
extern QFont _numberFont;
extern bool _fontsInitialized;
void _ensureFontsInitialized();
const QFont &menuWindowFont();       // labels of menu buttons
const QFont &desktopIconLabelFont(); // labels of desktop icons
const QFont &numberFont();           // button numbers in the menu editor's preview

// The library browser's icons, made at their first request.
const QIcon &macroFolderIcon();
const QIcon &macroIcon();

} // namespace UIConstants
