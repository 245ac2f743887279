#include "apitestkit.h"

#include <limitedfilesystem.h>
#include <ordinaryfileaccess.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtGui/private/qzipreader_p.h>
#include <QtGui/private/qzipwriter_p.h>

namespace {

// GoogleTest builds a new fixture object for each test, so the folder and the report start empty,
// and the folder is deleted with the object.
class ApiDiagnostics : public DriverTest
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(theFolder.isValid());
    }

    // WriteOnly truncates a file that is already there, and a short write counts as failure.
    static bool writeFile(const QString &aPath, const QByteArray &aBytes)
    {
        QFile file(aPath);
        return file.open(QIODevice::WriteOnly) && file.write(aBytes) == aBytes.size();
    }
    // The marker text tells a file that cannot be opened from an empty one, and it shows up in the
    // message of a failed comparison.
    static QByteArray readFile(const QString &aPath)
    {
        QFile file(aPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir theFolder;
    QStringList theReport;
};

// The names of a zip file's entries as its local headers store them.
QStringList storedNames(const QByteArray &aZip)
{
    // Joins aSize bytes with the lowest first: 2C 01 gives 0x012C, which is 300. The cast through
    // quint8 keeps bytes from 0x80 up from being sign-extended into the higher bits.
    const auto le = [&](int anAt, int aSize) {
        quint32 value = 0;
        for (int i = 0; i < aSize; ++i)
            value |= quint32(quint8(aZip.at(anAt + i))) << (8 * i);
        return value;
    };
    QStringList names;
    // A local header has 30 fixed bytes before the name. The walk ends when fewer remain or
    // another signature follows, such as that of the central directory.
    for (int at = 0; at + 30 <= aZip.size() && le(at, 4) == 0x04034b50;) {
        const int nameLength = int(le(at + 26, 2));
        names << QString::fromUtf8(aZip.mid(at + 30, nameLength));
        // Skips the header, the name, the extra field and the compressed data: a 5-byte name, no
        // extra field and 5 data bytes move on by 40. The size must stand in the local header
        // itself; an entry that leaves it to a trailing data descriptor would end the list early.
        at += 30 + nameLength + int(le(at + 28, 2)) + int(le(at + 18, 4));
    }
    return names;
}

} // namespace

TEST_F(ApiDiagnostics, StepsSendTheirRequestsAndReportTheAnswers)
{
    setSetting(3, "gain", "4");
    setSetting(3, "mode", "touch");
    setSetting(3, "name", "Left");
    setSetting(0, "release", "5");
    DoFileDebug(theReport, "3", theFolder);
    DoUSBDevices(theReport);
    DoRecordRaw(theReport, theFolder);
    DoRecordRawEnd();
    DoGet(theReport, 3);
    DoVersion(theReport);
    // The debug and raw-recording steps add nothing when they succeed. The lines come from the
    // device list, the three settings of id 3 and the version, whose last part is the release set
    // under id 0.
    EXPECT_EQ(theReport, (QStringList{"0AFA:03E8 Panel", "05AC:8242 Pad", "gain: 4", "mode: touch", "name: Left",
                                      "06.00.0042.5"}));
    EXPECT_EQ(requests().mid(0, 5),
              (QList<QStringList>{{"mode=filedebug", "level=3", "logpath=" + theFolder.path()},
                                  {"mode=usbdevices"},
                                  {"mode=recordraw", "logpath=" + theFolder.filePath("tactrel.raw.txt")},
                                  {"mode=recordrawend"},
                                  {"mode=tactrelutilsget", "id=3", "name=*"}}));

    theReport.clear();
    DoMonitors(theReport);
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Three heading lines, then five for each screen: 8 lines with one screen, 13 with two.
    ASSERT_EQ(theReport.size(), 3 + 5 * screens.size());
    EXPECT_EQ(theReport.mid(0, 3),
              (QStringList{"Tactrel monitor layout information", QStringLiteral("  found %1 monitors").arg(screens.size()),
                           QStringLiteral("  primary monitor is %1")
                               .arg(screens.indexOf(QGuiApplication::primaryScreen()) + 1)}));
    // QRect's right() and bottom() name the last pixel inside, so a screen 1920 wide at left 0 is
    // expected with Right 1919.
    const QRect first = screens.front()->geometry();
    EXPECT_EQ(theReport.mid(3, 5), (QStringList{"    Monitor 1:        ", QStringLiteral("      Left:   %1").arg(first.left()),
                                                QStringLiteral("      Top:    %1").arg(first.top()),
                                                QStringLiteral("      Right:  %1").arg(first.right()),
                                                QStringLiteral("      Bottom: %1").arg(first.bottom())}));
    EXPECT_EQ(lastRequest(), (QStringList{"mode=getsetting", "name=monitorsetupname-1", "is_device=n", "id=0"}));
}

TEST_F(ApiDiagnostics, FailedRequestsAddTheirErrorLine)
{
    for (const char *mode : {"filedebug", "usbdevices", "recordraw", "recordrawend", "tactrelutilsget", "diagnostics"})
        reply(mode, DaemonReply::Fail(QStringLiteral("No %1 today").arg(mode)));
    reply("usbdevices", DaemonReply::Fail(QString(1500, 'x')));
    DoFileDebug(theReport, "1", theFolder);
    DoUSBDevices(theReport);
    DoRecordRaw(theReport, theFolder);
    DoRecordRawEnd();
    DoGet(theReport, 1);
    DoDumpHID(theReport, 1, theFolder);
    // Six calls fail but five lines appear, because DoRecordRawEnd takes no report to write to.
    // The 1500-character message arrives cut to 1023 characters.
    EXPECT_EQ(theReport, (QStringList{"No filedebug today", QString(1023, 'x'), "No recordraw today",
                                      "No tactrelutilsget today", "No diagnostics today"}));
}

TEST_F(ApiDiagnostics, HidDescriptorGoesToAFileNamedByTheDevice)
{
    DoDumpHID(theReport, 2, theFolder);
    EXPECT_TRUE(theReport.isEmpty());
    EXPECT_EQ(lastRequest(), (QStringList{"mode=diagnostics", "id=2", "test=dumphid"}));
    // The file name joins the id passed by the caller with the vid and pid from the reply.
    EXPECT_EQ(readFile(theFolder.filePath("tactrel_2_0AFA_03E8.hid")), QByteArray("05 0D\n09 04\n"));

    // A file the disk cannot take (here past the file-size limit) is reported
    // and the earlier one stays.
    {
        // Four bytes are fewer than the 12 of the descriptor text, so the write itself fails, not
        // the opening.
        FileSizeLimit limit(4);
        ASSERT_TRUE(limit.isSet());
        DoDumpHID(theReport, 2, theFolder);
    }
    EXPECT_EQ(theReport, QStringList{"Unable to write " + theFolder.filePath("tactrel_2_0AFA_03E8.hid") + ": "
                                     + QString::fromLocal8Bit(std::strerror(EFBIG))});
    EXPECT_EQ(readFile(theFolder.filePath("tactrel_2_0AFA_03E8.hid")), QByteArray("05 0D\n09 04\n"));
    theReport.clear();

    // No identity, no file; an identity that is not a plain name is refused.
    reply("diagnostics", DaemonReply::Ok({"pid=1"}));
    DoDumpHID(theReport, 3, theFolder);
    EXPECT_TRUE(theReport.isEmpty());
    // Separators of both kinds, an empty value and a value of 17 characters are refused. The empty
    // vid gives an error line, while the reply above without a vid stays silent.
    for (const char *vid : {"../../x", "a/b", "", "0AFA\\..", "0123456789abcdef0"}) {
        SCOPED_TRACE(vid);
        theReport.clear();
        reply("diagnostics", DaemonReply::Ok({QStringLiteral("vid=") + vid, "pid=1", "report:0=05"}));
        DoDumpHID(theReport, 4, theFolder);
        EXPECT_EQ(theReport, QStringList{"Error: invalid vid or pid in reply"});
    }
    // Hidden files are listed too, so a leftover with a leading dot would also fail the check.
    EXPECT_EQ(QDir(theFolder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"tactrel_2_0AFA_03E8.hid"});

    theReport.clear();
    // With the folder itself gone the file cannot be created even by root, whom permission bits
    // would not stop.
    QDir(theFolder.path()).removeRecursively();
    reply("diagnostics", DaemonReply::Ok({"vid=1", "pid=2"}));
    DoDumpHID(theReport, 5, theFolder);
    EXPECT_EQ(theReport, QStringList{"Unable to open " + theFolder.filePath("tactrel_5_1_2.hid")});
}

TEST_F(ApiDiagnostics, ZipHoldsTheFolderTreeInItsOrder)
{
    ASSERT_TRUE(writeFile(theFolder.filePath("a.txt"), "first"));
    ASSERT_TRUE(QDir(theFolder.path()).mkpath("s/t"));
    ASSERT_TRUE(writeFile(theFolder.filePath("s/b.txt"), QByteArray(100000, 'b')));
    // A link could lead out of the folder, or round in a circle.
    ASSERT_TRUE(QFile::link("/etc/hostname", theFolder.filePath("s/host")));
    ASSERT_TRUE(QFile::link(theFolder.path(), theFolder.filePath("s/t/loop")));
    // The archive lies outside the folder being packed, so it cannot become one of its own
    // entries.
    QTemporaryDir out;
    const QString zip = out.filePath("diagnostics.zip");
    ASSERT_TRUE(DoDiagnosticsEnd(zip, theFolder));

    // The root comes first as "/", and a folder precedes what it holds. Both links are left out,
    // so s/t/ is stored although nothing from it follows.
    EXPECT_EQ(storedNames(readFile(zip)), (QStringList{"/", "a.txt", "s/", "s/b.txt", "s/t/"}));
    QZipReader reader(zip);
    ASSERT_EQ(reader.status(), QZipReader::NoError);
    EXPECT_EQ(reader.fileData("a.txt"), QByteArray("first"));
    EXPECT_EQ(reader.fileData("s/b.txt"), QByteArray(100000, 'b'));
}

TEST_F(ApiDiagnostics, ArchiveFailuresAnswerFalse)
{
    ASSERT_TRUE(writeFile(theFolder.filePath("a.txt"), "first"));
    EXPECT_FALSE(DoDiagnosticsEnd(theFolder.filePath("absent/d.zip"), theFolder));
    // The failed call has neither created the missing folder nor left a partial archive.
    EXPECT_EQ(QDir(theFolder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"a.txt"});

    QTemporaryDir out;
    // A disk that takes no more, here past the file-size limit, keeps the
    // earlier archive.
    ASSERT_TRUE(writeFile(out.filePath("kept.zip"), "old"));
    {
        // The archive cannot fit: for the entries "/" and "a.txt", two local headers of 30 bytes,
        // two central records of 46 and the end record of 22 already make 174.
        FileSizeLimit limit(100);
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(DoDiagnosticsEnd(out.filePath("kept.zip"), theFolder));
    }
    EXPECT_EQ(readFile(out.filePath("kept.zip")), QByteArray("old"));

    QZipWriter writer(out.filePath("d.zip"));
    // First the base folder is missing, then only the subfolder within an existing one.
    EXPECT_FALSE(ArchiveFolder(theFolder.filePath("absent"), QString(), writer));
    EXPECT_FALSE(ArchiveFolder(theFolder.path(), "absent", writer));
    // An unreadable file ends the archive, for root as for anyone.
    ASSERT_TRUE(writeFile(theFolder.filePath("locked.txt"), "x"));
    QFile::setPermissions(theFolder.filePath("locked.txt"), QFileDevice::Permissions());
    OrdinaryFileAccess asAUser;
    // Checks the precondition: if the file could still be opened, the archive call below would
    // have no reason to fail. asAUser has to stay alive until that call is done.
    ASSERT_FALSE(QFile(theFolder.filePath("locked.txt")).open(QIODevice::ReadOnly));
    EXPECT_FALSE(DoDiagnosticsEnd(out.filePath("e.zip"), theFolder));
}

TEST_F(ApiDiagnostics, BootLogsAreCopiedWithoutReplacingFiles)
{
    const QString logs = apiSettingsFolder() + "/log";
    // Creates the log folder and, within it, a directory whose name looks like a log file; it must
    // not be copied.
    ASSERT_TRUE(QDir().mkpath(logs + "/d.log"));
    ASSERT_TRUE(writeFile(logs + "/a.log", "a"));
    ASSERT_TRUE(writeFile(logs + "/b.log.1", "b"));
    ASSERT_TRUE(writeFile(logs + "/c.txt", "c"));
    // The source holds a file of the same name with other content, so the test can tell which of
    // the two survives.
    ASSERT_TRUE(writeFile(theFolder.filePath("b.log.1"), "kept"));
    TactrelKVFCopyBootlog(theFolder.path());
    EXPECT_EQ(readFile(theFolder.filePath("a.log")), QByteArray("a"));
    EXPECT_EQ(readFile(theFolder.filePath("b.log.1")), QByteArray("kept"));
    EXPECT_FALSE(QFile::exists(theFolder.filePath("c.txt")));
    EXPECT_FALSE(QFile::exists(theFolder.filePath("d.log")));
}
