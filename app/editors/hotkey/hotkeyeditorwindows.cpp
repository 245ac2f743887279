/*
 * Answers the core's calls about the hotkey editor by passing them to the static functions of
 * QtHotkeyEditorWindow, and leaves the remaining calls to the editors it was built on.
 */
#include "hotkeyeditorwindows.h"

#include "editorwindows.h"
#include "qthotkeyeditorwindow.h"

namespace {

// The hotkey editor's answers; everything else goes to the editors
// installed before it.
class HotkeyEditorWindows : public ForwardingEditorWindows
{
public:
    using ForwardingEditorWindows::ForwardingEditorWindows;

    void showHotkeyEditor() override { QtHotkeyEditorWindow::showHotkeyEditor(); }
    void editHotkeyForMacro(NWMacroAction *macro) override { QtHotkeyEditorWindow::editHotkeyForMacro(macro); }
    bool hotkeyEditorIsVisible() const override { return QtHotkeyEditorWindow::hotkeyEditorIsVisible(); }
    bool isHotkeyEditorWindow(const QWidget *window) const override
    {
        // get() is null while no window exists, so a null `window` must not reach the comparison.
        return window && window == QtHotkeyEditorWindow::get();
    }
    bool hotkeyEditorHasUnsavedChanges() const override { return QtHotkeyEditorWindow::hotkeyEditorHasUnsavedChanges(); }
    bool hotkeyEditorHasUnsavedChangesForProject(const NWProjectSharedPtr &project) const override
    {
        return QtHotkeyEditorWindow::hotkeyEditorHasUnsavedChangesForProject(project);
    }
    void deleteHotkeyEditor() override { QtHotkeyEditorWindow::deleteHotkeyEditor(); }
};

} // namespace

void installHotkeyEditor()
{
    // Built on the present editors before install() changes them; static, since install() is given
    // its address.
    static HotkeyEditorWindows editors(EditorWindows::get());
    EditorWindows::install(&editors);
}
