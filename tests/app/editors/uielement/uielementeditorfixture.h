#pragma once

// The UI-element editors over a real project: an action of a project macro
// whose option "targetUIElement" they edit, the application manager of the
// core, a stand-in for the macro editor window with the project's undo
// history, a scripted user at every dialog, empty preferences and the
// simulated desktop of tests/data/desktops/notes.json shared by the
// executable. The macro editor stand-in is the toolkit tests'.

#include "accessibilitydesktop.h"
#include "coreapplicationmanager.h"
#include "editoractionmanager.h"
#include "editoractionmanagercollection.h"
#include "eventfiltering.h"
#include "keystrokeinjector.h"
#include "macroeditorservices.h"
#include "nwaction.h"
#include "nwactiondirectory.h"
#include "nwactionoptions.h"
#include "nwmacroaction.h"
#include "nwproject.h"
#include "platform.h"
#include "preferencesreset.h"
#include "qtuielementpicker.h"
#include "simulateddesktop.h"
#include "uielement.h"
#include "uielementcollection.h"

#include <fakemacroeditor.h>
#include <scripteddialogresponder.h>
#include <sharedsimulateddesktop.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class UIElementTestManager : public CoreApplicationManager
{
protected:
    void endProcess(int) override {}
    void exitEventLoop(int) override {}
};

// The points of elements of the Notes application in notes.json.
namespace NotesPoints {
inline const QPoint okButton(635, 414);
inline const QPoint fileName(400, 290);
} // namespace NotesPoints

class UIElementEditorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        desktop = sharedSimulatedDesktop([](SimulatedDesktop &notes) {
            QString error;
            EXPECT_TRUE(loadAccessibilityDesktop(notes, testDataPath(QStringLiteral("desktops/notes.json")), &error))
                << qPrintable(error);
        });
        resetAppPreferences();
        manager = std::make_unique<UIElementTestManager>();
        const QString path = dir.filePath(QStringLiteral("Targets.qnproj"));
        {
            NWProject written(path);
            ASSERT_EQ(written.save(), NoError);
        }
        project = manager->openProject(path, true);
        ASSERT_TRUE(project);
        auto *macro = new NWMacroAction(QStringLiteral("Press"));
        action = new NWAction(macro);
        action->setName(QStringLiteral("UIElementAction"));
        macro->setActions(NWActionList({action}));
        project->actionLibrary()->addItem(macro);
    }

    void TearDown() override
    {
        endInterceptingKeystrokes();
        picker.reset();
        project.reset();
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A picker for the action's option, set up as the macro editor does.
    QtUIElementPicker *makePicker(bool withMacroEditor = true)
    {
        picker = std::make_unique<QtUIElementPicker>();
        picker->setMacroEditor(withMacroEditor ? &macroEditor : nullptr);
        picker->setOptionName(QStringLiteral("targetUIElement"));
        picker->setUiElementEditActionDescription(QStringLiteral("Set UI Element"));
        picker->setUiElementEditorDescription(QStringLiteral("Editing UI element target for command:"));
        picker->setUiElementInstructions(QStringLiteral("Press {ACCEPT} to select it, or press {CANCEL} to cancel."));
        picker->setAction(action);
        return picker.get();
    }

    // A recorded element of the Notes application at the point.
    UIElement *recorded(QPoint at) const
    {
        desktop->setPointerLocation(QPointF(at));
        return new UIElement(at);
    }

    // A collection of recorded elements, stored as the action's target
    // without an undo step.
    UIElementCollection *storeTarget(const QList<QPoint> &points)
    {
        auto *collection = new UIElementCollection;
        UIElementList elements;
        for (const QPoint &point : points)
            elements << recorded(point);
        collection->setElements(elements);
        action->options()->setOption(QStringLiteral("targetUIElement"), collection);
        return collection;
    }

    // Runs `whileShown` with the next modal dialog once it shows, then
    // closes it with `accept` (or reject).
    static void whenModalDialogShows(const std::function<void(QWidget *)> &whileShown)
    {
        auto *timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, whileShown] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            timer->stop();
            timer->deleteLater();
            whileShown(modal);
        });
        timer->start();
    }

    // Until the live highlighter (a child of `owner`, or the picker's) has
    // framed the element under the pointer, which it looks for every 20 ms.
    static bool waitUntilFramed(QObject *owner)
    {
        return QTest::qWaitFor(
            [owner] {
                auto *picker = qobject_cast<QtUIElementPicker *>(owner);
                QList<QtUIElementHighlighter *> highlighters =
                    owner->findChildren<QtUIElementHighlighter *>(QString(), Qt::FindDirectChildrenOnly);
                if (picker)
                    highlighters = {picker->highlighter()};
                for (QtUIElementHighlighter *highlighter : highlighters)
                    if (highlighter && highlighter->nonnullUIElementSelected())
                        return true;
                return false;
            },
            3000);
    }

    // Two quick presses of the accept key as the system hands them over: the
    // second waits in the event loop while the first is handled.
    static void acceptWithAnotherQueued(QObject *receiver)
    {
        const char *slot = "receiveKeystrokeWhileSettingUIElement";
        QMetaObject::invokeMethod(receiver, slot, Qt::QueuedConnection, Q_ARG(long, 36),
                                  Q_ARG(Qt::KeyboardModifiers, Qt::NoModifier));
        QMetaObject::invokeMethod(receiver, slot, Qt::DirectConnection, Q_ARG(long, 36),
                                  Q_ARG(Qt::KeyboardModifiers, Qt::NoModifier));
        QCoreApplication::processEvents();
    }

    EditorActionManager *history() const { return macroEditor.actionManager(); }
    UIElementCollection *target() const { return picker ? picker->currentUIElementCollection() : nullptr; }

    SimulatedDesktop *desktop = nullptr;
    QTemporaryDir dir;
    ScriptedDialogResponder dialogs;
    std::unique_ptr<UIElementTestManager> manager;
    NWProjectSharedPtr project;
    NWAction *action = nullptr;
    FakeMacroEditor macroEditor;
    std::unique_ptr<QtUIElementPicker> picker;
};
