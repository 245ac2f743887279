#pragma once

class QWidget;

// Makes every combo box list and push-button menu of the window close, and
// the field being edited in it finish its edit, before the active project
// changes. The lists and menus are found on the first pass of the event loop,
// when the window's widgets exist; buttons without a menu then, and menus set
// later, are not covered.
void ensureChildWidgetMenusCloseWhenActiveProjectChanges(QWidget *window);
