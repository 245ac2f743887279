/*
 * Helpers for tab pages, combo box items and layouts. Hiding a tab takes its page out of the tab
 * widget, so the order and labels are first stored as dynamic properties on that widget, and
 * showing it looks its place up there. The record is made once and not updated: a page added later
 * is not in it and cannot be restored.
 */
#include "viewhelpers.h"

#include "uiutilities.h"

#include <QComboBox>
#include <QDebug>
#include <QLayout>
#include <QStandardItemModel>
#include <QTabWidget>

namespace {

const char originalTabOrderProperty[] = "_originalTabOrder";
const char originalTabLabelsProperty[] = "_originalTabLabels";
const QString separatorItemText = QStringLiteral("---");

using WidgetList = QList<QWidget *>;

void recordOriginalTabs(QTabWidget *tabWidget)
{
    static const int widgetListType = qRegisterMetaType<WidgetList>();
    Q_UNUSED(widgetListType)

    if (tabWidget->property(originalTabOrderProperty).isValid()
        && tabWidget->property(originalTabLabelsProperty).isValid())
        return;
    QStringList labels;
    for (int i = 0; i < tabWidget->count(); ++i)
        labels << tabWidget->tabText(i);
    tabWidget->setProperty(originalTabOrderProperty, QVariant::fromValue(allTabWidgets(tabWidget)));
    tabWidget->setProperty(originalTabLabelsProperty, labels);
}

} // namespace

// removeTab() does not delete the page, so the same pointer can be restored later. A page that is
// not shown changes nothing beyond the record.
void removeTabWidgetTab(QTabWidget *tabWidget, QWidget *page)
{
    recordOriginalTabs(tabWidget);
    const int index = tabWidget->indexOf(page);
    if (index >= 0)
        tabWidget->removeTab(index);
}

void restoreTabWidgetTab(QTabWidget *tabWidget, QWidget *page)
{
    if (tabWidget->indexOf(page) >= 0)
        return;
    const QVariant orderValue = tabWidget->property(originalTabOrderProperty);
    const QVariant labelsValue = tabWidget->property(originalTabLabelsProperty);
    if (!orderValue.isValid() || !labelsValue.isValid()) {
        qDebug() << "Error: trying to restore a tab on a QTabWidget that does not have its "
                    "original tab order or labels stored";
        return;
    }
    const WidgetList order = orderValue.value<WidgetList>();
    const QStringList labels = labelsValue.toStringList();
    const int k = order.indexOf(page);
    if (k < 0) {
        qDebug() << "Error: could not find original index of tab";
        return;
    }
    // Insert after the nearest page before it in the recorded order that is shown.
    int j = k;
    // With A, B, C, D recorded and A, D shown, restoring C starts at j = 2, passes over the hidden
    // B and stops at j = 1 after A, so C goes in at index 1. With no earlier page shown, it goes
    // first.
    while (j > 0 && tabWidget->indexOf(order.at(j - 1)) < 0)
        --j;
    const int insertAt = j == 0 ? 0 : tabWidget->indexOf(order.at(j - 1)) + 1;
    tabWidget->insertTab(insertAt, page, labels.value(k));
}

void setTabWidgetTabVisibility(QTabWidget *tabWidget, QWidget *page, bool visible)
{
    recordOriginalTabs(tabWidget);
    if (visible)
        restoreTabWidgetTab(tabWidget, page);
    else
        removeTabWidgetTab(tabWidget, page);
}

void setComboBoxItemEnabled(QComboBox *comboBox, int index, bool enabled)
{
    auto *model = qobject_cast<QStandardItemModel *>(comboBox->model());
    if (!model) {
        qDebug() << "Error: combo box" << comboBox
                 << "does not use standard item model, cannot disable item";
        return;
    }
    // An index out of range gives a null item and is ignored.
    if (QStandardItem *item = model->item(index, 0))
        item->setEnabled(enabled);
}

void replaceComboBoxHyphenMenuItemsWithSeparator(QComboBox *comboBox)
{
    for (int i = 0; i < comboBox->count(); ++i) {
        if (comboBox->itemText(i) == separatorItemText) {
            // One item goes and one comes at the same index, so the count and the loop's position
            // stay right.
            comboBox->removeItem(i);
            comboBox->insertSeparator(i);
        }
    }
}

void clearLayout(QLayout *layout, bool deleteWidgets)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Deleting a layout item does not delete its widget. deleteLater() lets this run from a
        // signal of one of those widgets.
        if (deleteWidgets && item->widget())
            item->widget()->deleteLater();
        // For a nested layout the item is the layout itself, so it is emptied before the delete
        // below destroys it.
        if (QLayout *nested = item->layout())
            clearLayout(nested, deleteWidgets);
        delete item;
    }
}
