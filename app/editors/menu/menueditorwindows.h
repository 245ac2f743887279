#pragma once

#include "editorwindows.h"

// The menu editor's answers to the core's editor requests; every request for
// another editor goes on to the editors installed before it.
class MenuEditorWindows : public EditorWindows
{
public:
    explicit MenuEditorWindows(EditorWindows *next);

    QWidget *createMenuEditorWindow(const std::function<void()> &closed) override;
    bool hasUnsavedChanges(QWidget *editorWindow) const override;
    bool hasUnsavedChangesForProject(QWidget *editorWindow, const NWProjectSharedPtr &project) const override;
    void queryToImportMenu(QWidget *menuEditor, const QString &path) override;
    void queryToImportButton(QWidget *menuEditor, const QString &path) override;
    bool setCurrentMenu(QWidget *menuEditor, const QString &menuName) override;
    void selectMenuButton(QWidget *menuEditor, const QString &menuName, int buttonIndex) override;

    QWidget *createMacroEditorWindow(const std::function<void()> &closed) override;
    void queryToImportMacroAction(QWidget *macroEditor, const QString &path) override;
    void selectLibraryItem(QWidget *macroEditor, const QStringList &path) override;
    void selectAction(QWidget *macroEditor, const QStringList &path, int actionIndex) override;
    void runMacroGlobalHotkeyTriggered(QWidget *macroEditor) override;
    void runActionGlobalHotkeyTriggered(QWidget *macroEditor) override;
    void showHotkeyEditor() override;
    bool hotkeyEditorIsVisible() const override;
    bool isHotkeyEditorWindow(const QWidget *window) const override;
    bool hotkeyEditorHasUnsavedChanges() const override;
    bool hotkeyEditorHasUnsavedChangesForProject(const NWProjectSharedPtr &project) const override;
    void deleteHotkeyEditor() override;

private:
    EditorWindows *m_next;
};

// Joins the menu editor to the program, in front of the editors installed
// so far.
void installMenuEditor();
