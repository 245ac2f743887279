/*
 * A stand-in for libtactrelapi with the functions the application's driver
 * connection uses, and control functions through which a test plays the
 * driver: devices with names and displays, configuration events, and a log
 * of the calls it received. Built once more without NWApiOpen, as a library
 * too old for the application.
 */
#include "tactrelapi.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>

enum { MaxDevices = 8, LogBytes = 4096 };

struct FakeDevice {
    uint8_t handle;
    char name[64];
    int display;
    int reportedSize; /* 0: the name's length + 1 */
};

/* Guards the statics below, which the test's threads and the code under test share. It is not
   recursive: a function that holds it must not call logCall() or another function that locks. */
static pthread_mutex_t theMutex = PTHREAD_MUTEX_INITIALIZER;
static struct FakeDevice theDevices[MaxDevices];
static int theDeviceCount;
static NWApiEventCallback theCallback;
static unsigned long theContext;
static char theLog[LogBytes];

static void logCall(const char *text)
{
    pthread_mutex_lock(&theMutex);
    /* The 2 covers the semicolon and the closing zero byte. An entry that does not fit is dropped
       whole rather than cut. */
    if (strlen(theLog) + strlen(text) + 2 < LogBytes) {
        strcat(theLog, text);
        strcat(theLog, ";");
    }
    pthread_mutex_unlock(&theMutex);
}

/* Takes no lock: the caller holds theMutex for the search and as long as it uses the pointer,
   which leads into theDevices itself. NULL for an unknown handle. */
static const struct FakeDevice *findDevice(uint8_t handle)
{
    int i;
    for (i = 0; i < theDeviceCount; ++i) {
        if (theDevices[i].handle == handle)
            return &theDevices[i];
    }
    return NULL;
}

/* Control functions. */

NWAPI_EXPORT void FakeTactrelReset(void)
{
    pthread_mutex_lock(&theMutex);
    theDeviceCount = 0;
    theCallback = NULL;
    theLog[0] = '\0';
    pthread_mutex_unlock(&theMutex);
}

/* Changes the device with this handle in place, so it keeps its position in the enumeration, or
   else appends one. With eight handles known, a ninth is ignored without notice. */
NWAPI_EXPORT void FakeTactrelSetDevice(uint8_t handle, const char *name, int display, int reportedSize)
{
    struct FakeDevice *device;
    pthread_mutex_lock(&theMutex);
    device = (struct FakeDevice *)findDevice(handle);
    if (!device && theDeviceCount < MaxDevices)
        device = &theDevices[theDeviceCount++];
    if (device) {
        device->handle = handle;
        snprintf(device->name, sizeof device->name, "%s", name);
        device->display = display;
        device->reportedSize = reportedSize;
    }
    pthread_mutex_unlock(&theMutex);
}

NWAPI_EXPORT void FakeTactrelClearDevices(void)
{
    pthread_mutex_lock(&theMutex);
    theDeviceCount = 0;
    pthread_mutex_unlock(&theMutex);
}

/* Calls the registered callback with a configuration event of that code. */
NWAPI_EXPORT void FakeTactrelFire(uint16_t code)
{
    _PointerEvent event;
    NWApiEventCallback callback;
    unsigned long context;
    memset(&event, 0, sizeof event);
    event.type = _EventConfiguration;
    /* The code travels as two bytes, the low one first: 0x0102 becomes 2, then 1. */
    event.data[0] = (uint8_t)(code & 0xff);
    event.data[1] = (uint8_t)(code >> 8);
    pthread_mutex_lock(&theMutex);
    /* Copied under the lock but called after its release, because the callback may call library
       functions that take the same mutex. */
    callback = theCallback;
    context = theContext;
    pthread_mutex_unlock(&theMutex);
    if (callback)
        callback(context, &event);
}

NWAPI_EXPORT void FakeTactrelLog(char *buffer, int length)
{
    pthread_mutex_lock(&theMutex);
    snprintf(buffer, (size_t)length, "%s", theLog);
    pthread_mutex_unlock(&theMutex);
}

/* The library's functions. */

uint16_t NWApiRegisterEvent(uint8_t device, unsigned long context, unsigned long types, NWApiEventCallback callback)
{
    char text[64];
    snprintf(text, sizeof text, "register %u %lu 0x%lx", (unsigned)device, context, types);
    logCall(text);
    pthread_mutex_lock(&theMutex);
    /* There is a single slot, so a later registration replaces the earlier one. The device and
       types are only logged; they filter nothing. */
    theCallback = callback;
    theContext = context;
    pthread_mutex_unlock(&theMutex);
    return 1;
}

uint16_t NWApiUnregisterEvent(NWApiEventCallback callback)
{
    logCall("unregister");
    pthread_mutex_lock(&theMutex);
    /* A callback other than the registered one leaves the registration alone, yet the call still
       returns 1. */
    if (theCallback == callback)
        theCallback = NULL;
    pthread_mutex_unlock(&theMutex);
    return 1;
}

#ifndef FAKE_TACTREL_WITHOUT_OPEN
void NWApiOpen(void)
{
    logCall("open");
}
#endif

void NWApiClose(void)
{
    logCall("close");
}

uint8_t NWApiGetRelativeDevice(int index)
{
    uint8_t handle = 0;
    pthread_mutex_lock(&theMutex);
    /* An index outside the list gives 0, so a device set with handle 0 could not be told from the
       list's end. */
    if (index >= 0 && index < theDeviceCount)
        handle = theDevices[index].handle;
    pthread_mutex_unlock(&theMutex);
    return handle;
}

uint16_t NWApiGetSettingSize(uint8_t device, const char *name, int *size)
{
    const struct FakeDevice *found;
    uint16_t result = 0;
    pthread_mutex_lock(&theMutex);
    found = findDevice(device);
    /* Without a reportedSize the answer counts the closing zero byte: "Left" gives 5. Otherwise
       the test's number is passed on, however far from the real length. On failure *size stays
       untouched. */
    if (found && strcmp(name, "device_name") == 0) {
        *size = found->reportedSize ? found->reportedSize : (int)strlen(found->name) + 1;
        result = 1;
    }
    pthread_mutex_unlock(&theMutex);
    return result;
}

uint16_t NWApiGetSetting(uint8_t device, const char *name, char *buffer, int length)
{
    const struct FakeDevice *found;
    char text[64];
    uint16_t result = 0;
    snprintf(text, sizeof text, "get %u %s %d", (unsigned)device, name, length);
    logCall(text);
    pthread_mutex_lock(&theMutex);
    found = findDevice(device);
    if (found && strcmp(name, "device_name") == 0) {
        /* strncpy() fills the space after the name with zeros, so all length bytes are written:
           for "a" and 1024, one letter and 1023 zeros. A buffer shorter than claimed would be
           overrun. */
        strncpy(buffer, found->name, (size_t)length);
        result = 1;
    }
    pthread_mutex_unlock(&theMutex);
    return result;
}

uint16_t NWApiGetSettingAsInt(uint8_t device, const char *name, int *value)
{
    const struct FakeDevice *found;
    uint16_t result = 0;
    pthread_mutex_lock(&theMutex);
    found = findDevice(device);
    *value = 0;
    if (found && strcmp(name, "monitor_number") == 0 && found->display > 0) {
        *value = found->display;
        result = 1;
    }
    pthread_mutex_unlock(&theMutex);
    return result;
}
