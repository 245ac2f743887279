#pragma once

// The exports of libtactrelapi with C++ linkage: the Qt-typed overloads and
// requests for the driver's own tools, and the command-line tool entry points.

#include "tactrelapi.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <vector>

class QTemporaryDir;
class QZipWriter;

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

// Maintenance of the daemon. Failures leave their text in the last error.
NWAPI_EXPORT void NWApiDisplayChange(int monitorCount);
NWAPI_EXPORT void NWApiDeviceChange();
NWAPI_EXPORT void NWApiKillDriver();
NWAPI_EXPORT void NWApiUninstall();
NWAPI_EXPORT void NWApiRestartDaemon();
NWAPI_EXPORT void NWApiReloadKext();
NWAPI_EXPORT void INWApiResume();
NWAPI_EXPORT void INWApiUSBAttach(bool attach);
NWAPI_EXPORT void INWApiNotify(QString message);
// The daemon writes or reads its settings file; a relative path is taken
// from the caller's current folder.
NWAPI_EXPORT uint16_t NWApiDumpSettings(QString path);
NWAPI_EXPORT uint16_t NWApiLoadSettings(QString path);
// The daemon's history as an HTML table; empty on failure.
NWAPI_EXPORT QString NWApiGetHistory();
// Returns once the daemon says that no installation is running.
NWAPI_EXPORT void NWApiWait4Install();
// Starts a connection to another server; false when it exists already.
NWAPI_EXPORT bool NWApiClientCommsInit(QString server);
NWAPI_EXPORT void TactrelKVFSetProgramCaption(QString caption);
NWAPI_EXPORT QString TactrelKVFExpandEnvironmentStrings(QString text);

// Controller macros: USB transfers the daemon performs on a device. The
// bytes a read transfer returns come back in the response.
NWAPI_EXPORT bool NWApiSendLegacyMacroSynchronous(uint8_t device, const QString &macro, QByteArray &response);
NWAPI_EXPORT bool NWApiSendMacroSynchronous(uint8_t device, const QString &macro, QByteArray &response);
// The device's setting "eeprom.protocol"; empty when it has none.
NWAPI_EXPORT QString GetEEPROMProtocolForDevice(uint8_t device);
NWAPI_EXPORT bool IsFrameworkBased(const QString &protocol);
// The reply channel of controller answers that arrive as raw-data events:
// gResponse holds their bytes, guarded by ackmutex, announced on ackevent.
// Time-outs are in seconds.
NWAPI_EXPORT bool WaitForExpected(const uint8_t *expected, unsigned int length, unsigned int timeout);
NWAPI_EXPORT bool WaitForNBytes(unsigned int count, unsigned int timeout);
extern NWAPI_EXPORT std::mutex ackmutex;
extern NWAPI_EXPORT std::condition_variable ackevent;
extern NWAPI_EXPORT std::vector<uint8_t> gResponse;

// Controller EEPROM by the device's protocol; a verify count above 0 reads
// back (writes) or reads until two reads agree (reads).
NWAPI_EXPORT bool NWApiReadEEPROM(uint8_t device, unsigned int address, unsigned int length, void *buffer,
                                  int verifyCount);
NWAPI_EXPORT bool NWApiWriteEEPROM(uint8_t device, unsigned int address, unsigned int length, void *data,
                                   int verifyCount);
// CRC-16/XMODEM.
NWAPI_EXPORT uint16_t GetCRC16(uint8_t *data, uint16_t length);
// One ZXY100 frame of at most 57 data bytes in a 64-byte feature report;
// false when it does not fit or the daemon refuses a transfer.
NWAPI_EXPORT bool SendZXY100ForSave(uint8_t device, uint8_t command, uint8_t *data, unsigned int length,
                                    QByteArray response);
NWAPI_EXPORT bool SendZXY100RawForSave(uint8_t device, uint8_t *report, QByteArray response);

// The state of TRS transfers, guarded inside the library.
extern NWAPI_EXPORT int readTRSIX;
extern NWAPI_EXPORT int nTRSIX;
extern NWAPI_EXPORT int nn;
extern NWAPI_EXPORT uint8_t expectedTRS[7];
extern NWAPI_EXPORT uint8_t actual[7];
extern NWAPI_EXPORT bool gNoTRSRetry;

// One command of a Reroradu controller, or its answer: a lead letter
// (0 while the controller has no answer), a selector and six parameter
// bytes; the last field takes answer bytes 8 and 9.
struct ReroraduData
{
    uint8_t bytes[8] = {};
    uint16_t extra = 0;
};

extern NWAPI_EXPORT int theMargin;
// With twoAnswers the first answer stays in data and a second is awaited.
NWAPI_EXPORT bool ReroraduUSBCmd(uint8_t device, ReroraduData &data, bool twoAnswers);
NWAPI_EXPORT bool SetupHardwareMode(uint8_t device);
NWAPI_EXPORT bool EEPROMExtensionSetupDeviceReroraduUSBSoftwareMode(uint8_t device);
NWAPI_EXPORT bool EEPROMExtensionSetupDeviceReroraduUSB(uint8_t device);
NWAPI_EXPORT void EEPROMExtensionCalculateReferencePointReroradu(uint8_t device, int n, QPoint &point);
// On failure the calibration settings it rewrote get their values back.
NWAPI_EXPORT bool EEPROMExtensionCompleteReroraduUSB(uint8_t device);
NWAPI_EXPORT void EEPROMExtensionCompleteReroraduUSBSoftwareMode(uint8_t device);
NWAPI_EXPORT void EEPROMExtensionReroraduNVRAM(uint8_t device);
NWAPI_EXPORT bool EEPROMExtensionCancelReroradu(uint8_t device);
NWAPI_EXPORT int xch(int &a, int &b);

// Diagnostics: steps that add lines to a report or files to a folder, and
// the zip archive of the folder.
NWAPI_EXPORT void DoFileDebug(QStringList &report, QString level, QTemporaryDir &folder);
NWAPI_EXPORT void DoUSBDevices(QStringList &report);
NWAPI_EXPORT void DoRecordRaw(QStringList &report, QTemporaryDir &folder);
NWAPI_EXPORT void DoRecordRawEnd();
NWAPI_EXPORT void DoGet(QStringList &report, int device);
NWAPI_EXPORT void DoMonitors(QStringList &report);
NWAPI_EXPORT void DoVersion(QStringList &report);
NWAPI_EXPORT void DoDumpHID(QStringList &report, int device, QTemporaryDir &folder);
NWAPI_EXPORT void TactrelKVFCopyBootlog(QString destination);
NWAPI_EXPORT bool DoDiagnosticsEnd(QString zipPath, QTemporaryDir &folder);
NWAPI_EXPORT bool ArchiveFolder(QString root, QString relative, QZipWriter &writer);

// Command-line tool entry points.
NWAPI_EXPORT void Usage();
NWAPI_EXPORT void Compress(int argc, char **argv);
NWAPI_EXPORT void BlowFish(int argc, char **argv);
NWAPI_EXPORT bool ProcessArgs(int argc, char **argv);
NWAPI_EXPORT int qapp_exec();

extern NWAPI_EXPORT bool theDBInitRequired;
