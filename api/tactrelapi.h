/*
 * libtactrelapi: the client interface of the Tactrel touch driver daemon.
 *
 * Plain exports with C linkage. Device handles are 8-bit (0 names the
 * daemon's global settings), texts are NUL-terminated 8-bit strings, and
 * 16-bit results are 1 for success and 0 for failure; after a failure
 * NWApiGetLastError() yields the reason. Every function other than
 * NWApiGetApiVersion, NWApiEnableApiTrace, NWApiGetLastError,
 * NWApiIsDriverConnected, NWApiRegisterEvent (type _EventConfiguration only)
 * and NWApiGetMonitorMetricsForMonitor needs NWApiOpen() first.
 */
#ifndef TACTRELAPI_H
#define TACTRELAPI_H

#include <stdint.h>

#if defined(__GNUC__)
#define NWAPI_EXPORT __attribute__((visibility("default")))
#else
#define NWAPI_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The event record handed to callbacks: 172 bytes, packed, little-endian. */
#pragma pack(push, 1)
typedef struct _PointerEvent {
    uint8_t device;          /* device handle; 0 when no single device is concerned */
    uint8_t reserved;
    uint64_t type;           /* one event type bit */
    uint64_t dataLength;     /* valid bytes of data[] in raw-data events */
    uint8_t driverData[70];  /* the daemon's own fields */
    uint8_t data[84];        /* for _EventConfiguration: 16-bit configuration code at data[0] */
} _PointerEvent;
#pragma pack(pop)

typedef char NWApiPointerEventSizeCheck[sizeof(_PointerEvent) == 172 ? 1 : -1];

enum {
    _EventConfiguration = 0x20
};

/* Configuration codes of an _EventConfiguration record. */
enum {
    NWApiConfigurationDevicesChanged = 1,
    NWApiConfigurationConnected = 3,
    NWApiConfigurationDisconnected = 4
};

/* Runs on the library's event thread; the record is valid during the call only.
 * A callback may register and unregister callbacks; one that is unregistered
 * is not called again, not even for the record being delivered. */
typedef void (*NWApiEventCallback)(unsigned long context, _PointerEvent *event);

/* Opening and closing, version, trace. */
NWAPI_EXPORT void NWApiOpen(void);
NWAPI_EXPORT void NWApiClose(void);
NWAPI_EXPORT uint16_t NWApiIsDriverConnected(void);
/* Writes "06.00.718" and its NUL: the buffer holds at least 10 bytes. */
NWAPI_EXPORT void NWApiGetApiVersion(char *buffer);
NWAPI_EXPORT void NWApiEnableApiTrace(uint16_t enable);
/* Bounded copy: at most length bytes, NUL-filled when the text is shorter,
 * unterminated when it is not. */
NWAPI_EXPORT void NWApiGetLastError(char *buffer, int length);

/* Settings. Read values are copied like NWApiGetLastError copies. */
NWAPI_EXPORT uint16_t NWApiGetSetting(uint8_t device, const char *name, char *buffer, int length);
NWAPI_EXPORT uint16_t NWApiGetControllerSetting(uint8_t controller, const char *name, char *buffer, int length);
NWAPI_EXPORT uint16_t NWApiGetSettingAsInt(uint8_t device, const char *name, int *value);
NWAPI_EXPORT uint16_t NWApiGetRotate(uint8_t device, int *angle);
NWAPI_EXPORT uint16_t NWApiSetSetting(uint8_t device, const char *name, const char *value, uint16_t isDevice);
NWAPI_EXPORT uint16_t NWApiSetSettingFromInt(uint8_t device, const char *name, int value, uint16_t isDevice);
NWAPI_EXPORT uint16_t NWApiRemove(uint8_t device, const char *name);
NWAPI_EXPORT uint16_t NWApiSetDefault(const char *controller, const char *name, const char *value);
NWAPI_EXPORT uint16_t NWApiMousePortInterfaceEnable(uint8_t device, uint16_t enable);
/* Copies at most 16 bytes. */
NWAPI_EXPORT uint16_t NWApiGetDriverVersion(char *buffer);
/* The handle of the index-th device counting from 0; 0 past the last one. */
NWAPI_EXPORT uint8_t NWApiGetRelativeDevice(int index);
/* The index of a device handle; -1 on failure. */
NWAPI_EXPORT int NWApiGetRelativeDeviceFromHandle(uint8_t handle);
/* Monitor 1 is the first screen; 0 the primary one. */
NWAPI_EXPORT uint16_t NWApiGetMonitorMetricsForMonitor(int monitor, long *width, long *height, long *left,
                                                       long *top);

/* Events. Before NWApiOpen only the type _EventConfiguration alone is accepted. */
NWAPI_EXPORT uint16_t NWApiRegisterEvent(uint8_t device, unsigned long context, unsigned long types,
                                         NWApiEventCallback callback);
NWAPI_EXPORT uint16_t NWApiUnregisterEvent(NWApiEventCallback callback);
NWAPI_EXPORT uint16_t NWApiUnregisterEventContext(unsigned long context);
NWAPI_EXPORT uint16_t NWApiPostPointerEvent(const _PointerEvent *event);

/* Devices and programs. */
NWAPI_EXPORT uint16_t NWApiIsDeviceConnected(uint8_t device, uint16_t *connected);
NWAPI_EXPORT uint16_t NWApiAddDevice(int controller, const char *name, uint8_t *newHandle);
NWAPI_EXPORT uint16_t NWApiDeleteDevice(uint8_t device);
NWAPI_EXPORT uint16_t NWApiGetMaxZ(uint8_t device, int *maximum);
NWAPI_EXPORT uint16_t NWApiCalibrate(uint8_t device, int toolbar, const char *calibrationMode);
NWAPI_EXPORT uint16_t NWApiRegisterProgram(const char *program, uint16_t registerAsRunning, uint16_t failIfRunning,
                                           uint16_t signalRunningApps);

/* Touch injection (always 1), packets and HID feature reports. */
NWAPI_EXPORT uint16_t NWApiInjectTouch(uint8_t device, uint32_t x, uint32_t y, uint32_t st, uint16_t touching);
NWAPI_EXPORT uint16_t NWApiInjectTouchEx(uint8_t device, uint32_t x, uint32_t y, uint32_t st, uint16_t touching,
                                         uint64_t injectFlags);
NWAPI_EXPORT uint16_t NWApiPostPacketBytes(uint8_t device, const char *data);
NWAPI_EXPORT uint16_t NWApiHidSetFeature(uint8_t device, int interfaceNumber, const unsigned char *data,
                                         uint32_t length);
NWAPI_EXPORT uint16_t NWApiHidGetFeature(uint8_t device, int interfaceNumber, unsigned char *buffer,
                                         uint32_t length);

/* Setting sizes, listings, help and the index walk. With a null buffer,
 * NWApiGetSettings and NWApiGetSettingHelp store the needed size in *length. */
NWAPI_EXPORT uint16_t NWApiGetSettingSize(uint8_t device, const char *name, int *size);
NWAPI_EXPORT uint16_t NWApiGetControllerSettingSize(uint8_t controller, const char *name, int *size);
NWAPI_EXPORT uint16_t NWApiGetSettings(uint8_t device, uint16_t includeUnused, const char *pattern, char *buffer,
                                       int *length);
NWAPI_EXPORT uint16_t NWApiGetSettingHelp(const char *name, char *buffer, int *length);
NWAPI_EXPORT uint16_t NWApiGetSettingByIndex(uint8_t device, const char *pattern, uint16_t index, char *name,
                                             int nameLength, char *value, int valueLength);
NWAPI_EXPORT void NWApiGetBootstrapSetting(const char *group, const char *key, char *buffer, int length);
NWAPI_EXPORT uint16_t NWApiResetSettings(void);

/* Settings files. devices: "*" every device, "**" the global settings and
 * every device, else a comma-separated list; names: a comma-separated list
 * or "*". With failIfExists set an existing file is left alone. */
NWAPI_EXPORT uint16_t NWApiExportSettings(const char *devices, const char *names, const char *path,
                                          uint16_t failIfExists);
NWAPI_EXPORT uint16_t NWApiImportSettings(const char *path);

/* EEPROM words and options of TRS controllers; non-zero on success. Lengths
 * are in bytes and even. */
NWAPI_EXPORT uint16_t NWApiReadTRSEEPROM(uint8_t device, void *buffer, unsigned int address, unsigned int length);
NWAPI_EXPORT uint16_t NWApiWriteTRSEEPROM(uint8_t device, void *data, unsigned int address, unsigned int length);
NWAPI_EXPORT uint16_t NWApiSetTRSControllerOption(uint8_t device, unsigned int option, short value);
NWAPI_EXPORT uint16_t NWApiGetTRSControllerOption(uint8_t device, unsigned int option, short *value);

#ifdef __cplusplus
}
#endif

#endif /* TACTRELAPI_H */
