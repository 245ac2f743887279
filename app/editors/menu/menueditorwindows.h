#pragma once

#include "editorwindows.h"

// The menu editor's answers to the core's editor requests; every request for
// another editor goes on to the editors installed before it.
class MenuEditorWindows : public ForwardingEditorWindows
{
public:
    using ForwardingEditorWindows::ForwardingEditorWindows;

    QWidget *createMenuEditorWindow(const std::function<void()> &closed) override;
    bool hasUnsavedChanges(QWidget *editorWindow) const override;
    bool hasUnsavedChangesForProject(QWidget *editorWindow, const NWProjectSharedPtr &project) const override;
    FileOpenOutcome queryToImportMenu(QWidget *menuEditor, const QString &path) override;
    FileOpenOutcome queryToImportButton(QWidget *menuEditor, const QString &path) override;
    bool setCurrentMenu(QWidget *menuEditor, const QString &menuName) override;
    void selectMenuButton(QWidget *menuEditor, const QString &menuName, int buttonIndex) override;
};

// Joins the menu editor to the program, in front of the editors installed
// so far.
void installMenuEditor();
