#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

// A settings file that QSettings reads (the INI form of IniFormat, which is
// also NativeFormat here), changed one key at a time. A change takes effect
// on the file's values and writes the whole text again through KVFSaveFile:
// one that cannot be written leaves the file as it was and says why. Writers
// in other processes, QSettings among them, are kept apart by the lock file
// beside it.
//
// The values of a file are read once and kept while the file stays the same
// (the same file, size, modification and change times); a change keeps what
// it wrote. A writer that replaces the file, or rewrites it with a new time,
// is seen at the next read.
//
// Only regular files are read: a pipe, a device or a folder is an error of
// its own, found without waiting on it.
//
// The file comes out as QSettings writes a new one: the sections in the order
// of their names, without the comments that QSettings drops too.
class KVFSettingsFile
{
public:
    KVFSettingsFile() = delete;

    using Values = QMap<QString, QVariant>;
    // What a program reads a file's text with, instead of QSettings; false
    // when it cannot.
    using Reader = bool (*)(const QByteArray &aText, Values &aValues);

    // The error of a file that is no regular file (a pipe, a device, a
    // folder): it is neither read nor written over.
    static constexpr int NotARegularFile = -1;
    // The error of a change that found the file's lock held by another
    // writer for all the time that it waits (10 s): the file is left as it
    // was.
    static constexpr int LockedByAnotherWriter = -2;

    // The error number of a change, or one of the errors above; 0 when the
    // file holds it. Keys are QSettings' own ("group/key").
    static int SetValue(const QString &aPath, const QString &aKey, const QVariant &aValue);
    // Removes the key and every key below it; an empty key removes them all.
    static int Remove(const QString &aPath, const QString &aKey);
    // The file's values (none for a file that is not there); the error number
    // when it cannot be read, 0 otherwise.
    static int Read(const QString &aPath, Values &aValues);

    // Reads every file from now on; none (the start) reads through QSettings.
    static void SetReader(Reader aReader);

    // The text of an error of these operations on the file: the system's
    // text of an error number, what the path leads to when it is no regular
    // file, or that another writer kept it locked.
    static QString ErrorText(const QString &aPath, int anError);
};
