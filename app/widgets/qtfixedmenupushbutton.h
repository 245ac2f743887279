#pragma once

#include <QPushButton>

// A push button whose menu opens at a fixed place: 7 pixels in from its
// left edge and 8 pixels up from its bottom edge.
class QtFixedMenuPushButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
