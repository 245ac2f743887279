// The targets of actions: the interaction point of a recorded UI element, a
// screen position, a position on a display, a window and held modifiers.
// Lookups run on the main thread; the action thread waits for them with a
// time-out.

#include "actionexecutionhandler.h"

#include "actionoptionvalues.h"
#include "actiontargetfinder.h"
#include "apppreferences.h"
#include "macroexecutionhost.h"
#include "macrotimings.h"
#include "nwaction.h"
#include "nwmenu.h"
#include "otherwindows.h"
#include "qmenuwindow.h"
#include "threadhandoff.h"
#include "uielementcollection.h"

#include <QDebug>

using namespace ActionOptionValues;

// Asks for the preference at every call and keeps no copy, so callers fetch the options on their
// own thread and hand them to the main-thread task by value.
UIElementSearchOptions ActionExecutionHandler::uiElementSearchOptions()
{
    UIElementSearchOptions options;
    if (getAppPreference(QStringLiteral("automaticallyFindTranslations")).toBool())
        options |= UIElementSearchUsesTranslations;
    return options;
}

// The caller supplies the four option names, so actions that store their modifiers under different
// names share this mapping. With all four options false the result is an empty set.
Qt::KeyboardModifiers ActionExecutionHandler::actionModifiers(const NWAction &action, const QString &superOption,
                                                              const QString &altOption, const QString &shiftOption,
                                                              const QString &controlOption)
{
    const NWActionOptions *options = action.options();
    Qt::KeyboardModifiers modifiers;
    // Qt's Control is the Command key, its Meta the Control key.
    if (options->getOption(superOption).toBool())
        modifiers |= Qt::ControlModifier;
    if (options->getOption(altOption).toBool())
        modifiers |= Qt::AltModifier;
    if (options->getOption(shiftOption).toBool())
        modifiers |= Qt::ShiftModifier;
    if (options->getOption(controlOption).toBool())
        modifiers |= Qt::MetaModifier;
    return modifiers;
}

// Blocks the action thread while the main thread looks the element up. A false return means
// signalActionFailed has already been called, so a caller just returns. `point` and `pressTarget`
// are written only on success and keep the caller's values otherwise.
bool ActionExecutionHandler::getUIElementInteractionPointOrHandleFailure(QPoint &point, const NWAction &action,
                                                                         const QString &optionName,
                                                                         const QString &elementDescription,
                                                                         PointUse use, PressTarget *pressTarget)
{
    const bool clickable = use == PointUse::Press;
    const UIElementIdentifier *identifier = identifierOption(action, optionName);
    if (!identifierIsValid(identifier)) {
        // The flag tells whether another attempt may help. An invalid identifier stays invalid, so
        // it passes false; a look-up that could succeed a moment later passes true.
        signalActionFailed(tr("The %1 is invalid.").arg(elementDescription), false);
        return false;
    }
    // The tasks keep the action, and with it the identifier, alive.
    QSharedPointer<NWAction> keptAction = currentAction();
    // Holding some other action would not keep this identifier alive, so the pointer is dropped
    // when `action` is not the current one. The owner of `action` must then keep it for as long as
    // a task may run.
    if (keptAction.data() != &action)
        keptAction.reset();
    // Lives on the heap and is shared with the task. After a time-out this method returns while
    // the task may still run and write its answer, which would land in a dead stack frame if these
    // were locals.
    struct Result
    {
        int code = 4;
        QPoint point;
        UIElement *matched = nullptr;
        UIElementPressTarget pressTarget;
        bool unanswered = false;
    };
    const QSharedPointer<Result> result(new Result);
    // Options, hint and time-out are read here on the action thread and copied into the task. The
    // task captures no `this`, so it neither reads the handler's members from the main thread nor
    // depends on the handler's life.
    const UIElementSearchOptions options = uiElementSearchOptions();
    const QVariant hint = targetPointHint;
    const int timeout = macroTimings().uiElementTaskTimeout;
    const bool finished = executeUIElementTask(timeout, [result, identifier, clickable, options, hint, keptAction] {
        result->code = lookUpNotingSilence(result->unanswered, [&] {
            return ActionTargetFinder::get()->findInteractionPoint(identifier, result->point, clickable, options,
                                                                   hint, &result->matched, &result->pressTarget);
        });
    });
    // `result` must not be read on this path, because the task may still be writing to it.
    if (!finished) {
        signalActionFailed(tr("Searching for the %1 took too long to complete").arg(elementDescription), true);
        return false;
    }
    // While waiting for an element to show, one that is there but not clickable counts as not
    // there yet. Rewriting the code before the check below makes it a plain miss, so waiting for
    // an element does not raise it.
    if (result->code == UIElementFoundButNotClickable && use == PointUse::AwaitShowing)
        result->code = UIElementNotFound;
    if (result->code != UIElementFound) {
        signalLookupFailure(result->code, elementDescription, result->unanswered, result->matched, keptAction);
        return false;
    }
    point = result->point;
    // The matched element is a raw pointer, so it is handed over together with the action kept for
    // the look-up. Callers that do not press pass no `pressTarget`.
    if (pressTarget)
        *pressTarget = {true, result->pressTarget, result->matched, keptAction};
    return true;
}

// Turns a look-up code into exactly one signalActionFailed call, whichever case is taken. Runs on
// the action thread after the look-up task has finished, since `matched` and `unanswered` come
// from its result.
void ActionExecutionHandler::signalLookupFailure(int code, const QString &elementDescription, bool unanswered,
                                                 UIElement *matched, const QSharedPointer<NWAction> &keptAction)
{
    switch (code) {
    case 1:
        // An element missed while its application did not answer may still
        // be there.
        if (unanswered)
            signalActionFailed(tr("The application of the %1 does not respond.").arg(elementDescription), true);
        else
            signalActionFailed(tr("The %1 could not be found.").arg(elementDescription), true);
        return;
    case 2: {
        // Read on the action thread and copied, so that the raising task knows which attempt it
        // serves without touching the handler.
        const int attempt = attemptCount();
        const UIElementSearchOptions options = uiElementSearchOptions();
        // Raising comes before the failure is signalled, so a later attempt may find the element
        // clickable. Whether the task finished in time is ignored: this attempt has failed either
        // way. `keptAction` is captured though unused, to hold what `matched` points to.
        executeUIElementTask(macroTimings().uiElementTaskTimeout, [matched, attempt, options, keptAction] {
            ActionTargetFinder::get()->raiseElement(matched, attempt, options);
        });
        signalActionFailed(tr("The %1 was found but is not clickable.").arg(elementDescription), true);
        return;
    }
    case 3:
        signalActionFailed(tr("The %1 is invalid.").arg(elementDescription), false);
        return;
    case UIElementFoundButDisabled:
        signalActionFailed(tr("The %1 is disabled.").arg(elementDescription), true);
        return;
    case UIElementFoundButBlocked:
        signalActionFailed(tr("The %1 was found but a dialog of its application blocks its window.")
                               .arg(elementDescription),
                           true);
        return;
    case UIElementFoundButPopupTakesClick:
        signalActionFailed(tr("The %1 was found but a menu or pop-up of its application is open and takes the click.")
                               .arg(elementDescription),
                           true);
        return;
    case UIElementFoundButPointerHeldElsewhere:
        signalActionFailed(tr("The %1 was found but a menu or pop-up of another application is open and takes the "
                              "click.")
                               .arg(elementDescription),
                           true);
        return;
    default:
        signalActionFailed(tr("An unexpected error occurred while trying to find the %1.").arg(elementDescription),
                           true);
        return;
    }
}

// Type 0 looks up an element, type 1 takes the stored coordinates. Any other type succeeds and
// leaves `point` alone, so callers must set it first: a comment with type 2 appears at the (0, 0)
// its caller put there.
bool ActionExecutionHandler::getActionTargetPosition(QPoint &point, const NWAction &action)
{
    switch (intOption(action, "targetType")) {
    case 0:
        return getUIElementInteractionPointOrHandleFailure(point, action, QStringLiteral("targetUIElement"),
                                                           tr("UI element"), PointUse::PointAt);
    case 1:
        point = QPoint(intOption(action, "targetPositionX"), intOption(action, "targetPositionY"));
        return true;
    default:
        return true;
    }
}

// Adds type 2, a position on a display, to the types getActionTargetPosition knows. It needs the
// window already found, so getTargetWindow has to come first.
bool ActionExecutionHandler::getWindowTargetPosition(QPoint &point, const NWAction &action,
                                                     const NativeUIElement &window)
{
    if (intOption(action, "targetType") != 2)
        return getActionTargetPosition(point, action);
    const NWActionOptions *options = action.options();
    const int display = options->getOption(QStringLiteral("targetDisplay")).toInt();
    const double x = options->getOption(QStringLiteral("displayPositionX")).toDouble() / 100;
    const double y = options->getOption(QStringLiteral("displayPositionY")).toDouble() / 100;
    point = getProportionalScreenPosition(display, x, y, &window);
    return true;
}

// Picks the window by `targetWindow`: 0 the focused one, 1 the one under the pointer, 2 that of
// the previous window action, 3 a recorded element. A false return has already been reported and
// leaves `lastWindow` unchanged.
bool ActionExecutionHandler::getTargetWindow(NativeUIElement &window, const NWAction &action)
{
    const int which = intOption(action, "targetWindow");
    const int timeout = macroTimings().uiElementTaskTimeout;
    // Shared with the tasks for the same reason as the look-up result above: one that outlasts the
    // time-out still has somewhere to write.
    const QSharedPointer<NativeUIElement> found(new NativeUIElement);
    switch (which) {
    case 0:
    case 1: {
        const bool finished = executeUIElementTask(timeout, [found, which] {
            if (which == 0) {
                *found = focusedWindow();
                return;
            }
            // The program's own menu windows are never taken for the target.
            QList<QMenuWindow *> hidden;
            const QList<QMenuWindow *> windows = MacroExecutionHost::get()->getMenuWindows();
            // Only windows visible now are hidden and noted, so a menu window that was hidden
            // before is not shown afterwards. Hiding, looking and showing again stay in one task,
            // which leaves no gap for other main-thread work.
            for (QMenuWindow *menuWindow : windows) {
                if (menuWindow->isVisible()) {
                    menuWindow->hide();
                    hidden << menuWindow;
                }
            }
            *found = windowUnderMouse();
            // The cast calls the show() of QWidget itself, past any function of that name in
            // QMenuWindow.
            for (QMenuWindow *menuWindow : qAsConst(hidden))
                static_cast<QWidget *>(menuWindow)->show();
        });
        if (!finished) {
            signalActionFailed(tr("Searching for the window took too long to complete"), true);
            return false;
        }
        // No focused window or none under the pointer is not a target.
        if (found->isNull()) {
            signalActionFailed(tr("The window could not be found."), true);
            return false;
        }
        window = *found;
        break;
    }
    case 2:
        // Final, because another attempt would find the same empty `lastWindow`; only a window
        // action that got its target fills it.
        if (lastWindow.isNull()) {
            signalActionFailed(
                tr("Cannot get the last window because this macro does not have a previous window action."), false);
            return false;
        }
        window = lastWindow;
        break;
    case 3: {
        const UIElementIdentifier *identifier = identifierOption(action, QStringLiteral("windowUIElement"));
        if (!identifierIsValid(identifier)) {
            signalActionFailed(tr("The specified window is invalid."), false);
            return false;
        }
        QSharedPointer<NWAction> keptAction = currentAction();
        if (keptAction.data() != &action)
            keptAction.reset();
        const QSharedPointer<int> code(new int(4));
        const UIElementSearchOptions options = uiElementSearchOptions();
        const QVariant hint = targetPointHint;
        const bool finished = executeUIElementTask(timeout, [found, code, identifier, options, hint, keptAction] {
            *code = ActionTargetFinder::get()->findElement(identifier, *found, options, hint);
        });
        if (!finished) {
            signalActionFailed(tr("Searching for the window took too long to complete"), true);
            return false;
        }
        if (*code == UIElementNotFound) {
            signalActionFailed(tr("The window could not be found."), true);
            return false;
        }
        // The finder can tell more cases apart, but for a window everything except found and not
        // found is reported alike.
        if (*code != UIElementFound) {
            signalActionFailed(tr("An unexpected error occurred while trying to find the window."), true);
            return false;
        }
        window = *found;
        break;
    }
    default:
        break;
    }
    // Remembered for target 2. If one action moves the focused window and the next resizes the
    // last window, both act on the same one, even when the focus has changed in between.
    lastWindow = window;
    return true;
}
