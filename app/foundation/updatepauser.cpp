/*
 * A scope guard that turns a widget's repainting off and on again. The constructor decides whether
 * this guard is responsible for switching back, and the destructor acts on that. Wait-mode guards
 * share their state through a dynamic property on the widget, set until the timer has repainted
 * it, which guards in either mode consult.
 */
#include "updatepauser.h"

#include <QDebug>
#include <QTimer>
#include <QWidget>

namespace {
const char waitPropertyName[] = "UpdatePauser_waitAndForceRepaint";
constexpr int waitMs = 10;

bool waitPending(const QWidget *widget)
{
    return widget->property(waitPropertyName).toBool();
}
} // namespace

UpdatePauser::UpdatePauser(QWidget *widget, bool waitAndForceRepaint)
    : m_widget(widget), m_waitAndForceRepaint(waitAndForceRepaint)
{
    if (!m_widget) {
        qWarning() << "Null widget passed into UpdatePauser";
        m_inert = true;
        return;
    }
    if (m_waitAndForceRepaint) {
        if (waitPending(m_widget)) {
            m_inert = true;
            return;
        }
        m_widget->setUpdatesEnabled(false);
        m_widget->setProperty(waitPropertyName, true);
        return;
    }
    // Updates that are already off, by an outer guard or other code, are left for whoever switched
    // them off.
    if (m_widget->updatesEnabled()) {
        m_widget->setUpdatesEnabled(false);
        m_mustEnableUpdates = true;
    }
}

UpdatePauser::~UpdatePauser()
{
    if (m_inert)
        return;
    if (m_waitAndForceRepaint) {
        QWidget *widget = m_widget;
        // The timer outlives the guard, so the lambda captures the widget, not this; as context
        // object, the widget cancels the call if it is destroyed first.
        QTimer::singleShot(waitMs, widget, [widget] {
            widget->setUpdatesEnabled(true);
            widget->repaint();
            widget->setProperty(waitPropertyName, false);
        });
        return;
    }
    // A pending wait-mode guard switches updates on when its timer fires.
    if (m_mustEnableUpdates && !waitPending(m_widget))
        m_widget->setUpdatesEnabled(true);
}
