// Pointer input of menu windows: a press selects the button under the pointer
// and sliding moves the selection; a release runs the button's click action,
// or its double-click action when the second press came within the
// double-click interval; holding a move button or pressing with Option moves
// the window, Option+Shift resizes it; Command+Shift opens the menu editor at
// the button and Command alone opens the action's target in its editor.

#include "qmenuwindowimpl.h"

#include "menuapplicationcore.h"
#include "menuengine.h"
#include "nwmenu.h"
#include "nwmenuitem.h"
#include "nwmenuitemaction.h"
#include "nwproject.h"
#include "platform.h"
#include "qmenuwidget.h"
#include "uiconstants.h"

#include <QCursor>
#include <QDebug>
#include <QMouseEvent>
#include <QTimer>

namespace {

// 1 left, 2 right, 0 any other button.
int mouseButtonNumber(Qt::MouseButton button)
{
    // Presses and releases of a button numbered 0 are ignored by the handlers below.
    return button == Qt::LeftButton ? 1 : button == Qt::RightButton ? 2 : 0;
}

} // namespace

bool QMenuWindowImpl::shouldResize(QMouseEvent *event) const
{
    return event->modifiers() & Qt::ShiftModifier;
}

void QMenuWindowImpl::setMoveModeFocalPoint()
{
    // The pointer's offset from the window's top left corner. mouseMoveEvent() subtracts it from
    // the pointer's position, which keeps the grabbed spot under the pointer.
    moveFocalPoint = QCursor::pos() - pos();
}

void QMenuWindowImpl::mousePressEvent(QMouseEvent *event)
{
    const int button = mouseButtonNumber(event->button());
    if (!button || !widget)
        return;
    mousePressed = true;
    // While the window is being positioned a press only starts a drag; it selects no button and
    // leaves the double-click state alone.
    if (isInPositionMode()) {
        moveFocalPoint = event->globalPos() - pos();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool control = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    // At most one of the two flags is set. They keep the state at the press, so the release, and a
    // click held back for the double-click interval, act on the keys held then and not on those
    // held later.
    commandShiftHeld = control && shift;
    commandHeld = control && !shift;
    // Has to be worked out before lastMouseButton is overwritten and before
    // startDoubleClickTimer() replaces the timer. Both values must also be set before a button is
    // selected, because updateSelectedButton() uses them to choose the action.
    secondClickOfDoubleClick = button == lastMouseButton && doubleClickTimer && doubleClickTimer->isActive();
    lastMouseButton = button;
    resizing = false;
    if (moveMode) {
        moveMode = false;
        widget->hideMoveModeIndicator(true);
    }
    if ((modifiers & Qt::AltModifier) && !commandHeld && !commandShiftHeld) {
        if (shouldResize(event)) {
            resizing = true;
            beginResizing(event);
        } else {
            moveFocalPoint = event->globalPos() - pos();
            moveMode = true;
            widget->displayMoveModeIndicator(true);
        }
    } else {
        selectButtonAtPoint(event->localPos().toPoint());
    }
    // A press on another button, or with the other mouse button, runs the
    // single-click action held back for a double click at once.
    if (pendingClickAction
        && (pendingClickButtonIndex != widget->selectedButtonIndex() || pendingClickMouseButton != button))
        performPendingClickAction();
    // Comes last because it also clears the pending click. A second press on the same button
    // thereby discards the held single click, and its release runs the double-click action
    // instead.
    startDoubleClickTimer();
}

void QMenuWindowImpl::startDoubleClickTimer()
{
    delete doubleClickTimer;
    pendingClickAction = nullptr;
    pendingClickButtonIndex = -1;
    // Started at the press, so the interval is measured from one press to the next.
    doubleClickTimer = new QTimer(this);
    doubleClickTimer->setSingleShot(true);
    connect(doubleClickTimer, &QTimer::timeout, this, &QMenuWindowImpl::doubleClickTimerExpired);
    doubleClickTimer->start(getDoubleClickTimeInMS());
}

void QMenuWindowImpl::doubleClickTimerExpired()
{
    // No second press came in time, so the held click was a single click after all.
    performPendingClickAction();
}

void QMenuWindowImpl::performPendingClickAction()
{
    // The pending state is cleared before the action runs, so nothing the action sets off can run
    // it again. `held` matters because performMenuItemAction() does not ignore null: it may still
    // close the window.
    NWMenuItemAction *action = pendingClickAction;
    const bool held = !pendingClickAction.isNull();
    pendingClickAction = nullptr;
    pendingClickButtonIndex = -1;
    if (held)
        performMenuItemAction(action);
}

// Presses, slides, releases and leaving the window all change the selection through here, so this
// is where repeating macros and the press-to-move timer start and stop. An unchanged index returns
// early; otherwise each small pointer movement on a button would restart its macro.
void QMenuWindowImpl::updateSelectedButton(int index)
{
    if (!widget)
        return;
    const int old = widget->selectedButtonIndex();
    widget->setSelectedButtonIndex(index);
    if (index == old)
        return;
    update();
    MenuEngine *engine = MenuEngine::get();
    // Comes before the new button's macro is started, so that the request to stop applies to the
    // previous one.
    engine->stopRepeatingMacroActionAtNextCycle();

    NWMenuItemAction *click = nullptr;
    NWMenuItemAction *doubleClick = nullptr;
    clickAndDoubleClickActions(&click, &doubleClick, index);
    // A repeating macro starts while the button is still held.
    NWMenuItemAction *candidate =
        (doubleClick && !doubleClick->isNoAction() && secondClickOfDoubleClick) ? doubleClick : click;
    // With Command held the press is meant for an editor, so no macro starts.
    if (candidate && candidate->shouldRepeat() && !commandHeld && !commandShiftHeld)
        engine->invokeMacroActionAtPath(candidate->macroPath(), project(), true, this, false);

    // Holding a move button or a close button long enough turns the press into a move. Sliding to
    // any other button, or ending the selection, cancels the timer.
    if (isButtonIndexMoveButton(index) || (click && click->type() == NWMenuItemAction::CloseCurrentMenu)) {
        startPressToMoveTimer();
    } else if (pressToMoveTimer) {
        pressToMoveTimer->stop();
        pressToMoveTimer->deleteLater();
        pressToMoveTimer = nullptr;
    }
    selectedButtonChanged(index);
}

void QMenuWindowImpl::startPressToMoveTimer()
{
    delete pressToMoveTimer;
    pressToMoveTimer = new QTimer(this);
    pressToMoveTimer->setSingleShot(true);
    connect(pressToMoveTimer, &QTimer::timeout, this, &QMenuWindowImpl::enterMoveMode);
    pressToMoveTimer->start(UIConstants::menuPressTimeMS);
}

void QMenuWindowImpl::clickAndDoubleClickActions(NWMenuItemAction **click, NWMenuItemAction **doubleClick,
                                                 int index) const
{
    *click = nullptr;
    *doubleClick = nullptr;
    // An index outside the menu and a missing or disabled item leave both results null, which
    // callers treat as no action.
    if (!menu() || index < 0 || index >= menu()->buttonCount())
        return;
    const NWMenuItemVector items = menu()->menuItems();
    const NWMenuItem *item = items.value(index);
    if (!item || !item->isEnabled())
        return;
    // Goes by the button of the last press, which a release and a slide rely on as well.
    if (lastMouseButton == 1) {
        *click = item->leftClickMacroAction();
        *doubleClick = item->doubleClickMacroAction();
    } else if (lastMouseButton == 2) {
        *click = item->rightClickMacroAction();
        *doubleClick = item->doubleRightClickMacroAction();
    }
}

void QMenuWindowImpl::enterMoveMode()
{
    if (moveMode || !widget)
        return;
    // The pointer may have moved since the press, so the offset is taken now; an older one would
    // make the window jump.
    setMoveModeFocalPoint();
    moveMode = true;
    widget->displayMoveModeIndicator(true);
}

void QMenuWindowImpl::exitMoveMode()
{
    if (!moveMode || !widget)
        return;
    moveMode = false;
    widget->hideMoveModeIndicator(true);
}

void QMenuWindowImpl::mouseMoveEvent(QMouseEvent *event)
{
    if (!mousePressed || !menu())
        return;
    const bool positioning = isInPositionMode();
    if (moveMode || positioning) {
        // If the window at (100, 100) was grabbed at (130, 120), the offset is (30, 20), and a
        // pointer at (200, 150) puts the window at (170, 130).
        const QPoint position = event->globalPos() - moveFocalPoint;
        // Lets paintEvent() recognise a window that has just been dragged.
        lastMoveTimer.restart();
        move(position);
        emit moved(position);
        if (moveMode) {
            // Used next time only when the menu remembers its position.
            menu()->setLastPosition(hotSpotCoordinatesForWindowCoordinates(position));
        } else {
            menu()->clearLastPosition();
            // Reports the new place as an offset: the hot spot, kept inside the display, minus the
            // screen point of the window's set position.
            emit repositioned(constrainToInsideOfDisplay(hotSpotCoordinatesForWindowCoordinates(pos()),
                                                         displayBoundsContainingWindow())
                              - screenCoordinatesForWindowPosition(getWindowPosition(), false));
        }
    } else if (!resizing) {
        selectButtonAtPoint(event->localPos().toPoint());
    } else {
        // Resizing may also shift the top left corner, and only then is a move reported.
        const QPoint before = pos();
        doResize(event);
        if (pos() != before)
            emit moved(pos());
    }
}

void QMenuWindowImpl::mouseReleaseEvent(QMouseEvent *event)
{
    if (!mouseButtonNumber(event->button()) || !widget || !menu())
        return;
    mousePressed = false;
    // Nothing runs while the window fades in or out; the selection still
    // ends, so that a repeating macro stops.
    if (state() != Shown) {
        exitMoveMode();
        updateSelectedButton(QMenuWidget::noButton);
        return;
    }
    if (resizing) {
        resizing = false;
        return;
    }
    if (widget->isInPositionMode())
        return;
    // The press became a drag, so the button under the pointer does not run.
    if (moveMode) {
        exitMoveMode();
        updateSelectedButton(QMenuWidget::noButton);
        return;
    }
    const int index = widget->selectedButtonIndex();
    // When handleSpecialCaseOnButtonUp() returns true the release ends here, before any action is
    // looked up.
    if (index == QMenuWidget::noButton || handleSpecialCaseOnButtonUp())
        return;
    if (index < 0 || index >= menu()->buttonCount()) {
        qCritical() << "Error: somehow an invalid button was selected. (This shouldn't ever happen!)";
        return;
    }
    // `index` has been saved, so the selection can end first. That stops a repeating macro and the
    // press-to-move timer before the action runs, which may close the window.
    updateSelectedButton(QMenuWidget::noButton);
    if (commandShiftHeld) {
        MenuApplicationCore::get()->selectButtonInMenuEditorWindow(menu()->menuName(), index, project());
        return;
    }
    NWMenuItemAction *click = nullptr;
    NWMenuItemAction *doubleClick = nullptr;
    clickAndDoubleClickActions(&click, &doubleClick, index);
    // Without a double-click action there is nothing to wait for, so the click runs at once.
    if (!doubleClick || doubleClick->isNoAction()) {
        performMenuItemAction(click);
    } else if (secondClickOfDoubleClick) {
        performMenuItemAction(doubleClick);
    } else if (doubleClickTimer && doubleClickTimer->isActive()) {
        // Held back until it is clear whether a second press follows. With an interval of 400 ms,
        // a press at 0 and a release at 100 hold the click: without another press it runs at 400,
        // while a second press on the button at 300 drops it and its release runs the double-click
        // action.
        pendingClickAction = click;
        pendingClickButtonIndex = index;
        pendingClickMouseButton = lastMouseButton;
    } else {
        // The button was held past the interval, so no double click can follow any more.
        performMenuItemAction(click);
    }
}

void QMenuWindowImpl::leaveEvent(QEvent *event)
{
    QMenuWindow::leaveEvent(event);
    // Leaving only the ring of a radial window (its input region) is not
    // leaving the window: the corners of its square still select.
    if (!moveMode && !geometry().contains(QCursor::pos()))
        updateSelectedButton(QMenuWidget::noButton);
}

void QMenuWindowImpl::paintEvent(QPaintEvent *event)
{
    QMenuWindow::paintEvent(event);
    // A window that was just dragged is painted a second time.
    if (lastMoveTimer.isValid() && lastMoveTimer.elapsed() <= 49 && !forcedRepaintInProgress) {
        // Painting again from inside a paint event would recurse, so the repaint waits for the
        // event loop. The flag keeps that second paint from scheduling a third.
        QTimer::singleShot(0, this, [this] {
            forcedRepaintInProgress = true;
            repaint();
            forcedRepaintInProgress = false;
        });
    }
}

// ---- Button actions ----

void QMenuWindowImpl::performMenuItemAction(NWMenuItemAction *action)
{
    if (commandHeld) {
        selectMenuItemActionTarget(action);
        return;
    }
    // Repeating macros are left out because updateSelectedButton() already starts them while the
    // button is held.
    if (action && !action->isNoAction()) {
        if (action->isMenuWindowAction())
            performMenuWindowAction({action->menuName()}, action->type(), project(), this, false);
        else if (action->type() == NWMenuItemAction::RunMacro && !action->repeats())
            MenuEngine::get()->invokeMacroActionAtPath(action->macroPath(), project(), false, this, false);
    }
    // Reached for a null or empty action too, so a click on a button that does nothing can still
    // hide the menu. A persistent window stays open.
    if (menu() && menu()->hideOnActionPerformed() && !persistent)
        closeWindow();
}

void QMenuWindowImpl::selectMenuItemActionTarget(NWMenuItemAction *action)
{
    if (!action)
        return;
    MenuApplicationCore *core = MenuApplicationCore::get();
    // A menu action without a menu name has nothing to show in the editor.
    if (action->isMenuWindowAction() && !action->menuName().isEmpty())
        core->selectMenuInMenuEditorWindow(action->menuName(), action->openedProject());
    else if (action->isMacroAction())
        core->selectMacroActionInMacroEditorWindow(action->macroPath(), action->openedProject());
}

void QMenuWindowImpl::performMenuWindowAction(const QStringList &menuNames, int type,
                                              const QSharedPointer<NWProject> &project,
                                              QPointer<QMenuWindow> trigger, bool force)
{
    // The trigger may be null or another kind of menu window, which is why both pointers are
    // consulted below.
    auto *triggerWindow = qobject_cast<QMenuWindowImpl *>(trigger.data());
    // Menus opened from a persistently open menu open persistently.
    const bool persistent = triggerWindow ? triggerWindow->persistent.load()
                                          : (trigger && trigger->isPersistentlyInvoked());
    const auto closeTrigger = [&trigger, triggerWindow] {
        if (triggerWindow)
            triggerWindow->closeWindow();
        else if (trigger)
            trigger->uninvoke(nullptr);
    };
    if (project) {
        switch (type) {
        case NWMenuItemAction::OpenMenu:
            project->openMenus(menuNames, persistent, force, trigger);
            break;
        case NWMenuItemAction::CloseCurrentMenu:
            closeTrigger();
            break;
        case NWMenuItemAction::CloseMenu:
            project->closeMenus(menuNames, trigger);
            break;
        case NWMenuItemAction::ToggleMenu:
            project->toggleMenus(menuNames, persistent, force, trigger);
            break;
        case NWMenuItemAction::CloseCurrentAndOpenMenu:
            // Closing comes first here, but `persistent` has already been read, so the new menu
            // still opens the way its trigger was open. The guarded pointer becomes null should
            // the trigger be destroyed.
            closeTrigger();
            project->openMenus(menuNames, persistent, force, trigger);
            break;
        default:
            break;
        }
    } else if (type == NWMenuItemAction::CloseCurrentMenu) {
        // Closing the trigger needs no project; the other kinds have to find their menus by name
        // in one and do nothing without it.
        closeTrigger();
    }
    // The submenu replaces its parent on screen.
    if ((type == NWMenuItemAction::OpenMenu || type == NWMenuItemAction::ToggleMenu) && trigger && trigger->menu()
        && !trigger->menu()->submenuShownSeparately() && !persistent)
        closeTrigger();
}
