/*
 * Keeps one process-wide record of what the running program is called and how it was set up:
 * names, build level, captions, data folder and a few switches. The record is built on first use
 * and has no lock. Order matters, because some setters work out their text from values stored
 * earlier. The arguments go in first, since a "level=" argument decides the suffix the program
 * name receives. The name then comes before the service description, and before the first read of
 * a data folder that was not set explicitly.
 */
#include "kvfprogram.h"

#include "kvfsettings.h"
#include "kvfutil.h"

#include <QMainWindow>

namespace {

const QString kDefaultName = QStringLiteral("dizoduzor");
const QString kDefaultCaption = QStringLiteral("missing caption!");
const QString kDoderevar = QStringLiteral("doderevar");
const QString kTactrel = QStringLiteral("tactrel");

struct Identity
{
    QString programName = kDefaultName;
    QString programNameBase = kDefaultName;
    QString iniName = QStringLiteral("client");
    QString dataFolder;
    QString serviceDescription = kDefaultName;
    // Tells a description that was set from the default text, which would otherwise look like a
    // valid one; useAllUsersSet does the same for its flag.
    bool serviceDescriptionSet = false;
    QString programCaption = kDefaultCaption;
    QString originalProgramCaption = kDefaultCaption;
    QString majorProject;
    QStringList schemaNames;
    QString build;
    QString release;
    QString databaseSettingsRecord;
    QString levelOverride;
    QString passed;
    bool useAllUsers = true;
    bool useAllUsersSet = false;
    bool secondaryTestWindowEnabled = false;
    bool loginEnabled = true;
};

Identity &identity()
{
    static Identity theIdentity;
    return theIdentity;
}

// Text that is not a number counts as 0, so the empty level of "tactrel" is handled like level 0.
int levelNumber(const QString &level)
{
    bool ok = false;
    const int number = level.toInt(&ok);
    return ok ? number : 0;
}

} // namespace

QObject *theKVFMainObject = nullptr;
QObject *theKVFMainObject2 = nullptr;
bool kvfHasGui = false;
bool gIsServer = false;

// The plain name is stored first because KVFInstalledBuildLevel() reads programName to choose the
// level; asked earlier, it would judge the previous name. With no override, "abc" becomes "abc-50"
// and "nwabc" becomes "nwabc-1". The suffix is fixed here, so a level override that arrives later
// does not change it.
void KVFSetProgramName(const QString &name)
{
    Identity &id = identity();
    id.programNameBase = name;
    id.programName = name;
    if (name != kDoderevar && name != kTactrel)
        id.programName = name + QLatin1Char('-') + KVFInstalledBuildLevel();
}

QString _KVFGetProgramName()
{
    return identity().programName;
}

QString _KVFGetProgramNameBase()
{
    return identity().programNameBase;
}

// The order of the tests is the precedence: "tactrel" has no level even when one was passed, then
// the override wins, then the "nwa" prefix, then the default.
QString KVFInstalledBuildLevel()
{
    const Identity &id = identity();
    if (id.programName == kTactrel)
        return QString();
    if (!id.levelOverride.isEmpty())
        return id.levelOverride;
    if (id.programName.left(3) == QLatin1String("nwa"))
        return QStringLiteral("1");
    return QStringLiteral("50");
}

// Compares by number but falls back to the text as given: "000" and "1" both give "production",
// while "060" gives "level-060".
QString KVFBuildLevelName(const QString &level)
{
    switch (levelNumber(level)) {
    case 0:
    case 1:
        return QStringLiteral("production");
    case 40:
        return QStringLiteral("beta-test");
    case 50:
        return QStringLiteral("velmora-production");
    case 97:
        return QStringLiteral("devl-norway");
    case 98:
        return QStringLiteral("alpha-test");
    case 99:
        return QStringLiteral("development");
    default:
        return QStringLiteral("level-") + level;
    }
}

QString KVFInstalledBuildLevelName()
{
    return KVFBuildLevelName(KVFInstalledBuildLevel());
}

// Must run before KVFSetProgramName() for "level=99" to reach the name. Of several arguments
// without that prefix, the last one is kept; an empty "level=" leaves the built-in levels in
// force.
bool KVFProcessStdArgs(int argc, char **argv)
{
    KVFSettings::SetApplicationFolderPath(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.left(6) == QLatin1String("level="))
            identity().levelOverride = arg.mid(6);
        else
            identity().passed = arg;
    }
    return true;
}

QString KVFGetPassed()
{
    return identity().passed;
}

void KVFSetIniName(const QString &name)
{
    identity().iniName = name;
}

QString KVFGetIniName()
{
    return identity().iniName;
}

// Folder "abc" with subfolder "x" gives "abc-x", a sibling folder and not a nested one. The
// subfolder is ignored when the base name is "doderevar".
void KVFSetDataFolder(const QString &folder, const QString &subFolder)
{
    Identity &id = identity();
    if (id.programNameBase != kDoderevar && !subFolder.isEmpty())
        id.dataFolder = folder + QLatin1Char('-') + subFolder;
    else
        id.dataFolder = folder;
    // Programs started from here inherit the folder.
    qputenv("KVFDATAFOLDER", id.dataFolder.toLatin1());
}

// The first read without a set folder stores the program name, level suffix included, so a later
// change of the name no longer moves the folder.
QString KVFGetDataFolder()
{
    Identity &id = identity();
    if (id.dataFolder.isEmpty()) {
        KVF_REQUIRE(!id.programName.isEmpty(), "program name set before the data folder is read");
        id.dataFolder = id.programName;
    }
    return id.dataFolder;
}

void KVFNoLogin()
{
    identity().loginEnabled = false;
}

bool KVFLoginEnabled()
{
    return identity().loginEnabled;
}

void KVFSetUseAllUsers2(bool useAllUsers)
{
    identity().useAllUsers = useAllUsers;
    identity().useAllUsersSet = true;
}

bool KVFGetUseAllUsers()
{
    KVF_REQUIRE(identity().useAllUsersSet, "use-all-users set before it is read");
    return identity().useAllUsers;
}

void KVFAddSchemaName(const QString &name)
{
    identity().schemaNames.append(name);
}

QStringList KVFGetSchemaNames()
{
    return identity().schemaNames;
}

void KVFSetMajorProject(const QString &project)
{
    identity().majorProject = project;
}

QString KVFGetMajorProject()
{
    return identity().majorProject;
}

void KVFSetProgramCaption(const QString &caption)
{
    identity().programCaption = caption;
    identity().originalProgramCaption = caption;
}

// Only the exact text "000" drops the suffix; level "1" still shows " - production".
QString KVFGetProgramCaption()
{
    if (KVFInstalledBuildLevel() == QLatin1String("000"))
        return identity().programCaption;
    return identity().programCaption + QStringLiteral(" - ") + KVFInstalledBuildLevelName();
}

QString KVFGetOriginalProgramCaption()
{
    return identity().originalProgramCaption;
}

// Level 50 turns "Sync" into "Sync (velmora-production)". The level is read now, so the program
// name must be set already.
void KVFSetServiceDescription(const QString &description)
{
    Identity &id = identity();
    id.serviceDescription = description;
    if (levelNumber(KVFInstalledBuildLevel()) != 0)
        id.serviceDescription += QStringLiteral(" (") + KVFInstalledBuildLevelName() + QLatin1Char(')');
    id.serviceDescriptionSet = true;
}

QString KVFGetServiceDescription()
{
    KVF_REQUIRE(identity().serviceDescriptionSet, "service description set before it is read");
    return identity().serviceDescription;
}

void KVFSetDatabaseSettingsRecord(const QString &record)
{
    identity().databaseSettingsRecord = record;
}

QString KVFGetDatabaseSettingsRecord()
{
    return identity().databaseSettingsRecord;
}

QString KVFGetBuild()
{
    return identity().build;
}

QString KVFGetRelease()
{
    return identity().release;
}

void KVFSetBuildAndRelease(const QString &build, const QString &release)
{
    identity().build = build;
    identity().release = release;
}

QObject *KVFGetMainObject1()
{
    return theKVFMainObject;
}

QObject *KVFGetMainObject2()
{
    return theKVFMainObject2;
}

// Gives null when no main object is set or when it is not a QMainWindow, as in a program without
// windows.
QMainWindow *_KVFGetMainWindow1()
{
    return qobject_cast<QMainWindow *>(theKVFMainObject);
}

QMainWindow *_KVFGetMainWindow2()
{
    return qobject_cast<QMainWindow *>(theKVFMainObject2);
}

void KVFEnableSecondaryTestWindow()
{
    identity().secondaryTestWindowEnabled = true;
}

bool KVFSecondaryTestWindowEnabled()
{
    return identity().secondaryTestWindowEnabled;
}

// Replaces the record only: the main object pointers, the two global flags and the KVFDATAFOLDER
// environment variable keep their values.
void KVFResetProgramIdentity()
{
    identity() = Identity();
}
