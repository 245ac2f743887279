#include "apitestkit.h"
#include "testbytes.h"

#include <mutex>
#include <thread>

namespace {

// The values wrap at 256: with the default start of 1, index 254 holds FF, index 255 holds 0 and
// index 256 holds 1 again.
QByteArray counting(int aSize, int aStart = 1)
{
    QByteArray result;
    for (int i = 0; i < aSize; ++i)
        result += char(aStart + i);
    return result;
}

// Wraps the C-style calls so that tests work with byte arrays, and checks afterwards that the
// library has put back what it changed for the exchange.
class ApiEeprom : public DriverTest
{
protected:
    // Reads through the library; the bytes it left in the buffer.
    QByteArray read(quint8 aDevice, unsigned anAddress, int aLength, int aVerify, bool &anOk)
    {
        // The filler shows which bytes the library has set: a byte that comes back as 0 was
        // cleared by the call and not merely left alone.
        QByteArray buffer(aLength, char(0xCC));
        anOk = NWApiReadEEPROM(aDevice, anAddress, unsigned(aLength), buffer.data(), aVerify);
        return buffer;
    }
    // For reads that have to succeed: a failure marks the test as failed with the library's error
    // text, but the test goes on.
    QByteArray read(quint8 aDevice, unsigned anAddress, int aLength)
    {
        bool ok = false;
        const QByteArray buffer = read(aDevice, anAddress, aLength, 0, ok);
        EXPECT_TRUE(ok) << qPrintable(lastError());
        return buffer;
    }
    // The data is taken by value and data() detaches the copy, so the caller's array stays
    // unchanged whatever the library does with the pointer.
    bool write(quint8 aDevice, unsigned anAddress, QByteArray aData, int aVerify = 0)
    {
        return NWApiWriteEEPROM(aDevice, anAddress, unsigned(aData.size()), aData.data(), aVerify);
    }
    // The mouse-port switches the requests made, in order.
    QStringList mousePort() const
    {
        // Takes the text after the first '=' of the last argument, so the value has to come last
        // in the request.
        QStringList values;
        for (const QStringList &request : requests("setsetting")) {
            if (request.contains("name=mouseport.enabled"))
                values << request.last().section('=', 1);
        }
        return values;
    }
    // No callback of the reply channel is left registered.
    void expectChannelClosed() const
    {
        // Equal counts mean that each registration was paired with a removal, also on the failure
        // paths. The port is judged by its last switch, which must be on; a sequence that leaves
        // the port alone passes.
        EXPECT_EQ(requests("registerevent").size(), requests("unregisterevent").size())
            << ::testing::PrintToString(requests());
        const QStringList port = mousePort();
        if (!port.isEmpty()) {
            EXPECT_EQ(port.last(), QStringLiteral("1"));
        }
    }
    // Replaces the collected bytes without notifying anyone, so it suits bytes that are there
    // before a wait begins. The lock is the one the other users of gResponse in these tests take.
    static void setResponse(const QByteArray &aBytes)
    {
        std::lock_guard<std::mutex> lock(ackmutex);
        gResponse.assign(aBytes.begin(), aBytes.end());
    }
};

const uint8_t Four[] = {1, 2, 3, 4};

} // namespace

TEST_F(ApiEeprom, MacroRequestsCarryTheDeviceAndHandBackTheReplyBytes)
{
    attach(1, StandInController::Zxy100, "zxy100-usb");
    const QString macro = "[HEX][USB type=CLASS_INTERFACE flags=1 bits=0 req=1 val=305 idx=0 len=40][END]";
    // The old text shows whether a call touched the response: success replaces it, even by
    // nothing, and a refusal leaves it as it was.
    QByteArray response = "old";
    EXPECT_TRUE(NWApiSendLegacyMacroSynchronous(1, macro, response));
    // The macro's len=40 is hexadecimal, hence 64 bytes.
    EXPECT_EQ(response, QByteArray(64, '\0'));
    EXPECT_TRUE(NWApiSendMacroSynchronous(1, macro, response));
    EXPECT_EQ(requests(), (QList<QStringList>{{"mode=sendlegacymacrosynchronous", "id=1", "macro=" + macro},
                                              {"mode=sendmacrosynchronous", "id=1", "macro=" + macro}}));
    response = "old";
    EXPECT_FALSE(NWApiSendLegacyMacroSynchronous(7, macro, response));
    EXPECT_EQ(response, QByteArray("old"));
    EXPECT_EQ(lastError(), QStringLiteral("No controller on device 7"));
    reply("sendlegacymacrosynchronous", DaemonReply::Ok());
    EXPECT_TRUE(NWApiSendLegacyMacroSynchronous(7, macro, response));
    EXPECT_TRUE(response.isEmpty());

    EXPECT_EQ(GetEEPROMProtocolForDevice(1), QStringLiteral("zxy100-usb"));
    EXPECT_EQ(GetEEPROMProtocolForDevice(2), QString());
    for (const char *name : {"tsharc-usb", "zytronic-usb", "zytronic-serial", "zxy100-usb", "ar1xxx-serial",
                             "ar1xxx-usb", "trs", "timelink", "zxy100-serial"})
        EXPECT_TRUE(IsFrameworkBased(name)) << name;
    // Names are matched exactly: another case or a trailing blank makes them unknown.
    for (const char *name : {"TRS", "Timelink", "", "reroradu", "trs "})
        EXPECT_FALSE(IsFrameworkBased(name)) << name;
}

TEST_F(ApiEeprom, WaitsCompareTheCollectedBytesWithinTheirTime)
{
    struct Case
    {
        const char *name;
        QByteArray collected;
        unsigned length;
        bool result;
        const char *error;
    };
    // Five bytes where four are expected fail at once as incorrect, even though the first four
    // match, while three matching bytes run into the timeout. With an expected length of 0 the
    // stray byte 9 does no harm.
    const Case cases[] = {
        {"answer there before the wait", bytes({1, 2, 3, 4}), 4, true, nullptr},
        {"nothing expected", bytes({9}), 0, true, nullptr},
        {"a byte differs", bytes({1, 2, 3, 5}), 4, false, "Incorrect response"},
        {"longer than expected", bytes({1, 2, 3, 4, 5}), 4, false, "Incorrect response"},
        {"shorter than expected", bytes({1, 2, 3}), 4, false, "Timed out waiting for response"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setResponse(c.collected);
        // Plants a known error text, so that a wait that succeeds can be seen to leave the last
        // error alone.
        const QString mark = markLastError();
        EXPECT_EQ(WaitForExpected(Four, c.length, 1), c.result);
        EXPECT_EQ(lastError(), c.error ? QString(c.error) : mark);
    }
    setResponse(bytes({1, 2}));
    EXPECT_TRUE(WaitForNBytes(2, 1));
    EXPECT_FALSE(WaitForNBytes(3, 1));
    EXPECT_EQ(lastError(), QStringLiteral("Timed out waiting for response"));

    // Bytes that arrive one at a time wake the waiter.
    setResponse({});
    std::thread controller([] {
        // The lock is taken anew for each byte, so the waiter may wake with one, two or three
        // bytes and has to go on waiting until all four are there.
        for (const uint8_t byte : Four) {
            std::lock_guard<std::mutex> lock(ackmutex);
            gResponse.push_back(byte);
            ackevent.notify_one();
        }
    });
    EXPECT_TRUE(WaitForExpected(Four, 4, 20));
    // Join before clearing, or a late byte could land in the emptied buffer.
    controller.join();
    // The buffer is global and outlives the test, so it is emptied for the next one.
    setResponse({});
}

TEST_F(ApiEeprom, TsharcReadsAndWritesByteByByte)
{
    auto controller = attach(1, StandInController::TSharc, "tsharc-usb", 256);
    controller->SetEeprom(0x10, bytes({0xAA, 0x0B}));
    EXPECT_EQ(read(1, 0x10, 2), bytes({0xAA, 0x0B}));
    // Every byte sent is followed by a request for a one-byte answer, so each step costs two
    // macros. The byte is written in hex without a leading zero, as in 1 and D.
    const QString send = "[USB type=CLASS_INTERFACE flags=0 bits=22 req=09 val=0300 idx=0 len=1]%1[END]";
    const QString answer = "[USB type=CLASS_INTERFACE flags=1 bits=22 req=01 val=0300 idx=0 len=1][END]";
    // One byte read takes four such pairs, with the address in the third: 8 macros, and 16 for the
    // two bytes. A write group has a fifth pair for the data byte, so it takes 10.
    const QStringList firstByte{send.arg("1"), answer, send.arg("F9"), answer, send.arg("10"), answer, send.arg("D"), answer};
    EXPECT_EQ(controller->Macros().mid(0, 8), firstByte);
    EXPECT_EQ(controller->Macros().size(), 16);
    // The port is switched off and on once around the whole read, not once for each byte.
    EXPECT_EQ(mousePort(), (QStringList{"0", "1"}));

    controller->ClearLog();
    EXPECT_TRUE(write(1, 0x70, bytes({0x11, 0x22})));
    EXPECT_EQ(controller->Eeprom().mid(0x70, 2), bytes({0x11, 0x22}));
    EXPECT_EQ(controller->Macros().mid(0, 10),
              (QStringList{send.arg("1"), answer, send.arg("FA"), answer, send.arg("70"), answer, send.arg("11"), answer,
                           send.arg("D"), answer}));

    // A refused command starts its group again.
    controller->SetWrongAnswers(1);
    controller->ClearLog();
    EXPECT_EQ(read(1, 0x10, 1), bytes({0xAA}));
    // The refused first pair costs 2 macros, then the complete group of 8 runs.
    EXPECT_EQ(controller->Macros().size(), 2 + 8);
    expectChannelClosed();
}

TEST_F(ApiEeprom, TsharcRangesAndRetriesAreBounded)
{
    auto controller = attach(1, StandInController::TSharc, "tsharc-usb", 256);
    controller->SetEeprom(0xFC, bytes({0x5C, 0x5D}));
    bool ok = true;
    const QByteArray buffer = read(1, 0xFC, 4, 0, ok);
    EXPECT_FALSE(ok);
    // The range is checked byte by byte. Addresses FC and FD are read before the end passes FE,
    // and the two bytes never reached are 0.
    EXPECT_EQ(buffer, bytes({0x5C, 0x5D, 0, 0}));
    EXPECT_EQ(lastError(), QStringLiteral("end address out of range, must be <= 0xfe"));

    controller->ClearLog();
    EXPECT_FALSE(write(1, 0x6F, bytes({1})));
    EXPECT_EQ(lastError(), QStringLiteral("start address out of range, must be >= 0x70"));
    // The start address is checked before anything is sent.
    EXPECT_TRUE(controller->Macros().isEmpty());
    EXPECT_FALSE(write(1, 0xFC, bytes({7, 8})));
    EXPECT_EQ(lastError(), QStringLiteral("end address out of range, must be <= 0xfd"));
    // A write that fails at its end is not undone: FC already holds the 7 when FD is refused.
    EXPECT_EQ(controller->Eeprom().at(0xFC), 7);

    // A controller that keeps refusing, or says nothing, is given up on.
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent);
        controller->ClearLog();
        // 1000 refusals are far more than the call can use up, so it is the retry limit that ends
        // it.
        controller->SetWrongAnswers(silent ? 0 : 1000);
        controller->SetSilent(silent);
        EXPECT_FALSE(write(1, 0x80, bytes({1})));
        EXPECT_EQ(lastError(), QStringLiteral("Incorrect response"));
        // Each attempt stops at its first pair, so 22 macros mean one try and ten repeats. Silence
        // is handled like a wrong answer.
        EXPECT_EQ(controller->Macros().size(), 11 * 2);
    }
    // Without a controller the first send fails the call at once.
    setSetting(2, "eeprom.protocol", "tsharc-usb");
    // The buffer has its one byte whatever happens; the outcome is in ok.
    EXPECT_FALSE(read(2, 0x10, 1, 0, ok).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_EQ(lastError(), QStringLiteral("NWApiSendLegacyMacroSynchronous returned false"));
    expectChannelClosed();
}

TEST_F(ApiEeprom, Ar1xxxExchangesItsFramesThroughEvents)
{
    auto controller = attach(3, StandInController::Ar1xxx, "ar1xxx-usb", 256);
    controller->SetEeprom(0x20, counting(8, 0x40));
    EXPECT_EQ(read(3, 0x20, 8), counting(8, 0x40));
    // An opening and a closing exchange enclose the command. In the command the byte after 55
    // counts what follows it: 28, the address 00 20 and the length 08 make 4.
    EXPECT_EQ(controller->Macros(), (QStringList{"[USB ep=1] 55 01 13 [END]", "[USB ep=1]55 04 28 00 20 08 [END]",
                                                 "[USB ep=1] 55 01 12 [END]"}));
    controller->ClearLog();
    EXPECT_TRUE(write(3, 0x80, bytes({0xD1, 0xD2, 0xD3, 0xD4})));
    // The count is 8 here: 29, the address 00 80, the length 04 and the four data bytes.
    EXPECT_EQ(controller->Macros().value(1), QStringLiteral("[USB ep=1]55 08 29 00 80 04 D1 D2 D3 D4 [END]"));
    EXPECT_EQ(controller->Eeprom().mid(0x80, 4), bytes({0xD1, 0xD2, 0xD3, 0xD4}));
    // 0x80 plus 128 is exactly 0x100, the largest write the range check lets through.
    EXPECT_TRUE(write(3, 0x80, counting(128)));
    // Three calls so far, each with its own off and on.
    EXPECT_EQ(mousePort().mid(0, 6), (QStringList{"0", "1", "0", "1", "0", "1"}));
    expectChannelClosed();

    // Answers with bytes to spare pass during a read.
    controller->SetTrailingBytes(bytes({0xEE}));
    EXPECT_EQ(read(3, 0x80, 2), counting(2));
}

// The controller answers in one piece, so that the spare byte is there
// before the wait looks. A read accepts it; a write after that read still
// refuses it in its opening exchange and sends no write command.
TEST_F(ApiEeprom, Ar1xxxWriteRefusesAnswersWithBytesToSpare)
{
    auto controller = attach(3, StandInController::Ar1xxx, "ar1xxx-usb", 256);
    controller->SetAnswersInOnePiece([](int aBytes) {
        std::lock_guard<std::mutex> lock(ackmutex);
        return int(gResponse.size()) >= aBytes;
    });
    controller->SetEeprom(0x80, bytes({0x31, 0x32}));
    controller->SetTrailingBytes(bytes({0xEE}));
    EXPECT_EQ(read(3, 0x80, 2), bytes({0x31, 0x32}));

    controller->ClearLog();
    EXPECT_FALSE(write(3, 0x80, bytes({1})));
    EXPECT_EQ(lastError(), QStringLiteral("unexpected response"));
    // The call ends after the opening exchange, so neither the write command nor the closing 12 is
    // sent.
    EXPECT_EQ(controller->Macros(), QStringList{"[USB ep=1] 55 01 13 [END]"});
    EXPECT_EQ(controller->Eeprom().at(0x80), 0x31);
    expectChannelClosed();
}

TEST_F(ApiEeprom, Ar1xxxRefusesRangesAndWrongAnswers)
{
    auto controller = attach(3, StandInController::Ar1xxx, "ar1xxx-usb", 256);
    struct Case
    {
        const char *name;
        std::function<bool()> call;
        const char *error;
    };
    // The wrapping write matters because 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, which a check of
    // the sum alone would accept. 129 bytes from 0x80 end at 0x101, one too far. The silent case
    // has to stay last, since nothing turns the controller's voice on again.
    const Case cases[] = {
        {"write below 0x80", [&] { return write(3, 0x7F, bytes({1})); }, "AX1XXX does not support start address < 0x80"},
        {"write past 0x100", [&] { return write(3, 0x80, counting(129)); }, "End address out of range"},
        {"write wrapping around", [&] { return NWApiWriteEEPROM(3, 0xFFFFFFF0u, 0x20, counting(0x20).data(), 0); },
         "End address out of range"},
        {"read longer than a frame", [&] { bool ok; read(3, 0, 254, 0, ok); return ok; }, "Length out of range"},
        {"refused opening", [&] { controller->SetWrongAnswers(1); return write(3, 0x80, bytes({1})); },
         "unexpected response"},
        {"silent controller", [&] { controller->SetSilent(true); bool ok; read(3, 0, 4, 0, ok); return ok; },
         "unexpected response"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(lastError(), QString(c.error));
    }
    expectChannelClosed();
}

TEST_F(ApiEeprom, TimelinkMovesBlocksOf36Bytes)
{
    auto controller = attach(4, StandInController::Timelink, "timelink", 256);
    controller->SetEeprom(0, counting(80));
    // One byte more than a block, so the read needs two transfers and drops the 35 surplus bytes.
    EXPECT_EQ(read(4, 0, 37), counting(37));
    const QList<StandInController::Transfer> transfers = controller->Transfers();
    ASSERT_EQ(transfers.size(), 2);
    // Byte 1 tells a read, 0x31, from a write, 0x32. Byte 5 selects the block and counts up from
    // 25. The 17 header bytes are followed by a 36-byte data area, which is zero in a read.
    QByteArray header = bytes({0x04, 0x31, 0x01, 0, 0, 25, 0, 0, 0, 0x28, 0, 0, 0, 0, 0x99, 0xFC, 0xFC});
    EXPECT_EQ(transfers[0].data, header + QByteArray(36, '\0'));
    header[5] = 26;
    EXPECT_EQ(transfers[1].data, header + QByteArray(36, '\0'));

    EXPECT_TRUE(write(4, 0, counting(40, 0x80)));
    // 40 bytes take two blocks, 72 bytes in all. The 32 bytes of padding overwrite what the
    // controller held there.
    EXPECT_EQ(controller->Eeprom().left(72), counting(40, 0x80) + QByteArray(32, '\0'));
    // last() must not be called on an empty list, hence the fatal check.
    ASSERT_FALSE(controller->Transfers().isEmpty());
    EXPECT_EQ(controller->Transfers().last().data.mid(1, 1), bytes({0x32}));

    controller->ClearLog();
    // An empty write succeeds without sending a macro.
    EXPECT_TRUE(write(4, 0, QByteArray()));
    EXPECT_TRUE(controller->Macros().isEmpty());
    EXPECT_FALSE(write(4, 1, bytes({1})));
    EXPECT_EQ(lastError(), QStringLiteral("controller does not support start address != 0"));
    // A single wrong answer already fails this read; there is no second try as with TSharc.
    controller->SetWrongAnswers(1);
    bool ok = true;
    read(4, 0, 4, 0, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(lastError(), QStringLiteral("Incorrect report id in response"));
    controller->SetSilent(true);
    read(4, 0, 4, 0, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(lastError(), QStringLiteral("Incorrect response"));
    EXPECT_FALSE(write(4, 0, bytes({1})));
    EXPECT_EQ(lastError(), QStringLiteral("Incorrect response from device"));
    expectChannelClosed();
}

TEST_F(ApiEeprom, ZytronicCollectsItsAnswerInBoundedBuffer)
{
    auto controller = attach(5, StandInController::Zytronic, "zytronic-usb", 512);
    controller->SetEeprom(0, counting(300));
    EXPECT_EQ(read(5, 0x40, 200), counting(200));
    // The length 200 goes out as C8 00. The address 0x40 appears in neither macro, and the bytes
    // returned start at the beginning of the memory.
    EXPECT_EQ(controller->Macros(), (QStringList{"[USB type=VENDOR_DEVICE val=C8 len=0][END]",
                                                 "[USB type=VENDOR_DEVICE val=D6 len=2]C8 00[END]"}));
    const QString mark = markLastError();
    // The write fails without setting an error of its own, so the planted text remains.
    EXPECT_FALSE(write(5, 0, bytes({1})));
    EXPECT_EQ(lastError(), mark);

    // The second length byte carries bits 16 to 23, not 8 to 15: 300 goes out
    // as 2C 00 and the controller answers the 44 bytes it reads (padded here,
    // so that the read does not wait out its time).
    controller->ClearLog();
    // The answer is four bytes longer than the data it carries, so 300 bytes of data need 304.
    controller->SetAnswerBytes(4 + 300);
    EXPECT_EQ(read(5, 0, 300).left(44), counting(44));
    EXPECT_EQ(controller->Macros().value(1), "[USB type=VENDOR_DEVICE val=D6 len=2]2C 00[END]");

    // A flood of answer bytes stops at the collector's end.
    controller->SetAnswerBytes(5000);
    EXPECT_EQ(read(5, 0, 10), counting(10));
    controller->ClearLog();
    bool ok = true;
    // The length is refused before anything is sent or waited for.
    read(5, 0, 4093, 0, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(lastError(), QStringLiteral("Length out of range"));
    EXPECT_TRUE(controller->Macros().isEmpty());
    EXPECT_EQ(requests("registerevent").size(), requests("unregisterevent").size());
}

TEST_F(ApiEeprom, Zxy100WritesCheckedFramesOf32Bytes)
{
    auto controller = attach(6, StandInController::Zxy100, "zxy100-usb", 256);
    // Filled with FF so that the zeros expected after the 33 bytes can only come from the padding
    // that was written.
    controller->SetEeprom(0, QByteArray(64, char(0xFF)));
    EXPECT_TRUE(write(6, 0, counting(33)));
    EXPECT_EQ(controller->BadFrames(), 0);
    EXPECT_EQ(controller->Eeprom().left(64), counting(33) + QByteArray(31, '\0'));
    const QList<StandInController::Transfer> transfers = controller->Transfers();
    // 33 bytes need two frames, and each frame is followed by a transfer that reads the answer.
    ASSERT_EQ(transfers.size(), 4);
    EXPECT_TRUE(transfers[0].hex);
    // The length byte counts everything after itself: 6A 43, the frame number, 32 data bytes, two
    // CRC bytes and the closing 03 make 38. The frame is thus 40 bytes long and 03 stands at index
    // 39.
    EXPECT_EQ(transfers[0].data.left(5), bytes({0x02, 33 + 5, 0x6A, 0x43, 0x00}));
    EXPECT_EQ(transfers[0].data.at(39), 0x03);
    // The second frame has number 1, then the 33rd byte, then zeros.
    EXPECT_EQ(transfers[2].data.mid(4, 3), bytes({0x01, 33, 0x00}));
    EXPECT_TRUE(transfers[1].IsRead());

    controller->ClearLog();
    // This read succeeds with zeros and sends no macro, although the controller's memory starts
    // with 1 to 8.
    EXPECT_EQ(read(6, 0, 8), QByteArray(8, '\0'));
    EXPECT_TRUE(controller->Macros().isEmpty());
    bool ok = true;
    read(6, 1, 8, 0, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(lastError(), QStringLiteral("ZXY100 does not support start address != 0"));
    EXPECT_FALSE(write(6, 2, bytes({1})));
    EXPECT_EQ(lastError(), QStringLiteral("ZXY100 does not support start address != 0"));

    QByteArray data = counting(58);
    // Framing takes 7 bytes, so 57 bytes of data fill a 64-byte transfer, with the closing 03 at
    // index 63. 58 would not fit.
    EXPECT_FALSE(SendZXY100ForSave(6, 0x10, reinterpret_cast<uint8_t *>(data.data()), 58, QByteArray()));
    EXPECT_EQ(lastError(), QStringLiteral("Length out of range"));
    EXPECT_TRUE(SendZXY100ForSave(6, 0x10, reinterpret_cast<uint8_t *>(data.data()), 57, QByteArray()));
    EXPECT_EQ(controller->BadFrames(), 0);
    EXPECT_EQ(controller->Transfers().value(0).data.at(63), 0x03);
    // The daemon refusing a transfer fails the write.
    reply("sendlegacymacrosynchronous", DaemonReply::Fail("Device gone"));
    EXPECT_FALSE(write(6, 0, bytes({1})));
    EXPECT_EQ(lastError(), QStringLiteral("Device gone"));
}

TEST_F(ApiEeprom, CrcIsXmodem)
{
    struct Case
    {
        QByteArray data;
        uint16_t crc;
    };
    // The register starts at 0, so an empty input and a zero byte both give 0. The last case has
    // the layout of a ZXY100 frame from its length byte to the end of the data; the leading 02 is
    // not part of the sum.
    const Case cases[] = {
        {"123456789", 0x31C3},
        {"", 0},
        {bytes({0x00}), 0},
        {bytes({0xFF}), 0x1EF0},
        {bytes({0x26, 0x6A, 0x43, 0x00}) + QByteArray(32, 0x11), 0xE112},
    };
    // Each case is copied because GetCRC16 is handed a pointer to writable bytes.
    for (Case c : cases) {
        SCOPED_TRACE(c.data.toHex().constData());
        EXPECT_EQ(GetCRC16(reinterpret_cast<uint8_t *>(c.data.data()), uint16_t(c.data.size())), c.crc);
    }
}

TEST_F(ApiEeprom, ProtocolNamesChooseTheSequence)
{
    struct Case
    {
        const char *protocol;
        const char *error; // null: fails without a message of its own
    };
    // The first two names are unknown and are quoted in the error; the match heeds case. The two
    // serial names fail as well, but leave the last error untouched, so one planted text serves
    // both the read and the write.
    const Case cases[] = {
        {"", "protocol \"\" not recognised"},
        {"TSHARC-USB", "protocol \"TSHARC-USB\" not recognised"},
        {"ar1xxx-serial", nullptr},
        {"zytronic-serial", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.protocol);
        setSetting(7, "eeprom.protocol", c.protocol);
        const QString mark = markLastError();
        bool ok = true;
        read(7, 0, 4, 0, ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(lastError(), c.error ? QString(c.error) : mark);
        EXPECT_FALSE(write(7, 0x80, bytes({1})));
        EXPECT_EQ(lastError(), c.error ? QString(c.error) : mark);
    }
}

TEST_F(ApiEeprom, VerifiedReadsAgreeTwiceAndVerifiedWritesReadBack)
{
    auto controller = attach(4, StandInController::Timelink, "timelink", 256);
    controller->SetEeprom(0, counting(10));
    // Ten bytes fit into one Timelink block, so one transfer is one read or one write. The size is
    // tested first so that at(1) stays within the data.
    const auto reads = [&] {
        int count = 0;
        for (const StandInController::Transfer &transfer : controller->Transfers())
            count += transfer.data.size() > 1 && transfer.data.at(1) == 0x31;
        return count;
    };
    // Whatever is not a read counts as a write, which holds while the log has just these two kinds
    // of transfer.
    const auto writes = [&] { return controller->Transfers().size() - reads(); };
    struct Case
    {
        const char *name;
        int noisy;
        int verify;
        bool result;
        int reads;
    };
    // A verify count of n allows up to n further reads, each compared with the one before. With
    // one noisy read and a count of 2 the first two differ, the third agrees with the second, and
    // three reads are made. A negative count reads once and fails.
    const Case cases[] = {
        {"two reads agree", 0, 1, true, 2},
        {"reads differ, one verify", 1, 1, false, 2},
        {"reads differ, then agree", 1, 2, true, 3},
        {"negative verify never accepts", 0, -1, false, 1},
        {"no verify", 1, 0, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        controller->ClearLog();
        controller->SetNoisyReads(c.noisy);
        // Starts as the opposite of the expected result, so a call that never sets it fails the
        // test.
        bool ok = !c.result;
        const QByteArray buffer = read(4, 0, 10, c.verify, ok);
        EXPECT_EQ(ok, c.result);
        EXPECT_EQ(reads(), c.reads);
        // With no verify a noisy read is accepted, so its bytes are not compared.
        if (c.result && c.verify) {
            EXPECT_EQ(buffer, counting(10));
        }
    }

    controller->ClearLog();
    controller->SetNoisyReads(100);
    EXPECT_FALSE(write(4, 0, counting(10, 50), 2));
    // The first write and two repeats make three, with a read-back after the first two; the third
    // is not read back before the call fails.
    EXPECT_EQ(writes(), 3);
    EXPECT_EQ(reads(), 2);
    controller->ClearLog();
    controller->SetNoisyReads(0);
    EXPECT_TRUE(write(4, 0, counting(10, 60), 1));
    // A read-back that matches at once ends the call, so one write and one read are enough.
    EXPECT_EQ(writes(), 1);
    EXPECT_EQ(reads(), 1);
}
