#pragma once

#include <QObject>
#include <QTimer>

class QAbstractItemView;

// Scrolls an item view vertically while a drag hovers near the top or bottom
// edge of its viewport, faster the closer it gets. Install it as an event
// filter on the view's viewport; it is a child of the view.
class AutomaticScroller : public QObject
{
    Q_OBJECT
public:
    explicit AutomaticScroller(QAbstractItemView *view);

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void onTimerFired();

private:
    void stop();

    QAbstractItemView *m_view;
    QTimer m_timer;
    int m_step = 0;
};
