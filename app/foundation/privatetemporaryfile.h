#pragma once

#include "nwdataerror.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QTemporaryDir>

// The system's temporary folder: TMPDIR when it names an existing folder by
// an absolute path, else "/tmp". Unlike QDir::tempPath(), never a folder that
// is not there nor one found from the current folder.
QString systemTemporaryFolder();

// A file in a temporary folder that only this user can enter, removed with
// the object. Stores that need a file name work on it; nothing reopens a
// shared temporary file by name.
class PrivateTemporaryFile
{
public:
    PrivateTemporaryFile();
    ~PrivateTemporaryFile();
    PrivateTemporaryFile(const PrivateTemporaryFile &) = delete;
    PrivateTemporaryFile &operator=(const PrivateTemporaryFile &) = delete;

    bool isValid() const { return folder.isValid(); }
    QString path() const { return filePath; }

    QFileDevice::FileError write(const QByteArray &contents) const;
    NWDataError read(QByteArray &contents) const;

private:
    QTemporaryDir folder;
    QString filePath;
};

// For an end of the process that does not wait for the threads that still
// work on such files: removes the folders of those that exist.
void removeExistingPrivateTemporaryFiles();

// At a start: removes what processes of this user that have ended (killed
// while they read, say) left in their temporary folders. Only folders of
// this user named for a process that no longer runs go, and in them only
// files of this user; links are not followed.
void removePrivateTemporaryFilesOfEndedProcesses();
