/*
 * Gives columns in several layouts one common width. Adding a widget records it, watches its
 * resizes and starts a timer; when that fires, updateWidth() takes the widest size hint and
 * applies it to the form layout items and grid columns on record. Form layout items are first
 * replaced by FormLayoutWidgetItem, which can report an imposed width, while grids need just a
 * column minimum. A widget passed straight to addWidget() counts towards the width but is not
 * itself resized.
 */
#include "columnresizer.h"

#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTimer>
#include <QWidget>

FormLayoutWidgetItem::FormLayoutWidgetItem(QWidget *widget, QFormLayout *formLayout,
                                           QFormLayout::ItemRole itemRole)
    : QWidgetItem(widget)
    , m_formLayout(formLayout)
    , m_itemRole(itemRole)
{
}

// -1 means no width is imposed. Hint, minimum and maximum all pass through here, so with 120 set,
// a hint of 80 x 24 becomes 120 x 24 and the layout gets the same width from all three.
QSize FormLayoutWidgetItem::withWidth(QSize size) const
{
    if (m_width != -1)
        size.setWidth(m_width);
    return size;
}

QSize FormLayoutWidgetItem::sizeHint() const
{
    return withWidth(QWidgetItem::sizeHint());
}

QSize FormLayoutWidgetItem::minimumSize() const
{
    return withWidth(QWidgetItem::minimumSize());
}

QSize FormLayoutWidgetItem::maximumSize() const
{
    return withWidth(QWidgetItem::maximumSize());
}

void FormLayoutWidgetItem::setGeometry(const QRect &rect)
{
    QRect geometry = rect;
    // Moves the left edge and keeps the right one: a label with hint 80 in a cell from 0 to 120
    // starts at 40. The widget's own hint is needed, as the item's may already be the imposed
    // width.
    if (m_itemRole == QFormLayout::LabelRole && (m_formLayout->labelAlignment() & Qt::AlignRight))
        geometry.setLeft(geometry.left() + geometry.width() - widget()->sizeHint().width());
    QWidgetItem::setGeometry(geometry);
}

void FormLayoutWidgetItem::setWidth(int width)
{
    if (width == m_width)
        return;
    m_width = width;
    invalidate();
}

struct ColumnResizer::Private
{
    ColumnResizer *q = nullptr;
    QTimer *updateTimer = nullptr;
    // Guarded: a widget or layout may go before the resizer does.
    QList<QPointer<QWidget>> widgets;
    // The items are owned by their layouts.
    QList<QPair<QPointer<QFormLayout>, FormLayoutWidgetItem *>> wrappedItems;
    // Each grid with the index of its column to widen.
    QList<QPair<QPointer<QGridLayout>, int>> gridColumns;
};

ColumnResizer::ColumnResizer(QObject *parent)
    : QObject(parent)
    , d(new Private)
{
    d->q = this;
    d->updateTimer = new QTimer(this);
    // Single shot with interval 0: start() on a running timer restarts it, so a burst of additions
    // or resizes ends in one updateWidth() from the event loop.
    d->updateTimer->setSingleShot(true);
    d->updateTimer->setInterval(0);
    connect(d->updateTimer, &QTimer::timeout, this, &ColumnResizer::updateWidth);
}

ColumnResizer::~ColumnResizer() = default;

// The widget must not be null, as it is used at once.
void ColumnResizer::addWidget(QWidget *widget)
{
    d->widgets.append(widget);
    widget->installEventFilter(this);
    d->updateTimer->start();
}

void ColumnResizer::addWidgetsFromLayout(QLayout *layout, int column)
{
    if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        addWidgetsFromGridLayout(grid, column);
    } else if (auto *form = qobject_cast<QFormLayout *>(layout)) {
        // For a form layout the column is the item role: 0 label, 1 field, 2 spanning.
        if (column < 3)
            addWidgetsFromFormLayout(form, QFormLayout::ItemRole(column));
        else
            qCritical() << "column should not be more than" << QFormLayout::SpanningRole << "for QFormLayout";
    } else {
        qCritical() << "Don't know how to handle layout" << layout;
    }
}

void ColumnResizer::addWidgetsFromGridLayout(QGridLayout *layout, int column)
{
    for (int row = 0; row < layout->rowCount(); ++row) {
        // Also returns an item that merely covers this cell, hence the span lookup below. A widget
        // spanning several rows is added once per row, which leaves the maximum unchanged.
        QLayoutItem *item = layout->itemAtPosition(row, column);
        if (!item || !item->widget())
            continue;
        const int index = layout->indexOf(item->widget());
        int itemRow, itemColumn, rowSpan, columnSpan;
        layout->getItemPosition(index, &itemRow, &itemColumn, &rowSpan, &columnSpan);
        // A spanning widget takes part in several columns' widths, not this one.
        if (columnSpan > 1)
            continue;
        addWidget(item->widget());
    }
    // Recorded even if no widget qualified, so the column still receives the common width.
    d->gridColumns.append({layout, column});
}

void ColumnResizer::addWidgetsFromFormLayout(QFormLayout *layout, QFormLayout::ItemRole role)
{
    for (int row = 0; row < layout->rowCount(); ++row) {
        QLayoutItem *item = layout->itemAt(row, role);
        if (!item || !item->widget())
            continue;
        QWidget *widget = item->widget();
        // The cell must be free before setItem(). removeItem() hands the old item over, so it is
        // deleted here; that leaves the widget alive, whose pointer was fetched beforehand.
        layout->removeItem(item);
        delete item;
        auto *wrapped = new FormLayoutWidgetItem(widget, layout, role);
        layout->setItem(row, role, wrapped);
        addWidget(widget);
        d->wrappedItems.append({layout, wrapped});
    }
}

bool ColumnResizer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched->isWidgetType()
        && d->widgets.contains(static_cast<QWidget *>(watched)))
        d->updateTimer->start();
    // The event still reaches the widget; the new width is computed later, from the timer.
    return false;
}

void ColumnResizer::updateWidth()
{
    int width = 0;
    // Hints of 80, 120 and 95 give 120. They come from the widgets, not the wrapped items, so an
    // earlier result does not feed back and the width can shrink again.
    for (const QPointer<QWidget> &widget : qAsConst(d->widgets)) {
        if (widget)
            width = qMax(width, widget->sizeHint().width());
    }
    for (const auto &wrapped : qAsConst(d->wrappedItems)) {
        // A destroyed layout has deleted its items, so the item pointer must not be touched then.
        if (!wrapped.first)
            continue;
        wrapped.second->setWidth(width);
        wrapped.first->update();
    }
    for (const auto &column : qAsConst(d->gridColumns)) {
        // A minimum only: the grid may still make the column wider.
        if (column.first)
            column.first->setColumnMinimumWidth(column.second, width);
    }
}
