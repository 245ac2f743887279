/*
 * Passes each Qt message to the global log appender, raw and formatted, and drops it when there is
 * no appender; a fatal message aborts after being logged.
 */
#include "logwindowoutputhandler.h"

#include "platform.h"
#include "qtlogwindow.h"

#include <QString>

#include <cstdlib>

void logWindowOutputHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogAppender *appender = LogAppender::globalLogAppender();
    if (!appender || LogAppender::deinitialized)
        return;
    appender->outputHandler(messageTypeToLog(type, context, message), message,
                            qFormatLogMessage(type, context, message));
    if (type == QtFatalMsg)
        std::abort();
}
