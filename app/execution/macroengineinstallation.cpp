// The engine's answers to the toolkit's questions. This file is linked into
// every program that links the engine (see the folder's CMakeLists.txt), so
// they are installed before main() without a call from anywhere.

#include "hotkeymanager.h"
#include "macroengineservices.h"
#include "menuactionmanager.h"

namespace {

class EngineServices : public MacroEngineServices
{
public:
    QString displayNameForActionName(const QString &kind) const override
    {
        return MenuActionManager::displayNameForActionName(kind);
    }
    bool isKnownActionName(const QString &kind) const override { return MenuActionManager::isKnownActionName(kind); }
    bool hotkeyIsAvailable(const QString &keystroke) const override
    {
        return HotkeyManager::get()->hotkeyIsAvailable(keystroke);
    }
};

const bool engineServicesInstalled = [] {
    static EngineServices services;
    MacroEngineServices::install(&services);
    return true;
}();

} // namespace
