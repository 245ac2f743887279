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
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char *const dialogStyleSheet =
    "QSplitter::handle:horizontal { background-color: rgba(0,0,0,10);"
    " border-left: 1px solid rgba(0,0,0,64); border-right: 1px solid rgba(255,255,255,192); }"
    "QSplitter::handle:vertical { background-color: rgba(0,0,0,10);"
    " border-top: 1px solid rgba(0,0,0,64); border-bottom: 1px solid rgba(255,255,255,192); }"
    "QSplitter#splitter::handle { margin-bottom: 8px; }"
    "QPushButton:checked { color: white; }"
    "QPushButton#highlightButton:checked:active, QPushButton#highlightSelectedElementButton:checked:active,"
    " QPushButton#highlightHierarchySelectionButton:checked:active { color: white; }"
    "QPushButton#highlightButton:checked:!active, QPushButton#highlightSelectedElementButton:checked:!active,"
    " QPushButton#highlightHierarchySelectionButton:checked:!active { color: blue; }";

const char *const proToolsOption = "syncToProToolsSelectedTrack";
const char *const logicProOption = "logicProSelectFirstEmptyPluginSlot";

template <typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QTableView *elementTableView(QWidget *parent, const char *name)
{
    auto *view = named(new QTableView(parent), name);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideNone);
    view->horizontalHeader()->hide();
    return view;
}

QVariant elementValue(UIElement *element)
{
    return QVariant::fromValue(static_cast<QObject *>(element));
}

} // namespace

void Ui_QtUIElementEditor::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("QtUIElementEditor"));
    dialog->resize(1046, 760);
    keepWithinScreen(dialog);
    auto *layout = new QVBoxLayout(dialog);

    auto *top = new QHBoxLayout;
    purposeLabel = named(new QLabel(dialog), "purposeLabel");
    top->addWidget(purposeLabel);
    top->addStretch();
    highlightButton = named(new QtAdjustedPushButton(dialog), "highlightButton");
    highlightButton->setCheckable(true);
    undoButton = named(new QtAdjustedPushButton(dialog), "undoButton");
    redoButton = named(new QtAdjustedPushButton(dialog), "redoButton");
    top->addWidget(highlightButton);
    top->addWidget(undoButton);
    top->addWidget(redoButton);
    layout->addLayout(top);

    mainSplitter = named(new QSplitter(Qt::Vertical, dialog), "mainSplitter");
    mainSplitter->setChildrenCollapsible(false);
    layout->addWidget(mainSplitter);

    uiElementListGroupBox = named(new QGroupBox(mainSplitter), "uiElementListGroupBox");
    auto *listLayout = new QVBoxLayout(uiElementListGroupBox);
    auto *listButtons = new QHBoxLayout;
    addElementButton = named(new QtAdjustedPushButton(uiElementListGroupBox), "addElementButton");
    removeElementButton = named(new QtAdjustedPushButton(uiElementListGroupBox), "removeElementButton");
    listButtons->addWidget(addElementButton);
    listButtons->addWidget(removeElementButton);
    listButtons->addStretch();
    listLayout->addLayout(listButtons);
    uiElementListTableView = elementTableView(uiElementListGroupBox, "uiElementListTableView");
    uiElementListTableView->setDragEnabled(true);
    uiElementListTableView->setDragDropMode(QAbstractItemView::InternalMove);
    uiElementListTableView->setDefaultDropAction(Qt::MoveAction);
    uiElementListTableView->setDragDropOverwriteMode(false);
    uiElementListTableView->setAutoScroll(false);
    listLayout->addWidget(uiElementListTableView);
    mainSplitter->addWidget(uiElementListGroupBox);

    auto *lower = new QWidget(mainSplitter);
    auto *lowerLayout = new QHBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    uiElementOptionsGroupBox = named(new QGroupBox(lower), "uiElementOptionsGroupBox");
    auto *options = new QVBoxLayout(uiElementOptionsGroupBox);
    degenerateLabel = named(new QLabel(uiElementOptionsGroupBox), "degenerateLabel");
    degenerateLabel->setTextFormat(Qt::RichText);
    degenerateLabel->setStyleSheet(QStringLiteral("QLabel { font-size: 11px; }"));
    degenerateLabel->setWordWrap(false);
    degenerateLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    options->addWidget(degenerateLabel);
    auto *offsetRow = new QHBoxLayout;
    offsetXLabel = named(new QLabel(uiElementOptionsGroupBox), "offsetXLabel");
    offsetXLineEdit = named(new QtAdjustedCustomUndoLineEdit(uiElementOptionsGroupBox), "offsetXLineEdit");
    offsetYLabel = named(new QLabel(uiElementOptionsGroupBox), "offsetYLabel");
    offsetYLineEdit = named(new QtAdjustedCustomUndoLineEdit(uiElementOptionsGroupBox), "offsetYLineEdit");
    for (QLineEdit *edit : {static_cast<QLineEdit *>(offsetXLineEdit), static_cast<QLineEdit *>(offsetYLineEdit)})
        edit->setMinimumSize(40, 21);
    setButton = named(new QtAdjustedPushButton(uiElementOptionsGroupBox), "setButton");
    offsetRow->addWidget(offsetXLabel);
    offsetRow->addWidget(offsetXLineEdit);
    offsetRow->addWidget(offsetYLabel);
    offsetRow->addWidget(offsetYLineEdit);
    offsetRow->addWidget(setButton);
    options->addLayout(offsetRow);
    defaultMatchingRadioButton = named(new QtAdjustedRadioButton(uiElementOptionsGroupBox), "defaultMatchingRadioButton");
    strictMatchingRadioButton = named(new QtAdjustedRadioButton(uiElementOptionsGroupBox), "strictMatchingRadioButton");
    customMatchingRadioButton = named(new QtAdjustedRadioButton(uiElementOptionsGroupBox), "customMatchingRadioButton");
    matchingMethodButtonGroup = named(new QButtonGroup(dialog), "matchingMethodButtonGroup");
    matchingMethodButtonGroup->setExclusive(true);
    for (QAbstractButton *radio : {static_cast<QAbstractButton *>(defaultMatchingRadioButton),
                                   static_cast<QAbstractButton *>(strictMatchingRadioButton),
                                   static_cast<QAbstractButton *>(customMatchingRadioButton)}) {
        matchingMethodButtonGroup->addButton(radio);
        options->addWidget(radio);
    }
    highlightSelectedElementButton =
        named(new QtAdjustedPushButton(uiElementOptionsGroupBox), "highlightSelectedElementButton");
    highlightSelectedElementButton->setCheckable(true);
    highlightSelectedElementButton->setChecked(false);
    options->addWidget(highlightSelectedElementButton);
    options->addStretch();
    lowerLayout->addWidget(uiElementOptionsGroupBox);

    uiElementHierarchyGroupBox = named(new QGroupBox(lower), "uiElementHierarchyGroupBox");
    auto *hierarchyLayout = new QVBoxLayout(uiElementHierarchyGroupBox);
    splitter = named(new QSplitter(Qt::Horizontal, uiElementHierarchyGroupBox), "splitter");
    splitter->setChildrenCollapsible(false);
    uiElementHierarchyTableView = elementTableView(splitter, "uiElementHierarchyTableView");
    uiElementHierarchyTableView->setDropIndicatorShown(false);
    uiElementHierarchyTableView->horizontalHeader()->setStretchLastSection(true);
    splitter->addWidget(uiElementHierarchyTableView);
    auto *attributesSide = new QWidget(splitter);
    auto *attributesLayout = new QVBoxLayout(attributesSide);
    attributesLayout->setContentsMargins(0, 0, 0, 0);
    uiElementAttributesTableView = named(new QTableView(attributesSide), "uiElementAttributesTableView");
    uiElementAttributesTableView->setSelectionMode(QAbstractItemView::NoSelection);
    uiElementAttributesTableView->setContextMenuPolicy(Qt::CustomContextMenu);
    uiElementAttributesTableView->setAutoScroll(false);
    uiElementAttributesTableView->setShowGrid(false);
    uiElementAttributesTableView->setWordWrap(false);
    uiElementAttributesTableView->horizontalHeader()->hide();
    uiElementAttributesTableView->verticalHeader()->hide();
    uiElementAttributesTableView->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    attributesLayout->addWidget(uiElementAttributesTableView);
    auto *attributeButtons = new QHBoxLayout;
    highlightHierarchySelectionButton =
        named(new QtAdjustedPushButton(attributesSide), "highlightHierarchySelectionButton");
    highlightHierarchySelectionButton->setCheckable(true);
    proToolsHackCheckBox = named(new QCheckBox(attributesSide), "proToolsHackCheckBox");
    logicProHackCheckBox = named(new QCheckBox(attributesSide), "logicProHackCheckBox");
    attributeButtons->addWidget(highlightHierarchySelectionButton);
    attributeButtons->addWidget(proToolsHackCheckBox);
    attributeButtons->addWidget(logicProHackCheckBox);
    attributeButtons->addStretch();
    attributesLayout->addLayout(attributeButtons);
    splitter->addWidget(attributesSide);
    hierarchyLayout->addWidget(splitter);
    lowerLayout->addWidget(uiElementHierarchyGroupBox, 1);
    mainSplitter->addWidget(lower);

    buttonBox = named(new QDialogButtonBox(Qt::Horizontal, dialog), "buttonBox");
    buttonBox->setStandardButtons(QDialogButtonBox::Ok);
    layout->addWidget(buttonBox);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    QWidget::setTabOrder(addElementButton, removeElementButton);
    QWidget::setTabOrder(removeElementButton, uiElementListTableView);
    QWidget::setTabOrder(uiElementListTableView, offsetXLineEdit);
    QWidget::setTabOrder(offsetXLineEdit, offsetYLineEdit);
    QWidget::setTabOrder(offsetYLineEdit, setButton);
    QWidget::setTabOrder(setButton, defaultMatchingRadioButton);
    QWidget::setTabOrder(defaultMatchingRadioButton, strictMatchingRadioButton);
    QWidget::setTabOrder(strictMatchingRadioButton, customMatchingRadioButton);
    QWidget::setTabOrder(customMatchingRadioButton, highlightSelectedElementButton);
    QWidget::setTabOrder(highlightSelectedElementButton, uiElementHierarchyTableView);
    QWidget::setTabOrder(uiElementHierarchyTableView, uiElementAttributesTableView);
    QWidget::setTabOrder(uiElementAttributesTableView, highlightHierarchySelectionButton);
    QWidget::setTabOrder(highlightHierarchySelectionButton, proToolsHackCheckBox);
    QWidget::setTabOrder(proToolsHackCheckBox, highlightButton);
    QWidget::setTabOrder(highlightButton, undoButton);
    QWidget::setTabOrder(undoButton, redoButton);

    retranslateUi(dialog);
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_QtUIElementEditor::retranslateUi(QDialog *dialog)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("QtUIElementEditor", text); };
    dialog->setWindowTitle(tr("Advanced UI Element Editor"));
    purposeLabel->setText(tr("Editing UI element target for start of drag:"));
    highlightButton->setText(tr("Highlight Overall Match"));
    highlightButton->setToolTip(
        tr("Highlights the first on-screen UI element that matches one of the elements in the list"));
    undoButton->setText(tr("Undo"));
    undoButton->setToolTip(tr("Undoes the last action"));
    redoButton->setText(tr("Redo"));
    redoButton->setToolTip(tr("Redoes the last undone action"));
    uiElementListGroupBox->setTitle(tr("UI element list"));
    addElementButton->setText(tr("Add UI Element"));
    addElementButton->setToolTip(tr("Adds a UI element to the list. If you are selecting a particular type of UI "
                                    "element (for example, a window) you may hold the option key to specify a "
                                    "window by selecting a UI element that it contains."));
    removeElementButton->setText(tr("Remove UI Element"));
    removeElementButton->setToolTip(tr("Removes the selected UI element from the list"));
    uiElementOptionsGroupBox->setTitle(tr("Selected UI element options"));
    degenerateLabel->setText(tr("<span style=\"color:#800000;\">This UI element is degenerate. </span><a "
                                "href=\"degenerate\"><span style=\"text-decoration: underline; "
                                "color:#0000ff;\">More information.</span></a>"));
    offsetXLabel->setText(tr("Offset X:"));
    offsetYLabel->setText(tr("Y:"));
    const QString offsetTip = tr("Specifies where an action will occur relative to the top left corner of a UI element");
    offsetXLineEdit->setToolTip(offsetTip);
    offsetYLineEdit->setToolTip(offsetTip);
    setButton->setText(tr("Set"));
    setButton->setToolTip(tr("Click to visually set the offset"));
    defaultMatchingRadioButton->setText(tr("Use default matching"));
    defaultMatchingRadioButton->setToolTip(tr("When checked, Quintaro will attempt to find matching on-screen "
                                              "elements using a general-purpose and permissive matching method"));
    strictMatchingRadioButton->setText(tr("Use strict matching"));
    strictMatchingRadioButton->setToolTip(tr("When checked, Quintaro will attempt to find matching on-screen "
                                             "elements using a more strict method that always considers "
                                             "properties like titles and labels"));
    customMatchingRadioButton->setText(tr("Use custom matching"));
    customMatchingRadioButton->setToolTip(
        tr("When checked, Quintaro will attempt to find matching on-screen elements using customizable criteria. "
           "Use the element hierarchy list and accompanying property list to choose which element properties "
           "must match."));
    highlightSelectedElementButton->setText(tr("Highlight Match From List"));
    highlightSelectedElementButton->setToolTip(
        tr("Highlights the first on-screen UI element that matches the currently selected element in the above "
           "list"));
    uiElementHierarchyGroupBox->setTitle(tr("Selected UI element hierarchy"));
    uiElementHierarchyTableView->setToolTip(tr("Displays the hierarchy of the selected UI element in the above list"));
    uiElementAttributesTableView->setToolTip(
        tr("<html><head/><body><p>Displays attributes of the selected item in the element hierarchy.</p><p>When "
           "&quot;Use custom matching&quot; is selected, click in the attribute name column to toggle whether that "
           "attribute must match when searching for matching on-screen elements. Double click the value to edit "
           "it.</p></body></html>"));
    highlightHierarchySelectionButton->setText(tr("Highlight Match From Hierarchy"));
    highlightHierarchySelectionButton->setToolTip(
        tr("Highlights the first on-screen UI element that matches the currently selected element in the element "
           "hierarchy"));
    proToolsHackCheckBox->setText(tr("Pro Tools hack"));
    logicProHackCheckBox->setText(tr("Logic hack"));
}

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
    ui->setupUi(this);
    setStyleSheet(QLatin1String(dialogStyleSheet));
    ui->purposeLabel->setText(uiElementEditorDescription);
    for (QWidget *widget : {static_cast<QWidget *>(ui->offsetXLabel), static_cast<QWidget *>(ui->offsetXLineEdit),
                            static_cast<QWidget *>(ui->offsetYLabel), static_cast<QWidget *>(ui->offsetYLineEdit),
                            static_cast<QWidget *>(ui->setButton)})
        widget->setVisible(hasOffset);

    m_actionManagerCollection =
        new EditorActionManagerCollection(nullptr, nullptr, ui->undoButton, ui->redoButton, this);

    m_listModel = new QtUIElementListTableModel(this, this);
    m_listModel->setContainingEntity(collection);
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
    connect(m_attributesModel, &QAbstractItemModel::modelReset, attributes, [attributes] {
        attributes->resizeColumnToContents(0);
    });

    if (!getAppPreference(QStringLiteral("showProToolsHack")).toBool()) {
        ui->proToolsHackCheckBox->hide();
        ui->logicProHackCheckBox->hide();
    }
    connect(this, &QDialog::finished, this, &QtUIElementEditor::clearCurrentHighlightingPicker);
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
    const NWProjectSharedPtr project = currentProject();
    return project ? m_actionManagerCollection->managerForProject(project.data()) : nullptr;
}

UIStateRetriever QtUIElementEditor::getUIStateRetriever(int flags) const
{
    const QPointer<const QtUIElementEditor> editor(this);
    return [editor, flags] { return editor ? editor->getUiState(flags) : UIState(); };
}

UIState QtUIElementEditor::getUiState(int flags) const
{
    UIState state;
    state.flags = flags;
    if (flags & SelectedElementState)
        state.values.insert(SelectedElementKey, elementValue(selectedUIElement()));
    if (flags & SelectedHierarchyRowState)
        state.values.insert(SelectedHierarchyRowKey, indexOfSelectedUIElementInHierarchy());
    return state;
}

void QtUIElementEditor::setUiState(const UIState &state)
{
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
    const int row = rows.first().row();
    const UIElementList &elements = m_collection->elements();
    return row >= 0 && row < elements.size() ? elements.at(row) : nullptr;
}

int QtUIElementEditor::indexOfSelectedUIElementInHierarchy() const
{
    const QModelIndexList rows = ui->uiElementHierarchyTableView->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}

QList<int> QtUIElementEditor::UIElementListCurrentSelectedRows() const
{
    QList<int> rows;
    if (!m_collection)
        return rows;
    const int count = m_collection->elements().size();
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
    UIElement *element = selectedUIElement();
    m_hierarchyModel->setElement(element);
    m_attributesModel->setElement(element);
    ui->highlightHierarchySelectionButton->setChecked(false);
    updateHighlightedElement();
    refresh();
}

void QtUIElementEditor::followListSelection()
{
    if (m_hierarchyModel->element() != selectedUIElement())
        UIElementListSelectionChanged(QItemSelection(), QItemSelection());
}

void QtUIElementEditor::UIElementHierarchySelectionChanged(const QItemSelection &, const QItemSelection &)
{
    if (ui->highlightHierarchySelectionButton->isChecked())
        updateHighlightedElement();
    m_attributesModel->setHierarchyLevel(indexOfSelectedUIElementInHierarchy());
    refreshUIElementAttributes();
}

// ---- Refreshing ----

void QtUIElementEditor::refresh()
{
    const bool editable = currentProject() && m_collection;
    const bool selected = editable && selectedUIElement();
    ui->addElementButton->setEnabled(editable);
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
    const bool editable =
        element && element->matchingMethod() == 2 && element->canEditDefiningAttributesAtHierarchyLevel(level);
    const auto optionIsOn = [&](const char *key) {
        return element && element->optionForElementAtHierarchyLevel(level, QLatin1String(key)).toBool();
    };
    ui->proToolsHackCheckBox->setEnabled(editable);
    ui->logicProHackCheckBox->setEnabled(editable);
    ui->proToolsHackCheckBox->setChecked(optionIsOn(proToolsOption));
    ui->logicProHackCheckBox->setChecked(optionIsOn(logicProOption));
    ui->uiElementAttributesTableView->setEnabled(editable
                                                  && !element->usesSpecializedMatchingMethodAtHierarchyLevel(level));
    m_attributesModel->refresh();
}

// ---- Editing ----

void QtUIElementEditor::on_removeElementButton_clicked()
{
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
    const int method = button == ui->strictMatchingRadioButton ? 1 : button == ui->customMatchingRadioButton ? 2 : 0;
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
    const auto pointWith = [&](const QString &text) {
        const int value = text.toInt();
        return horizontal ? QPoint(value, current.y()) : QPoint(current.x(), value);
    };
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
    const bool old = element->optionForElementAtHierarchyLevel(level, name).toBool();
    manager->executeAction(
        new FunctionAction(
            element, [=] { element->setOptionForElementAtHierarchyLevel(level, name, checked); },
            [=] { element->setOptionForElementAtHierarchyLevel(level, name, old); }),
        label, getUIStateRetriever(SelectedElementState | SelectedHierarchyRowState));
    refreshUIElementAttributes();
}

void QtUIElementEditor::on_proToolsHackCheckBox_clicked(bool checked)
{
    setApplicationSpecificOption(proToolsOption, tr("Set Pro Tools Hack"), checked);
}

void QtUIElementEditor::on_logicProHackCheckBox_clicked(bool checked)
{
    setApplicationSpecificOption(logicProOption, tr("Set Logic Pro Hack"), checked);
}

// ---- The attribute table ----

void QtUIElementEditor::on_uiElementAttributesTableView_clicked(const QModelIndex &index)
{
    if (index.isValid() && index.column() != 1)
        m_attributesModel->toggleAttributeAsDefining(index);
}

void QtUIElementEditor::on_uiElementAttributesTableView_doubleClicked(const QModelIndex &index)
{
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
    const QPersistentModelIndex cell(index);
    QAction *edit = menu->addAction(tr("Edit Multiple Values..."), this, [this, cell] {
        if (cell.isValid())
            QtUIElementAttributesTableItemDelegate::editMultipleValues(this, cell);
    });
    edit->setEnabled(!m_attributesModel->attributeValueIsBooleanAtRow(index.row()));
    menu->addSeparator();
    QAction *important = menu->addAction(tr("Attribute Is Important"), this, [this, cell] {
        if (cell.isValid())
            m_attributesModel->toggleAttributeAsDefining(cell);
    });
    important->setCheckable(true);
    important->setChecked(m_attributesModel->attributeIsDefiningAtRow(index.row()));
    return menu;
}

void QtUIElementEditor::on_uiElementAttributesTableView_customContextMenuRequested(const QPoint &pos)
{
    QTableView *view = ui->uiElementAttributesTableView;
    const QModelIndex index = view->indexAt(pos);
    if (!index.isValid())
        return;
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
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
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
    return getAppPreference(QStringLiteral("automaticallyFindTranslations")).toBool()
        ? UIElementSearchOptions(UIElementSearchUsesTranslations)
        : UIElementSearchOptions();
}
