/*
 * Ties the platform's hot corner monitoring to the number of listeners. Connecting to
 * hotCornerActivated raises an atomic count and disconnecting lowers it; after either,
 * checkConnections() starts or ends monitoring in the main thread. The monitor reports hits to
 * receivedHotCornerEvent(), which passes them on as the signal.
 */
#include "hotcornermanager.h"

#include "installedservice.h"
#include "menuapplicationcore.h"
#include "threadhandoff.h"

#include <QCoreApplication>
#include <QMetaMethod>

HotCornerMonitor::~HotCornerMonitor() = default;

HotCornerMonitor *HotCornerMonitor::get()
{
    return InstalledService<HotCornerMonitor>::current(nullptr);
}

HotCornerMonitor *HotCornerMonitor::install(HotCornerMonitor *monitor)
{
    return InstalledService<HotCornerMonitor>::install(monitor);
}

HotCornerManager *HotCornerManager::get()
{
    // Created once, by whichever thread asks first. It is then moved to the application's thread,
    // since queued slot calls run in the thread an object belongs to.
    static HotCornerManager *manager = [] {
        auto *created = new HotCornerManager;
        if (QCoreApplication *application = QCoreApplication::instance())
            created->moveToThread(application->thread());
        return created;
    }();
    return manager;
}

void HotCornerManager::receivedHotCornerEvent(int hotCorner)
{
    emit hotCornerActivated(hotCorner);
}

void HotCornerManager::checkConnections()
{
    if (MenuApplicationCore::get()->isQuitting())
        return;
    executeInMainThread([this] {
        HotCornerMonitor *monitor = HotCornerMonitor::get();
        if (!monitor)
            return;
        // The count is read when the call runs, so queued calls settle on the
        // latest state.
        if (receivers.load() < 1)
            monitor->endMonitoringHotCorners();
        else
            monitor->beginMonitoringHotCorners(this, "1receivedHotCornerEvent(int)");
    });
}

void HotCornerManager::connectNotify(const QMetaMethod &signal)
{
    // Connections to other signals, such as destroyed(), must not count as listeners.
    if (signal != QMetaMethod::fromSignal(&HotCornerManager::hotCornerActivated))
        return;
    ++receivers;
    checkConnections();
}

void HotCornerManager::disconnectNotify(const QMetaMethod &signal)
{
    if (signal != QMetaMethod::fromSignal(&HotCornerManager::hotCornerActivated))
        return;
    --receivers;
    checkConnections();
}
