/*
 * Ends the process once when the X display is lost. A report from any thread stores the display's
 * name and queues the ending to the main thread, where the message is printed and the process ends
 * quickly.
 */
#include "displayloss.h"

#include "platform.h"
#include "quickprocessend.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> theLoss{false};
std::mutex theNameMutex;
QByteArray theDisplay;
// Set by the first call that gets through to the ending.
std::atomic<bool> theEnd{false};

bool onMainThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace

void reportDisplayLost(const QByteArray &display)
{
    {
        std::lock_guard<std::mutex> lock(theNameMutex);
        if (theLoss)
            return;
        // The name is stored before the flag, so whoever sees the flag finds the name. Later
        // reports change nothing.
        theDisplay = display;
        theLoss = true;
    }
    // Without an application object nothing is queued; the loss stays recorded for a later call of
    // endIfDisplayLost.
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, [] { endIfDisplayLost(); }, Qt::QueuedConnection);
}

bool displayLost()
{
    return theLoss;
}

void endIfDisplayLost()
{
    // A line written on the way (the cleanup's) must not start the end again.
    if (!theLoss || !onMainThread() || theEnd.exchange(true))
        return;
    QByteArray display;
    {
        std::lock_guard<std::mutex> lock(theNameMutex);
        display = theDisplay;
    }
    const QByteArray line = QStringLiteral("Error: the X display \"%1\" is gone; %2 ends.")
                                .arg(QString::fromLocal8Bit(display), QCoreApplication::applicationName())
                                .toLocal8Bit();
    platformPrint(line);
    // Other threads still use what exit()'s clean-up would destroy.
    endProcessQuickly(1, line);
}
