#pragma once

// The macro editor over a real project in a temporary folder, with the
// application manager of the core, a scripted user at every dialog, empty
// preferences and a simulated desktop shared by the executable (the keystroke
// interception's thread starts once per process).

#include "apppreferences.h"
#include "coreapplicationmanager.h"
#include "editoractionmanager.h"
#include "entityfiles.h"
#include "eventfiltering.h"
#include "librarylookup.h"
#include "nwaction.h"
#include "nwactiondirectory.h"
#include "nwfilesystemactiondirectory.h"
#include "nwmacroaction.h"
#include "nwmenu.h"
#include "nwmenuitem.h"
#include "nwmenuitemaction.h"
#include "nwproject.h"
#include "platform.h"
#include "preferencesreset.h"
#include "qmacroactionlibrarymodel.h"
#include "qtactionslisttablemodel.h"
#include "qtcolumnview.h"
#include "qtmacroeditorwindow.h"
#include "simulateddesktop.h"
#include "ui_qtmacroeditorwindow.h"

#include <scripteddialogresponder.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class EditorTestManager : public CoreApplicationManager
{
protected:
    void endProcess(int) override {}
    void exitEventLoop(int) override {}
};

class MacroEditorTest : public ::testing::Test
{
protected:
    static SimulatedDesktop *desktop;

    static void SetUpTestSuite()
    {
        if (desktop)
            return;
        writeDiskLibraries();
        desktop = new SimulatedDesktop;
        setPlatformBackend(desktop);
        initializeKeycodeTranslation();
        QCoreApplication::processEvents();
        initializeEventFiltering();
    }

    void SetUp() override
    {
        setPlatformBackend(desktop);
        resetAppPreferences();
        manager = std::make_unique<EditorTestManager>();
        project = manager->openProject(writeProject(), true);
        ASSERT_TRUE(project);
        buildProject();
        window = std::make_unique<QtMacroEditorWindow>();
        window->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        endInterceptingKeystrokes();
        window.reset();
        project.reset();
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The built-in library in a resource folder of the test's own, the global
    // one in the test's private Documents folder, before either is read.
    static void writeDiskLibraries()
    {
        static QTemporaryDir resources;
        qputenv("QUINTARO_RESOURCE_DIR", resources.path().toLocal8Bit());
        writeMacroFile(QDir(resources.path()).filePath(QStringLiteral("Built-in Macros/Basics")), QStringLiteral("Hello"));
        writeMacroFile(NWFilesystemActionDirectory::globalActionLibraryPath(), QStringLiteral("Shared"));
    }

    static void writeMacroFile(const QString &folder, const QString &name)
    {
        QDir().mkpath(folder);
        NWMacroAction macro(name);
        auto *action = new NWAction(&macro);
        action->setName(QStringLiteral("pause"));
        macro.setActions(NWActionList({action}));
        ASSERT_EQ(saveObjectToFile(QDir(folder).filePath(name + QStringLiteral(".qnmacro")), &macro), NoError);
    }

    // Opens a context menu through `open` and, once the menu shows with the
    // keyboard, hands it to `read` and closes it; false when no menu showed.
    // (A menu closed before its activation arrives would leave the window
    // without the focus.)
    static bool readContextMenu(const std::function<void()> &open, const std::function<void(QMenu *)> &read)
    {
        bool shown = false;
        const QDeadlineTimer hang(60000);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || (QGuiApplication::focusWindow() != menu->windowHandle() && !hang.hasExpired()))
                return;
            poll.stop();
            shown = true;
            read(menu);
            menu->close();
        });
        poll.start(10);
        open();
        poll.stop();
        return shown;
    }

    static NWMacroAction *builtInMacro()
    {
        return macroActionAtPath({QStringLiteral("@builtin"), QStringLiteral("Basics"), QStringLiteral("Hello")}, {},
                                 false);
    }

    // The project's contents, made before the window opens; overridden by
    // tests that need more.
    virtual void buildProject() {}

    QString writeProject()
    {
        const QString path = dir.filePath(QStringLiteral("Editing.qnproj"));
        NWProject written(path);
        EXPECT_EQ(written.save(), NoError);
        return path;
    }

    Ui_QtMacroEditorWindow *ui() const { return window->form(); }
    NWActionDirectory *library() const { return project->actionLibrary(); }
    EditorActionManager *history() const { return window->actionManager(); }
    QString lastStep() const { return history()->nextUndoLabel(); }

    // A project macro (folders made as needed) with actions of the kinds.
    NWMacroAction *addMacro(const QStringList &path, const QStringList &kinds = {})
    {
        NWActionDirectory *folder = library();
        for (const QString &name : path.mid(0, path.size() - 1))
            folder = folder->subdirectoryWithNameCreateIfNeccessary(name);
        auto *macro = new NWMacroAction(path.last());
        NWActionList actions;
        for (const QString &kind : kinds) {
            auto *action = new NWAction(macro);
            action->setName(kind);
            actions.append(action);
        }
        macro->setActions(actions);
        folder->addItem(macro);
        return macro;
    }

    static NWAction *nestedMacroAction(NWMacroAction *owner, const QStringList &path)
    {
        auto *action = new NWAction(owner);
        action->setName(QStringLiteral("macroAction"));
        action->options()->setOption(QStringLiteral("macroActionPath"), path);
        NWActionList actions = owner->actions();
        actions.append(action);
        owner->setActions(actions);
        return action;
    }

    void select(NWAbstractLibraryItem *item)
    {
        window->selectItemInLibraryBrowser(item);
        QCoreApplication::processEvents();
    }

    void selectRows(const QList<int> &rows)
    {
        window->setActionListSelectedRows(rows);
        QCoreApplication::processEvents();
    }

    // The macro selected, and one action of it.
    NWAction *showAction(NWMacroAction *macro, int row)
    {
        select(macro);
        selectRows({row});
        return window->currentAction();
    }

    QWidget *currentPage() const { return ui()->actionOptionsStackedWidget->currentWidget(); }

    QTemporaryDir dir;
    ScriptedDialogResponder dialogs;
    std::unique_ptr<EditorTestManager> manager;
    NWProjectSharedPtr project;
    std::unique_ptr<QtMacroEditorWindow> window;
};
