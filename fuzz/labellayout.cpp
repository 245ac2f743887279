#include "fuzzsupport.h"
#include "fuzztargets.h"

#include "nwmenu.h"
#include "nwmenuitem.h"
#include "qradialmenuwidget.h"
#include "qrectangularmenuwidget.h"

#include <QImage>
#include <QScopedPointer>

// The first byte picks the menu: a radial one of one or two rings and 2 to
// 9 buttons per ring, or a grid of 1 to 4 columns; the rest is the label, in
// UTF-8, that every button shows while the menu paints once.
int fuzzLabelLayout(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t pick = data[0];
    const QString label = QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    NWMenu menu;
    QScopedPointer<QMenuWidget> widget;
    if (pick & 0x80) {
        menu.setMenuShape(NWMenu::RectangularShape);
        menu.setRows(2);
        menu.setColumns(1 + (pick & 3));
        menu.setWidth(360);
        menu.setHeight(160);
        widget.reset(new QRectangularMenuWidget(&menu, nullptr));
        widget->resize(360, 160);
    } else {
        menu.setButtonsPerRing(2 + (pick & 7));
        menu.setNumberOfRings(1 + ((pick >> 3) & 1));
        menu.setDiameter(300);
        widget.reset(new QRadialMenuWidget(&menu, nullptr));
        widget->resize(300, 300);
    }
    const NWMenuItemVector buttons = menu.menuItems();
    for (int i = 0; i < buttons.size(); ++i) {
        buttons.at(i)->setLabel(label);
        buttons.at(i)->setTextAlignment((pick >> 4) & 3);
    }
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image);
    return 0;
}
