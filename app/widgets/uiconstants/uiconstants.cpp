/*
 * Builds the shared fonts and icons at first use and hands out references to them. The font
 * getters pass one guard, so the first request for any font sets all three.
 */
#include "uiconstants.h"

namespace UIConstants {

QFont _menuWindowFont;
QFont _desktopIconLabelFont;
QFont _numberFont;
bool _fontsInitialized = false;

void _ensureFontsInitialized()
{
    if (_fontsInitialized)
        return;
    _menuWindowFont = QFont(QStringLiteral("Arial"), 12, QFont::Bold);
    _desktopIconLabelFont = QFont(QStringLiteral("Arial"), 16, QFont::Bold);
    _numberFont = QFont(QStringLiteral("Arial"), 30, QFont::Bold);
    _fontsInitialized = true;
}

const QFont &menuWindowFont()
{
    _ensureFontsInitialized();
    return _menuWindowFont;
}

const QFont &desktopIconLabelFont()
{
    _ensureFontsInitialized();
    return _desktopIconLabelFont;
}

const QFont &numberFont()
{
    _ensureFontsInitialized();
    return _numberFont;
}

const QIcon &macroFolderIcon()
{
    // The initializer runs once, at the first call, and calls initializeIconResources() before the
    // ":/" path is given to QIcon.
    static const QIcon icon = [] {
        initializeIconResources();
        return QIcon(QStringLiteral(":/icons/osx/icon/macrofolder.png"));
    }();
    return icon;
}

const QIcon &macroIcon()
{
    static const QIcon icon = [] {
        initializeIconResources();
        return QIcon(QStringLiteral(":/icons/osx/icon/macro.png"));
    }();
    return icon;
}

} // namespace UIConstants
