#pragma once

#include "nwprojectentity.h"

#include <QString>
#include <QStringList>

#include <functional>

class NWMacroAction;
class QWidget;

// How a file handed over by the desktop ended: opened or imported, or not,
// with why in a few words.
struct FileOpenOutcome
{
    bool opened = false;
    QString reason;

    static FileOpenOutcome done() { return {true, QString()}; }
    static FileOpenOutcome notOpened(const QString &reason) { return {false, reason}; }
    // The user said no to a question about it.
    static FileOpenOutcome cancelled();
    // Not opened, after an error box that tells the user.
    static FileOpenOutcome refused(const QString &title, const QString &text, const QString &reason);
};

// What the application core needs of the menu, macro and hotkey editors. The
// editors are built apart from the core: the program installs their
// implementation at start-up. This base stands for a program without editors
// (no windows, nothing unsaved, nothing to select), which is what the core
// uses until one is installed.
class EditorWindows
{
public:
    virtual ~EditorWindows() = default;

    // The installed editors, else the base.
    static EditorWindows *get();
    // Installs `editors` (not owned); null restores the base.
    static void install(EditorWindows *editors);

    // A new menu or macro editor window without parent; `closed` runs each
    // time the user closes it (it is hidden, not deleted). Null when the
    // program has no such editor.
    virtual QWidget *createMenuEditorWindow(const std::function<void()> &closed);
    virtual QWidget *createMacroEditorWindow(const std::function<void()> &closed);
    // Whether a menu or macro editor window holds unsaved undo steps, for any
    // project or for one.
    virtual bool hasUnsavedChanges(QWidget *editorWindow) const;
    virtual bool hasUnsavedChangesForProject(QWidget *editorWindow, const NWProjectSharedPtr &project) const;

    // Menu editor. The imports of files handed over by the desktop ask
    // first and tell the user what stops them.
    virtual FileOpenOutcome queryToImportMenu(QWidget *menuEditor, const QString &path);
    virtual FileOpenOutcome queryToImportButton(QWidget *menuEditor, const QString &path);
    virtual bool setCurrentMenu(QWidget *menuEditor, const QString &menuName);
    virtual void selectMenuButton(QWidget *menuEditor, const QString &menuName, int buttonIndex);

    // Macro editor.
    virtual FileOpenOutcome queryToImportMacroAction(QWidget *macroEditor, const QString &path);
    virtual void selectLibraryItem(QWidget *macroEditor, const QStringList &path);
    virtual void selectAction(QWidget *macroEditor, const QStringList &path, int actionIndex);
    // The system-wide hot keys: run the selected macro, or the selected actions.
    virtual void runMacroGlobalHotkeyTriggered(QWidget *macroEditor);
    virtual void runActionGlobalHotkeyTriggered(QWidget *macroEditor);

    // The hotkey editor keeps its one window itself.
    virtual void showHotkeyEditor();
    // Shows the hotkey editor on a hot key for the macro, made when it has none.
    virtual void editHotkeyForMacro(NWMacroAction *macro);
    virtual bool hotkeyEditorIsVisible() const;
    virtual bool isHotkeyEditorWindow(const QWidget *window) const;
    virtual bool hotkeyEditorHasUnsavedChanges() const;
    virtual bool hotkeyEditorHasUnsavedChangesForProject(const NWProjectSharedPtr &project) const;
    virtual void deleteHotkeyEditor();
};

// An editor installed in front of the editors installed before it: every
// request goes on to them unless the editor answers it itself.
class ForwardingEditorWindows : public EditorWindows
{
public:
    explicit ForwardingEditorWindows(EditorWindows *others);

    QWidget *createMenuEditorWindow(const std::function<void()> &closed) override;
    QWidget *createMacroEditorWindow(const std::function<void()> &closed) override;
    bool hasUnsavedChanges(QWidget *editorWindow) const override;
    bool hasUnsavedChangesForProject(QWidget *editorWindow, const NWProjectSharedPtr &project) const override;
    FileOpenOutcome queryToImportMenu(QWidget *menuEditor, const QString &path) override;
    FileOpenOutcome queryToImportButton(QWidget *menuEditor, const QString &path) override;
    bool setCurrentMenu(QWidget *menuEditor, const QString &menuName) override;
    void selectMenuButton(QWidget *menuEditor, const QString &menuName, int buttonIndex) override;
    FileOpenOutcome queryToImportMacroAction(QWidget *macroEditor, const QString &path) override;
    void selectLibraryItem(QWidget *macroEditor, const QStringList &path) override;
    void selectAction(QWidget *macroEditor, const QStringList &path, int actionIndex) override;
    void runMacroGlobalHotkeyTriggered(QWidget *macroEditor) override;
    void runActionGlobalHotkeyTriggered(QWidget *macroEditor) override;
    void showHotkeyEditor() override;
    void editHotkeyForMacro(NWMacroAction *macro) override;
    bool hotkeyEditorIsVisible() const override;
    bool isHotkeyEditorWindow(const QWidget *window) const override;
    bool hotkeyEditorHasUnsavedChanges() const override;
    bool hotkeyEditorHasUnsavedChangesForProject(const NWProjectSharedPtr &project) const override;
    void deleteHotkeyEditor() override;

protected:
    EditorWindows *others() const { return m_others; }

private:
    EditorWindows *m_others;
};
