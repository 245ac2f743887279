#pragma once

#include <QString>
#include <QVariant>

// A settings file that QSettings reads (the INI form of IniFormat, which is
// also NativeFormat here), changed one key at a time. A change reads the file
// through QSettings, takes effect in memory and writes the whole text again
// through KVFSaveFile: one that cannot be written leaves the file as it was
// and says why. Writers in other processes, QSettings among them, are kept
// apart by the lock file beside it.
//
// The file comes out as QSettings writes a new one: the sections in the order
// of their names, without the comments that QSettings drops too.
class KVFSettingsFile
{
public:
    KVFSettingsFile() = delete;

    // The error number of a change; 0 when the file holds it. Keys are
    // QSettings' own ("group/key").
    static int SetValue(const QString &aPath, const QString &aKey, const QVariant &aValue);
    // Removes the key and every key below it; an empty key removes them all.
    static int Remove(const QString &aPath, const QString &aKey);
};
