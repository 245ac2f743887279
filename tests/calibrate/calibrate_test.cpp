#include "apitestkit.h"

#include <QPoint>

namespace {

const QString Command = "[USB type=VENDOR_DEVICE flags=0 bits=0 req=05 val=0000 idx=0 len=8]";
const QString Poll = "[USB type=VENDOR_DEVICE flags=1 bits=0 req=06 val=0000 idx=0 len=8][END]";

// The hexadecimal bytes of a command.
QString hex(std::initializer_list<int> aBytes)
{
    // Two upper-case digits a byte with single spaces between: {'s', 8} gives "73 08", the form
    // commands() returns.
    QStringList items;
    for (const int byte : aBytes)
        items << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    return items.join(' ');
}

// Order counts in the comparison. A lower-case letter asks, and the answer is then written back
// under the upper-case letter; N closes the sequence.
const QStringList HardwareMode{
    hex({'s', 'S', 0, 0, 0, 0, 0, 0}),
    // The answer with the low three bits of byte 2 cleared.
    hex({'S', 0x31, 0x08, 0x21, 0x32, 0x43, 0x54, 0x65}),
    hex({'m', 0, 0, 0, 0, 0, 0, 0}),
    hex({'M', 0x31, 0x4F, 0x27, 0x32, 0x43, 0x54, 0x65}),
    hex({'N', 1, 7, 0, 0, 0, 0, 0}),
};

class Calibration : public DriverTest
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        theController = attach(1, StandInController::Reroradu, "reroradu");
    }

    // The commands written to the controller, as hexadecimal bytes.
    QStringList commands() const
    {
        QStringList result;
        for (const QString &macro : theController->Macros()) {
            // Polls have a different prefix and drop out here. chopped(5) removes "[END]" and
            // trimmed() the space before it.
            if (macro.startsWith(Command))
                result << macro.mid(Command.size()).chopped(5).trimmed();
        }
        return result;
    }
    int polls() const { return theController->Macros().count(Poll); }

    void setTouches(std::initializer_list<int> aValues, int aMargin)
    {
        // Six names, so at most six values may be passed, in this order.
        const char *const names[] = {"calx0", "caly0", "calx1", "caly1", "calx2", "caly2"};
        int i = 0;
        for (const int value : aValues)
            setSetting(1, names[i++], QString::number(value));
        setSetting(1, "calibration_margin", QString::number(aMargin));
    }
    QList<int> touches() const
    {
        const std::map<QString, QString> all = settings();
        QList<int> values;
        // at() throws when a setting is missing, so a lost key cannot pass for a 0.
        for (const char *name : {"calx0", "caly0", "calx1", "caly1", "calx2", "caly2"})
            values << all.at(QStringLiteral("1/") + name).toInt();
        return values;
    }

    std::shared_ptr<StandInController> theController;
};

} // namespace

TEST_F(Calibration, CommandsArePolledUntilTheControllerAnswers)
{
    ReroraduData data;
    data.bytes[0] = 'S';
    data.bytes[1] = 'X';
    EXPECT_TRUE(ReroraduUSBCmd(1, data, false));
    EXPECT_EQ(theController->Macros(),
              (QStringList{Command + hex({'S', 'X', 0, 0, 0, 0, 0, 0}) + " [END]", Poll}));
    EXPECT_EQ(data.bytes[0], 'A');

    // An answer that is not ready at the first poll comes with the second.
    theController->ClearLog();
    theController->SetNotReadyPolls(1);
    // The previous answer was written over the command in this record, so it is emptied first.
    data = ReroraduData();
    data.bytes[0] = 'c';
    EXPECT_TRUE(ReroraduUSBCmd(1, data, true));
    EXPECT_EQ(polls(), 4);
    EXPECT_EQ(data.bytes[0], 'C');
    EXPECT_EQ(data.bytes[2], 0x0F);

    // Eleven empty polls give up.
    theController->ClearLog();
    theController->SetSilent(true);
    EXPECT_FALSE(ReroraduUSBCmd(1, data, false));
    EXPECT_EQ(polls(), 11);

    // An answer longer than a record fills the record only.
    reply("sendlegacymacrosynchronous", DaemonReply::Ok({"response_data=" + QString::fromLatin1(
                                                                              QByteArray("A1234567\x09\x08xyz").toBase64())}));
    EXPECT_TRUE(ReroraduUSBCmd(1, data, false));
    // "A1234567" fills the eight bytes, the next two, 09 and 08, are read low byte first as
    // 0x0809, and "xyz" is dropped.
    EXPECT_EQ(data.extra, 0x0809);
}

TEST_F(Calibration, ModeSequencesSendEachAnswerBack)
{
    EXPECT_TRUE(SetupHardwareMode(1));
    EXPECT_EQ(commands(), HardwareMode);
    theController->ClearLog();
    EXPECT_TRUE(EEPROMExtensionCancelReroradu(1));
    EXPECT_EQ(commands(), HardwareMode);

    theController->ClearLog();
    EXPECT_TRUE(EEPROMExtensionSetupDeviceReroraduUSBSoftwareMode(1));
    // Compared with hardware mode, M goes back with 87 00 instead of 4F 27 in bytes 2 and 3; the
    // other bytes are the same.
    EXPECT_EQ(commands(), (QStringList{hex({'m', 0, 0, 0, 0, 0, 0, 0}), hex({'M', 0x31, 0x87, 0x00, 0x32, 0x43, 0x54, 0x65}),
                                       hex({'c', 'S', 0, 0, 0, 0, 0, 0}), hex({'C', 0x31, 0x00, 0x21, 0x32, 0x43, 0x54, 0x65})}));

    theController->ClearLog();
    EEPROMExtensionCompleteReroraduUSBSoftwareMode(1);
    EXPECT_EQ(commands(), (QStringList{hex({'N', 1, 7, 0, 0, 0, 0, 0}), hex({'N', 1, 7, 0, 0, 0, 0, 0})}));

    // A refused store is not waited for.
    theController->ClearLog();
    theController->SetRefusedLetter('R');
    EEPROMExtensionReroraduNVRAM(1);
    EXPECT_EQ(commands(), QStringList{hex({'R', 2, 0, 0, 0, 0, 0, 0})});

    // A controller that does not answer is set up when its calibration is off.
    theController->SetSilent(true);
    setSetting(1, "eeprom.calibration_on", "1");
    EXPECT_FALSE(EEPROMExtensionSetupDeviceReroraduUSB(1));
    setSetting(1, "eeprom.calibration_on", "0");
    EXPECT_TRUE(EEPROMExtensionSetupDeviceReroraduUSB(1));
    EXPECT_FALSE(SetupHardwareMode(1));
}

TEST_F(Calibration, ReferencePointsLieTheMarginInside)
{
    setSetting(1, "calibration_points", "3");
    setSetting(1, "calibration_margin", "10");
    const QPoint untouched(-1, -1);
    // The two coordinates add up to 65535: ten per cent of it is 6553, rounded down, and 65535 -
    // 6553 = 58982. An index without a point must leave the argument as it was.
    const struct
    {
        int n;
        QPoint point;
    } cases[] = {{0, {6553, 6553}}, {1, {58982, 6553}}, {2, {58982, 58982}}, {3, untouched}, {-1, untouched}};
    for (const auto &c : cases) {
        QPoint point = untouched;
        EEPROMExtensionCalculateReferencePointReroradu(1, c.n, point);
        EXPECT_EQ(point, c.point) << c.n;
    }
    EXPECT_EQ(theMargin, 10);
    setSetting(1, "calibration_points", "4");
    QPoint point = untouched;
    EEPROMExtensionCalculateReferencePointReroradu(1, 0, point);
    EXPECT_EQ(point, untouched);

    int a = 1;
    int b = 2;
    EXPECT_EQ(xch(a, b), 1);
    EXPECT_EQ(QPoint(a, b), QPoint(2, 1));
}

TEST_F(Calibration, CompletionSendsTheEdgesAndNeutralizesTheDriver)
{
    struct Case
    {
        const char *name;
        // The list does not own its values; they live as long as the cases array, so a copy of a
        // Case must not outlive it.
        std::initializer_list<int> touches; // x0, y0, x1, y1, x2, y2
        QString first;                      // "C", "X" with its edges
        QString second;                     // "C", "Y"
        QList<int> neutral;
    };
    // Edges are sent low byte first and follow from points 0 and 2. With a margin of 10 the
    // touches span 80 per cent of the screen: y from 2000 to 7000 is 5000, so a margin is 625 and
    // the edges are 1375 + 1 = 1376 (60 05) and 7625 (C9 1D). Reversed x sends the higher edge
    // first. In the swapped case X is worked out from the y touches, 1000 and 5000, giving 501 and
    // 5500.
    const Case cases[] = {
        {"axes as they are", {1000, 2000, 9000, 2100, 9000, 7000}, hex({'C', 'X', 0x01, 0x00, 0x10, 0x27, 0, 0}),
         hex({'C', 'Y', 0x60, 0x05, 0xC9, 0x1D, 0, 0}), {0, 0, 4095, 0, 0, 4095}},
        {"x reversed", {9000, 2000, 1000, 2100, 1000, 7000}, hex({'C', 'X', 0x10, 0x27, 0x01, 0x00, 0, 0}),
         hex({'C', 'Y', 0x60, 0x05, 0xC9, 0x1D, 0, 0}), {0, 0, 4095, 0, 0, 4095}},
        {"axes swapped", {1000, 1000, 1100, 9000, 9000, 5000}, hex({'C', 'X', 0xF5, 0x01, 0x7C, 0x15, 0, 0}),
         hex({'C', 'Y', 0x01, 0x00, 0x10, 0x27, 0, 0}), {0, 0, 0, 4095, 4095, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Completion overwrites the touches with neutral ones, so each case must set its own
        // again.
        setTouches(c.touches, 10);
        theController->ClearLog();
        EXPECT_TRUE(EEPROMExtensionCompleteReroraduUSB(1));
        EXPECT_EQ(commands(),
                  QStringList({c.first, c.second, hex({'S', 'X', 0, 0, 0xFF, 0x0F, 0, 0}), hex({'s', 'x', 0, 0, 0, 0, 0, 0}),
                               hex({'S', 'Y', 0, 0, 0xFF, 0x0F, 0, 0}), hex({'s', 'y', 0, 0, 0, 0, 0, 0})})
                      + HardwareMode);
        // The 4095 is the FF 0F sent with S X and S Y. With swapped axes the neutral x and y trade
        // places too.
        EXPECT_EQ(touches(), c.neutral);
    }
}

TEST_F(Calibration, FailedCompletionGivesTheDriverItsCalibrationBack)
{
    // Must match the values passed to setTouches below, which takes only a braced list.
    const QList<int> recorded{1000, 2000, 9000, 2100, 9000, 7000};
    setTouches({1000, 2000, 9000, 2100, 9000, 7000}, 10);
    theController->SetRefusedLetter('C');
    EXPECT_FALSE(EEPROMExtensionCompleteReroraduUSB(1));
    EXPECT_EQ(touches(), recorded);
    // The refused command is logged too, so a single entry means nothing followed it.
    EXPECT_EQ(commands().size(), 1);

    // A margin that leaves no screen sends nothing.
    theController->ClearLog();
    // 50 per cent on both sides leaves 100 - 2 * 50 = 0 between the points.
    setTouches({1000, 2000, 9000, 2100, 9000, 7000}, 50);
    EXPECT_FALSE(EEPROMExtensionCompleteReroraduUSB(1));
    EXPECT_EQ(touches(), recorded);
    EXPECT_TRUE(commands().isEmpty());
}
