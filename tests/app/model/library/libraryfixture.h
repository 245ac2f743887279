/*
 * Gives tests a global action library on disk and an open project with a library of its own.
 * Set-up empties the library's folder, clears its cache and registers the project; tear-down
 * undoes this in turn. Tests build macros with the small helpers and write them as files for the
 * global library to read, so its cache must be cleared whenever files change behind it. Dialogs
 * raised meanwhile can be caught and answered by a responder that lives as long as its scope.
 */
#pragma once

#include "applicationmanager.h"
#include "dialogresponder.h"
#include "nwactiondirectory.h"
#include "nwfilesystemactiondirectory.h"
#include "nwmacroaction.h"
#include "nwproject.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Records every dialog instead of showing it.
class RecordingResponder : public DialogResponder
{
public:
    // Installing returns the responder in place before, which the destructor puts back. Nested
    // ones must therefore end in reverse order, as local variables do.
    RecordingResponder() { m_previous = DialogResponder::install(this); }
    ~RecordingResponder() override { DialogResponder::install(m_previous); }

    // Answers Ok to each request, so code that asks a question carries on as if the user had
    // agreed.
    QMessageBox::StandardButton respond(const DialogRequest &request) override
    {
        requests.append(request);
        return QMessageBox::Ok;
    }

    QList<DialogRequest> requests;

private:
    DialogResponder *m_previous = nullptr;
};

// A macro with the given actions, each a kind with one option.
inline NWMacroAction *makeMacro(const QString &name, const QList<NWAction *> &actions, QObject *parent = nullptr)
{
    auto *macro = new NWMacroAction(name, parent);
    macro->setActions(NWActionList(actions));
    return macro;
}

inline NWAction *runs(const QStringList &path)
{
    return new NWAction(QStringLiteral("macroAction"), QStringLiteral("macroActionPath"), path, 3);
}

inline NWAction *comment(const QString &text)
{
    return new NWAction(QStringLiteral("comment"), QStringLiteral("text"), text, 1);
}

// The global library in the test's documents folder, emptied before and
// after each test; an open project whose library is `projectLibrary`.
class LibraryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        globalPath = NWFilesystemActionDirectory::globalActionLibraryPath();
        QDir(globalPath).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(globalPath));
        // Cleared after the folder is emptied, so that nothing read from earlier files lives on.
        global()->clearCache();
        project = QSharedPointer<NWProject>::create(projectDir.filePath(QStringLiteral("p.qnproj")));
        // The project is the parent and deletes this library, so the pointer is good only while
        // the project lives.
        projectLibrary = new NWActionDirectory(QStringLiteral("@project"), project.data());
        project->setProperty("actionLibrary", QVariant::fromValue(projectLibrary));
        ApplicationManager::get()->addOpenProject(project);
    }

    void TearDown() override
    {
        ApplicationManager::get()->removeOpenProject(project.data());
        QDir(globalPath).removeRecursively();
        global()->clearCache();
    }

    static NWFilesystemActionDirectory *global() { return NWFilesystemActionDirectory::globalActionLibrary(); }

    // Writes `macro` as a macro file of the global library, below `folders`.
    void writeGlobalMacro(const QStringList &folders, NWMacroAction *macro)
    {
        const QString dir = QDir(globalPath).filePath(folders.join('/'));
        ASSERT_TRUE(QDir().mkpath(dir));
        // Catches dialogs that the export raises, for the length of this function.
        RecordingResponder dialogs;
        ASSERT_EQ(macro->exportMacroAction(QDir(dir).filePath(macro->fileName())), NoError);
        // The macro is used up here: the caller must not touch or delete it afterwards.
        delete macro;
        global()->clearCache();
    }

    // Creates missing folders but leaves the library's cache alone, unlike writeGlobalMacro().
    void writeFile(const QString &relativePath, const QByteArray &bytes)
    {
        const QString path = QDir(globalPath).filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QString globalPath;
    QTemporaryDir projectDir;
    QTemporaryDir outputDir;
    QSharedPointer<NWProject> project;
    NWActionDirectory *projectLibrary = nullptr;
};
