/*
 * Intercepts a single primitive, the item view's drop indicator, and hands the base style a
 * widened copy of its option; other primitives pass through unchanged.
 */
#include "qttableviewfullrowdropindicatorstyle.h"

#include <QPainter>
#include <QStyleOption>
#include <QWidget>

QtTableViewFullRowDropIndicatorStyle::QtTableViewFullRowDropIndicatorStyle(QStyle *base,
                                                                           QObject *parent)
    : QProxyStyle(base)
{
    // The proxy owns the base style either way; the parent only decides who deletes the proxy.
    if (parent)
        setParent(parent);
}

void QtTableViewFullRowDropIndicatorStyle::drawPrimitive(PrimitiveElement element,
                                                         const QStyleOption *option,
                                                         QPainter *painter,
                                                         const QWidget *widget) const
{
    // A drop onto the viewport itself has an empty rectangle and no line.
    if (element != PE_IndicatorItemViewItemDrop
        || (option->rect.width() == 0 && option->rect.height() == 0)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The caller's option is const, so a copy is widened. Only left and right change: top and
    // height still tell a line between rows from a frame around one.
    QStyleOption rowOption(*option);
    rowOption.rect.setLeft(0);
    if (widget)
        rowOption.rect.setRight(widget->width());
    QPen pen = painter->pen();
    pen.setWidth(3);
    painter->setPen(pen);
    QProxyStyle::drawPrimitive(element, &rowOption, painter, widget);
}
