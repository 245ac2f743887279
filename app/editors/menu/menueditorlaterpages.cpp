// The pages and commands of the menu editor that are built on this window
// next: position, colours, behaviour, invocation, desktop icon and button
// appearance settings, the Edit menu's routing, the button clipboard and the
// menu and button files, and the preview's dragging and positioning. Until
// they are, their slots leave everything as it is, so the window and its
// refresh work without them.

#include "qmenueditorwindow.h"

void QMenuEditorWindow::refreshMenuInvocationSettings() {}

void QMenuEditorWindow::refreshMenuPositionSettings() {}

void QMenuEditorWindow::refreshLastPositionSettings() {}

void QMenuEditorWindow::refreshMenuColor() {}

void QMenuEditorWindow::refreshMenuBehavior() {}

// The appearance page's own refresh ends with the enabled state of the
// button settings, which the window builds already.
void QMenuEditorWindow::refreshButtonAppearance(bool readOnly, bool canEdit)
{
    updateEnabledStateOfButtonSettings(readOnly, canEdit);
}

void QMenuEditorWindow::refreshEditMenu() {}

void QMenuEditorWindow::monitorWidgetsForFocusAndSelectionChanges() {}

void QMenuEditorWindow::onFocusChanged(QWidget *, bool) {}

void QMenuEditorWindow::copyActionTriggered() {}

void QMenuEditorWindow::pasteActionTriggered() {}

void QMenuEditorWindow::cutActionTriggered() {}

void QMenuEditorWindow::clearActionTriggered() {}

void QMenuEditorWindow::cutSelectedButton() {}

void QMenuEditorWindow::copySelectedButton() {}

void QMenuEditorWindow::pasteOverSelectedButton() {}

void QMenuEditorWindow::clearSelectedButton() {}

void QMenuEditorWindow::queryForMenuToImport() {}

void QMenuEditorWindow::exportMenu() {}

void QMenuEditorWindow::queryForButtonToImport() {}

void QMenuEditorWindow::exportButton() {}

void QMenuEditorWindow::queryToImportMenu(const QString &) {}

void QMenuEditorWindow::queryToImportButton(const QString &) {}

void QMenuEditorWindow::switchButtons(int, int) {}

void QMenuEditorWindow::copyButton(int, int) {}

void QMenuEditorWindow::endRepositioning() {}
