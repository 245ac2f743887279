// Painting of the desktop icon: the disc with its symbol, the user's image
// with an outline, the fitted label, the colour's transparency, the move
// overlay and the fade.

#include "geometryhelpers.h"
#include "nwmenu.h"
#include "nwmenuitemimage.h"
#include "qtmenuwindowdesktopicon.h"
#include "renderabletext.h"
#include "uiconstants.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace {

// Pen and brush share one colour, so the hairline outline is filled like the inside. The painter's
// current composition mode decides the effect: SourceAtop tints what is already painted,
// DestinationIn scales it by the colour's alpha.
void fillWith(QPainter &painter, const QRectF &rect, const QColor &color)
{
    painter.setPen(QPen(color, 0));
    painter.setBrush(color);
    painter.drawRect(rect);
}

} // namespace

// Each pixmap is made only while its pointer is null, so repeated calls cost nothing.
// paintMoveIcon() dereferences one of them unchecked, so this must have run before the overlay is
// first painted.
void QtMenuWindowDesktopIcon::initializeIcons()
{
    const QString move = QStringLiteral(":/icons/icons/move.png");
    if (!moveButtonIcon)
        moveButtonIcon = new QPixmap(QPixmap(move).scaled(UIConstants::moveButtonIconSize, Qt::IgnoreAspectRatio,
                                                          Qt::SmoothTransformation));
    if (!moveButtonIconRetina) {
        // Twice the pixels with a device pixel ratio of 2 gives the same logical size as the plain
        // icon, so one position serves both.
        moveButtonIconRetina = new QPixmap(
            QPixmap(move).scaled(UIConstants::moveButtonIconSize * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        moveButtonIconRetina->setDevicePixelRatio(2.0);
    }
}

QRect QtMenuWindowDesktopIcon::iconRectForSize(const QSize &size)
{
    // The largest square inside a circle of diameter d has side d / sqrt(2); 4 pixels come off as
    // a margin. A size of 100 x 100 gives 66.7, which rounds to the rectangle 67 x 67 at (17, 17).
    // Very small widths give a side of zero or less, which paintIcon() turns away.
    const double side = size.width() / std::sqrt(2.0) - 4;
    const QRectF rect = rectCenteredAt(QPointF(size.width() / 2.0, size.height() / 2.0), side, side);
    return QRect(qRound(rect.x()), qRound(rect.y()), qRound(rect.width()), qRound(rect.height()));
}

void QtMenuWindowDesktopIcon::paintEvent(QPaintEvent *)
{
    if (!m_menu || m_windowFade == 0.0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Source replaces pixels instead of blending. Blending a transparent colour would change
    // nothing and leave the previous content in place.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setPen(QPen(Qt::transparent, 0));
    painter.setBrush(Qt::transparent);
    painter.drawRect(rect());
    painter.fillRect(rect(), Qt::transparent);

    QColor color = m_menu->desktopIconColor();
    const int alpha = color.alpha();
    // The layers are painted opaque and the colour's alpha is applied to the result in one step
    // below. Otherwise the overlapping layers would show through each other.
    color.setAlpha(255);
    if (m_pressed)
        color = NWMenu::calculateSelectedColor(color);
    const QRectF whole(0, 0, width(), height());
    paintQuintaroIcon(painter, whole, color);
    // The icon's canvas is transparent around the image, so it has to be blended; Source would
    // punch a square hole into the disc.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintIcon(painter, iconRectForSize(size()), color);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    paintLabel(painter, whole, color);
    // DestinationIn multiplies what has been painted so far by the alpha, so 128 keeps about half.
    // It runs before paintMoveIcon() so that the move overlay does not become fainter with the
    // icon's colour.
    if (alpha <= 254) {
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        fillWith(painter, whole, QColor(255, 255, 255, alpha));
    }
    paintMoveIcon(painter, whole);
    // The fade comes last because it has to take in the move overlay too. A fade of 0.5 becomes
    // alpha 127.
    if (m_windowFade < 1.0) {
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        fillWith(painter, whole, QColor(255, 255, 255, int(m_windowFade * 255)));
    }
}

void QtMenuWindowDesktopIcon::paintQuintaroIcon(QPainter &painter, const QRectF &rect, const QColor &color)
{
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setPen(QPen(Qt::transparent, 0));
    painter.setBrush(color);
    painter.drawEllipse(rect);

    // In Source mode this almost transparent white replaces the disc's colour, so whatever is
    // drawn with it cuts a gap into the disc.
    const QColor cut(255, 255, 255, 1);
    painter.setPen(QPen(cut, rect.width() * UIConstants::desktopIconLineWidthFactor, Qt::SolidLine, Qt::SquareCap,
                        Qt::BevelJoin));
    const double radius = rect.width() / 2;
    const QPointF centre = rect.center();
    // Each line is a full diameter, so k = 0 (23.5 degrees) and k = 4 (203.5 degrees) cover the
    // same one. The result is four distinct lines that divide the disc into eight sectors.
    for (int k = 0; k < 8; ++k) {
        const double angle = qDegreesToRadians(45.0 * k + 23.5);
        const QPointF along(radius * std::cos(angle), radius * std::sin(angle));
        painter.drawLine(centre + along, centre - along);
    }
    painter.setPen(QPen(Qt::transparent, 0));
    painter.setBrush(cut);
    // The gap is cut first and the middle circle painted over it; the part of the cut that reaches
    // beyond the circle remains as a ring around it.
    const double padding = rect.width() * UIConstants::desktopIconCirclePaddingDiameterFactor;
    painter.drawEllipse(rectCenteredAt(centre, padding, padding));
    painter.setBrush(UIConstants::desktopIconCircleColor);
    const double circle = rect.width() * UIConstants::desktopIconCircleDiameterFactor;
    painter.drawEllipse(rectCenteredAt(centre, circle, circle));
}

void QtMenuWindowDesktopIcon::paintIcon(QPainter &painter, const QRect &rect, const QColor &color)
{
    NWMenuItemImage *source = m_menu ? m_menu->desktopIconImage() : nullptr;
    const QPixmap image = source ? source->asPixmap() : QPixmap();
    if (image.isNull() || rect.width() <= 0 || rect.height() <= 0)
        return;
    // The cached outline is checked for size only. A new image of the same icon size is noticed
    // only because onIconChanged() drops the cache.
    if (m_cachedOutline.size() != rect.size())
        m_cachedOutline = QPixmap();
    // Rounded up to whole pixels, since createIconOutline() shifts the image by whole pixels and
    // needs this much room on each side.
    const int border = int(std::ceil(qMax(rect.width() * UIConstants::desktopIconLabelOutlineWidthFactor,
                                          UIConstants::desktopIconLabelOutlineMinimumWidth)));
    QRect target;
    // The longer side fills the space inside the border and the shorter one follows the aspect
    // ratio, centred. With a 67 x 67 rectangle, a border of 2 and an image of 200 x 100, w is 63,
    // h is 31 and the top is 2 + (63 - 31) / 2 = 18. The 64-bit product keeps large images from
    // overflowing.
    if (image.width() > image.height()) {
        const int w = rect.width() - 2 * border;
        const int h = int(qint64(w) * image.height() / image.width());
        target = QRect(border, border + (rect.height() - 2 * border - h) / 2, w, h);
    } else {
        const int h = rect.height() - 2 * border;
        const int w = int(qint64(h) * image.width() / image.height());
        target = QRect(border + (rect.width() - 2 * border - w) / 2, border, w, h);
    }
    if (m_cachedOutline.isNull())
        m_cachedOutline = createIconOutline(image, rect, target, border);

    QPixmap canvas(rect.size());
    canvas.fill(Qt::transparent);
    QPainter canvasPainter(&canvas);
    canvasPainter.setRenderHint(QPainter::SmoothPixmapTransform);
    canvasPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    canvasPainter.drawPixmap(0, 0, m_cachedOutline);
    // SourceAtop colours only pixels the outline already covers. The cached outline is a plain
    // white shape, so the normal and the pressed colour can share it.
    canvasPainter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    fillWith(canvasPainter, QRectF(canvas.rect()), color);
    canvasPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // QPixmap shares its data until it is written to, so painting the veil detaches this copy and
    // leaves the menu's image as it was.
    QPixmap drawn = image;
    if (m_pressed) {
        QPainter veil(&drawn);
        veil.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        veil.fillRect(drawn.rect(), QColor(255, 255, 255, 80));
    }
    canvasPainter.drawPixmap(target, drawn);
    // Painting on the canvas has to end before the canvas is itself drawn as a source.
    canvasPainter.end();
    painter.drawPixmap(rect.topLeft(), canvas);
}

QPixmap QtMenuWindowDesktopIcon::createIconOutline(const QPixmap &image, const QRect &iconRect,
                                                   const QRect &targetRect, int border)
{
    QPixmap outline(iconRect.size());
    outline.fill(Qt::transparent);
    QPainter painter(&outline);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Stamping the image at every offset within the border thickens its silhouette: a border of 2
    // takes 25 draws, which is why the result is cached. The target must lie at least `border`
    // inside the canvas, or the outline is cut off at the edge.
    for (int dx = -border; dx <= border; ++dx) {
        for (int dy = -border; dy <= border; ++dy)
            painter.drawPixmap(targetRect.translated(dx, dy), image);
    }
    // Turns the stamped copies into one white shape while keeping their transparency.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    fillWith(painter, QRectF(outline.rect()), Qt::white);
    return outline;
}

void QtMenuWindowDesktopIcon::paintLabel(QPainter &painter, const QRectF &rect, const QColor &color)
{
    const QString label = m_menu ? m_menu->desktopIconLabel() : QString();
    if (label.isEmpty())
        return;
    // Judged by the menu's own colour, not by `color`, which may be the pressed shade; so the text
    // does not switch between dark and light during a press. `color` serves for the outline only.
    const QColor text =
        m_menu->desktopIconColor().lightnessF() > 0.6 ? UIConstants::textColorDark : UIConstants::textColorLight;
    const QFont font = fontAdjustedForForLabelAndIconRect(label, rect);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const double lineHeight = QFontMetricsF(font).lineSpacing();
    const QRectF labelRect = rectCenteredAt(rect.center(), rect.width(), lineHeight);
    drawOutlineText(painter, labelRect, font, text, color,
                    qMax(rect.width() * UIConstants::desktopIconLabelOutlineWidthFactor,
                         UIConstants::desktopIconLabelOutlineMinimumWidth),
                    Qt::AlignCenter, label, false);
}

QFont QtMenuWindowDesktopIcon::fontAdjustedForForLabelAndIconRect(const QString &label, const QRectF &rect)
{
    // The cache looks at neither the label nor the rectangle, so a change of either takes effect
    // only once the cached font has been cleared.
    if (m_cachedLabelFont.isValid())
        return m_cachedLabelFont.value<QFont>();
    QFont font = fontWithNewPointSize(UIConstants::desktopIconLabelFont(), rect.height() / 3);
    // Starts from a third of the height and goes down a point at a time until the label fits, but
    // not below 10. From a height of 100 the sizes run 33.3, 32.3 and so on to 10.3, then 10. A
    // label too wide even then keeps size 10, and a font that starts below 11 is not shrunk at
    // all.
    if (qRound(font.pointSizeF()) >= 11) {
        const double available = rect.width() - 2 * UIConstants::desktopIconLabelPaddingFactor * rect.width();
        while (QFontMetricsF(font).horizontalAdvance(label) > available && font.pointSizeF() > 10)
            font = fontWithNewPointSize(font, qMax(10.0, font.pointSizeF() - 1));
    }
    m_cachedLabelFont = font;
    return font;
}

void QtMenuWindowDesktopIcon::resetCachedLabelFont()
{
    m_cachedLabelFont = QVariant();
}

void QtMenuWindowDesktopIcon::onIconChanged()
{
    // The size check in paintIcon() cannot tell one image from another, so the old outline has to
    // go here.
    m_cachedOutline = QPixmap();
    update();
}

void QtMenuWindowDesktopIcon::paintMoveIcon(QPainter &painter, const QRectF &rect)
{
    // Reposition mode shows the overlay at full strength whatever the fade; otherwise the fade
    // scales both the grey disc and the symbol. At 0.5 the disc's alpha is 96.
    const double strength = m_repositionMode ? 1.0 : m_movingFade;
    if (m_movingFade <= 0 && !m_repositionMode)
        return;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(Qt::transparent, 0));
    painter.setBrush(withNewAlpha(QColor(Qt::gray), int(192 * strength)));
    painter.drawEllipse(rect);
    painter.setOpacity(strength);
    const QPixmap *icon = systemDevicePixelRatio() == 2.0 ? moveButtonIconRetina : moveButtonIcon;
    const QPointF corner = rect.center() - QPointF(UIConstants::moveButtonIconSize.width() / 2.0,
                                                   UIConstants::moveButtonIconSize.height() / 2.0);
    painter.drawPixmap(corner, *icon);
    // paintEvent() goes on using this painter for the window's fade, which a leftover opacity
    // would weaken.
    painter.setOpacity(1.0);
}
