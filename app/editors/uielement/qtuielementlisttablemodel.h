#pragma once

#include "qtabstractlisteditortablemodel.h"
#include "uielement.h"

class QtUIElementEditor;
class UIElementCollection;

// The elements of the edited collection, one row each, described as one line
// of HTML; rows are reordered by dragging them inside the list.
class QtUIElementListTableModel : public QtAbstractListEditorTableModel
{
    Q_OBJECT
public:
    QtUIElementListTableModel(QtUIElementEditor *editor, QObject *parent);

    UIElementCollection *collection() const;

    QList<NWProjectEntity *> itemsList() const override;
    AbstractAction *createSetItemsListPropertyAction(QList<NWProjectEntity *> items) const override;
    NWProjectEntity *createItem() const override;
    UIStateRetriever getUIStateRetriever() const override;
    EditorActionManager *actionManager() const override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QtUIElementEditor *m_editor;
};

// The levels of one recorded element, from the application (row 0) down to
// the element itself.
class QtUIElementHierarchyTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit QtUIElementHierarchyTableModel(QObject *parent);

    void setElement(UIElement *element);
    UIElement *element() const { return m_element; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QPointer<UIElement> m_element;
};

// The header of both element tables: rows numbered from 1, no column title.
QVariant uiElementTableHeaderData(int section, Qt::Orientation orientation, int role);
