#pragma once

#include <QObject>

#include <atomic>

// The platform's watch on the pointer for hot corners. The platform layer's
// event monitor installs it; without one no corner is reported.
class HotCornerMonitor
{
public:
    virtual ~HotCornerMonitor();
    // Reports each hit (1 upper left, 2 upper right, 3 lower left, 4 lower
    // right) to the receiver's slot, given as a slot signature text taking
    // one int, queued onto the receiver's thread.
    virtual void beginMonitoringHotCorners(QObject *receiver, const char *slot) = 0;
    virtual void endMonitoringHotCorners() = 0;

    static HotCornerMonitor *get();
    // Installs `monitor` (not owned; null removes it) and returns the one it
    // replaces.
    static HotCornerMonitor *install(HotCornerMonitor *monitor);
};

// The one object through which menu windows hear of hot-corner hits. The
// platform's monitoring runs only while at least one window listens to
// hotCornerActivated.
class HotCornerManager : public QObject
{
    Q_OBJECT
public:
    static HotCornerManager *get();

    int receiverCount() const { return receivers.load(); }

signals:
    void hotCornerActivated(int hotCorner);

public slots:
    void receivedHotCornerEvent(int hotCorner);
    void checkConnections();

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    HotCornerManager() = default;

    std::atomic<int> receivers{0};
};
