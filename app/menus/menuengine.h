#pragma once

#include "nwprojectentity.h"

#include <QString>
#include <QStringList>

class QMenuWindow;
class QObject;

// What menu windows ask of the action engine: running a button's macro with
// the window as its source, stopping a repeating macro, and the system-wide
// keystrokes that toggle menus. The default hands the macros to
// MenuActionManager; tests install a recorder.
class MenuEngine
{
public:
    virtual ~MenuEngine();

    virtual int invokeMacroActionAtPath(const QStringList &path, const NWProjectSharedPtr &project, bool repeat,
                                        QMenuWindow *source, bool suppressErrors) = 0;
    virtual void stopRepeatingMacroActionAtNextCycle() = 0;
    virtual void stopRepeatingMacroActionAtNextCycleForWindow(QMenuWindow *window) = 0;
    // `slot` is a slot signature text such as "1toggle()". False when the
    // key could not be had system-wide.
    virtual bool registerForHotkeyNotifications(const QString &keystroke, QObject *receiver, const char *slot) = 0;
    virtual void deregisterForHotkeyNotifications(const QString &keystroke, QObject *receiver) = 0;

    // The installed engine, else the default.
    static MenuEngine *get();
    // Installs `engine` (not owned; null restores the default) and returns the
    // one it replaces.
    static MenuEngine *install(MenuEngine *engine);
};
