#pragma once

#include <QWidget>

class QPainter;
class QPropertyAnimation;

// A small overlay with a spinning ring that tells the user to wait. It takes
// neither focus nor clicks and animates from construction on; its user shows
// it with setIndicatorCenter.
class QtBusyIndicatorWindow : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int animationStep READ animationStep WRITE setAnimationStep)
public:
    explicit QtBusyIndicatorWindow(QWidget *parent = nullptr);

    // Moves the window's centre onto the screen point and shows it.
    void setIndicatorCenter(QPoint point);

    virtual int animationStep() const { return m_animationStep; }
    virtual void setAnimationStep(const int &step);
    void paintBusyIndicator(QPainter &painter);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_animationStep = 0;
    QPropertyAnimation *m_animation = nullptr;
};
