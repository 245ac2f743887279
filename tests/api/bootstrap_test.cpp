#include "apitestkit.h"
#include "testdata.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>

TEST(ApiExports, ExactlyTheDeclaredFunctionsAreExported)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {"-D", "--defined-only", "-C", QStringLiteral(TACTRELAPI_LIBRARY)});
    ASSERT_TRUE(nm.waitForFinished(60000));
    ASSERT_EQ(nm.exitCode(), 0);
    QStringList exported;
    // A line of nm reads address, type letter, name. Taking everything from the third field on
    // keeps demangled names with spaces whole: "0000 T f(int, char**)" gives "f(int, char**)".
    for (const QString &line : QString::fromLatin1(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        exported << line.section(' ', 2);
    // Both lists are sorted, so the order of the golden file does not matter, but a missing, extra
    // or repeated name still fails.
    exported.sort();
    QFile golden(testDataPath(QStringLiteral("api/exports.txt")));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    QStringList expected = QString::fromLatin1(golden.readAll()).split('\n', Qt::SkipEmptyParts);
    expected.sort();
    EXPECT_EQ(exported, expected);
}

TEST(ApiBeforeOpen, VersionConnectionLastErrorAndEarlyRegistration)
{
    char version[16];
    std::memset(version, 'x', sizeof version);
    NWApiGetApiVersion(version);
    EXPECT_STREQ(version, "06.00.718");
    // The nine characters and their terminator fill indexes 0 to 9, so an 'x' at index 10 shows
    // that the call wrote nothing behind them.
    EXPECT_EQ(version[10], 'x');
    EXPECT_EQ(NWApiIsDriverConnected(), 0);

    const QString refused = QStringLiteral("NWApiRegisterEvent called before NWApiOpen; only allowed for _EventConfiguration");
    // 0x21 holds the configuration bit 0x20 together with another bit, and 8 lacks it. Both are
    // refused, so before opening the mask must be exactly 0x20.
    for (const unsigned long types : {0x21ul, 8ul}) {
        EXPECT_EQ(NWApiRegisterEvent(0, 0, types, &EventLog::Record), 0);
        EXPECT_EQ(lastError(), refused);
    }
    EXPECT_EQ(NWApiRegisterEvent(0, 0, 0x20, &EventLog::Record), 1);
    // Unregistering needs the daemon but the local entry goes at once.
    EXPECT_EQ(NWApiUnregisterEvent(&EventLog::Record), 0);
    EXPECT_EQ(lastError(), QStringLiteral("Not Connected (c)"));

    char bootstrap[8];
    std::memset(bootstrap, 'x', sizeof bootstrap);
    NWApiGetBootstrapSetting("server", "absent", bootstrap, 8);
    // An absent setting clears all eight bytes, not just the first.
    EXPECT_EQ(QByteArray(bootstrap, 8), QByteArray(8, '\0'));
}

TEST(ApiLastError, CopiesAreBoundedAndNulFilled)
{
    NWApiGetMonitorMetricsForMonitor(1000, nullptr, nullptr, nullptr, nullptr);
    const QByteArray text("Invalid value for aMonitor");
    struct Case
    {
        int length;
        QByteArray expected; // of the 32 bytes, 'x' untouched
    };
    // The text has 26 characters. Length 4 cuts it, 26 copies it without a terminator, and 30 adds
    // four zero bytes; a length of zero or less writes nothing. Callers that need a C string must
    // therefore terminate it themselves.
    const Case cases[] = {
        {4, QByteArray("Inva") + QByteArray(28, 'x')},
        {26, text + QByteArray(6, 'x')},
        {30, text + QByteArray(4, '\0') + QByteArray(2, 'x')},
        {0, QByteArray(32, 'x')},
        {-5, QByteArray(32, 'x')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        QByteArray buffer(32, 'x');
        NWApiGetLastError(buffer.data(), c.length);
        EXPECT_EQ(buffer, c.expected);
    }
    // Nothing is compared here: the test passes if the call returns with a null buffer.
    NWApiGetLastError(nullptr, 10);
}

TEST_F(ApiTest, OpenConnectsSecondOpenIsIgnoredAndCloseEndsTheConnection)
{
    NWApiClose(); // never opened: nothing to do
    openConnected();
    const int introductions = theDaemon.Introductions();
    NWApiOpen();
    EXPECT_EQ(theDaemon.Introductions(), introductions);
    EXPECT_EQ(theDaemon.Connections(), 1);
    NWApiClose();
    theOpen = false;
    EXPECT_EQ(NWApiIsDriverConnected(), 0);
    // A later open starts afresh.
    openConnected();
    // The daemon's count is cumulative, so the closed connection is still in it.
    EXPECT_EQ(theDaemon.Connections(), 2);
    char value[16];
    EXPECT_EQ(NWApiGetDriverVersion(value), 1);
}

TEST_F(ApiTest, TraceLinesFollowTheDebugCategory)
{
    openConnected();
    const QString logPath = apiSettingsFolder() + QStringLiteral("/log/tactrelapi.log");
    NWApiEnableApiTrace(1);
    NWApiIsDriverConnected();
    char value[16];
    NWApiGetSetting(0, "Missing", value, 8);
    // The version call below runs with the trace off, which is why its name must be missing from
    // the log at the end.
    NWApiEnableApiTrace(0);
    NWApiGetDriverVersion(value);
    QFile log(logPath);
    // Opened without the text flag, so that the "\r\n" line ends reach the comparison unchanged.
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << qPrintable(logPath);
    const QString text = QString::fromUtf8(log.readAll());
    for (const char *line : {"DBG: Entering NWApiIsDriverConnected\r\n", "DBG: Leaving NWApiIsDriverConnected rc=1\r\n",
                             "DBG: Entering NWApiGetSetting Missing\r\n", "DBG: Contacting server\r\n",
                             "DBG: Setting error:Not found\r\n"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
    EXPECT_FALSE(text.contains(QLatin1String("NWApiGetDriverVersion")));
}

namespace {

// A file that cannot be opened reads as empty, so a missing output fails a comparison with
// non-empty content.
QByteArray readFile(const QString &aPath)
{
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &aPath, const QByteArray &aBytes)
{
    QFile file(aPath);
    // A failed assertion returns from this helper alone; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(aBytes);
}

// Runs a tool entry point with the given arguments; its standard output.
template<typename Tool>
QString runTool(Tool aTool, QStringList anArgs, QString *anErrors = nullptr)
{
    // These arrays own the argument text during the call, as argv holds bare pointers into them.
    std::vector<QByteArray> bytes;
    for (const QString &arg : anArgs)
        bytes.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &arg : bytes)
        argv.push_back(arg.data());
    // The closing null follows the convention of main and is not counted in the argument count
    // passed below.
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    aTool(int(anArgs.size()), argv.data());
    const std::string out = testing::internal::GetCapturedStdout();
    // Standard error is fetched even when the caller does not want it, because that also ends the
    // capture, and the next run needs to start a new one.
    const std::string err = testing::internal::GetCapturedStderr();
    if (anErrors)
        *anErrors = QString::fromStdString(err);
    return QString::fromStdString(out);
}

} // namespace

TEST(ApiTools, CompressAndBlowFishRoundTripAndRefuseBadArguments)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain");
    const QByteArray content = QByteArray("tactrel settings ").repeated(200);
    writeFile(plain, content);

    QString errors;
    runTool(&Compress, {"dulp", "-compress", plain}, &errors);
    // The tool prints a zero byte before each line end. It is added as QChar(0) because a string
    // literal would be cut there.
    EXPECT_EQ(errors, QString("Usage: dulp -blowfish encrypt|decrypt <password> <infile> <outfile>") + QChar(0)
                          + "\nUsage: dulp -compress <infile> <outfile>" + QChar(0) + "\n");

    EXPECT_EQ(runTool(&Compress, {"dulp", "-compress", plain, dir.filePath("z")}), QString());
    EXPECT_EQ(runTool(&Compress, {"dulp", "-uncompress", dir.filePath("z"), dir.filePath("back")}), QString());
    EXPECT_EQ(readFile(dir.filePath("back")), content);
    EXPECT_EQ(runTool(&Compress, {"dulp", "-compress", dir.filePath("none"), dir.filePath("y")}),
              dir.filePath("none") + " not found\n");
    // This relies on "back" having been written by the round trip above.
    EXPECT_EQ(runTool(&Compress, {"dulp", "-compress", plain, dir.filePath("back")}),
              dir.filePath("back") + " already exists\n");
    // Bytes that are no compressed data leave no output behind.
    runTool(&Compress, {"dulp", "-uncompress", plain, dir.filePath("damaged")});
    EXPECT_FALSE(QFile::exists(dir.filePath("damaged")));

    EXPECT_EQ(runTool(&BlowFish, {"dulp", "-blowfish", "encrypt", "secret", plain, dir.filePath("e")}), QString());
    EXPECT_NE(readFile(dir.filePath("e")), content);
    runTool(&BlowFish, {"dulp", "-blowfish", "decrypt", "secret", dir.filePath("e"), dir.filePath("d")});
    EXPECT_EQ(readFile(dir.filePath("d")), content);
    // The same encrypted file as in the good run is used, so the password alone makes the
    // difference: a wrong one leaves no output file.
    runTool(&BlowFish, {"dulp", "-blowfish", "decrypt", "wrong", dir.filePath("e"), dir.filePath("w")});
    EXPECT_FALSE(QFile::exists(dir.filePath("w")));
    // The cipher refuses an empty password; its error stays inside the library.
    runTool(&BlowFish, {"dulp", "-blowfish", "encrypt", "", plain, dir.filePath("unkeyed")});
    EXPECT_FALSE(QFile::exists(dir.filePath("unkeyed")));
    char lastError[32] = {};
    NWApiGetLastError(lastError, int(sizeof lastError));
    EXPECT_STREQ(lastError, "Incorrect key length");
    // Unlike the message of Compress for a missing input, this one has a zero byte before the line
    // end.
    EXPECT_EQ(runTool(&BlowFish, {"dulp", "-blowfish", "encrypt", "secret", dir.filePath("none"), dir.filePath("v")}),
              dir.filePath("none") + " not found" + QChar(0) + "\n");

    // runTool drops the tool's result, so a lambda stores it. The flag starts as true and is false
    // after the first run, so each expected value must come from its own call.
    bool processed = true;
    runTool([&](int argc, char **argv) { processed = ProcessArgs(argc, argv); }, {"dulp", "x", "-blowfish", "encrypt"},
            &errors);
    EXPECT_FALSE(processed);
    EXPECT_TRUE(errors.startsWith("Usage: dulp -blowfish"));
    runTool([&](int argc, char **argv) { processed = ProcessArgs(argc, argv); }, {"dulp", "testdbupdate"});
    EXPECT_TRUE(processed);
    EXPECT_TRUE(theDBInitRequired);
}
