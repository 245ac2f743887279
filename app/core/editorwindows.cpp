/*
 * Gives the core one place to reach the editor windows without depending on them.
 * EditorWindows::get() returns the installed object or, if there is none, a built-in one whose
 * methods do nothing, report no changes and refuse imports with a reason, so callers need no null
 * check. ForwardingEditorWindows hands each call to another such object unchanged. FileOpenOutcome
 * carries the result of an attempt to open or import, with the reason for a failure.
 */
#include "editorwindows.h"

#include "applicationmanager.h"

#include <QCoreApplication>

#include <atomic>

namespace {

// Null means that nothing is installed. Being atomic, it can be read and replaced from different
// threads without a torn pointer.
std::atomic<EditorWindows *> installedEditors{nullptr};

} // namespace

// One shared wording for a refusal by the user, so that every caller reports a cancelled question
// with the same reason.
FileOpenOutcome FileOpenOutcome::cancelled()
{
    return notOpened(QCoreApplication::translate("EditorWindows", "cancelled by the user"));
}

// Splits a refusal in two: title and text go to the user in a box, while the reason goes back to
// the caller.
FileOpenOutcome FileOpenOutcome::refused(const QString &title, const QString &text, const QString &reason)
{
    ApplicationManager::get()->displayErrorDialog(title, text, QMessageBox::Warning);
    return notOpened(reason);
}

EditorWindows *EditorWindows::get()
{
    static EditorWindows none;
    // Loaded once into a local, so the test and the return use the same pointer even if install()
    // runs in between.
    EditorWindows *editors = installedEditors.load();
    return editors ? editors : &none;
}

// The pointer is only stored and nothing here deletes it. The owner must install another object or
// nullptr before destroying this one, or get() would return a dead pointer; nullptr brings back
// the built-in object.
void EditorWindows::install(EditorWindows *editors)
{
    installedEditors = editors;
}

// No window is made, so the callback for its closing is never called. Callers have to expect a
// null window.
QWidget *EditorWindows::createMenuEditorWindow(const std::function<void()> &)
{
    return nullptr;
}

QWidget *EditorWindows::createMacroEditorWindow(const std::function<void()> &)
{
    return nullptr;
}

// Without editors there can be no edits waiting in them, so the core's questions about unsaved
// changes rest on the projects, menus and info windows alone.
bool EditorWindows::hasUnsavedChanges(QWidget *) const
{
    return false;
}

bool EditorWindows::hasUnsavedChangesForProject(QWidget *, const NWProjectSharedPtr &) const
{
    return false;
}

// The refusal names the missing editor and shows no box, unlike refused(), so telling the user is
// left to the caller.
FileOpenOutcome EditorWindows::queryToImportMenu(QWidget *, const QString &)
{
    return FileOpenOutcome::notOpened(QCoreApplication::translate("EditorWindows", "there is no Menu Editor"));
}

FileOpenOutcome EditorWindows::queryToImportButton(QWidget *, const QString &)
{
    return FileOpenOutcome::notOpened(QCoreApplication::translate("EditorWindows", "there is no Menu Editor"));
}

// False tells the caller that the menu was not selected, whatever its name.
bool EditorWindows::setCurrentMenu(QWidget *, const QString &)
{
    return false;
}

void EditorWindows::selectMenuButton(QWidget *, const QString &, int) {}

FileOpenOutcome EditorWindows::queryToImportMacroAction(QWidget *, const QString &)
{
    return FileOpenOutcome::notOpened(QCoreApplication::translate("EditorWindows", "there is no Macro Editor"));
}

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

// Keeps a plain pointer to the object that does the work. It must not be null and has to outlive
// this one, since every method below uses it without a check.
ForwardingEditorWindows::ForwardingEditorWindows(EditorWindows *others)
    : m_others(others)
{
}

// The callback is passed on as it is, so the inner object reports the closing directly to the
// original caller.
QWidget *ForwardingEditorWindows::createMenuEditorWindow(const std::function<void()> &closed)
{
    return m_others->createMenuEditorWindow(closed);
}

QWidget *ForwardingEditorWindows::createMacroEditorWindow(const std::function<void()> &closed)
{
    return m_others->createMacroEditorWindow(closed);
}

bool ForwardingEditorWindows::hasUnsavedChanges(QWidget *editorWindow) const
{
    return m_others->hasUnsavedChanges(editorWindow);
}

// The window is passed through untouched, so it has to be one that the inner object can recognise
// as its own editor.
bool ForwardingEditorWindows::hasUnsavedChangesForProject(QWidget *editorWindow,
                                                          const NWProjectSharedPtr &project) const
{
    return m_others->hasUnsavedChangesForProject(editorWindow, project);
}

FileOpenOutcome ForwardingEditorWindows::queryToImportMenu(QWidget *menuEditor, const QString &path)
{
    return m_others->queryToImportMenu(menuEditor, path);
}

FileOpenOutcome ForwardingEditorWindows::queryToImportButton(QWidget *menuEditor, const QString &path)
{
    return m_others->queryToImportButton(menuEditor, path);
}

bool ForwardingEditorWindows::setCurrentMenu(QWidget *menuEditor, const QString &menuName)
{
    return m_others->setCurrentMenu(menuEditor, menuName);
}

void ForwardingEditorWindows::selectMenuButton(QWidget *menuEditor, const QString &menuName, int buttonIndex)
{
    m_others->selectMenuButton(menuEditor, menuName, buttonIndex);
}

// The outcome comes back unchanged, so a reason given by the inner object reaches the caller word
// for word.
FileOpenOutcome ForwardingEditorWindows::queryToImportMacroAction(QWidget *macroEditor, const QString &path)
{
    return m_others->queryToImportMacroAction(macroEditor, path);
}

void ForwardingEditorWindows::selectLibraryItem(QWidget *macroEditor, const QStringList &path)
{
    m_others->selectLibraryItem(macroEditor, path);
}

void ForwardingEditorWindows::selectAction(QWidget *macroEditor, const QStringList &path, int actionIndex)
{
    m_others->selectAction(macroEditor, path, actionIndex);
}

void ForwardingEditorWindows::runMacroGlobalHotkeyTriggered(QWidget *macroEditor)
{
    m_others->runMacroGlobalHotkeyTriggered(macroEditor);
}

void ForwardingEditorWindows::runActionGlobalHotkeyTriggered(QWidget *macroEditor)
{
    m_others->runActionGlobalHotkeyTriggered(macroEditor);
}

void ForwardingEditorWindows::showHotkeyEditor()
{
    m_others->showHotkeyEditor();
}

void ForwardingEditorWindows::editHotkeyForMacro(NWMacroAction *macro)
{
    m_others->editHotkeyForMacro(macro);
}

bool ForwardingEditorWindows::hotkeyEditorIsVisible() const
{
    return m_others->hotkeyEditorIsVisible();
}

bool ForwardingEditorWindows::isHotkeyEditorWindow(const QWidget *window) const
{
    return m_others->isHotkeyEditorWindow(window);
}

bool ForwardingEditorWindows::hotkeyEditorHasUnsavedChanges() const
{
    return m_others->hotkeyEditorHasUnsavedChanges();
}

bool ForwardingEditorWindows::hotkeyEditorHasUnsavedChangesForProject(const NWProjectSharedPtr &project) const
{
    return m_others->hotkeyEditorHasUnsavedChangesForProject(project);
}

// Only the inner object's hot key editor is meant; m_others itself is not deleted and keeps taking
// calls.
void ForwardingEditorWindows::deleteHotkeyEditor()
{
    m_others->deleteHotkeyEditor();
}
