#pragma once

#include "qmenuwidget.h"

#include "renderabletext.h"

#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QVector>

#include <memory>

class NWMenuItem;

// Draws and hit-tests grid menus (shape 9): rows x columns of rectangular
// buttons, index = row x columns + column, separated by thin gaps through
// which a feathered background in the divider colour shows. Besides what it
// reads from the menu and the base class it keeps only each button's laid-out
// contents, made again when anything they were laid out from changes.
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

    void invalidatePaintCache() override;
    // How many times a button's contents were laid out: a button is laid out
    // again only when its label, font, size, alignment, icon or arrow
    // changed, not when it moved.
    quint64 buttonLayoutsMade() const { return lastLayoutSerial; }

protected:
    void paintMenu(QPainter &painter) override;
    bool keepsSurface() const override { return true; }
    QRegion buttonRegion(int index) override;
    QRegion changedRegion(bool everything) override;
    void drawGradientBackground(QPainter &painter);
    void drawButton(QPainter &painter, int index);
    void drawIcon(QPainter &painter, NWMenuItem *item, const QRectF &rect);
    void drawButtonNumber(QPainter &painter, const QRectF &rect, int index);
    void drawSubmenuArrow(QPainter &painter, const QRectF &rect, const QColor &ink);
    void clearDisabledButtonBackground(QPainter &painter, int index, const QRectF &rect);
    void drawBackgroundImage(QPainter &painter, NWMenuItem *item, const QRect &rect, bool pressed);

private:
    // A button's icon square and label as laid out for the inputs kept with
    // them, relative to the button's top-left corner.
    struct ButtonLayout
    {
        // What the layout was made from.
        QSizeF size;
        QString label;
        QFont font;
        double scale = 0;
        Qt::Alignment alignment;
        bool arrow = false;
        bool icon = false;
        bool labelNextToIcon = false;
        // The layout; serial 0 is no layout.
        quint64 serial = 0;
        QRectF iconRect;
        RenderableText text;

        bool sameInputs(const ButtonLayout &other) const;
    };

    // Everything a button's pixels depend on, with the part of the widget
    // they cover.
    struct ButtonAppearance
    {
        QRectF rect;
        quint64 layout = 0;
        QColor fill;
        QColor ink;
        bool arrow = false;
        qint64 backgroundImage = 0;
        qint64 icon = 0;
        int disabledNeighbours = 0;
        bool exists = false;
        bool enabled = false;
        bool highlighted = false;
        QRect bounds;

        bool looksLike(const ButtonAppearance &other) const;
    };

    // What the whole grid depends on besides its buttons.
    struct GridState
    {
        QRectF menuRect;
        QColor divider;
        int rows = 0;
        int columns = 0;
        int buttons = 0;

        bool operator==(const GridState &other) const;
    };

    void layOutButton(ButtonLayout &layout, TextMeasurements &shared) const;
    const ButtonLayout &buttonLayout(int index, const NWMenuItem *item, const QRectF &rect, bool arrow);
    // The layout of the button's last paint, or null.
    const ButtonLayout *keptLayout(int index) const;
    ButtonAppearance buttonAppearance(int index);
    QRect paintedBounds(const QRectF &rect, const ButtonLayout *layout) const;
    QRect band(const QRect &bounds) const;
    QPixmap backgroundPixmap(NWMenuItem *item, const QRect &rect, bool pressed) const;
    static QPixmap iconPixmap(NWMenuItem *item, const QRectF &rect);

    int rows() const;
    int columns() const;
    bool buttonExistsAndIsDisabled(int index) const;
    enum Neighbour { RightNeighbour = 1, NeighbourBelow = 2, NeighbourBelowRight = 4 };
    // The disabled ones among the buttons right, below and below right.
    int disabledNeighbours(int index) const;

    QVector<ButtonLayout> layouts;
    quint64 lastLayoutSerial = 0;
    // Shared by the layouts of one bringing up to date of the surface.
    std::unique_ptr<TextMeasurements> measurements;
    // The labels drawn by one paint.
    ShapedTexts *paintTexts = nullptr;
    // What the kept surface shows.
    QVector<ButtonAppearance> surfaceButtons;
    GridState surfaceGrid;
    // From changedRegion to the end of the paint that follows it: the
    // appearance and layout recorded for each button are what it draws.
    bool surfaceButtonsCurrent = false;
};
