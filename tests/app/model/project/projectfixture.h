/*
 * Shared ground for the project tests: small builders for macros, actions, menus and files, and a
 * fixture that gives each test its own project in a temporary folder. SetUp empties the global
 * macro folder and its cache, creates the project and registers it as open, and TearDown takes
 * both back. A derived fixture has to run the base SetUp first, since the project pointer is null
 * until then.
 */
#pragma once

#include "applicationmanager.h"
#include "dialogresponder.h"
#include "nwaction.h"
#include "nwactiondirectory.h"
#include "nwactionoptions.h"
#include "nwfilesystemactiondirectory.h"
#include "nwmacroaction.h"
#include "nwmenu.h"
#include "nwmenuitemaction.h"
#include "nwproject.h"

#include <QDir>
#include <QFile>
#include <QSharedPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Answers every dialog with OK.
class SilentResponder : public DialogResponder
{
public:
    // Keeps what install returns and installs it again on destruction, so instances must end in
    // reverse order, as stack scope ensures.
    SilentResponder() { m_previous = DialogResponder::install(this); }
    ~SilentResponder() override { DialogResponder::install(m_previous); }
    QMessageBox::StandardButton respond(const DialogRequest &) override { return QMessageBox::Ok; }

private:
    DialogResponder *m_previous = nullptr;
};

inline NWMacroAction *makeMacro(const QString &name, const QList<NWAction *> &actions, QObject *parent = nullptr)
{
    auto *macro = new NWMacroAction(name, parent);
    macro->setActions(NWActionList(actions));
    return macro;
}

inline NWAction *makeAction(const QString &kind, const QString &option, const QVariant &value, int failure = 0)
{
    return new NWAction(kind, option, value, failure);
}

inline NWMenu *addMenu(NWProject *project, const QString &name)
{
    auto *menu = new NWMenu(name, project);
    // A local copy: the project learns of the new menu only when setMenus hands the map back.
    NWMenuMap menus = project->menus();
    menus.insert(name, menu);
    project->setMenus(menus);
    return menu;
}

// Gives empty bytes both for an empty file and for one that cannot be opened.
inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An open project in a temporary folder, the global library emptied around
// each test.
class ProjectFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        globalPath = NWFilesystemActionDirectory::globalActionLibraryPath();
        QDir(globalPath).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(globalPath));
        NWFilesystemActionDirectory::globalActionLibrary()->clearCache();
        project = QSharedPointer<NWProject>::create(dir.filePath(QStringLiteral("p.qnproj")));
        ApplicationManager::get()->addOpenProject(project);
    }

    void TearDown() override
    {
        ApplicationManager::get()->removeOpenProject(project.data());
        QDir(globalPath).removeRecursively();
        NWFilesystemActionDirectory::globalActionLibrary()->clearCache();
    }

    // Takes over the macro, which is deleted once it is exported.
    void writeGlobalMacro(const QStringList &folders, NWMacroAction *macro)
    {
        const QString folder = QDir(globalPath).filePath(folders.join('/'));
        ASSERT_TRUE(QDir().mkpath(folder));
        SilentResponder dialogs;
        ASSERT_EQ(macro->exportMacroAction(QDir(folder).filePath(macro->fileName())), NoError);
        delete macro;
        NWFilesystemActionDirectory::globalActionLibrary()->clearCache();
    }

    QString globalPath;
    // Declared before the project pointer and so destroyed after it.
    QTemporaryDir dir;
    QSharedPointer<NWProject> project;
};
