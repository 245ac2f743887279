#pragma once

// The reply channel through which controller answers that arrive as
// raw-data events reach the EEPROM code: the listening state, the collected
// bytes (gResponse and the collector, under ackmutex, announced on
// ackevent), the waits, and SendCommand. One EEPROM, TRS or calibration
// operation runs at a time in a process; none runs inside an event callback.

#include "tactrelapiqt.h"

#include <QByteArray>
#include <QString>

#include <atomic>

// The controller's answers arrive as events, not in the macro's reply.
extern std::atomic<bool> gReplyByEvent;
// WaitForExpected accepts more bytes than it compares.
extern std::atomic<bool> gAllowLongerResponse;

constexpr unsigned CollectBufferBytes = 4096;
// Bytes stored by _PointerEventCallbackCollect, under ackmutex.
extern uint8_t gCollectBuffer[CollectBufferBytes];
extern uint32_t gCollected;

void _PointerEventCallbackResponse(unsigned long aContext, _PointerEvent *anEvent);
// Registered with the number of bytes awaited as its context.
void _PointerEventCallbackCollect(unsigned long aContext, _PointerEvent *anEvent);

// Switches the mouse-port interface off and opens the channel, with the
// collecting callback when aRegister is set; false when the interface
// could not be switched off.
bool Listen(uint8_t aDevice, bool aRegister);
void EndListen(uint8_t aDevice);

// The channel open for a scope: closed again on every way out.
class ReplyChannel
{
public:
    ReplyChannel(uint8_t aDevice, bool aRegister);
    ~ReplyChannel();
    ReplyChannel(const ReplyChannel &) = delete;
    ReplyChannel &operator=(const ReplyChannel &) = delete;

    bool IsOpen() const { return theOpen; }
    // Closes and opens again, so that the next answer starts empty.
    bool Reopen();

private:
    uint8_t theDevice;
    bool theRegister;
    bool theOpen;
};

// The macro through NWApiSendLegacyMacroSynchronous. In event-reply mode it
// answers false, and the caller collects the answer with a wait.
bool SendCommand(int aDevice, const QString &aMacro, QByteArray *aResponse);

// The waits of WaitForExpected and WaitForNBytes, in milliseconds.
bool WaitForExpectedMs(const uint8_t *anExpected, unsigned aLength, quint64 aTimeoutMs);
bool WaitForNBytesMs(unsigned aCount, quint64 aTimeoutMs);
// Until gCollected reaches aCount; no last error of its own.
bool WaitForCollectedMs(unsigned aCount, quint64 aTimeoutMs);
// A copy of gResponse.
QByteArray ResponseBytes();

// Bytes as macro data: "%2.2X " each.
QString MacroHex(const QByteArray &aBytes);

// Failures stored as the last error and answered with false.
bool EepromFailure(const QString &aText);

// One pass of the device protocol's sequence.
bool ReadEEPROMForProtocol(uint8_t aDevice, unsigned aAddress, unsigned aLength, uint8_t *aBuffer);
bool WriteEEPROMForProtocol(uint8_t aDevice, unsigned aAddress, unsigned aLength, const uint8_t *aData);
