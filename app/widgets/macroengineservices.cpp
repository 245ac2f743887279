/*
 * Gives neutral answers when no other services are installed: action names are shown unchanged,
 * none is known and every hotkey is free.
 */
#include "macroengineservices.h"

#include "installedservice.h"

MacroEngineServices *MacroEngineServices::get()
{
    // Static, so the fallback pointer stays valid after get returns.
    static MacroEngineServices none;
    return InstalledService<MacroEngineServices>::current(&none);
}

void MacroEngineServices::install(MacroEngineServices *services)
{
    InstalledService<MacroEngineServices>::install(services);
}

QString MacroEngineServices::displayNameForActionName(const QString &kind) const
{
    return kind;
}

bool MacroEngineServices::isKnownActionName(const QString &) const
{
    return false;
}

bool MacroEngineServices::hotkeyIsAvailable(const QString &) const
{
    return true;
}
