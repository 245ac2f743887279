// Start and end of the platform layer, and the log handler used before the
// application object exists.

#include "platform.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <syslog.h>

bool platformInitialize()
{
    // The keystroke and event filtering threads start here once the platform
    // has them; the simulated desktop needs no set-up of its own.
    initializeKeycodeTranslation();
    return fixQuitWithUnsavedChangesBehavior();
}

void platformDeinitialize()
{
    deinitializeKeycodeTranslation();
}

void platformPrint(const QByteArray &text)
{
    syslog(LOG_NOTICE, "%s", text.constData());
}

void logDebugMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg) {
        const QByteArray line = message.toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        return;
    }
    platformPrint(message.toLocal8Bit());
}
