#pragma once

#include "uielement.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QVariant>

class EditorActionManager;
class QtUIElementEditor;
class UIElement;

// The attributes of one hierarchy level of a recorded element: name and
// value, one row per attribute of an editable type, sorted by display name.
// Values are shown and typed as one line of text; every change is one undo
// step of the editor. The rows are a snapshot, rebuilt after each change.
class QtUIElementAttributesTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct AttributeRow
    {
        QString name;
        QString displayName;
        QVariant value;
        bool isBoolean = false;
    };

    QtUIElementAttributesTableModel(QtUIElementEditor *editor, QObject *parent);

    // The text forms of attribute values. Numbers are written in their
    // shortest form that reads back to the same value, so that committing an
    // untouched text changes nothing.
    static bool variantIsEditableType(const QVariant &value);
    // Invalid when the value has no text form.
    static QVariant variantToDisplayString(const QVariant &value);
    // Invalid (with a debug line) when the text does not parse as the type.
    static QVariant displayStringToVariant(const QString &text, QVariant::Type type);
    // A list as its first value and the count of the others.
    static QString displayStringForVariantOrList(const QVariant &value);

    void setElement(UIElement *element);
    void setHierarchyLevel(int level);
    void refresh();
    void rebuildListData();
    UIElement *element() const { return m_element; }
    int hierarchyLevel() const { return m_level; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    QString attributeNameForRow(int row) const;
    QString attributeDisplayNameForRow(int row) const;
    QVariant attributeValueForRow(int row) const;
    bool attributeValueIsBooleanAtRow(int row) const;
    bool attributeValueIsListAtRow(int row) const;
    bool attributeIsDefiningAtRow(int row) const;
    QString uiElementAppId() const;

    // One undo step; false when nothing would change.
    bool setAttributeValue(const QModelIndex &index, QVariant value);
    void toggleAttributeAsDefining(const QModelIndex &index);
    EditorActionManager *actionManager() const;

private:
    bool isValidRow(int row) const { return row >= 0 && row < m_rows.size(); }

    QtUIElementEditor *m_editor;
    QPointer<UIElement> m_element;
    int m_level = -1;
    QList<AttributeRow> m_rows;
};
