/*
 * Feeds two tables of the editor dialog: the recorded elements, and the hierarchy levels of one of
 * them. The list model stores no rows; it reads the collection on each call and turns a change of
 * the list into an undoable action on the collection's property. The hierarchy model keeps a
 * guarded pointer to one element and is switched to another with setElement. Both share one header
 * function.
 */
#include "qtuielementlisttablemodel.h"

#include "propertyaction.h"
#include "qtuielementeditor.h"
#include "uielement.h"
#include "uielementcollection.h"

QVariant uiElementTableHeaderData(int section, Qt::Orientation orientation, int role)
{
    if (role != Qt::DisplayRole)
        return QVariant();
    return orientation == Qt::Horizontal ? QString() : QString::number(section + 1);
}

QtUIElementListTableModel::QtUIElementListTableModel(QtUIElementEditor *editor, QObject *parent)
    : QtAbstractListEditorTableModel(parent)
    , m_editor(editor)
{
    // These strings are looked up by name at run time, so a misspelt one still compiles. The
    // property name must match the one in createSetItemsListPropertyAction.
    itemsListPropertyName = "elements";
    itemsListChangedSignal = SIGNAL(elementsChanged());
    itemChangedSignal = SIGNAL(elementChanged(int));
    moveItemUndoText = tr("Reorder UI Element");
    moveItemsUndoText = tr("Reorder UI Elements");
    copyItemUndoText = tr("Copy UI Element");
    copyItemsUndoText = tr("Copy UI Elements");
    addItemUndoText = tr("Add UI Element");
}

UIElementCollection *QtUIElementListTableModel::collection() const
{
    // This is null when there is no containing entity or it has another type; rowCount and
    // itemsList then report an empty list.
    return qobject_cast<UIElementCollection *>(containingEntity());
}

QList<NWProjectEntity *> QtUIElementListTableModel::itemsList() const
{
    QList<NWProjectEntity *> items;
    if (UIElementCollection *elements = collection())
        for (UIElement *element : elements->elements())
            items << element;
    return items;
}

AbstractAction *QtUIElementListTableModel::createSetItemsListPropertyAction(QList<NWProjectEntity *> items) const
{
    // The action replaces the whole list, so one action covers a change of any size: moving C to
    // the front of A, B, C sets C, A, B.
    UIElementList list;
    for (NWProjectEntity *item : items)
        list.append(qobject_cast<UIElement *>(item));
    return new PropertyAction(collection(), "elements", QVariant::fromValue(list));
}

NWProjectEntity *QtUIElementListTableModel::createItem() const
{
    return new UIElement;
}

UIStateRetriever QtUIElementListTableModel::getUIStateRetriever() const
{
    return m_editor->getUIStateRetriever(QtUIElementEditor::SelectedElementState);
}

EditorActionManager *QtUIElementListTableModel::actionManager() const
{
    return m_editor->actionManager();
}

int QtUIElementListTableModel::rowCount(const QModelIndex &parent) const
{
    UIElementCollection *elements = collection();
    return parent.isValid() || !elements ? 0 : elements->elements().size();
}

int QtUIElementListTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant QtUIElementListTableModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || index.column() != 0 || !isValidRow(index.row()))
        return QVariant();
    const UIElement *element = collection()->elements().at(index.row());
    // An entry may be null, and its row is then an empty span.
    return QStringLiteral("<span>%1</span>").arg(element ? element->htmlHierarchyDescription() : QString());
}

QVariant QtUIElementListTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return uiElementTableHeaderData(section, orientation, role);
}

QtUIElementHierarchyTableModel::QtUIElementHierarchyTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void QtUIElementHierarchyTableModel::setElement(UIElement *element)
{
    // Another element can have another number of levels, so the views are told to start afresh. A
    // reset also drops their selection, so a row has to be chosen again afterwards.
    beginResetModel();
    m_element = element;
    endResetModel();
}

int QtUIElementHierarchyTableModel::rowCount(const QModelIndex &parent) const
{
    // The guarded pointer becomes null when the element is deleted, and the table then counts no
    // rows.
    return parent.isValid() || !m_element ? 0 : m_element->hierarchySize();
}

int QtUIElementHierarchyTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant QtUIElementHierarchyTableModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !m_element)
        return QVariant();
    // The row number is used directly as the hierarchy level.
    return m_element->shortDescriptionOfElementAtHierarchyLevel(index.row(), true, false, false);
}

QVariant QtUIElementHierarchyTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return uiElementTableHeaderData(section, orientation, role);
}
