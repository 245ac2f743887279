/*
 * Finds the program's INI file and reads and writes single values in it.
 * SetApplicationFolderPath() records where the executable lies, Init() uses that to choose the
 * file, and the static getters and setters then work on the chosen path. Reads go through a
 * short-lived QSettings object, while changes go through KVFSettingsFile, whose error number is
 * turned into a log entry and a bool. KVFGetDataRoot() supplies the folder for the last candidate
 * and depends on the program identity, which must be set before Init().
 */
#include "kvfsettings.h"

#include "kvfhooks.h"
#include "kvflog.h"
#include "kvfplatform.h"
#include "kvfprogram.h"
#include "kvfsavefile.h"
#include "kvfsettingsfile.h"
#include "kvfutil.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <memory>

QString KVFSettings::theApplicationFolder;
QString KVFSettings::theApplicationFileName;
QDateTime KVFSettings::theStartupTime;
QString KVFSettings::theServerInfo;

namespace {

QString theSettingsFile;
bool theInitialised = false;

const QString kKvf = QStringLiteral("kvf");
const QString kUser = QStringLiteral("user");

// Really opens the file, so one that exists but may not be read is passed over for the next
// candidate.
bool canRead(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

// Tool programs that may use the settings before they are initialised.
bool isTool(bool forWrite)
{
    const QString &name = KVFSettings::theApplicationFileName;
    // Writing early is tolerated for one name only; the comparison is exact, including case and
    // ending.
    if (forWrite)
        return name == QLatin1String("vemt.exe");
    return name == QLatin1String("vemt.exe") || name == QLatin1String("vemt")
        || name == QLatin1String("test") || name == QLatin1String("test.exe");
}

// The group "kvf" of the program "tactrel" lives in its own section.
QString readGroup(const QString &group)
{
    // Goes by the INI name and not the program name, so KVFSetIniName() must have been called
    // before the group is read.
    if (group == kKvf && KVFGetIniName() == QLatin1String("tactrel"))
        return QStringLiteral("tactrel");
    return group;
}

// A new object for each read follows the path as it is now, so a later Init() or Reset() leaves no
// object on the old file.
std::unique_ptr<QSettings> openFile()
{
    return std::make_unique<QSettings>(theSettingsFile, QSettings::IniFormat);
}

// found separates a missing key from one stored empty: only the missing key makes the callers use
// their default.
QString readValue(const QString &group, const QString &key, bool *found)
{
    *found = false;
    if (!theInitialised) {
        KVF_REQUIRE(isTool(false), "settings read before KVFSettings::Init");
        return QString();
    }
    auto settings = openFile();
    settings->beginGroup(readGroup(group));
    const QVariant value = settings->value(key);
    *found = value.isValid();
    return value.toString();
}

// True when the file holds the change; a failure is logged with its reason,
// in the framework's log and, since that may be off, the program's.
bool changed(int anError)
{
    if (anError == 0)
        return true;
    const QString reason = KVFSettingsFile::ErrorText(theSettingsFile, anError);
    KVFLog(KVFLog::Errors | KVFLog::Always) << "Error: cannot write the settings file " << theSettingsFile << ": "
                                            << reason;
    qWarning().noquote() << QStringLiteral("Warning: cannot write the settings file \"%1\": %2")
                                .arg(theSettingsFile, reason);
    return false;
}

// The name serves as both group and key, so the setting "lang" has the full key "user/lang/lang".
QString userGroup(const QString &name)
{
    return kUser + QLatin1Char('/') + name;
}

} // namespace

KVFSettings::KVFSettings()
    : QSettings(OurCompany(), OurProduct())
{
}

void KVFSettings::Init()
{
    const QString iniFile = KVFGetIniName() + QStringLiteral(".ini");
    const QString folder = theApplicationFolder;
    QString chosen;
    if (canRead(folder + QLatin1Char('/') + iniFile)) {
        chosen = folder + QLatin1Char('/') + iniFile;
    } else {
        const int separator = qMax(folder.lastIndexOf(QLatin1Char('/')),
                                   folder.lastIndexOf(QLatin1Char('\\')));
        const QString hidden = folder.left(separator) + QStringLiteral("/.") + iniFile;
        // Without a separator, left(-1) returns the whole text, so the hidden path would be
        // meaningless; the test keeps it from being used.
        if (separator >= 0 && canRead(hidden))
            chosen = hidden;
        else
            chosen = KVFAppendPath(KVFGetDataRoot(), KVFGetDataFolder()) + QLatin1Char('/') + iniFile;
    }
    theSettingsFile = chosen;
    // Must be set before the GetSetting() call below, which would otherwise be refused as a read
    // before Init().
    theInitialised = true;
    KVFSaveFile::RemoveLeftBehind(theSettingsFile);
    // A second Init() keeps the first startup time; only Reset() clears it.
    if (theStartupTime.isNull())
        theStartupTime = QDateTime::currentDateTime();
    KVFLog(KVFLog::Debug) << "Using settings from " << theSettingsFile;
    theServerInfo = GetSetting(kKvf, QStringLiteral("serverinfo"), QString());
}

bool KVFSettings::IsInitialised()
{
    return theInitialised;
}

QString KVFSettings::SettingsFile()
{
    return theSettingsFile;
}

QString KVFSettings::GetSetting(const QString &group, const QString &key, const QString &defaultValue)
{
    bool found = false;
    const QString value = readValue(group, key, &found);
    return found ? value : defaultValue;
}

// The default covers a missing key only: a stored text that is not a number gives 0.
int KVFSettings::GetSetting(const QString &group, const QString &key, int defaultValue)
{
    bool found = false;
    const QString value = readValue(group, key, &found);
    return found ? value.toInt() : defaultValue;
}

// Before Init() no path is chosen, so nothing is written and the result is false.
bool KVFSettings::SetSetting(const QString &group, const QString &key, const QString &value)
{
    if (!theInitialised) {
        KVF_REQUIRE(isTool(true), "settings written before KVFSettings::Init");
        return false;
    }
    return changed(KVFSettingsFile::SetValue(theSettingsFile, group + QLatin1Char('/') + key, value));
}

bool KVFSettings::RemoveSetting(const QString &group, const QString &key)
{
    if (!theInitialised) {
        KVF_REQUIRE(isTool(false), "settings changed before KVFSettings::Init");
        // No file is chosen yet: there is nothing to remove.
        return true;
    }
    return changed(KVFSettingsFile::Remove(theSettingsFile, readGroup(group) + QLatin1Char('/') + key));
}

QString KVFSettings::GetUserSetting(const QString &name, const QString &defaultValue)
{
    return GetSetting(userGroup(name), name, defaultValue);
}

int KVFSettings::GetUserSetting(const QString &, int)
{
    return 0;
}

bool KVFSettings::SetUserSetting(const QString &name, const QString &value)
{
    return SetSetting(userGroup(name), name, value);
}

// Turns slashes into backslashes and doubled ones into single ones, except for the leading pair of
// a network path. "//srv/share//a" loses its first two characters, is reduced to "srv\share\a",
// and gets the pair back. A bare "//" is too short to count as a network path and ends as one
// backslash.
QString KVFSettings::MakeFilePath(const QString &path)
{
    QString result = path;
    result.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const bool unc = result.size() >= 3 && result.startsWith(QLatin1String("\\\\"));
    if (unc)
        result.remove(0, 2);
    result.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    if (unc)
        result.prepend(QLatin1String("\\\\"));
    return result;
}

// Lower case makes spellings that differ only in case give the same path.
QString KVFSettings::MakeSaveFilePath(const QString &path)
{
    return MakeFilePath(path.toLower());
}

// Must run before Init(), which builds its first two candidates from the folder. The temporary
// application object is gone on return, so the program can create its own; Qt allows one at a
// time. It keeps a reference to argc, which is this function's own copy and outlives it.
void KVFSettings::SetApplicationFolderPath(int argc, char **argv)
{
    if (QCoreApplication::instance()) {
        theApplicationFolder = QCoreApplication::applicationDirPath();
        theApplicationFileName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        return;
    }
    // Qt answers these only while an application object exists.
    QCoreApplication app(argc, argv);
    theApplicationFolder = QCoreApplication::applicationDirPath();
    theApplicationFileName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// Cuts at the last dot only: "vemt.exe" gives "vemt" and "a.b.c" gives "a.b".
QString KVFSettings::GetApplicationBaseName()
{
    const int dot = theApplicationFileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? theApplicationFileName : theApplicationFileName.left(dot);
}

// Afterwards both SetApplicationFolderPath() and Init() are needed again before settings can be
// used. The program identity is left alone.
void KVFSettings::Reset()
{
    theSettingsFile.clear();
    theInitialised = false;
    theStartupTime = QDateTime();
    theServerInfo.clear();
    theApplicationFolder.clear();
    theApplicationFileName.clear();
}

// The first non-empty source wins: the system-wide store's common root, its root for this program,
// the environment variable, then the built-in default. The common root thus overrides a program's
// own. The data folder "doderevar" skips the store.
QString KVFGetDataRoot()
{
    if (KVFGetDataFolder() != QLatin1String("doderevar")) {
        const QSettings store(QSettings::SystemScope, QStringLiteral("velmora"), QStringLiteral("kvf"));
        const QString root = store.value(QStringLiteral("dataroot")).toString();
        if (!root.isEmpty())
            return root;
        const QString programRoot =
            store.value(_KVFGetProgramNameBase() + QStringLiteral("/dataroot")).toString();
        if (!programRoot.isEmpty())
            return programRoot;
    }
    // Reached only when the store gave no root; from here on KVFSetUseAllUsers2() must have been
    // called. An empty environment variable counts as unset.
    if (KVFGetUseAllUsers()) {
        const QString root = qEnvironmentVariable(kKVFAllUsersDataRootVariable);
        return root.isEmpty() ? QStringLiteral("/var/lib/") : root;
    }
    const QString root = qEnvironmentVariable(kKVFUserDataRootVariable);
    return root.isEmpty() ? KVFExpandEnvironmentStrings(QStringLiteral("%HOME%/.local/share")) : root;
}
