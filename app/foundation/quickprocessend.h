#pragma once

// An end of the process that does not wait for its other threads: exit()'s
// clean-up would destroy beneath them what they still use. What must not
// outlive the process goes all the same.

#include <QByteArray>

#include <functional>

// What the program adds to the clean-up of such an end (the single-instance
// link lets its socket and lock go); runs on the main thread.
void setQuickProcessEndCleanup(std::function<void()> cleanup);

// Runs the clean-up, removes the private temporary files that other threads
// still work on, writes `line` (when given) on standard error, flushes the
// output and ends the process with `exitCode`.
[[noreturn]] void endProcessQuickly(int exitCode, const QByteArray &line = QByteArray());
