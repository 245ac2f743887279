#include "nwproject.h"

#include "applicationmanager.h"
#include "nwmetatyperegistrar.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

template class NWMetaTypeObjectRegistrar<NWProject>;

NWProject::NWProject(QObject *parent)
    : NWProjectEntity(parent)
{
    initialize();
}

NWProject::NWProject(const QString &inPath, QObject *parent)
    : NWProjectEntity(parent)
    , filePath(inPath)
{
    initialize();
}

void NWProject::initialize()
{
    error = NoError;
    projectLoading = false;
    unsavedChanges = false;
    upgraded = false;
    setUuid(QUuid::createUuid().toString());
    setProjectVersion(currentProjectVersion);
    newProject = true;
}

QString NWProject::name() const
{
    return QFileInfo(filePath).completeBaseName();
}

bool NWProject::isProjectPathBuiltIn(const QString &path)
{
    return path.startsWith(QLatin1Char(':'));
}

bool NWProject::isBuiltInProject() const
{
    return isProjectPathBuiltIn(filePath);
}

QString NWProject::projectDirectory() const
{
    const QFileInfo info(filePath);
    if (info.isDir())
        return info.canonicalFilePath();
    return QFileInfo(info.absolutePath()).canonicalFilePath();
}

// A project's own name is the one its content answers.
QString NWProject::projectName() const
{
    return name();
}

bool NWProject::isReadOnly() const
{
    return isBuiltInProject();
}

bool NWProject::isProjectLoading() const
{
    return projectLoading;
}

void NWProject::setInfo(const QString &value)
{
    nwSetPropertyAndNotify(this, m_info, value, &NWProject::infoChanged, &NWProject::infoChangedToValue);
}

void NWProject::setShowInfoAtLoad(bool value)
{
    nwSetPropertyAndNotify(this, m_showInfoAtLoad, value, &NWProject::showInfoAtLoadChanged,
                           &NWProject::showInfoAtLoadChangedToValue);
}

void NWProject::setUuid(const QString &value)
{
    nwSetPropertyAndNotify(this, m_uuid, value, &NWProject::uuidChanged, &NWProject::uuidChangedToValue);
}

void NWProject::setProjectVersion(int value)
{
    nwSetPropertyAndNotify(this, m_projectVersion, value, &NWProject::projectVersionChanged,
                           &NWProject::projectVersionChangedToValue);
}

// NWProjectEntity's look-ups that need the project class.

NWProject *NWProjectEntity::project() const
{
    return qobject_cast<NWProject *>(projectEntity(false));
}

NWProject *NWProjectEntity::projectPtr(bool warnIfNone) const
{
    return qobject_cast<NWProject *>(projectEntity(warnIfNone));
}

NWProjectSharedPtr NWProjectEntity::openedProjectSharedPtr(bool warnIfNone) const
{
    NWProject *found = projectPtr(warnIfNone);
    if (!found)
        return NWProjectSharedPtr();
    return ApplicationManager::get()->projectSharedPointerForAddress(found);
}

NWProjectSharedPtr NWProjectEntity::openedProject() const
{
    return openedProjectSharedPtr(true);
}

bool NWProjectEntity::hasOpenedProject() const
{
    NWProject *found = project();
    return found && !ApplicationManager::get()->projectSharedPointerForAddress(found).isNull();
}
