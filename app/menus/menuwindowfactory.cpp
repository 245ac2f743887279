/*
 * Picks the window class by the menu's shape: rectangular menus get the rectangular window, other
 * shapes and a null menu the radial one.
 */
#include "menuwindowfactory.h"

#include "nwmenu.h"
#include "qradialmenuwindow.h"
#include "qrectangularmenuwindow.h"

void installMenuWindowFactory()
{
    QMenuWindow::setFactory([](NWMenu *menu) -> QMenuWindow * {
        if (menu && menu->menuShape() == NWMenu::RectangularShape)
            return new QRectangularMenuWindow(menu);
        return new QRadialMenuWindow(menu);
    });
}
