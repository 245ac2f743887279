/*
 * Paints controls at a size that differs from their widget's. The combo box and spin box painters
 * pass a drawing callback to paintThroughPixmap(), which computes the enlarged or reduced
 * rectangle, draws into the kept pixmap and copies that onto the widget. The line edit border
 * skips the pixmap and paints directly. The painting methods open a QPainter on the widget, so
 * they belong inside its paint event.
 */
#include "adjustedwidgethelper.h"

#include <QPainter>
#include <QPixmap>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <QStylePainter>
#include <QWidget>

namespace {

bool isRetina(const QWidget *widget)
{
    // An exact comparison: ratios such as 1.5 or 3 take the non-Retina margins.
    return widget->devicePixelRatioF() == 2.0;
}

} // namespace

QColor currentTextColor(const QWidget *widget)
{
    // Disabled is tested first, so a disabled widget in the active window still gets the disabled
    // colour.
    const QPalette::ColorGroup group = !widget->isEnabled() ? QPalette::Disabled
        : widget->isActiveWindow()                        ? QPalette::Active
                                                           : QPalette::Inactive;
    return widget->palette().color(group, QPalette::Text);
}

AdjustedWidgetHelper::AdjustedWidgetHelper() = default;
AdjustedWidgetHelper::~AdjustedWidgetHelper() = default;

QMarginsF AdjustedWidgetHelper::adjustmentFor(const QWidget *widget, const QMarginsF &nonRetina,
                                              const QMarginsF &retina)
{
    return isRetina(widget) ? retina : nonRetina;
}

QRectF AdjustedWidgetHelper::calculateDrawRect(QWidget *widget, const QMarginsF &nonRetina, const QMarginsF &retina)
{
    const QMarginsF m = adjustmentFor(widget, nonRetina, retina);
    // Positive margins grow the rectangle past the widget, negative ones shrink it. A 100 x 30
    // widget with left 2, top 1, right 3, bottom 4 gives (-2, -1) with size 105 x 35.
    return QRectF(-m.left(), -m.top(), widget->width() + m.left() + m.right(),
                  widget->height() + m.top() + m.bottom());
}

QPixmap *AdjustedWidgetHelper::setupPixmap(QRectF rect, int devicePixelRatio)
{
    // Device pixels, cut to whole numbers: 105 x 35 at ratio 2 needs 210 x 70.
    const QSize size(int(rect.width() * devicePixelRatio), int(rect.height() * devicePixelRatio));
    if (!m_pixmap || m_pixmap->size() != size || m_pixmap->devicePixelRatio() != devicePixelRatio) {
        m_pixmap.reset(new QPixmap(size));
        m_pixmap->setDevicePixelRatio(devicePixelRatio);
    }
    // A kept pixmap still holds the previous paint, which would show through wherever the new
    // drawing is transparent. The returned pointer stays owned by the helper and ends when a later
    // call reallocates.
    m_pixmap->fill(Qt::transparent);
    return m_pixmap.get();
}

void AdjustedWidgetHelper::paintThroughPixmap(QWidget *widget, const QMarginsF &nonRetina, const QMarginsF &retina,
                                              const std::function<void(QStylePainter &, const QRect &)> &draw)
{
    const QRectF drawRect = calculateDrawRect(widget, nonRetina, retina);
    QPixmap *pixmap = setupPixmap(drawRect, int(widget->devicePixelRatioF()));
    {
        // The inner scope ends this painter before the pixmap is read below. Drawing starts at (0,
        // 0); the margin offset comes in when the pixmap is placed at drawRect.
        QStylePainter painter(pixmap, widget);
        draw(painter, QRect(0, 0, int(drawRect.width()), int(drawRect.height())));
    }
    QPainter painter(widget);
    // The target is in widget coordinates, the source in the pixmap's device pixels: at ratio 2,
    // 210 x 70 pixels land on 105 x 35.
    painter.drawPixmap(drawRect, *pixmap, QRectF(QPointF(0, 0), pixmap->size()));
}

void AdjustedWidgetHelper::paintComboBox(QWidget *box, const QMarginsF &nonRetina, const QMarginsF &retina,
                                         const std::function<void(QStyleOptionComboBox *)> &initOption,
                                         const std::function<void(QStylePainter *)> &initPainter)
{
    paintThroughPixmap(box, nonRetina, retina, [&](QStylePainter &painter, const QRect &rect) {
        QStyleOptionComboBox option;
        initOption(&option);
        // Set after initOption() so that it replaces any rectangle the callback filled in.
        option.rect = rect;
        initPainter(&painter);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        // Some styles leave the painter's pen changed: the label's is set again.
        initPainter(&painter);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    });
}

void AdjustedWidgetHelper::paintSpinBox(QWidget *box, const QMarginsF &nonRetina, const QMarginsF &retina,
                                        const std::function<void(QStyleOptionSpinBox *)> &initOption)
{
    paintThroughPixmap(box, nonRetina, retina, [&](QStylePainter &painter, const QRect &rect) {
        QStyleOptionSpinBox option;
        initOption(&option);
        option.rect = rect;
        // Computed from the option's final rectangle, then widened by one on each side: (10, 5) 60
        // x 20 becomes (9, 4) 62 x 22.
        const QRect field =
            painter.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, nullptr)
                .adjusted(-1, -1, 1, 1);
        const QColor base = option.palette.color(QPalette::Base);
        painter.setPen(base);
        painter.setBrush(base);
        // Must come before the control, which would otherwise be covered by the fill.
        painter.drawRect(field);
        painter.drawComplexControl(QStyle::CC_SpinBox, option);
    });
}

void AdjustedWidgetHelper::paintRetinaLineEditBorder(QWidget *widget)
{
    if (!isRetina(widget))
        return;
    const qreal w = widget->width();
    const qreal h = widget->height();
    QPainter painter(widget);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(177, 177, 177), 0.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // At ratio 2 a pen of 0.5 is one device pixel. For width 100 the outer frame spans 0 to 99.5
    // and the inner one 0.5 to 99, so the lighter line lies directly inside the darker.
    painter.drawRect(QRectF(0, 0, w - 0.5, h - 0.5));
    painter.setPen(QPen(QColor(240, 240, 240), 0.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(QRectF(0.5, 0.5, w - 1.5, h - 1.5));
}
