// Calibration completed inside Reroradu USB controllers: the driver's
// calibration of the device becomes a neutral mapping, and the controller
// learns the raw coordinates of the screen edges. Every exchange is one
// eight-byte command, its answers polled with a second vendor request.

#include "kvflog.h"
#include "tactrelapiqt.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Drives a USB touch controller through a three-touch calibration, from setup to completion or
// cancellation. The exported functions build a command record, and ReroraduUSBCmd sends it and
// overwrites that same record with the controller's answer, so a setting can be read, changed and
// sent back. Completion reads the stored touches before replacing them with neutral ones,
// extrapolates the screen edges from them, sends edges and scales, and finishes with
// SetupHardwareMode. Reference points and completion must see the same margin setting, since one
// places the touches by it and the other works back from it.
int theMargin = 0;

namespace {

constexpr int MaxPolls = 11;
constexpr int PollGapMs = 20;
constexpr int EdgeGapMs = 200;
constexpr int NvramMs = 5000;
constexpr int CompleteGapMs = 1000;
constexpr int FullRange = 65535;
constexpr int NeutralMax = 4095;
constexpr uint8_t Acknowledged = 'A';

const QString PollMacro = QStringLiteral("[USB type=VENDOR_DEVICE flags=1 bits=0 req=06 val=0000 idx=0 len=8][END]");

// Writes each byte as two uppercase hex digits and a space, so 'C', 'X' starts the data as "43 58
// ". The record's extra word is not sent.
QString commandMacro(const ReroraduData &aData)
{
    QString macro = QStringLiteral("[USB type=VENDOR_DEVICE flags=0 bits=0 req=05 val=0000 idx=0 len=8]");
    for (const uint8_t byte : aData.bytes)
        macro += QStringLiteral("%1 ").arg(uint(byte), 2, 16, QLatin1Char('0')).toUpper();
    return macro + QStringLiteral("[END]");
}

// The record holds what the controller answered, at most its ten bytes.
void takeAnswer(const QByteArray &anAnswer, ReroraduData &aRecord)
{
    // The zero fill makes an empty answer read as lead byte 0, which pollAnswer takes as "nothing
    // yet". Bytes 8 and 9 form extra, low byte first: 34 12 becomes 0x1234.
    uint8_t bytes[10] = {};
    std::memcpy(bytes, anAnswer.constData(), size_t(qMin(anAnswer.size(), int(sizeof bytes))));
    std::memcpy(aRecord.bytes, bytes, sizeof aRecord.bytes);
    aRecord.extra = uint16_t(bytes[8] | (bytes[9] << 8));
}

// Polls until the controller has an answer; false after MaxPolls empty ones.
bool pollAnswer(uint8_t aDevice, ReroraduData &aRecord)
{
    for (int poll = 0; poll < MaxPolls; ++poll) {
        QByteArray answer;
        NWApiSendLegacyMacroSynchronous(aDevice, PollMacro, answer);
        KVFLog(KVFLog::Debug) << "answer " << answer.toHex(' ');
        takeAnswer(answer, aRecord);
        KVFLog(KVFLog::Debug) << "lead " << int(aRecord.bytes[0]);
        if (aRecord.bytes[0] != 0) {
            KVFLog(KVFLog::Debug) << "break";
            return true;
        }
        KVFLog(KVFLog::Debug) << "sleep";
        // Also runs after the last empty poll, so giving up costs 11 x 20 = 220 ms of sleep
        // besides the requests.
        InternalApiSleep(PollGapMs);
    }
    return false;
}

// Parameters go in from byte 2 without a bounds check, so the list must fit the rest of the array.
ReroraduData command(uint8_t aLead, uint8_t aSelector, std::initializer_list<uint8_t> aParameters = {})
{
    ReroraduData data;
    data.bytes[0] = aLead;
    data.bytes[1] = aSelector;
    int at = 2;
    for (const uint8_t byte : aParameters)
        data.bytes[at++] = byte;
    return data;
}

// A command whose (first) answer must have the given lead letter.
bool exchange(uint8_t aDevice, ReroraduData &aData, bool aTwoAnswers, uint8_t anAnswerLead = Acknowledged)
{
    // With one answer ReroraduUSBCmd itself insists on 'A', so another lead letter can succeed
    // only together with aTwoAnswers.
    return ReroraduUSBCmd(aDevice, aData, aTwoAnswers) && aData.bytes[0] == anAnswerLead;
}

// Stores the low 16 bits, low byte first: 0x0FFF becomes FF 0F. Higher bits are dropped.
void putWord(ReroraduData &aData, int anAt, int aValue)
{
    aData.bytes[anAt] = uint8_t(aValue & 0xFF);
    aData.bytes[anAt + 1] = uint8_t((aValue >> 8) & 0xFF);
}

// A setting that cannot be read counts as 0, which callers cannot tell from a stored 0.
int settingAsInt(uint8_t aDevice, const char *aName)
{
    int value = 0;
    if (!NWApiGetSettingAsInt(aDevice, aName, &value))
        return 0;
    return value;
}

// The order must match Touches: x and y alternate, so touch n has its x at 2n and its y at 2n + 1.
const char *const CalibrationNames[] = {"calx0", "caly0", "calx1", "caly1", "calx2", "caly2"};

struct Touches
{
    int values[6];
    int x(int n) const { return values[2 * n]; }
    int y(int n) const { return values[2 * n + 1]; }
};

Touches readTouches(uint8_t aDevice)
{
    Touches touches;
    for (int i = 0; i < 6; ++i)
        touches.values[i] = settingAsInt(aDevice, CalibrationNames[i]);
    return touches;
}

void writeTouches(uint8_t aDevice, const Touches &aTouches)
{
    for (int i = 0; i < 6; ++i)
        NWApiSetSettingFromInt(aDevice, CalibrationNames[i], aTouches.values[i], 1);
}

// The two raw edges of one axis from its touches 0 and 2; false when the
// margin leaves no screen between them.
bool axisEdges(int aFirst, int aLast, double aFactor, int &aFirstEdge, int &aLastEdge)
{
    // The touches span only the fraction aFactor of the screen, and half of the remainder lies
    // beyond each. With margin 25 the factor is 0.5: touches 300 and 700 are 400 apart, the screen
    // is 800 wide, the overhang is 200, and the edges are 101 and 900. Touches in descending order
    // give 900 and 101; the lower edge gets the extra 1 either way.
    const double distance = std::abs(double(aLast) - double(aFirst));
    const double overhang = (distance / aFactor - distance) / 2;
    const double first = aLast > aFirst ? aFirst + 1 - overhang : aFirst + overhang;
    const double last = aLast > aFirst ? aLast + overhang : aLast + 1 - overhang;
    // Keeps both values within int, as converting a double outside its range is undefined.
    constexpr double Limit = 2e9;
    if (!std::isfinite(first) || !std::isfinite(last) || std::abs(first) > Limit || std::abs(last) > Limit)
        return false;
    aFirstEdge = int(first);
    aLastEdge = int(last);
    return true;
}

bool sendEdges(uint8_t aDevice, const Touches &aTouches, int aMargin, bool aSwapped)
{
    // A margin of 50 or more gives a factor of 0 or less and is refused before anything is sent.
    const double factor = 1 - 2.0 * aMargin / 100;
    if (!(factor > 0))
        return false;
    int x0 = 0, x2 = 0, y0 = 0, y2 = 0;
    // Both axes are worked out before the first command, so unusable touches on either leave the
    // controller's edges untouched.
    if (!axisEdges(aTouches.x(0), aTouches.x(2), factor, x0, x2)
        || !axisEdges(aTouches.y(0), aTouches.y(2), factor, y0, y2))
        return false;
    ReroraduData first = command('C', 'X');
    putWord(first, 2, aSwapped ? y0 : x0);
    putWord(first, 4, aSwapped ? y2 : x2);
    if (!exchange(aDevice, first, false))
        return false;
    InternalApiSleep(EdgeGapMs);
    ReroraduData second = command('C', 'Y');
    putWord(second, 2, aSwapped ? x0 : y0);
    putWord(second, 4, aSwapped ? x2 : y2);
    return exchange(aDevice, second, false);
}

bool sendFullScale(uint8_t aDevice)
{
    for (const uint8_t axis : {uint8_t('X'), uint8_t('Y')}) {
        ReroraduData scale = command('S', axis);
        putWord(scale, 4, 0x0FFF);
        // Adding 'x' - 'X' turns the axis letter into lower case for the query. Its first answer
        // may have any nonzero lead; only the second must be 'A'.
        ReroraduData query = command('s', uint8_t(axis + ('x' - 'X')));
        if (!exchange(aDevice, scale, false) || !ReroraduUSBCmd(aDevice, query, true))
            return false;
    }
    return true;
}

bool completeCalibration(uint8_t aDevice)
{
    const Touches touches = readTouches(aDevice);
    const int margin = settingAsInt(aDevice, "calibration_margin");
    // Reference points 0 and 1 differ only in x on the screen, so a larger raw change in y means
    // the axes are exchanged. Touches (300, 310) and (320, 3700) change by 20 and 3390: swapped.
    // The 64-bit subtraction cannot overflow.
    const bool swapped =
        std::abs(qint64(touches.x(0)) - touches.x(1)) < std::abs(qint64(touches.y(0)) - touches.y(1));
    Touches neutral = {{0, 0, NeutralMax, 0, 0, NeutralMax}};
    if (swapped)
        neutral = {{0, 0, 0, NeutralMax, NeutralMax, 0}};
    writeTouches(aDevice, neutral);
    // Stops at the first step that fails. Restoring the touches below does not take back commands
    // the controller has already accepted.
    const bool done = sendEdges(aDevice, touches, margin, swapped) && sendFullScale(aDevice)
        && SetupHardwareMode(aDevice);
    // A calibration that did not complete leaves the driver's as it was.
    if (!done)
        writeTouches(aDevice, touches);
    return done;
}

} // namespace

// On return data holds the first answer, not the command. With twoAnswers that answer may have any
// nonzero lead, and the second must be 'A' and is then discarded.
bool ReroraduUSBCmd(uint8_t device, ReroraduData &data, bool twoAnswers)
{
    KVFLog(KVFLog::Debug) << __FILE__ << ":" << __LINE__;
    QByteArray reply;
    NWApiSendLegacyMacroSynchronous(device, commandMacro(data), reply);
    if (!pollAnswer(device, data))
        return false;
    if (!twoAnswers)
        return data.bytes[0] == Acknowledged;
    ReroraduData second;
    return pollAnswer(device, second) && second.bytes[0] == Acknowledged;
}

bool SetupHardwareMode(uint8_t device)
{
    ReroraduData data = command('s', 'S');
    if (!exchange(device, data, true, 'S'))
        return false;
    // The answer already starts with 'S', so it goes back as the write command with just its three
    // low bits cleared: 0x2F becomes 0x28.
    data.bytes[2] &= uint8_t(~0x07);
    if (!exchange(device, data, false))
        return false;
    // The last exchange replaced data, so this selector is byte 1 of the acknowledgement.
    data = command('m', data.bytes[1]);
    if (!exchange(device, data, true, 'M'))
        return false;
    // Sets bits 0, 1, 2 and 6 here and bits 1 and 2 in the next byte, keeping the others as read.
    data.bytes[2] |= 0x47;
    data.bytes[3] |= 0x06;
    if (!exchange(device, data, false))
        return false;
    data = command('N', 0x01, {0x07});
    return ReroraduUSBCmd(device, data, false);
}

bool EEPROMExtensionSetupDeviceReroraduUSBSoftwareMode(uint8_t device)
{
    ReroraduData data = command('m', 0);
    if (!exchange(device, data, true, 'M'))
        return false;
    data.bytes[2] = 0x87;
    data.bytes[3] = 0x00;
    if (!exchange(device, data, false))
        return false;
    data = command('c', 'S');
    if (!exchange(device, data, true, 'C'))
        return false;
    data.bytes[2] = 0;
    // The result of this last write is ignored; setup counts as done once the 'C' answer has been
    // read.
    ReroraduUSBCmd(device, data, false);
    return true;
}

bool EEPROMExtensionSetupDeviceReroraduUSB(uint8_t device)
{
    const bool ready = EEPROMExtensionSetupDeviceReroraduUSBSoftwareMode(device);
    // A failed setup is still accepted when the setting is 0 or unreadable; it is consulted only
    // after a failure.
    return ready || settingAsInt(device, "eeprom.calibration_on") == 0;
}

void EEPROMExtensionCalculateReferencePointReroradu(uint8_t device, int n, QPoint &point)
{
    if (settingAsInt(device, "calibration_points") != 3)
        return;
    theMargin = settingAsInt(device, "calibration_margin");
    // Margin 10 gives 655350 / 100 = 6553, so the points are (6553, 6553), (58982, 6553) and
    // (58982, 58982). For another n, or a point count other than 3, the caller's point stays
    // unchanged.
    const int m = int(qint32(qint64(theMargin) * FullRange / 100));
    switch (n) {
    case 0:
        point = QPoint(m, m);
        break;
    case 1:
        point = QPoint(FullRange - m, m);
        break;
    case 2:
        point = QPoint(FullRange - m, FullRange - m);
        break;
    default:
        break;
    }
}

bool EEPROMExtensionCompleteReroraduUSB(uint8_t device)
{
    return completeCalibration(device);
}

void EEPROMExtensionCompleteReroraduUSBSoftwareMode(uint8_t device)
{
    ReroraduData data = command('N', 0x01, {0x07});
    if (!ReroraduUSBCmd(device, data, true))
        return;
    InternalApiSleep(CompleteGapMs);
    // Built anew because data now holds an answer. The outcome of this repeat is not reported.
    data = command('N', 0x01, {0x07});
    ReroraduUSBCmd(device, data, true);
}

void EEPROMExtensionReroraduNVRAM(uint8_t device)
{
    ReroraduData data = command('R', 0x02);
    // The five-second wait follows only an acknowledged command; a failure returns without it and
    // is not reported.
    if (ReroraduUSBCmd(device, data, true))
        InternalApiSleep(NvramMs);
}

// Runs the same final stage as a completed calibration, leaving the stored touches alone.
bool EEPROMExtensionCancelReroradu(uint8_t device)
{
    return SetupHardwareMode(device);
}

// Returns the former a, which is now in b: 3 and 5 become 5 and 3, and the result is 3.
int xch(int &a, int &b)
{
    const int old = a;
    a = b;
    b = old;
    return old;
}
