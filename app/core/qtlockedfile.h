#pragma once

#include <QFile>

namespace QtLP_Private {

// A file with an advisory lock over its whole length. The lock belongs to
// this open file, so two objects in one process exclude each other as two
// processes do; the system drops it when the process ends.
class QtLockedFile : public QFile
{
public:
    enum LockMode { NoLock = 0, ReadLock = 1, WriteLock = 2 };

    QtLockedFile();
    explicit QtLockedFile(const QString &name);
    ~QtLockedFile() override;

    // Refuses truncation; otherwise opens as a plain file.
    bool open(OpenMode mode) override;
    using QFile::open;

    bool lock(LockMode mode, bool block);
    bool unlock();
    bool isLocked() const { return m_lockMode != NoLock; }
    LockMode lockMode() const { return m_lockMode; }

private:
    LockMode m_lockMode = NoLock;
};

} // namespace QtLP_Private
