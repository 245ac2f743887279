/*
 * Answers project questions for any entity by finding the project among its ancestors.
 * projectEntity() does the walk, and the virtual queries pass the question to the entity it
 * returns, or give an empty or false answer when there is none.
 */
#include "nwprojectentity.h"

#include "nwmetatyperegistrar.h"

#include <QDebug>

template class NWMetaTypeObjectRegistrar<NWProjectEntity>;

NWProjectEntity::NWProjectEntity(QObject *parent)
    : NWQuintaroEntity(parent)
{
}

// Compares class names up the inheritance chain, as NWProject is only forward declared here. A
// null meta-object gives false.
bool NWProjectEntity::isProjectClass(const QMetaObject *metaObject)
{
    for (const QMetaObject *current = metaObject; current; current = current->superClass()) {
        if (qstrcmp(current->className(), "NWProject") == 0)
            return true;
    }
    return false;
}

NWProjectEntity *NWProjectEntity::projectEntity(bool warnIfNone) const
{
    // The walk starts at this entity, so a project finds itself. A query that the project class
    // did not override would therefore call itself without end.
    for (QObject *current = const_cast<NWProjectEntity *>(this); current; current = current->parent()) {
        if (isProjectClass(current->metaObject())) {
            if (NWProjectEntity *project = qobject_cast<NWProjectEntity *>(current))
                return project;
        }
    }
    if (warnIfNone)
        qWarning() << "Error: failed to get project for entity:" << this;
    return nullptr;
}

bool NWProjectEntity::hasProject() const
{
    return projectEntity(false) != nullptr;
}

// The project class overrides every query that these forward to, so a
// project answers for itself.
QString NWProjectEntity::projectDirectory() const
{
    const NWProjectEntity *project = projectEntity(true);
    return project ? project->projectDirectory() : QString();
}

QString NWProjectEntity::projectName() const
{
    const NWProjectEntity *project = projectEntity(true);
    return project ? project->projectName() : QString();
}

QString NWProjectEntity::projectUuid() const
{
    const NWProjectEntity *project = projectEntity(true);
    // Read by property name, which needs no definition of the project class.
    return project ? project->property("uuid").toString() : QString();
}

bool NWProjectEntity::referencesGlobalMacros() const
{
    return false;
}

bool NWProjectEntity::isReadOnly() const
{
    const NWProjectEntity *project = projectEntity(false);
    return project ? project->isReadOnly() : false;
}

bool NWProjectEntity::isProjectLoading() const
{
    const NWProjectEntity *project = projectEntity(true);
    return project ? project->isProjectLoading() : false;
}

void NWProjectEntity::setupAfterProjectLoad()
{
}
