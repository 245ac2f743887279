#pragma once

#include "nwquintaroentity.h"

#include <QSharedPointer>
#include <QString>

class NWProject;
using NWProjectSharedPtr = QSharedPointer<NWProject>;
using NWProjectWeakPtr = QWeakPointer<NWProject>;

// Base of everything stored in a project. It finds its project by walking up
// its parents (itself first) and answers the project's directory, name,
// identifier, loading and read-only state.
class NWProjectEntity : public NWQuintaroEntity
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit NWProjectEntity(QObject *parent = nullptr);

    virtual QString projectDirectory() const;
    virtual QString projectName() const;
    virtual QString projectUuid() const;
    virtual bool referencesGlobalMacros() const;
    virtual bool isReadOnly() const;
    virtual bool isProjectLoading() const;
    virtual void setupAfterProjectLoad();

    bool hasProject() const;

    // These need the project class and are defined beside it (app/model).
    NWProject *project() const;
    NWProject *projectPtr(bool warnIfNone) const;
    NWProjectSharedPtr openedProject() const;
    NWProjectSharedPtr openedProjectSharedPtr(bool warnIfNone) const;
    bool hasOpenedProject() const;

    // Whether the class is the project class or derives from it.
    static bool isProjectClass(const QMetaObject *metaObject);

protected:
    // The project found by the walk, as an entity; with `warnIfNone`, a
    // failed walk logs an error.
    NWProjectEntity *projectEntity(bool warnIfNone) const;
};
