// Reading and writing one setting, the driver's version, device positions
// and the geometry of the local screens.

#include "apirequest.h"
#include "tactrelapiqt.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstring>

namespace {

constexpr int IntBufferBytes = 64;
// NWApiGetDriverVersion takes no length, so its caller has to provide at least this many bytes.
constexpr int DriverVersionBytes = 16;

// getsetting and getcontrollersetting: the first value into the buffer.
uint16_t readSetting(const QString &aFunction, const QString &aEntering, ApiRequest &aRequest, char *aBuffer,
                     int aLength)
{
    ApiTrace(aEntering);
    // Send() has already stored and logged the error, so returning 0 is enough.
    if (!aRequest.Send())
        return 0;
    const QString *value = ApiFirstValue(aRequest.Reply());
    if (!value)
        return 0;
    // The value goes out as UTF-8 and is cut by bytes, so a full buffer can end inside a character
    // and has no closing NUL.
    ApiCopyBounded(aBuffer, aLength, value->toUtf8());
    ApiTrace(QStringLiteral("Leaving ") + aFunction);
    return 1;
}

uint16_t setSettingInternal(uint8_t aDevice, const QString &aName, const QString &aValue, bool anIsDevice,
                            bool anIsInt)
{
    // Writing monitor_number first marks the same device as identified, as a device setting
    // whatever anIsDevice says. The result of that extra write is ignored, so the requested write
    // goes ahead even if it failed. The recursion stops after one level, since "identified" does
    // not match this test.
    if (aName == QLatin1String("monitor_number"))
        setSettingInternal(aDevice, QStringLiteral("identified"), QStringLiteral("1"), true, true);
    ApiTrace(QStringLiteral("Entering NWApiSetSettingInternal"));
    ApiRequest request = ApiSetSettingRequest(aDevice, aName, aValue, anIsDevice, anIsInt);
    if (!request.Send())
        return 0;
    ApiTrace(QStringLiteral("Leaving NWApiSetSettingInternal"));
    return 1;
}

} // namespace

bool ApiRelativeDevice(int anIndex, uint8_t &aHandle)
{
    // Cleared first, so that the failure returns below leave 0 rather than an old handle.
    aHandle = 0;
    ApiTrace(QStringLiteral("Entering NWApiGetRelativeDevice"));
    ApiRequest request;
    request.Mode(QStringLiteral("getrelativedevice")).Number(QStringLiteral("index"), anIndex);
    if (!request.Send())
        return false;
    const KVFParsedArgs &reply = request.Reply();
    // A request can succeed and still bring back an error entry. It is treated like a failed send,
    // so that callers can tell a daemon error from the end of the list.
    if (reply.HasNamedArg(QStringLiteral("error"))) {
        const QString &error = reply.NamedScalar(QStringLiteral("error"));
        ApiTrace(QStringLiteral("Server reports error:") + error);
        ApiSetLastError(error);
        return false;
    }
    bool ok = false;
    const uint handle = reply.NamedScalar(QStringLiteral("handle"), true).toUInt(&ok, 10);
    ApiTrace(QStringLiteral("Leaving NWApiGetRelativeDevice"));
    // The text "7" gives handle 7. Text that is not a number gives 0 with a true result, which
    // callers walking the list take as its end.
    aHandle = ok ? uint8_t(handle & 0xFF) : uint8_t(0);
    return true;
}

extern "C" {

uint16_t NWApiGetSetting(uint8_t device, const char *name, char *buffer, int length)
{
    return ApiBoundary(uint16_t(0), [&] {
        // The trace line shows the name as the caller wrote it, while the request carries it in
        // lower case.
        const QString settingName = ApiText(name);
        ApiRequest request = ApiSettingRequest(device, settingName);
        return readSetting(QStringLiteral("NWApiGetSetting"), QStringLiteral("Entering NWApiGetSetting ") + settingName,
                           request, buffer, length);
    });
}

uint16_t NWApiGetControllerSetting(uint8_t controller, const char *name, char *buffer, int length)
{
    return ApiBoundary(uint16_t(0), [&] {
        const QString settingName = ApiText(name);
        ApiRequest request = ApiControllerSettingRequest(controller, settingName);
        return readSetting(QStringLiteral("NWApiGetControllerSetting"),
                           QStringLiteral("Entering NWApiGetControllerSetting") + settingName, request, buffer, length);
    });
}

uint16_t NWApiGetSettingAsInt(uint8_t device, const char *name, int *value)
{
    return ApiBoundary(uint16_t(0), [&] {
        char buffer[IntBufferBytes] = {};
        // Goes through the exported text call, which has its own boundary: an exception in there
        // arrives here as result 0, with the last error set.
        const uint16_t read = NWApiGetSetting(device, name, buffer, IntBufferBytes);
        int number = 0;
        if (read) {
            bool ok = false;
            // strnlen is needed because a value of 64 bytes or more fills the buffer without a
            // NUL. "42" gives 42; "1.5" or a number too large for int gives 0, and the result is
            // still 1 because the setting was read.
            number = QString::fromUtf8(buffer, int(strnlen(buffer, IntBufferBytes))).toInt(&ok, 10);
            if (!ok)
                number = 0;
        }
        // Written after a failed read too, so the caller finds 0 there and not its former value.
        if (value)
            *value = number;
        return read;
    });
}

uint16_t NWApiGetRotate(uint8_t device, int *angle)
{
    return ApiBoundary(uint16_t(0), [&] {
        // The result of the read is dropped: when it fails, the caller gets angle 0 and the return
        // value 1.
        NWApiGetSettingAsInt(device, "private.screen_rotation.angle", angle);
        return uint16_t(1);
    });
}

uint16_t NWApiSetSetting(uint8_t device, const char *name, const char *value, uint16_t isDevice)
{
    // Sends the value as text with is_int "n", even when it consists of digits;
    // NWApiSetSettingFromInt is the call that sets the flag.
    return ApiBoundary(uint16_t(0),
                       [&] { return setSettingInternal(device, ApiText(name), ApiText(value), isDevice != 0, false); });
}

uint16_t NWApiSetSettingFromInt(uint8_t device, const char *name, int value, uint16_t isDevice)
{
    return ApiBoundary(uint16_t(0), [&] {
        return setSettingInternal(device, ApiText(name), QString::number(value), isDevice != 0, true);
    });
}

uint16_t NWApiRemove(uint8_t device, const char *name)
{
    return ApiBoundary(uint16_t(0), [&] {
        // Removal is a write of this marker text through the same setsetting request, so the
        // marker must stay exactly as it is. The is_device flag is "n" for any handle.
        return setSettingInternal(device, ApiText(name), QStringLiteral("<NULL-VALUE>"), false, false);
    });
}

uint16_t NWApiSetDefault(const char *controller, const char *name, const char *value)
{
    return ApiBoundary(uint16_t(0), [&] {
        ApiTrace(QStringLiteral("Entering NWApiSetDefault"));
        // Built by hand because ApiSetSettingRequest() has no controller entry. The default is
        // addressed by that entry, with id 0 and is_device "y".
        ApiRequest request;
        request.Mode(QStringLiteral("setsetting"))
            .Arg(QStringLiteral("name"), ApiText(name))
            .Arg(QStringLiteral("id"), QStringLiteral("0"))
            .Arg(QStringLiteral("controller"), ApiText(controller))
            .Flag(QStringLiteral("is_int"), false)
            .Flag(QStringLiteral("is_device"), true)
            .Arg(QStringLiteral("value"), ApiText(value));
        // This one failure leaves the last error as it was.
        if (!request.Send(false))
            return uint16_t(0);
        ApiTrace(QStringLiteral("Leaving NWApiSetDefault"));
        return uint16_t(1);
    });
}

uint16_t NWApiMousePortInterfaceEnable(uint8_t, uint16_t enable)
{
    return ApiBoundary(uint16_t(0), [&] {
        ApiTrace(QStringLiteral("Entering NWApiMousePortInterfaceEnable"));
        // The device parameter is ignored: the switch is written to device 0 without the device
        // flag, as the decimal text of enable.
        const uint16_t result = NWApiSetSettingFromInt(0, "mouseport.enabled", int(enable), 0);
        ApiTrace(QStringLiteral("Leaving NWApiMousePortInterfaceEnable"));
        return result;
    });
}

uint16_t NWApiGetDriverVersion(char *buffer)
{
    return ApiBoundary(uint16_t(0), [&] {
        ApiTrace(QStringLiteral("Entering NWApiGetDriverVersion"));
        ApiRequest request;
        request.Mode(QStringLiteral("getdriverversion"));
        if (!request.Send())
            return uint16_t(0);
        const QString &version = request.Reply().NamedScalar(QStringLiteral("version"));
        // A version of 5 characters is followed by 11 NULs; one of 16 or more fills the buffer and
        // has no closing NUL.
        ApiCopyBounded(buffer, DriverVersionBytes, version.toLatin1());
        ApiTrace(QStringLiteral("Leaving NWApiGetDriverVersion"));
        return uint16_t(1);
    });
}

uint8_t NWApiGetRelativeDevice(int index)
{
    return ApiBoundary(uint8_t(0), [&] {
        uint8_t handle = 0;
        // A result of 0 stands both for an index past the last device and for a failure. Code that
        // must tell them apart calls ApiRelativeDevice() and checks its bool.
        return ApiRelativeDevice(index, handle) ? handle : uint8_t(0);
    });
}

int NWApiGetRelativeDeviceFromHandle(uint8_t handle)
{
    // Failure is -1 here because 0 is the index of the first device.
    return ApiBoundary(-1, [&] {
        ApiTrace(QStringLiteral("Entering NWApiGetRelativeDevice"));
        ApiRequest request;
        request.Mode(QStringLiteral("getrelativedevicefromhandle")).Number(QStringLiteral("handle"), handle);
        if (!request.Send())
            return -1;
        const int index = request.Reply().NamedScalar(QStringLiteral("index")).toInt();
        ApiTrace(QStringLiteral("Leaving NWApiGetRelativeDevice"));
        return index;
    });
}

uint16_t NWApiGetMonitorMetricsForMonitor(int monitor, long *width, long *height, long *left, long *top)
{
    return ApiBoundary(uint16_t(0), [&] {
        ApiTrace(QStringLiteral("Entering NWApiGetMonitorMetricsForMonitor"));
        auto fail = [](const QString &aText) {
            ApiTrace(QStringLiteral("Error: ") + aText);
            ApiSetLastError(aText);
            return uint16_t(0);
        };
        // A host without a graphical application object has no screens.
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return fail(QStringLiteral("No screens: the program has no graphical application object"));
        const QList<QScreen *> screens = QGuiApplication::screens();
        // Monitors count from 1: with two screens, 1 and 2 pick list positions 0 and 1. Zero and
        // negative numbers select the primary screen.
        QScreen *const screen =
            monitor >= 1 && monitor <= screens.size() ? screens.at(monitor - 1) : QGuiApplication::primaryScreen();
        // A number past the last screen also fell back to the primary one above, so it has to be
        // refused here: with two screens, monitor 3 is an error.
        if (monitor > screens.size() || !screen)
            return fail(QStringLiteral("Invalid value for aMonitor"));
        const QRect geometry = screen->geometry();
        const long values[] = {geometry.width(), geometry.height(), geometry.left(), geometry.top()};
        long *const outputs[] = {width, height, left, top};
        // A caller may pass null for any measure it does not need. The outputs are first touched
        // here, so a failed call leaves them unchanged.
        for (int i = 0; i < 4; ++i) {
            if (outputs[i])
                *outputs[i] = values[i];
        }
        return uint16_t(1);
    });
}

} // extern "C"

uint16_t NWApiGetMonitorMetrics(unsigned int monitor, long *primaryHeight, long *primaryWidth, long *width,
                                long *height, long *left, long *top)
{
    return ApiBoundary(uint16_t(0), [&] {
        long scratch = 0;
        // Monitor 0 selects the primary screen. This function takes the primary height before the
        // width, while the inner call expects the width first, so the two pointers change places.
        // Its left and top are not wanted and both land in scratch.
        NWApiGetMonitorMetricsForMonitor(0, primaryWidth, primaryHeight, &scratch, &scratch);
        // This second call alone decides the result; a failure to measure the primary screen is
        // not reported separately.
        return NWApiGetMonitorMetricsForMonitor(int(monitor), width, height, left, top);
    });
}
