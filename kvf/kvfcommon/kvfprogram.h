#pragma once

#include <QString>
#include <QStringList>

class QMainWindow;
class QObject;

// Process-wide identity of a framework program. Set on the primary thread
// before the framework starts and only read afterwards.

void KVFSetProgramName(const QString &name);
QString _KVFGetProgramName();
QString _KVFGetProgramNameBase();
QString KVFInstalledBuildLevel();
QString KVFBuildLevelName(const QString &level);
QString KVFInstalledBuildLevelName();
bool KVFProcessStdArgs(int argc, char **argv);
QString KVFGetPassed();

void KVFSetIniName(const QString &name);
QString KVFGetIniName();
void KVFSetDataFolder(const QString &folder, const QString &subFolder);
QString KVFGetDataFolder();
// Switches the framework's login step off for this program.
void KVFNoLogin();
bool KVFLoginEnabled();
void KVFSetUseAllUsers2(bool useAllUsers);
bool KVFGetUseAllUsers();
void KVFAddSchemaName(const QString &name);
QStringList KVFGetSchemaNames();
void KVFSetMajorProject(const QString &project);
QString KVFGetMajorProject();

void KVFSetProgramCaption(const QString &caption);
QString KVFGetProgramCaption();
QString KVFGetOriginalProgramCaption();
void KVFSetServiceDescription(const QString &description);
QString KVFGetServiceDescription();
void KVFSetDatabaseSettingsRecord(const QString &record);
QString KVFGetDatabaseSettingsRecord();

QString KVFGetBuild();
QString KVFGetRelease();
void KVFSetBuildAndRelease(const QString &build, const QString &release);

QObject *KVFGetMainObject1();
QObject *KVFGetMainObject2();
QMainWindow *_KVFGetMainWindow1();
QMainWindow *_KVFGetMainWindow2();
void KVFEnableSecondaryTestWindow();
bool KVFSecondaryTestWindowEnabled();

// Returns every identity value to its initial state.
void KVFResetProgramIdentity();

extern QObject *theKVFMainObject;
extern QObject *theKVFMainObject2;
extern bool kvfHasGui;
// Set while the program listens as a server; errors are then logged as made.
extern bool gIsServer;
