// The pages of the actions on UI elements of other applications: a command
// sent to an element, a highlight, a wait for an element and a menu item
// pick. Only the command page has code of its own: its list of the element's
// commands.

#include "qtmacroeditorwindow.h"
#include "ui_qtmacroeditorwindow.h"

#include "editoractionmanager.h"
#include "methodaction.h"
#include "qcolorbutton.h"
#include "qtuielementpicker.h"
#include "uielementcollection.h"
#include "updatepauser.h"

namespace {

// Binds the pickers and fields of four kinds of action to their options, and keeps the command
// list of the first kind in step with its target element. Refreshing fills that list from the
// element the action stores. Choosing an entry stores the command's name as an undoable step, and
// picking another element stores that element's first command as part of the pick's own step. A
// flag and the target remembered at the start of a pick tie its two signals together.
const QString uiElementAction = QStringLiteral("UIElementAction");
const QString targetUIElement = QStringLiteral("targetUIElement");
const QString actionNameOption = QStringLiteral("actionName");

// A free function has no tr() of its own, so it borrows the window's to keep the text in that
// class's translation context. The names in braces are left in the text as they stand.
QString pickInstructions()
{
    return QtMacroEditorWindow::tr("Move the mouse cursor over the UI element you want to pick. Press {ACCEPT} to "
                                   "select it, or press {CANCEL} to cancel. In an open menu, press {MENUACCEPT}: "
                                   "the menu would choose its item on {ACCEPT}.");
}

} // namespace

// Returns the element stored under an option, or null for a null action, an empty option or an
// object of another class. Callers can therefore pass the result of editableCurrentActionOfKind
// unchecked. The pointer is borrowed from the option and must not be deleted.
UIElementIdentifier *QtMacroEditorWindow::uiElementOption(NWAction *action, const QString &option)
{
    if (!action)
        return nullptr;
    const QVariant value = action->options()->getOption(option);
    QObject *object = value.value<QObject *>();
    // The variant may hold the object under its collection type, which is tried when reading it as
    // a plain QObject gives nothing.
    if (!object)
        object = value.value<UIElementCollection *>();
    return qobject_cast<UIElementIdentifier *>(object);
}

void QtMacroEditorWindow::setupUIElementActionBindings()
{
    setupUIElementPicker(ui->UIElementActionUIElementPicker, uiElementAction, targetUIElement, tr("Set UI Element"),
                         tr("Editing UI element target for command:"), pickInstructions(), QString(), true, true);
    setupSpinBox(ui->UIElementActionTimeoutSpinBox, uiElementAction, QStringLiteral("actionTimeout"),
                 tr("Set UI Element Command Timeout"));
    // The activated signal comes from a user's choice only. The setCurrentIndex call during a
    // refresh does not trigger it, so showing an action creates no undo step.
    connect(ui->UIElementActionComboBox, QOverload<int>::of(&QComboBox::activated), this,
            &QtMacroEditorWindow::onUIElementActionComboBoxActivated);
    // A pick that ends without storing a target (cancelled) changes no
    // command: the target at the start of the pick tells.
    connect(ui->UIElementActionUIElementPicker, &QtUIElementPicker::showInstructions, this, [this] {
        // The instructions can show more than once in one pick; only the first time counts, or a
        // target already replaced could be taken for the original one.
        if (uiElementPickStarted)
            return;
        uiElementPickStarted = true;
        targetBeforeUIElementPick = uiElementOption(currentAction(), targetUIElement);
    });
    connect(ui->UIElementActionUIElementPicker, &QtUIElementPicker::UIElementPicked, this,
            &QtMacroEditorWindow::onUIElementActionUIElementPicked);

    const QString highlight = QStringLiteral("highlightUIElement");
    setupUIElementPicker(ui->highlightUIElementUIElementPicker, highlight, targetUIElement, tr("Set UI Element"),
                         tr("Editing UI element target for highlighting:"), pickInstructions(), QString(), true,
                         false);
    setupColorButton(ui->highlightUIElementColorButton, highlight, QStringLiteral("color"), tr("Set Highlight Color"));
    setupSpinBox(ui->highlightUIElementSpinBox, highlight, QStringLiteral("duration"), tr("Edit Highlight Time"));
    setupCheckBox(ui->highlightUIElementPauseCheckBox, highlight, QStringLiteral("pauseDuring"),
                  tr("Set Pause During Highlight"));

    const QString wait = QStringLiteral("waitForUIElement");
    setupUIElementPicker(ui->waitForUIElementUIElementPicker, wait, targetUIElement, tr("Set UI Element"),
                         tr("Editing UI element target for 'Wait for UI element' action:"), pickInstructions(),
                         QString(), true, false);
    // The values follow the order of the buttons: 0 waits until the element exists and 1 until it
    // does not.
    setupRadioButtonGroup(wait, QStringLiteral("waitFor"), tr("Edit Wait Condition"),
                          {ui->waitForUIElementExistsRadioButton, ui->waitForUIElementDoesNotExistRadioButton}, {0, 1});
    setupSpinBox(ui->waitForUIElementSpinBox, wait, QStringLiteral("pauseTime"), tr("Edit Wait Time"));

    setupUIElementPicker(ui->pickMenuItemUIElementPicker, QStringLiteral("pickMenuItem"), targetUIElement,
                         tr("Set Menu Item"), tr("Editing menu item target:"),
                         tr("Move the mouse cursor over the menu item you want to pick. Press {MENUACCEPT} to select "
                            "it (its menu would choose it on {ACCEPT}), or press {CANCEL} to cancel."),
                         QStringLiteral("menu item"), false, false);
}

void QtMacroEditorWindow::refreshUIElementActionOptions()
{
    UpdatePauser pauser(this);
    NWAction *action = currentAction();
    if (!action)
        return;
    QComboBox *commands = ui->UIElementActionComboBox;
    const UIElementIdentifier *identifier = uiElementOption(action, targetUIElement);
    const QString name = action->options()->getOption(actionNameOption).toString();
    commands->clear();
    // Without an element there are no commands to list, so the box is left empty and disabled, and
    // the stored command name is not changed.
    if (!identifier || identifier->isNull()) {
        commands->setEnabled(false);
        return;
    }
    commands->setEnabled(true);
    commands->addItems(identifier->actionDescriptions());
    // Descriptions and names are parallel lists, so an index in one is valid in the other. With
    // the names {"press", "focus"}, a stored "focus" selects row 1. A name the element does not
    // offer gives -1, which leaves the box without a selection.
    commands->setCurrentIndex(identifier->actionNames().indexOf(name));
}

void QtMacroEditorWindow::onUIElementActionComboBoxActivated(int index)
{
    NWAction *action = editableCurrentActionOfKind(uiElementAction);
    const UIElementIdentifier *identifier = uiElementOption(action, targetUIElement);
    if (!action || !identifier)
        return;
    const QStringList names = identifier->actionNames();
    // An index outside the list stores an empty name. The undo half of the step takes its value
    // from the option as it is before the change, so it has to be built before the step is
    // executed.
    const QString name = index >= 0 && index < names.size() ? names.at(index) : QString();
    // A step also when the command is the one stored.
    actionManager()->executeAction(new MethodAction(action->options(), "setOption", actionNameOption, name,
                                                    "setOption", actionNameOption,
                                                    action->options()->getOption(actionNameOption).toString()),
                                   tr("Set UI Element Action"), getUIStateRetriever(LibraryAndActionSelectionUIState));
}

void QtMacroEditorWindow::onUIElementActionUIElementPicked()
{
    const bool started = uiElementPickStarted;
    // Reset before any return below, so that the next pick records its own starting target even
    // when this one changes nothing.
    uiElementPickStarted = false;
    NWAction *action = editableCurrentActionOfKind(uiElementAction);
    UIElementIdentifier *identifier = uiElementOption(action, targetUIElement);
    // Without a new target the pick stored no step to join.
    if (!action || !started || identifier == targetBeforeUIElementPick.data())
        return;
    // The old command may not exist on the new element, so the first one offered is taken, or an
    // empty name if there is none.
    const QStringList names = identifier ? identifier->actionNames() : QStringList();
    const QString name = names.isEmpty() ? QString() : names.constFirst();
    // Joins the undo block of the pick, so one undo brings back both the element and its command.
    // This relies on the new target having just been stored as the last step; the checks above
    // return when no new target was stored.
    actionManager()->executeActionAndAddToLastUndoBlock(new MethodAction(
        action->options(), "setOption", actionNameOption, name, "setOption", actionNameOption,
        action->options()->getOption(actionNameOption).toString()));
    // The list still shows the commands of the previous element until it is filled again.
    refreshButtonActionOptions();
}
