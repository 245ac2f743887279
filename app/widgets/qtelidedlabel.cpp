/*
 * Lays the text out line by line at the label's width and draws as it goes, until only one more
 * line fits. That line gets all the remaining text, elided. Whether the text is cut is found out
 * during painting, so isElided() tells the state of the last paint.
 */
#include "qtelidedlabel.h"

#include <QPainter>
#include <QTextLayout>

QtElidedLabel::QtElidedLabel(const QString &text, QWidget *parent)
    : QFrame(parent)
    , m_text(text)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void QtElidedLabel::setText(const QString &text)
{
    m_text = text;
    update();
}

void QtElidedLabel::setTextElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    update();
}

QSize QtElidedLabel::sizeHint() const
{
    const QSize frame = QFrame::sizeHint();
    // The preferred width holds the whole text on one line; the height is the frame's alone and
    // makes no allowance for wrapping.
    return {qMax(fontMetrics().horizontalAdvance(m_text), frame.width()), frame.height()};
}

void QtElidedLabel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QFontMetrics metrics = painter.fontMetrics();
    const int lineSpacing = metrics.lineSpacing();
    bool elided = false;
    int y = 0;
    QTextLayout layout(m_text, painter.font());
    layout.beginLayout();
    // A line is drawn in full only if another fits below it. With a spacing of 16 and a height of
    // 40, the first line needs 32 and passes, the second needs 48 and becomes the elided one. A
    // label too low for two lines takes the elided path at once.
    forever {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width());
        if (height() >= y + 2 * lineSpacing) {
            line.draw(&painter, QPoint(0, y));
            y += lineSpacing;
            continue;
        }
        // The last line that fits takes the rest of the text, elided.
        const QString rest = m_text.mid(line.textStart());
        const QString shown = metrics.elidedText(rest, m_elideMode, width());
        painter.drawText(QPoint(0, y + metrics.ascent()), shown);
        elided = layout.createLine().isValid();
        break;
    }
    layout.endLayout();
    // Emitted on a change only, so repaints in the same state stay silent.
    if (elided != m_elided) {
        m_elided = elided;
        emit elisionChanged(elided);
    }
}
