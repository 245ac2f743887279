// Pinches from the XInput 2.4 gesture events, where the headers have them
// and the server speaks 2.4; Xvfb and servers without a touchpad send none.

#include "x11desktop_p.h"

#include <X11/extensions/XInput2.h>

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

// One mask per client and window: each change selects the root's whole
// mask again. Under the event lock, or before the event thread runs.
bool X11Desktop::selectRootInputEvents()
{
    const Window root = DefaultRootWindow(d->events);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawKeyRelease);
    if (d->rawKeyPresses)
        XISetMask(bits, XI_RawKeyPress);
#if QUINTARO_XI_GESTURES
    if (d->rootPinches) {
        XISetMask(bits, XI_GesturePinchBegin);
        XISetMask(bits, XI_GesturePinchUpdate);
        XISetMask(bits, XI_GesturePinchEnd);
    }
#endif
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof bits;
    mask.mask = bits;
    X11ErrorTrap trap(d->events);
    XISelectEvents(d->events, root, &mask, 1);
    return trap.sync() == 0;
}

void X11Desktop::selectRawEvents(int version)
{
    const Window root = DefaultRootWindow(d->events);
    // Keyboards that come and go.
    unsigned char hierarchy[XIMaskLen(XI_HierarchyChanged)] = {};
    XISetMask(hierarchy, XI_HierarchyChanged);
    XIEventMask devices = {XIAllDevices, int(sizeof hierarchy), hierarchy};
    XISelectEvents(d->events, root, &devices, 1);
    d->rootPinches = QUINTARO_XI_GESTURES && version >= 204;
    // Another client may hold the root's gestures: raw events only then.
    if (!selectRootInputEvents() && d->rootPinches) {
        d->rootPinches = false;
        selectRootInputEvents();
    }
}

void X11Desktop::selectRawKeyPresses(bool select)
{
    if (d->xiOpcode < 0 || d->rawKeyPresses == select)
        return;
    d->rawKeyPresses = select;
    selectRootInputEvents();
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
