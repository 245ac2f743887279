/*
 * Turns the platform's callbacks about front and running applications into Qt signals. The single
 * object is created by the first get(), registers both callbacks in its constructor and keeps the
 * tokens with which its destructor unregisters them.
 */
#include "workspacemanager.h"

#include "mainthreadobject.h"

#include <QCoreApplication>
#include <QDir>

WorkspaceManager *WorkspaceManager::get()
{
    static WorkspaceManager *manager = movedToMainThread(new WorkspaceManager);
    return manager;
}

WorkspaceManager::WorkspaceManager()
{
    frontToken = registerForFrontAppChangedNotifications(
        [this](const QString &appId, bool active) { emit frontAppChanged(appId, active); });
    runningToken = registerForAppRunningNotifications(
        [this](const QString &appId, bool running) { emit runningAppChanged(appId, running); });
}

WorkspaceManager::~WorkspaceManager()
{
    unregisterForFrontAppChangedNotifications(frontToken);
    unregisterForAppRunningNotifications(runningToken);
}

QString WorkspaceManager::appIdentifierForAppNameOrPath(const QString &nameOrPath)
{
    if (nameOrPath.isEmpty())
        return QString();
    // "Notes" is looked up by name, "/Applications/Notes.app" by path.
    if (!nameOrPath.contains(QDir::separator()))
        return applicationIdentifierForAppName(nameOrPath);
    return applicationIdentifierForPath(nameOrPath);
}
