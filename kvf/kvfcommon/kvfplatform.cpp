/*
 * Answers what the program asks of its platform: environment references, machine identity, user
 * name, running processes and paths. The identity goes from a machine-id file through
 * KVFGetPlatformUuid and a character buffer to GetComputerKeyV2, which falls back on the host
 * name. Functions without an implementation here return a fixed answer, some after a failing
 * KVF_REQUIRE.
 */
#include "kvfplatform.h"

#include "kvfhooks.h"
#include "kvfprogram.h"
#include "kvfsettings.h"
#include "kvfutil.h"

#include <QFile>
#include <QHostInfo>
#include <QPixmap>
#include <QProcess>

#include <cstring>
#include <unistd.h>

namespace {

constexpr int kPsTimeoutMs = 30000;

QString machineIdFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString id = QString::fromLatin1(file.readLine(64)).trimmed();
    // Anything but exactly 32 hex digits is refused, as KVFGetPlatformUuid() cuts the text at
    // fixed positions.
    if (id.size() != 32)
        return QString();
    for (const QChar c : id) {
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return QString();
    }
    return id;
}

} // namespace

QString KVFExpandEnvironmentStrings(const QString &text)
{
    QString result = text;
    // In the order the platform keeps the environment.
    for (char **env = environ; env && *env; ++env) {
        const QString entry = QString::fromLocal8Bit(*env);
        const int equals = entry.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString reference = QLatin1Char('%') + entry.left(equals) + QLatin1Char('%');
        // Each variable is replaced in the whole text so far, so a value may bring in a reference
        // that a later variable resolves: with A=%B% before B=x, "%A%" ends as "x"; in the other
        // order it stays "%B%". Unknown references are left as they are.
        result.replace(reference, entry.mid(equals + 1), Qt::CaseSensitive);
    }
    // Comes after the loop so that a TEMP set in the environment wins over /tmp.
    result.replace(QLatin1String("%TEMP%"), QLatin1String("/tmp"), Qt::CaseSensitive);
    result.replace(QLatin1String("%temp%"), QLatin1String("/tmp"), Qt::CaseSensitive);
    return result;
}

QString KVFGetPlatformUuid()
{
    QString id = machineIdFile(QStringLiteral("/etc/machine-id"));
    if (id.isEmpty())
        id = machineIdFile(QStringLiteral("/var/lib/dbus/machine-id"));
    if (id.isEmpty())
        return QString();
    id = id.toUpper();
    // Groups the 32 digits as 8-4-4-4-12, the usual UUID form of 36 characters.
    return id.left(8) + QLatin1Char('-') + id.mid(8, 4) + QLatin1Char('-') + id.mid(12, 4)
        + QLatin1Char('-') + id.mid(16, 4) + QLatin1Char('-') + id.mid(20);
}

void get_platform_uuid(char *buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    const QByteArray uuid = KVFGetPlatformUuid().toLatin1();
    // Leaves room for the closing zero; a buffer under 37 bytes gets a shortened UUID.
    const int length = qMin(uuid.size(), size - 1);
    std::memcpy(buffer, uuid.constData(), size_t(length));
    buffer[length] = '\0';
}

QString GetComputerKeyV2()
{
    if (!KVFUseExtendedComputerKey())
        return QHostInfo::localHostName();
    char buffer[512] = {};
    get_platform_uuid(buffer, sizeof buffer);
    const QString uuid = QString::fromLocal8Bit(buffer);
    return uuid.isEmpty() ? QHostInfo::localHostName() : uuid;
}

QString KVFGetUserName()
{
    // Without LOGNAME in the environment the reference stays, and the result is the text
    // "%LOGNAME%".
    return KVFExpandEnvironmentStrings(QStringLiteral("%LOGNAME%"));
}

QString KVFGetUserSamCompatibleName()
{
    return KVFExpandEnvironmentStrings(QStringLiteral("OSX\\%LOGNAME%"));
}

bool KVFPsListingHasYorx(const QByteArray &listing, int pid)
{
    const QByteArray wanted = QByteArray::number(pid);
    const int nul = listing.indexOf('\0');
    const QByteArray text = nul >= 0 ? listing.left(nul) : listing;
    for (const QByteArray &line : text.split('\n')) {
        // The word may stand anywhere in the row, path and arguments included, but only in lower
        // case.
        if (!line.contains("yorx"))
            continue;
        // The pid is the first column; it must match whole, not as a substring.
        const QByteArray first = line.simplified().split(' ').value(0);
        if (first == wanted)
            return true;
    }
    return false;
}

bool IsYORXRunningWithPID(int pid)
{
    QProcess ps;
    ps.start(QStringLiteral("ps"), {QStringLiteral("-ax")}, QIODevice::ReadOnly);
    // Blocks the caller for up to 30 seconds. It also fails when ps cannot be started, and the
    // answer is then no.
    if (!ps.waitForFinished(kPsTimeoutMs)) {
        ps.kill();
        // Gives the killed process a moment to end before its QProcess object is destroyed.
        ps.waitForFinished(1000);
        return false;
    }
    if (ps.exitStatus() != QProcess::NormalExit)
        return false;
    return KVFPsListingHasYorx(ps.readAllStandardOutput(), pid);
}

// Backslashes are turned in the folder only, not in the name: "a\b" and "c" give "a/b/c". An empty
// folder gives the bare name, not a path from the root.
QString KVFAppendPath(const QString &folder, const QString &name)
{
    QString path = folder;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + name;
}

QString KVFGetDataPath()
{
    return KVFAppendPath(KVFGetDataRoot(), KVFGetDataFolder());
}

bool IsWindows64Bit()
{
    return false;
}

bool KVFIsXPRunning()
{
    return false;
}

// The caller gets a null pixmap and has to do without an icon.
QPixmap KVFAssociatedIconAsPixmap(const QString &)
{
    return QPixmap();
}

QString GetMyDocuments()
{
    KVF_REQUIRE(false, "GetMyDocuments is not available on this platform");
    return QString();
}

void OpenFolderInExplorer(const QString &)
{
    KVF_REQUIRE(false, "OpenFolderInExplorer is not available on this platform");
}

void OpenFileInExplorer(const QString &)
{
    KVF_REQUIRE(false, "OpenFileInExplorer is not available on this platform");
}

bool KVFIPCArgs(const QString &, int, char **)
{
    KVF_REQUIRE(false, "KVFIPCArgs is not available on this platform");
    return false;
}

// The bool passed by reference is left as the caller set it.
bool RunCommand(const QString &, bool &)
{
    KVF_REQUIRE(false, "RunCommand is not available on this platform");
    return false;
}
