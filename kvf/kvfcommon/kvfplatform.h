#pragma once

#include <QByteArray>
#include <QString>

class QPixmap;

// The framework's platform layer on Linux.

// Replaces every %NAME% with the value of the environment variable NAME,
// then any remaining %TEMP% or %temp% with "/tmp".
QString KVFExpandEnvironmentStrings(const QString &text);

// The machine identity: the machine id when the program asks for the
// extended key, else (or when there is none) the host name.
QString GetComputerKeyV2();
// Writes the machine id formatted 8-4-4-4-12 in upper case, NUL-terminated,
// into at most size bytes; writes the empty text when there is none.
void get_platform_uuid(char *buffer, int size);
QString KVFGetPlatformUuid();

QString KVFGetUserName();
QString KVFGetUserSamCompatibleName();

// True when a process listed by "ps -ax" has the given pid and "yorx" in its line.
bool IsYORXRunningWithPID(int pid);
// The same test on a listing already read.
bool KVFPsListingHasYorx(const QByteArray &listing, int pid);

QString KVFAppendPath(const QString &folder, const QString &name);
// The folder of the program's own data below the data root.
QString KVFGetDataPath();

// Functions that only other platforms provide.
bool IsWindows64Bit();
bool KVFIsXPRunning();
QPixmap KVFAssociatedIconAsPixmap(const QString &file);
QString GetMyDocuments();
void OpenFolderInExplorer(const QString &folder);
void OpenFileInExplorer(const QString &file);
bool KVFIPCArgs(const QString &name, int argc, char **argv);
bool RunCommand(const QString &command, bool &ok);
