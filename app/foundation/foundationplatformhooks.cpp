/*
 * Keeps the operations in one function-local static that the setter replaces as a whole. Each call
 * tests its own member first: without it the query answers false and the attachment does nothing.
 */
#include "foundationplatformhooks.h"

namespace {
FoundationPlatformHooks &installedHooks()
{
    static FoundationPlatformHooks hooks;
    return hooks;
}
} // namespace

void setFoundationPlatformHooks(const FoundationPlatformHooks &hooks)
{
    installedHooks() = hooks;
}

bool foundationIsBigSurOrLater()
{
    const FoundationPlatformHooks &hooks = installedHooks();
    return hooks.isBigSurOrLater && hooks.isBigSurOrLater();
}

void foundationAddChildWindow(QWidget *window, QWidget *child)
{
    const FoundationPlatformHooks &hooks = installedHooks();
    if (hooks.addChildWindow)
        hooks.addChildWindow(window, child);
}
