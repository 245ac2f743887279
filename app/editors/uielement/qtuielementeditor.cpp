/*
 * Runs the dialog that lists the elements of a collection and edits the selected one. Selection
 * flows one way: the element list feeds the hierarchy and attribute models, and the chosen
 * hierarchy row gives the attribute model its level. Edits made here go as actions to the undo
 * manager of the active project, together with a retriever that records which element and level
 * were selected. Undo and redo return such a state, which is selected again before the widgets are
 * refreshed. Without a project or a selected element the editing methods do nothing.
 */
#include "qtuielementeditor.h"

#include "applicationmanager.h"
#include "apppreferences.h"
#include "coreapplicationmanager.h"
#include "editoractionmanager.h"
#include "editoractionmanagercollection.h"
#include "elementhighlighters.h"
#include "eventfiltering.h"
#include "functionaction.h"
#include "methodaction.h"
#include "qtadjustedcustomundolineedit.h"
#include "qtadjustedpushbutton.h"
#include "qtadjustedradiobutton.h"
#include "qtsinglelinehtmldelegate.h"
#include "qtuielementattributestableitemdelegate.h"
#include "qtuielementattributestablemodel.h"
#include "qtuielementlisttablemodel.h"
#include "uielement.h"
#include "uielementcollection.h"
#include "uiutilities.h"
#include "windowplacement.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTimer>

namespace {

// These keys both read an option for its check box and write it in setApplicationSpecificOption(),
// so the two sides have to share them.
const char *const proToolsOption = "syncToProToolsSelectedTrack";
const char *const logicProOption = "logicProSelectFirstEmptyPluginSlot";

QVariant elementValue(UIElement *element)
{
    // Stored as a plain QObject pointer, the type that setUiState() takes out before casting back
    // down. With nothing selected it holds null, which clears the selection when restored.
    return QVariant::fromValue(static_cast<QObject *>(element));
}

} // namespace

QtUIElementEditor::QtUIElementEditor(UIElementCollection *collection, const QString &uiElementInstructions,
                                     const QString &uiElementEditActionDescription,
                                     const QString &uiElementEditorDescription, const QString &offsetInstructions,
                                     const QString &offsetEditDescription, const QString &uiElementRole,
                                     bool showMousePosition, bool requireActions, bool hasOffset, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_QtUIElementEditor)
    , m_collection(collection)
    , m_uiElementInstructions(uiElementInstructions)
    , m_uiElementEditActionDescription(uiElementEditActionDescription)
    , m_uiElementEditorDescription(uiElementEditorDescription)
    , m_offsetInstructions(offsetInstructions)
    , m_offsetEditDescription(offsetEditDescription)
    , m_uiElementRole(uiElementRole)
    , m_showMousePosition(showMousePosition)
    , m_requireActions(requireActions)
    , m_hasOffset(hasOffset)
{
    // The form's widgets exist only after this call, and everything below uses them.
    ui->setupUi(this);
    keepWithinScreen(this);
    ui->purposeLabel->setText(uiElementEditorDescription);
    for (QWidget *widget : {static_cast<QWidget *>(ui->offsetXLabel), static_cast<QWidget *>(ui->offsetXLineEdit),
                            static_cast<QWidget *>(ui->offsetYLabel), static_cast<QWidget *>(ui->offsetYLineEdit),
                            static_cast<QWidget *>(ui->setButton)})
        widget->setVisible(hasOffset);

    m_actionManagerCollection =
        new EditorActionManagerCollection(nullptr, nullptr, ui->undoButton, ui->redoButton, this);

    m_listModel = new QtUIElementListTableModel(this, this);
    m_listModel->setContainingEntity(collection);
    // Setting a model gives the view a new selection model, so selectionChanged can be connected
    // only afterwards. Swapping the model later would lose that connection.
    ui->uiElementListTableView->setModel(m_listModel);
    ui->uiElementListTableView->setItemDelegate(new QtSingleLineHtmlDelegate(ui->uiElementListTableView));
    setupSingleColumnTableViewToStretchColumn(ui->uiElementListTableView);
    connect(ui->uiElementListTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QtUIElementEditor::UIElementListSelectionChanged);

    m_hierarchyModel = new QtUIElementHierarchyTableModel(this);
    ui->uiElementHierarchyTableView->setModel(m_hierarchyModel);
    setupSingleColumnTableViewToStretchColumn(ui->uiElementHierarchyTableView);
    connect(ui->uiElementHierarchyTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QtUIElementEditor::UIElementHierarchySelectionChanged);
    // A list reset or a removed row (undo, redo) drops the selection without
    // a signal: the levels and attributes shown follow what is selected now.
    connect(m_listModel, &QAbstractItemModel::modelReset, this, &QtUIElementEditor::followListSelection);
    connect(m_listModel, &QAbstractItemModel::rowsRemoved, this, &QtUIElementEditor::followListSelection);

    m_attributesModel = new QtUIElementAttributesTableModel(this, this);
    QTableView *attributes = ui->uiElementAttributesTableView;
    attributes->setModel(m_attributesModel);
    attributes->setItemDelegate(new QtUIElementAttributesTableItemDelegate(this, attributes));
    attributes->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setupDoubleColumnTableViewToStretchLastColumn(attributes);
    // Names differ between elements and levels, so the first column is fitted again after each
    // reset of the rows.
    connect(m_attributesModel, &QAbstractItemModel::modelReset, attributes, [attributes] {
        attributes->resizeColumnToContents(0);
    });

    // Only the visibility depends on this preference: the boxes are still refreshed while hidden,
    // and options already set on an element stay as they are.
    if (!getAppPreference(QStringLiteral("showProToolsHack")).toBool()) {
        ui->proToolsHackCheckBox->hide();
        ui->logicProHackCheckBox->hide();
    }
    // finished is emitted whether the dialog is accepted or rejected, so the picker is cleared
    // either way.
    connect(this, &QDialog::finished, this, &QtUIElementEditor::clearCurrentHighlightingPicker);
    // This has to come last, since refreshing reaches the hierarchy view's selection and the
    // attributes model.
    refresh();
}

QtUIElementEditor::~QtUIElementEditor()
{
    // A mode cut short gives the keys back; its windows go with it.
    if (m_pickingHighlighter || m_offsetHighlighter)
        endInterceptingKeystrokes();
    delete m_offsetHighlighter.data();
    delete m_currentHighlight.data();
    delete m_infoWindow.data();
    delete ui;
}

// ---- Undo history and state ----

NWProjectSharedPtr QtUIElementEditor::currentProject() const
{
    return ApplicationManager::get()->activeProject();
}

EditorActionManager *QtUIElementEditor::actionManager() const
{
    // The manager is looked up anew on each call, so the history follows the active project. The
    // result is null when no project is active, which callers check before editing.
    const NWProjectSharedPtr project = currentProject();
    return project ? m_actionManagerCollection->managerForProject(project.data()) : nullptr;
}

UIStateRetriever QtUIElementEditor::getUIStateRetriever(int flags) const
{
    // The returned function may be called after the editor is gone. The guarded pointer then makes
    // it return an empty state instead of reading a deleted object.
    const QPointer<const QtUIElementEditor> editor(this);
    return [editor, flags] { return editor ? editor->getUiState(flags) : UIState(); };
}

UIState QtUIElementEditor::getUiState(int flags) const
{
    UIState state;
    // The flags travel with the values, so setUiState() restores just the parts that were recorded
    // and leaves any other selection alone.
    state.flags = flags;
    if (flags & SelectedElementState)
        state.values.insert(SelectedElementKey, elementValue(selectedUIElement()));
    if (flags & SelectedHierarchyRowState)
        state.values.insert(SelectedHierarchyRowKey, indexOfSelectedUIElementInHierarchy());
    return state;
}

void QtUIElementEditor::setUiState(const UIState &state)
{
    // The element goes first: selecting it loads its levels into the hierarchy model, and the
    // recorded row is a row among those levels. In the reverse order the row would be applied to
    // the element shown before.
    if (state.flags & SelectedElementState)
        selectUIElement(static_cast<UIElement *>(state.values.value(SelectedElementKey).value<QObject *>()));
    if (state.flags & SelectedHierarchyRowState)
        setIndexOfSelectedUIElementInHierarchy(state.values.value(SelectedHierarchyRowKey, -1).toInt());
}

void QtUIElementEditor::moveThroughHistory(bool undoing)
{
    EditorActionManager *manager = actionManager();
    if (!manager)
        return;
    // An edit in progress in a field ends first.
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    // An undone action can change an element without changing the selection, in which case no
    // selection signal arrives; the explicit refresh brings the fields up to date.
    setUiState(undoing ? manager->undo() : manager->redo());
    refresh();
}

void QtUIElementEditor::undo()
{
    moveThroughHistory(true);
}

void QtUIElementEditor::redo()
{
    moveThroughHistory(false);
}

void QtUIElementEditor::on_undoButton_clicked()
{
    undo();
}

void QtUIElementEditor::on_redoButton_clicked()
{
    redo();
}

// ---- Selection ----

UIElement *QtUIElementEditor::selectedUIElement() const
{
    if (!m_collection)
        return nullptr;
    const QModelIndexList rows = ui->uiElementListTableView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    // Rows of the list correspond to positions in the collection. The view's selection can briefly
    // disagree with a collection that has just shrunk, so a row out of range counts as no
    // selection.
    const int row = rows.first().row();
    const UIElementList &elements = m_collection->elements();
    return row >= 0 && row < elements.size() ? elements.at(row) : nullptr;
}

int QtUIElementEditor::indexOfSelectedUIElementInHierarchy() const
{
    const QModelIndexList rows = ui->uiElementHierarchyTableView->selectionModel()->selectedRows();
    // The row number is the hierarchy level. Anything but exactly one selected row gives -1, which
    // the attribute model and the recorded state use for "no level".
    return rows.size() == 1 ? rows.first().row() : -1;
}

QList<int> QtUIElementEditor::UIElementListCurrentSelectedRows() const
{
    QList<int> rows;
    if (!m_collection)
        return rows;
    const int count = m_collection->elements().size();
    // Rows at or beyond the element count have no element behind them and are left out.
    for (const QModelIndex &index : ui->uiElementListTableView->selectionModel()->selectedRows())
        if (index.row() < count)
            rows << index.row();
    return rows;
}

void QtUIElementEditor::selectUIElement(UIElement *element)
{
    QTableView *view = ui->uiElementListTableView;
    if (!element) {
        view->clearSelection();
        return;
    }
    // An element that is no longer in the collection, or a missing collection, gives -1. That
    // clears the selection with a warning, while a null element above clears it silently and
    // leaves the focus where it is.
    const int row = m_collection ? m_collection->elements().indexOf(element) : -1;
    if (row < 0) {
        qWarning() << "Tried to select non-existent UI element";
        view->clearSelection();
    } else {
        view->selectRow(row);
    }
    view->setFocus();
}

void QtUIElementEditor::setIndexOfSelectedUIElementInHierarchy(int row)
{
    if (row == -1)
        ui->uiElementHierarchyTableView->clearSelection();
    else
        ui->uiElementHierarchyTableView->selectRow(row);
}

void QtUIElementEditor::UIElementListSelectionChanged(const QItemSelection &, const QItemSelection &)
{
    // The selection is read afresh and the arguments are ignored, which lets followListSelection()
    // call this with empty ones. Both models must have the new element before refresh() works out
    // which controls apply.
    UIElement *element = selectedUIElement();
    m_hierarchyModel->setElement(element);
    m_attributesModel->setElement(element);
    ui->highlightHierarchySelectionButton->setChecked(false);
    updateHighlightedElement();
    refresh();
}

void QtUIElementEditor::followListSelection()
{
    // Comparing elements rather than rows skips the work when the same element is still selected,
    // even if its row number has changed.
    if (m_hierarchyModel->element() != selectedUIElement())
        UIElementListSelectionChanged(QItemSelection(), QItemSelection());
}

void QtUIElementEditor::UIElementHierarchySelectionChanged(const QItemSelection &, const QItemSelection &)
{
    if (ui->highlightHierarchySelectionButton->isChecked())
        updateHighlightedElement();
    // The model gets the level before the refresh, so that the rows shown and the enabled state of
    // the table describe the same level.
    m_attributesModel->setHierarchyLevel(indexOfSelectedUIElementInHierarchy());
    refreshUIElementAttributes();
}

// ---- Refreshing ----

void QtUIElementEditor::refresh()
{
    const bool editable = currentProject() && m_collection;
    // A selection counts only when editing is possible, so the controls below that depend on it
    // need no separate test for the project or collection.
    const bool selected = editable && selectedUIElement();
    ui->addElementButton->setEnabled(editable);
    // The collection is dereferenced only when editable is true, which already implies that it is
    // not null.
    ui->highlightButton->setEnabled(editable && !m_collection->elements().isEmpty());
    ui->removeElementButton->setEnabled(selected);
    ui->uiElementOptionsGroupBox->setEnabled(selected);
    ui->uiElementHierarchyGroupBox->setEnabled(selected);
    refreshSelectedUIElementOptions();
}

void QtUIElementEditor::refreshSelectedUIElementOptions()
{
    UIElement *element = selectedUIElement();
    if (element) {
        const QPoint offset = element->localInteractionPoint();
        ui->offsetXLineEdit->setText(QString::number(offset.x()));
        ui->offsetYLineEdit->setText(QString::number(offset.y()));
        ui->degenerateLabel->setVisible(element->isDegenerate());
        const int method = element->matchingMethod();
        // Method 1 is strict and 2 is custom; any other number shows as default. Checking a button
        // from code does not emit buttonClicked, so this display update creates no undo step.
        QAbstractButton *checked = method == 1 ? static_cast<QAbstractButton *>(ui->strictMatchingRadioButton)
            : method == 2                      ? static_cast<QAbstractButton *>(ui->customMatchingRadioButton)
                                               : static_cast<QAbstractButton *>(ui->defaultMatchingRadioButton);
        checked->setChecked(true);
    } else {
        ui->offsetXLineEdit->clear();
        ui->offsetYLineEdit->clear();
        ui->degenerateLabel->hide();
        // An exclusive group keeps one button checked.
        ui->matchingMethodButtonGroup->setExclusive(false);
        for (QAbstractButton *button : ui->matchingMethodButtonGroup->buttons())
            button->setChecked(false);
        ui->matchingMethodButtonGroup->setExclusive(true);
    }
    refreshUIElementAttributes();
}

void QtUIElementEditor::refreshUIElementAttributes()
{
    UIElement *element = selectedUIElement();
    const int level = indexOfSelectedUIElementInHierarchy();
    // Attributes can be changed only under custom matching (2) and at a level the element allows.
    // When this is true, element is known to be non-null, which the table's condition below relies
    // on.
    const bool editable =
        element && element->matchingMethod() == 2 && element->canEditDefiningAttributesAtHierarchyLevel(level);
    const auto optionIsOn = [&](const char *key) {
        return element && element->optionForElementAtHierarchyLevel(level, QLatin1String(key)).toBool();
    };
    ui->proToolsHackCheckBox->setEnabled(editable);
    ui->logicProHackCheckBox->setEnabled(editable);
    ui->proToolsHackCheckBox->setChecked(optionIsOn(proToolsOption));
    ui->logicProHackCheckBox->setChecked(optionIsOn(logicProOption));
    // A level with a specialized matching method locks the table but not the two check boxes, so
    // the option can still be switched off there.
    ui->uiElementAttributesTableView->setEnabled(editable
                                                  && !element->usesSpecializedMatchingMethodAtHierarchyLevel(level));
    m_attributesModel->refresh();
}

// ---- Editing ----

void QtUIElementEditor::on_removeElementButton_clicked()
{
    // The rows are collected before the removal, because removing items changes the selection they
    // come from.
    const QList<int> rows = UIElementListCurrentSelectedRows();
    m_listModel->removeItems(rows, rows.size() == 1 ? tr("Remove UI Element") : tr("Remove UI Elements"));
    refresh();
}

void QtUIElementEditor::on_matchingMethodButtonGroup_buttonClicked(QAbstractButton *button)
{
    UIElement *element = selectedUIElement();
    EditorActionManager *manager = actionManager();
    if (!element || !manager)
        return;
    // The reverse of the mapping in refreshSelectedUIElementOptions(): strict is 1, custom is 2
    // and the remaining button is 0.
    const int method = button == ui->strictMatchingRadioButton ? 1 : button == ui->customMatchingRadioButton ? 2 : 0;
    // The second method and argument are for undoing, so the current method is read here, before
    // the action runs. The methods are given by name as strings, so renaming one in UIElement
    // needs a change here too.
    manager->executeAction(new MethodAction(element, "setMatchingMethod", method, "setMatchingMethod",
                                            element->matchingMethod()),
                           tr("Set Matching Method"), getUIStateRetriever(SelectedElementState));
    refreshUIElementAttributes();
}

void QtUIElementEditor::editOffset(QObject *lineEdit, bool horizontal, const QString &oldText,
                                   const QString &newText)
{
    UIElement *element = selectedUIElement();
    EditorActionManager *manager = actionManager();
    if (!element || !manager)
        return;
    const QPoint current = element->localInteractionPoint();
    // Only the edited axis comes from the text; the other keeps its current value. With the point
    // at (10, 5), changing X from "10" to "12" applies (12, 5) and undoes to (10, 5). Text that is
    // not a whole number, such as an empty field or a lone minus sign, counts as 0.
    const auto pointWith = [&](const QString &text) {
        const int value = text.toInt();
        return horizontal ? QPoint(value, current.y()) : QPoint(current.x(), value);
    };
    // The action is left open while the user types and is closed when the field reports
    // editingFinished.
    manager->executeOpenEndedAction(new MethodAction(element, "setInteractionPointFromLocalPoint", pointWith(newText),
                                                     "setInteractionPointFromLocalPoint", pointWith(oldText)),
                                    m_offsetEditDescription, getUIStateRetriever(SelectedElementState), lineEdit,
                                    "resetUndoData");
}

void QtUIElementEditor::on_offsetXLineEdit_editUpdated(const QString &oldText, const QString &newText)
{
    editOffset(ui->offsetXLineEdit, true, oldText, newText);
}

void QtUIElementEditor::on_offsetYLineEdit_editUpdated(const QString &oldText, const QString &newText)
{
    editOffset(ui->offsetYLineEdit, false, oldText, newText);
}

void QtUIElementEditor::on_offsetXLineEdit_editingFinished()
{
    if (EditorActionManager *manager = actionManager())
        manager->closeOpenEndedAction();
}

void QtUIElementEditor::on_offsetYLineEdit_editingFinished()
{
    // Closing concerns the manager's open action and not a particular field, so both fields share
    // one handler.
    on_offsetXLineEdit_editingFinished();
}

void QtUIElementEditor::setApplicationSpecificOption(const char *key, const QString &label, bool checked)
{
    UIElement *element = selectedUIElement();
    EditorActionManager *manager = actionManager();
    if (!element || !manager)
        return;
    const int level = indexOfSelectedUIElementInHierarchy();
    const QString name = QLatin1String(key);
    // The old value is read before the action runs, as undoing writes it back.
    const bool old = element->optionForElementAtHierarchyLevel(level, name).toBool();
    // The functions copy the level, key and both values, so undo and redo act on the level
    // selected now even if another is selected by then. The recorded state includes the hierarchy
    // row for the same reason: it brings that level back into view.
    manager->executeAction(
        new FunctionAction(
            element, [=] { element->setOptionForElementAtHierarchyLevel(level, name, checked); },
            [=] { element->setOptionForElementAtHierarchyLevel(level, name, old); }),
        label, getUIStateRetriever(SelectedElementState | SelectedHierarchyRowState));
    refreshUIElementAttributes();
}

void QtUIElementEditor::on_proToolsHackCheckBox_clicked(bool checked)
{
    // The clicked signal comes from the user and not from setChecked(), so refreshing the box does
    // not add a step to the history.
    setApplicationSpecificOption(proToolsOption, tr("Set Pro Tools Hack"), checked);
}

void QtUIElementEditor::on_logicProHackCheckBox_clicked(bool checked)
{
    setApplicationSpecificOption(logicProOption, tr("Set Logic Pro Hack"), checked);
}

// ---- The attribute table ----

void QtUIElementEditor::on_uiElementAttributesTableView_clicked(const QModelIndex &index)
{
    // Column 1 holds the value, where a click must not alter the matching; a click on the name
    // switches whether the attribute is defining.
    if (index.isValid() && index.column() != 1)
        m_attributesModel->toggleAttributeAsDefining(index);
}

void QtUIElementEditor::on_uiElementAttributesTableView_doubleClicked(const QModelIndex &index)
{
    // The dialog opens after the double click has been fully handled. Rows may be rebuilt in
    // between, so the cell is kept as a persistent index, which turns invalid if its row
    // disappears.
    const QPersistentModelIndex cell(index);
    QTimer::singleShot(0, this, [this, cell] {
        if (cell.isValid() && m_attributesModel->attributeValueIsListAtRow(cell.row()))
            QtUIElementAttributesTableItemDelegate::editMultipleValues(this, cell);
    });
}

QMenu *QtUIElementEditor::createAttributeContextMenu(const QModelIndex &index)
{
    QTableView *view = ui->uiElementAttributesTableView;
    auto *menu = new QMenu(view);
    // The entries run later than this method, so they hold a persistent index and check it again
    // when triggered.
    const QPersistentModelIndex cell(index);
    QAction *edit = menu->addAction(tr("Edit Multiple Values..."), this, [this, cell] {
        if (cell.isValid())
            QtUIElementAttributesTableItemDelegate::editMultipleValues(this, cell);
    });
    // A boolean has no use for a list of alternatives, so the entry is disabled for such rows.
    edit->setEnabled(!m_attributesModel->attributeValueIsBooleanAtRow(index.row()));
    menu->addSeparator();
    QAction *important = menu->addAction(tr("Attribute Is Important"), this, [this, cell] {
        if (cell.isValid())
            m_attributesModel->toggleAttributeAsDefining(cell);
    });
    important->setCheckable(true);
    // Setting the check mark here does not emit triggered, so building the menu does not toggle
    // the attribute.
    important->setChecked(m_attributesModel->attributeIsDefiningAtRow(index.row()));
    return menu;
}

void QtUIElementEditor::on_uiElementAttributesTableView_customContextMenuRequested(const QPoint &pos)
{
    QTableView *view = ui->uiElementAttributesTableView;
    const QModelIndex index = view->indexAt(pos);
    if (!index.isValid())
        return;
    // The menu belongs to the view, which would keep it until the view is destroyed, so it is
    // disposed of once exec() returns.
    QMenu *menu = createAttributeContextMenu(index);
    menu->exec(view->viewport()->mapToGlobal(pos));
    menu->deleteLater();
}

void QtUIElementEditor::on_degenerateLabel_linkActivated(const QString &)
{
    CoreApplicationManager::get()->showDocumentationWindowAtPage(QStringLiteral("UIElements.html"),
                                                                 QStringLiteral("degenerateUIElements"));
}

// ---- Keys ----

void QtUIElementEditor::flashButton(QAbstractButton *button)
{
    // Shows the button pressed for 100 ms as feedback for a shortcut. setDown() changes only its
    // look and does not click it, so the caller performs the action itself.
    button->setDown(true);
    const QPointer<QAbstractButton> guard(button);
    QTimer::singleShot(100, this, [guard] {
        if (guard)
            guard->setDown(false);
    });
}

void QtUIElementEditor::keyPressEvent(QKeyEvent *event)
{
    if (shouldIgnoreKeyEvents()) {
        event->ignore();
        return;
    }
    // QDialog would reject the dialog on Escape. Accepting the event here keeps the editor open
    // and stops the key from travelling further.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Other modifier bits, such as the keypad one, are masked out because the comparisons below
    // are exact. Ctrl+Z undoes and Ctrl+Shift+Z redoes, while Ctrl+Alt+Z matches neither and goes
    // on to QDialog.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_Z && modifiers == Qt::ControlModifier && ui->undoButton->isEnabled()) {
        undo();
        flashButton(ui->undoButton);
        return;
    }
    if (event->key() == Qt::Key_Z && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)
        && ui->redoButton->isEnabled()) {
        redo();
        flashButton(ui->redoButton);
        return;
    }
    QDialog::keyPressEvent(event);
}

UIElementSearchOptions QtUIElementEditor::searchOptions()
{
    // The preference is read on each call, so a change applies from the next search on.
    return getAppPreference(QStringLiteral("automaticallyFindTranslations")).toBool()
        ? UIElementSearchOptions(UIElementSearchUsesTranslations)
        : UIElementSearchOptions();
}
