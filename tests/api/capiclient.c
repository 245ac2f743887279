/*
 * A client of libtactrelapi written in plain C against its public header.
 * It talks to the daemon whose port the library's settings file names,
 * prints what it receives and ends with 0 when every check held.
 * With "ends-open" it opens and ends with 3 without closing, while the
 * events it asked for still arrive; with "traces" it switches the trace on
 * before it opens.
 */
#define _POSIX_C_SOURCE 200809L

#include "tactrelapi.h"

#include <errno.h>
#include <pthread.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

/* MaxDeliveries is the capacity of theDeliveries, beyond which onPointer drops events. WaitSeconds
   limits one call of waitFor, not the whole run. */
enum { MaxDeliveries = 16, WaitSeconds = 20 };

/* Holds a copy of the event, so that events() can print it after the callback has returned. */
struct Delivery {
    unsigned long context;
    _PointerEvent event;
};

/* Guards the event counters and theDeliveries, which the callbacks change while the main thread
   waits for them or prints them. */
static pthread_mutex_t theMutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t theCondition = PTHREAD_COND_INITIALIZER;
static int theConnectedEvents;
static int theDeviceChanges;
static struct Delivery theDeliveries[MaxDeliveries];
static int theDeliveryCount;
/* Not guarded by the mutex: CHECK is what raises it, and no callback uses CHECK. Keep it that way
   or add locking. */
static int theFailures;

/* A failed check is printed and counted, and the run goes on. The condition is evaluated once, so
   it may be a call with effects. The last error is fetched straight after it, and the final byte
   is set by hand because a text that fills the given length arrives without a terminator. */
#define CHECK(condition)                                                            \
    do {                                                                            \
        if (!(condition)) {                                                         \
            char error[256];                                                        \
            NWApiGetLastError(error, (int)sizeof error - 1);                        \
            error[sizeof error - 1] = '\0';                                         \
            printf("failed line %d: %s (last error: %s)\n", __LINE__, #condition, error); \
            ++theFailures;                                                          \
        }                                                                           \
    } while (0)

static void onConfiguration(unsigned long context, _PointerEvent *event)
{
    (void)context;
    /* The code is stored low byte first: the bytes 0x01 and 0x02 give 0x0201, which is 513. */
    const int code = event->data[0] | (event->data[1] << 8);
    pthread_mutex_lock(&theMutex);
    if (event->type == _EventConfiguration && code == NWApiConfigurationConnected)
        ++theConnectedEvents;
    if (event->type == _EventConfiguration && code == NWApiConfigurationDevicesChanged)
        ++theDeviceChanges;
    /* Wakes the waiter for any event, even one that changed no counter; waitFor checks its counter
       again after each wake-up. */
    pthread_cond_broadcast(&theCondition);
    pthread_mutex_unlock(&theMutex);
}

static void onPointer(unsigned long context, _PointerEvent *event)
{
    pthread_mutex_lock(&theMutex);
    /* When the array is full the event is dropped without a failure, and the count stays at 16. */
    if (theDeliveryCount < MaxDeliveries) {
        theDeliveries[theDeliveryCount].context = context;
        memcpy(&theDeliveries[theDeliveryCount].event, event, sizeof *event);
        ++theDeliveryCount;
    }
    pthread_cond_broadcast(&theCondition);
    pthread_mutex_unlock(&theMutex);
}

/* A function of its own gives the device 2 registration a different address, and so a handle by
   which it can be removed without touching onPointer. Its events land in the same array. */
static void onDeviceTwo(unsigned long context, _PointerEvent *event)
{
    onPointer(context, event);
}

/* Waits until *counter reaches target or the time runs out. */
static int waitFor(const int *counter, int target)
{
    struct timespec deadline;
    int reached;
    /* The deadline is an absolute time on the clock that the condition variable uses by default.
       It is set once before the loop, so early wake-ups do not lengthen the wait. */
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += WaitSeconds;
    pthread_mutex_lock(&theMutex);
    while (*counter < target) {
        if (pthread_cond_timedwait(&theCondition, &theMutex, &deadline) == ETIMEDOUT)
            break;
    }
    /* The counter decides, not the timeout, so an event that arrives just at the deadline still
       counts. */
    reached = *counter >= target;
    pthread_mutex_unlock(&theMutex);
    return reached;
}

/* Passes one byte less than the buffer has and terminates it there, so a longer text is cut but
   remains a valid C string. */
static void lastError(char *buffer, int length)
{
    NWApiGetLastError(buffer, length - 1);
    buffer[length - 1] = '\0';
}

/* Fixes the binary layout that the daemon's records share. The offsets leave 8 bytes for type (2
   to 10), 8 for dataLength (10 to 18), 70 for driverData (18 to 88) and 84 for data (88 to 172),
   with no room for padding before type. */
static void checkLayout(void)
{
    CHECK(sizeof(_PointerEvent) == 172);
    CHECK(offsetof(_PointerEvent, device) == 0);
    CHECK(offsetof(_PointerEvent, type) == 2);
    CHECK(offsetof(_PointerEvent, dataLength) == 10);
    CHECK(offsetof(_PointerEvent, driverData) == 18);
    CHECK(offsetof(_PointerEvent, data) == 88);
}

/* A program with no graphical application object has no screens to report. */
static void screens(void)
{
    /* The -1 values show afterwards that a failed call leaves the outputs untouched. */
    long width = -1;
    long height = -1;
    char error[96];
    CHECK(NWApiGetMonitorMetricsForMonitor(1, &width, &height, NULL, NULL) == 0);
    lastError(error, sizeof error);
    CHECK(strcmp(error, "No screens: the program has no graphical application object") == 0);
    CHECK(width == -1 && height == -1);
}

static void beforeOpen(void)
{
    /* Just large enough for the nine characters of the version and the terminator. */
    char version[10];
    char error[128];
    NWApiGetApiVersion(version);
    CHECK(strcmp(version, "06.00.718") == 0);
    CHECK(NWApiIsDriverConnected() == 0);
    CHECK(NWApiRegisterEvent(0, 7, 8, onPointer) == 0);
    lastError(error, sizeof error);
    CHECK(strcmp(error, "NWApiRegisterEvent called before NWApiOpen; only allowed for _EventConfiguration") == 0);
    /* This registration is what main() depends on later: without it no connected event would be
       counted and the wait after NWApiOpen would time out. */
    CHECK(NWApiRegisterEvent(0, 7, _EventConfiguration, onConfiguration) == 1);
    screens();
}

static void settings(void)
{
    char value[32];
    char error[64];
    int number = -1;
    CHECK(NWApiSetSetting(0, "language", "fr", 0) == 1);
    /* Written as "language" and read as "Language": the case of a setting's name must not matter. */
    CHECK(NWApiGetSetting(0, "Language", value, (int)sizeof value) == 1);
    CHECK(strcmp(value, "fr") == 0);
    CHECK(NWApiSetSettingFromInt(1, "monitor_number", 2, 1) == 1);
    CHECK(NWApiGetSettingAsInt(1, "monitor_number", &number) == 1);
    CHECK(number == 2);
    CHECK(NWApiGetSetting(0, "missing", value, (int)sizeof value) == 0);
    lastError(error, sizeof error);
    CHECK(strcmp(error, "Not found") == 0);
    CHECK(NWApiGetDriverVersion(value) == 1);
    CHECK(strcmp(value, "06.00.0042") == 0);
}

static void devices(void)
{
    uint8_t handles[8];
    int count = 0;
    uint16_t connected = 0;
    for (;;) {
        const uint8_t handle = NWApiGetRelativeDevice(count);
        /* Index 2 yields handle 0 and ends the loop. With eight handles stored, a ninth call is
           still made, but its result is not written, so the array cannot overflow. */
        if (handle == 0 || count == 8)
            break;
        handles[count++] = handle;
    }
    CHECK(count == 2 && handles[0] == 1 && handles[1] == 2);
    CHECK(NWApiGetRelativeDeviceFromHandle(2) == 1);
    CHECK(NWApiIsDeviceConnected(1, &connected) == 1 && connected == 1);
}

static void events(void)
{
    _PointerEvent posted;
    int i;
    int j;
    memset(&posted, 0, sizeof posted);
    posted.device = 5;
    posted.type = 0x10;
    posted.dataLength = 2;
    posted.data[0] = 'h';
    posted.data[1] = 'i';
    /* The library sends a callback's address as its handle. Printing both addresses in decimal
       lets the test that runs this client compare them with the requests the daemon received. */
    printf("handle all=%lu\n", (unsigned long)(uintptr_t)onPointer);
    printf("handle device2=%lu\n", (unsigned long)(uintptr_t)onDeviceTwo);
    /* The mask 0x18 joins the types 0x10 and 0x08, and device 0 takes events from every device.
       Both registrations must precede the post, since the daemon sends its events in answer to it. */
    CHECK(NWApiRegisterEvent(0, 42, 0x18, onPointer) == 1);
    CHECK(NWApiRegisterEvent(2, 43, 0x08, onDeviceTwo) == 1);
    CHECK(NWApiPostPointerEvent(&posted) == 1);
    CHECK(waitFor(&theDeliveryCount, 4));
    pthread_mutex_lock(&theMutex);
    for (i = 0; i < theDeliveryCount; ++i) {
        const _PointerEvent *event = &theDeliveries[i].event;
        printf("event context=%lu device=%u type=%lu length=%lu driver=%u data=", theDeliveries[i].context,
               (unsigned)event->device, (unsigned long)event->type, (unsigned long)event->dataLength,
               (unsigned)event->driverData[0]);
        /* Bounded by the array as well as by dataLength, so a wrong length cannot make the loop
           read past the event. */
        for (j = 0; j < (int)event->dataLength && j < (int)sizeof event->data; ++j)
            printf("%02x", (unsigned)event->data[j]);
        printf("\n");
    }
    pthread_mutex_unlock(&theMutex);
    CHECK(NWApiUnregisterEvent(onDeviceTwo) == 1);
    /* Removes the remaining registration by its context, where the line above used the function. */
    CHECK(NWApiUnregisterEventContext(42) == 1);
}

/* Ends while the daemon's events still arrive. */
static int endsOpen(void)
{
    _PointerEvent posted;
    memset(&posted, 0, sizeof posted);
    posted.type = 0x10;
    CHECK(NWApiRegisterEvent(0, 7, _EventConfiguration, onConfiguration) == 1);
    NWApiOpen();
    CHECK(waitFor(&theConnectedEvents, 1));
    CHECK(NWApiRegisterEvent(0, 42, 0x10, onPointer) == 1);
    CHECK(NWApiPostPointerEvent(&posted) == 1);
    /* One delivery is enough: the program is meant to end while further events are on their way. */
    CHECK(waitFor(&theDeliveryCount, 1));
    printf("failures=%d\n", theFailures);
    return 3;
}

static int traces(void)
{
    NWApiEnableApiTrace(1);
    CHECK(NWApiRegisterEvent(0, 7, _EventConfiguration, onConfiguration) == 1);
    NWApiOpen();
    CHECK(waitFor(&theConnectedEvents, 1));
    CHECK(NWApiIsDriverConnected() == 1);
    NWApiClose();
    printf("failures=%d\n", theFailures);
    return theFailures == 0 ? 0 : 1;
}

int main(int argc, char **argv)
{
    char value[32];
    char error[64];
    /* An argument other than the two known words is ignored and the full session runs. */
    if (argc > 1 && strcmp(argv[1], "ends-open") == 0)
        return endsOpen();
    if (argc > 1 && strcmp(argv[1], "traces") == 0)
        return traces();
    checkLayout();
    beforeOpen();
    NWApiOpen();
    CHECK(waitFor(&theConnectedEvents, 1));
    /* The daemon answers the renewal of this callback with a devices-changed
       event: the renewal then lies before every call below. */
    CHECK(waitFor(&theDeviceChanges, 1));
    CHECK(NWApiIsDriverConnected() == 1);
    screens();
    settings();
    devices();
    events();
    NWApiClose();
    /* After closing, calls must fail cleanly with the connection error instead of waiting or
       returning old values. */
    CHECK(NWApiIsDriverConnected() == 0);
    CHECK(NWApiGetSetting(0, "language", value, (int)sizeof value) == 0);
    lastError(error, sizeof error);
    CHECK(strcmp(error, "Not Connected (c)") == 0);
    printf("failures=%d\n", theFailures);
    return theFailures == 0 ? 0 : 1;
}
