#pragma once

#include <functional>

// Checks `done` until it holds or `timeoutMs` have passed, turning the calling
// thread's event loop between checks (every `intervalMs`), so that a wait on
// the main thread keeps the user interface alive. No check is made when the
// time-out is not positive. True when `done` held; an interruption of the
// thread's waits (waitinterruption.h) ends it as false.
bool pollWithTimers(const std::function<bool()> &done, int timeoutMs, int intervalMs);
