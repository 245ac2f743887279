#pragma once

// The exports of libtactrelapi with C++ linkage: the Qt-typed overloads and
// requests for the driver's own tools, and the command-line tool entry points.

#include "tactrelapi.h"

#include <QByteArray>
#include <QString>

// Starts the framework inside the calling process; NWApiOpen calls it.
NWAPI_EXPORT int KVFMain(int argc, char **argv);

NWAPI_EXPORT uint16_t NWApiGetMonitorMetrics(unsigned int monitor, long *primaryHeight, long *primaryWidth,
                                             long *width, long *height, long *left, long *top);

// A request written out as entries separated by the byte 0x04; the reply is
// the daemon's raw payload. 1 when the daemon answered with a result.
NWAPI_EXPORT uint16_t InternalApiGeneric(const char *args, QByteArray &reply);
NWAPI_EXPORT uint16_t InternalApiGenericWithTarget(QString target, const char *args, QByteArray &reply);
NWAPI_EXPORT void InternalApiSleep(int milliseconds);

NWAPI_EXPORT bool NWApiInjectTouchEx2(uint8_t device, QString target, uint32_t x, uint32_t y, uint32_t st,
                                      bool touching, uint64_t injectFlags);
NWAPI_EXPORT bool NWApiSendRS232(uint8_t device, const unsigned char *data, int length, int delayMs);

NWAPI_EXPORT QString NWApiGetSetting(uint8_t device, QString name);
NWAPI_EXPORT uint16_t NWApiSetSetting(uint8_t device, QString name, QString value, uint16_t isDevice);
NWAPI_EXPORT bool NWApiGetSettingByIndex(uint8_t device, QString pattern, uint16_t index, QString &name,
                                         QString &value, QString &defaultValue, QString &validValues,
                                         QString &helpText, QString &controlType, bool &exists);

// Command-line tool entry points.
NWAPI_EXPORT void Usage();
NWAPI_EXPORT void Compress(int argc, char **argv);
NWAPI_EXPORT void BlowFish(int argc, char **argv);
NWAPI_EXPORT bool ProcessArgs(int argc, char **argv);
NWAPI_EXPORT int qapp_exec();

extern NWAPI_EXPORT bool theDBInitRequired;
