// The small interface through which the core reaches the hot keys.

#include "globalhotkeys.h"

namespace {

GlobalHotkeys *installedHotkeys = nullptr;

} // namespace

GlobalHotkeys *GlobalHotkeys::get()
{
    static GlobalHotkeys base;
    return installedHotkeys ? installedHotkeys : &base;
}

void GlobalHotkeys::install(GlobalHotkeys *hotkeys)
{
    installedHotkeys = hotkeys;
}

bool GlobalHotkeys::registerHotkey(const QString &, QObject *, const std::function<void()> &)
{
    return true;
}

void GlobalHotkeys::deregisterHotkey(const QString &, QObject *) {}

