#pragma once

#include <QMarginsF>
#include <QRectF>

#include <functional>
#include <memory>

class QColor;
class QPixmap;
class QStyleOptionComboBox;
class QStyleOptionSpinBox;
class QStylePainter;
class QWidget;

// The palette's text colour for the widget's state (enabled, active).
QColor currentTextColor(const QWidget *widget);

// The painting of the adjusted widgets: the control is drawn as if the
// widget were larger or smaller by a set of margins, one set for Retina
// screens (device pixel ratio 2) and one for all others, through a pixmap
// that is kept between paints.
class AdjustedWidgetHelper
{
public:
    AdjustedWidgetHelper();
    ~AdjustedWidgetHelper();
    AdjustedWidgetHelper(const AdjustedWidgetHelper &) = delete;
    AdjustedWidgetHelper &operator=(const AdjustedWidgetHelper &) = delete;

    // The margins for the widget's screen: Retina ones at a device pixel
    // ratio of exactly 2.
    static QMarginsF adjustmentFor(const QWidget *widget, const QMarginsF &nonRetina, const QMarginsF &retina);
    // The rectangle to draw the control into, in the widget's coordinates.
    static QRectF calculateDrawRect(QWidget *widget, const QMarginsF &nonRetina, const QMarginsF &retina);
    // The pixmap for the rectangle, cleared; reallocated only when its size
    // or ratio changes.
    QPixmap *setupPixmap(QRectF rect, int devicePixelRatio);
    const QPixmap *pixmap() const { return m_pixmap.get(); }

    // Draws the control with `draw` (given a style painter on the pixmap and
    // the option rectangle) and puts the pixmap on the widget.
    void paintThroughPixmap(QWidget *widget, const QMarginsF &nonRetina, const QMarginsF &retina,
                            const std::function<void(QStylePainter &painter, const QRect &rect)> &draw);

    // A combo box through the pixmap: frame and label with the option that
    // `initOption` fills and the pen and font that `initPainter` sets.
    void paintComboBox(QWidget *box, const QMarginsF &nonRetina, const QMarginsF &retina,
                       const std::function<void(QStyleOptionComboBox *)> &initOption,
                       const std::function<void(QStylePainter *)> &initPainter);
    // A spin box through the pixmap: the edit field filled with the base
    // colour, then the control over it.
    void paintSpinBox(QWidget *box, const QMarginsF &nonRetina, const QMarginsF &retina,
                      const std::function<void(QStyleOptionSpinBox *)> &initOption);
    // The two adjusted line edits' border on Retina screens, over the base
    // class's painting.
    static void paintRetinaLineEditBorder(QWidget *widget);

private:
    std::unique_ptr<QPixmap> m_pixmap;
};
