#pragma once

#include <QProxyStyle>

// Draws an item view's drop indicator across the whole row, with a 3-pixel
// pen, whatever column the pointer is over.
class QtTableViewFullRowDropIndicatorStyle : public QProxyStyle
{
    Q_OBJECT
public:
    QtTableViewFullRowDropIndicatorStyle(QStyle *base, QObject *parent);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};
