#include "apitestkit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include <cstring>
#include <functional>
#include <map>
#include <mutex>

namespace {

// The daemon of the driver with settings the test can see.
class ApiSettings : public ApiTest
{
protected:
    // The order matters: the replier has to be in place before the connection opens, and clearing
    // the log afterwards removes the requests made while connecting.
    void SetUp() override
    {
        ApiTest::SetUp();
        theDaemon.SetReplier([this](const DaemonMessage &aCommand) { return answer(aCommand); });
        openConnected();
        theDaemon.ClearLog();
    }

    void TearDown() override
    {
        ApiTest::TearDown();
        // Its thread answers from this class's members.
        theDaemon.Stop();
    }

    // Runs on the daemon's thread. A fixed reply takes precedence, so a mode given one no longer
    // sees the settings map until the test ends.
    DaemonReply answer(const DaemonMessage &aCommand)
    {
        std::lock_guard<std::mutex> lock(theMutex);
        const QString mode = aCommand.Arg("mode");
        const auto extra = theReplies.find(mode);
        if (extra != theReplies.end())
            return extra->second;
        return StandInDaemon::DriverReply(aCommand, theSettings);
    }

    // Answers every request of a mode with the given reply.
    void reply(const QString &aMode, const DaemonReply &aReply)
    {
        std::lock_guard<std::mutex> lock(theMutex);
        theReplies[aMode] = aReply;
    }
    // Keys have the form id/name, such as 4/number. The read calls send names in lower case, so
    // the names are stored that way here.
    void setSetting(const QString &aKey, const QString &aValue)
    {
        std::lock_guard<std::mutex> lock(theMutex);
        theSettings[aKey] = aValue;
    }

private:
    // Guards both maps. It is held while an answer is built, so a setting can't change halfway
    // through.
    std::mutex theMutex;
    std::map<QString, QString> theSettings;
    std::map<QString, DaemonReply> theReplies;
};

} // namespace

TEST_F(ApiSettings, WritesSendTheirEntriesInOrder)
{
    reply("reset_settings", DaemonReply::Ok());
    struct Case
    {
        const char *name;
        std::function<uint16_t()> call;
        // A list of requests rather than one, because a single write of monitor_number sends two.
        QList<QStringList> sent;
    };
    // The special handling of monitor_number depends on its exact spelling. A removal is an
    // ordinary write of the text <NULL-VALUE>, and the 7 given to the mouse port call appears
    // nowhere in its request, which uses id 0.
    const Case cases[] = {
        {"monitor_number marks the device identified first",
         [] { return NWApiSetSetting(3, "monitor_number", "2", 1); },
         {{"mode=setsetting", "name=identified", "id=3", "is_int=y", "is_device=y", "value=1"},
          {"mode=setsetting", "name=monitor_number", "id=3", "is_int=n", "is_device=y", "value=2"}}},
        {"other spellings are sent as they are", [] { return NWApiSetSetting(3, "Monitor_Number", "2", 1); },
         {{"mode=setsetting", "name=Monitor_Number", "id=3", "is_int=n", "is_device=y", "value=2"}}},
        {"remove", [] { return NWApiRemove(5, "x"); },
         {{"mode=setsetting", "name=x", "id=5", "is_int=n", "is_device=n", "value=<NULL-VALUE>"}}},
        {"from int", [] { return NWApiSetSettingFromInt(0, "Volume", -5, 0); },
         {{"mode=setsetting", "name=Volume", "id=0", "is_int=y", "is_device=n", "value=-5"}}},
        {"mouse port", [] { return NWApiMousePortInterfaceEnable(7, 1); },
         {{"mode=setsetting", "name=mouseport.enabled", "id=0", "is_int=y", "is_device=n", "value=1"}}},
        {"controller default", [] { return NWApiSetDefault("trs", "Gain", "4"); },
         {{"mode=setsetting", "name=Gain", "id=0", "controller=trs", "is_int=n", "is_device=y", "value=4"}}},
        {"Qt-typed write keeps the name", [] { return NWApiSetSetting(2, QString("Mixed"), QString("é"), 1); },
         {{"mode=setsetting", "name=Mixed", "id=2", "is_int=n", "is_device=y", "value=é"}}},
        {"reset", [] { return NWApiResetSettings(); }, {{"mode=reset_settings"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        theDaemon.ClearLog();
        EXPECT_EQ(c.call(), 1);
        EXPECT_EQ(requests(), c.sent);
    }
}

TEST_F(ApiSettings, ReadsSendLowerCaseNamesAndCopyBounded)
{
    setSetting("0/language", QStringLiteral("français"));
    setSetting("4/twenty", QStringLiteral("abcdefghijklmnopqrst"));
    setSetting("4/number", QStringLiteral("12abc"));
    setSetting("4/private.screen_rotation.angle", QStringLiteral("90"));
    char buffer[32];
    // Filled with x so that the checks can tell bytes that were written from bytes that were left
    // alone.
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(NWApiGetSetting(0, "Language", buffer, 12), 1);
    EXPECT_EQ(lastRequest(), (QStringList{"mode=getsetting", "name=language", "is_device=n", "id=0"}));
    // "français" is nine bytes in UTF-8. The rest of the 12 is filled with zeros and byte 13 keeps
    // its x. The literal is split because the a after \xa7 would otherwise be read as another hex
    // digit.
    EXPECT_EQ(QByteArray(buffer, 13), QByteArray("fran\xc3\xa7" "ais\0\0\0x", 13));

    // A value as long as the buffer is not terminated; one byte shorter is.
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(NWApiGetSetting(4, "twenty", buffer, 20), 1);
    // All 20 bytes are taken by the value and the x behind them survives, so a caller can't treat
    // this result as a C string.
    EXPECT_EQ(QByteArray(buffer, 21), QByteArray("abcdefghijklmnopqrstx"));
    ASSERT_EQ(NWApiGetSetting(4, "twenty", buffer, 21), 1);
    EXPECT_STREQ(buffer, "abcdefghijklmnopqrst");

    int number = -1;
    EXPECT_EQ(NWApiGetSettingAsInt(4, "number", &number), 1);
    // The text "12abc" gives 0, not 12: a number has to fill the whole value, yet the call reports
    // success.
    EXPECT_EQ(number, 0);
    EXPECT_EQ(NWApiGetRotate(4, &number), 1);
    EXPECT_EQ(number, 90);
    // Device 9 has no angle; the call answers 1 all the same and stores 0, so its result can't
    // tell a missing angle from an angle of 0.
    EXPECT_EQ(NWApiGetRotate(9, &number), 1);
    EXPECT_EQ(number, 0);

    EXPECT_EQ(NWApiGetSetting(4, "absent", buffer, 32), 0);
    EXPECT_EQ(lastError(), QStringLiteral("Not found"));
    // A later success leaves the last error.
    NWApiGetMonitorMetricsForMonitor(1000, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(NWApiGetSetting(4, "twenty", buffer, 32), 1);
    EXPECT_EQ(lastError(), QStringLiteral("Invalid value for aMonitor"));

    setSetting("7/gain", QStringLiteral("3"));
    EXPECT_EQ(NWApiGetControllerSetting(7, "Gain", buffer, 32), 1);
    // Unlike a plain read, this request carries no is_device entry.
    EXPECT_EQ(lastRequest(), (QStringList{"mode=getcontrollersetting", "name=gain", "id=7"}));
    EXPECT_STREQ(buffer, "3");
    EXPECT_EQ(NWApiGetSetting(4, QString("TWENTY")), QStringLiteral("abcdefghijklmnopqrst"));
    // The id decides is_device: n for id 0 in the first read, y for device 4.
    EXPECT_EQ(lastRequest(), (QStringList{"mode=getsetting", "name=twenty", "is_device=y", "id=4"}));
    EXPECT_EQ(NWApiGetSetting(4, QString("Missing")), QString());
    EXPECT_EQ(lastError(), QStringLiteral("Not found"));
}

TEST_F(ApiSettings, RepliesAreReadAndMissingFieldsBecomeTheLastError)
{
    char version[20];
    std::memset(version, 'x', sizeof version);
    reply("getdriverversion", DaemonReply::Ok({"version=01234567890123456789"}));
    EXPECT_EQ(NWApiGetDriverVersion(version), 1);
    // The version has 20 digits but just 16 are copied, with no terminator: byte 17 still holds
    // its x.
    EXPECT_EQ(QByteArray(version, 17), QByteArray("0123456789012345x"));
    reply("getdriverversion", DaemonReply::Ok());
    EXPECT_EQ(NWApiGetDriverVersion(version), 0);
    EXPECT_EQ(lastError(), QStringLiteral("Internal error missing scalar version"));

    reply("getrelativedevice", DaemonReply::Ok({"handle=300"}));
    // The handle is cut to 8 bits: 300 - 256 = 44.
    EXPECT_EQ(NWApiGetRelativeDevice(0), 44);
    reply("getrelativedevice", DaemonReply::Ok({"handle=x"}));
    EXPECT_EQ(NWApiGetRelativeDevice(0), 0);
    // The reply is a success by its form, but an error entry in it makes the call fail and
    // supplies the last error.
    reply("getrelativedevice", DaemonReply::Ok({"error=No such device"}));
    EXPECT_EQ(NWApiGetRelativeDevice(0), 0);
    EXPECT_EQ(lastError(), QStringLiteral("No such device"));
    reply("getrelativedevicefromhandle", DaemonReply::Ok());
    // This call signals failure with -1, both for a missing field and for a refusal, while
    // NWApiGetRelativeDevice above uses 0.
    EXPECT_EQ(NWApiGetRelativeDeviceFromHandle(1), -1);
    EXPECT_EQ(lastError(), QStringLiteral("Internal error missing scalar index"));
    reply("getrelativedevicefromhandle", DaemonReply::Fail("Busy"));
    EXPECT_EQ(NWApiGetRelativeDeviceFromHandle(1), -1);
    EXPECT_EQ(lastError(), QStringLiteral("Busy"));
}

TEST_F(ApiSettings, SizesListingsAndHelpAnswerTheLengthQuery)
{
    setSetting("2/gain", QStringLiteral("12345"));
    int size = 0;
    EXPECT_EQ(NWApiGetSettingSize(2, "Gain", &size), 1);
    // Five characters and the terminator.
    EXPECT_EQ(size, 6);
    EXPECT_EQ(NWApiGetSettingSize(2, "unknown", &size), 0);
    // A failed query overwrites the size of 6 from the call before.
    EXPECT_EQ(size, -1);
    EXPECT_EQ(lastError(), QStringLiteral("Not found"));
    setSetting("2/offset", QStringLiteral("1"));
    EXPECT_EQ(NWApiGetControllerSettingSize(2, "Offset", &size), 1);
    EXPECT_EQ(size, 2);

    reply("getsettings", DaemonReply::Ok({"value=gain=1\noffset=2"}));
    int length = 0;
    // A null buffer turns the call into a length query. The pattern is sent in lower case like a
    // name.
    EXPECT_EQ(NWApiGetSettings(2, 1, "G*", nullptr, &length), 1);
    EXPECT_EQ(lastRequest(), (QStringList{"mode=getsettings", "id=2", "include_unused=y", "pattern=g*"}));
    // The listing has 6 + 1 + 8 = 15 characters, and the terminator makes 16.
    EXPECT_EQ(length, 16);
    char buffer[32];
    // Now length is an input as well: the 16 from the query above is the capacity of the buffer.
    EXPECT_EQ(NWApiGetSettings(2, 0, "g*", buffer, &length), 1);
    EXPECT_STREQ(buffer, "gain=1\noffset=2");
    length = 15;
    EXPECT_EQ(NWApiGetSettings(2, 0, "g*", buffer, &length), 0);
    // A refused copy doesn't store the needed size; the caller has to ask again with a null
    // buffer.
    EXPECT_EQ(length, 15);
    EXPECT_EQ(lastError(), QStringLiteral("Buffer too small"));
    reply("getsettings", DaemonReply::Ok());
    EXPECT_EQ(NWApiGetSettings(2, 0, "g*", buffer, &length), 0);
    EXPECT_EQ(lastError(), QStringLiteral("Internal error missing scalar value"));

    reply("gethelp", DaemonReply::Ok({"help_text:0=Sets the gain"}));
    length = 0;
    EXPECT_EQ(NWApiGetSettingHelp("Gain", nullptr, &length), 1);
    EXPECT_EQ(lastRequest(), (QStringList{"mode=gethelp", "name=gain"}));
    // 13 characters and the terminator.
    EXPECT_EQ(length, 14);
    EXPECT_EQ(NWApiGetSettingHelp("Gain", buffer, &length), 1);
    EXPECT_STREQ(buffer, "Sets the gain");
    reply("gethelp", DaemonReply::Ok({"help_text:0="}));
    // An empty help text is a failure with a message of its own, unlike an empty history or
    // listing field that is merely absent.
    EXPECT_EQ(NWApiGetSettingHelp("Gain", buffer, &length), 0);
    EXPECT_EQ(lastError(), QStringLiteral("No help text for this setting"));
    reply("gethelp", DaemonReply::Ok({"help_text:0=a", "help_text:1=b"}));
    EXPECT_EQ(NWApiGetSettingHelp("Gain", buffer, &length), 0);
    EXPECT_EQ(lastError(), QStringLiteral("Internal error"));
}

TEST_F(ApiSettings, IndexWalkReadsOnceAndEndsPastTheLastSetting)
{
    // The fields form parallel lists joined by their index: name:1, value:1 and _exists:1 describe
    // the same setting. Only index 0 has the extended fields, which shows what happens where they
    // are missing.
    reply("tactrelutilsget", DaemonReply::Ok({"name:0=ninechars", "value:0=1", "name:1=b", "value:1=grün", "name:2=c",
                                              "value:2=3", "default_value:0=d0", "valid_values:0=0..9",
                                              "help_text:0=h0", "control_type:0=spin", "_exists:0=1", "_exists:1=0"}));
    char name[16];
    char value[16];
    // This call wants room for the length plus two: "ninechars" has 9 bytes, so 10 is refused and
    // 11 is accepted.
    EXPECT_EQ(NWApiGetSettingByIndex(3, "*", 0, name, 10, value, 16), 0);
    EXPECT_EQ(lastError(), QStringLiteral("Error: Insufficient buffer size"));
    EXPECT_EQ(lastRequest(), (QStringList{"mode=tactrelutilsget", "id=3", "name=*"}));
    EXPECT_EQ(NWApiGetSettingByIndex(3, "*", 0, name, 11, value, 16), 1);
    EXPECT_STREQ(name, "ninechars");
    // "grün" is five bytes: it needs seven.
    EXPECT_EQ(NWApiGetSettingByIndex(3, "*", 1, name, 16, value, 6), 0);
    EXPECT_EQ(NWApiGetSettingByIndex(3, "*", 1, name, 16, value, 7), 1);
    EXPECT_STREQ(value, "grün");
    EXPECT_EQ(NWApiGetSettingByIndex(3, "*", 2, name, 16, value, 16), 1);
    EXPECT_STREQ(name, "c");
    // Index 3 is past the three settings. The end is reported as a success with empty strings, so
    // a caller has to look for the empty name to stop its loop.
    EXPECT_EQ(NWApiGetSettingByIndex(3, "*", 3, name, 16, value, 16), 1);
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(value, "");
    // Six calls have sent two requests, so the steps of a walk are served from a reply the library
    // keeps.
    EXPECT_EQ(requests().size(), 2);
    // The walk has ended: later indexes are past the end too.
    EXPECT_EQ(NWApiGetSettingByIndex(3, "*", 1, name, 16, value, 16), 1);
    EXPECT_STREQ(name, "");

    QString n, v, d, valid, help, control = "keep";
    bool exists = false;
    EXPECT_TRUE(NWApiGetSettingByIndex(3, QString("*"), 0, n, v, d, valid, help, control, exists));
    // The Qt overload sends a new request at index 0, with extended=y to ask for the additional
    // fields.
    EXPECT_EQ(lastRequest(), (QStringList{"mode=tactrelutilsget", "id=3", "name=*", "extended=y"}));
    EXPECT_EQ((QStringList{n, v, d, valid, help, control}), (QStringList{"ninechars", "1", "d0", "0..9", "h0", "spin"}));
    EXPECT_TRUE(exists);
    EXPECT_TRUE(NWApiGetSettingByIndex(3, QString("*"), 1, n, v, d, valid, help, control, exists));
    // Index 1 has no default_value in the reply; that gives an empty string, not a failure.
    EXPECT_EQ((QStringList{n, v, d}), (QStringList{"b", "grün", ""}));
    EXPECT_FALSE(exists);
    EXPECT_TRUE(NWApiGetSettingByIndex(3, QString("*"), 3, n, v, d, valid, help, control, exists));
    // The control text is emptied too, so nothing from an earlier setting is left past the end.
    EXPECT_EQ((QStringList{n, v, control}), (QStringList{"", "", ""}));
}

TEST_F(ApiSettings, BootstrapSettingsComeFromTheLocalFile)
{
    {
        // Lives in a scope of its own because QSettings writes its changes to the file at the
        // latest when it is destroyed, and the library has to find them there.
        QSettings file(apiSettingsFolder() + QStringLiteral("/tactrel.ini"), QSettings::IniFormat);
        file.setValue(QStringLiteral("tactrel/default_locale"), QStringLiteral("de_DE"));
    }
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    NWApiGetBootstrapSetting("kvf", "default_locale", buffer, 8);
    // The five characters are followed by zeros up to the given size of 8.
    EXPECT_EQ(QByteArray(buffer, 8), QByteArray("de_DE\0\0\0", 8));
    NWApiGetBootstrapSetting("kvf", "default_locale", buffer, 3);
    // With a size of 3 no terminator is added: the fourth byte is still the D from the read
    // before.
    EXPECT_EQ(QByteArray(buffer, 4), QByteArray("de_D"));
    NWApiGetBootstrapSetting("kvf", "absent", buffer, 8);
    // The call has no result to check here; an absent setting shows as a buffer filled with zeros.
    EXPECT_EQ(QByteArray(buffer, 8), QByteArray(8, '\0'));
    EXPECT_TRUE(requests().isEmpty());
}

TEST_F(ApiSettings, MonitorMetricsComeFromTheLocalScreens)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    ASSERT_FALSE(screens.isEmpty());
    const int count = screens.size();
    long width = 0, height = 0, left = -1, top = -1;
    // Monitors count from 1, so the number of screens is itself the number of the last one.
    EXPECT_EQ(NWApiGetMonitorMetricsForMonitor(count, &width, &height, &left, &top), 1);
    const QRect last = screens.last()->geometry();
    EXPECT_EQ(QRect(int(left), int(top), int(width), int(height)), last);
    EXPECT_EQ(NWApiGetMonitorMetricsForMonitor(count + 1, &width, &height, &left, &top), 0);
    EXPECT_EQ(lastError(), QStringLiteral("Invalid value for aMonitor"));

    long primaryHeight = 0, primaryWidth = 0;
    // The primary screen's height comes before its width, while the monitor's own pair is width
    // first. All of them are long pointers, so the compiler wouldn't notice a swap.
    EXPECT_EQ(NWApiGetMonitorMetrics(1, &primaryHeight, &primaryWidth, &width, &height, &left, &top), 1);
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(primaryHeight, primary.height());
    EXPECT_EQ(primaryWidth, primary.width());
    // Monitor 1 is the first screen of the list, which is looked up separately from the primary
    // screen.
    EXPECT_EQ(width, screens.first()->geometry().width());
    EXPECT_TRUE(requests().isEmpty());
}
