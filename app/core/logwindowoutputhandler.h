#pragma once

#include <QtGlobal>

class QMessageLogContext;
class QString;

// The application's message handler once the application object exists:
// every message goes to standard error, warnings and worse to the system
// log too, and every line formatted by the message pattern to the log
// appender.
void logWindowOutputHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
