/*
 * Receives editor requests with a plain widget and finds out by a cast whether the widget is the
 * menu editor's window. If so, the window answers; otherwise the questions about changes and
 * imports go on to the next editors in the chain, while the two selection requests end here.
 * installMenuEditor puts this object at the head of the chain.
 */
#include "menueditorwindows.h"

#include "qmenueditorwindow.h"

namespace {

// Gives null for a null widget and for a window of another class.
QMenuEditorWindow *menuEditorWindow(QWidget *widget)
{
    return qobject_cast<QMenuEditorWindow *>(widget);
}

} // namespace

QWidget *MenuEditorWindows::createMenuEditorWindow(const std::function<void()> &closed)
{
    auto *window = new QMenuEditorWindow();
    // The window is also the context of the connection, which therefore ends with it. An empty
    // `closed` is allowed.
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
    return others()->hasUnsavedChanges(editorWindow);
}

bool MenuEditorWindows::hasUnsavedChangesForProject(QWidget *editorWindow, const NWProjectSharedPtr &project) const
{
    if (QMenuEditorWindow *window = menuEditorWindow(editorWindow))
        return window->hasUnsavedChangesForProject(project);
    return others()->hasUnsavedChangesForProject(editorWindow, project);
}

FileOpenOutcome MenuEditorWindows::queryToImportMenu(QWidget *menuEditor, const QString &path)
{
    if (QMenuEditorWindow *window = menuEditorWindow(menuEditor))
        return window->queryToImportMenu(path);
    return others()->queryToImportMenu(menuEditor, path);
}

FileOpenOutcome MenuEditorWindows::queryToImportButton(QWidget *menuEditor, const QString &path)
{
    if (QMenuEditorWindow *window = menuEditorWindow(menuEditor))
        return window->queryToImportButton(path);
    return others()->queryToImportButton(menuEditor, path);
}

// False means either another kind of window or a refusal by the window itself.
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

void installMenuEditor()
{
    // Built on the first call, around the editors installed by then. Being static, it outlives the
    // call, so the pointer handed over stays valid.
    static MenuEditorWindows editors(EditorWindows::get());
    EditorWindows::install(&editors);
}
