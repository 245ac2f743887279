#pragma once

#include "qmenuwidget.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QStringList>

class NWMenuItem;

// Draws and hit-tests the radial shapes 0 to 8: a full ring, four half rings
// and four quarter rings, each of one or two rings of buttons around a
// circular centre button. Angles are degrees, counter-clockwise positive, 0
// pointing right; buttons follow each other clockwise on screen. Geometry is
// computed on demand from the widget's size and the menu; only the label
// layouts are kept between paints.
class QRadialMenuWidget : public QMenuWidget
{
    Q_OBJECT
public:
    // One button's geometry, from which it is drawn.
    struct ButtonGeometry
    {
        double startAngle = 0;
        double endAngle = 0;
        QRectF iconRect;       // square in which the icon is centred
        QRectF numberRect;     // 50 x 50 square of the preview's button number
        double outerRadius = 0; // scaled outer radius of the button's ring
        bool compact = false;  // no room for both icon and label
        double centerAngle = 0;
        QFont font;
        double scale = 1;      // mean of the horizontal and vertical scale
        QPointF center;        // centre of the menu rectangle
        QPointF textCenter;    // relative to the centre, unscaled
        double textInnerRadius = 0;
        double textOuterRadius = 0;
        bool showSubmenuIndicator = false;
    };

    // A button's laid-out label: one rectangle (unscaled, relative to the
    // menu centre) and one text per line.
    struct ButtonTextGeometry
    {
        QList<QRectF> lineRects;
        QStringList lines;
        ButtonGeometry geometry;
        QString text;
    };

    explicit QRadialMenuWidget(QWidget *parent = nullptr);
    QRadialMenuWidget(NWMenu *menu, QWidget *parent);

    int buttonIndexAtPoint(const QPoint &point) const override;
    void updateMenuWidgetSize() override;
    QRect visibleRect() const override;
    bool usesPrimaryColorForButtonIndex(int index) const override;

    QRectF menuRect() const;
    QRectF innerMenuRect() const;
    double radialMenuRadius() const;
    double radialMenuInnerRadius() const;
    double unscaledRadialMenuRadius() const;
    double unscaledRadialMenuInnerRadius() const;
    double buttonSpanInDegrees() const;
    double buttonStartAngle() const;
    double centerOfButtonAngle(int index) const;
    QColor getCenterButtonColor(bool selected) const;
    void calculateButtonGeometry(ButtonGeometry &geometry, int index) const;

    // Lays the text out in the button's label area at the menu's stored size.
    static void calculateButtonTextGeometry(ButtonTextGeometry &result, const ButtonGeometry &geometry,
                                            const QString &text);
    // Whether two geometries give the same label layout.
    static bool buttonGeometryProducesSameText(const ButtonGeometry &a, const ButtonGeometry &b);
    const QMap<int, ButtonTextGeometry> &textGeometryCache() const { return textGeometries; }
    void invalidatePaintCache() override;

    // The menu's diameter limited to what a radial menu may have; files may
    // hold anything.
    static int boundedDiameter(const NWMenu *menu);

protected:
    void paintMenu(QPainter &painter) override;
    void drawButtonContents(QPainter &painter, int index);
    void drawButtonSubmenuArrow(QPainter &painter, const ButtonGeometry &geometry, const QColor &color);
    void drawButtonIcon(QPainter &painter, NWMenuItem *button, const ButtonGeometry &geometry);
    void drawButtonLabel(QPainter &painter, int index, const ButtonGeometry &geometry, const QColor &color);

private:
    void initialize();
    int buttonsPerRing() const;
    bool hasTwoRings() const;
    bool buttonEnabled(int index) const;
    void drawCenterIcons(QPainter &painter, const QPointF &center, double moveFade);
    void drawHighlight(QPainter &painter);

    QMap<int, ButtonTextGeometry> textGeometries;
};
