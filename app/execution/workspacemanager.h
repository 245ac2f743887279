#pragma once

#include "platform.h"

#include <QObject>
#include <QSharedPointer>

// The platform's notifications about other applications as two signals,
// registered with the system once for the whole process. Main thread.
class WorkspaceManager : public QObject
{
    Q_OBJECT
public:
    static WorkspaceManager *get();
    ~WorkspaceManager() override;

    // The bundle identifier of an application given by name or by path
    // (a text holding a directory separator); empty when not found.
    static QString appIdentifierForAppNameOrPath(const QString &nameOrPath);

signals:
    void frontAppChanged(QString appId, bool active);
    void runningAppChanged(QString appId, bool running);

private:
    WorkspaceManager();

    QSharedPointer<FrontAppChangedCallbackData> frontToken;
    QSharedPointer<AppRunningChangedCallbackData> runningToken;
};
