/*
 * Remembers another project by several independent marks, so that it can still be recognised after
 * being moved, renamed or copied. setFromProject records the marks through the setters, and
 * matchingProjectInList later weighs them against a list of projects. A project is returned only
 * when a mark, or two marks together, leave exactly one; otherwise the result is null and the
 * partial matches go back to the caller as candidates. The search does not change the stored
 * marks, so a choice among the candidates is remembered only after another setFromProject.
 */
#include "nwprojectidentifier.h"

#include "nwmetatyperegistrar.h"
#include "nwproject.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

template class NWMetaTypeObjectRegistrar<NWProjectIdentifier>;

NWProjectIdentifier::NWProjectIdentifier(QObject *parent)
    : NWProjectEntity(parent)
{
}

void NWProjectIdentifier::setUuid(const QString &value)
{
    nwSetPropertyAndNotify(this, m_uuid, value, &NWProjectIdentifier::uuidChanged,
                           &NWProjectIdentifier::uuidChangedToValue);
}

void NWProjectIdentifier::setRelativePath(const QString &value)
{
    nwSetPropertyAndNotify(this, m_relativePath, value, &NWProjectIdentifier::relativePathChanged,
                           &NWProjectIdentifier::relativePathChangedToValue);
}

void NWProjectIdentifier::setFullPath(const QString &value)
{
    nwSetPropertyAndNotify(this, m_fullPath, value, &NWProjectIdentifier::fullPathChanged,
                           &NWProjectIdentifier::fullPathChangedToValue);
}

// Drops only the last suffix, in line with NWProject::name, with which the search compares it:
// "desk.v2.qnproj" gives "desk.v2".
QString NWProjectIdentifier::projectName() const
{
    return QFileInfo(m_fullPath).completeBaseName();
}

// A null project changes nothing. Without a base project the relative path keeps its earlier
// value.
void NWProjectIdentifier::setFromProject(const QSharedPointer<NWProject> &project,
                                         const QSharedPointer<NWProject> &baseProject)
{
    if (!project)
        return;
    setFullPath(project->path());
    setUuid(project->uuid());
    // For a base at /a/Main/main.qnproj and a project at /a/Side/side.qnproj this stores
    // "../Side/side.qnproj".
    if (baseProject)
        setRelativePath(QFileInfo(baseProject->path()).absoluteDir().relativeFilePath(project->path()));
}

using ProjectList = QList<QSharedPointer<NWProject>>;

// Null entries are skipped and repeated ones taken once, so a result of size one means one
// distinct project.
static ProjectList projectsWhere(const ProjectList &projects, const std::function<bool(const NWProject &)> &test)
{
    ProjectList result;
    for (const QSharedPointer<NWProject> &project : projects) {
        if (project && test(*project) && !result.contains(project))
            result.append(project);
    }
    return result;
}

static ProjectList intersection(const ProjectList &a, const ProjectList &b)
{
    ProjectList result;
    for (const QSharedPointer<NWProject> &project : a) {
        if (b.contains(project))
            result.append(project);
    }
    return result;
}

// Tries the full path, then the UUID, and uses the weaker marks alone only if no UUID matches. Two
// open copies with the same UUID are told apart by relative path, then by name. On success
// candidates is empty.
QSharedPointer<NWProject> NWProjectIdentifier::matchingProjectInList(const ProjectList &projects,
                                                                     const QString &baseDirectory,
                                                                     ProjectList &candidates) const
{
    candidates.clear();
    const ProjectList byPath = projectsWhere(projects, [this](const NWProject &p) { return p.path() == m_fullPath; });
    if (byPath.size() == 1)
        return byPath.first();
    const ProjectList byUuid = projectsWhere(projects, [this](const NWProject &p) { return p.uuid() == m_uuid; });
    if (byUuid.size() == 1)
        return byUuid.first();
    ProjectList byRelativePath;
    if (!baseDirectory.isEmpty()) {
        const QString resolved = QDir::cleanPath(QDir(baseDirectory).filePath(m_relativePath));
        byRelativePath = projectsWhere(projects, [&resolved](const NWProject &p) { return p.path() == resolved; });
    }
    // A UUID match outweighs another project that merely lies at the expected place, so the
    // relative path decides alone only without one.
    if (byUuid.isEmpty() && byRelativePath.size() == 1)
        return byRelativePath.first();
    const ProjectList uuidAndRelative = intersection(byUuid, byRelativePath);
    if (uuidAndRelative.size() == 1)
        return uuidAndRelative.first();
    const QString name = projectName();
    const ProjectList byName = projectsWhere(projects, [&name](const NWProject &p) { return p.name() == name; });
    if (byUuid.isEmpty() && byName.size() == 1)
        return byName.first();
    const ProjectList nameAndUuid = intersection(byName, byUuid);
    if (nameAndUuid.size() == 1)
        return nameAndUuid.first();
    // Candidates are ordered by strength of the mark, each project once. The list stays empty if
    // nothing matched.
    for (const ProjectList *set : std::initializer_list<const ProjectList *>{&byUuid, &byRelativePath, &byName}) {
        for (const QSharedPointer<NWProject> &project : *set) {
            if (!candidates.contains(project))
                candidates.append(project);
        }
    }
    return QSharedPointer<NWProject>();
}
