/*
 * Gives each test a manager, a saved and active project named "Editing" whose library holds the
 * macro "Run", and, on request, a shown editor window. SetUp builds the manager before the
 * project, because the project is opened through it. A test then usually fills the project with
 * addHotkeys and calls makeWindow; table, history and lastStep read through the window, so they
 * need makeWindow first. TearDown takes everything apart in the opposite order: window, project,
 * manager.
 */
#pragma once

// The hotkey editor over a real project in a temporary folder, with the
// application manager of the core, a scripted user at every dialog, empty
// preferences and a simulated desktop shared by the executable (the keystroke
// interception's thread starts once per process).

#include "coreapplicationmanager.h"
#include "editoractionmanager.h"
#include "eventfiltering.h"
#include "nwaction.h"
#include "nwactiondirectory.h"
#include "nwhotkeyaction.h"
#include "nwmacroaction.h"
#include "nwproject.h"
#include "platform.h"
#include "preferencesreset.h"
#include "qthotkeyeditorwindow.h"
#include "qtadjustedpushbutton.h"
#include "qthotkeytablewidget.h"
#include "simulateddesktop.h"

#include <scripteddialogresponder.h>
#include <sharedsimulateddesktop.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

class HotkeyTestManager : public CoreApplicationManager
{
protected:
    // Both overrides do nothing, so a manager that ends the application leaves the test process
    // and its event loop running.
    void endProcess(int) override {}
    void exitEventLoop(int) override {}
};

class HotkeyEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        desktop = sharedSimulatedDesktop();
        resetAppPreferences();
        manager = std::make_unique<HotkeyTestManager>();
        project = openProject(QStringLiteral("Editing"));
        ASSERT_TRUE(project);
    }

    void TearDown() override
    {
        // Interception ends first, while the field that may be receiving keystrokes still exists.
        endInterceptingKeystrokes();
        // The editor reached through the static functions is a different object from the fixture's
        // own window.
        QtHotkeyEditorWindow::deleteHotkeyEditor();
        window.reset();
        project.reset();
        manager.reset();
        // Deferred deletions are carried out here, since no event loop runs between tests to do
        // it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A saved project of that name, opened and made active, with a macro
    // "Run" in its library.
    NWProjectSharedPtr openProject(const QString &name)
    {
        const QString path = dir.filePath(name + QStringLiteral(".qnproj"));
        {
            // The inner scope destroys this project once its file is written, so the manager opens
            // the file afresh.
            NWProject written(path);
            EXPECT_EQ(written.save(), NoError);
        }
        NWProjectSharedPtr opened = manager->openProject(path, true);
        if (opened)
            addMacro(opened, QStringLiteral("Run"));
        return opened;
    }

    static NWMacroAction *addMacro(const NWProjectSharedPtr &owner, const QString &name,
                                   const QList<NWAction *> &actions = {})
    {
        auto *macro = new NWMacroAction(name);
        macro->setActions(NWActionList(actions));
        owner->actionLibrary()->addItem(macro);
        return macro;
    }

    NWMacroAction *macro(const QString &name = QStringLiteral("Run")) const
    {
        for (NWAbstractLibraryItem *item : project->actionLibrary()->allItems(3))
            if (item->name() == name)
                return qobject_cast<NWMacroAction *>(item);
        // Null also comes back when the first item of that name is not a macro.
        return nullptr;
    }

    // Hotkeys put straight into the project, before the window shows them.
    QList<NWHotkeyAction *> addHotkeys(const QStringList &keystrokes)
    {
        NWHotkeyActionList list = project->hotkeys();
        QList<NWHotkeyAction *> made;
        for (const QString &keystroke : keystrokes) {
            auto *hotkey = new NWHotkeyAction(project.data());
            hotkey->setKeystroke(keystroke);
            list << hotkey;
            made << hotkey;
        }
        // setHotkeys takes the whole list, so the new hotkeys were appended to a copy of the
        // present one; only the new ones are returned.
        project->setHotkeys(list);
        return made;
    }

    void makeWindow()
    {
        window = std::make_unique<QtHotkeyEditorWindow>();
        window->show();
        QCoreApplication::processEvents();
    }

    QtHotkeyTableWidget *table() const { return window->form()->hotkeyTableWidget; }
    EditorActionManager *history() const { return window->actionManager(); }
    QString lastStep() const { return history()->nextUndoLabel(); }
    QList<NWHotkeyAction *> hotkeys() const { return project->hotkeys(); }

    SimulatedDesktop *desktop = nullptr;
    QTemporaryDir dir;
    ScriptedDialogResponder dialogs;
    std::unique_ptr<HotkeyTestManager> manager;
    NWProjectSharedPtr project;
    std::unique_ptr<QtHotkeyEditorWindow> window;
};
