#pragma once

#include "nwprojectentity.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class NWMacroAction;
class QMenuWindow;

// Runs macros: one run at a time, on the worker thread "ActionThread".
// Execution ids count up from 1; 0 means nothing was started.
class MenuActionManager : public QObject
{
    Q_OBJECT
public:
    static MenuActionManager *get();

    void initialize();
    void deinitialize();

    int executeMacroAction(NWMacroAction *macro, NWProjectSharedPtr project, bool repeat,
                           QMenuWindow *triggeringMenuWindow, bool suppressErrors);
    int invokeMacroActionAtPath(const QStringList &path, NWProjectSharedPtr project, bool repeat,
                                QMenuWindow *triggeringMenuWindow, bool suppressErrors);
    void cancelCurrentMacroAction();
    bool macroActionInProgress() const;
    void stopRepeatingMacroActionAtNextCycle();
    void stopRepeatingMacroActionAtNextCycleForWindow(QMenuWindow *window);

signals:
    // Once per run, on the main thread: 1 completed, 2 cancelled, 3 failed.
    void macroActionFinished(int executionId, int endStatus);

private:
    MenuActionManager() = default;

    int lastExecutionId = 0;
    int runningExecutionId = 0;
};
