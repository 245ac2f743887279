#pragma once

#include "tactrelapi.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

// The functions of libtactrelapi that the application uses, looked up at run
// time; any of them is null when the library, or that function, is absent.
struct TactrelLibrary
{
    decltype(&NWApiRegisterEvent) registerEvent = nullptr;
    decltype(&NWApiOpen) open = nullptr;
    decltype(&NWApiUnregisterEvent) unregisterEvent = nullptr;
    decltype(&NWApiClose) close = nullptr;
    decltype(&NWApiGetRelativeDevice) getRelativeDevice = nullptr;
    decltype(&NWApiGetSettingSize) getSettingSize = nullptr;
    decltype(&NWApiGetSetting) getSetting = nullptr;
    decltype(&NWApiGetSettingAsInt) getSettingAsInt = nullptr;

    // Loads the first of the files that opens ("libtactrelapi.so.1" from
    // the library folder beside the program's bin/, the build tree, the install prefix, then the
    // system's search path); every function is null when none does. A
    // loaded library stays loaded for the life of the process.
    static TactrelLibrary load(const QStringList &aCandidates = defaultCandidates());
    static QStringList defaultCandidates();
};

// The handles of the driver's devices, in the order the driver counts them.
QList<quint8> tactrelGetDeviceList(const TactrelLibrary &library);
// A device setting as text (UTF-8); the library's success flag.
bool tactrelGetSetting(const TactrelLibrary &library, quint8 device, const char *name, QString &value);
bool tactrelGetSettingAsInt(const TactrelLibrary &library, quint8 device, const QString &name, int *value);

// The application's connection to the touch driver: it follows the driver's
// configuration events and keeps the names and display numbers of its
// devices.
class TactrelManager : public QObject
{
    Q_OBJECT

public:
    struct Device
    {
        QString name;
        int displayNumber = 0; // 1 for the first display; 0 for none

        bool operator==(const Device &other) const
        {
            return name == other.name && displayNumber == other.displayNumber;
        }
    };

    // The application's manager, with the library found by default.
    static TactrelManager *get();

    explicit TactrelManager(const TactrelLibrary &library, QObject *parent = nullptr);
    ~TactrelManager() override;

    // Registers for configuration events and opens the library; once, at start.
    void connect();
    // Unregisters and closes the library; once, at teardown.
    void disconnect();

    static void configurationCallback(unsigned long context, _PointerEvent *event);
    // Reads the devices again; runs on the global thread pool.
    void updateTactrelDeviceData();

    // (handle, name) of every known device in ascending handle order.
    QList<QPair<int, QString>> devicesAndNames() const;
    // The 0-based display of a device; -1 for an unknown device or none.
    int displayIndexForDevice(int device) const;
    bool isConnected() const { return m_connected; }

signals:
    // Emitted on the refreshing pool thread after the devices changed;
    // receivers get it queued.
    void deviceDataChanged();

private:
    void scheduleRefresh();

    TactrelLibrary m_library;
    std::atomic<bool> m_connected{false};
    mutable std::mutex m_cacheMutex;
    std::map<int, Device> m_devices;
    // Refreshes run one at a time.
    std::mutex m_refreshMutex;
    // Refreshes handed to the pool and not yet finished.
    std::mutex m_pendingMutex;
    std::condition_variable m_pendingDone;
    int m_pending = 0;
};
