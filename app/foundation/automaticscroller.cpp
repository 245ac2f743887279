/*
 * Scrolls an item view while a drag hovers near its top or bottom edge: the event filter turns the
 * pointer's height into a signed step, which a repeating timer adds to the scroll bar.
 */
#include "automaticscroller.h"

#include <QAbstractItemView>
#include <QDropEvent>
#include <QScrollBar>

namespace {
constexpr int scrollIntervalMs = 33;
}

AutomaticScroller::AutomaticScroller(QAbstractItemView *view)
    : QObject(view), m_view(view), m_timer(this)
{
    m_timer.setInterval(scrollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &AutomaticScroller::onTimerFired);
}

void AutomaticScroller::onTimerFired()
{
    QScrollBar *scrollBar = m_view->verticalScrollBar();
    // QScrollBar clamps the value to its range, so ticks at either end change nothing.
    scrollBar->setValue(scrollBar->value() + m_step);
}

void AutomaticScroller::stop()
{
    if (m_timer.isActive())
        m_timer.stop();
}

bool AutomaticScroller::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
        m_step = 0;
        break;
    case QEvent::DragMove: {
        const int margin = m_view->autoScrollMargin();
        const int y = qRound(static_cast<QDropEvent *>(event)->posF().y());
        if (y < margin) {
            m_step = y - margin;
        } else {
            // With height 200 and margin 16, y = 190 gives 190 - 184 = 6 per tick.
            const int beyond = y - (m_view->viewport()->height() - margin);
            if (beyond <= 0) {
                m_step = 0;
                stop();
                break;
            }
            m_step = beyond;
        }
        // Restarting a running timer on every move would keep postponing its tick.
        if (!m_timer.isActive())
            m_timer.start();
        break;
    }
    case QEvent::DragLeave:
    case QEvent::Drop:
        stop();
        break;
    default:
        break;
    }
    // The base filter returns false, so the watched object still receives the event.
    return QObject::eventFilter(watched, event);
}
