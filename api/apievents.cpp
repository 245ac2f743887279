// Registering callbacks for the daemon's events and handing it an event.

#include "apibootstrap.h"
#include "apieventthread.h"
#include "apirequest.h"
#include "tactrelapi.h"

namespace {

// These keys are also written out as literals in APIReconnectThread::OnStarted, which repeats the
// registration; a change here has to be made there too.
const QString Handle = QStringLiteral("handle");
const QString Context = QStringLiteral("context");

} // namespace

extern "C" {

// Before the library is open the entry is only stored locally. Afterwards the daemon is asked
// first and the entry stored once it has accepted.
uint16_t NWApiRegisterEvent(uint8_t device, unsigned long context, unsigned long types, NWApiEventCallback callback)
{
    return ApiBoundary(uint16_t(0), [&] {
        // An entry is called at the next matching event, open or not.
        if (!callback) {
            ApiSetLastError(QStringLiteral("No callback"));
            return uint16_t(0);
        }
        if (!kvfOk) {
            // Kept until the connection stands, then sent with every renewal.
            if (types != _EventConfiguration) {
                ApiSetLastError(
                    QStringLiteral("NWApiRegisterEvent called before NWApiOpen; only allowed for _EventConfiguration"));
                return uint16_t(0);
            }
            APIEventThread::RegisterEvent(device, context, types, callback);
            return uint16_t(1);
        }
        ApiTrace(QStringLiteral("Entering NWApiRegisterEvent"));
        ApiRequest request;
        // The device is not part of the request. It is kept in the local entry alone, where
        // APIEventThread::_Deliver uses it to choose the callbacks.
        request.Mode(QStringLiteral("registerevent"))
            .Unsigned(QStringLiteral("types"), types)
            .Arg(Handle, APICallbackAddress(callback))
            .Unsigned(Context, context);
        // Returning before the entry is stored means that a failed registration leaves nothing
        // behind to be called or renewed.
        if (!request.Send())
            return uint16_t(0);
        APIEventThread::RegisterEvent(device, context, types, callback);
        ApiTrace(QStringLiteral("Leaving NWApiRegisterEvent"));
        return uint16_t(1);
    });
}

uint16_t NWApiUnregisterEvent(NWApiEventCallback callback)
{
    return ApiBoundary(uint16_t(0), [&] {
        ApiTrace(QStringLiteral("Entering NWApiUnregisterEvent"));
        // Removed locally before the daemon is asked, so the callback is no longer called even
        // when the request fails and 0 is returned.
        APIEventThread::UnregisterEvent(callback);
        ApiRequest request;
        request.Mode(QStringLiteral("unregisterevent")).Arg(Handle, APICallbackAddress(callback));
        if (!request.Send())
            return uint16_t(0);
        ApiTrace(QStringLiteral("Leaving NWApiUnregisterEvent"));
        return uint16_t(1);
    });
}

uint16_t NWApiUnregisterEventContext(unsigned long context)
{
    return ApiBoundary(uint16_t(0), [&] {
        ApiTrace(QStringLiteral("Entering NWApiUnregisterEventContext"));
        ApiRequest request;
        request.Mode(QStringLiteral("unregisterevent")).Unsigned(Context, context);
        // Here the daemon comes first: when the request fails, the local entries of this context
        // stay and go on being called.
        if (!request.Send())
            return uint16_t(0);
        APIEventThread::UnregisterEvent(context);
        ApiTrace(QStringLiteral("Leaving NWApiUnregisterEventContext"));
        return uint16_t(1);
    });
}

uint16_t NWApiPostPointerEvent(const _PointerEvent *event)
{
    return ApiBoundary(uint16_t(0), [&] {
        ApiTrace(QStringLiteral("Entering NWApiPostPointerEvent"));
        if (!event) {
            ApiSetLastError(QStringLiteral("No event"));
            return uint16_t(0);
        }
        // The record travels as its bytes in memory, in base64 so that they fit a text request. A
        // change to the layout of _PointerEvent therefore changes what is sent.
        const QByteArray record(reinterpret_cast<const char *>(event), int(sizeof(_PointerEvent)));
        ApiRequest request;
        request.Mode(QStringLiteral("postpointerevent")).Arg(QStringLiteral("encoded"), QString::fromLatin1(record.toBase64()));
        if (!request.Send())
            return uint16_t(0);
        ApiTrace(QStringLiteral("Leaving NWApiPostPointerEvent"));
        return uint16_t(1);
    });
}

} // extern "C"
