#pragma once

#include <QByteArray>
#include <QString>

// Paths handed to the file system. A zero byte ends a path for the system's
// calls, and QFile's own open cuts the path there too, so a path that holds
// one would reach another file: it names no file and is refused, with an
// error in the log, as Qt's other file functions refuse it.

// False, after logging the refusal, for a path that holds a zero byte.
bool isUsableFilePath(const QString &path);
// The path in the file system's encoding for a system call; false (errno
// EINVAL) for a path that holds a zero byte.
bool nativeFilePath(const QString &path, QByteArray &native);
