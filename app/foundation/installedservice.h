#pragma once

#include <atomic>

// One process-wide, replaceable implementation of a service interface T:
// the application core or a test installs its own, the rest of the program
// asks for the current one. Reads are atomic, so any thread may ask.
template <typename T>
class InstalledService
{
public:
    // The installed implementation, else `fallback` (may be null).
    static T *current(T *fallback)
    {
        T *installed = slot().load();
        return installed ? installed : fallback;
    }
    // Installs `service` (not owned; null removes it) and returns the one it
    // replaces.
    static T *install(T *service) { return slot().exchange(service); }

private:
    static std::atomic<T *> &slot()
    {
        static std::atomic<T *> installed{nullptr};
        return installed;
    }
};
