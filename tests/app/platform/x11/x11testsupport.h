/*
 * A borderless widget paints its whole area in one stored colour, which the setter replaces before
 * asking for a repaint.
 */
#pragma once

#include "eventloopwait.h"

#include <QCoreApplication>
#include <QPainter>
#include <QWidget>

constexpr const char testWindowOption[] = "--test-window";
constexpr const char testWindowClass[] = "QuintaroTestWindow";

// A frameless window of one colour, which it may change.
class SolidWindow : public QWidget
{
public:
    explicit SolidWindow(const QColor &colour) : m_colour(colour) { setWindowFlag(Qt::FramelessWindowHint); }
    void setColour(const QColor &colour)
    {
        m_colour = colour;
        // Only schedules the repaint: the new colour shows once the event loop has run
        // paintEvent().
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};
