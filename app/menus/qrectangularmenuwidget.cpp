/*
 * Lays out, hit-tests and paints a menu as a grid of equal cells, and works out which parts of it
 * need painting again. changedRegion records how the buttons look now, compares that with the
 * previous record and returns the rows that differ; the paintMenu that follows reuses the record
 * once and then marks it stale. Label and icon layouts are kept per button, relative to the
 * button's corner, and numbered, so that comparing two looks takes one number instead of the text.
 * Code that changes what a button paints must also change a field of its recorded appearance, or
 * the button is not repainted.
 */
#include "qrectangularmenuwidget.h"

#include "geometryhelpers.h"
#include "nwmenu.h"
#include "nwmenuitem.h"
#include "nwmenuitemimage.h"
#include "renderabletext.h"
#include "uiconstants.h"

#include <QDebug>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The space between neighbouring cells, where the gradient background shows through as a divider.
constexpr double gap = UIConstants::menuItemDividerWidth;

QRect roundedRect(const QRectF &r)
{
    // Position and size are rounded separately, so equal cells get equal pixel sizes wherever they
    // stand. An x of 10.4 with a width of 20.3 gives 10 and 20, while rounding the two edges would
    // give 10 to 31, a width of 21.
    return QRect(qRound(r.x()), qRound(r.y()), qRound(r.width()), qRound(r.height()));
}

QColor withAlphaScaled(const QColor &color, double factor)
{
    QColor result = color;
    result.setAlpha(int(color.alpha() * factor));
    return result;
}

// One of the four feathered edges of the background.
void drawFeatheredEdge(QPainter &painter, const QGradient &gradient, const QPolygonF &shape)
{
    painter.setBrush(gradient);
    // The outline uses the same gradient as the fill and widens the shape by half a pixel, so
    // neighbouring edges overlap along their shared diagonals.
    painter.setPen(QPen(QBrush(gradient), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawConvexPolygon(shape);
}

} // namespace

QRectangularMenuWidget::QRectangularMenuWidget(QWidget *parent)
    : QMenuWidget(parent)
{
}

QRectangularMenuWidget::QRectangularMenuWidget(NWMenu *menu, QWidget *parent)
    : QMenuWidget(menu, parent)
{
}

int QRectangularMenuWidget::rows() const
{
    // At least one row and one column are reported, even for an empty menu, because the cell
    // calculations divide by both.
    return menuData() ? std::max(1, menuData()->rows()) : 1;
}

int QRectangularMenuWidget::columns() const
{
    return menuData() ? std::max(1, menuData()->columns()) : 1;
}

QRectF QRectangularMenuWidget::menuRect() const
{
    const NWMenu *menu = menuData();
    if (drawStyle() == WindowDrawStyle || !menu)
        return QRectF(0, 0, width(), height());
    // Outside the window style the menu keeps its own size and is centred in the widget. The
    // integer division keeps the centre on whole pixels: a width of 300 gives 149, as does 299.
    return rectCenteredAt(QPointF((width() - 1) / 2, (height() - 1) / 2), menu->width(), menu->height());
}

void QRectangularMenuWidget::updateMenuWidgetSize()
{
    const NWMenu *menu = menuData();
    if (!menu || drawStyle() != PreviewDrawStyle)
        return;
    setMinimumSize(menu->width(), menu->height());
}

QRectF QRectangularMenuWidget::buttonRect(int index) const
{
    const QRectF m = menuRect();
    const int cols = columns();
    const int row = index / cols;
    const int column = index % cols;
    // The gaps are taken off before the width is shared out. With a gap of 2, three columns in a
    // width of 304 get (304 - 4) / 3 = 100 each and start at 0, 102 and 204.
    const double cellWidth = (m.width() - (cols - 1) * gap) / cols;
    const double cellHeight = (m.height() - (rows() - 1) * gap) / rows();
    return QRectF(m.x() + column * (cellWidth + gap), m.y() + row * (cellHeight + gap), cellWidth, cellHeight);
}

int QRectangularMenuWidget::buttonIndexAtPoint(const QPoint &point) const
{
    const NWMenu *menu = menuData();
    const QRectF m = menuRect();
    if (!menu || !m.contains(QPointF(point)))
        return noButton;
    // Each cell owns half of each gap next to it.
    const int cols = columns();
    // Adding one gap to the width makes cell plus gap the unit. In the same menu 304 + 2 = 306
    // holds three units of 102: x = 100 gives 101 / 102 and stays in column 0, while x = 101 gives
    // exactly 1 and falls in column 1. The clamp keeps points on the outer edge in the last
    // column.
    const int column = int(clamp((point.x() + gap / 2 - m.x()) / (m.width() + gap) * cols, 0, cols - 1));
    const int row = int(clamp((point.y() + gap / 2 - m.y()) / (m.height() + gap) * rows(), 0, rows() - 1));
    const int index = row * cols + column;
    // The grid can have more cells than the menu has buttons; the spare cells count as no button.
    return index < 0 || index >= menu->buttonCount() ? noButton : index;
}

bool QRectangularMenuWidget::usesPrimaryColorForButtonIndex(int index) const
{
    return (index / columns()) % 2 == 0;
}

Qt::Alignment QRectangularMenuWidget::labelTextAlignment(const NWMenuItem *item)
{
    switch (item ? item->textAlignment() : 1) {
    case 0:
        return Qt::AlignLeft;
    case 2:
        return Qt::AlignRight;
    case 3:
        return Qt::AlignJustify;
    default:
        return Qt::AlignHCenter;
    }
}

QRectF QRectangularMenuWidget::calculateButtonContentArea(const QRectF &r, bool withSubmenuArrow,
                                                          const QFont &font) const
{
    using namespace UIConstants;
    // Two lines of text should fit if possible, so the margins give way first. In a button 40 high
    // with lines of 16, two lines need 33: a margin of 5 leaves 30, so it shrinks to 3.5, unless
    // the minimum margin is larger.
    const int twoLines = 2 * QFontMetrics(font).height() + 1;
    double vertical = clamp(verticalMarginFactor * r.height(), minVerticalMargin, maxVerticalMargin);
    if (twoLines > r.height() - 2 * vertical)
        vertical = std::max(minVerticalMargin, (r.height() - twoLines) / 2);
    // With an arrow, room for it on both sides keeps the content centred.
    const double horizontal = withSubmenuArrow ? submenuArrowRectWidth + 2 * submenuArrowRectMargin : horizontalMargin;
    return QRectF(r.x() + horizontal, r.y() + vertical, r.width() - 2 * horizontal, r.height() - 2 * vertical);
}

// ---- Painting ----

void QRectangularMenuWidget::paintMenu(QPainter &painter)
{
    if (!menuData())
        return;
    drawGradientBackground(painter);
    ShapedTexts texts;
    // drawButton draws its labels through this pointer while the loop runs. It refers to a local
    // object, so it must be null again before the method returns.
    paintTexts = &texts;
    const bool everything = paintsEverything();
    for (int index = 0; index < rows() * columns(); ++index) {
        // The bounds come from the kept layout, if there is one, so a button that is not exposed
        // costs no text measuring.
        if (!everything && !isExposed(paintedBounds(buttonRect(index), keptLayout(index))))
            continue;
        drawButton(painter, index);
    }
    paintTexts = nullptr;
    // The record holds for one paint. Items may change before the next, which then works out
    // colours and layouts itself unless changedRegion has run again.
    surfaceButtonsCurrent = false;
    const double moveFade = getMoveModeFade();
    if (moveFade > 0) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(easeOut(moveFade, 2.5) * 0.5);
        painter.fillRect(QRectF(0, 0, width(), height()), UIConstants::moveModeOverlayColor);
        painter.setOpacity(1);
    }
}

void QRectangularMenuWidget::drawGradientBackground(QPainter &painter)
{
    const QRectF m = menuRect();
    const double x = m.x(), y = m.y(), w = m.width(), h = m.height();
    // Half the shorter side lets the four shapes meet in the middle and cover the whole menu. At
    // 400 by 200, e is 100: the top and bottom are trapezoids whose inner edges run from 100 to
    // 300, and the left and right shrink to triangles. The last colour stop lies at 0.15, so the
    // divider colour is reached 15 pixels inside the edge and continues from there.
    const double e = std::min(w, h) / 2;
    const QColor divider = menuData()->dividerColor();
    const auto gradient = [&](QPointF from, QPointF to) {
        QLinearGradient g(from, to);
        g.setColorAt(0, Qt::transparent);
        g.setColorAt(0.0375, withAlphaScaled(divider, 0.5));
        g.setColorAt(0.075, withAlphaScaled(divider, 0.75));
        g.setColorAt(0.1125, withAlphaScaled(divider, 0.85));
        g.setColorAt(0.15, divider);
        return g;
    };
    drawFeatheredEdge(painter, gradient({x, y}, {x + 0.01, y + e}),
                      QPolygonF({{x, y}, {x + w, y}, {x + w - e, y + e}, {x + e, y + e}}));
    drawFeatheredEdge(painter, gradient({x, y + h}, {x + 0.01, y + h - e}),
                      QPolygonF({{x, y + h}, {x + w, y + h}, {x + w - e, y + h - e}, {x + e, y + h - e}}));
    drawFeatheredEdge(painter, gradient({x, y}, {x + e, y}),
                      QPolygonF({{x, y}, {x, y + h}, {x + e, y + h - e}, {x + e, y + e}}));
    drawFeatheredEdge(painter, gradient({x + w, y}, {x + w - e, y}),
                      QPolygonF({{x + w, y}, {x + w, y + h}, {x + w - e, y + h - e}, {x + w - e, y + e}}));
}

void QRectangularMenuWidget::drawButton(QPainter &painter, int index)
{
    NWMenuItem *item = menuItem(index);
    if (!item) {
        qWarning() << "Error: tried to draw non-existent button" << index << "of menu" << menuData()->menuName();
        return;
    }
    // The fill replaces the background instead of blending with it, so a translucent button colour
    // does not pick up the divider colour beneath. The image, icon and text drawn afterwards need
    // normal blending again.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QRectF r = buttonRect(index);
    const bool selected = index == selectedButtonIndex();
    if (item->isEnabled()) {
        // What the surface's update recorded of the button moments ago, or
        // the same worked out anew.
        const ButtonAppearance *recorded =
            surfaceButtonsCurrent && index < surfaceButtons.size() && surfaceButtons.at(index).enabled
                ? &surfaceButtons.at(index)
                : nullptr;
        const bool arrow = recorded ? recorded->arrow : item->shouldShowSubmenuIndicator();
        const QColor fill = recorded ? recorded->fill : getButtonColor(index, selected, arrow);
        painter.fillRect(r, fill);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // A recorded button has been through buttonLayout already, so its entry in layouts can be
        // read directly. The reference points into that container: nothing may resize or clear it
        // before the drawing below is done.
        const ButtonLayout &layout = recorded ? layouts.at(index) : buttonLayout(index, item, r, arrow);
        const QColor ink = recorded ? recorded->ink : getButtonTextColor(index, fill);
        drawBackgroundImage(painter, item, roundedRect(r), selected);
        if (layout.icon)
            drawIcon(painter, item, layout.iconRect.translated(r.topLeft()));
        if (!layout.text.pieces.isEmpty() && paintTexts)
            paintTexts->draw(painter, layout.text, ink, r.topLeft());
        else if (!layout.text.pieces.isEmpty())
            drawRenderableText(painter, layout.text, ink, r.topLeft());
        if (layout.arrow)
            drawSubmenuArrow(painter, r, ink);
    } else {
        clearDisabledButtonBackground(painter, index, r);
    }
    // The disabled branch leaves the painter in source mode, so blending is restored here for the
    // highlight and the number.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (index == highlightedButtonIndex()) {
        painter.setPen(QPen(UIConstants::highlightedButtonColor, 5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
    }
    if (numbersVisible())
        drawButtonNumber(painter, r, index);
}

bool QRectangularMenuWidget::ButtonLayout::sameInputs(const ButtonLayout &inputs) const
{
    // Width and height are compared one by one because the == of QSizeF tolerates small
    // differences. The results and the serial are not inputs and stay out of the comparison.
    return size.width() == inputs.size.width() && size.height() == inputs.size.height() && label == inputs.label
           && font == inputs.font && scale == inputs.scale && alignment == inputs.alignment && arrow == inputs.arrow
           && icon == inputs.icon && labelNextToIcon == inputs.labelNextToIcon;
}

// Laying labels out measures lines: it runs only when a button's size, label,
// font, scale, alignment, arrow or icon changed. A button that only moved, as
// all do when the preview is resized, keeps its layout.
const QRectangularMenuWidget::ButtonLayout &QRectangularMenuWidget::buttonLayout(int index, const NWMenuItem *item,
                                                                                 const QRectF &rect, bool arrow)
{
    ButtonLayout inputs;
    inputs.size = rect.size();
    inputs.label = item->labelText();
    inputs.font = getButtonFont(item);
    inputs.scale = scale().x();
    inputs.alignment = labelTextAlignment(item);
    inputs.arrow = arrow;
    inputs.icon = item->hasIcon();
    inputs.labelNextToIcon = item->labelNextToIcon();
    // The index must be below the button count, as the container gets one entry per button.
    if (layouts.size() != menuData()->buttonCount())
        layouts.resize(menuData()->buttonCount());
    ButtonLayout &layout = layouts[index];
    // Serial 0 marks an entry that was never laid out. Assigning the inputs also discards the old
    // icon rectangle and text, so the layout starts from a clean entry.
    if (layout.serial == 0 || !layout.sameInputs(inputs)) {
        layout = inputs;
        // During changedRegion the buttons share one set of measurements; a layout made at another
        // time uses its own for this call.
        if (measurements) {
            layOutButton(layout, *measurements);
        } else {
            TextMeasurements own;
            layOutButton(layout, own);
        }
        // The counter runs on across the buttons and is not reset with the cache, so a new layout
        // does not match the number in an older appearance.
        layout.serial = ++lastLayoutSerial;
    }
    return layout;
}

const QRectangularMenuWidget::ButtonLayout *QRectangularMenuWidget::keptLayout(int index) const
{
    return index < layouts.size() && layouts.at(index).serial != 0 ? &layouts.at(index) : nullptr;
}

// The label alone fills the content area; with an icon it stands beside or
// below it; an icon alone takes the largest square of the area, centred on
// the button.
void QRectangularMenuWidget::layOutButton(ButtonLayout &layout, TextMeasurements &shared) const
{
    // The layout is made for a button at the origin, which is why a button that merely moved can
    // keep it. Painting and paintedBounds add the button's corner.
    const QRectF rect(QPointF(0, 0), layout.size);
    const QRectF area = calculateButtonContentArea(rect, layout.arrow, layout.font);
    QFont font = layout.font;
    font.setPointSizeF(font.pointSizeF() * layout.scale);
    if (layout.icon && !layout.label.isEmpty()) {
        if (layout.labelNextToIcon)
            calculateHorizontallyArrangedLabelAndIconGeometry(layout.iconRect, layout.text, area, font, layout.label,
                                                              layout.alignment);
        else
            calculateVerticallyArrangedLabelAndIconGeometry(layout.iconRect, layout.text, area, font, layout.label,
                                                            layout.alignment);
    } else if (layout.icon) {
        const double side = std::min(area.width(), area.height());
        layout.iconRect = rectCenteredAt(rect.center(), side, side);
    } else if (!layout.label.isEmpty()) {
        formatAndElideTextToFit(layout.text, area, font, layout.alignment | Qt::AlignVCenter, layout.label, true,
                                shared);
    }
}

// A button paints inside its rectangle, its icon square and its label, and
// up to half the highlight's width and the seams of a disabled button beyond
// them; numbers reach beyond their buttons.
QRect QRectangularMenuWidget::paintedBounds(const QRectF &rect, const ButtonLayout *layout) const
{
    // The whole widget is returned for visible numbers, since drawButtonNumber centres a square on
    // the button that can be larger than the button itself.
    if (numbersVisible())
        return this->rect();
    // The highlight's pen is 5 wide and reaches 2.5 outside the rectangle; the cleared seam of a
    // disabled button reaches the gap plus 1 pixel. The margin has to stay above both, or remains
    // of them survive a partial repaint.
    constexpr double margin = 6;
    QRectF bounds = rect;
    // A button without an icon has a null rectangle here. It stays null when moved, and joining it
    // to the bounds adds nothing.
    if (layout)
        bounds = bounds | layout->iconRect.translated(rect.topLeft()) | layout->text.bounds.translated(rect.topLeft());
    return bounds.adjusted(-margin, -margin, margin, margin).toAlignedRect();
}

// The feathered background's gradients are computed along each row from
// where its painted part begins: repainting whole rows gives the same pixels
// as painting everything.
QRect QRectangularMenuWidget::band(const QRect &bounds) const
{
    return bounds.isEmpty() ? QRect() : QRect(0, bounds.y(), width(), bounds.height());
}

QRectangularMenuWidget::ButtonAppearance QRectangularMenuWidget::buttonAppearance(int index)
{
    ButtonAppearance appearance;
    NWMenuItem *item = menuItem(index);
    appearance.rect = buttonRect(index);
    appearance.exists = item;
    appearance.enabled = item && item->isEnabled();
    appearance.highlighted = index == highlightedButtonIndex();
    if (!appearance.enabled) {
        // A disabled button also clears the seams towards its disabled neighbours. Recording them
        // makes this button count as changed when a neighbour is switched on or off, though
        // nothing about the button itself differs.
        appearance.disabledNeighbours = item ? disabledNeighbours(index) : 0;
        appearance.bounds = paintedBounds(appearance.rect, nullptr);
        return appearance;
    }
    const bool selected = index == selectedButtonIndex();
    const bool arrow = item->shouldShowSubmenuIndicator();
    appearance.arrow = arrow;
    appearance.fill = getButtonColor(index, selected, arrow);
    appearance.ink = getButtonTextColor(index, appearance.fill);
    const ButtonLayout &layout = buttonLayout(index, item, appearance.rect, arrow);
    appearance.layout = layout.serial;
    // The pixmaps are requested with the same sizes that drawing uses. A cache key stands for a
    // pixmap's contents, so a new image is noticed without comparing pixels.
    appearance.backgroundImage = backgroundPixmap(item, roundedRect(appearance.rect), selected).cacheKey();
    if (layout.icon)
        appearance.icon = iconPixmap(item, layout.iconRect).cacheKey();
    appearance.bounds = paintedBounds(appearance.rect, &layout);
    return appearance;
}

bool QRectangularMenuWidget::ButtonAppearance::looksLike(const ButtonAppearance &other) const
{
    return rect == other.rect && layout == other.layout && fill == other.fill && ink == other.ink
           && arrow == other.arrow && backgroundImage == other.backgroundImage && icon == other.icon
           && disabledNeighbours == other.disabledNeighbours && exists == other.exists && enabled == other.enabled
           && highlighted == other.highlighted;
}

bool QRectangularMenuWidget::GridState::operator==(const GridState &other) const
{
    return menuRect == other.menuRect && divider == other.divider && rows == other.rows && columns == other.columns
           && buttons == other.buttons;
}

QRegion QRectangularMenuWidget::changedRegion(bool everything)
{
    // Past this many changed buttons the whole surface is painted again.
    constexpr int maximumChanges = 64;
    const NWMenu *menu = menuData();
    if (!menu) {
        surfaceButtons.clear();
        return rect();
    }
    const GridState grid{menuRect(), menu->dividerColor(), rows(), columns(), menu->buttonCount()};
    const int count = std::min(rows() * columns(), menu->buttonCount());
    // The old grid is compared before it is overwritten below. After a change of grid or count,
    // the kept entries may belong to other positions, so comparing them would say nothing and the
    // whole surface is returned.
    everything = everything || !(grid == surfaceGrid) || surfaceButtons.size() != count;
    // The labels laid out here share their measurements.
    measurements = std::make_unique<TextMeasurements>();
    surfaceGrid = grid;
    surfaceButtons.resize(count);
    QRegion changed;
    int changes = 0;
    for (int index = 0; index < count; ++index) {
        const ButtonAppearance appearance = buttonAppearance(index);
        ButtonAppearance &kept = surfaceButtons[index];
        // Both the old and the new bounds are added, so that a label that became shorter is also
        // erased where it used to reach. From the 65th change on no more bands are collected, but
        // the loop runs on, because the record must be complete for the next paint and the next
        // comparison.
        if (!everything && !appearance.looksLike(kept) && ++changes <= maximumChanges) {
            changed += band(kept.bounds);
            changed += band(appearance.bounds);
        }
        kept = appearance;
    }
    measurements.reset();
    surfaceButtonsCurrent = true;
    return everything || changes > maximumChanges ? QRegion(rect()) : changed;
}

QRegion QRectangularMenuWidget::buttonRegion(int index)
{
    const NWMenuItem *item = menuItem(index);
    if (!item || index >= rows() * columns())
        return QRegion();
    const QRectF r = buttonRect(index);
    // For an enabled button this lays the label out if its inputs changed, so the region fits the
    // present text. Disabled buttons paint no label or icon and need no layout.
    return band(paintedBounds(r, item->isEnabled() ? &buttonLayout(index, item, r, item->shouldShowSubmenuIndicator())
                                                   : nullptr));
}

void QRectangularMenuWidget::invalidatePaintCache()
{
    // Without layouts the labels are measured anew. Without recorded buttons the next
    // changedRegion finds a different count and returns the whole surface for a menu that has
    // buttons.
    layouts.clear();
    surfaceButtons.clear();
    surfaceButtonsCurrent = false;
    QMenuWidget::invalidatePaintCache();
}

void QRectangularMenuWidget::calculateHorizontallyArrangedLabelAndIconGeometry(QRectF &iconRect, RenderableText &text,
                                                                               const QRectF &area, const QFont &font,
                                                                               const QString &label,
                                                                               Qt::Alignment alignment) const
{
    using namespace UIConstants;
    // The label gets a fixed share of the width and the icon a square. With a share of 0.6 and a
    // division of 5, an area of 200 by 40 gives a label of 120 and an icon of 40; the 35 left over
    // are split, so the icon starts at 17.5 and the text at 62.5. In an area of 100 by 60 the full
    // square does not fit, and the icon shrinks to 100 - 5 - 60 = 35.
    const double labelWidth = horizontalAlignmentLabelMaxWidthRatio * area.width();
    formatAndElideTextToFit(text, QRectF(0, 0, labelWidth, area.height()), font, alignment, label, true);
    double side = std::min(area.width(), area.height());
    double iconX = area.x();
    if (area.width() > side + labelWidth + iconTextDivisionSize)
        iconX = area.x() + (area.width() - (side + labelWidth + iconTextDivisionSize)) / 2;
    else
        side = area.width() - iconTextDivisionSize - labelWidth;
    iconRect = QRectF(iconX, area.y() + area.height() / 2 - side / 2, side, side);
    text.translate(iconX + side + iconTextDivisionSize, area.y());
}

void QRectangularMenuWidget::calculateVerticallyArrangedLabelAndIconGeometry(QRectF &iconRect, RenderableText &text,
                                                                             const QRectF &area, const QFont &font,
                                                                             const QString &label,
                                                                             Qt::Alignment alignment) const
{
    using namespace UIConstants;
    formatAndElideTextToFit(text, QRectF(0, 0, area.width(), verticalAlignmentLabelMaxHeightRatio * area.height()),
                            font, alignment, label, true);
    // The icon is sized after the text, from the height the text really took. In an area of 100 by
    // 100, a text 20 high and a division of 5 leave an icon of 75, with the text starting at 80. A
    // label that left no visible text takes no division either.
    const double textHeight = text.bounds.height();
    const double textTop = text.bounds.top();
    const double division = textHeight > 0 ? iconTextDivisionSize : 0;
    double side = std::min(area.width(), area.height());
    double iconY = area.y();
    if (area.height() > side + textHeight + division)
        iconY = area.y() + (area.height() - (side + textHeight + division)) / 2;
    else
        side = area.height() - division - textHeight;
    double iconX = area.x() + area.width() / 2 - side / 2;
    if (alignment & Qt::AlignRight)
        iconX = area.x() + area.width() - side;
    else if (alignment & Qt::AlignLeft)
        iconX = area.x();
    iconRect = QRectF(iconX, iconY, side, side);
    // Subtracting textTop moves the top of the text itself, not of the box it was laid out in, to
    // just below the icon.
    text.translate(area.x(), iconY + side + division - textTop);
}

QPixmap QRectangularMenuWidget::iconPixmap(NWMenuItem *item, const QRectF &rect)
{
    // A long label can squeeze the icon to nothing or to a negative side; the null pixmap then
    // makes drawIcon skip it.
    if (rect.width() < 1 || rect.height() < 1)
        return QPixmap();
    return item->scaledIcon(QSize(qRound(rect.width()), qRound(rect.height())));
}

void QRectangularMenuWidget::drawIcon(QPainter &painter, NWMenuItem *item, const QRectF &rect)
{
    const QPixmap pixmap = iconPixmap(item, rect);
    if (pixmap.isNull())
        return;
    // The pixmap's size is in device pixels: 64 pixels at a ratio of 2 cover 32 logical ones.
    const QSizeF logical = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    painter.drawPixmap(rectCenteredAt(rect.center(), logical), pixmap, QRectF(pixmap.rect()));
}

void QRectangularMenuWidget::drawSubmenuArrow(QPainter &painter, const QRectF &r, const QColor &ink)
{
    using namespace UIConstants;
    // The tip stands one margin inside the right edge and the base one arrow width further left.
    // This is the space that calculateButtonContentArea keeps free, with another margin towards
    // the content.
    const QPointF tip(r.x() + r.width() - submenuArrowRectMargin, r.y() + r.height() / 2);
    const QPointF triangle[3] = {tip, tip + QPointF(-submenuArrowRectWidth, -submenuArrowRectHeight / 2),
                                 tip + QPointF(-submenuArrowRectWidth, submenuArrowRectHeight / 2)};
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawPolygon(triangle, 3, Qt::OddEvenFill);
}

void QRectangularMenuWidget::drawButtonNumber(QPainter &painter, const QRectF &r, int index)
{
    QFont font = UIConstants::numberFont();
    if (r.height() < font.pointSizeF())
        font.setPointSizeF(std::max(1.0, r.height()));
    const double side = font.pointSizeF() + 15;
    drawOutlineText(painter, rectCenteredAt(r.center(), side, side), font, Qt::white, Qt::black, 4, Qt::AlignCenter,
                    QStringLiteral("%1").arg(index + 1), false);
}

bool QRectangularMenuWidget::buttonExistsAndIsDisabled(int index) const
{
    const NWMenuItem *item = menuItem(index);
    return item && !item->isEnabled();
}

int QRectangularMenuWidget::disabledNeighbours(int index) const
{
    const int count = menuData()->buttonCount();
    const int cols = columns();
    // A button in the last column has no right neighbour, although index + 1 exists in the next
    // row. With 3 columns and 8 buttons, button 4 has 5 on its right and 7 below, but none
    // diagonally, since 8 is past the end.
    const int right = (index + 1 < count && index % cols < cols - 1) ? index + 1 : -1;
    const int below = index + cols < count ? index + cols : -1;
    const int belowRight = (right >= 0 && right + cols < count) ? right + cols : -1;
    int result = 0;
    if (right >= 0 && buttonExistsAndIsDisabled(right))
        result |= RightNeighbour;
    if (below >= 0 && buttonExistsAndIsDisabled(below))
        result |= NeighbourBelow;
    if (belowRight >= 0 && buttonExistsAndIsDisabled(belowRight))
        result |= NeighbourBelowRight;
    return result;
}

// Adjacent disabled buttons form one hole; gaps towards enabled neighbours
// keep the background.
void QRectangularMenuWidget::clearDisabledButtonBackground(QPainter &painter, int index, const QRectF &r)
{
    // The strip starts 1 pixel inside this button and ends 1 pixel inside the neighbour, so no
    // line of background remains at either edge. Looking right and down is enough, because the
    // button to the left or above clears the seam it shares with this one.
    const double seam = gap + 2;
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(r, Qt::transparent);
    const int neighbours = disabledNeighbours(index);
    if (neighbours & RightNeighbour)
        painter.fillRect(QRectF(r.x() + r.width() - 1, r.y(), seam, r.height()), Qt::transparent);
    if (neighbours & NeighbourBelow)
        painter.fillRect(QRectF(r.x(), r.y() + r.height() - 1, r.width(), seam), Qt::transparent);
    const int all = RightNeighbour | NeighbourBelow | NeighbourBelowRight;
    // The crossing of two gaps touches four buttons and is cleared when all four are disabled;
    // otherwise an enabled one would lose the corner of its divider.
    if ((neighbours & all) == all)
        painter.fillRect(QRectF(r.x() + r.width() - 1, r.y() + r.height() - 1, seam, seam), Qt::transparent);
}

QPixmap QRectangularMenuWidget::backgroundPixmap(NWMenuItem *item, const QRect &r, bool pressed) const
{
    if (!item->hasBackgroundImage() && !item->backgroundPressedImageEnabled())
        return QPixmap();
    const bool usePressedImage = pressed && item->backgroundPressedImageEnabled();
    NWMenuItemImage *holder = usePressedImage ? item->backgroundPressedImage() : item->backgroundImage();
    if (!holder->hasImage())
        return QPixmap();
    const int method = item->backgroundImageSizingMethod();
    const Qt::AspectRatioMode mode = method == 0   ? Qt::KeepAspectRatioByExpanding
                                     : method == 1 ? Qt::KeepAspectRatio
                                                   : Qt::IgnoreAspectRatio;
    // The adjustment is a percentage added to the button's size: 0 keeps it, 100 doubles it, and
    // -100 would give zero but is held at 0.01. Small buttons can still round to an empty size,
    // which is caught below.
    const double factor = clamp(item->backgroundImageSizeAdjustment() / 100 + 1, 0.01, 99.9);
    const QSize size(qRound(r.width() * factor), qRound(r.height() * factor));
    if (size.isEmpty())
        return QPixmap();
    // A pressed button without a pressed image of its own shows its normal
    // background tinted.
    return pressed && !usePressedImage ? item->backgroundImage()->scaledSelectedPixmap(size, mode)
                                       : holder->scaledPixmap(size, mode);
}

void QRectangularMenuWidget::drawBackgroundImage(QPainter &painter, NWMenuItem *item, const QRect &r, bool pressed)
{
    const QPixmap pixmap = backgroundPixmap(item, r, pressed);
    if (pixmap.isNull())
        return;
    const double ratio = pixmap.devicePixelRatio();
    const int logicalWidth = int(pixmap.width() / ratio);
    const int logicalHeight = int(pixmap.height() / ratio);
    const QPoint middle = r.center();
    if (r.width() < logicalWidth || r.height() < logicalHeight) {
        // The image overhangs the button: its middle part fills it.
        const QSize source(std::min(pixmap.width(), int(ratio * r.width())),
                           std::min(pixmap.height(), int(ratio * r.height())));
        const QSize target(std::min(r.width(), logicalWidth), std::min(r.height(), logicalHeight));
        painter.drawPixmap(rectCenteredAt(middle, target), pixmap, rectCenteredAt(pixmap.rect().center(), source));
    } else {
        painter.drawPixmap(rectCenteredAt(middle, QSize(logicalWidth, logicalHeight)), pixmap);
    }
}
