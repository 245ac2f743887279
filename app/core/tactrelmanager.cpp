/*
 * Loads the touch driver's library at run time and keeps a cached list of its devices. The library
 * calls configurationCallback, which finds the manager through theReceiver and schedules a refresh
 * on another thread; the refresh reads all devices, swaps the cache if they differ and emits
 * deviceDataChanged. Readers such as devicesAndNames see only the cache, under m_cacheMutex, and
 * never call the driver. The destructor waits a limited time for refreshes still under way, since
 * they use the manager.
 */
#include "tactrelmanager.h"

#include "threadhandoff.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>

#include <dlfcn.h>

#include <chrono>

namespace {

constexpr quint16 CodeDevicesChanged = NWApiConfigurationDevicesChanged;
constexpr quint16 CodeConnected = NWApiConfigurationConnected;
constexpr quint16 CodeDisconnected = NWApiConfigurationDisconnected;
// The buffer size for a value whose size is unknown or smaller than this.
constexpr int SmallValueBytes = 1024;
// A size the driver reports is trusted up to this many bytes.
constexpr int LargestValueBytes = 1 << 20;
// There are at most 255 device handles; a driver that never ends its list
// is not followed further.
constexpr int MostDevices = 255;
constexpr auto PendingRefreshWait = std::chrono::seconds(10);
// The run-time name (the soname): the unversioned link is a development file.
const char LibraryFileName[] = "libtactrelapi.so.1";

// The manager whose callback is registered with the library.
std::atomic<TactrelManager *> theReceiver{nullptr};

template<typename Function>
void resolve(void *handle, const char *name, Function &function)
{
    // dlsym gives null for a missing symbol, so each function must be tested before it is called.
    function = reinterpret_cast<Function>(dlsym(handle, name));
}

} // namespace

TactrelLibrary TactrelLibrary::load(const QStringList &aCandidates)
{
    for (const QString &candidate : aCandidates) {
        // RTLD_NOW makes a library with unresolved symbols fail here, where the next candidate can
        // be tried, and not at a later call. The first file that opens is taken, even if it lacks
        // some of the functions.
        void *handle = dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            continue;
        TactrelLibrary library;
        resolve(handle, "NWApiRegisterEvent", library.registerEvent);
        resolve(handle, "NWApiOpen", library.open);
        resolve(handle, "NWApiUnregisterEvent", library.unregisterEvent);
        resolve(handle, "NWApiClose", library.close);
        resolve(handle, "NWApiGetRelativeDevice", library.getRelativeDevice);
        resolve(handle, "NWApiGetSettingSize", library.getSettingSize);
        resolve(handle, "NWApiGetSetting", library.getSetting);
        resolve(handle, "NWApiGetSettingAsInt", library.getSettingAsInt);
        return library;
    }
    return TactrelLibrary();
}

QStringList TactrelLibrary::defaultCandidates()
{
    const QString fileName = QLatin1String(LibraryFileName);
    QStringList candidates;
    // The program's folder is known only once the application object exists.
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/../" QUINTARO_TACTRELAPI_LIBDIR "/")
                          + fileName;
#ifdef QUINTARO_TACTRELAPI_BUILD_DIR
    candidates << QStringLiteral(QUINTARO_TACTRELAPI_BUILD_DIR "/") + fileName;
#endif
#ifdef QUINTARO_TACTRELAPI_INSTALL_DIR
    candidates << QStringLiteral(QUINTARO_TACTRELAPI_INSTALL_DIR "/") + fileName;
#endif
    // A name without a slash makes dlopen search the system's library path.
    candidates << fileName;
    return candidates;
}

QList<quint8> tactrelGetDeviceList(const TactrelLibrary &library)
{
    QList<quint8> handles;
    if (!library.getRelativeDevice)
        return handles;
    for (int index = 0; index < MostDevices; ++index) {
        const quint8 handle = library.getRelativeDevice(index);
        // Handle 0 marks the end of the list.
        if (handle == 0)
            break;
        handles << handle;
    }
    return handles;
}

bool tactrelGetSetting(const TactrelLibrary &library, quint8 device, const char *name, QString &value)
{
    if (!library.getSetting)
        return false;
    int size = 0;
    const bool sized = library.getSettingSize && library.getSettingSize(device, name, &size) != 0;
    // The extra byte leaves room for the terminating null. A reported size of 300 gives 1024
    // bytes, 2000 gives 2001, and 5000000 is cut to 1048577.
    const int length = sized && size >= SmallValueBytes ? qMin(size, LargestValueBytes) + 1 : SmallValueBytes;
    QByteArray buffer(length, '\0');
    const bool read = library.getSetting(device, name, buffer.data(), length) != 0;
    // The length is bounded by the buffer, so text that fills it without a terminating null is not
    // read past its end. value is set even when the read fails.
    value = QString::fromUtf8(buffer.constData(), int(qstrnlen(buffer.constData(), uint(length))));
    return read;
}

bool tactrelGetSettingAsInt(const TactrelLibrary &library, quint8 device, const QString &name, int *value)
{
    if (!library.getSettingAsInt) {
        *value = 0;
        return false;
    }
    return library.getSettingAsInt(device, name.toLatin1().constData(), value) != 0;
}

TactrelManager *TactrelManager::get()
{
    static TactrelManager theManager(TactrelLibrary::load());
    return &theManager;
}

TactrelManager::TactrelManager(const TactrelLibrary &library, QObject *parent)
    : QObject(parent)
    , m_library(library)
{
}

TactrelManager::~TactrelManager()
{
    TactrelManager *self = this;
    // Clears the receiver only if it is still this manager. A failed exchange overwrites its first
    // argument, hence the local copy.
    theReceiver.compare_exchange_strong(self, nullptr);
    std::unique_lock<std::mutex> lock(m_pendingMutex);
    m_pendingDone.wait_for(lock, PendingRefreshWait, [this] { return m_pending == 0; });
}

void TactrelManager::connect()
{
    if (!m_library.registerEvent || !m_library.open) {
        qDebug() << "Tactrel is not available";
        return;
    }
    // Set before registering, so that an event arriving at once already finds its manager.
    theReceiver = this;
    m_library.registerEvent(0, 0, _EventConfiguration, &TactrelManager::configurationCallback);
    m_library.open();
}

void TactrelManager::disconnect()
{
    if (!m_library.close || !m_library.unregisterEvent)
        return;
    // Events are unregistered before the library closes, and the receiver is cleared last, so a
    // callback that comes in between still finds the manager.
    m_library.unregisterEvent(&TactrelManager::configurationCallback);
    m_library.close();
    TactrelManager *self = this;
    theReceiver.compare_exchange_strong(self, nullptr);
}

void TactrelManager::configurationCallback(unsigned long, _PointerEvent *event)
{
    // The library takes a plain function pointer, so the object has to come from theReceiver.
    TactrelManager *manager = theReceiver.load();
    if (!manager || !event || event->type != _EventConfiguration)
        return;
    // The code is stored low byte first: bytes 0x34 and 0x12 make 0x1234.
    switch (quint16(event->data[0] | (event->data[1] << 8))) {
    case CodeDevicesChanged:
        manager->scheduleRefresh();
        break;
    case CodeConnected:
        qDebug() << "Connected to Tactrel";
        // Set before the refresh is scheduled, because updateTactrelDeviceData returns at once
        // while not connected.
        manager->m_connected = true;
        manager->scheduleRefresh();
        break;
    case CodeDisconnected:
        // The cached devices stay, so names and displays are still answered from the last refresh.
        manager->m_connected = false;
        break;
    default:
        break;
    }
}

void TactrelManager::scheduleRefresh()
{
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        // Counted before the hand-over, so that the destructor also waits for a refresh that has
        // not begun.
        ++m_pending;
    }
    executeInSeparateThread([this] {
        updateTactrelDeviceData();
        // Held through the notification: the destructor cannot wake and destroy the condition
        // variable while it is still in use here.
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        --m_pending;
        m_pendingDone.notify_all();
    });
}

void TactrelManager::updateTactrelDeviceData()
{
    if (!m_connected)
        return;
    // Covers reading and storing together, so an older reading cannot replace a newer one. It
    // stays held during the signal, so a directly connected receiver must not call this method.
    std::lock_guard<std::mutex> refresh(m_refreshMutex);
    std::map<int, Device> devices;
    for (const quint8 handle : tactrelGetDeviceList(m_library)) {
        Device device;
        // The result is not checked: a device whose settings cannot be read is still listed.
        tactrelGetSetting(m_library, handle, "device_name", device.name);
        tactrelGetSettingAsInt(m_library, handle, QStringLiteral("monitor_number"), &device.displayNumber);
        devices[handle] = device;
    }
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        changed = devices != m_devices;
        if (changed)
            m_devices = std::move(devices);
    }
    // Outside the cache's lock: a receiver may read the devices at once.
    if (changed)
        emit deviceDataChanged();
}

QList<QPair<int, QString>> TactrelManager::devicesAndNames() const
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    QList<QPair<int, QString>> result;
    for (const auto &entry : m_devices)
        result << qMakePair(entry.first, entry.second.name);
    return result;
}

int TactrelManager::displayIndexForDevice(int device) const
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    const auto it = m_devices.find(device);
    // The driver counts displays from 1, so 2 becomes index 1, and 0 becomes -1 like an unknown
    // device.
    if (it == m_devices.end() || it->second.displayNumber == 0)
        return -1;
    return it->second.displayNumber - 1;
}
