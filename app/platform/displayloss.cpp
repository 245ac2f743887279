#include "displayloss.h"

#include "platform.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <mutex>

#include <unistd.h>

namespace {

std::function<void()> theCleanup;
std::atomic<bool> theLoss{false};
std::mutex theNameMutex;
QByteArray theDisplay;
std::atomic<bool> theEnd{false};

bool onMainThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace

void setDisplayLossCleanup(std::function<void()> cleanup)
{
    theCleanup = std::move(cleanup);
}

void reportDisplayLost(const QByteArray &display)
{
    {
        std::lock_guard<std::mutex> lock(theNameMutex);
        if (theLoss)
            return;
        theDisplay = display;
        theLoss = true;
    }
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
    if (theCleanup)
        theCleanup();
    QByteArray display;
    {
        std::lock_guard<std::mutex> lock(theNameMutex);
        display = theDisplay;
    }
    const QByteArray line = QStringLiteral("Error: the X display \"%1\" is gone; %2 ends.")
                                .arg(QString::fromLocal8Bit(display), QCoreApplication::applicationName())
                                .toLocal8Bit();
    platformPrint(line);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(nullptr);
    // Not exit(): its clean-up would run beneath the other threads, which
    // still use what it destroys.
    ::_exit(1);
}
