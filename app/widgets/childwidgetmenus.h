#pragma once

class QWidget;

// Makes every combo box list and push-button menu of the window close before
// the active project changes. Runs on the first pass of the event loop, when
// the window's widgets exist; buttons without a menu then, and menus set
// later, are not covered.
void ensureChildWidgetMenusCloseWhenActiveProjectChanges(QWidget *window);
