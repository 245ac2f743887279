#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <functional>

constexpr const char testWindowOption[] = "--test-window";
constexpr const char testWindowClass[] = "QuintaroTestWindow";

// Turns the event loop until `condition` holds or the time is up.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A frameless window of one colour, which it may change.
class SolidWindow : public QWidget
{
public:
    explicit SolidWindow(const QColor &colour) : m_colour(colour) { setWindowFlag(Qt::FramelessWindowHint); }
    void setColour(const QColor &colour)
    {
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};
