#pragma once

#include <QByteArray>
#include <QString>

// A file replaced in one piece. The bytes go to a new file beside it, which
// takes the file's place only once every byte has been written and synced;
// until then, and whenever anything fails, the old file stays as it was and
// the new one is removed. The save is done once the folder that names the
// new file is synced too: a failure of that last sync is a failure of the
// save, although the new file has then taken the old one's place. Failures
// keep the system's error number, so that callers can tell a full disk from
// a read-only file system or a missing folder. A link is written through to
// the file it names; a file that is replaced keeps its permissions.
//
// The new file's name tells it for one of a save of this very file (the
// target's name, a dot, six letters, a dash, sixteen digits checked against
// the target's whole name and the letters, and ".kvfsave"), and its writer
// holds it locked. Each save removes those that saves of the same file left
// when they died: files of this user, under no other name, that no writer
// holds. A folder that may be written but not read
// is saved into all the same, without the sync of its names.
//
// Writing past the file-size limit (RLIMIT_FSIZE) fails with EFBIG rather
// than ending the process (see KVFFileSizeSignalBlock).
//
// Used by the program as well as the framework, so it depends on Qt Core
// and the system only.
class KVFSaveFile
{
public:
    explicit KVFSaveFile(const QString &aPath);
    // Drops a write that was not committed.
    ~KVFSaveFile();
    KVFSaveFile(const KVFSaveFile &) = delete;
    KVFSaveFile &operator=(const KVFSaveFile &) = delete;

    // Creates the new file beside the one named.
    bool Open();
    bool Write(const char *aData, qint64 aSize);
    bool Write(const QByteArray &aBytes) { return Write(aBytes.constData(), aBytes.size()); }
    // Syncs the new file and puts it in the old one's place; false (and the
    // old file untouched) when this or anything before failed.
    bool Commit();
    // Removes the new file.
    void Cancel();

    // Whether the new file has taken the old one's place: also when the
    // commit failed after that, in the sync of the folder.
    bool Written() const { return theWritten; }

    // The error number of the first failure; 0 while nothing failed.
    int Error() const { return theError; }
    QString ErrorString() const;

    // The whole of a file in one piece: the error number, 0 on success;
    // `aWritten` as Written() tells.
    static int WriteWholeFile(const QString &aPath, const QByteArray &aBytes, bool *aWritten = nullptr);
    // Removes what saves of the file left behind when they died, as a save
    // does first; for files that are read long before they are written.
    static void RemoveLeftBehind(const QString &aPath);
    // The system's text of an error number.
    static QString ErrorText(int anError);

private:
    bool Fail(int anError);
    // Locks the new file; false when another save took it for a leftover.
    bool holdTemporary() const;

    QString thePath;
    QByteArray theTarget;
    QByteArray theTemporary;
    int theDescriptor = -1;
    int theError = 0;
    bool theWritten = false;
};

// Writing past the file-size limit raises SIGXFSZ, whose default action ends
// the process. While the signal has that action, an object of this class
// blocks it in its thread, so that such writes fail with EFBIG, and takes the
// signals that they raised before it unblocks it again. Other threads,
// programs started meanwhile, and a handler or an ignore that the program
// set are left alone.
class KVFFileSizeSignalBlock
{
public:
    KVFFileSizeSignalBlock();
    ~KVFFileSizeSignalBlock();
    KVFFileSizeSignalBlock(const KVFFileSizeSignalBlock &) = delete;
    KVFFileSizeSignalBlock &operator=(const KVFFileSizeSignalBlock &) = delete;

private:
    bool theBlocked = false;
};
