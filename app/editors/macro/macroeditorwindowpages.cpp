// The pages of the window actions: which window, and for moving and
// resizing, where it goes and which side or corner is placed there.

#include "qtmacroeditorwindow.h"
#include "ui_qtmacroeditorwindow.h"

#include "editoractionmanager.h"
#include "geometryhelpers.h"
#include "methodaction.h"
#include "qtcustomundodoublespinbox.h"
#include "qtuielementpicker.h"
#include "updatepauser.h"

namespace {

// Value of "targetWindow" for a picked window. It equals the position of "SpecificRadioButton" in
// windowChoiceNames, because the position is what gets stored.
enum TargetWindow { SpecificWindow = 3 };
// Values of "targetType". They are also the rows of the resize page's target box, whose handler
// stores the row index directly, so rows and values must keep the same order.
enum WindowTargetType { ElementTarget = 0, PositionTarget = 1, ProportionalTarget = 2, SizeTarget = 3 };
// The two side or corner values that the code handles by name; they must agree with hotSpotValues.
enum HotSpot { TopLeftHotSpot = 7, CenterHotSpot = 6 };

// Being a function, it has the text translated at the time of the call, whereas a static constant
// would be translated before a translator could be installed.
QString windowInstructions()
{
    return QtMacroEditorWindow::tr("Move the mouse cursor over the window you want to pick. Press {ACCEPT} to "
                                   "select it, or press {CANCEL} to cancel.");
}

QString elementInstructions()
{
    return QtMacroEditorWindow::tr("Move the mouse cursor over the UI element you want to pick. Press {ACCEPT} to "
                                   "select it, or press {CANCEL} to cancel. In an open menu, press {MENUACCEPT}: "
                                   "the menu would choose its item on {ACCEPT}.");
}

} // namespace

namespace {

// Object name suffixes of the nine buttons, row by row. Each entry belongs to the one at the same
// position in hotSpotValues: position 0 is "TopLeftButton" with 7 and position 4 is "CenterButton"
// with 6. Both arrays must be edited together.
const char *const hotSpotNames[] = {"TopLeftButton", "TopButton",        "TopRightButton",
                                    "LeftButton",    "CenterButton",     "RightButton",
                                    "BottomLeftButton", "BottomButton", "BottomRightButton"};
const int hotSpotValues[] = {7, 4, 8, 2, 6, 3, 9, 5, 10};
// The position in this list is the value stored in "targetWindow", from 0 to 3, so reordering it
// would change the meaning of saved options.
const char *const windowChoiceNames[] = {"FocusedRadioButton", "UnderCursorRadioButton", "LastWindowRadioButton",
                                         "SpecificRadioButton"};

// The undo labels and texts of the move and resize pages, which share their
// widgets' names after the kind.
struct PlacementTexts
{
    // The tables below fill these members by position, and since all are strings the compiler
    // cannot notice a swap. A new member needs its text at the same place in both tables.
    QString sideOrCorner, target, targetElement, editorTitle, offset, offsetInstructions, positionX, positionY,
        proportionalX, proportionalY, display, setPosition, setPositionInstructions;
};

} // namespace

void QtMacroEditorWindow::setupWindowBindings()
{
    const QList<QPair<QString, QString>> pages = {
        {QStringLiteral("moveWindow"), tr("Editing target window for 'Move window' action:")},
        {QStringLiteral("resizeWindow"), tr("Editing target window for 'Resize window' action:")},
        {QStringLiteral("focusWindow"), tr("Editing target window for 'Focus window' action:")},
        {QStringLiteral("minimizeWindow"), tr("Editing target window for 'Minimize window' action:")},
        {QStringLiteral("zoomWindow"), tr("Editing target window for 'Zoom window' action:")},
        {QStringLiteral("fullScreenWindow"), tr("Editing target window for 'Full screen window' action:")},
        {QStringLiteral("closeWindow"), tr("Editing target window for 'Close window' action:")},
    };
    // The page's widgets are found by name, the kind followed by a fixed suffix, so each kind here
    // needs a form page that follows this naming.
    for (const auto &page : pages) {
        const QString &kind = page.first;
        QList<QAbstractButton *> buttons;
        QList<QVariant> values;
        for (int value = 0; value < 4; ++value) {
            // The focus page offers no focused window.
            if (auto *button = findChild<QAbstractButton *>(kind + QLatin1String(windowChoiceNames[value]))) {
                buttons.append(button);
                // The value is stored with the button instead of being counted from the buttons
                // found. If the first button is absent, the remaining three still get 1, 2 and 3.
                values.append(value);
            }
        }
        setupRadioButtonGroup(kind, QStringLiteral("targetWindow"), tr("Set Target Window"), buttons, values);
        setupUIElementPicker(formWidget<QtUIElementPicker>(kind + QLatin1String("UIElementPicker")), kind,
                             QStringLiteral("windowUIElement"), tr("Set Target Window"), page.second,
                             windowInstructions(), QStringLiteral("window"), false, false);
    }

    // The texts for the pages that also have a destination. The empty second text of the resize
    // entry is a marker that its target box is not bound below.
    const QList<QPair<QString, PlacementTexts>> placements = {
        {QStringLiteral("moveWindow"),
         {tr("Set Move Window Side/Corner"), tr("Set Move Window Target"), tr("Set Move Window Target UI Element"),
          tr("Editing UI element target for destination of 'Move window' action:"), tr("Set Move Window Offset"),
          tr("Move the mouse cursor to where you want the window moved relative to the highlighted UI element. "
             "Press {ACCEPT} to set it, or press {CANCEL} to cancel."),
          tr("Edit Move Window Position X"), tr("Edit Move Window Position Y"), tr("Set Move Window PositionX"),
          tr("Set Move Window PositionY"), tr("Set Move Window Target Display"), tr("Set Move Window Position"),
          tr("Move the mouse cursor to where you want the window moved. Press {ACCEPT} to set it, or press "
             "{CANCEL} to cancel.")}},
        {QStringLiteral("resizeWindow"),
         {tr("Set Resize Window Side/Corner"), QString(), tr("Set Resize Window Target UI Element"),
          tr("Editing UI element target for destination of 'Resize window' action:"), tr("Set Resize Window Offset"),
          tr("Move the mouse cursor to where you want the window resized relative to the highlighted UI element. "
             "Press {ACCEPT} to set it, or press {CANCEL} to cancel."),
          tr("Edit Resize Window Position X"), tr("Edit Resize Window Position Y"),
          tr("Set Resize Window PositionX"), tr("Set Resize Window PositionY"),
          tr("Set Resize Window Target Display"), tr("Set Resize Window Position"),
          tr("Move the mouse cursor to where you want the window sized. Press {ACCEPT} to set it, or press "
             "{CANCEL} to cancel.")}},
    };
    for (const auto &placement : placements) {
        const QString &kind = placement.first;
        const PlacementTexts &texts = placement.second;
        auto widget = [this, &kind](const char *suffix) { return formWidget<QWidget>(kind + QLatin1String(suffix)); };
        setupHotSpotRadioGroup(kind, QStringLiteral("windowHotSpot"), texts.sideOrCorner);
        // The resize target is set by its own handler with the hot spot.
        if (!texts.target.isEmpty())
            setupComboBox(formWidget<QComboBox>(kind + QLatin1String("TargetComboBox")), kind,
                          QStringLiteral("targetType"), texts.target);
        // The offset texts given here switch on the picker's offset, unlike the window pickers
        // above. The empty role sets no particular kind of element, since the destination need not
        // be a window.
        setupUIElementPickerWithOffset(formWidget<QtUIElementPicker>(kind + QLatin1String("TargetUIElementPicker")),
                                       kind, QStringLiteral("targetUIElement"), texts.targetElement,
                                       texts.editorTitle, elementInstructions(), texts.offset,
                                       texts.offsetInstructions, QString(), true, false);
        // The two position fields accept whole numbers only. The set button below writes the same
        // two options from a point on the screen, so the option names must match.
        setupLineEditOrTextEdit(widget("PositionXLineEdit"), kind, QStringLiteral("targetPositionX"),
                                texts.positionX, true);
        setupLineEditOrTextEdit(widget("PositionYLineEdit"), kind, QStringLiteral("targetPositionY"),
                                texts.positionY, true);
        setupDoubleSpinBox(formWidget<QtCustomUndoDoubleSpinBox>(kind + QLatin1String("ProportionalXSpinBox")), kind,
                           QStringLiteral("displayPositionX"), texts.proportionalX);
        setupDoubleSpinBox(formWidget<QtCustomUndoDoubleSpinBox>(kind + QLatin1String("ProportionalYSpinBox")), kind,
                           QStringLiteral("displayPositionY"), texts.proportionalY);
        setupComboBox(formWidget<QComboBox>(kind + QLatin1String("DisplayComboBox")), kind,
                      QStringLiteral("targetDisplay"), texts.display);
        setupScreenPositionSetButton(formWidget<QAbstractButton>(kind + QLatin1String("PositionSetButton")), kind,
                                     QStringLiteral("targetPositionX"), QStringLiteral("targetPositionY"),
                                     texts.setPosition, texts.setPositionInstructions);
    }
    // Only the resize page has a size, so these two bindings stay outside the shared loop.
    const QString resize = QStringLiteral("resizeWindow");
    setupSpinBox(ui->resizeWindowWidthSpinBox, resize, QStringLiteral("width"), tr("Edit Resize Window Width"));
    setupSpinBox(ui->resizeWindowHeightSpinBox, resize, QStringLiteral("height"), tr("Edit Resize Window Height"));
}

void QtMacroEditorWindow::setupHotSpotRadioGroup(const QString &kind, const QString &option,
                                                 const QString &description)
{
    QList<QAbstractButton *> buttons;
    QList<QVariant> values;
    // Names and values are added in the same pass, which keeps button i and value i together as
    // setupRadioButtonGroup() expects.
    for (int i = 0; i < 9; ++i) {
        buttons.append(formWidget<QAbstractButton>(kind + QLatin1String(hotSpotNames[i])));
        values.append(hotSpotValues[i]);
    }
    setupRadioButtonGroup(kind, option, description, buttons, values);
}

// Each row carries its stored value as data, because rows and values differ. With two screens and
// the window row, rows 0 to 3 hold -2, -1, 0 and 1. The labels count from 1, so "Display 1" stands
// for 0. Negative values mark a display chosen when the macro runs.
void QtMacroEditorWindow::fillDisplayComboBox(QComboBox *box, bool withTargetWindow)
{
    box->clear();
    box->addItem(tr("Display Containing Mouse"), -2);
    if (withTargetWindow)
        box->addItem(tr("Display Containing Window"), -1);
    // The displays the engine counts "targetDisplay" in.
    const int screens = allScreenGeometry().size();
    for (int i = 0; i < screens; ++i)
        box->addItem(tr("Display %1").arg(i + 1), i);
}

// Shared by the move and resize pages: shows the rows that belong to the chosen target type and
// hides the others. With the type for a specific size, all three groups here are hidden and the
// resize page shows its own.
void QtMacroEditorWindow::refreshWindowTargetRows(const QString &kind)
{
    UpdatePauser pauser(this);
    NWAction *action = currentAction();
    if (!action)
        return;
    const int targetWindow = action->options()->getOption(QStringLiteral("targetWindow")).toInt();
    const int type = action->options()->getOption(QStringLiteral("targetType")).toInt();
    auto widgets = [this, &kind](std::initializer_list<const char *> suffixes) {
        QList<QWidget *> list;
        for (const char *suffix : suffixes)
            list.append(formWidget<QWidget>(kind + QLatin1String(suffix)));
        return list;
    };
    // The picker stays visible but is usable only when a specific window is the target.
    formWidget<QWidget>(kind + QLatin1String("UIElementPicker"))->setEnabled(targetWindow == SpecificWindow);
    showTargetRows(widgets({"TargetUIElementPicker", "TargetUIElementLabel"}), type == ElementTarget);
    showTargetRows(widgets({"PositionLabel", "PositionXLineEdit", "PositionYLabel", "PositionYLineEdit",
                            "PositionSetButton"}),
                   type == PositionTarget);
    showTargetRows(widgets({"DisplayLabel", "DisplayComboBox", "ProportionalLabel", "ProportionalYLabel",
                            "ProportionalXSpinBox", "ProportionalYSpinBox"}),
                   type == ProportionalTarget);
    // Refilling keeps the list in step with the screens connected now but loses the selected row.
    // refreshButtonActionOptions() writes the option values afterwards and restores it, so this
    // function should not be called without that step following.
    fillDisplayComboBox(formWidget<QComboBox>(kind + QLatin1String("DisplayComboBox")));
}

void QtMacroEditorWindow::refreshMoveWindowOptions()
{
    refreshWindowTargetRows(QStringLiteral("moveWindow"));
}

void QtMacroEditorWindow::refreshResizeWindowOptions()
{
    UpdatePauser pauser(this);
    NWAction *action = currentAction();
    if (!action)
        return;
    // Handles the rows shared with the move page first; the size rows and the centre button exist
    // only here.
    refreshWindowTargetRows(QStringLiteral("resizeWindow"));
    // Only a specific size can keep the window's centre in place.
    const int type = action->options()->getOption(QStringLiteral("targetType")).toInt();
    showTargetRows({ui->resizeWindowSizeLabel, ui->resizeWindowWidthSpinBox, ui->resizeWindowHeightLabel,
                    ui->resizeWindowHeightSpinBox, ui->resizeWindowCenterButton},
                   type == SizeTarget);
    // This box is not among the bound widgets, so the general refresh does not set it.
    // setCurrentIndex() does not emit activated, so the handler below is not triggered.
    ui->resizeWindowTargetComboBox->setCurrentIndex(type);
}

// Replaces the usual combo box binding because a change of type may also have to change the side
// or corner. Both changes go into one undo block, so a single undo brings back the pair.
void QtMacroEditorWindow::on_resizeWindowTargetComboBox_activated(int index)
{
    NWAction *action = currentAction();
    EditorActionManager *manager = actionManager();
    if (!isEditableAction(action) || !manager)
        return;
    NWActionOptions *options = action->options();
    const QString targetType = QStringLiteral("targetType");
    const QString hotSpot = QStringLiteral("windowHotSpot");
    manager->beginUndoBlock(tr("Set Resize Window Target"), getUIStateRetriever(LibraryAndActionSelectionUIState));
    manager->addActionToUndoBlock(
        new MethodAction(options, "setOption", targetType, index, "setOption", targetType,
                         options->getOption(targetType).toInt()));
    // The centre is offered only for a specific size: any other type cannot
    // keep a centre hot spot.
    const int previousHotSpot = options->getOption(hotSpot).toInt();
    // Example: going from a specific size (3) to a proportional position (2) with the centre (6)
    // chosen records "targetType" 3 to 2 and "windowHotSpot" 6 to 7, the top left corner. Undoing
    // restores 3 and 6. Any other side or corner is kept.
    if (index != SizeTarget && previousHotSpot == CenterHotSpot)
        manager->addActionToUndoBlock(
            new MethodAction(options, "setOption", hotSpot, int(TopLeftHotSpot), "setOption", hotSpot, previousHotSpot));
    manager->endUndoBlockAndExecute();
    // Shows the rows of the new type and hides or shows the centre button accordingly.
    refreshButtonActionOptions();
}
