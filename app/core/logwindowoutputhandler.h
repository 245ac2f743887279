#pragma once

#include <QtGlobal>

class QMessageLogContext;
class QString;

// The application's message handler once the application object exists:
// each line formatted by the message pattern goes to standard error (the log
// window takes them over when it exists); warnings and worse also go to the
// system log.
void logWindowOutputHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
