#include "apitestkit.h"
#include "testbytes.h"

#include <algorithm>
#include <cstring>

namespace {

// %1 takes the word's number, low byte first: word 0x105 is "05 01".
const QString ReadMacro = "[USB type=CLASS_DEVICE flags=0 bits=0 req=00 val=0000 idx=0 len=5]0A 03 52 %1[END]";
// Here %1 takes the word's number and then its two data bytes in lower-case hex, as in "08 01 ab
// cd".
const QString WriteMacro = "[USB type=CLASS_DEVICE flags=0 bits=0 req=00 val=0000 idx=0 len=7]0A 05 57 %1 [END]";

class ApiTrs : public DriverTest
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        theController = attach(2, StandInController::Trs, "trs", 2048);
        setSetting(2, "port_type", "usb");
    }

    // Word 0x108 lies at byte 0x210.
    QByteArray word(unsigned aWord) const { return theController->Eeprom().mid(int(2 * aWord), 2); }
    // The macros sent, each word once: a word whose answer comes after the
    // wait (a slow machine, a sanitizer) is sent again, as it should be.
    QStringList wordsSent() const
    {
        QStringList sent = theController->Macros();
        // Only equal neighbours are merged, so a word sent again after a different one would still
        // show.
        sent.erase(std::unique(sent.begin(), sent.end()), sent.end());
        return sent;
    }
    QStringList mousePort() const
    {
        QStringList values;
        for (const QStringList &request : requests("setsetting")) {
            // Takes everything after the first = of the request's last entry, its value.
            if (request.contains("name=mouseport.enabled"))
                values << request.last().section('=', 1);
        }
        return values;
    }

    std::shared_ptr<StandInController> theController;
};

} // namespace

TEST_F(ApiTrs, ReadsWordsFromTheirAnswerEvents)
{
    theController->SetEeprom(0x20A, bytes({0x11, 0x22, 0x33, 0x44}));
    // Both ways of delivering answers must give the same bytes. The logs are cleared in each
    // round, so the lists below stand for one read.
    for (const bool oneEvent : {false, true}) {
        SCOPED_TRACE(oneEvent);
        theController->ClearLog();
        theController->SetOneEventPerAnswer(oneEvent);
        theDaemon.ClearLog();
        QByteArray buffer(4, '\0');
        EXPECT_EQ(NWApiReadTRSEEPROM(2, buffer.data(), 0x20A, 4), 1);
        EXPECT_EQ(buffer, bytes({0x11, 0x22, 0x33, 0x44}));
        EXPECT_EQ(wordsSent(), (QStringList{ReadMacro.arg("05 01"), ReadMacro.arg("06 01")}));
        // The mouse port is on again afterwards.
        EXPECT_EQ(mousePort(), (QStringList{"0", "1"}));
    }
    QByteArray buffer(4, '\0');
    // The general call takes a byte offset too: 0x20C is the third byte set above.
    EXPECT_TRUE(NWApiReadEEPROM(2, 0x20C, 2, buffer.data(), 0));
    EXPECT_EQ(buffer.left(2), bytes({0x33, 0x44}));

    theController->ClearLog();
    theDaemon.ClearLog();
    // 3 bytes are no whole number of words. The buffer holds 4 bytes, so 1024 must be refused
    // before anything is stored.
    for (const unsigned length : {3u, 1024u})
        EXPECT_EQ(NWApiReadTRSEEPROM(2, buffer.data(), 0x20A, length), 0) << length;
    // Length zero succeeds without a macro. The three calls together switch the mouse port off and
    // on just once.
    EXPECT_EQ(NWApiReadTRSEEPROM(2, buffer.data(), 0x20A, 0), 1);
    EXPECT_TRUE(theController->Macros().isEmpty());
    EXPECT_EQ(mousePort(), (QStringList{"0", "1"}));
}

TEST_F(ApiTrs, WritesWordsAndTheirAcknowledgements)
{
    uint8_t data[] = {0xAB, 0xCD, 0x01, 0x02};
    EXPECT_EQ(NWApiWriteTRSEEPROM(2, data, 0x210, 4), 1);
    EXPECT_EQ(word(0x108), bytes({0xAB, 0xCD}));
    EXPECT_EQ(word(0x109), bytes({0x01, 0x02}));
    EXPECT_EQ(wordsSent(), (QStringList{WriteMacro.arg("08 01 ab cd"), WriteMacro.arg("09 01 01 02")}));
    EXPECT_EQ(NWApiWriteTRSEEPROM(2, data, 0x210, 3), 0);
    // Byte 0x400 is word 0x200.
    EXPECT_TRUE(NWApiWriteEEPROM(2, 0x400, 2, data, 1));
    EXPECT_EQ(word(0x200), bytes({0xAB, 0xCD}));

    // Without a USB port nothing is sent; the unacknowledged word is done.
    setSetting(2, "port_type", "serial");
    theController->ClearLog();
    uint8_t fixed[] = {0x0F, 0xD0};
    // Byte 0x208 is word 0x104, which the options test below shows to need no acknowledgement, so
    // the call reports success although nothing went out.
    EXPECT_EQ(NWApiWriteTRSEEPROM(2, fixed, 0x208, 2), 1);
    EXPECT_TRUE(theController->Macros().isEmpty());
}

TEST_F(ApiTrs, ControllerOptionsFollowTheirTable)
{
    struct SetCase
    {
        unsigned option;
        short value;
        uint16_t result;
        QByteArray written; // empty: nothing sent
    };
    // The option is itself the word's number. Some options store fixed bytes, as 0x101 does with
    // 11 D0 for the value 0, and refuse another value such as 5. Others store the value low byte
    // first: 0x1234 becomes 34 12, and -2, which is 0xFFFE, becomes FE FF.
    const SetCase sets[] = {
        {0x101, 5, 0, {}},
        {0x101, 0, 1, bytes({0x11, 0xD0})},
        {0x103, 0, 1, bytes({0x51, 0x1E})},
        {0x108, 0x1234, 1, bytes({0x34, 0x12})},
        {0x10C, -2, 1, bytes({0xFE, 0xFF})},
        {0x20C, 7, 1, bytes({0x07, 0x00})},
        {0x100, 1, 0, {}},
        {0x105, 1, 0, {}},
        {0x10A, 1, 0, {}},
        {0x20D, 1, 0, {}},
        {0x300, 1, 0, {}},
    };
    for (const SetCase &c : sets) {
        SCOPED_TRACE(c.option);
        theController->ClearLog();
        EXPECT_EQ(NWApiSetTRSControllerOption(2, c.option, c.value), c.result);
        if (c.written.isEmpty()) {
            EXPECT_TRUE(theController->Macros().isEmpty());
        } else {
            EXPECT_EQ(word(c.option), c.written);
        }
    }
    // 0x102 and 0x104 are not acknowledged, so a silent controller takes them.
    theController->SetSilent(true);
    EXPECT_EQ(NWApiSetTRSControllerOption(2, 0x102, 0), 1);
    EXPECT_EQ(NWApiSetTRSControllerOption(2, 0x104, 0), 1);
    // One macro for each call: neither is repeated for want of an answer.
    EXPECT_EQ(theController->Macros().size(), 2);
    theController->SetSilent(false);

    short value = 0;
    // Reads back what the table's loop stored in word 0x108.
    EXPECT_EQ(NWApiGetTRSControllerOption(2, 0x108, &value), 1);
    EXPECT_EQ(value, 0x1234);
    theController->ClearLog();
    // 0x101 and 0x10C can be set, as above, but not read.
    for (const unsigned refused : {0x101u, 0x10Cu, 0x10Au, 0x400u}) {
        EXPECT_EQ(NWApiGetTRSControllerOption(2, refused, &value), 0) << refused;
    }
    EXPECT_EQ(NWApiGetTRSControllerOption(2, 0x108, nullptr), 0);
    EXPECT_TRUE(theController->Macros().isEmpty());

    // 0x00FF asks for the short retry limit of this one read.
    theController->SetEeprom(0x200, bytes({0x09, 0x00}));
    value = 0x00FF;
    EXPECT_EQ(NWApiGetTRSControllerOption(2, 0x100, &value), 1);
    EXPECT_EQ(value, 9);
    // The limit must not outlast the call, or later reads would inherit it.
    EXPECT_FALSE(gNoTRSRetry);
}

TEST_F(ApiTrs, AnswerEventsAreReadWithinTheirRecord)
{
    // An answer whose record claims far more data than it holds.
    reply("sendlegacymacrosynchronous", [this](const DaemonMessage &) {
        // In the data, 00 01 is word 0x100, the one read below at byte 0x200, and 5A A5 is its
        // content.
        QByteArray event = StandInDaemon::RawDataEvent(2, bytes({0x06, 0x72, 0x00, 0x01, 0x5A, 0xA5, 0x00}));
        const quint64 claimed = quint64(1) << 40;
        // Overwrites the eight bytes at offset 10 with 2^40. memcpy is used because that offset
        // need not be aligned for a quint64.
        std::memcpy(event.data() + 10, &claimed, sizeof claimed);
        theDaemon.PushEvents({event});
        return DaemonReply::Ok();
    });
    QByteArray buffer(2, '\0');
    EXPECT_EQ(NWApiReadTRSEEPROM(2, buffer.data(), 0x200, 2), 1);
    EXPECT_EQ(buffer, bytes({0x5A, 0xA5}));
}

TEST_F(ApiTrs, WithoutItsAnswerCallbackNothingIsSentOrAwaited)
{
    reply("registerevent", DaemonReply::Fail("No more callbacks"));
    uint8_t data[] = {0xAB, 0xCD};
    QByteArray buffer(2, '\0');
    // Both directions depend on the callback for their answers, so they must fail before touching
    // the controller.
    EXPECT_EQ(NWApiWriteTRSEEPROM(2, data, 0x210, 2), 0);
    EXPECT_EQ(NWApiReadTRSEEPROM(2, buffer.data(), 0x210, 2), 0);
    EXPECT_TRUE(theController->Macros().isEmpty());
    // Neither the port was asked for nor a callback given back.
    EXPECT_TRUE(requests("getsetting").isEmpty());
    EXPECT_TRUE(requests("unregisterevent").isEmpty());
}
