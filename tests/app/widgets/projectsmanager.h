#pragma once

#include "applicationmanager.h"
#include "nwproject.h"

#include <QTemporaryDir>

// An application manager for the toolkit's tests: projects opened in a
// temporary folder, the active one switched and closed with the core's
// signals in the core's order, and the unsaved-state signals counted.
class ProjectsManager : public ApplicationManager
{
public:
    ProjectsManager() { ApplicationManager::install(this); }
    ~ProjectsManager() override
    {
        ApplicationManager::install(nullptr);
        for (const NWProjectSharedPtr &project : openProjects())
            removeOpenProject(project.data());
    }

    void signalUnsavedChangesStateChanged() override { ++unsavedSignals; }

    // A new project named `name`, open and active.
    NWProjectSharedPtr open(const QString &name)
    {
        return openAt(folder.filePath(name + QStringLiteral(".qnproj")));
    }

    // A new project at `path` (a resource path makes it a built-in, read-only
    // one), open and active.
    NWProjectSharedPtr openAt(const QString &path)
    {
        auto project = NWProjectSharedPtr::create(path);
        addOpenProject(project);
        activate(project);
        return project;
    }

    void activate(const NWProjectSharedPtr &project)
    {
        emit activeProjectAboutToChange();
        setActiveProjectPointer(project);
        emit activeProjectChanged();
        emit projectsChanged();
    }

    // Removed from the open projects, the first remaining one made active,
    // then projectClosed while the project still exists.
    void close(const NWProjectSharedPtr &project)
    {
        removeOpenProject(project.data());
        const QList<NWProjectSharedPtr> remaining = openProjects();
        activate(remaining.isEmpty() ? NWProjectSharedPtr() : remaining.constFirst());
        emit projectClosed(project.toWeakRef());
    }

    int unsavedSignals = 0;
    QTemporaryDir folder;
};
