#pragma once

#include "nwprojectentity.h"

#include <QMap>
#include <QObject>
#include <QPointer>

class EditorActionManager;
class QAbstractButton;
class QAction;

// One editor window's undo histories: an EditorActionManager per open
// project, made on first request and deleted when the project closes. All
// managers share the window's Undo and Redo commands; only the active
// project's manager updates them.
class EditorActionManagerCollection : public QObject
{
    Q_OBJECT
public:
    EditorActionManagerCollection(QAction *undoAction, QAction *redoAction, QObject *parent);
    EditorActionManagerCollection(QAction *undoAction, QAction *redoAction, QAbstractButton *undoButton,
                                  QAbstractButton *redoButton, QObject *parent);
    ~EditorActionManagerCollection() override;

    // The project's manager, created on first request; null (logged) for a
    // null project.
    EditorActionManager *managerForProject(NWProject *project);
    // The project's manager when it has one, else null.
    EditorActionManager *existingManagerForProject(NWProject *project) const;
    bool hasUnsavedChanges() const;
    bool hasUnsavedChangesForProject(NWProject *project) const;

public slots:
    void onProjectsChanged();
    void onProjectClosed(NWProjectWeakPtr project);

private:
    void removeManager(NWProject *project);
    bool isActiveProject(const NWProject *project) const;

    QPointer<QAction> m_undoAction;
    QPointer<QAction> m_redoAction;
    QPointer<QAbstractButton> m_undoButton;
    QPointer<QAbstractButton> m_redoButton;
    QMap<NWProject *, EditorActionManager *> m_managers;
};
