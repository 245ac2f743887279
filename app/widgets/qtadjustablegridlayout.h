#pragma once

#include <QGridLayout>
#include <QHash>
#include <QMap>
#include <QMargins>

// A grid layout that shifts or enlarges chosen widgets by a few pixels after
// every layout pass, for visual fine-tuning a plain grid cannot express. It
// takes over an existing grid layout of a form (replaceGridLayout).
class QtAdjustableGridLayout : public QGridLayout
{
    Q_OBJECT
public:
    // Replaces the grid layout of its widget by an adjustable one with the
    // same items, cells, spans, stretches, minimum sizes and settings (items
    // lose their alignment); null, and nothing changed, for any other layout.
    static QtAdjustableGridLayout *replaceGridLayout(QLayout *layout);

    // The widget's geometry grows by the margins after each layout pass
    // (negative values shrink a side).
    void setWidgetAdjustment(QWidget *widget, QMargins margins);
    // Moves the widget by (dx, dy) at the same size.
    void setWidgetAdjustment(QWidget *widget, int dx, int dy);
    // Moves every widget of the row's columns first to last (-1: the first,
    // respectively the last column).
    void adjustRow(int dx, int dy, int row, int firstColumn, int lastColumn);

    void setGeometry(const QRect &rect) override;

private:
    QtAdjustableGridLayout() = default;

    QMap<QWidget *, QMargins> widgetAdjustments;
    // Where each adjusted widget was put last.
    QHash<QWidget *, QRect> adjustedGeometries;
};
