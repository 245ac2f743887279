#pragma once

#include <functional>

class QWidget;

// Platform operations that foundation code calls. The platform layer builds
// on the foundation, so it hands them down when it starts. Until then the
// foundation treats the system as older than macOS 11 and attaches no child
// windows.
struct FoundationPlatformHooks
{
    std::function<bool()> isBigSurOrLater;
    std::function<void(QWidget *window, QWidget *child)> addChildWindow;
};

void setFoundationPlatformHooks(const FoundationPlatformHooks &hooks);

// The installed operations, or their fallbacks.
bool foundationIsBigSurOrLater();
void foundationAddChildWindow(QWidget *window, QWidget *child);
