// The pages of the click, click-and-drag, scroll and move-mouse actions: a
// UI-element target or a screen position, by the action's target type.

#include "qtmacroeditorwindow.h"
#include "ui_qtmacroeditorwindow.h"

#include "platform.h"
#include "uielementcollection.h"
#include "updatepauser.h"

// Binds the widgets of four mouse actions to their options and shows only the rows that suit the
// chosen target type. Setup connects each widget to an action kind and an option name; the refresh
// methods later read targetType from the current action and switch rows between a UI element, a
// screen position and, for drags, a delta. Click, scroll and move-mouse share one refresh that
// finds widgets by name, while drag has its own because its start and end vary separately.
// Refreshing changes visibility and enabling and writes no option, so values in hidden rows are
// kept.
UIElementIdentifier *QtMacroEditorWindow::dragStartElement(NWAction *action)
{
    return uiElementOption(action, QStringLiteral("targetStartUIElement"));
}

namespace {

// A function rather than a constant, so that the text is translated when setup asks for it and not
// during static initialization, before a translator could be installed. The braced key names are
// passed on unreplaced, so translations must keep them exactly as they are.
QString elementInstructions()
{
    return QtMacroEditorWindow::tr("Move the mouse cursor over the UI element you want to pick. Press {ACCEPT} to "
                                   "select it, or press {CANCEL} to cancel. In an open menu, press {MENUACCEPT}: "
                                   "the menu would choose its item on {ACCEPT}.");
}

} // namespace

// Each binding names both an action kind and an option, because the pages reuse option names:
// click, scroll and moveMouse all have targetPositionX. A binding made with the wrong kind would
// tie the widget to another action's option.
void QtMacroEditorWindow::setupPointerBindings()
{
    // Filled by position from braced lists in the calls below, in the order super, shift, alt,
    // control. All four members have the same type, so swapped boxes would still compile and would
    // set the wrong modifier.
    struct Modifiers
    {
        QCheckBox *superBox, *shift, *alt, *control;
    };
    auto bindModifiers = [this](const QString &kind, const Modifiers &boxes, const QString &label) {
        // Named after the keys of this keyboard: the Command option is the
        // Ctrl key, the Control option the Super key.
        boxes.superBox->setText(modifierKeyName(Qt::ControlModifier));
        boxes.shift->setText(modifierKeyName(Qt::ShiftModifier));
        boxes.alt->setText(modifierKeyName(Qt::AltModifier));
        boxes.control->setText(modifierKeyName(Qt::MetaModifier));
        // The option names follow the Qt modifiers as macOS maps them, where ControlModifier is
        // the Command key and MetaModifier is Control. Text and option must therefore be changed
        // as a pair, or a box would name one key and store another.
        setupCheckBox(boxes.superBox, kind, QStringLiteral("modifiersSuper"), label);
        setupCheckBox(boxes.shift, kind, QStringLiteral("modifiersShift"), label);
        setupCheckBox(boxes.alt, kind, QStringLiteral("modifiersAlt"), label);
        setupCheckBox(boxes.control, kind, QStringLiteral("modifiersControl"), label);
    };
    // Shared by click, scroll and moveMouse. Drag does not use these three, as it stores a
    // separate start and end.
    const QString x = QStringLiteral("targetPositionX");
    const QString y = QStringLiteral("targetPositionY");
    const QString element = QStringLiteral("targetUIElement");

    const QString click = QStringLiteral("click");
    setupComboBox(ui->clickTypeComboBox, click, QStringLiteral("clickType"), tr("Edit Click Type"));
    setupComboBox(ui->clickMouseButtonComboBox, click, QStringLiteral("mouseButton"), tr("Edit Click Mouse Button"));
    setupComboBox(ui->clickTargetComboBox, click, QStringLiteral("targetType"), tr("Edit Click Target"));
    setupLineEditOrTextEdit(ui->clickPositionXLineEdit, click, x, tr("Edit Click X"), true);
    setupLineEditOrTextEdit(ui->clickPositionYLineEdit, click, y, tr("Edit Click Y"), true);
    bindModifiers(click, {ui->clickSuperCheckBox, ui->clickShiftCheckBox, ui->clickAltCheckBox, ui->clickControlCheckBox},
                  tr("Set Click Modifiers"));
    setupUIElementPickerWithOffset(
        ui->clickUIElementPicker, click, element, tr("Set Click UI Element"),
        tr("Editing UI element target for click location:"), elementInstructions(), tr("Set Click Offset"),
        tr("Move the mouse cursor to where you want the click to occur relative to the highlighted UI element. The "
           "UI element must currently exist in its application. Press {ACCEPT} to set it, or press {CANCEL} to "
           "cancel."),
        QString(), true, false);
    // One pick yields both coordinates, so the button takes both option names, the same two that
    // the line edits above write.
    setupScreenPositionSetButton(ui->clickPositionSetButton, click, x, y, tr("Set Click Position"),
                                 tr("Move the mouse cursor to where you want the click to occur. Press {ACCEPT} to "
                                    "set it, or press {CANCEL} to cancel."));

    // A drag has two ends, each with its own element picker, coordinate fields and set button,
    // plus a delta that can stand in for the end. All of them are bound here whatever the target
    // type; refreshClickAndDragActionOptions decides which can be seen.
    const QString drag = QStringLiteral("clickAndDrag");
    setupComboBox(ui->clickAndDragMouseButtonComboBox, drag, QStringLiteral("mouseButton"),
                  tr("Edit Click and Drag Button"));
    setupComboBox(ui->clickAndDragTargetComboBox, drag, QStringLiteral("targetType"), tr("Edit Click and Drag Target"));
    setupLineEditOrTextEdit(ui->clickAndDragStartPositionXLineEdit, drag, QStringLiteral("targetStartPositionX"),
                            tr("Edit Start X"), true);
    setupLineEditOrTextEdit(ui->clickAndDragStartPositionYLineEdit, drag, QStringLiteral("targetStartPositionY"),
                            tr("Edit Start Y"), true);
    setupLineEditOrTextEdit(ui->clickAndDragEndPositionXLineEdit, drag, QStringLiteral("targetEndPositionX"),
                            tr("Edit End X"), true);
    setupLineEditOrTextEdit(ui->clickAndDragEndPositionYLineEdit, drag, QStringLiteral("targetEndPositionY"),
                            tr("Edit End Y"), true);
    // Used with target type 4, where the end is given as a distance and not as an element or a
    // position.
    setupLineEditOrTextEdit(ui->clickAndDragDeltaXLineEdit, drag, QStringLiteral("deltaX"), tr("Edit Delta X"), true);
    setupLineEditOrTextEdit(ui->clickAndDragDeltaYLineEdit, drag, QStringLiteral("deltaY"), tr("Edit Delta Y"), true);
    setupUIElementPickerWithOffset(
        ui->clickAndDragStartUIElementPicker, drag, QStringLiteral("targetStartUIElement"), tr("Set Start UI Element"),
        tr("Editing UI element target for start of drag:"), elementInstructions(), tr("Set Start Offset"),
        tr("Move the mouse cursor to where you want the drag to start relative to the highlighted UI element. The "
           "UI element must currently exist in its application. Press {ACCEPT} to set it, or press {CANCEL} to "
           "cancel."),
        QString(), true, false);
    setupUIElementPickerWithOffset(
        ui->clickAndDragEndUIElementPicker, drag, QStringLiteral("targetEndUIElement"), tr("Set End UI Element"),
        tr("Editing UI element target for end of drag:"), elementInstructions(), tr("Set End Offset"),
        tr("Move the mouse cursor to where you want the drag to end relative to the highlighted UI element. The UI "
           "element must currently exist in its application. Press {ACCEPT} to set it, or press {CANCEL} to "
           "cancel."),
        QString(), true, false);
    bindModifiers(drag,
                  {ui->clickAndDragSuperCheckBox, ui->clickAndDragShiftCheckBox, ui->clickAndDragAltCheckBox,
                   ui->clickAndDragControlCheckBox},
                  tr("Set Click and Drag Modifiers"));
    setupScreenPositionSetButton(ui->clickAndDragStartPositionSetButton, drag, QStringLiteral("targetStartPositionX"),
                                 QStringLiteral("targetStartPositionY"), tr("Set Start Position"),
                                 tr("Move the mouse cursor to where you want the drag to start. Press {ACCEPT} to "
                                    "set it, or press {CANCEL} to cancel."));
    setupScreenPositionSetButton(ui->clickAndDragEndPositionSetButton, drag, QStringLiteral("targetEndPositionX"),
                                 QStringLiteral("targetEndPositionY"), tr("Set End Position"),
                                 tr("Move the mouse cursor to where you want the drag to end. Press {ACCEPT} to set "
                                    "it, or press {CANCEL} to cancel."));

    // Scroll keeps two pairs of numbers apart: targetPositionX and targetPositionY say where the
    // scroll happens, scrollX and scrollY say how much. Only the first pair depends on the target
    // type; the amount fields are not touched by the row refresh.
    const QString scroll = QStringLiteral("scroll");
    setupComboBox(ui->scrollTargetComboBox, scroll, QStringLiteral("targetType"), tr("Edit Scroll Target"));
    setupLineEditOrTextEdit(ui->scrollPositionXLineEdit, scroll, x, tr("Edit Scroll Position X"), true);
    setupLineEditOrTextEdit(ui->scrollPositionYLineEdit, scroll, y, tr("Edit Scroll Position Y"), true);
    setupLineEditOrTextEdit(ui->scrollAmountXLineEdit, scroll, QStringLiteral("scrollX"), tr("Edit Scroll X"), true);
    setupLineEditOrTextEdit(ui->scrollAmountYLineEdit, scroll, QStringLiteral("scrollY"), tr("Edit Scroll Y"), true);
    setupUIElementPickerWithOffset(
        ui->scrollUIElementPicker, scroll, element, tr("Set Scroll UI Element"),
        tr("Editing UI element target for scrolling:"), elementInstructions(), tr("Set Scroll Offset"),
        tr("Move the mouse cursor to where you want the scroll to occur relative to the highlighted UI element. "
           "Press {ACCEPT} to set it, or press {CANCEL} to cancel."),
        QString(), true, false);
    bindModifiers(scroll,
                  {ui->scrollSuperCheckBox, ui->scrollShiftCheckBox, ui->scrollAltCheckBox, ui->scrollControlCheckBox},
                  tr("Set Scroll Modifiers"));
    setupScreenPositionSetButton(ui->scrollPositionSetButton, scroll, x, y, tr("Set Scroll Position"),
                                 tr("Move the mouse cursor to where you want the scroll to occur. Press {ACCEPT} to "
                                    "set it, or press {CANCEL} to cancel."));

    // Moving the mouse has a target but no button, click type or modifiers, so only the target
    // widgets are bound.
    const QString move = QStringLiteral("moveMouse");
    setupComboBox(ui->moveMouseTargetComboBox, move, QStringLiteral("targetType"), tr("Edit Move Mouse Target"));
    setupLineEditOrTextEdit(ui->moveMousePositionXLineEdit, move, x, tr("Edit Move Mouse Position X"), true);
    setupLineEditOrTextEdit(ui->moveMousePositionYLineEdit, move, y, tr("Edit Move Mouse Position Y"), true);
    setupUIElementPickerWithOffset(
        ui->moveMouseUIElementPicker, move, element, tr("Set Move Mouse UI Element"),
        tr("Editing UI element target for mouse movement:"), elementInstructions(), tr("Set Move Mouse Offset"),
        tr("Move the mouse cursor to where you want this action to move the mouse, relative to the highlighted UI "
           "element. Press {ACCEPT} to set it, or press {CANCEL} to cancel."),
        QString(), true, false);
    setupScreenPositionSetButton(ui->moveMousePositionSetButton, move, x, y, tr("Set Move Mouse Position"),
                                 tr("Move the mouse cursor to where you want this action to move the mouse. Press "
                                    "{ACCEPT} to set it, or press {CANCEL} to cancel."));
}

// Shows or hides a label together with its fields, so that a row never appears in part. The
// pointers are used unchecked and must not be null.
void QtMacroEditorWindow::showTargetRows(const QList<QWidget *> &widgets, bool visible)
{
    for (QWidget *widget : widgets)
        widget->setVisible(visible);
}

namespace {

// Gives 0 when there is no action, and also when the option is missing or is not a number, since
// toInt then returns 0. The refresh methods thus fall back to the UI element rows.
int targetTypeOf(NWAction *action)
{
    return action ? action->options()->getOption(QStringLiteral("targetType")).toInt() : 0;
}

} // namespace

// Finds widgets by joining the kind and a suffix: "click" and "PositionXLineEdit" give
// clickPositionXLineEdit. The kind must therefore equal the prefix used in the form, and renaming
// a widget there breaks this at run time and not at compile time. The lookup result is used at
// once, so each name has to exist for all three kinds.
void QtMacroEditorWindow::refreshElementOrPositionRows(const QString &kind)
{
    UpdatePauser pauser(this);
    // Only 0 means a UI element; every other value shows the position rows, so exactly one of the
    // two sets is visible.
    const bool element = targetTypeOf(currentAction()) == 0;
    for (const char *suffix : {"UIElementLabel", "UIElementPicker"})
        formWidget<QWidget>(kind + QLatin1String(suffix))->setVisible(element);
    for (const char *suffix :
         {"PositionLabel", "PositionXLineEdit", "PositionYLabel", "PositionYLineEdit", "PositionSetButton"})
        formWidget<QWidget>(kind + QLatin1String(suffix))->setVisible(!element);
}

// The refresh reads the current action without checking its kind, so it should run while a click
// action is current. The scroll and move-mouse versions below work in the same way.
void QtMacroEditorWindow::refreshClickActionOptions()
{
    refreshElementOrPositionRows(QStringLiteral("click"));
}

void QtMacroEditorWindow::refreshScrollActionOptions()
{
    refreshElementOrPositionRows(QStringLiteral("scroll"));
}

void QtMacroEditorWindow::refreshMoveMouseActionOptions()
{
    refreshElementOrPositionRows(QStringLiteral("moveMouse"));
}

// The target type fixes both ends at once. Type 0 is element to element, 1 element to position, 2
// position to element, 3 position to position, and 4 an element with a delta. For type 2, for
// example, the start position and end element rows are shown and the other three sets are hidden.
void QtMacroEditorWindow::refreshClickAndDragActionOptions()
{
    UpdatePauser pauser(this);
    NWAction *action = currentAction();
    const int type = targetTypeOf(action);
    // Every type not listed here starts from a position, so the two start sets are exact
    // opposites.
    const bool startElement = type == 0 || type == 1 || type == 4;
    showTargetRows({ui->clickAndDragStartUIElementLabel, ui->clickAndDragStartUIElementPicker}, startElement);
    showTargetRows({ui->clickAndDragStartPositionLabel, ui->clickAndDragStartPositionXLineEdit,
                    ui->clickAndDragStartPositionYLabel, ui->clickAndDragStartPositionYLineEdit,
                    ui->clickAndDragStartPositionSetButton},
                   !startElement);
    // The end has three sets, each tested by its own types. For 0 to 4 exactly one matches; a new
    // type must be added to one of these tests, or no end row would appear for it.
    showTargetRows({ui->clickAndDragEndUIElementLabel, ui->clickAndDragEndUIElementPicker}, type == 0 || type == 2);
    showTargetRows({ui->clickAndDragEndPositionLabel, ui->clickAndDragEndPositionXLineEdit,
                    ui->clickAndDragEndPositionYLabel, ui->clickAndDragEndPositionYLineEdit,
                    ui->clickAndDragEndPositionSetButton},
                   type == 1 || type == 3);
    showTargetRows({ui->clickAndDragDeltaLabel, ui->clickAndDragDeltaXLineEdit, ui->clickAndDragDeltaYLabel,
                    ui->clickAndDragDeltaYLineEdit, ui->clickAndDragDeltaSetButton},
                   type == 4);
    // Type 4 always starts from an element, so the button stays disabled until the action has a
    // start element, even while its row is visible.
    ui->clickAndDragDeltaSetButton->setEnabled(dragStartElement(action) != nullptr);
}
