#pragma once

#include <QFile>
#include <QString>

class QTemporaryDir;

// A scratch file in the process's own temporary folder, named by a counter
// (1.tmp, 2.tmp, ...) and removed when the object is destroyed. The folder is
// made on first use, after folders that earlier runs of the program left
// behind have been cleared.
class KVFTempFile : public QFile
{
public:
    KVFTempFile();
    ~KVFTempFile() override;

    bool open(OpenMode mode) override;

    // Removes the process's temporary folder; the next file makes a new one.
    static void housekeep();
    // Removes this user's folders of earlier runs of this program that no
    // running instance holds.
    static void HousekeepOld();
    static bool IsFirstRunningInstance();
    // Removes salvage files older than the configured number of days.
    static void HousekeepSalvage();

    static QTemporaryDir *theTempFolder;
    static int theNextFileNumber;

private:
    QString theFileName;
};
