/*
 * Maps each project's address to its own undo history and decides which history the shared
 * commands show. Managers are made on request, refresh the commands through queuesChanged while
 * their project is active, and are removed when the project closes or is destroyed. When the
 * application's projects change, open edits end and the commands are shown afresh for the active
 * project.
 */
#include "editoractionmanagercollection.h"

#include "applicationmanager.h"
#include "editoractionmanager.h"
#include "nwproject.h"

#include <QAbstractButton>
#include <QAction>
#include <QDebug>

EditorActionManagerCollection::EditorActionManagerCollection(QAction *undoAction, QAction *redoAction,
                                                             QObject *parent)
    : EditorActionManagerCollection(undoAction, redoAction, nullptr, nullptr, parent)
{
}

EditorActionManagerCollection::EditorActionManagerCollection(QAction *undoAction, QAction *redoAction,
                                                             QAbstractButton *undoButton,
                                                             QAbstractButton *redoButton, QObject *parent)
    : QObject(parent),
      m_undoAction(undoAction),
      m_redoAction(redoAction),
      m_undoButton(undoButton),
      m_redoButton(redoButton)
{
    ApplicationManager *application = ApplicationManager::get();
    connect(application, &ApplicationManager::projectsChanged, this,
            &EditorActionManagerCollection::onProjectsChanged);
    connect(application, &ApplicationManager::projectClosed, this, &EditorActionManagerCollection::onProjectClosed);
    // No history exists yet, so the commands start disabled.
    for (QAction *action : {undoAction, redoAction}) {
        if (action)
            action->setEnabled(false);
    }
    for (QAbstractButton *button : {undoButton, redoButton}) {
        if (button)
            button->setEnabled(false);
    }
}

EditorActionManagerCollection::~EditorActionManagerCollection() = default;

EditorActionManager *EditorActionManagerCollection::managerForProject(NWProject *project)
{
    if (!project) {
        qWarning() << "Tried to get EditorActionManager instance for null project";
        return nullptr;
    }
    if (EditorActionManager *manager = m_managers.value(project))
        return manager;
    // The collection is the parent, so managers still in the map are deleted along with it.
    auto *manager = new EditorActionManager(project, m_undoAction, m_redoAction, m_undoButton, m_redoButton, this);
    m_managers.insert(project, manager);
    // A change in a project that isn't active must not relabel the shared commands; they catch up
    // in onProjectsChanged once it becomes active.
    connect(manager, &EditorActionManager::queuesChanged, this, [this, project, manager] {
        if (isActiveProject(project))
            manager->updateUndoRedoActions();
    });
    // A project that goes without being closed takes its history with it, so
    // that a later project at the same address never finds it.
    connect(project, &QObject::destroyed, manager, [this, project] { removeManager(project); });
    return manager;
}

EditorActionManager *EditorActionManagerCollection::existingManagerForProject(NWProject *project) const
{
    return m_managers.value(project);
}

bool EditorActionManagerCollection::hasUnsavedChanges() const
{
    for (const EditorActionManager *manager : m_managers) {
        if (manager->hasUnsavedChanges())
            return true;
    }
    return false;
}

bool EditorActionManagerCollection::hasUnsavedChangesForProject(NWProject *project) const
{
    // Looks the manager up without creating one: a project without a history has no unsaved
    // changes here.
    const EditorActionManager *manager = m_managers.value(project);
    return manager && manager->hasUnsavedChanges();
}

void EditorActionManagerCollection::onProjectsChanged()
{
    // Ends the edits in every project, so that typing after a switch starts a new step.
    for (EditorActionManager *manager : qAsConst(m_managers))
        manager->closeOpenEndedActionIfOpen();
    const NWProjectSharedPtr active = ApplicationManager::get()->activeProject();
    // With no active project the key is null. managerForProject never stores a null key, so the
    // lookup finds nothing and the commands are disabled.
    if (EditorActionManager *manager = m_managers.value(active.data())) {
        manager->updateUndoRedoActions();
    } else {
        // A project without history has nothing to undo: the commands must
        // not keep naming the previous project's steps.
        EditorActionManager::showUndoRedoCommands({m_undoAction, m_redoAction, m_undoButton, m_redoButton},
                                                  false, QString(), false, QString());
    }
}

void EditorActionManagerCollection::onProjectClosed(NWProjectWeakPtr project)
{
    // The strong reference keeps the project alive during the removal. If it is already gone, its
    // destroyed signal has removed the manager.
    const NWProjectSharedPtr strong = project.toStrongRef();
    if (strong)
        removeManager(strong.data());
}

void EditorActionManagerCollection::removeManager(NWProject *project)
{
    // take returns null for a project that has no manager, and deleting null does nothing, so
    // closing a project that was never edited is harmless.
    delete m_managers.take(project);
}

bool EditorActionManagerCollection::isActiveProject(const NWProject *project) const
{
    return ApplicationManager::get()->activeProject().data() == project;
}
