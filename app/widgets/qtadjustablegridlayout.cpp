/*
 * Builds an adjustable grid from a form's existing one and then shifts or grows chosen widgets
 * after the ordinary grid pass. The margins set for a widget lie in widgetAdjustments until
 * setGeometry lets QGridLayout place the items in their cells and applies them on top.
 * adjustedGeometries remembers the result, so that a pass which moved nothing does not add the
 * margins a second time.
 */
#include "qtadjustablegridlayout.h"

#include <QDebug>
#include <QVector>
#include <QWidget>

QtAdjustableGridLayout *QtAdjustableGridLayout::replaceGridLayout(QLayout *layout)
{
    auto *old = qobject_cast<QGridLayout *>(layout);
    if (!old) {
        qDebug() << "Error: tried to replace" << layout << "with QtAdjustableGridLayout, but it is not a grid layout!";
        return nullptr;
    }
    // Read before the old layout is handed to the temporary widget, after which parentWidget would
    // name that one instead.
    QWidget *owner = old->parentWidget();
    auto *replacement = new QtAdjustableGridLayout;
    replacement->setObjectName(old->objectName());
    replacement->setContentsMargins(old->contentsMargins());
    replacement->setHorizontalSpacing(old->horizontalSpacing());
    replacement->setVerticalSpacing(old->verticalSpacing());
    replacement->setSizeConstraint(old->sizeConstraint());

    // Stretches and minimum sizes belong to the grid, not to its items, so they are noted here and
    // set again once the items have moved.
    struct Line { int stretch; int minimum; };
    QVector<Line> rows, columns;
    for (int row = 0; row < old->rowCount(); ++row)
        rows.append({old->rowStretch(row), old->rowMinimumHeight(row)});
    for (int column = 0; column < old->columnCount(); ++column)
        columns.append({old->columnStretch(column), old->columnMinimumWidth(column)});

    // takeAt shifts the remaining items down, so index 0 is the next item until none is left. The
    // position has to be asked for first, because a taken item no longer has one.
    while (old->count() > 0) {
        int row, column, rowSpan, columnSpan;
        old->getItemPosition(0, &row, &column, &rowSpan, &columnSpan);
        QLayoutItem *item = old->takeAt(0);
        // A nested layout becomes the new layout's child, as addLayout makes it.
        if (QLayout *nested = item->layout())
            replacement->addChildLayout(nested);
        replacement->addItem(item, row, column, rowSpan, columnSpan);
    }

    // The emptied layout leaves its widget with a temporary one, which
    // takes it along when it goes.
    auto *temporary = new QWidget;
    // A widget accepts a layout only while it has none. Passing the old one to another widget
    // frees the owner for the replacement.
    temporary->setLayout(old);
    temporary->deleteLater();

    if (owner)
        owner->setLayout(replacement);
    for (int row = 0; row < rows.size(); ++row) {
        replacement->setRowStretch(row, rows.at(row).stretch);
        replacement->setRowMinimumHeight(row, rows.at(row).minimum);
    }
    for (int column = 0; column < columns.size(); ++column) {
        replacement->setColumnStretch(column, columns.at(column).stretch);
        replacement->setColumnMinimumWidth(column, columns.at(column).minimum);
    }
    return replacement;
}

void QtAdjustableGridLayout::setWidgetAdjustment(QWidget *widget, QMargins margins)
{
    // Replaces earlier margins of the widget and does not add to them.
    widgetAdjustments.insert(widget, margins);
    // Laid out again, from its cell.
    adjustedGeometries.remove(widget);
    // QGridLayout skips a pass for an unchanged rectangle unless it is invalidated, and then the
    // widget would not return to its cell before the new margins apply.
    invalidate();
}

void QtAdjustableGridLayout::setWidgetAdjustment(QWidget *widget, int dx, int dy)
{
    // Opposite signs on opposite sides keep the size. With dx 2 and dy -1 the margins are (-2, 1,
    // 2, -1), so a cell rectangle (10, 20, 100, 30) becomes (12, 19, 100, 30).
    setWidgetAdjustment(widget, QMargins(-dx, -dy, dx, dy));
}

void QtAdjustableGridLayout::adjustRow(int dx, int dy, int row, int firstColumn, int lastColumn)
{
    if (firstColumn == -1)
        firstColumn = 0;
    if (lastColumn == -1)
        lastColumn = columnCount() - 1;
    // A widget that spans several columns is found once per column, but is moved just once because
    // the same margins are stored again. Empty cells and nested layouts are skipped.
    for (int column = firstColumn; column <= lastColumn; ++column) {
        QLayoutItem *item = itemAtPosition(row, column);
        if (item && item->widget())
            setWidgetAdjustment(item->widget(), dx, dy);
    }
}

void QtAdjustableGridLayout::setGeometry(const QRect &rect)
{
    QGridLayout::setGeometry(rect);
    for (int index = 0; index < count(); ++index) {
        QWidget *widget = itemAt(index)->widget();
        // Spacers and nested layouts have no widget and take the end iterator, which the next
        // check skips.
        const auto adjustment = widget ? widgetAdjustments.constFind(widget) : widgetAdjustments.cend();
        if (adjustment == widgetAdjustments.cend())
            continue;
        // A pass that changed nothing leaves the widget adjusted already.
        const QRect current = widget->geometry();
        if (adjustedGeometries.value(widget) == current)
            continue;
        const QRect adjusted =
            current.adjusted(-adjustment->left(), -adjustment->top(), adjustment->right(), adjustment->bottom());
        widget->setGeometry(adjusted);
        adjustedGeometries.insert(widget, adjusted);
    }
}
