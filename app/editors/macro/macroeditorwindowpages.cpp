// The pages of the window actions: which window, and for moving and
// resizing, where it goes and which side or corner is placed there.

#include "qtmacroeditorwindow.h"
#include "ui_qtmacroeditorwindow.h"

#include "editoractionmanager.h"
#include "methodaction.h"
#include "updatepauser.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

enum TargetWindow { SpecificWindow = 3 };
enum WindowTargetType { ElementTarget = 0, PositionTarget = 1, ProportionalTarget = 2, SizeTarget = 3 };
enum HotSpot { TopLeftHotSpot = 7, CenterHotSpot = 6 };

QString windowInstructions()
{
    return QtMacroEditorWindow::tr("Move the mouse cursor over the window you want to pick. Press {ACCEPT} to "
                                   "select it, or press {CANCEL} to cancel.");
}

QString elementInstructions()
{
    return QtMacroEditorWindow::tr("Move the mouse cursor over the UI element you want to pick. Press {ACCEPT} to "
                                   "select it, or press {CANCEL} to cancel.");
}

} // namespace

void QtMacroEditorWindow::setupWindowBindings()
{
    struct WindowPage
    {
        QString kind;
        QString title;
        QList<QAbstractButton *> buttons;
        QList<QVariant> values;
        QtUIElementPicker *picker;
    };
    const QList<WindowPage> pages = {
        {QStringLiteral("moveWindow"), tr("Editing target window for 'Move window' action:"),
         {ui->moveWindowFocusedRadioButton, ui->moveWindowUnderCursorRadioButton, ui->moveWindowLastWindowRadioButton,
          ui->moveWindowSpecificRadioButton},
         {0, 1, 2, 3}, ui->moveWindowUIElementPicker},
        {QStringLiteral("resizeWindow"), tr("Editing target window for 'Resize window' action:"),
         {ui->resizeWindowFocusedRadioButton, ui->resizeWindowUnderCursorRadioButton,
          ui->resizeWindowLastWindowRadioButton, ui->resizeWindowSpecificRadioButton},
         {0, 1, 2, 3}, ui->resizeWindowUIElementPicker},
        {QStringLiteral("focusWindow"), tr("Editing target window for 'Focus window' action:"),
         {ui->focusWindowUnderCursorRadioButton, ui->focusWindowLastWindowRadioButton,
          ui->focusWindowSpecificRadioButton},
         {1, 2, 3}, ui->focusWindowUIElementPicker},
        {QStringLiteral("minimizeWindow"), tr("Editing target window for 'Minimize window' action:"),
         {ui->minimizeWindowFocusedRadioButton, ui->minimizeWindowUnderCursorRadioButton,
          ui->minimizeWindowLastWindowRadioButton, ui->minimizeWindowSpecificRadioButton},
         {0, 1, 2, 3}, ui->minimizeWindowUIElementPicker},
        {QStringLiteral("zoomWindow"), tr("Editing target window for 'Zoom window' action:"),
         {ui->zoomWindowFocusedRadioButton, ui->zoomWindowUnderCursorRadioButton, ui->zoomWindowLastWindowRadioButton,
          ui->zoomWindowSpecificRadioButton},
         {0, 1, 2, 3}, ui->zoomWindowUIElementPicker},
        {QStringLiteral("fullScreenWindow"), tr("Editing target window for 'Full screen window' action:"),
         {ui->fullScreenWindowFocusedRadioButton, ui->fullScreenWindowUnderCursorRadioButton,
          ui->fullScreenWindowLastWindowRadioButton, ui->fullScreenWindowSpecificRadioButton},
         {0, 1, 2, 3}, ui->fullScreenWindowUIElementPicker},
        {QStringLiteral("closeWindow"), tr("Editing target window for 'Close window' action:"),
         {ui->closeWindowFocusedRadioButton, ui->closeWindowUnderCursorRadioButton,
          ui->closeWindowLastWindowRadioButton, ui->closeWindowSpecificRadioButton},
         {0, 1, 2, 3}, ui->closeWindowUIElementPicker},
    };
    const QList<QVariant> hotSpots = {7, 4, 8, 2, 6, 3, 9, 5, 10};
    for (const WindowPage &page : pages) {
        setupRadioButtonGroup(page.kind, QStringLiteral("targetWindow"), tr("Set Target Window"), page.buttons,
                              page.values);
        setupUIElementPicker(page.picker, page.kind, QStringLiteral("windowUIElement"), tr("Set Target Window"),
                             page.title, windowInstructions(), QStringLiteral("window"), false, false);
        if (page.kind == QLatin1String("moveWindow")) {
            setupRadioButtonGroup(page.kind, QStringLiteral("windowHotSpot"), tr("Set Move Window Side/Corner"),
                                  {ui->moveWindowTopLeftButton, ui->moveWindowTopButton, ui->moveWindowTopRightButton,
                                   ui->moveWindowLeftButton, ui->moveWindowCenterButton, ui->moveWindowRightButton,
                                   ui->moveWindowBottomLeftButton, ui->moveWindowBottomButton,
                                   ui->moveWindowBottomRightButton},
                                  hotSpots);
            setupComboBox(ui->moveWindowTargetComboBox, page.kind, QStringLiteral("targetType"),
                          tr("Set Move Window Target"));
            setupUIElementPickerWithOffset(
                ui->moveWindowTargetUIElementPicker, page.kind, QStringLiteral("targetUIElement"),
                tr("Set Move Window Target UI Element"),
                tr("Editing UI element target for destination of 'Move window' action:"), elementInstructions(),
                tr("Set Move Window Offset"),
                tr("Move the mouse cursor to where you want the window moved relative to the highlighted UI "
                   "element. Press {ACCEPT} to set it, or press {CANCEL} to cancel."),
                QString(), true, false);
            setupLineEditOrTextEdit(ui->moveWindowPositionXLineEdit, page.kind, QStringLiteral("targetPositionX"),
                                    tr("Edit Move Window Position X"), true);
            setupLineEditOrTextEdit(ui->moveWindowPositionYLineEdit, page.kind, QStringLiteral("targetPositionY"),
                                    tr("Edit Move Window Position Y"), true);
            setupDoubleSpinBox(ui->moveWindowProportionalXSpinBox, page.kind, QStringLiteral("displayPositionX"),
                               tr("Set Move Window PositionX"));
            setupDoubleSpinBox(ui->moveWindowProportionalYSpinBox, page.kind, QStringLiteral("displayPositionY"),
                               tr("Set Move Window PositionY"));
            setupComboBox(ui->moveWindowDisplayComboBox, page.kind, QStringLiteral("targetDisplay"),
                          tr("Set Move Window Target Display"));
            setupScreenPositionSetButton(ui->moveWindowPositionSetButton, page.kind, QStringLiteral("targetPositionX"),
                                         QStringLiteral("targetPositionY"), tr("Set Move Window Position"),
                                         tr("Move the mouse cursor to where you want the window moved. Press "
                                            "{ACCEPT} to set it, or press {CANCEL} to cancel."));
        } else if (page.kind == QLatin1String("resizeWindow")) {
            setupRadioButtonGroup(page.kind, QStringLiteral("windowHotSpot"), tr("Set Resize Window Side/Corner"),
                                  {ui->resizeWindowTopLeftButton, ui->resizeWindowTopButton,
                                   ui->resizeWindowTopRightButton, ui->resizeWindowLeftButton,
                                   ui->resizeWindowCenterButton, ui->resizeWindowRightButton,
                                   ui->resizeWindowBottomLeftButton, ui->resizeWindowBottomButton,
                                   ui->resizeWindowBottomRightButton},
                                  hotSpots);
            setupUIElementPickerWithOffset(
                ui->resizeWindowTargetUIElementPicker, page.kind, QStringLiteral("targetUIElement"),
                tr("Set Resize Window Target UI Element"),
                tr("Editing UI element target for destination of 'Resize window' action:"), elementInstructions(),
                tr("Set Resize Window Offset"),
                tr("Move the mouse cursor to where you want the window resized relative to the highlighted UI "
                   "element. Press {ACCEPT} to set it, or press {CANCEL} to cancel."),
                QString(), true, false);
            setupLineEditOrTextEdit(ui->resizeWindowPositionXLineEdit, page.kind, QStringLiteral("targetPositionX"),
                                    tr("Edit Resize Window Position X"), true);
            setupLineEditOrTextEdit(ui->resizeWindowPositionYLineEdit, page.kind, QStringLiteral("targetPositionY"),
                                    tr("Edit Resize Window Position Y"), true);
            setupDoubleSpinBox(ui->resizeWindowProportionalXSpinBox, page.kind, QStringLiteral("displayPositionX"),
                               tr("Set Resize Window PositionX"));
            setupDoubleSpinBox(ui->resizeWindowProportionalYSpinBox, page.kind, QStringLiteral("displayPositionY"),
                               tr("Set Resize Window PositionY"));
            setupSpinBox(ui->resizeWindowWidthSpinBox, page.kind, QStringLiteral("width"),
                         tr("Edit Resize Window Width"));
            setupSpinBox(ui->resizeWindowHeightSpinBox, page.kind, QStringLiteral("height"),
                         tr("Edit Resize Window Height"));
            setupComboBox(ui->resizeWindowDisplayComboBox, page.kind, QStringLiteral("targetDisplay"),
                          tr("Set Resize Window Target Display"));
            setupScreenPositionSetButton(ui->resizeWindowPositionSetButton, page.kind,
                                         QStringLiteral("targetPositionX"), QStringLiteral("targetPositionY"),
                                         tr("Set Resize Window Position"),
                                         tr("Move the mouse cursor to where you want the window sized. Press "
                                            "{ACCEPT} to set it, or press {CANCEL} to cancel."));
        }
    }
}

void QtMacroEditorWindow::fillDisplayComboBox(QComboBox *box)
{
    box->clear();
    box->addItem(tr("Display Containing Mouse"), -2);
    box->addItem(tr("Display Containing Window"), -1);
    const int screens = QGuiApplication::screens().size();
    for (int i = 0; i < screens; ++i)
        box->addItem(tr("Display %1").arg(i + 1), i);
}

void QtMacroEditorWindow::refreshMoveWindowOptions()
{
    UpdatePauser pauser(this);
    NWAction *action = currentAction();
    if (!action)
        return;
    const int targetWindow = action->options()->getOption(QStringLiteral("targetWindow")).toInt();
    const int type = action->options()->getOption(QStringLiteral("targetType")).toInt();
    ui->moveWindowUIElementPicker->setEnabled(targetWindow == SpecificWindow);
    showTargetRows({ui->moveWindowTargetUIElementPicker, ui->moveWindowTargetUIElementLabel}, type == ElementTarget);
    showTargetRows({ui->moveWindowPositionLabel, ui->moveWindowPositionXLineEdit, ui->moveWindowPositionYLabel,
                    ui->moveWindowPositionYLineEdit, ui->moveWindowPositionSetButton},
                   type == PositionTarget);
    showTargetRows({ui->moveWindowDisplayLabel, ui->moveWindowDisplayComboBox, ui->moveWindowProportionalLabel,
                    ui->moveWindowProportionalYLabel, ui->moveWindowProportionalXSpinBox,
                    ui->moveWindowProportionalYSpinBox},
                   type == ProportionalTarget);
    fillDisplayComboBox(ui->moveWindowDisplayComboBox);
}

void QtMacroEditorWindow::refreshResizeWindowOptions()
{
    UpdatePauser pauser(this);
    NWAction *action = currentAction();
    if (!action)
        return;
    const int targetWindow = action->options()->getOption(QStringLiteral("targetWindow")).toInt();
    const int type = action->options()->getOption(QStringLiteral("targetType")).toInt();
    ui->resizeWindowUIElementPicker->setEnabled(targetWindow == SpecificWindow);
    showTargetRows({ui->resizeWindowTargetUIElementPicker, ui->resizeWindowTargetUIElementLabel},
                   type == ElementTarget);
    showTargetRows({ui->resizeWindowPositionLabel, ui->resizeWindowPositionXLineEdit, ui->resizeWindowPositionYLabel,
                    ui->resizeWindowPositionYLineEdit, ui->resizeWindowPositionSetButton},
                   type == PositionTarget);
    showTargetRows({ui->resizeWindowDisplayLabel, ui->resizeWindowDisplayComboBox, ui->resizeWindowProportionalLabel,
                    ui->resizeWindowProportionalYLabel, ui->resizeWindowProportionalXSpinBox,
                    ui->resizeWindowProportionalYSpinBox},
                   type == ProportionalTarget);
    showTargetRows({ui->resizeWindowSizeLabel, ui->resizeWindowWidthSpinBox, ui->resizeWindowHeightLabel,
                    ui->resizeWindowHeightSpinBox, ui->resizeWindowCenterButton},
                   type == SizeTarget);
    fillDisplayComboBox(ui->resizeWindowDisplayComboBox);
    ui->resizeWindowTargetComboBox->setCurrentIndex(type);
}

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
    if (index != SizeTarget && previousHotSpot == CenterHotSpot)
        manager->addActionToUndoBlock(
            new MethodAction(options, "setOption", hotSpot, int(TopLeftHotSpot), "setOption", hotSpot, previousHotSpot));
    manager->endUndoBlockAndExecute();
    refreshButtonActionOptions();
}
