#include "menuengine.h"

#include "installedservice.h"
#include "menuactionmanager.h"

namespace {

// Macros run through MenuActionManager. System-wide keystrokes need the
// engine's hotkey manager, which plugs in here when it exists; until then a
// menu opens by every other way but its keystrokes.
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
    void registerForHotkeyNotifications(const QString &, QObject *, const char *) override {}
    void deregisterForHotkeyNotifications(const QString &, QObject *) override {}
};

} // namespace

MenuEngine::~MenuEngine() = default;

MenuEngine *MenuEngine::get()
{
    static DefaultMenuEngine fallback;
    return InstalledService<MenuEngine>::current(&fallback);
}

MenuEngine *MenuEngine::install(MenuEngine *engine)
{
    return InstalledService<MenuEngine>::install(engine);
}
