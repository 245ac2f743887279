#pragma once

#include "qtcolumnviewmodel.h"

#include <QListView>
#include <QMap>
#include <QModelIndex>
#include <QPointer>
#include <QScrollArea>

#include <functional>

class QtColumnProxyModel;
class QtColumnResizer;
class QtColumnView;
class QItemSelection;

// One list column of a QtColumnView: the children of one item.
class QtColumnWidget : public QListView
{
    Q_OBJECT
public:
    QtColumnWidget(QtColumnView *view, QWidget *parent);

    QtColumnProxyModel *proxyModel() const;
    // Closes an editor open in the column without committing its text.
    void discardEdit();

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QtColumnView *m_columnView = nullptr;
    QPersistentModelIndex m_editedIndex;
};

// Lets wheel events through to a column's scroll bar or the description
// widget only while the view's current gesture scrolls vertically.
class QtColumnWidgetScrollAdjuster : public QObject
{
    Q_OBJECT
public:
    QtColumnWidgetScrollAdjuster(QtColumnView *view, QObject *parent);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QtColumnView *m_columnView = nullptr;
};

// A multi-column browser of a tree model, like a file browser's column view:
// the first column lists the top level and each selected item gets a column
// of its children on the right; a single selected leaf gets a description
// column made by the owner. Each column has a width handle on its right; the
// row of columns scrolls horizontally. The columns follow the selection
// alone, and the model reports every structural change as a reset (or a
// rowMoved).
class QtColumnView : public QScrollArea
{
    Q_OBJECT
public:
    enum SelectionScrollOption {
        kNoScroll = 0,
        kEnsureFinalColumnVisible = 1,
        kEnsureAllColumnsVisible = 2,
    };
    Q_ENUM(SelectionScrollOption)

    using DescriptionFunction = std::function<QWidget *(const QModelIndex &)>;

    static constexpr int defaultColumnWidth = 200;
    static constexpr int minimumIdealColumnWidth = 150;

    explicit QtColumnView(QWidget *parent = nullptr);
    ~QtColumnView() override;

    void setModel(QtColumnViewModel *model);
    QtColumnViewModel *model() const { return m_columnViewModel; }

    QModelIndexList selection() const { return m_selectedIndexList; }
    void setSelection(const QModelIndexList &indexes, SelectionScrollOption option);
    void clearSelection();
    bool indexListContainsInvalidIndexes(const QModelIndexList &indexes) const;
    bool selectionIsValid() const;

    // Starts in-place editing of the index in the column that lists it.
    void edit(const QModelIndex &index);
    // Closes any in-place editor without committing it.
    void discardEdits();
    void setDragEnabled(bool enabled);
    void setDefaultDropAction(Qt::DropAction action);
    void setDescriptionFunction(const DescriptionFunction &function);

    bool hasFocus() const;
    bool anyColumnsHaveFocus() const;
    void setFocus();
    // Forgets the selection, the columns and the remembered widths; the next
    // setSelection builds the columns again.
    void reset();
    bool userIsChangingSelection() const { return m_changingSelection; }
    void debugInfo() const;

    // The columns from left to right (list columns, then at most one
    // description column) and their handles.
    QList<QWidget *> columnWidgets() const { return m_columnWidgets; }
    QList<QtColumnResizer *> columnResizers() const { return m_columnResizers; }
    QList<QListView *> itemColumnWidgets() const;
    QWidget *columnContentWidget() const { return widget(); }

    // Steps 1 and 2 of the wheel rule: a new gesture resets the direction
    // lock, an undecided one takes the dominant direction of this event.
    void processWheelEvent(QWheelEvent *event);
    // 0 undecided, 1 horizontal, 2 vertical.
    int wheelScrollDirection() const { return m_wheelScrollDirection; }

signals:
    void selectionAboutToChange(const QModelIndexList &newSelection);
    void selectionChanged();
    void columnAboutToShow(const QModelIndex &columnParent);
    void contextMenuRequestedForModelIndex(const QModelIndex &index, const QPoint &pos);

public slots:
    void columnSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void onHorizontalScrollBarActionTriggered(int action);
    void onMouseButtonEvent(QWidget *widget, QMouseEvent *event);
    void onColumnWidgetFocusChanged(QWidget *widget, bool focus);
    void onColumnResizerFinishedResizing();
    void onColumnResizerDoubleClicked();
    void positionColumns();
    void onHorizontalScrollBarVisiblityChanged(QWidget *widget, bool visible);
    void onModelReset();
    void onRowMoved(const QModelIndex &oldIndex, const QModelIndex &newIndex);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    int calculateItemColumnCount() const;
    QModelIndex deepestColumnParentIndex() const;
    void rebuildColumnWidgets(int count);
    void addOrRemoveItemColumns(int count);
    void setupColumnWidgets();
    QtColumnWidget *createItemColumn();
    void setupColumnWidget(QWidget *widget);
    void addColumnToEnd(QWidget *widget);
    void removeColumnAtEnd();
    void setSizeAndModelOfItemColumnWidgets();
    void setSelectionOfItemColumnWidgets();
    void setItemColumnSelection(QListView *column);
    QModelIndexList selectionInItemColumn(QListView *column) const;
    QListView *deepestItemColumnWidgetWithSelection() const;
    void focusDeepestItemColumnWidgetWithSelection();
    QModelIndex parentIndexForColumnWidget(QWidget *widget) const;
    QListView *columnWidgetWithModelIndex(const QModelIndex &index) const;
    bool canShowDescriptionColumn() const;
    void setupDescriptionColumn(QWidget *widget);
    bool lastColumnIsDescriptionColumn() const;
    QModelIndex descriptionColumnModelIndex() const;
    bool modelIndexHasChildren(const QModelIndex &index) const;
    void setWidgetWidthToPreventScrollBack();
    void setWidgetWidthToPreventScrollBackOnMouseUp();
    void setSelectionToSelectionInColumn(QListView *column);
    void setSelectionToSelectionInColumnOnMouseUp(QListView *column);
    void onLeftMouseReleased();
    void saveColumnWidth(QWidget *widget, int width);
    void setColumnWidthToSavedValueOrDefault(QWidget *widget, const QModelIndex &key);
    int idealWidthOfColumn(QWidget *widget) const;
    void resizeColumnToIdealWidth(QWidget *widget);
    void setAndSaveColumnWidth(QWidget *widget, int width);
    QListView *itemColumnWidgetAt(QPoint globalPosition) const;
    void handleLeftArrow();
    void handleRightArrow();
    // The column's proxy, or null after the wrong-model warning.
    static QtColumnProxyModel *proxyOf(QListView *column, const char *warning);
    // The index of the handle that sent the current signal, or -1.
    int senderResizerIndex() const;

    QModelIndexList m_selectedIndexList;
    QModelIndex m_selectionParentIndex;
    QPointer<QtColumnViewModel> m_columnViewModel;
    QList<QWidget *> m_columnWidgets;
    QList<QtColumnResizer *> m_columnResizers;
    bool m_ignoringColumnSelectionChanges = false;
    bool m_changingSelection = false;
    bool m_settingFocus = false;
    bool m_leftMouseButtonDown = false;
    bool m_widthUpdatePendingOnMouseUp = false;
    QPointer<QListView> m_pendingSelectionColumn;
    QMap<QModelIndex, int> m_savedColumnWidths;
    bool m_positioningColumns = false;
    bool m_columnDragEnabled = false;
    Qt::DropAction m_columnDefaultDropAction = Qt::CopyAction;
    DescriptionFunction m_descriptionFunction;
    bool m_selectionSetSinceModelReset = false;
    int m_wheelScrollDirection = 0;
    QObject *m_mouseButtonSignaller = nullptr;
    QObject *m_scrollBarSignaller = nullptr;
};
