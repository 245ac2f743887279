#pragma once

#include "nwprojectentity.h"

#include <QString>
#include <QStringList>

#include <functional>

class NWMacroAction;
class QAction;
class QMenu;
class QWidget;

// What menu windows ask of the application core. The core implements it and
// installs it at start-up; tests install fakes. Without one, the editors do
// not open, no driver display is known and the application is not quitting.
class MenuApplicationCore
{
public:
    virtual ~MenuApplicationCore();

    // Command+Shift-click on a button.
    virtual void selectButtonInMenuEditorWindow(const QString &menuName, int index,
                                                const NWProjectSharedPtr &project) = 0;
    // Command-click on a button whose action opens, closes or toggles a menu.
    virtual void selectMenuInMenuEditorWindow(const QString &menuName, const NWProjectSharedPtr &project) = 0;
    // Command-click on a button that runs a macro.
    virtual void selectMacroActionInMacroEditorWindow(const QStringList &path, const NWProjectSharedPtr &project) = 0;
    // The index of the screen that the touch driver assigns to a device
    // (numbered from 1), or -1.
    virtual int displayIndexForDevice(int device) const = 0;
    // Read from any thread.
    virtual bool isQuitting() const = 0;
    // The menu of every macro library, each in a submenu from `factory`,
    // with `project`'s macros as the project's; picking an entry calls
    // `callback` with it (its data is the item's library path). Without a
    // core the menu stays empty.
    virtual void createMacroActionMenu(QMenu *menu, const NWProjectSharedPtr &project,
                                       const std::function<void(QAction *)> &callback,
                                       const std::function<QMenu *(QWidget *)> &factory);
    // The macro at a library path; null when there is none.
    virtual NWMacroAction *macroActionAtPath(const QStringList &path, const NWProjectSharedPtr &project,
                                             bool logging) const;

    // The installed core, else one that does nothing.
    static MenuApplicationCore *get();
    // Installs `core` (not owned; null removes it) and returns the one it
    // replaces.
    static MenuApplicationCore *install(MenuApplicationCore *core);
};
