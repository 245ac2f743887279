/*
 * Gives the core tests an application manager that can be shut down without ending the test
 * program, and project files made to order. A test describes a file in ProjectContents; open() has
 * writeProject() save it through NWProject, lets resign() alter its trailer where asked, and hands
 * the path to the manager. Each test starts with reset preferences and its own manager, which
 * TearDown destroys before the temporary folder goes.
 */
#pragma once

#include "apppreferences.h"
#include "coreapplicationmanager.h"
#include "filetrailers.h"
#include "nwaction.h"
#include "nwactiondirectory.h"
#include "nwfilesystemactiondirectory.h"
#include "nwmacroaction.h"
#include "nwmenu.h"
#include "nwproject.h"
#include "preferencesreset.h"

#include <scripteddialogresponder.h>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The application manager with the end of the process and of the event loop
// recorded instead of done.
class TestCoreManager : public CoreApplicationManager
{
public:
    // Exit codes in the order of the calls. Unlike a real end of the process, the recorded call
    // returns, so the code after it runs on.
    QList<int> endedProcess;
    QList<int> exitedEventLoop;

    // Stands in for the start of the loop, which these tests do not run through the manager.
    void startEventLoop() { mainEventLoopStarted(); }

protected:
    void endProcess(int exitCode) override { endedProcess.append(exitCode); }
    void exitEventLoop(int exitCode) override { exitedEventLoop.append(exitCode); }
};

struct ProjectContents
{
    // The defaults describe a project of the current version, from this computer, with a matching
    // checksum.
    ProjectContents(const QStringList &menus = {}, const QList<QStringList> &macros = {},
                int version = NWProject::currentProjectVersion, const QString &foreignSource = {},
                bool validChecksum = true)
        : menus(menus), macros(macros), version(version), foreignSource(foreignSource), validChecksum(validChecksum)
    {
    }

    QStringList menus;
    // Project macros by path below "@project", each with one short pause.
    QList<QStringList> macros;
    int version;
    // Written as if on another computer.
    QString foreignSource;
    bool validChecksum;
};

// Empty preferences, a scripted user and a fresh manager for every test; the
// projects it writes live in a temporary folder.
class CoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Reset first, so that the manager is built on empty preferences.
        resetAppPreferences();
        manager = std::make_unique<TestCoreManager>();
    }

    void TearDown() override
    {
        manager.reset();
        // Objects given to deleteLater() wait for an event loop. Sending the events by hand, after
        // the manager is gone, also deletes those it released while being destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString pathOf(const QString &name) const { return dir.filePath(name + NWProject::projectFileSuffix); }

    // The caller takes over the new macro; writeProject() hands it to a folder.
    static NWMacroAction *pauseMacro(const QString &name, int milliseconds = 10)
    {
        auto *macro = new NWMacroAction(name);
        macro->setActions(NWActionList({new NWAction(QStringLiteral("pause"), QStringLiteral("pauseTime"),
                                                      milliseconds, 1)}));
        return macro;
    }

    // Writes a project file and returns its path.
    QString writeProject(const QString &name, const ProjectContents &given = {})
    {
        const QString path = pathOf(name);
        NWProject project(path);
        NWMenuMap menus;
        for (const QString &menuName : given.menus)
            menus.insert(menuName, new NWMenu(menuName, &project));
        project.setMenus(menus);
        for (const QStringList &macroPath : given.macros) {
            // For {"A", "B", "m"} this walks from the library to A and on to B, creating what is
            // absent, and puts macro m into B. A path needs at least its last component, the
            // macro's name.
            NWActionDirectory *folder = project.actionLibrary();
            for (const QString &component : macroPath.mid(0, macroPath.size() - 1))
                folder = folder->subdirectoryWithNameCreateIfNeccessary(component);
            folder->addItem(pauseMacro(macroPath.last()));
        }
        project.setProjectVersion(given.version);
        EXPECT_EQ(project.save(), NoError);
        // A bad checksum alone keeps this computer's key as the source.
        if (!given.foreignSource.isEmpty() || !given.validChecksum)
            resign(path, given.foreignSource.isEmpty() ? getComputerKey() : given.foreignSource, given.validChecksum);
        return path;
    }

    // Rewrites the trailer lines with another source and, unless asked
    // otherwise, a matching checksum.
    static void resign(const QString &path, const QString &source, bool validChecksum)
    {
        QByteArray data;
        ASSERT_EQ(readWholeFile(path, data), QFileDevice::NoError);
        QList<QByteArray> kept;
        // The old trailer lines must go, or the file would hold two of each.
        for (const QByteArray &line : data.split('\n')) {
            if (!line.startsWith("; sourceHash=") && !line.startsWith("; checksum="))
                kept.append(line);
        }
        data = kept.join('\n');
        // The trailer has to start on a line of its own.
        if (!data.endsWith('\n'))
            data.append('\n');
        // The source goes in before the checksum is made, so that the checksum covers it.
        appendMetadataToIniData(data, "sourceHash", source.toUtf8());
        appendChecksumToData(data);
        // Changing the text after the checksum was made breaks the match, while the file still
        // reads as INI text.
        if (!validChecksum)
            data.replace("[General]", "[General]\nextra=1");
        ASSERT_EQ(writeWholeFile(path, data), NoError);
    }

    NWProjectSharedPtr open(const QString &name, const ProjectContents &given = {})
    {
        return manager->openProject(writeProject(name, given), true);
    }

    QTemporaryDir dir;
    ScriptedDialogResponder dialogs;
    std::unique_ptr<TestCoreManager> manager;
};
