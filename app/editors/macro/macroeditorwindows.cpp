#include "macroeditorwindows.h"

#include "editorwindows.h"
#include "qtmacroeditorwindow.h"

namespace {

// Answers for the macro editor and hands everything else to the editors that
// were installed before it.
class MacroEditorWindows : public EditorWindows
{
public:
    explicit MacroEditorWindows(EditorWindows *others) : m_others(others) {}

    QWidget *createMacroEditorWindow(const std::function<void()> &closed) override
    {
        auto *window = new QtMacroEditorWindow(nullptr);
        QObject::connect(window, &QtMacroEditorWindow::closed, window, [closed] {
            if (closed)
                closed();
        });
        return window;
    }
    bool hasUnsavedChanges(QWidget *editorWindow) const override
    {
        if (QtMacroEditorWindow *window = macroEditor(editorWindow))
            return window->hasUnsavedChanges();
        return m_others->hasUnsavedChanges(editorWindow);
    }
    bool hasUnsavedChangesForProject(QWidget *editorWindow, const NWProjectSharedPtr &project) const override
    {
        if (QtMacroEditorWindow *window = macroEditor(editorWindow))
            return window->hasUnsavedChangesForProject(project);
        return m_others->hasUnsavedChangesForProject(editorWindow, project);
    }
    void queryToImportMacroAction(QWidget *editor, const QString &path) override
    {
        m_others->queryToImportMacroAction(editor, path);
    }
    void selectLibraryItem(QWidget *editor, const QStringList &path) override
    {
        if (QtMacroEditorWindow *window = macroEditor(editor))
            window->selectLibraryItem(path);
    }
    void selectAction(QWidget *editor, const QStringList &path, int actionIndex) override
    {
        if (QtMacroEditorWindow *window = macroEditor(editor))
            window->selectAction(path, actionIndex);
    }
    void runMacroGlobalHotkeyTriggered(QWidget *editor) override
    {
        if (QtMacroEditorWindow *window = macroEditor(editor))
            window->runMacroGlobalHotkeyTriggered();
    }
    void runActionGlobalHotkeyTriggered(QWidget *editor) override
    {
        if (QtMacroEditorWindow *window = macroEditor(editor))
            window->runActionGlobalHotkeyTriggered();
    }

    // The other editors.
    QWidget *createMenuEditorWindow(const std::function<void()> &closed) override
    {
        return m_others->createMenuEditorWindow(closed);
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
    void showHotkeyEditor() override { m_others->showHotkeyEditor(); }
    void editHotkeyForMacro(NWMacroAction *macro) override { m_others->editHotkeyForMacro(macro); }
    bool hotkeyEditorIsVisible() const override { return m_others->hotkeyEditorIsVisible(); }
    bool isHotkeyEditorWindow(const QWidget *window) const override { return m_others->isHotkeyEditorWindow(window); }
    bool hotkeyEditorHasUnsavedChanges() const override { return m_others->hotkeyEditorHasUnsavedChanges(); }
    bool hotkeyEditorHasUnsavedChangesForProject(const NWProjectSharedPtr &project) const override
    {
        return m_others->hotkeyEditorHasUnsavedChangesForProject(project);
    }
    void deleteHotkeyEditor() override { m_others->deleteHotkeyEditor(); }

private:
    static QtMacroEditorWindow *macroEditor(QWidget *widget) { return qobject_cast<QtMacroEditorWindow *>(widget); }

    EditorWindows *m_others;
};

} // namespace

void installMacroEditorWindows()
{
    static MacroEditorWindows editors(EditorWindows::get());
    EditorWindows::install(&editors);
}
