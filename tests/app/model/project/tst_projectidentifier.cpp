/*
 * Checks how an identifier, made of a full path, a relative path and a uuid, finds its project in
 * a list, and how it is filled from a project. The match yields one project or null; where several
 * could be meant, null comes with a list of candidates for the caller. An equal full path goes
 * before the uuid, and a file name can decide between projects that share one. The projects exist
 * in memory only, each with a chosen path and uuid.
 */
#include "projectfixture.h"

#include "nwprojectidentifier.h"

#include <QSignalSpy>

using ProjectList = QList<QSharedPointer<NWProject>>;

// Nothing is read from disk, so the path need not exist. The given uuid replaces the one a new
// project makes for itself.
static QSharedPointer<NWProject> openProject(const QString &path, const QString &uuid)
{
    auto project = QSharedPointer<NWProject>::create(path);
    project->setUuid(uuid);
    return project;
}

TEST(ProjectIdentifier, MatchingRules)
{
    const QString base = QStringLiteral("/w/base");
    NWProjectIdentifier id;
    id.setFullPath(QStringLiteral("/w/base/Sub/Studio.qnproj"));
    id.setRelativePath(QStringLiteral("Sub/Studio.qnproj"));
    id.setUuid(QStringLiteral("U"));

    const auto atFullPath = openProject(QStringLiteral("/w/base/Sub/Studio.qnproj"), QStringLiteral("U"));
    const auto sameUuid = openProject(QStringLiteral("/x/Copy.qnproj"), QStringLiteral("U"));
    const auto otherUuid = openProject(QStringLiteral("/x/Else.qnproj"), QStringLiteral("V"));
    const auto namedLikeIt = openProject(QStringLiteral("/y/Studio.qnproj"), QStringLiteral("W"));
    const auto namedLikeItToo = openProject(QStringLiteral("/z/Studio.qnproj"), QStringLiteral("X"));
    // Shares both the uuid and the file name with the identifier, but lies in another folder, so
    // the full path does not match.
    const auto sameUuidSameName = openProject(QStringLiteral("/q/Studio.qnproj"), QStringLiteral("U"));

    struct Case
    {
        const char *name;
        ProjectList projects;
        QString baseDirectory;
        QSharedPointer<NWProject> expected;
        int candidates;
    };
    // In the fourth case both projects hold U, so the uuid alone leaves two; only /q/Studio.qnproj
    // also has the file name of the identifier and is taken. In the last two cases no project
    // holds U and two are called Studio, so none is chosen and both become candidates.
    const Case cases[] = {
        {"empty list", {}, base, {}, 0},
        {"full path wins over a shared uuid", {sameUuid, atFullPath}, base, atFullPath, 0},
        {"unique uuid", {otherUuid, sameUuid}, base, sameUuid, 0},
        {"name singles out one of the uuid holders", {sameUuid, sameUuidSameName}, base, sameUuidSameName, 0},
        {"no base directory: relative path matches nothing", {namedLikeIt, namedLikeItToo}, QString(), {}, 2},
        {"two of the name and no uuid", {namedLikeIt, namedLikeItToo}, base, {}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with a leftover entry: a case that expects 0 shows that the list is cleared, and
        // one that expects 2 that it is not merely appended to.
        ProjectList candidates{otherUuid};
        const QSharedPointer<NWProject> found = id.matchingProjectInList(c.projects, c.baseDirectory, candidates);
        EXPECT_EQ(found, c.expected);
        EXPECT_EQ(candidates.size(), c.candidates);
    }
}

TEST(ProjectIdentifier, RelativePathWhenNoProjectHasTheUuid)
{
    NWProjectIdentifier id;
    id.setFullPath(QStringLiteral("/old/Studio.qnproj"));
    // Joined to /w/base and cleaned of the detour, this is /w/base/Sub/Studio.qnproj, the place of
    // the recreated project, whose uuid V2 differs from U.
    id.setRelativePath(QStringLiteral("Sub/../Sub/Studio.qnproj"));
    id.setUuid(QStringLiteral("U"));
    const auto recreated = openProject(QStringLiteral("/w/base/Sub/Studio.qnproj"), QStringLiteral("V2"));
    const auto other = openProject(QStringLiteral("/x/Other.qnproj"), QStringLiteral("V"));
    ProjectList candidates;
    EXPECT_EQ(id.matchingProjectInList({other, recreated}, QStringLiteral("/w/base"), candidates), recreated);
}

TEST(ProjectIdentifier, UuidHoldersNeitherAtPathNorNamedAreCandidates)
{
    NWProjectIdentifier id;
    id.setFullPath(QStringLiteral("/a/Studio.qnproj"));
    id.setUuid(QStringLiteral("U"));
    const auto one = openProject(QStringLiteral("/b/One.qnproj"), QStringLiteral("U"));
    const auto two = openProject(QStringLiteral("/c/Two.qnproj"), QStringLiteral("U"));
    ProjectList candidates;
    // Both projects hold U, but neither is called Studio, so nothing favours one of them and both
    // are offered.
    EXPECT_TRUE(id.matchingProjectInList({one, two}, QStringLiteral("/a"), candidates).isNull());
    EXPECT_EQ(candidates.size(), 2);
}

TEST(ProjectIdentifier, EmptyFullPathMatchesAProjectNeverSaved)
{
    NWProjectIdentifier id;
    const auto unsaved = openProject(QString(), QStringLiteral("Z"));
    ProjectList candidates;
    // The new identifier has an empty full path, and so has a project without a file; the two
    // count as equal although the uuid Z was never given to the identifier.
    EXPECT_EQ(id.matchingProjectInList({unsaved}, QString(), candidates), unsaved);
}

TEST(ProjectIdentifier, SetFromProject)
{
    const auto base = openProject(QStringLiteral("/w/base/Base.qnproj"), QStringLiteral("B"));
    const auto sub = openProject(QStringLiteral("/w/base/Sub/Studio.qnproj"), QStringLiteral("S"));
    const auto sibling = openProject(QStringLiteral("/w/other/Studio.qnproj"), QStringLiteral("T"));
    NWProjectIdentifier id;
    // The relative path starts from the folder of the base project's file, /w/base, not from the
    // file itself.
    id.setFromProject(sub, base);
    EXPECT_EQ(id.relativePath(), QStringLiteral("Sub/Studio.qnproj"));
    EXPECT_EQ(id.uuid(), QStringLiteral("S"));
    EXPECT_EQ(id.projectName(), QStringLiteral("Studio"));
    id.setFromProject(sibling, base);
    // A project beside the base folder is still stored as a relative path, climbing with two dots.
    EXPECT_EQ(id.relativePath(), QStringLiteral("../other/Studio.qnproj"));

    QSignalSpy relative(&id, &NWProjectIdentifier::relativePathChanged);
    QSignalSpy full(&id, &NWProjectIdentifier::fullPathChanged);
    // Without a base project the relative path is left alone, so it keeps the value from the
    // sibling set above, while the full path does change.
    id.setFromProject(sub, nullptr);
    EXPECT_EQ(relative.count(), 0);
    EXPECT_EQ(full.count(), 1);
    EXPECT_EQ(id.relativePath(), QStringLiteral("../other/Studio.qnproj"));
}
