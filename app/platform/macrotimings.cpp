/*
 * Keeps one process-wide copy of the macro timings behind a mutex; both functions copy it whole
 * under the lock.
 */
#include "macrotimings.h"

#include <mutex>

namespace {

std::mutex timingsMutex;
MacroTimings currentTimings;

} // namespace

MacroTimings macroTimings()
{
    std::lock_guard<std::mutex> lock(timingsMutex);
    return currentTimings;
}

void setMacroTimings(const MacroTimings &timings)
{
    std::lock_guard<std::mutex> lock(timingsMutex);
    currentTimings = timings;
}
