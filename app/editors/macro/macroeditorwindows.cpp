/*
 * Routes questions and commands about an editor window to the macro editor when the widget is one.
 * The overrides that return a value pass any other widget to others(), while the selecting and
 * hotkey calls do nothing for it. installMacroEditorWindows() wraps whatever EditorWindows::get()
 * returns at that moment and then installs the wrapper, so the order in which editors are
 * installed decides who is asked first.
 */
#include "macroeditorwindows.h"

#include "editorwindows.h"
#include "qtmacroeditorwindow.h"

namespace {

// Gives null both for a null widget and for a window of another class; the overrides below use
// that result to choose between the macro editor and the fallback.
QtMacroEditorWindow *macroEditor(QWidget *widget)
{
    return qobject_cast<QtMacroEditorWindow *>(widget);
}

// Answers for the macro editor and hands everything else to the editors that
// were installed before it.
class MacroEditorWindows : public ForwardingEditorWindows
{
public:
    using ForwardingEditorWindows::ForwardingEditorWindows;

    QWidget *createMacroEditorWindow(const std::function<void()> &closed) override
    {
        auto *window = new QtMacroEditorWindow(nullptr);
        // The lambda holds its own copy of the callback, because the reference parameter may be
        // gone by the time the window closes. With the window as context, the connection ends with
        // it.
        QObject::connect(window, &QtMacroEditorWindow::closed, window, [closed] {
            // Calling an empty std::function throws, so a caller may pass one to say that it needs
            // no notice.
            if (closed)
                closed();
        });
        return window;
    }
    bool hasUnsavedChanges(QWidget *editorWindow) const override
    {
        if (QtMacroEditorWindow *window = macroEditor(editorWindow))
            return window->hasUnsavedChanges();
        return others()->hasUnsavedChanges(editorWindow);
    }
    bool hasUnsavedChangesForProject(QWidget *editorWindow, const NWProjectSharedPtr &project) const override
    {
        if (QtMacroEditorWindow *window = macroEditor(editorWindow))
            return window->hasUnsavedChangesForProject(project);
        return others()->hasUnsavedChangesForProject(editorWindow, project);
    }
    FileOpenOutcome queryToImportMacroAction(QWidget *editor, const QString &path) override
    {
        if (QtMacroEditorWindow *window = macroEditor(editor))
            return window->queryToImportMacroAction(path);
        return others()->queryToImportMacroAction(editor, path);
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
};

} // namespace

void installMacroEditorWindows()
{
    // The argument is evaluated before install() runs, so others() is the previous implementation
    // and not this object itself. Being static, the object outlives the call and the installed
    // pointer stays valid.
    static MacroEditorWindows editors(EditorWindows::get());
    EditorWindows::install(&editors);
}
