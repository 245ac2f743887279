#pragma once

#include "nwprojectentity.h"

#include <QList>
#include <QPointer>
#include <QStringList>

class NWMacroAction;
class NWProjectIdentifier;
class QMagnifierWindow;
class QMenuWindow;

// What running macros needs of the application core and of the menu
// windows. The default host asks the installed application manager and the
// open projects' menu windows; tests install their own. Every call is made
// on the main thread.
class MacroExecutionHost
{
public:
    virtual ~MacroExecutionHost() = default;

    // The macro at a library path ("@project" paths in `project`'s library,
    // or the active project's when it is null); null for a folder or nothing.
    virtual NWMacroAction *macroActionAtPath(const QStringList &path, NWProjectSharedPtr project, bool warn);
    virtual NWProjectSharedPtr activeProject();
    // The project of that file, opened when it is not open yet; null when
    // opening fails or is refused, with `whyNot` (when given) saying why.
    // The boxes of the opening leave the keyboard to the window that has it.
    virtual NWProjectSharedPtr openProject(const QString &path, bool setActive, QString *whyNot);
    virtual NWProjectSharedPtr projectWithPath(const QString &path);
    // Option bit 1 asks whether to save unsaved changes first (in a box that
    // leaves the keyboard); false when the user cancelled.
    virtual bool closeProject(const NWProjectWeakPtr &project, int options);
    virtual NWProjectSharedPtr projectForProjectIdentifier(const NWProjectIdentifier *identifier,
                                                           const NWProjectSharedPtr &baseProject,
                                                           QList<NWProjectSharedPtr> &candidates);
    virtual void selectActionInMacroEditorWindow(const QStringList &macroPath, int actionIndex,
                                                 NWProjectSharedPtr project);
    // Every menu window of every open project, visible or not.
    virtual QList<QMenuWindow *> getMenuWindows();
    // With a project, kind 3 opens the named menus, 5 closes and 6 toggles
    // them, 7 hides `window` and opens them; kind 4 hides `window`.
    virtual void performMenuWindowAction(const QStringList &menus, int kind, NWProjectSharedPtr project,
                                         QPointer<QMenuWindow> window, bool force);

    // The application's one magnifier; null before the core made it.
    virtual QMagnifierWindow *getMagnifierWindow();

    static MacroExecutionHost *get();
    // Installs `host` (not owned; null restores the default) and returns the
    // one it replaces.
    static MacroExecutionHost *install(MacroExecutionHost *host);
};
