#include "menueditorwindows.h"

#include "qmenueditorwindow.h"

namespace {

QMenuEditorWindow *menuEditorWindow(QWidget *widget)
{
    return qobject_cast<QMenuEditorWindow *>(widget);
}

} // namespace

MenuEditorWindows::MenuEditorWindows(EditorWindows *next)
    : m_next(next)
{
}

QWidget *MenuEditorWindows::createMenuEditorWindow(const std::function<void()> &closed)
{
    auto *window = new QMenuEditorWindow();
    QObject::connect(window, &QMenuEditorWindow::closed, window, [closed] {
        if (closed)
            closed();
    });
    return window;
}

bool MenuEditorWindows::hasUnsavedChanges(QWidget *editorWindow) const
{
    if (QMenuEditorWindow *window = menuEditorWindow(editorWindow))
        return window->hasUnsavedChanges();
    return m_next->hasUnsavedChanges(editorWindow);
}

bool MenuEditorWindows::hasUnsavedChangesForProject(QWidget *editorWindow, const NWProjectSharedPtr &project) const
{
    if (QMenuEditorWindow *window = menuEditorWindow(editorWindow))
        return window->hasUnsavedChangesForProject(project);
    return m_next->hasUnsavedChangesForProject(editorWindow, project);
}

void MenuEditorWindows::queryToImportMenu(QWidget *menuEditor, const QString &path)
{
    if (QMenuEditorWindow *window = menuEditorWindow(menuEditor))
        window->queryToImportMenu(path);
}

void MenuEditorWindows::queryToImportButton(QWidget *menuEditor, const QString &path)
{
    if (QMenuEditorWindow *window = menuEditorWindow(menuEditor))
        window->queryToImportButton(path);
}

bool MenuEditorWindows::setCurrentMenu(QWidget *menuEditor, const QString &menuName)
{
    QMenuEditorWindow *window = menuEditorWindow(menuEditor);
    return window && window->setCurrentMenu(menuName);
}

void MenuEditorWindows::selectMenuButton(QWidget *menuEditor, const QString &menuName, int buttonIndex)
{
    if (QMenuEditorWindow *window = menuEditorWindow(menuEditor))
        window->selectMenuButton(menuName, buttonIndex);
}

QWidget *MenuEditorWindows::createMacroEditorWindow(const std::function<void()> &closed)
{
    return m_next->createMacroEditorWindow(closed);
}

void MenuEditorWindows::queryToImportMacroAction(QWidget *macroEditor, const QString &path)
{
    m_next->queryToImportMacroAction(macroEditor, path);
}

void MenuEditorWindows::selectLibraryItem(QWidget *macroEditor, const QStringList &path)
{
    m_next->selectLibraryItem(macroEditor, path);
}

void MenuEditorWindows::selectAction(QWidget *macroEditor, const QStringList &path, int actionIndex)
{
    m_next->selectAction(macroEditor, path, actionIndex);
}

void MenuEditorWindows::runMacroGlobalHotkeyTriggered(QWidget *macroEditor)
{
    m_next->runMacroGlobalHotkeyTriggered(macroEditor);
}

void MenuEditorWindows::runActionGlobalHotkeyTriggered(QWidget *macroEditor)
{
    m_next->runActionGlobalHotkeyTriggered(macroEditor);
}

void MenuEditorWindows::showHotkeyEditor()
{
    m_next->showHotkeyEditor();
}

bool MenuEditorWindows::hotkeyEditorIsVisible() const
{
    return m_next->hotkeyEditorIsVisible();
}

bool MenuEditorWindows::isHotkeyEditorWindow(const QWidget *window) const
{
    return m_next->isHotkeyEditorWindow(window);
}

bool MenuEditorWindows::hotkeyEditorHasUnsavedChanges() const
{
    return m_next->hotkeyEditorHasUnsavedChanges();
}

bool MenuEditorWindows::hotkeyEditorHasUnsavedChangesForProject(const NWProjectSharedPtr &project) const
{
    return m_next->hotkeyEditorHasUnsavedChangesForProject(project);
}

void MenuEditorWindows::deleteHotkeyEditor()
{
    m_next->deleteHotkeyEditor();
}

void installMenuEditor()
{
    static MenuEditorWindows editors(EditorWindows::get());
    EditorWindows::install(&editors);
}
