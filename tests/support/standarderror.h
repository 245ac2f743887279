/*
 * Points the error descriptor itself at a temporary file, so output that bypasses stdio is caught
 * too.
 */
#pragma once

#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <functional>

#include <unistd.h>

// What the process writes on standard error while `writing` runs.
inline QByteArray standardErrorOf(const std::function<void()> &writing)
{
    QTemporaryFile captured;
    if (!captured.open())
        return "no file";
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    if (saved < 0 || ::dup2(captured.handle(), STDERR_FILENO) < 0)
        return "no standard error";
    writing();
    // Flushed before the descriptor is restored, or buffered text would miss the file.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    captured.seek(0);
    return captured.readAll();
}
