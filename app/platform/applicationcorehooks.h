#pragma once

#include <functional>

// What the platform layer asks of the application core, handed in by the
// core when it starts: showing the macro editor window.
class ApplicationCoreHooks
{
public:
    static void setShowMacroEditorWindow(const std::function<void()> &handler);
    static void showMacroEditorWindow();
};
