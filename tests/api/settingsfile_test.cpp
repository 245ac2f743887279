#include "apitestkit.h"

#include <limitedfilesystem.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

class ApiSettingsFile : public DriverTest
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        ASSERT_TRUE(theFolder.isValid());
        setSetting(0, "beep", "1");
        setSetting(0, "connection_key", "k0");
        // On device 0 the wildcard drops this private name but keeps connection_key, which it
        // drops on device 1.
        setSetting(0, "private.key", "x");
        setSetting(1, "connection_key", "abc");
        setSetting(1, "controller_matching", "m");
        setSetting(1, "gain", "4");
        // The value holds a backslash before an n, a real CR LF, and two backslashes before an n.
        // Reading the file back without pairing the backslashes first would turn the start of \new
        // into a line break.
        setSetting(1, "note", "C:\\new\\dir\r\nline\\\\n");
        setSetting(1, "private.a", "b");
        setSetting(2, "gain", "5");
    }

    QString path(const QString &aName = QStringLiteral("settings.txt")) const { return theFolder.filePath(aName); }
    // The last argument 0 lets the export replace an earlier file. A failed export is reported but
    // does not end the test: the call still returns what the file then holds.
    QByteArray exported(const char *aDevices, const char *aNames)
    {
        EXPECT_EQ(NWApiExportSettings(aDevices, aNames, path().toLocal8Bit().constData(), 0), 1) << qPrintable(lastError());
        return read(path());
    }
    // A file that cannot be opened gives "<missing>", so a comparison tells it from an empty one.
    static QByteArray read(const QString &aPath)
    {
        QFile file(aPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // ASSERT_TRUE returns from the function it stands in, which therefore has to be void. Leaving
    // the function closes the file, so import() finds the complete text.
    void write(const QByteArray &aText)
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(aText);
    }
    uint16_t import() { return NWApiImportSettings(path().toLocal8Bit().constData()); }

    QTemporaryDir theFolder;
};

} // namespace

TEST_F(ApiSettingsFile, WildcardExportLeavesOutPrivateAndHardwareSettingsOfDevices)
{
    // The source doubles each backslash once more: four before "new" are two in the file and one
    // in the value. CR and LF are written as \r and \n, which keeps a value on one line.
    EXPECT_EQ(exported("**", "*"), QByteArray("[Name=*]\n"
                                              "[Device=0]\n"
                                              "beep=1\n"
                                              "connection_key=k0\n"
                                              "[Device=1]\n"
                                              "gain=4\n"
                                              "note=C:\\\\new\\\\dir\\r\\nline\\\\\\\\n\n"
                                              "[Device=2]\n"
                                              "gain=5\n"
                                              "\n"));
    // Each device is asked once, in the order of the file, with the * passed on as it is.
    EXPECT_EQ(requests("tactrelutilsget"),
              (QList<QStringList>{{"mode=tactrelutilsget", "id=0", "name=*"},
                                  {"mode=tactrelutilsget", "id=1", "name=*"},
                                  {"mode=tactrelutilsget", "id=2", "name=*"}}));
    // Without the global settings the list starts with the first device.
    EXPECT_TRUE(exported("*", "*").startsWith("[Name=*]\n[Device=1]\n"));
}

TEST_F(ApiSettingsFile, NamedExportWritesEachNameAsTheDaemonAnswersIt)
{
    // Empty entries in both lists are skipped. Asking for connection_key by name brings out the
    // value that the wildcard drops for device 1; device 2 has none and gets no line for it.
    EXPECT_EQ(exported("1,,2", "gain,,connection_key"), QByteArray("[Name=gain]\n"
                                                                  "[Name=connection_key]\n"
                                                                  "[Device=1]\n"
                                                                  "gain=4\n"
                                                                  "connection_key=abc\n"
                                                                  "[Device=2]\n"
                                                                  "gain=5\n"
                                                                  "\n"));
}

TEST_F(ApiSettingsFile, ExportAndImportGiveTheSameSettingsBack)
{
    const std::map<QString, QString> before = settings();
    ASSERT_FALSE(exported("**", "*").isEmpty());
    setSetting(1, "gain", "9");
    setSetting(1, "note", "changed");
    // This is a backslash followed by n, not a line break; the import must put the exported 5 back
    // in its place.
    setSetting(2, "gain", "a\\nb");
    EXPECT_EQ(import(), 1) << qPrintable(lastError());
    EXPECT_EQ(settings(), before);
    // Each device's exported names were cleared before its values came.
    EXPECT_EQ(requests("setsetting").value(0),
              (QStringList{"mode=setsetting", "name=*", "id=0", "is_int=n", "is_device=n", "value=<NULL-VALUE>"}));
}

TEST_F(ApiSettingsFile, ImportAppliesEveryLineInOrder)
{
    // The ends of the two kinds of request: this one for a name from a [Name=...] line, the next
    // for a name=value line. The id before them comes from the [Device=...] line, or for
    // [Device=+2] from the daemon's answer to adddevice, here 10.
    const QString clear = "is_int=n|is_device=n|value=<NULL-VALUE>";
    const QString set = "is_int=n|is_device=y|value=";
    struct Case
    {
        const char *name;
        QByteArray file;
        uint16_t result;
        QStringList sent; // mode, then the remaining entries joined by "|"
    };
    // An import is not all or nothing: a faulty line stops it, but what was sent for earlier lines
    // stands, as with device 300, where a=1 has already gone to device 1. A [Name=...] line sends
    // nothing until a device is accepted, so [Name=a] before [Device=256] clears nothing. An empty
    // line may close the file but not part its settings.
    const Case cases[] = {
        {"empty file", "", 1, {}},
        {"closing empty line only", "\n", 1, {}},
        {"last line a setting without line end", "[Device=3]\na=1", 1, {"setsetting|name=a|id=3|" + set + "1"}},
        {"last line a setting with line end", "[Device=3]\na=1\n", 1, {"setsetting|name=a|id=3|" + set + "1"}},
        {"CR LF line ends", "[Name=a]\r\n[Device=3]\r\na=x\\ny\r\n\r\n", 1,
         {"setsetting|name=a|id=3|" + clear, "setsetting|name=a|id=3|" + set + "x\ny"}},
        {"every ] of a name goes", "[Name=x]y]\n[Device=1]\n\n", 1, {"setsetting|name=xy|id=1|" + clear}},
        {"device 255 is the last handle", "[Device=255]\nb=2\n\n", 1, {"setsetting|name=b|id=255|" + set + "2"}},
        {"new device on controller 2", "[Name=a]\n[Device=+2]\nb=2\n\n", 1,
         {"adddevice|controller=2|name=", "setsetting|name=a|id=10|" + clear, "setsetting|name=b|id=10|" + set + "2"}},
        {"value with = keeps it", "[Device=1]\nb=c=d\n\n", 1, {"setsetting|name=b|id=1|" + set + "c=d"}},
        {"empty line between settings", "[Device=1]\na=1\n\nb=2\n\n", 0, {"setsetting|name=a|id=1|" + set + "1"}},
        {"setting before any device", "a=1\n[Device=1]\n\n", 0, {}},
        {"line without =", "[Device=1]\nnonsense\n\n", 0, {}},
        // A device number that is no handle never selects another device.
        {"negative device", "[Name=a]\n[Device=-1]\nb=2\n\n", 0, {}},
        {"device 256", "[Name=a]\n[Device=256]\nb=2\n\n", 0, {}},
        {"device 300", "[Device=1]\na=1\n[Device=300]\nb=2\n\n", 0, {"setsetting|name=a|id=1|" + set + "1"}},
        {"device number of letters", "[Device=abc]\nb=2\n\n", 0, {}},
        {"device number missing", "[Device=]\nb=2\n\n", 0, {}},
        {"controller of letters", "[Device=+x]\nb=2\n\n", 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        theDaemon.ClearLog();
        write(c.file);
        // The mark shows whether the import touches the last error: success must leave it, failure
        // must replace it.
        const QString mark = markLastError();
        EXPECT_EQ(import(), c.result);
        QStringList sent;
        // A request joins to "mode=setsetting|name=a|..."; mid(5) cuts off "mode=" to match the
        // table.
        for (const QStringList &request : requests())
            sent << request.join('|').mid(5);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(lastError(), c.result ? mark : QStringLiteral("Error: file format error"));
    }
}

TEST_F(ApiSettingsFile, FailuresKeepTheFilesAsTheyWere)
{
    write("old");
    const QByteArray file = path().toLocal8Bit();
    // With 1 as the last argument an existing file makes the export fail.
    EXPECT_EQ(NWApiExportSettings("*", "*", file.constData(), 1), 0);
    EXPECT_EQ(lastError(), QStringLiteral("Error: file exists"));
    EXPECT_EQ(read(path()), QByteArray("old"));

    // A request that fails part-way leaves the earlier file whole.
    reply("tactrelutilsget", [](const DaemonMessage &aCommand) {
        // Device 1 is answered before device 2 fails, so the export already has settings in hand
        // when it gives up. This reply stays in force for the export of device 1 below.
        return aCommand.Arg("id") == "2" ? DaemonReply::Fail("No device 2")
                                         : DaemonReply::Ok({"name:0=gain", "value:0=1"});
    });
    EXPECT_EQ(NWApiExportSettings("1,2", "gain", file.constData(), 0), 0);
    EXPECT_EQ(lastError(), QStringLiteral("No device 2"));
    EXPECT_EQ(read(path()), QByteArray("old"));

    // So does a disk that takes no more, here past the file-size limit.
    {
        // The block ends the limit's life before the file is read again, so it spans this export
        // alone.
        FileSizeLimit limit(2);
        ASSERT_TRUE(limit.isSet());
        EXPECT_EQ(NWApiExportSettings("1", "gain", file.constData(), 0), 0);
    }
    EXPECT_EQ(lastError(), QStringLiteral("Error: unable to write file"));
    EXPECT_EQ(read(path()), QByteArray("old"));

    const QByteArray nowhere = theFolder.filePath("absent/settings.txt").toLocal8Bit();
    EXPECT_EQ(NWApiExportSettings("1", "gain", nowhere.constData(), 0), 0);
    EXPECT_EQ(lastError(), QStringLiteral("Error: unable to open file"));
    EXPECT_EQ(NWApiImportSettings(nowhere.constData()), 0);
    EXPECT_EQ(lastError(), QStringLiteral("Error: unable to open file"));
    EXPECT_EQ(NWApiImportSettings(nullptr), 0);

    // A device that cannot be added ends the import with the daemon's error.
    reply("adddevice", DaemonReply::Fail("No such controller"));
    // Without a handle for the new device, a=1 has nowhere to go and must not be sent.
    write("[Device=+9]\na=1\n\n");
    EXPECT_EQ(import(), 0);
    EXPECT_EQ(lastError(), QStringLiteral("No such controller"));
    EXPECT_TRUE(requests("setsetting").isEmpty());

    // A device list the daemon cannot give is no empty list.
    write("old");
    // The reply itself is Ok; the error entry alone has to make the export fail.
    reply("getrelativedevice", DaemonReply::Ok({"error=Devices busy"}));
    EXPECT_EQ(NWApiExportSettings("**", "*", file.constData(), 0), 0);
    EXPECT_EQ(lastError(), QStringLiteral("Devices busy"));
    EXPECT_EQ(read(path()), QByteArray("old"));
    theDaemon.Stop();
    // Waits until the lost connection is noticed, so the export meets a known state and a fixed
    // error text.
    ASSERT_TRUE(waitConnected(false));
    EXPECT_EQ(NWApiExportSettings("*", "*", file.constData(), 0), 0);
    EXPECT_EQ(lastError(), QStringLiteral("Not Connected (c)"));
    EXPECT_EQ(read(path()), QByteArray("old"));
}

TEST_F(ApiSettingsFile, HostileRepliesAndFilesAreBounded)
{
    // A daemon that never ends its device list still gives a finite file.
    reply("getrelativedevice", [](const DaemonMessage &aCommand) {
        // Index 249 gives handle 250 and index 250 gives 1 again, so the list has no natural end.
        return DaemonReply::Ok({QStringLiteral("handle=%1").arg(aCommand.Arg("index").toInt() % 250 + 1)});
    });
    // More names than values: the names without a value are left out.
    reply("tactrelutilsget", DaemonReply::Ok({"name:0=a", "name:1=b", "value:0=1"}));
    // The names written are those of the reply, a here, and not the x that was asked for.
    const QByteArray text = exported("*", "x");
    // With 250 different handles, 255 sections mean that the export stops by count and keeps
    // repeated handles.
    EXPECT_EQ(text.count("[Device="), 255);
    EXPECT_EQ(text.count("a=1\n"), 255);
    EXPECT_FALSE(text.contains("b="));

    // A line longer than any setting ends the import.
    write("[Device=1]\na=" + QByteArray(2 << 20, 'v') + "\nb=1\n\n");
    theDaemon.ClearLog();
    // The [Device=1] line is accepted, but the 2 MiB value after it is neither shortened nor sent,
    // and b=1 is not reached.
    EXPECT_EQ(import(), 0);
    EXPECT_EQ(lastError(), QStringLiteral("Error: file format error"));
    EXPECT_TRUE(requests("setsetting").isEmpty());
}
