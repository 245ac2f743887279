#pragma once

#include <QString>

#include <string>

// Latin-1 text of a string, ending at its first NUL character.
std::string Q2S(const QString &text);

// Logs where a failure arose and throws it as a KVFError.
[[noreturn]] void _KVFThrow(const QString &message, const char *file, long line);

#define KVFThrow(message) _KVFThrow((message), __FILE__, __LINE__)

// Broken preconditions of the framework stop the process, in every build.
#define KVF_REQUIRE(condition, what)                                                   \
    do {                                                                               \
        if (!(condition))                                                              \
            qFatal("KVF precondition failed: %s (%s:%d)", what, __FILE__, __LINE__);   \
    } while (false)
