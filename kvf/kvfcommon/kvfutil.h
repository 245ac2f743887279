#pragma once

#include <QString>

#include <string>

// Latin-1 text of a string, ending at its first NUL character.
std::string Q2S(const QString &text);

// Logs where a failure arose and throws it as a KVFError.
[[noreturn]] void _KVFThrow(const QString &message, const char *file, long line);

#define KVFThrow(message) _KVFThrow((message), __FILE__, __LINE__)
