#include "editorwindows.h"

#include <atomic>

namespace {

std::atomic<EditorWindows *> installedEditors{nullptr};

} // namespace

EditorWindows *EditorWindows::get()
{
    static EditorWindows none;
    EditorWindows *editors = installedEditors.load();
    return editors ? editors : &none;
}

void EditorWindows::install(EditorWindows *editors)
{
    installedEditors = editors;
}

QWidget *EditorWindows::createMenuEditorWindow(const std::function<void()> &)
{
    return nullptr;
}

QWidget *EditorWindows::createMacroEditorWindow(const std::function<void()> &)
{
    return nullptr;
}

bool EditorWindows::hasUnsavedChanges(QWidget *) const
{
    return false;
}

bool EditorWindows::hasUnsavedChangesForProject(QWidget *, const NWProjectSharedPtr &) const
{
    return false;
}

void EditorWindows::queryToImportMenu(QWidget *, const QString &) {}

void EditorWindows::queryToImportButton(QWidget *, const QString &) {}

bool EditorWindows::setCurrentMenu(QWidget *, const QString &)
{
    return false;
}

void EditorWindows::selectMenuButton(QWidget *, const QString &, int) {}

void EditorWindows::queryToImportMacroAction(QWidget *, const QString &) {}

void EditorWindows::selectLibraryItem(QWidget *, const QStringList &) {}

void EditorWindows::selectAction(QWidget *, const QStringList &, int) {}

void EditorWindows::runMacroGlobalHotkeyTriggered(QWidget *) {}

void EditorWindows::runActionGlobalHotkeyTriggered(QWidget *) {}

void EditorWindows::showHotkeyEditor() {}

void EditorWindows::editHotkeyForMacro(NWMacroAction *) {}

bool EditorWindows::hotkeyEditorIsVisible() const
{
    return false;
}

bool EditorWindows::isHotkeyEditorWindow(const QWidget *) const
{
    return false;
}

bool EditorWindows::hotkeyEditorHasUnsavedChanges() const
{
    return false;
}

bool EditorWindows::hotkeyEditorHasUnsavedChangesForProject(const NWProjectSharedPtr &) const
{
    return false;
}

void EditorWindows::deleteHotkeyEditor() {}
