#pragma once

#include <QColor>

// Colours shared by the model's defaults and the editors.
namespace UIConstants {
inline const QColor defaultMenuColor(84, 80, 80, 236);
inline const QColor defaultDividerColor(255, 255, 255, 236);
inline const QColor textColorLight(240, 240, 240, 255);
} // namespace UIConstants
