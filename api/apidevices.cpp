// The daemon's devices and programs.

#include "apirequest.h"
#include "tactrelapi.h"

namespace {

// One request of the common shape; aRead copies the reply out and gives the
// result, which decides the "Leaving" line.
template<typename Read>
uint16_t deviceRequest(const QString &aFunction, bool aBlankAfterEntering, ApiRequest &aRequest, Read &&aRead)
{
    // The trailing blank belongs to the trace text: with it the line reads "Entering
    // NWApiAddDevice ", without it "Entering NWApiCalibrate".
    ApiTrace(QStringLiteral("Entering ") + aFunction + (aBlankAfterEntering ? QStringLiteral(" ") : QString()));
    // A request that does not go through ends here with 0. aRead is not run, so the caller's
    // output keeps its old value and the trace shows no "Leaving" line.
    if (!aRequest.Send())
        return 0;
    const uint16_t result = aRead(aRequest.Reply());
    if (result)
        ApiTrace(QStringLiteral("Leaving ") + aFunction);
    return result;
}

// The reader for commands that hand nothing back: the reply is ignored, so once Send() has
// succeeded the call does too.
uint16_t succeed(const KVFParsedArgs &)
{
    return 1;
}

} // namespace

extern "C" {

uint16_t NWApiIsDeviceConnected(uint8_t device, uint16_t *connected)
{
    return ApiBoundary(uint16_t(0), [&] {
        // Lives until the reader is done, since deviceRequest takes it by reference and reads the
        // reply out of it.
        ApiRequest request;
        request.Mode(QStringLiteral("isdeviceconnected")).Number(QStringLiteral("id"), device);
        return deviceRequest(QStringLiteral("NWApiIsDeviceConnected"), true, request, [&](const KVFParsedArgs &reply) {
            // The return value tells that the question was answered, not the answer: a device that
            // is not connected gives 1 with *connected set to 0.
            const bool flag = reply.NamedBool(QStringLiteral("connected"));
            if (connected)
                *connected = flag ? 1 : 0;
            return uint16_t(1);
        });
    });
}

uint16_t NWApiAddDevice(int controller, const char *name, uint8_t *newHandle)
{
    return ApiBoundary(uint16_t(0), [&] {
        ApiRequest request;
        request.Mode(QStringLiteral("adddevice"))
            .Number(QStringLiteral("controller"), controller)
            .Arg(QStringLiteral("name"), ApiText(name));
        return deviceRequest(QStringLiteral("NWApiAddDevice"), true, request, [&](const KVFParsedArgs &reply) {
            // The output takes one byte: "12" is stored as 12, "300" as 44 (300 & 0xFF), and text
            // that is no decimal number as 0. The call returns 1 in each case, so a caller that
            // needs the handle has to look at it.
            if (newHandle) {
                bool ok = false;
                const uint handle = reply.NamedScalar(QStringLiteral("newhandle")).toUInt(&ok, 10);
                *newHandle = ok ? uint8_t(handle & 0xFF) : uint8_t(0);
            }
            return uint16_t(1);
        });
    });
}

uint16_t NWApiDeleteDevice(uint8_t device)
{
    return ApiBoundary(uint16_t(0), [&] {
        ApiRequest request;
        request.Mode(QStringLiteral("deldevice")).Number(QStringLiteral("device"), device);
        return deviceRequest(QStringLiteral("NWApiDeleteDevice"), true, request, succeed);
    });
}

uint16_t NWApiGetMaxZ(uint8_t device, int *maximum)
{
    return ApiBoundary(uint16_t(0), [&] {
        ApiRequest request;
        request.Number(QStringLiteral("id"), device).Mode(QStringLiteral("getmaxz"));
        // Unlike the other readers this one can fail after a good reply; its 0 also keeps
        // deviceRequest from tracing "Leaving".
        return deviceRequest(QStringLiteral("NWApiGetMaxZ"), true, request, [&](const KVFParsedArgs &reply) {
            const QString &text = reply.NamedScalar(QStringLiteral("maxz"), true);
            // No value: a failure that leaves the output and the last error.
            if (text.isEmpty())
                return uint16_t(0);
            // Text that is present but no integer is stored as 0 and still counts as success.
            if (maximum)
                *maximum = text.toInt();
            return uint16_t(1);
        });
    });
}

uint16_t NWApiCalibrate(uint8_t device, int toolbar, const char *calibrationMode)
{
    return ApiBoundary(uint16_t(0), [&] {
        ApiRequest request;
        // The mode is sent in lower case, so callers may write it in either case.
        request.Mode(QStringLiteral("calibrate"))
            .Number(QStringLiteral("id"), device)
            .Number(QStringLiteral("toolbar"), toolbar)
            .Arg(QStringLiteral("calmode"), ApiText(calibrationMode).toLower());
        return deviceRequest(QStringLiteral("NWApiCalibrate"), false, request, succeed);
    });
}

uint16_t NWApiRegisterProgram(const char *program, uint16_t registerAsRunning, uint16_t failIfRunning,
                              uint16_t signalRunningApps)
{
    return ApiBoundary(uint16_t(0), [&] {
        ApiRequest request;
        // The three numbers go out as flags: 0 is false and any other value true, so 2 means the
        // same as 1.
        request.Mode(QStringLiteral("registerprogram"))
            .Arg(QStringLiteral("program"), ApiText(program))
            .Flag(QStringLiteral("registerasrunning"), registerAsRunning != 0)
            .Flag(QStringLiteral("failifrunning"), failIfRunning != 0)
            .Flag(QStringLiteral("signalrunningapps"), signalRunningApps != 0)
            .Arg(QStringLiteral("value"), QStringLiteral("0"));
        return deviceRequest(QStringLiteral("NWApiRegisterProgram"), false, request, succeed);
    });
}

} // extern "C"
