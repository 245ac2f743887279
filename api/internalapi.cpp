// Maintenance requests of the driver's own tools, and the diagnostics steps
// that gather a support archive.

#include "apirequest.h"
#include "kvfclientcomms.h"
#include "kvfplatform.h"
#include "kvfprogram.h"
#include "kvfsavefile.h"
#include "kvfsettings.h"
#include "kvfthread.h"
#include "tactrelapiqt.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QtGui/private/qzipwriter_p.h>

namespace {

// Sends maintenance requests to the daemon and collects diagnostics into a zip file. The
// diagnostics steps share a QStringList report, to which results and errors are added as text
// lines, and a temporary folder, which takes files written here and whose path is also handed to
// the daemon. A request that fails in sendReporting leaves its error as a line, so the caller can
// go on with the next step. DoDiagnosticsEnd comes last, because it packs what the folder holds at
// that moment.
constexpr int LastErrorBytes = 1024;
constexpr unsigned long InstallPollMs = 1000;

// Sends; a failure adds the last error to the report as one line.
bool sendReporting(const ApiGenericRequest &aRequest, QStringList &aReport, KVFParsedArgs &aReply)
{
    if (aRequest.Send(aReply))
        return true;
    char error[LastErrorBytes] = {};
    NWApiGetLastError(error, LastErrorBytes - 1);
    aReport << QString::fromLatin1(error);
    return false;
}

// For requests without arguments: the result of Send is dropped, so callers do not learn of a
// failure.
void sendVerb(const QString &aMode)
{
    ApiBoundary([&] { ApiGenericRequest(aMode).Send(); });
}

uint16_t sendSettingsFile(const QString &aMode, const QString &aPath)
{
    return ApiBoundary(uint16_t(0), [&] {
        // The current directory is sent along because a relative path alone would not tell the
        // daemon, a separate process, where it starts.
        return uint16_t(ApiGenericRequest(aMode)
                            .Arg(QStringLiteral("filepath"), aPath)
                            .Arg(QStringLiteral("cwd"), QDir::currentPath())
                            .Send());
    });
}

// Turns the history into table rows by text replacement. A bold start opens a row with a
// right-aligned cell, a bold end closes that cell and adds a spacer and a value cell, and a line
// break ends the row. An entry without its line break would leave the row open. The label Date
// with the value Monday becomes one row: Date, spacer, Monday.
QString historyTable(const QString &aHistory)
{
    QString table = QStringLiteral("<table>") + aHistory + QStringLiteral("</table>");
    return table.replace(QLatin1String("&nbsp;"), QString())
        .replace(QLatin1String("<b>"), QLatin1String("<tr><td align='right';><b>"))
        .replace(QLatin1String("</b>"), QLatin1String("</b></td><td width='20'></td><td>"))
        .replace(QLatin1String("<br>"), QLatin1String("</td></tr>"));
}

// A device identity that can only name a file inside the folder.
bool isPlainIdentity(const QString &aText)
{
    // A slash, a backslash or a dot fails the match, so text such as ../x cannot lead the file
    // name out of the folder; empty text fails too.
    static const QRegularExpression plain(QStringLiteral("^[0-9A-Za-z]{1,16}$"));
    return plain.match(aText).hasMatch();
}

QStringList monitorLines()
{
    // Screens exist only with a QGuiApplication; in a console program the cast gives null and the
    // list stays empty.
    const bool graphical = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    const QList<QScreen *> screens = graphical ? QGuiApplication::screens() : QList<QScreen *>();
    QScreen *const primary = graphical ? QGuiApplication::primaryScreen() : nullptr;
    QStringList lines;
    lines << QStringLiteral("Tactrel monitor layout information");
    lines << QStringLiteral("  found %1 monitors").arg(screens.size());
    // indexOf gives -1 for a screen that is not in the list, so without screens the line says 0;
    // otherwise counting starts at 1.
    lines << QStringLiteral("  primary monitor is %1").arg(screens.indexOf(primary) + 1);
    for (int n = 1; n <= screens.size(); ++n) {
        const QRect geometry = screens.at(n - 1)->geometry();
        const QString name = NWApiGetSetting(0, QStringLiteral("monitorsetupname-%1").arg(n));
        lines << QStringLiteral("    Monitor %1:        ").arg(n) + name;
        lines << QStringLiteral("      Left:   %1").arg(geometry.left());
        lines << QStringLiteral("      Top:    %1").arg(geometry.top());
        // Right and bottom are the last pixels inside the screen: left 1920 and width 1920 give
        // 3839.
        lines << QStringLiteral("      Right:  %1").arg(geometry.left() + geometry.width() - 1);
        lines << QStringLiteral("      Bottom: %1").arg(geometry.top() + geometry.height() - 1);
    }
    return lines;
}

// A buffer's text up to its first NUL or its end.
QString bufferText(const char *aBuffer, int aLength)
{
    // The length bounds the search, since a buffer filled to its end carries no NUL.
    return QString::fromLatin1(aBuffer, int(qstrnlen(aBuffer, uint(aLength))));
}

void dumpHID(QStringList &aReport, int aDevice, const QString &aFolder)
{
    KVFParsedArgs reply;
    const ApiGenericRequest request = ApiGenericRequest(QStringLiteral("diagnostics"))
                                          .Number(QStringLiteral("id"), aDevice)
                                          .Arg(QStringLiteral("test"), QStringLiteral("dumphid"));
    if (!sendReporting(request, aReport, reply))
        return;
    // Without vid there is nothing to name the file by: no file, no report line.
    if (!reply.HasNamedArg(QStringLiteral("vid")))
        return;
    const QString vid = reply.NamedScalar(QStringLiteral("vid"));
    const QString pid = reply.NamedScalar(QStringLiteral("pid"), true);
    if (!isPlainIdentity(vid) || !isPlainIdentity(pid)) {
        aReport << QStringLiteral("Error: invalid vid or pid in reply");
        return;
    }
    // Device 2 with vid 12AB and pid 0034 gives tactrel_2_12AB_0034.hid.
    const QString path = KVFAppendPath(
        aFolder, QStringLiteral("tactrel_%1_%2_%3.hid").arg(QString::number(aDevice), vid, pid));
    KVFSaveFile file(path);
    if (!file.Open()) {
        aReport << QStringLiteral("Unable to open ") + path;
        return;
    }
    QByteArray text;
    for (const QString &line : reply.NamedVector(QStringLiteral("report")))
        text += line.toUtf8() + '\n';
    if (!file.Write(text) || !file.Commit())
        aReport << QStringLiteral("Unable to write ") + path + QStringLiteral(": ") + file.ErrorString();
}

void copyBootlog(const QString &aDestination)
{
    // The mode is saved here and put back at the end, so callers keep the one they had; a return
    // added in between has to restore it too.
    const bool allUsers = KVFGetUseAllUsers();
    KVFSetUseAllUsers2(true);
    // The setting and its default path are both looked up after the switch to all-users mode.
    const QString source = KVFAppendPath(
        KVFSettings::GetSetting(QStringLiteral("kvf"), QStringLiteral("logpath"), KVFGetDataPath()),
        QStringLiteral("log"));
    const QFileInfoList logs =
        QDir(source).entryInfoList({QStringLiteral("*.log*")}, QDir::Files | QDir::Hidden, QDir::Unsorted);
    // QFile::copy does not replace an existing file, so a log whose name is already in the
    // destination is skipped without notice.
    for (const QFileInfo &log : logs)
        QFile::copy(log.filePath(), KVFAppendPath(aDestination, log.fileName()));
    KVFSetUseAllUsers2(allUsers);
}

// Adds one folder level, then calls itself for the subfolders. Entries are named relative to
// aRoot: with root /tmp/a and relative logs, the file /tmp/a/logs/x.txt is stored as logs/x.txt.
// False means that the archive is incomplete.
bool archiveFolder(const QString &aRoot, const QString &aRelative, QZipWriter &aWriter)
{
    const QDir folder(KVFAppendPath(aRoot, aRelative));
    if (!folder.exists())
        return false;
    aWriter.addDirectory(aRelative);
    if (aWriter.status() != QZipWriter::NoError)
        return false;
    // Links are left out: they could lead outside the folder or around in a
    // circle.
    const QDir::Filters common = QDir::Hidden | QDir::NoSymLinks;
    for (const QFileInfo &info : folder.entryInfoList(QDir::Files | common, QDir::Unsorted)) {
        QFile file(info.filePath());
        file.open(QIODevice::ReadOnly);
        aWriter.addFile(KVFAppendPath(aRelative, info.fileName()), &file);
        file.close();
        if (aWriter.status() != QZipWriter::NoError)
            return false;
    }
    // A failed subfolder makes the result false but does not stop its siblings, unlike a writer
    // error at this level, which returns at once.
    bool complete = true;
    // Without NoDotAndDotDot the entry . would recurse into the same folder endlessly, and ..
    // would climb out of it.
    for (const QFileInfo &info : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | common, QDir::Unsorted)) {
        if (!archiveFolder(aRoot, KVFAppendPath(aRelative, info.fileName()), aWriter))
            complete = false;
    }
    return complete;
}

} // namespace

void NWApiDisplayChange(int monitorCount)
{
    ApiBoundary([&] {
        ApiGenericRequest(QStringLiteral("display_change")).Number(QStringLiteral("monitor_count"), monitorCount).Send();
    });
}

void NWApiDeviceChange()
{
    sendVerb(QStringLiteral("device_change"));
}

void NWApiKillDriver()
{
    sendVerb(QStringLiteral("kill_driver"));
}

void NWApiUninstall()
{
    sendVerb(QStringLiteral("api_uninstall"));
}

void NWApiRestartDaemon()
{
    sendVerb(QStringLiteral("restart_daemon"));
}

void NWApiReloadKext()
{
    sendVerb(QStringLiteral("reload_kext"));
}

void INWApiResume()
{
    sendVerb(QStringLiteral("resumefromsleep"));
}

void INWApiUSBAttach(bool attach)
{
    ApiBoundary([&] {
        ApiGenericRequest(QStringLiteral("usbattach")).Flag(QStringLiteral("attach"), attach).Send();
    });
}

void INWApiNotify(QString message)
{
    ApiBoundary([&] {
        QByteArray reply;
        ApiGenericRequest(QStringLiteral("notify")).Arg(QStringLiteral("msg"), message).Send(reply, true);
    });
}

uint16_t NWApiDumpSettings(QString path)
{
    return sendSettingsFile(QStringLiteral("dumpsettings"), path);
}

uint16_t NWApiLoadSettings(QString path)
{
    return sendSettingsFile(QStringLiteral("loadsettings"), path);
}

QString NWApiGetHistory()
{
    return ApiBoundary(QString(), [] {
        KVFParsedArgs reply;
        // A failed request gives an empty string, an empty history still an empty table.
        if (!ApiGenericRequest(QStringLiteral("gethistory")).Send(reply))
            return QString();
        return historyTable(reply.NamedScalarFromVector(QStringLiteral("history")));
    });
}

// Blocks the calling thread, without a time limit, until the daemon answers that the install is no
// longer running. A failed request counts as still running, so a daemon that is briefly
// unreachable does not end the wait.
void NWApiWait4Install()
{
    const ApiGenericRequest request(QStringLiteral("wait4install"));
    for (;;) {
        const bool running = ApiBoundary(true, [&] {
            KVFParsedArgs reply;
            if (!request.Send(reply))
                return true;
            // A reply without the flag is asked again.
            return reply.NamedBool(QStringLiteral("running"));
        });
        if (!running)
            return;
        KVFSleep(InstallPollMs);
    }
}

bool NWApiClientCommsInit(QString server)
{
    return ApiBoundary(false, [&] { return ClientCommsInit(0, server); });
}

void TactrelKVFSetProgramCaption(QString caption)
{
    ApiBoundary([&] { KVFSetProgramCaption(caption); });
}

QString TactrelKVFExpandEnvironmentStrings(QString text)
{
    return ApiBoundary(QString(), [&] { return KVFExpandEnvironmentStrings(text); });
}

// The daemon gets the folder's path, so the folder has to outlive that use: a QTemporaryDir
// removes its directory when destroyed, by default.
void DoFileDebug(QStringList &report, QString level, QTemporaryDir &folder)
{
    ApiBoundary([&] {
        KVFParsedArgs reply;
        sendReporting(ApiGenericRequest(QStringLiteral("filedebug"))
                          .Arg(QStringLiteral("level"), level)
                          .Arg(QStringLiteral("logpath"), folder.path()),
                      report, reply);
    });
}

void DoUSBDevices(QStringList &report)
{
    ApiBoundary([&] {
        KVFParsedArgs reply;
        if (!sendReporting(ApiGenericRequest(QStringLiteral("usbdevices")), report, reply))
            return;
        for (const QString &device : reply.NamedVector(QStringLiteral("device"))) {
            const QByteArray text = device.toLatin1();
            report << bufferText(text.constData(), text.size());
        }
    });
}

// The recording is directed into the temporary folder, so DoRecordRawEnd belongs before
// DoDiagnosticsEnd, or the archive may hold an unfinished file.
void DoRecordRaw(QStringList &report, QTemporaryDir &folder)
{
    ApiBoundary([&] {
        KVFParsedArgs reply;
        sendReporting(ApiGenericRequest(QStringLiteral("recordraw"))
                          .Arg(QStringLiteral("logpath"),
                               KVFAppendPath(folder.path(), QStringLiteral("tactrel.raw.txt"))),
                      report, reply);
    });
}

void DoRecordRawEnd()
{
    sendVerb(QStringLiteral("recordrawend"));
}

void DoGet(QStringList &report, int device)
{
    ApiBoundary([&] {
        KVFParsedArgs reply;
        const ApiGenericRequest request = ApiGenericRequest(QStringLiteral("tactrelutilsget"))
                                              .Number(QStringLiteral("id"), device)
                                              .Arg(QStringLiteral("name"), QStringLiteral("*"));
        if (!sendReporting(request, report, reply))
            return;
        const std::vector<QString> &names = reply.NamedVector(QStringLiteral("name"));
        const std::vector<QString> &values = reply.NamedVector(QStringLiteral("value"));
        // A name without a value is left out.
        for (size_t i = 0; i < names.size() && i < values.size(); ++i)
            report << names[i] + QStringLiteral(": ") + values[i];
    });
}

void DoMonitors(QStringList &report)
{
    ApiBoundary([&] { report << monitorLines(); });
}

void DoVersion(QStringList &report)
{
    ApiBoundary([&] {
        constexpr int VersionBytes = 16;
        constexpr int ReleaseBytes = 64;
        // Zeroed, so a call that copies nothing leaves empty text; a full copy has no NUL, hence
        // the sizes given to bufferText. Version 1.2 and release 7 give 1.2.7.
        char version[VersionBytes] = {};
        char release[ReleaseBytes] = {};
        NWApiGetDriverVersion(version);
        NWApiGetSetting(0, "Release", release, ReleaseBytes);
        report << bufferText(version, VersionBytes) + QLatin1Char('.') + bufferText(release, ReleaseBytes);
    });
}

void DoDumpHID(QStringList &report, int device, QTemporaryDir &folder)
{
    ApiBoundary([&] { dumpHID(report, device, folder.path()); });
}

void TactrelKVFCopyBootlog(QString destination)
{
    ApiBoundary([&] { copyBootlog(destination); });
}

bool DoDiagnosticsEnd(QString zipPath, QTemporaryDir &folder)
{
    return ApiBoundary(false, [&] {
        // The zip writer does not notice a failed write: the archive is made
        // in memory and written in one piece.
        QBuffer archive;
        archive.open(QIODevice::WriteOnly);
        QZipWriter writer(&archive);
        // The empty relative path starts entry names at the folder itself. After a failure zipPath
        // is not touched.
        if (!archiveFolder(folder.path(), QString(), writer))
            return false;
        // Closing writes the zip's central directory into the buffer, so the status check and
        // archive.data() have to come after it.
        writer.close();
        return writer.status() == QZipWriter::NoError && KVFSaveFile::WriteWholeFile(zipPath, archive.data()) == 0;
    });
}

// Unlike DoDiagnosticsEnd, this leaves the writer open: the caller owns it and has to close it.
bool ArchiveFolder(QString root, QString relative, QZipWriter &writer)
{
    return ApiBoundary(false, [&] { return archiveFolder(root, relative, writer); });
}
