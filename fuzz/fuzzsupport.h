#pragma once

#include "dialogresponder.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>

// Installs a responder that answers every dialog with OK.
void answerDialogs();
// The framework's program identity and settings of the fuzz programs, set
// once.
void useFrameworkProgram();
// A private folder that lives as long as the process.
QString scratchFolder();
bool writeFile(const QString &path, const QByteArray &bytes);
// Reports a finding that no sanitizer sees (two readers disagree) and ends
// the process, so that the fuzzer keeps the input.
[[noreturn]] void fuzzFinding(const QString &what);
// Runs the event loop until `done` holds or `timeoutMs` passed; deferred
// deletions included. The default is generous: on a busy machine a few
// seconds pass for nothing, and a finding must be a fault.
bool processEventsUntil(const std::function<bool()> &done, int timeoutMs = 10000);
