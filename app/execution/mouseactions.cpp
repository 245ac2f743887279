// Clicks, drags, scrolls and pointer moves, each a sequence of posted mouse
// events with a pause after every event but the scroll. A press goes only
// to a point that a screen shows. An element pressed is checked once more
// when the pointer is there, and the press follows the check's last read at
// once. The pointer goes back only once the system has taken the buttons
// posted.

#include "actionexecutionhandler.h"

#include "actionoptionvalues.h"
#include "actiontargetfinder.h"
#include "geometryhelpers.h"
#include "macrotimings.h"
#include "nwaction.h"
#include "platform.h"

#include <QThread>

#include <cmath>
#include <memory>
#include <mutex>

using namespace ActionOptionValues;

namespace {

QPoint pointOption(const NWAction &action, const char *x, const char *y)
{
    return QPoint(intOption(action, x), intOption(action, y));
}

Qt::KeyboardModifiers modifiersOf(const NWAction &action)
{
    return ActionExecutionHandler::actionModifiers(action, QStringLiteral("modifiersSuper"),
                                                   QStringLiteral("modifiersAlt"), QStringLiteral("modifiersShift"),
                                                   QStringLiteral("modifiersControl"));
}

// Start and end of a drag by its kind: 0 element to element, 1 element to
// position, 2 position to element, 3 position to position, 4 element and an
// offset.
bool dragStartIsPosition(int kind) { return kind == 2 || kind == 3; }
bool dragEndIsElement(int kind) { return kind == 0 || kind == 2; }
bool dragEndIsPosition(int kind) { return kind == 1 || kind == 3; }

} // namespace

void ActionExecutionHandler::savePointerPosition()
{
    std::lock_guard<std::mutex> lock(pointerMutex);
    if (pointerPositionSaved)
        return;
    savedPointerPosition = currentMouseLocation();
    pointerPositionSaved = true;
}

void ActionExecutionHandler::restorePointerPosition()
{
    QPoint position;
    if (takeSavedPointerPosition(position))
        postMouseMove(position);
}

void ActionExecutionHandler::restorePointerOnceButtonsAreTaken(int heldBefore, const QString &failure)
{
    // A window manager holds the pointer still from a press until it has
    // passed the press on to the window (click to focus); moved on before
    // then, the release would reach the window where the pointer went, not
    // on the element.
    if (waitForPostedMouseButtonsToBeTaken(heldBefore, macroTimings().mouseButtonsTakenWait)) {
        restorePointerPosition();
        return;
    }
    // Let through later, the click still lands where it was posted: the
    // pointer stays there, and the action is not posted again.
    QPoint unused;
    takeSavedPointerPosition(unused);
    signalActionFailed(failure, false);
}

void ActionExecutionHandler::pauseAfterMouseEvent() const
{
    QThread::msleep(static_cast<unsigned long>(macroTimings().mouseEventPause));
}

bool ActionExecutionHandler::getPointTarget(QPoint &point, const NWAction &action, const QString &elementOption,
                                            const QString &elementDescription, PointUse use,
                                            PressTarget *pressTarget)
{
    if (intOption(action, "targetType") == 1) {
        point = pointOption(action, "targetPositionX", "targetPositionY");
        return true;
    }
    return getUIElementInteractionPointOrHandleFailure(point, action, elementOption, elementDescription, use,
                                                       pressTarget);
}

bool ActionExecutionHandler::pointerReachesTargets(std::initializer_list<QPoint> points, PointUse use)
{
    for (const QPoint &point : points) {
        // The pointer stops at the screens' edges, where a press would land
        // on whatever is there. A window that the events reach may yet come
        // there, and a screen.
        const QString unreachable = use == PointUse::Press && pointIsOffScreen(point)
            ? tr("The point %1, %2 is not on any screen.").arg(point.x()).arg(point.y())
            : pointerTargetUnreachable(point);
        if (!unreachable.isEmpty()) {
            signalActionFailed(unreachable, true);
            return false;
        }
    }
    return true;
}

bool ActionExecutionHandler::moveToClickableTarget(QPoint &point, PressTarget &target, const NWAction &action)
{
    if (!getPointTarget(point, action, QStringLiteral("targetUIElement"), tr("UI element"), PointUse::Press,
                        &target)
        || !pointerReachesTargets({point}))
        return false;
    targetPointHint = point;
    savePointerPosition();
    postMouseMove(point);
    pauseAfterMouseEvent();
    return true;
}

bool ActionExecutionHandler::pressIfTargetStillTakesIt(const PressTarget &target, const QPoint &point,
                                                       const QString &elementDescription,
                                                       const std::function<void()> &press)
{
    if (!target.lookedUp) {
        press();
        return true;
    }
    // Shared with the check, which may run after the wait for it has ended:
    // then it presses nothing, or it pressed, and the action goes on.
    struct Check
    {
        std::mutex mutex;
        bool abandoned = false;
        bool pressed = false;
        int code = 4;
        bool unanswered = false;
    };
    const auto check = std::make_shared<Check>();
    const UIElementPressTarget element = target.element;
    const bool finished = executeUIElementTask(macroTimings().uiElementTaskTimeout, [check, element, point, press] {
        bool unanswered = false;
        const int code = lookUpNotingSilence(unanswered, [&] {
            return ActionTargetFinder::get()->checkPressAt(element, point);
        });
        std::lock_guard<std::mutex> lock(check->mutex);
        check->code = code;
        check->unanswered = unanswered;
        if (code == UIElementFound && !check->abandoned) {
            press();
            check->pressed = true;
        }
    });
    int code = 4;
    bool unanswered = false;
    {
        std::lock_guard<std::mutex> lock(check->mutex);
        check->abandoned = true;
        if (check->pressed)
            return true;
        code = check->code;
        unanswered = check->unanswered;
    }
    restorePointerPosition();
    if (!finished)
        signalActionFailed(tr("Searching for the %1 took too long to complete").arg(elementDescription), true);
    else
        signalLookupFailure(code, elementDescription, unanswered, target.matched, target.keptAction);
    return false;
}

void ActionExecutionHandler::click(const NWAction &action)
{
    const int clickType = intOption(action, "clickType");
    const int button = intOption(action, "mouseButton");
    const Qt::KeyboardModifiers modifiers = modifiersOf(action);
    QPoint point;
    PressTarget target;
    if (!moveToClickableTarget(point, target, action))
        return;
    const int heldBefore = pressedMouseButtons();
    const auto pressFirst = [point, button, modifiers, clickType] {
        if (clickType >= 0)
            postMouseDown(point, button, 1, modifiers);
    };
    if (!pressIfTargetStillTakesIt(target, point, tr("UI element"), pressFirst))
        return;
    for (int count = 1; count <= clickType + 1; ++count) {
        if (count > 1)
            postMouseDown(point, button, count, modifiers);
        pauseAfterMouseEvent();
        postMouseUp(point, button, count, modifiers);
        pauseAfterMouseEvent();
    }
    restorePointerOnceButtonsAreTaken(
        heldBefore, tr("Another program holds the pointer and has not let the click through."));
}

void ActionExecutionHandler::clickAndDrag(const NWAction &action)
{
    const int button = intOption(action, "mouseButton");
    const int kind = intOption(action, "targetType");
    const Qt::KeyboardModifiers modifiers = modifiersOf(action);

    QPoint start;
    PressTarget startTarget;
    if (dragStartIsPosition(kind)) {
        start = pointOption(action, "targetStartPositionX", "targetStartPositionY");
    } else if (!getUIElementInteractionPointOrHandleFailure(start, action, QStringLiteral("targetStartUIElement"),
                                                            tr("start UI element"), PointUse::Press, &startTarget)) {
        return;
    }
    QPoint end;
    if (dragEndIsElement(kind)) {
        if (!getUIElementInteractionPointOrHandleFailure(end, action, QStringLiteral("targetEndUIElement"),
                                                         tr("end UI element"), PointUse::Press))
            return;
    } else if (dragEndIsPosition(kind)) {
        end = pointOption(action, "targetEndPositionX", "targetEndPositionY");
    } else if (kind == 4) {
        end = start + pointOption(action, "deltaX", "deltaY");
    }
    if (!pointerReachesTargets({start, end}))
        return;

    targetPointHint = end;
    savePointerPosition();
    postMouseMove(start);
    pauseAfterMouseEvent();
    const int heldBefore = pressedMouseButtons();
    if (!pressIfTargetStillTakesIt(startTarget, start, tr("start UI element"),
                                   [start, button, modifiers] { postMouseDown(start, button, 1, modifiers); }))
        return;
    pauseAfterMouseEvent();
    // Eight steps at 10 % to 80 % of the way, then the end itself.
    for (int step = 1; step <= 8; ++step) {
        const QPoint p(int(std::trunc(start.x() + (end.x() - start.x()) * step / 10.0)),
                       int(std::trunc(start.y() + (end.y() - start.y()) * step / 10.0)));
        postMouseDragged(p, button, 1, modifiers);
        pauseAfterMouseEvent();
    }
    postMouseDragged(end, button, 1, modifiers);
    pauseAfterMouseEvent();
    postMouseUp(end, button, 1, modifiers);
    pauseAfterMouseEvent();
    restorePointerOnceButtonsAreTaken(
        heldBefore, tr("Another program holds the pointer and has not let the drag through."));
}

void ActionExecutionHandler::scroll(const NWAction &action)
{
    const Qt::KeyboardModifiers modifiers = modifiersOf(action);
    const int scrollX = intOption(action, "scrollX");
    const int scrollY = intOption(action, "scrollY");
    QPoint point;
    PressTarget target;
    if (!moveToClickableTarget(point, target, action))
        return;
    const int heldBefore = pressedMouseButtons();
    if (!pressIfTargetStillTakesIt(target, point, tr("UI element"), [point, scrollX, scrollY, modifiers] {
            postScrollEvent(point, scrollX, scrollY, modifiers);
        }))
        return;
    restorePointerOnceButtonsAreTaken(
        heldBefore, tr("Another program holds the pointer and has not let the scroll through."));
}

void ActionExecutionHandler::moveMouse(const NWAction &action)
{
    savePointerPosition();
    QPoint point;
    if (!getPointTarget(point, action, QStringLiteral("targetUIElement"), tr("UI element"), PointUse::PointAt)
        || !pointerReachesTargets({point}, PointUse::PointAt))
        return;
    targetPointHint = point;
    postMouseMove(point);
    pauseAfterMouseEvent();
}
