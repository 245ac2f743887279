#pragma once

#include <atomic>

// Set by NWApiOpen once the framework was started, cleared by NWApiClose.
extern std::atomic<bool> kvfOk;
