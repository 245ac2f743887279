// Actions on recorded elements of other applications without the mouse:
// picking a menu item, sending an accessibility action, waiting for an
// element to come or go, and framing an element for a while.

#include "actionexecutionhandler.h"

#include "accessibility.h"
#include "actionoptionvalues.h"
#include "actiontargetfinder.h"
#include "macrotimings.h"
#include "otherwindows.h"
#include "qthighlighterwindow.h"
#include "threadhandoff.h"
#include "waitinterruption.h"

#include <QDebug>

#include <condition_variable>

using namespace ActionOptionValues;

// One look-up on the main thread, shared by the attempts of one action.
struct ActionExecutionHandler::ElementTaskFlight
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    ElementTaskResult result;
};

bool ActionExecutionHandler::runElementTask(int timeoutMs, const std::function<void(ElementTaskResult &)> &task,
                                            ElementTaskResult &result)
{
    std::shared_ptr<ElementTaskFlight> flight = pendingElementTask;
    if (!flight) {
        flight = std::make_shared<ElementTaskFlight>();
        pendingElementTask = flight;
        executeInMainThreadWithMaximumPriority([flight, task] {
            ElementTaskResult found;
            task(found);
            std::lock_guard<std::mutex> lock(flight->mutex);
            flight->result = found;
            flight->finished = true;
            flight->done.notify_all();
        });
    }
    std::unique_lock<std::mutex> lock(flight->mutex);
    if (!waitUnlessInterrupted(lock, flight->done, qMax(0, timeoutMs), [&flight] { return flight->finished; })) {
        if (!waitIsInterrupted())
            qDebug() << "Error: UI element task timed out";
        return false;
    }
    result = flight->result;
    pendingElementTask.reset();
    return true;
}

namespace {

// The task that finds the recorded element and its frame. The action is
// kept, and with it the identifier, for as long as the task may run.
std::function<void(ActionExecutionHandler::ElementTaskResult &)>
findElementTask(const UIElementIdentifier *identifier, const QSharedPointer<NWAction> &keptAction,
                UIElementSearchOptions options, const QVariant &hint)
{
    return [identifier, keptAction, options, hint](ActionExecutionHandler::ElementTaskResult &result) {
        result.code = lookUpNotingSilence(result.unanswered, [&] {
            return ActionTargetFinder::get()->findElement(identifier, result.element, options, hint);
        });
        if (result.code == UIElementFound)
            result.rect = result.element.screenRect();
    };
}

// The task that finds the recorded element and, unless no user could act on
// it (disabled, or in a greyed-out menu), sends it the accessibility action
// with that messaging time-out; the answer is awaited off the main thread.
// The element's frame is read before the action and, where `hintFrame` asks
// for it, again after sending it.
std::function<void(ActionExecutionHandler::ElementTaskResult &)>
findAndSendTask(const std::function<void(ActionExecutionHandler::ElementTaskResult &)> &find,
                const QString &actionName, int actionTimeout, ActionExecutionHandler::HintFrame hintFrame)
{
    return [find, actionName, actionTimeout, hintFrame](ActionExecutionHandler::ElementTaskResult &result) {
        find(result);
        if (result.code != UIElementFound)
            return;
        result.disabled = elementIsDisabled(result.element) || menuItemIsInDisabledMenu(result.element);
        if (result.disabled)
            return;
        result.reply = sendActionToUIElement(result.element, actionName, actionTimeout);
        if (hintFrame == ActionExecutionHandler::HintFrame::AfterTheAction) {
            const QRect after = result.element.screenRect();
            if (!after.isEmpty())
                result.rect = after;
        }
    };
}

} // namespace

// What an action on a recorded element says when it fails, by why.
struct ActionExecutionHandler::ElementActionTexts
{
    const char *invalid;
    const char *tooLong;
    const char *disabled;
    const char *error;   // %1: why, a sentence of its own
    const char *notResponding;
    const char *quit;
    const char *notFound;
    const char *unexpected;
};

void ActionExecutionHandler::performOnTargetUIElement(const NWAction &action, const QString &actionName,
                                                      int actionTimeout, HintFrame hintFrame,
                                                      const ElementActionTexts &texts)
{
    const UIElementIdentifier *identifier = identifierOption(action, QStringLiteral("targetUIElement"));
    if (!identifierIsValid(identifier)) {
        signalActionFailed(tr(texts.invalid), false);
        return;
    }
    const auto find = findElementTask(identifier, currentAction(), uiElementSearchOptions(), targetPointHint);
    ElementTaskResult result;
    if (!runElementTask(actionTimeout + macroTimings().uiElementTaskTimeout,
                        findAndSendTask(find, actionName, actionTimeout, hintFrame), result)) {
        signalActionFailed(tr(texts.tooLong), true);
        return;
    }
    switch (result.code) {
    case UIElementFound:
        if (result.disabled) {
            signalActionFailed(tr(texts.disabled), true);
            return;
        }
        if (result.reply) {
            // An action the application may still carry out later, or may
            // have carried out before it quit, is not sent again.
            const QString failure = actionReplyFailure(*result.reply, actionName, actionTimeout,
                                                       {tr(texts.error), tr(texts.notResponding), tr(texts.quit)});
            if (!failure.isNull()) {
                signalActionFailed(failure, false);
                return;
            }
        }
        // An element without a frame leaves the hint as it was.
        if (!result.rect.isEmpty())
            targetPointHint = result.rect.center();
        return;
    case UIElementNotFound:
        // An element missed while its application did not answer may still
        // be there.
        signalActionFailed(tr(result.unanswered ? texts.notResponding : texts.notFound), true);
        return;
    default:
        signalActionFailed(tr(texts.unexpected), true);
        return;
    }
}

void ActionExecutionHandler::pickMenuItem(const NWAction &action)
{
    // The pick is made and its answer awaited before the action ends, so
    // that a refusal is reported; it waits as long as a command does by
    // default.
    static const ElementActionTexts texts = {
        QT_TR_NOOP("The menu item is invalid."),
        QT_TR_NOOP("Searching for the menu item took too long to complete"),
        QT_TR_NOOP("The menu item is disabled."),
        QT_TR_NOOP("An error has occurred while trying to pick a menu item.\n\n%1"),
        QT_TR_NOOP("The application of the menu item does not respond."),
        QT_TR_NOOP("The application of the menu item quit before it answered the pick."),
        QT_TR_NOOP("The menu item could not be found."),
        QT_TR_NOOP("An unexpected error occured while trying to find the menu item."),
    };
    performOnTargetUIElement(action, QStringLiteral("AXPick"), intOption(action, "actionTimeout"),
                             HintFrame::BeforeTheAction, texts);
}

void ActionExecutionHandler::UIElementAction(const NWAction &action)
{
    static const ElementActionTexts texts = {
        QT_TR_NOOP("The UI element is invalid."),
        QT_TR_NOOP("Searching for the UI element took too long to complete"),
        QT_TR_NOOP("The UI element is disabled."),
        QT_TR_NOOP("An error has occurred while trying to send a command to a UI element.\n\n%1"),
        QT_TR_NOOP("The application of the UI element does not respond."),
        QT_TR_NOOP("The application of the UI element quit before it answered the command."),
        QT_TR_NOOP("The UI element could not be found."),
        QT_TR_NOOP("An unexpected error occured while trying to find the UI element."),
    };
    performOnTargetUIElement(action, stringOption(action, "actionName"), intOption(action, "actionTimeout"),
                             HintFrame::AfterTheAction, texts);
}

void ActionExecutionHandler::waitForUIElement(const NWAction &action)
{
    setFailureTimeout(intOption(action, "pauseTime"));
    if (intOption(action, "waitFor") == 0) {
        QPoint point;
        getUIElementInteractionPointOrHandleFailure(point, action, QStringLiteral("targetUIElement"),
                                                    tr("UI element"), PointUse::AwaitShowing);
        return;
    }
    const UIElementIdentifier *identifier = identifierOption(action, QStringLiteral("targetUIElement"));
    if (!identifierIsValid(identifier)) {
        signalActionFailed(tr("The UI element is invalid."), false);
        return;
    }
    const QSharedPointer<NWAction> keptAction = currentAction();
    const UIElementSearchOptions options = uiElementSearchOptions();
    const QVariant hint = targetPointHint;
    ElementTaskResult result;
    const bool finished = runElementTask(
        macroTimings().uiElementTaskTimeout,
        [identifier, keptAction, options, hint](ElementTaskResult &found) {
            QPoint point;
            found.code = lookUpNotingSilence(found.unanswered, [&] {
                return ActionTargetFinder::get()->findInteractionPoint(identifier, point, false, options, hint,
                                                                       nullptr, nullptr);
            });
        },
        result);
    if (finished && result.code == UIElementFound) {
        signalActionFailed(tr("The UI element still exists."), true);
        return;
    }
    // An element missed while its application did not answer may still be
    // there: waiting goes on. Everything else counts as gone, a look-up that
    // takes too long included.
    if (finished && result.unanswered)
        signalActionFailed(tr("The application of the UI element does not respond."), true);
}

void ActionExecutionHandler::highlightUIElement(const NWAction &action)
{
    const UIElementIdentifier *identifier = identifierOption(action, QStringLiteral("targetUIElement"));
    if (!identifierIsValid(identifier)) {
        signalActionFailed(tr("The specified UI element is invalid."), false);
        return;
    }
    ElementTaskResult result;
    if (!runElementTask(macroTimings().uiElementTaskTimeout,
                        findElementTask(identifier, currentAction(), uiElementSearchOptions(), targetPointHint),
                        result)) {
        signalActionFailed(tr("Searching for the UI element took too long to complete"), true);
        return;
    }
    switch (result.code) {
    case UIElementFound: {
        // An element without a frame on screen shows no highlight.
        if (result.rect.isEmpty()) {
            signalActionFailed(tr("The UI element was found but is not showing."), true);
            return;
        }
        const int duration = intOption(action, "duration");
        const QColor colour = colorOption(action, "color");
        const QRect rect = result.rect;
        // The frame outlives the action; it closes and goes by itself.
        executeInMainThread([rect, duration, colour] {
            auto *window = new QtHighlighterWindow(rect, duration, colour, nullptr);
            QObject::connect(window, &QtHighlighterWindow::closed, window, &QObject::deleteLater);
        });
        return;
    }
    case UIElementNotFound:
        signalActionFailed(result.unanswered ? tr("The application of the UI element does not respond.")
                                             : tr("The UI element could not be found."),
                           true);
        return;
    default:
        signalActionFailed(tr("An unexpected error occurred while trying to find the UI element."), true);
        return;
    }
}
