// Screen positions and drag deltas shown with the mouse and taken with the
// accept keystroke, and the instructions that stand in for the options page
// while something is captured.

#include "qtmacroeditorwindow.h"
#include "ui_qtmacroeditorwindow.h"

#include "apppreferences.h"
#include "capturekeystrokes.h"
#include "editoractionmanager.h"
#include "elementhighlighters.h"
#include "eventfiltering.h"
#include "uielementidentifier.h"
#include "methodaction.h"
#include "pickingkeystrokes.h"
#include "platform.h"
#include "qtuielementpicker.h"
#include "uiutilities.h"

// Lets the user point at a place with the mouse and confirm or cancel with a keystroke. Starting a
// capture remembers the action and project, swaps the options page for instructions, starts
// intercepting keystrokes and creates a highlighter, whose existence marks the capture as running.
// The keystroke slot stores the point as two options if the same action and project are still
// current. It then calls endCapture in either case, which must happen because the rest of the
// window is disabled until then.
QSet<QString> QtMacroEditorWindow::acceptAndCancelKeystrokes() const
{
    return captureKeystrokes(false);
}

QSet<QString> QtMacroEditorWindow::acceptCancelAndMoveKeystrokes() const
{
    return captureKeystrokes(true);
}

// There is no separate flag: either highlighter being set means a capture is running. Both start
// buttons test this, so two captures cannot overlap.
bool QtMacroEditorWindow::isCapturing() const
{
    return screenPositionHighlighter || dragDeltaHighlighter;
}

void QtMacroEditorWindow::showActionOptionsInstructions(const QString &instructions)
{
    QStackedWidget *stack = ui->actionOptionsStackedWidget;
    // Saved only when another page is showing. If instructions replaced earlier instructions, the
    // info page would otherwise be remembered as the page to return to.
    if (stack->currentWidget() != ui->infoPage)
        pageToReturnTo = stack->currentWidget();
    setEnabledForEntireWindowExceptOneWidget(ui->infoLabel, false);
    // Replaces markers such as {ACCEPT} and {CANCEL} with the keystrokes in use.
    ui->infoLabel->setText(PickingKeystrokes::substituted(instructions));
    ui->infoLabel->setVisible(true);
    stack->setCurrentWidget(ui->infoPage);
    // Paints at once instead of waiting for the event loop, so the text is visible before the
    // caller carries on.
    ui->infoLabel->repaint();
}

void QtMacroEditorWindow::hideActionOptionsInstructions()
{
    returnFromInstructions(false);
}

void QtMacroEditorWindow::returnFromInstructions(bool refreshPanel)
{
    setEnabledForEntireWindowExceptOneWidget(ui->infoLabel, true);
    if (pageToReturnTo)
        changeActionOptionsStackedWidgetPage(pageToReturnTo);
    if (refreshPanel)
        refreshButtonActionOptions();
}

void QtMacroEditorWindow::screenPositionButtonClicked()
{
    // One slot serves many buttons, each carrying its option names and texts as dynamic
    // properties. Called directly instead of by a signal, it finds no sender and does nothing.
    QObject *button = sender();
    if (!button || !isEditableAction(currentAction()) || isCapturing())
        return;
    selectScreenPositionForOptionName(button->property("actionOptionX").toString(),
                                      button->property("actionOptionY").toString(),
                                      button->property("actionDescription").toString(),
                                      button->property("actionInstructions").toString());
}

void QtMacroEditorWindow::selectScreenPositionForOptionName(const QString &optionX, const QString &optionY,
                                                            const QString &description,
                                                            const QString &instructions)
{
    screenPositionOptionX = optionX;
    screenPositionOptionY = optionY;
    screenPositionUndoText = description;
    captureAction = currentAction();
    captureProject = currentProject();
    showActionOptionsInstructions(instructions);
    // SLOT() turns the signature into a string, so a mismatch with the slot's declaration still
    // compiles and fails only at run time.
    beginInterceptingKeystrokes(this, SLOT(receiveKeystrokeWhileSettingScreenPosition(long, Qt::KeyboardModifiers)),
                                acceptAndCancelKeystrokes());
    // Created last: a keystroke that arrives earlier finds no highlighter, and the slot ignores
    // it.
    screenPositionHighlighter = new QScreenPositionHighlighter;
}

// Only decides whether the point should be stored; despite its name it ends nothing, and the
// caller must still call endCapture.
bool QtMacroEditorWindow::endCaptureAcceptingWith(long nativeKeycode, Qt::KeyboardModifiers modifiers)
{
    const QString keystroke = nativeKeyCodeAndModifiersToCanonicalRepresentation(unsigned(nativeKeycode), modifiers);
    // The action must still be the one shown, in the project it was taken
    // from; otherwise the capture counts as cancelled.
    const NWProjectSharedPtr project = captureProject.toStrongRef();
    return PickingKeystrokes::accepts(keystroke) && captureAction
        && captureAction == currentAction() && project && project == currentProject();
}

// Requires a live captureAction, which endCaptureAcceptingWith has just checked. Both coordinates
// go into one undo block: a point at 120, 45 stores 120 and 45, and one undo restores the pair.
void QtMacroEditorWindow::recordCapturedPoint(const QString &label, const QString &optionX, const QString &optionY,
                                              const QPoint &point)
{
    EditorActionManager *manager = actionManager();
    NWActionOptions *options = captureAction->options();
    manager->beginUndoBlock(label, getUIStateRetriever(LibraryAndActionSelectionUIState));
    manager->addActionToUndoBlock(new MethodAction(options, "setOption", optionX, point.x(), "setOption", optionX,
                                                   options->getOption(optionX).toInt()));
    manager->addActionToUndoBlock(new MethodAction(options, "setOption", optionY, point.y(), "setOption", optionY,
                                                   options->getOption(optionY).toInt()));
    manager->endUndoBlockAndExecute();
}

void QtMacroEditorWindow::receiveKeystrokeWhileSettingScreenPosition(long nativeKeycode,
                                                                     Qt::KeyboardModifiers modifiers)
{
    if (!screenPositionHighlighter)
        return;
    // The position is read before endCapture, which gives up the highlighter that holds it.
    if (endCaptureAcceptingWith(nativeKeycode, modifiers))
        recordCapturedPoint(screenPositionUndoText, screenPositionOptionX, screenPositionOptionY,
                            screenPositionHighlighter->screenPosition());
    endCapture();
}

void QtMacroEditorWindow::on_clickAndDragDeltaSetButton_clicked()
{
    NWAction *action = currentAction();
    if (!isEditableAction(action) || isCapturing())
        return;
    // Without a start element there is nothing to measure from, so the method leaves before the
    // window is disabled.
    UIElementIdentifier *identifier = dragStartElement(action);
    if (!identifier)
        return;
    captureAction = action;
    captureProject = currentProject();
    showActionOptionsInstructions(
        tr("Move the mouse to where you want the drag to end relative to the highlighted UI element. The UI "
           "element must currently exist in its application. Press {ACCEPT} to set it, or press {CANCEL} to "
           "cancel."));
    beginInterceptingKeystrokes(this, SLOT(receiveKeystrokeWhileSettingDragDelta(long, Qt::KeyboardModifiers)),
                                acceptAndCancelKeystrokes());
    dragDeltaHighlighter = new QtUIElementDeltaHighlighter(identifier, QtUIElementPicker::searchOptions());
}

void QtMacroEditorWindow::receiveKeystrokeWhileSettingDragDelta(long nativeKeycode, Qt::KeyboardModifiers modifiers)
{
    if (!dragDeltaHighlighter)
        return;
    if (endCaptureAcceptingWith(nativeKeycode, modifiers))
        recordCapturedPoint(tr("Edit Drag Delta"), QStringLiteral("deltaX"), QStringLiteral("deltaY"),
                            dragDeltaHighlighter->delta());
    endCapture();
}

void QtMacroEditorWindow::endCapture()
{
    for (QWidget *highlighter : {static_cast<QWidget *>(screenPositionHighlighter.data()),
                                 static_cast<QWidget *>(dragDeltaHighlighter.data())}) {
        // Deletion waits for the event loop, while the pointers are cleared right below, so
        // isCapturing() turns false at once.
        if (highlighter)
            highlighter->deleteLater();
    }
    screenPositionHighlighter = nullptr;
    dragDeltaHighlighter = nullptr;
    captureAction = nullptr;
    endInterceptingKeystrokes();
    // Comes last and refreshes the panel, so the restored page shows the values just recorded.
    returnFromInstructions(true);
}
