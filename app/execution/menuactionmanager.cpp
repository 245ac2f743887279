#include "menuactionmanager.h"

#include "applicationmanager.h"
#include "librarylookup.h"
#include "nwaction.h"
#include "nwmacroaction.h"

#include <QCoreApplication>
#include <QTimer>

// Until the execution engine lands, a run ends on the next pass of the event
// loop as completed without touching the desktop.

MenuActionManager *MenuActionManager::get()
{
    static MenuActionManager *manager = [] {
        auto *created = new MenuActionManager;
        if (QCoreApplication *application = QCoreApplication::instance())
            created->moveToThread(application->thread());
        return created;
    }();
    return manager;
}

void MenuActionManager::initialize() {}

void MenuActionManager::deinitialize()
{
    cancelCurrentMacroAction();
}

int MenuActionManager::executeMacroAction(NWMacroAction *macro, NWProjectSharedPtr, bool, QMenuWindow *, bool)
{
    if (!macro || macro->actions().isEmpty())
        return 0;
    cancelCurrentMacroAction();
    const int id = ++lastExecutionId;
    runningExecutionId = id;
    QTimer::singleShot(0, this, [this, id] {
        if (runningExecutionId != id)
            return;
        runningExecutionId = 0;
        emit macroActionFinished(id, 1);
    });
    return id;
}

int MenuActionManager::invokeMacroActionAtPath(const QStringList &path, NWProjectSharedPtr project, bool repeat,
                                               QMenuWindow *triggeringMenuWindow, bool suppressErrors)
{
    NWMacroAction *macro = macroActionAtPath(path, project, true);
    if (!macro) {
        if (!suppressErrors)
            ApplicationManager::get()->displayErrorDialog(
                tr("Macro Not Found"),
                tr("The macro at the following path could not be found:\n%1").arg(path.join(QStringLiteral(" / "))),
                QMessageBox::Critical);
        return 0;
    }
    return executeMacroAction(macro, project, repeat, triggeringMenuWindow, suppressErrors);
}

void MenuActionManager::cancelCurrentMacroAction()
{
    if (!runningExecutionId)
        return;
    const int id = runningExecutionId;
    runningExecutionId = 0;
    emit macroActionFinished(id, 2);
}

bool MenuActionManager::macroActionInProgress() const
{
    return runningExecutionId != 0;
}

void MenuActionManager::stopRepeatingMacroActionAtNextCycle() {}

void MenuActionManager::stopRepeatingMacroActionAtNextCycleForWindow(QMenuWindow *) {}
