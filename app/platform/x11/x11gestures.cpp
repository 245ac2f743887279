// Pinches from the XInput 2.4 gesture events, where the headers have them
// and the server speaks 2.4; Xvfb and servers without a touchpad send none.

#include "x11desktop_p.h"

#include <X11/extensions/XInput2.h>

#include <cstring>
#include <functional>

#ifdef XI_GesturePinchBegin
#define QUINTARO_XI_GESTURES 1
#else
#define QUINTARO_XI_GESTURES 0
#endif

bool x11PinchGesturesCompiled()
{
    return QUINTARO_XI_GESTURES;
}

void X11Desktop::selectRawEvents(int version)
{
    const Window root = DefaultRootWindow(d->events);
    // Keyboards that come and go.
    unsigned char hierarchy[XIMaskLen(XI_HierarchyChanged)] = {};
    XISetMask(hierarchy, XI_HierarchyChanged);
    XIEventMask devices = {XIAllDevices, int(sizeof hierarchy), hierarchy};
    XISelectEvents(d->events, root, &devices, 1);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof bits;
    mask.mask = bits;
#if QUINTARO_XI_GESTURES
    if (version >= 204) {
        unsigned char withPinches[sizeof bits];
        memcpy(withPinches, bits, sizeof bits);
        XISetMask(withPinches, XI_GesturePinchBegin);
        XISetMask(withPinches, XI_GesturePinchUpdate);
        XISetMask(withPinches, XI_GesturePinchEnd);
        mask.mask = withPinches;
        X11ErrorTrap trap(d->events);
        XISelectEvents(d->events, root, &mask, 1);
        // Another client may hold the root's gestures: raw events only then.
        if (!trap.sync())
            return;
        mask.mask = bits;
    }
#else
    Q_UNUSED(version)
#endif
    XISelectEvents(d->events, root, &mask, 1);
}

std::function<void()> X11Desktop::pinchGestureWork(int xiEventType, const void *data)
{
#if QUINTARO_XI_GESTURES
    if (xiEventType == XI_GesturePinchBegin || xiEventType == XI_GesturePinchUpdate
        || xiEventType == XI_GesturePinchEnd) {
        const XIGesturePinchEvent pinch = *static_cast<const XIGesturePinchEvent *>(data);
        return [this, xiEventType, pinch] { takePinchGesture(xiEventType, &pinch); };
    }
#else
    Q_UNUSED(xiEventType) Q_UNUSED(data)
#endif
    return {};
}

bool X11Desktop::takePinchGesture(int xiEventType, const void *event)
{
#if QUINTARO_XI_GESTURES
    int phase;
    switch (xiEventType) {
    case XI_GesturePinchBegin: phase = 1; break;    // began
    case XI_GesturePinchUpdate: phase = 4; break;   // changed
    case XI_GesturePinchEnd: phase = 8; break;      // ended, also when cancelled
    default: return false;
    }
    const auto *pinch = static_cast<const XIGesturePinchEvent *>(event);
    // The event's scale is the whole pinch's so far; the taps take steps.
    const double previous = phase == 1 ? 1.0 : d->pinchScale;
    const double scale = pinch->scale > 0 ? pinch->scale : previous;
    d->pinchScale = phase == 8 ? 1.0 : scale;
    TapEvent tap;
    tap.type = kCGEventGesture;
    tap.gestureType = kNSEventTypeMagnify;
    tap.gesturePhase = phase;
    tap.location = QPointF(pinch->root_x, pinch->root_y);
    tap.magnification = previous > 0 ? scale / previous - 1 : 0;
    if (m_simulated.wantsSystemEvent(kCGEventGesture))
        m_simulated.deliverSystemEvent(tap);
    return true;
#else
    Q_UNUSED(xiEventType) Q_UNUSED(event)
    return false;
#endif
}
