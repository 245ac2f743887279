/*
 * Checks how entities find the project they belong to through their parents, and that a project
 * comes back unchanged from a file with trailers. An entity answers questions about directory,
 * name, identifier and write protection from the project above it, and an entity without one
 * answers with empty values and logs an error for some of them. The shared pointer to a project is
 * a separate matter: it is found only while the project is registered as open with the application
 * manager.
 */
#include "applicationmanager.h"
#include "deepcopy.h"
#include "entityfiles.h"
#include "filetrailers.h"
#include "nwproject.h"

#include <logcapture.h>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ProjectEntities, ContentAnswersForItsProject)
{
    QTemporaryDir dir;
    NWProject project(dir.filePath("Studio.qnproj"));
    // The project owns the menu and the menu owns the button, so the project on the stack deletes
    // both.
    NWProjectEntity *menu = new NWProjectEntity(&project);
    NWProjectEntity *button = new NWProjectEntity(menu);
    EXPECT_EQ(button->project(), &project);
    EXPECT_EQ(project.project(), &project);
    EXPECT_EQ(button->projectDirectory(), QDir(dir.path()).canonicalPath());
    EXPECT_EQ(button->projectName(), "Studio");
    EXPECT_EQ(button->projectUuid(), project.uuid());
    // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(project.uuid().size(), 38);
    EXPECT_TRUE(button->hasProject());
    EXPECT_FALSE(button->isReadOnly());
    EXPECT_FALSE(button->isProjectLoading());
    EXPECT_FALSE(button->referencesGlobalMacros());

    LogCapture log;
    NWProjectEntity orphan;
    EXPECT_TRUE(orphan.projectDirectory().isEmpty());
    EXPECT_TRUE(orphan.projectName().isEmpty());
    EXPECT_TRUE(orphan.projectUuid().isEmpty());
    EXPECT_FALSE(orphan.hasProject());
    EXPECT_FALSE(orphan.isReadOnly());
    // Directory, name and identifier log one error each. hasProject() and isReadOnly() answer
    // without one.
    EXPECT_EQ(log.messages().filter("Error: failed to get project for entity:").size(), 3);
}

TEST(ProjectEntities, ReadOnlyFollowsTheProject)
{
    // A path inside the application's resources makes a project built in, and with it everything
    // below it read-only.
    NWProject builtIn(":/projects/Default.qnproj");
    NWProject own("/tmp/Own.qnproj");
    NWProjectEntity *button = new NWProjectEntity(&builtIn);
    EXPECT_TRUE(builtIn.isBuiltInProject());
    EXPECT_TRUE(button->isReadOnly());
    // The answer must follow the new parent, so it may not be remembered from the first call.
    button->setParent(&own);
    EXPECT_FALSE(button->isReadOnly());
}

TEST(ProjectEntities, OpenedProjectComesFromTheApplicationManager)
{
    LogCapture log;
    NWProjectSharedPtr project(new NWProject("/tmp/Open.qnproj"));
    NWProjectEntity *menu = new NWProjectEntity(project.data());
    EXPECT_FALSE(menu->hasOpenedProject());
    EXPECT_TRUE(menu->openedProject().isNull());
    // The project exists and is held by a shared pointer, but it is not registered as open yet, so
    // the lookup warns and gives null.
    EXPECT_TRUE(log.contains("Warning: tried to get project shared pointer for invalid address"));

    ApplicationManager::get()->addOpenProject(project);
    EXPECT_TRUE(menu->hasOpenedProject());
    EXPECT_EQ(menu->openedProject(), project);
    // The application manager is shared by the whole process, so a project left in it would reach
    // later tests.
    ApplicationManager::get()->removeOpenProject(project.data());
    EXPECT_FALSE(menu->hasOpenedProject());

    log.clear();
    NWProjectEntity orphan;
    EXPECT_TRUE(orphan.openedProject().isNull());
    EXPECT_EQ(log.messages().filter("Error: failed to get project for entity:").size(), 1);
    // Without a project the search stops at the first error and never gets to the lookup of the
    // shared pointer.
    EXPECT_EQ(log.messages().filter("invalid address").size(), 0);
}

TEST(ProjectEntities, ProjectSavesAndLoadsWithTrailers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Saved.qnproj");
    NWProject source(path);
    // Commas, equals signs, semicolons and line breaks have a meaning in INI text, so they show
    // whether values are escaped on the way out and back.
    source.setInfo("Notes, with = signs; and\nlines");
    source.setShowInfoAtLoad(true);
    ASSERT_EQ(saveObjectToFileWithSourceHashAndChecksum(path, &source), NoError);

    NWProject loaded(path);
    QString sourceHash;
    bool valid = false;
    ASSERT_EQ(loadObjectFromFileWithSourceHashAndValidateChecksum(path, &loaded, sourceHash, valid), NoError);
    EXPECT_TRUE(valid);
    // The source hash written on saving is the key of this computer, so a file saved here is
    // recognised as its own.
    EXPECT_EQ(sourceHash, getComputerKey());
    EXPECT_TRUE(objectsAreEqual(&source, &loaded));
    EXPECT_EQ(loaded.uuid(), source.uuid());
}
