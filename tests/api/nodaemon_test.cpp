/*
 * Checks what the library's request functions answer when no daemon can be reached. A table pairs
 * a ready-made call with its failure value, and one helper runs the whole table in three states:
 * before the library is opened, while it is open on a port without a daemon, and after it is
 * closed. The last error is state shared by the calls, so the helper sets it to a known text
 * before each one. A second test looks at what failed calls leave in their output arguments.
 */
#include "apitestkit.h"

#include <functional>

namespace {

// One row of the table. The functions have different result types, so each lambda casts its result
// to long and a single comparison serves them all.
struct Call
{
    const char *name;
    std::function<long()> call;
    // Also decides whether the last error is checked: rows with 0 or -1 must report the lost
    // connection, rows with 1 are exempt.
    long failure;
};

// Every request function, with the value it answers when the daemon cannot
// be reached.
std::vector<Call> requestCalls()
{
    // The outputs are static because the lambdas capture nothing and run after this function has
    // returned; locals would be gone by then. Their contents carry over from call to call and are
    // not checked.
    static char buffer[32];
    static int number;
    static uint16_t flag;
    static uint8_t handle;
    static unsigned char bytes[8];
    static QByteArray reply;
    static QString text;
    static bool exists;
    return {
        {"NWApiGetSetting", [] { return long(NWApiGetSetting(0, "a", buffer, 8)); }, 0},
        {"NWApiGetControllerSetting", [] { return long(NWApiGetControllerSetting(1, "a", buffer, 8)); }, 0},
        {"NWApiGetSettingAsInt", [] { return long(NWApiGetSettingAsInt(1, "a", &number)); }, 0},
        {"NWApiSetSetting", [] { return long(NWApiSetSetting(1, "a", "b", 1)); }, 0},
        {"NWApiSetSettingFromInt", [] { return long(NWApiSetSettingFromInt(1, "a", 3, 1)); }, 0},
        {"NWApiRemove", [] { return long(NWApiRemove(1, "a")); }, 0},
        {"NWApiMousePortInterfaceEnable", [] { return long(NWApiMousePortInterfaceEnable(1, 1)); }, 0},
        {"NWApiGetDriverVersion", [] { return long(NWApiGetDriverVersion(buffer)); }, 0},
        {"NWApiGetRelativeDevice", [] { return long(NWApiGetRelativeDevice(0)); }, 0},
        {"NWApiGetRelativeDeviceFromHandle", [] { return long(NWApiGetRelativeDeviceFromHandle(1)); }, -1},
        {"NWApiUnregisterEvent", [] { return long(NWApiUnregisterEvent(&EventLog::Record)); }, 0},
        {"NWApiUnregisterEventContext", [] { return long(NWApiUnregisterEventContext(3)); }, 0},
        {"NWApiPostPointerEvent", [] {
             // The braces set the fields of the event to zero, so the call doesn't read
             // indeterminate values.
             _PointerEvent event{};
             return long(NWApiPostPointerEvent(&event));
         }, 0},
        {"NWApiIsDeviceConnected", [] { return long(NWApiIsDeviceConnected(1, &flag)); }, 0},
        {"NWApiAddDevice", [] { return long(NWApiAddDevice(1, "n", &handle)); }, 0},
        {"NWApiDeleteDevice", [] { return long(NWApiDeleteDevice(1)); }, 0},
        {"NWApiGetMaxZ", [] { return long(NWApiGetMaxZ(1, &number)); }, 0},
        {"NWApiCalibrate", [] { return long(NWApiCalibrate(1, 0, "m")); }, 0},
        {"NWApiRegisterProgram", [] { return long(NWApiRegisterProgram("p", 1, 0, 0)); }, 0},
        {"NWApiPostPacketBytes", [] { return long(NWApiPostPacketBytes(1, "p")); }, 0},
        {"NWApiHidSetFeature", [] { return long(NWApiHidSetFeature(1, 0, bytes, 8)); }, 0},
        {"NWApiHidGetFeature", [] { return long(NWApiHidGetFeature(1, 0, bytes, 8)); }, 0},
        {"NWApiSendRS232", [] { return long(NWApiSendRS232(1, bytes, 8, 0)); }, 0},
        {"NWApiGetSettingSize", [] { return long(NWApiGetSettingSize(1, "a", &number)); }, 0},
        {"NWApiGetControllerSettingSize", [] { return long(NWApiGetControllerSettingSize(1, "a", &number)); }, 0},
        {"NWApiGetSettings", [] { return long(NWApiGetSettings(1, 0, "a", nullptr, &number)); }, 0},
        {"NWApiGetSettingHelp", [] { return long(NWApiGetSettingHelp("a", nullptr, &number)); }, 0},
        {"NWApiGetSettingByIndex", [] { return long(NWApiGetSettingByIndex(1, "a", 0, buffer, 8, buffer + 8, 8)); }, 0},
        {"NWApiGetSettingByIndex (Qt)", [] {
             // The QString argument selects the Qt overload. One string can stand for all six text
             // outputs, as only the result counts here.
             return long(NWApiGetSettingByIndex(1, QString("a"), 0, text, text, text, text, text, text, exists));
         }, 0},
        {"NWApiResetSettings", [] { return long(NWApiResetSettings()); }, 0},
        {"NWApiGetSetting (Qt)", [] { return long(NWApiGetSetting(1, QString("a")).size()); }, 0},
        {"InternalApiGeneric", [] { return long(InternalApiGeneric("mode=x", reply)); }, 0},
        {"InternalApiGenericWithTarget", [] { return long(InternalApiGenericWithTarget("", "mode=x", reply)); }, 0},
        {"NWApiGetRotate (always 1)", [] { return long(NWApiGetRotate(1, &number)); }, 1},
        {"NWApiInjectTouch (always 1)", [] { return long(NWApiInjectTouch(1, 2, 3, 4, 1)); }, 1},
        {"NWApiInjectTouchEx (always 1)", [] { return long(NWApiInjectTouchEx(1, 2, 3, 4, 1, 9)); }, 1},
        {"NWApiInjectTouchEx2 (always true)", [] { return long(NWApiInjectTouchEx2(1, "", 2, 3, 4, true, 9)); }, 1},
    };
}

void expectFailures(const char *aState)
{
    SCOPED_TRACE(aState);
    for (const Call &c : requestCalls()) {
        SCOPED_TRACE(c.name);
        // Fails locally, as there is no monitor 1000, and so puts a different text into the last
        // error. Without this step the "Not Connected (c)" of the row before would satisfy the
        // check even if the current call set nothing.
        NWApiGetMonitorMetricsForMonitor(1000, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(c.call(), c.failure);
        // Injection never reports; the others leave the request's error.
        if (c.failure == 0 || c.failure == -1) {
            EXPECT_EQ(lastError(), QStringLiteral("Not Connected (c)"));
        }
    }
    // These two keep the last error of the call before.
    NWApiGetMonitorMetricsForMonitor(1000, nullptr, nullptr, nullptr, nullptr);
    // Both answer 0 like the failing rows above but don't record why, so they can't be rows of the
    // table, where a 0 demands the connection error.
    EXPECT_EQ(NWApiSetDefault("c", "n", "v"), 0);
    EXPECT_EQ(NWApiSetSetting(1, QString("a"), QString("b"), 1), 0);
    EXPECT_EQ(lastError(), QStringLiteral("Invalid value for aMonitor"));
}

} // namespace

TEST(ApiWithoutDaemon, EveryRequestFailsAtOnceBeforeOpenWhileOpenAndAfterClose)
{
    expectFailures("before open");
    // The port has to be set before NWApiOpen, so that the library looks for its daemon where
    // nobody listens.
    setDaemonPort(closedPort());
    NWApiOpen();
    // While open the registration is a request like the others.
    EXPECT_EQ(NWApiRegisterEvent(0, 0, 0x20, &EventLog::Record), 0);
    EXPECT_EQ(lastError(), QStringLiteral("Not Connected (c)"));
    expectFailures("open without daemon");
    NWApiClose();
    // Closing must not change the outcome: the same values and the same error text are expected as
    // before the library was opened.
    expectFailures("after close");
}

TEST(ApiWithoutDaemon, OutputsKeepTheirValuesOnFailure)
{
    char buffer[8] = "keep";
    int number = 77;
    uint8_t handle = 9;
    EXPECT_EQ(NWApiGetSetting(0, "a", buffer, 8), 0);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(NWApiGetSettingSize(0, "a", &number), 0);
    // The size query is an exception: it overwrites its output with -1 even though the request
    // failed.
    EXPECT_EQ(number, -1);
    // Put back to 77, because the size query has just changed it and the next check needs a value
    // that a failed call could visibly overwrite.
    number = 77;
    EXPECT_EQ(NWApiGetMaxZ(1, &number), 0);
    EXPECT_EQ(number, 77);
    EXPECT_EQ(NWApiAddDevice(1, "a", &handle), 0);
    EXPECT_EQ(handle, 9);
    QByteArray reply("before");
    EXPECT_EQ(InternalApiGeneric("mode=x", reply), 0);
    EXPECT_EQ(reply, QByteArray("before"));
    // A failed read as integer stores 0.
    EXPECT_EQ(NWApiGetSettingAsInt(1, "a", &number), 0);
    EXPECT_EQ(number, 0);
}
