// Settings files: chosen settings of chosen devices written out as Latin-1
// text, and such a file read back into the daemon device by device.

#include "apirequest.h"
#include "kvfsavefile.h"
#include "tactrelapiqt.h"

#include <QFile>

namespace {

const QByteArray NameLine("[Name=");
const QByteArray DeviceLine("[Device=");
// Handles are 8-bit: no daemon lists more devices than that.
constexpr int MaxDevices = 255;
// Longest line an import reads, line end included.
constexpr qint64 MaxLineBytes = 1 << 20;

const QString FileExists = QStringLiteral("Error: file exists");
const QString CannotOpen = QStringLiteral("Error: unable to open file");
const QString CannotWrite = QStringLiteral("Error: unable to write file");
const QString FormatError = QStringLiteral("Error: file format error");

QStringList commaList(const char *aText)
{
    return ApiText(aText).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// False, with the daemon's error, when the daemon could not list its devices.
bool exportedDevices(const QString &aDevices, QStringList &aList)
{
    if (aDevices != QLatin1String("*") && aDevices != QLatin1String("**")) {
        aList = aDevices.split(QLatin1Char(','), Qt::SkipEmptyParts);
        return true;
    }
    if (aDevices == QLatin1String("**"))
        aList << QStringLiteral("0");
    for (int index = 0; index < MaxDevices; ++index) {
        uint8_t handle = 0;
        if (!ApiRelativeDevice(index, handle))
            return false;
        if (handle == 0)
            break;
        aList << QString::number(handle);
    }
    return true;
}

QString escaped(QString aValue)
{
    return aValue.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\r'), QLatin1String("\\r"));
}

// Undoes escaped() in one pass, so that every exported value comes back as
// it was; a backslash before any other character stays.
QString unescaped(const QString &aValue)
{
    QString value;
    value.reserve(aValue.size());
    for (int i = 0; i < aValue.size(); ++i) {
        const QChar c = aValue.at(i);
        if (c != QLatin1Char('\\') || i + 1 == aValue.size()) {
            value += c;
            continue;
        }
        const QChar next = aValue.at(i + 1);
        if (next == QLatin1Char('n'))
            value += QLatin1Char('\n');
        else if (next == QLatin1Char('r'))
            value += QLatin1Char('\r');
        else if (next == QLatin1Char('\\'))
            value += QLatin1Char('\\');
        else {
            value += c;
            continue;
        }
        ++i;
    }
    return value;
}

// Settings a wildcard export leaves out: private ones, and the ones that tie
// a device to its hardware.
bool leftOutOfWildcard(const QString &aDevice, const QString &aName)
{
    if (aName.startsWith(QLatin1String("private.")))
        return true;
    return aDevice != QLatin1String("0")
        && (aName == QLatin1String("connection_key") || aName == QLatin1String("controller_matching"));
}

// The setting lines of one device and requested name; false when the
// request failed.
bool deviceSettingLines(const QString &aDevice, const QString &aName, QByteArray &aLines)
{
    KVFParsedArgs reply;
    if (!ApiGenericRequest(QStringLiteral("tactrelutilsget"))
             .Arg(QStringLiteral("id"), aDevice)
             .Arg(QStringLiteral("name"), aName)
             .Send(reply))
        return false;
    const std::vector<QString> &names = reply.NamedVector(QStringLiteral("name"));
    const std::vector<QString> &values = reply.NamedVector(QStringLiteral("value"));
    const bool wildcard = aName == QLatin1String("*");
    // A name without a value is left out.
    for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
        if (wildcard && leftOutOfWildcard(aDevice, names[i]))
            continue;
        aLines += (names[i] + QLatin1Char('=') + escaped(values[i])).toLatin1() + '\n';
    }
    return true;
}

uint16_t exportSettings(const char *aDevices, const char *aNames, const char *aPath, bool aFailIfExists)
{
    QStringList devices;
    if (!exportedDevices(ApiText(aDevices), devices))
        return 0;
    const QStringList names = commaList(aNames);
    const QString path = QFile::decodeName(aPath ? aPath : "");
    if (aFailIfExists && QFile::exists(path)) {
        ApiSetLastError(FileExists);
        return 0;
    }
    // The file is replaced in one piece, or not at all.
    KVFSaveFile file(path);
    if (path.isEmpty() || !file.Open()) {
        ApiSetLastError(CannotOpen);
        return 0;
    }
    QByteArray text;
    for (const QString &name : names)
        text += NameLine + name.toLatin1() + "]\n";
    for (const QString &device : devices) {
        text += DeviceLine + device.toLatin1() + "]\n";
        for (const QString &name : names) {
            if (!deviceSettingLines(device, name, text))
                return 0;
        }
    }
    text += '\n';
    if (!file.Write(text) || !file.Commit()) {
        ApiSetLastError(CannotWrite);
        return 0;
    }
    return 1;
}

class SettingsImport
{
public:
    // One line without its line end; false ends the import with result 0.
    bool Apply(QByteArray aLine)
    {
        if (aLine.startsWith(NameLine)) {
            aLine.replace("]", "");
            theNames << QString::fromLatin1(aLine.constData() + NameLine.size());
            return true;
        }
        if (aLine.startsWith(DeviceLine)) {
            aLine.replace("]", "");
            return _SelectDevice(QString::fromLatin1(aLine.mid(DeviceLine.size())));
        }
        if (!theSelected) {
            ApiSetLastError(FormatError);
            return false;
        }
        const int equals = aLine.indexOf('=');
        if (equals < 0) {
            ApiSetLastError(FormatError);
            return false;
        }
        // A refused write does not stop the import.
        NWApiSetSetting(theDevice, QString::fromLatin1(aLine.left(equals)),
                        unescaped(QString::fromLatin1(aLine.mid(equals + 1))), 1);
        return true;
    }

private:
    // A device number that is not a handle (0 to 255) or a controller that
    // is not a number is a format error: its settings never go to another
    // device.
    bool _SelectDevice(const QString &aText)
    {
        bool ok = false;
        if (aText.startsWith(QLatin1Char('+'))) {
            const int controller = aText.mid(1).toInt(&ok);
            if (!ok) {
                ApiSetLastError(FormatError);
                return false;
            }
            if (!NWApiAddDevice(controller, "", &theDevice))
                return false;
        } else {
            const uint handle = aText.toUInt(&ok);
            if (!ok || handle > MaxDevices) {
                ApiSetLastError(FormatError);
                return false;
            }
            theDevice = uint8_t(handle);
        }
        theSelected = true;
        // Failed clears are not the import's failure.
        for (const QString &name : theNames)
            NWApiRemove(theDevice, name.toLatin1().constData());
        return true;
    }

    QStringList theNames;
    bool theSelected = false;
    uint8_t theDevice = 0;
};

QByteArray withoutLineEnds(QByteArray aLine)
{
    aLine.replace("\n", "");
    aLine.replace("\r", "");
    return aLine;
}

uint16_t importSettings(const char *aPath)
{
    QFile file(QFile::decodeName(aPath ? aPath : ""));
    if (!aPath || !file.open(QIODevice::ReadOnly)) {
        ApiSetLastError(CannotOpen);
        return 0;
    }
    SettingsImport import;
    while (!file.atEnd()) {
        const QByteArray raw = file.readLine(MaxLineBytes);
        // Only the last line may end without its line end.
        if (!raw.endsWith('\n') && !file.atEnd()) {
            ApiSetLastError(FormatError);
            return 0;
        }
        const QByteArray line = withoutLineEnds(raw);
        // The empty line that closes an export is not a setting.
        if (line.isEmpty() && file.atEnd())
            break;
        if (!import.Apply(line))
            return 0;
    }
    return 1;
}

} // namespace

extern "C" {

uint16_t NWApiExportSettings(const char *devices, const char *names, const char *path, uint16_t failIfExists)
{
    return ApiBoundary(uint16_t(0), [&] { return exportSettings(devices, names, path, failIfExists != 0); });
}

uint16_t NWApiImportSettings(const char *path)
{
    return ApiBoundary(uint16_t(0), [&] { return importSettings(path); });
}

} // extern "C"
