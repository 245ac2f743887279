#pragma once

#include "qmenuwidget.h"

#include <QRectF>

class NWMenuItem;
class RenderableText;

// Draws and hit-tests grid menus (shape 9): rows x columns of rectangular
// buttons, index = row x columns + column, separated by thin gaps through
// which a feathered background in the divider colour shows. It keeps no
// state of its own.
class QRectangularMenuWidget : public QMenuWidget
{
    Q_OBJECT
public:
    explicit QRectangularMenuWidget(QWidget *parent = nullptr);
    QRectangularMenuWidget(NWMenu *menu, QWidget *parent);

    int buttonIndexAtPoint(const QPoint &point) const override;
    void updateMenuWidgetSize() override;
    bool usesPrimaryColorForButtonIndex(int index) const override;

    QRectF menuRect() const;
    QRectF buttonRect(int index) const;
    // The part of a button's rectangle that holds its icon and label.
    QRectF calculateButtonContentArea(const QRectF &rect, bool withSubmenuArrow, const QFont &font) const;
    void calculateVerticallyArrangedLabelAndIconGeometry(QRectF &iconRect, RenderableText &text, const QRectF &area,
                                                         const QFont &font, const QString &label,
                                                         Qt::Alignment alignment) const;
    void calculateHorizontallyArrangedLabelAndIconGeometry(QRectF &iconRect, RenderableText &text,
                                                           const QRectF &area, const QFont &font,
                                                           const QString &label, Qt::Alignment alignment) const;
    static Qt::Alignment labelTextAlignment(const NWMenuItem *item);

protected:
    void paintMenu(QPainter &painter) override;
    void drawGradientBackground(QPainter &painter);
    void drawButton(QPainter &painter, int index);
    void drawLabel(QPainter &painter, const NWMenuItem *item, const QRectF &area, const QColor &ink);
    void drawLabelAndIcon(QPainter &painter, NWMenuItem *item, const QRectF &area, bool horizontal,
                          const QColor &ink);
    void drawIcon(QPainter &painter, NWMenuItem *item, const QRectF &rect);
    void drawButtonNumber(QPainter &painter, const QRectF &rect, int index);
    void drawSubmenuArrow(QPainter &painter, const QRectF &rect, const QColor &ink);
    void clearDisabledButtonBackground(QPainter &painter, int index, const QRectF &rect);
    void drawBackgroundImage(QPainter &painter, NWMenuItem *item, const QRect &rect, bool pressed);

private:
    int rows() const;
    int columns() const;
    QFont scaledFont(const NWMenuItem *item) const;
    bool buttonExistsAndIsDisabled(int index) const;
};
