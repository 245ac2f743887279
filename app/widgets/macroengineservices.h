#pragma once

#include <QString>

// What the toolkit asks of the macro engine, which sits above it: the names
// of the action kinds and whether a system-wide hot key is free. The engine
// installs its answers in every program that links it; this base stands for
// a program without the engine (no kind is known, every key is free).
class MacroEngineServices
{
public:
    virtual ~MacroEngineServices() = default;

    // The installed engine, else the base.
    static MacroEngineServices *get();
    // Installs `services` (not owned); null restores the base.
    static void install(MacroEngineServices *services);

    // The name a kind of action is shown under.
    virtual QString displayNameForActionName(const QString &kind) const;
    // Whether the engine runs actions of the kind.
    virtual bool isKnownActionName(const QString &kind) const;
    // Whether the keystroke text can be had as a system-wide hot key.
    virtual bool hotkeyIsAvailable(const QString &keystroke) const;
};
