#pragma once

#include "platformbackend.h"

#include <QString>

#include <memory>

// Which backend the running program uses: X11 when Qt runs on xcb, the
// simulated desktop otherwise (offscreen). The environment variable
// "QUINTARO_PLATFORM_BACKEND", else the preference "platformBackend",
// forces one: "x11" or "simulated" ("auto" or anything else chooses).
enum class PlatformBackendKind { Simulated, X11 };

PlatformBackendKind choosePlatformBackend(const QString &qtPlatformName, const QString &forced);

// Creates the chosen backend and installs it; it stays installed until the
// returned object is destroyed. An X11 backend that cannot open its display
// falls back to the simulated desktop.
std::unique_ptr<PlatformBackend> installPlatformBackendForWindowSystem();

// Whether the X server that DISPLAY names takes a connection. Qt's X11
// platform ends the process without a word when it does not.
bool x11DisplayCanBeOpened();

// How many posted events the running program's simulated desktop keeps.
constexpr int runningProgramPostedEventLimit = 256;
