#pragma once

#include <QEvent>
#include <QPoint>

// A trackpad magnify gesture, posted by the gesture monitor to the menu window
// under it.
class QtSystemMagnifyEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(1001);
    enum Phase {
        Began = 0,
        Changed = 1,
        Ended = 2,
    };

    // `magnification` is the product of (1 + step) over the gesture's steps,
    // 1.0 at its start.
    QtSystemMagnifyEvent(const QPoint &position, double magnification, int phase)
        : QEvent(EventType)
        , m_position(position)
        , m_magnification(magnification)
        , m_phase(phase)
    {
    }

    QPoint position() const { return m_position; }
    double magnification() const { return m_magnification; }
    int phase() const { return m_phase; }

private:
    QPoint m_position;
    double m_magnification;
    int m_phase;
};
