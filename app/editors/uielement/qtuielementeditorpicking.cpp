// The advanced UI-element editor on screen: adding an element and setting
// the offset by pointing, and highlighting matches.

#include "qtuielementeditor.h"

#include "editoractionmanager.h"
#include "elementhighlighters.h"
#include "eventfiltering.h"
#include "methodaction.h"
#include "pickingkeystrokes.h"
#include "platform.h"
#include "qtadjustedpushbutton.h"
#include "qtuielementlisttablemodel.h"
#include "qtuielementpicker.h"
#include "uielement.h"
#include "uielementcollection.h"
#include "uiutilities.h"

#include <QCoreApplication>

// This set leaves out the move keys, so it suits setting an offset and adding an element for a
// role, where there is no hierarchy to walk.
QSet<QString> QtUIElementEditor::acceptAndCancelKeystrokes() const
{
    return PickingKeystrokes::acceptAndCancel();
}

QSet<QString> QtUIElementEditor::acceptCancelAndMoveKeystrokes() const
{
    return PickingKeystrokes::acceptCancelAndMove();
}

// m_offsetHighlighter is a plain QWidget pointer so that endScreenMode can take it. The cast gives
// back the real type, or null when no offset is being set.
QtUIElementOffsetHighlighter *QtUIElementEditor::offsetHighlighter() const
{
    return qobject_cast<QtUIElementOffsetHighlighter *>(m_offsetHighlighter.data());
}

QWidget *QtUIElementEditor::currentHighlight() const
{
    return m_currentHighlight;
}

// ---- Instructions ----

void QtUIElementEditor::createInfoWindow(const QString &text)
{
    // Key names are substituted into the text here, so callers pass the raw instructions.
    PickingKeystrokes::showInfoWindow(m_infoWindow, PickingKeystrokes::substituted(text), this);
}

void QtUIElementEditor::destroyInfoWindow()
{
    PickingKeystrokes::dismissInfoWindow(m_infoWindow);
}

void QtUIElementEditor::showInstructions(const QString &text)
{
    createInfoWindow(text);
    // A disabled dialog takes no clicks, so no second mode can be started from its buttons until
    // hideInstructions runs.
    setEnabled(false);
}

void QtUIElementEditor::hideInstructions()
{
    destroyInfoWindow();
    setEnabled(true);
}

// ---- Adding an element ----

void QtUIElementEditor::on_addElementButton_clicked()
{
    clearCurrentHighlightingPicker();
    // The highlighter is a child of the dialog and goes with it if the dialog is destroyed in the
    // middle of a pick.
    m_pickingHighlighter = new QtUIElementHighlighter(m_uiElementRole, m_showMousePosition, m_requireActions, this);
    // The leading 1 is what Qt's SLOT macro puts before a signature. A non-empty role filters by
    // type, so the move keys are not intercepted then.
    beginInterceptingKeystrokes(this, "1receiveKeystrokeWhileSettingUIElement(long,Qt::KeyboardModifiers)",
                                m_uiElementRole.isEmpty() ? acceptCancelAndMoveKeystrokes()
                                                          : acceptAndCancelKeystrokes());
    showInstructions(m_uiElementInstructions);
}

void QtUIElementEditor::endScreenMode(QPointer<QWidget> &highlighter)
{
    // deleteLater puts the deletion off until control is back in the event loop, while the cleared
    // pointer ends the mode at once. The argument is either the member itself or a local copy of
    // one already cleared.
    if (highlighter)
        highlighter->deleteLater();
    highlighter = nullptr;
    endInterceptingKeystrokes();
    hideInstructions();
    refresh();
}

void QtUIElementEditor::receiveKeystrokeWhileSettingUIElement(long nativeKeycode, Qt::KeyboardModifiers modifiers)
{
    // The cast gives null once the mode is over, so a late key is dropped here.
    auto *highlighter = qobject_cast<QtUIElementHighlighter *>(m_pickingHighlighter.data());
    if (!highlighter)
        return;
    const QString keystroke = nativeKeyCodeAndModifiersToCanonicalRepresentation(unsigned(nativeKeycode), modifiers);
    // The move keys keep the mode running. They are swallowed even under a type filter, where they
    // change nothing.
    if (keystroke == PickingKeystrokes::moveUp()) {
        if (highlighter->typeFilter().isEmpty())
            highlighter->moveUpHierarchy();
        return;
    }
    if (keystroke == PickingKeystrokes::moveDown()) {
        if (highlighter->typeFilter().isEmpty())
            highlighter->moveDownHierarchy();
        return;
    }
    // The mode is over before the event loop turns again: a key queued
    // behind this one finds nothing to add.
    QPointer<QWidget> picking = m_pickingHighlighter;
    m_pickingHighlighter = nullptr;
    // Accepting runs the event loop, which may destroy the dialog; endScreenMode may then no
    // longer be called.
    const QPointer<QtUIElementEditor> self(this);
    // A key that does not accept skips this step and goes straight to endScreenMode, which is how
    // cancelling works.
    if (PickingKeystrokes::accepts(keystroke))
        acceptAndSetHighlightedUIElement(highlighter);
    if (self)
        endScreenMode(picking);
}

void QtUIElementEditor::acceptAndSetHighlightedUIElement(const QPointer<QtUIElementHighlighter> &highlighter)
{
    showInstructions(tr("Processing..."));
    const QPointer<QtUIElementEditor> self(this);
    // This lets the message be painted before the element is read. Other events run too, so both
    // the dialog and the highlighter are checked again afterwards.
    QCoreApplication::processEvents();
    if (!self)
        return;
    auto *element = new UIElement;
    if (highlighter)
        highlighter->selectedUIElement(element);
    // With a role a null element is thrown away. Without one it is still added, and
    // warnAboutPickedUIElement tells the user about it.
    if (!m_uiElementRole.isEmpty() && element->isNull()) {
        delete element;
        QtUIElementPicker::warnAboutNoElementOfType(m_uiElementRole);
        return;
    }
    // The row count as position appends: with three elements the new one gets row 3. If the model
    // refuses it, the element still belongs to this method and must be deleted.
    if (!m_listModel->addItem(element, m_listModel->rowCount())) {
        delete element;
        return;
    }
    selectUIElement(element);
    QtUIElementPicker::warnAboutPickedUIElement(element);
    QString explanation;
    // An element that fails validation stays in the collection and is only marked.
    if (!element->validate(explanation, searchOptions()))
        element->markAsDegenerate();
}

// ---- Setting the offset on screen ----

void QtUIElementEditor::on_setButton_clicked()
{
    UIElement *element = selectedUIElement();
    if (!element)
        return;
    // A highlight left from before must be off the screen before the offset overlay appears.
    clearCurrentHighlightingPicker();
    beginInterceptingKeystrokes(this, "1receiveKeystrokeWhileSettingUIElementOffset(long,Qt::KeyboardModifiers)",
                                acceptAndCancelKeystrokes());
    m_offsetHighlighter = new QtUIElementOffsetHighlighter(element, searchOptions());
    showInstructions(m_offsetInstructions);
}

void QtUIElementEditor::receiveKeystrokeWhileSettingUIElementOffset(long nativeKeycode,
                                                                    Qt::KeyboardModifiers modifiers)
{
    QtUIElementOffsetHighlighter *highlighter = offsetHighlighter();
    if (!highlighter)
        return;
    UIElement *element = selectedUIElement();
    EditorActionManager *manager = actionManager();
    const QString keystroke = nativeKeyCodeAndModifiersToCanonicalRepresentation(unsigned(nativeKeycode), modifiers);
    // Without an element, an action manager or a usable offset, an accept key only ends the mode
    // and leaves no undo entry. The present interaction point is read before the action runs, as
    // the argument for undoing.
    if (element && manager && PickingKeystrokes::accepts(keystroke) && !highlighter->isNullOffset())
        manager->executeAction(new MethodAction(element, "setInteractionPointFromLocalPoint", highlighter->offset(),
                                                "setInteractionPointFromLocalPoint",
                                                element->localInteractionPoint()),
                               m_offsetEditDescription, getUIStateRetriever(SelectedElementState));
    endScreenMode(m_offsetHighlighter);
}

// ---- Highlighting ----

void QtUIElementEditor::clearCurrentHighlightingPicker()
{
    // Deleting null is harmless, so this may be called with no highlight showing. All three
    // buttons end up unchecked, so callers read the state they need beforehand and set it again.
    // setChecked does not emit clicked, so the click slots are not entered again.
    delete m_currentHighlight.data();
    m_currentHighlight = nullptr;
    ui->highlightButton->setChecked(false);
    ui->highlightSelectedElementButton->setChecked(false);
    ui->highlightHierarchySelectionButton->setChecked(false);
}

void QtUIElementEditor::on_highlightButton_clicked(bool checked)
{
    // Clearing also unchecks the button just clicked, so its state is put back from the argument.
    // With an empty collection it is unchecked again.
    clearCurrentHighlightingPicker();
    ui->highlightButton->setChecked(checked);
    if (checked && m_collection && !m_collection->elements().isEmpty())
        m_currentHighlight = new QtExistingUIElementHighlighter(m_collection, searchOptions());
    else
        ui->highlightButton->setChecked(false);
}

void QtUIElementEditor::on_highlightSelectedElementButton_clicked()
{
    // Only the other two buttons are unchecked; updateHighlightedElement reads this one to learn
    // whether the click turned it on or off.
    ui->highlightButton->setChecked(false);
    ui->highlightHierarchySelectionButton->setChecked(false);
    updateHighlightedElement();
}

void QtUIElementEditor::on_highlightHierarchySelectionButton_clicked()
{
    ui->highlightButton->setChecked(false);
    ui->highlightSelectedElementButton->setChecked(false);
    updateHighlightedElement();
}

void QtUIElementEditor::updateHighlightedElement()
{
    // Highlighting the whole collection does not depend on the selection, so it is left as it is.
    if (ui->highlightButton->isChecked())
        return;
    UIElement *element = selectedUIElement();
    const bool highlightable = element && !element->isNull();
    if (ui->highlightSelectedElementButton->isChecked()) {
        clearCurrentHighlightingPicker();
        if (!highlightable)
            return;
        ui->highlightSelectedElementButton->setChecked(true);
        m_currentHighlight = new QtExistingUIElementHighlighter(element, searchOptions());
        return;
    }
    // This must be read before clearing, which unchecks the button. When neither button is on, the
    // clearing alone removes what was highlighted.
    const bool wasHighlightingLevel = ui->highlightHierarchySelectionButton->isChecked();
    clearCurrentHighlightingPicker();
    if (!wasHighlightingLevel || !highlightable)
        return;
    ui->highlightHierarchySelectionButton->setChecked(true);
    m_currentHighlight =
        new QtExistingUIElementHighlighter(element, indexOfSelectedUIElementInHierarchy(), searchOptions());
}
