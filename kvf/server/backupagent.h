#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// Keeps rotating copies of the framework's database in hourly, daily and
// weekly slot folders; catches up a backup missed while the program was not
// running. Lives until the process ends.
class BackupAgent : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    BackupAgent();
    // The same on another clock (local date and time).
    explicit BackupAgent(Clock aClock);

    void CalculateNextBackupTime();

    QString theNextBackupTime;
    QString theBackupCycle;
    QString theBackupFolder;
    QTimer theInitTimer;
    QTimer theBackupTimer;

public slots:
    void OnInitTimer();
    void OnBackupTimer();

private:
    void _Init();
    void _Backup();
    QString _Now() const;
    QString _SlotFolder(const QString &aCycle, int aSlot) const;

    Clock theClock;
};
