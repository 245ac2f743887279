#include "hotkeyeditorwindows.h"

#include "editorwindows.h"
#include "qthotkeyeditorwindow.h"

namespace {

// The hotkey editor's answers; everything else goes to the editors
// installed before it.
class HotkeyEditorWindows : public EditorWindows
{
public:
    explicit HotkeyEditorWindows(EditorWindows *others)
        : m_others(others)
    {
    }

    void showHotkeyEditor() override { QtHotkeyEditorWindow::showHotkeyEditor(); }
    void editHotkeyForMacro(NWMacroAction *macro) override { QtHotkeyEditorWindow::editHotkeyForMacro(macro); }
    bool hotkeyEditorIsVisible() const override { return QtHotkeyEditorWindow::hotkeyEditorIsVisible(); }
    bool isHotkeyEditorWindow(const QWidget *window) const override
    {
        return window && window == QtHotkeyEditorWindow::get();
    }
    bool hotkeyEditorHasUnsavedChanges() const override { return QtHotkeyEditorWindow::hotkeyEditorHasUnsavedChanges(); }
    bool hotkeyEditorHasUnsavedChangesForProject(const NWProjectSharedPtr &project) const override
    {
        return QtHotkeyEditorWindow::hotkeyEditorHasUnsavedChangesForProject(project);
    }
    void deleteHotkeyEditor() override { QtHotkeyEditorWindow::deleteHotkeyEditor(); }

    QWidget *createMenuEditorWindow(const std::function<void()> &closed) override
    {
        return m_others->createMenuEditorWindow(closed);
    }
    QWidget *createMacroEditorWindow(const std::function<void()> &closed) override
    {
        return m_others->createMacroEditorWindow(closed);
    }
    bool hasUnsavedChanges(QWidget *editorWindow) const override { return m_others->hasUnsavedChanges(editorWindow); }
    bool hasUnsavedChangesForProject(QWidget *editorWindow, const NWProjectSharedPtr &project) const override
    {
        return m_others->hasUnsavedChangesForProject(editorWindow, project);
    }
    void queryToImportMenu(QWidget *editor, const QString &path) override { m_others->queryToImportMenu(editor, path); }
    void queryToImportButton(QWidget *editor, const QString &path) override
    {
        m_others->queryToImportButton(editor, path);
    }
    bool setCurrentMenu(QWidget *editor, const QString &menuName) override
    {
        return m_others->setCurrentMenu(editor, menuName);
    }
    void selectMenuButton(QWidget *editor, const QString &menuName, int buttonIndex) override
    {
        m_others->selectMenuButton(editor, menuName, buttonIndex);
    }
    void queryToImportMacroAction(QWidget *editor, const QString &path) override
    {
        m_others->queryToImportMacroAction(editor, path);
    }
    void selectLibraryItem(QWidget *editor, const QStringList &path) override
    {
        m_others->selectLibraryItem(editor, path);
    }
    void selectAction(QWidget *editor, const QStringList &path, int actionIndex) override
    {
        m_others->selectAction(editor, path, actionIndex);
    }
    void runMacroGlobalHotkeyTriggered(QWidget *editor) override { m_others->runMacroGlobalHotkeyTriggered(editor); }
    void runActionGlobalHotkeyTriggered(QWidget *editor) override { m_others->runActionGlobalHotkeyTriggered(editor); }

private:
    EditorWindows *m_others;
};

} // namespace

void installHotkeyEditor()
{
    static HotkeyEditorWindows editors(EditorWindows::get());
    EditorWindows::install(&editors);
}
