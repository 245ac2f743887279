#pragma once

class QComboBox;
class QLayout;
class QTabWidget;
class QWidget;

// Hiding and showing tab pages. The pages and labels as they were at the
// first hide or show are recorded on the tab widget, and a page comes back
// at its recorded place with its recorded label.
void removeTabWidgetTab(QTabWidget *tabWidget, QWidget *page);
void restoreTabWidgetTab(QTabWidget *tabWidget, QWidget *page);
void setTabWidgetTabVisibility(QTabWidget *tabWidget, QWidget *page, bool visible);

void setComboBoxItemEnabled(QComboBox *comboBox, int index, bool enabled);
void replaceComboBoxHyphenMenuItemsWithSeparator(QComboBox *comboBox);

// Takes every item out of the layout, and out of its nested layouts, and
// deletes the items; with deleteWidgets their widgets are deleted later too.
void clearLayout(QLayout *layout, bool deleteWidgets);
