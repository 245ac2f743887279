/*
 * Routes what menu windows ask of the action engine to whichever engine is installed, or else to a
 * default that forwards each call unchanged to the macro manager or the hotkey manager. The window
 * code calls get() anew for each piece of work, so a newly installed engine takes effect with the
 * next one.
 */
#include "menuengine.h"

#include "hotkeymanager.h"
#include "installedservice.h"
#include "menuactionmanager.h"

namespace {

// Macros run through MenuActionManager, system-wide keystrokes through the
// engine's HotkeyManager.
class DefaultMenuEngine : public MenuEngine
{
public:
    int invokeMacroActionAtPath(const QStringList &path, const NWProjectSharedPtr &project, bool repeat,
                                QMenuWindow *source, bool suppressErrors) override
    {
        return MenuActionManager::get()->invokeMacroActionAtPath(path, project, repeat, source, suppressErrors);
    }
    void stopRepeatingMacroActionAtNextCycle() override
    {
        MenuActionManager::get()->stopRepeatingMacroActionAtNextCycle();
    }
    void stopRepeatingMacroActionAtNextCycleForWindow(QMenuWindow *window) override
    {
        MenuActionManager::get()->stopRepeatingMacroActionAtNextCycleForWindow(window);
    }
    bool registerForHotkeyNotifications(const QString &keystroke, QObject *receiver, const char *slot) override
    {
        // The manager's answer goes back to the caller, which learns from it whether the keystroke
        // is in force.
        return HotkeyManager::get()->registerForHotkeyNotifications(keystroke, receiver, slot);
    }
    void deregisterForHotkeyNotifications(const QString &keystroke, QObject *receiver) override
    {
        HotkeyManager::get()->deregisterForHotkeyNotifications(keystroke, receiver);
    }
};

} // namespace

MenuEngine::~MenuEngine() = default;

MenuEngine *MenuEngine::get()
{
    // Holds no state of its own, so falling back to it after another engine is removed needs no
    // set-up.
    static DefaultMenuEngine fallback;
    return InstalledService<MenuEngine>::current(&fallback);
}

MenuEngine *MenuEngine::install(MenuEngine *engine)
{
    return InstalledService<MenuEngine>::install(engine);
}
