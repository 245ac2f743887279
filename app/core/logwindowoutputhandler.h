#pragma once

#include <QtGlobal>

class QMessageLogContext;
class QString;

// The application's message handler once the application object exists:
// debug and info messages go to standard error, the others to the system
// log, and every line formatted by the message pattern to the log appender.
void logWindowOutputHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
