/*
 * Shows a tree model as a row of list columns, one per level down to the selected items, followed
 * by the children of a single selected item or by its description widget. Clicks, focus, arrow
 * keys, model resets and row moves lead to setSelection, which stores the indexes, rebuilds the
 * columns to match their depth and writes the selection back into the lists. Flags stop the
 * changes it makes itself from coming back as user input. m_columnWidgets and m_columnResizers run
 * in parallel: entry i of one belongs to entry i of the other.
 */
#include "qtcolumnview.h"

#include "focussignaller.h"
#include "geometrychangesignaller.h"
#include "mousebuttonsignaller.h"
#include "qtcolumnproxymodel.h"
#include "qtcolumnresizer.h"
#include "qtcolumnviewmodel.h"
#include "visibilitysignaller.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDebug>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

namespace {

// A description can be a widget of any class, so dynamic properties mark it and hold the index it
// describes.
const char isDescriptionProperty[] = "QtColumnViewIsDescription";
const char descriptionIndexProperty[] = "QtColumnViewDescriptionIndex";
const char wrongModelWarning[] = "Internal error: column view has wrong kind of model";
const char wrongModelInSelectionWarning[] =
    "Internal error: column view has wrong kind of model in setItemColumnSelection";
// Removed columns are deleted this much later, after any event that still
// names them.
constexpr int removedColumnDeletionMs = 1000;

enum WheelDirection { kUndecided = 0, kHorizontal = 1, kVertical = 2 };

bool isDescription(const QWidget *widget)
{
    return widget && widget->property(isDescriptionProperty).toBool();
}

} // namespace

// ---- The list column and the wheel adjuster ----

QtColumnWidget::QtColumnWidget(QtColumnView *view, QWidget *parent)
    : QListView(parent), m_columnView(view)
{
}

QtColumnProxyModel *QtColumnWidget::proxyModel() const
{
    return qobject_cast<QtColumnProxyModel *>(model());
}

bool QtColumnWidget::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const bool editing = QListView::edit(index, trigger, event);
    // An attempt that opens no editor leaves the index alone, so discardEdit can still find an
    // editor opened before.
    if (editing)
        m_editedIndex = index;
    return editing;
}

void QtColumnWidget::discardEdit()
{
    if (state() != EditingState)
        return;
    // Closing without a commit drops the typed text, and NoHint opens no editor on a neighbouring
    // item.
    if (QWidget *editor = indexWidget(m_editedIndex))
        closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void QtColumnWidget::wheelEvent(QWheelEvent *event)
{
    // Must come first, since it settles the direction that the next line reads. An undecided event
    // also goes on to the view.
    m_columnView->processWheelEvent(event);
    if (m_columnView->wheelScrollDirection() == kVertical)
        QListView::wheelEvent(event);
    else
        event->ignore(); // on to the view, which scrolls the row of columns
}

QtColumnWidgetScrollAdjuster::QtColumnWidgetScrollAdjuster(QtColumnView *view, QObject *parent)
    : QObject(parent), m_columnView(view)
{
}

bool QtColumnWidgetScrollAdjuster::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel)
        return QObject::eventFilter(watched, event);
    m_columnView->processWheelEvent(static_cast<QWheelEvent *>(event));
    // True withholds the event from the watched widget, so a sideways or still undecided gesture
    // does not scroll it.
    return m_columnView->wheelScrollDirection() != kVertical;
}

// ---- Construction and the model ----

QtColumnView::QtColumnView(QWidget *parent)
    : QScrollArea(parent)
{
    setWidget(new QWidget);
    // The scroll area then sizes the content itself but respects its minimum width, which is how
    // setWidgetWidthToPreventScrollBack controls the scroll range.
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);
    // The columns scroll vertically themselves.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            &QtColumnView::onHorizontalScrollBarActionTriggered);
    // The signallers are given their target methods as strings, so renaming such a method means
    // changing the string too, with exactly the same spelling.
    installEventFilter(new GeometryChangeSignaller(this, "positionColumns", this));
    m_scrollBarSignaller =
        new VisibilitySignaller(this, "onHorizontalScrollBarVisiblityChanged", horizontalScrollBar());
    horizontalScrollBar()->installEventFilter(m_scrollBarSignaller);
    m_mouseButtonSignaller = new MouseButtonSignaller(this, "onMouseButtonEvent", this);
    // Installed on the application because presses on a column, its children or the scroll bar
    // must all keep m_leftMouseButtonDown up to date.
    qApp->installEventFilter(m_mouseButtonSignaller);
}

QtColumnView::~QtColumnView()
{
    // The columns go while the view is still whole, and no signaller calls
    // into the half-destroyed view afterwards.
    delete m_mouseButtonSignaller;
    delete m_scrollBarSignaller;
    // With the lists empty, positionColumns returns at once should a dying column still trigger
    // it.
    m_columnWidgets.clear();
    m_columnResizers.clear();
    delete takeWidget();
}

void QtColumnView::setModel(QtColumnViewModel *model)
{
    if (m_columnViewModel) {
        disconnect(m_columnViewModel, &QAbstractItemModel::modelReset, this, &QtColumnView::onModelReset);
        disconnect(m_columnViewModel, &QtColumnViewModel::rowMoved, this, &QtColumnView::onRowMoved);
    }
    m_columnViewModel = model;
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &QtColumnView::onModelReset);
        connect(model, &QtColumnViewModel::rowMoved, this, &QtColumnView::onRowMoved);
    }
    // Also hands the new model to the columns: setSelection rebuilds them, and
    // setSizeAndModelOfItemColumnWidgets gives the model to their proxies. The selection signals
    // are emitted here as well.
    clearSelection();
}

// ---- Selection ----

void QtColumnView::setSelection(const QModelIndexList &indexes, SelectionScrollOption option)
{
    // Tells a timer still waiting from onModelReset that the selection has been settled since, so
    // it must not restore the old one.
    m_selectionSetSinceModelReset = true;
    emit selectionAboutToChange(indexes);
    // One invalid index discards the whole list, and an empty list shows the root column alone.
    // The first index decides the parent, the depth and the columns for all, so the indexes are
    // expected to share one parent.
    m_selectedIndexList = indexListContainsInvalidIndexes(indexes) ? QModelIndexList() : indexes;
    m_selectionParentIndex = m_selectedIndexList.isEmpty() ? QModelIndex() : m_selectedIndexList.first().parent();
    setupColumnWidgets();
    // Focus moves just if it is already in the columns, so a selection made by code does not take
    // it from another part of the window.
    if (anyColumnsHaveFocus())
        focusDeepestItemColumnWidgetWithSelection();
    if (option != kNoScroll) {
        QList<QListView *> columns = itemColumnWidgets();
        if (option == kEnsureFinalColumnVisible && !columns.isEmpty())
            columns = {columns.last()};
        // Ancestor columns are scrolled too unless the option asks for the final one alone, so the
        // whole path to the selection comes into view.
        for (QListView *column : qAsConst(columns)) {
            const QModelIndexList wanted = selectionInItemColumn(column);
            if (wanted.isEmpty())
                continue;
            if (QtColumnProxyModel *proxy = proxyOf(column, wrongModelWarning))
                column->scrollTo(proxy->mapFromSource(wanted.first()), QAbstractItemView::EnsureVisible);
        }
    }
    emit selectionChanged();
}

void QtColumnView::clearSelection()
{
    setSelection(QModelIndexList(), kNoScroll);
}

bool QtColumnView::indexListContainsInvalidIndexes(const QModelIndexList &indexes) const
{
    for (const QModelIndex &index : indexes) {
        if (!m_columnViewModel || index.model() != m_columnViewModel || !index.isValid())
            return true;
        // A top level index must equal the one the model gives for that place now. Equality covers
        // the internal pointer, so an index to an item that has been replaced is found out.
        if (!index.parent().isValid() && index != m_columnViewModel->index(index.row(), index.column()))
            return true;
    }
    return false;
}

bool QtColumnView::selectionIsValid() const
{
    // An empty selection passes. Otherwise each index must still be what the model gives for its
    // row and column, and all must share the stored parent.
    for (const QModelIndex &index : m_selectedIndexList) {
        if (!m_columnViewModel || !index.isValid() || index.model() != m_columnViewModel)
            return false;
        const QModelIndex parent = index.parent();
        if (parent != m_selectionParentIndex
            || index != m_columnViewModel->index(index.row(), index.column(), parent))
            return false;
    }
    return true;
}

void QtColumnView::columnSelectionChanged(const QItemSelection &, const QItemSelection &)
{
    // The change was written by setItemColumnSelection; handling it would start setSelection again
    // from within itself.
    if (m_ignoringColumnSelectionChanges)
        return;
    m_changingSelection = true;
    const QList<QListView *> columns = itemColumnWidgets();
    // Starts at the column that changed and walks left to the nearest one with a selection. A
    // click on the empty area of column 2 clears it, so the item highlighted in column 1 becomes
    // the selection. If no column has one, the selection is cleared.
    int i = columns.size() - 1;
    while (i >= 0 && columns.at(i)->selectionModel() != sender())
        --i;
    for (; i >= 0; --i) {
        QListView *column = columns.at(i);
        const QItemSelection selected = column->selectionModel()->selection();
        if (selected.isEmpty())
            continue;
        QtColumnProxyModel *proxy = proxyOf(column, wrongModelWarning);
        if (!proxy)
            continue;
        // Columns to the right may be removed here, but this one stays: its level is needed to
        // show the new selection.
        setSelection(proxy->mapSelectionToSource(selected).indexes(), kNoScroll);
        focusDeepestItemColumnWidgetWithSelection();
        ensureWidgetVisible(column, 0, 0);
        m_changingSelection = false;
        return;
    }
    clearSelection();
    m_changingSelection = false;
}

// ---- Columns ----

int QtColumnView::calculateItemColumnCount() const
{
    if (m_selectedIndexList.isEmpty())
        return 1;
    // For a single C at A/B/C the ancestors B and A add two to the root column, giving 3, and a
    // fourth column follows if C has children. Several selected items get no children column.
    const QModelIndex first = m_selectedIndexList.first();
    int count = 1;
    if (m_selectedIndexList.size() == 1 && modelIndexHasChildren(first))
        ++count;
    for (QModelIndex ancestor = first.parent(); ancestor.isValid(); ancestor = ancestor.parent())
        ++count;
    return count;
}

QModelIndex QtColumnView::deepestColumnParentIndex() const
{
    if (m_selectedIndexList.isEmpty())
        return QModelIndex();
    const QModelIndex first = m_selectedIndexList.first();
    // Must be the same condition as in calculateItemColumnCount. Walking up from this index by one
    // parent per column has to reach the root exactly at the first column.
    if (m_selectedIndexList.size() == 1 && modelIndexHasChildren(first))
        return first;
    return first.parent();
}

void QtColumnView::setupColumnWidgets()
{
    // Models come before selections, because a selection is mapped through proxies that must
    // already know their parent index.
    rebuildColumnWidgets(calculateItemColumnCount());
    setSelectionOfItemColumnWidgets();
}

void QtColumnView::rebuildColumnWidgets(int count)
{
    const int before = m_columnWidgets.size();
    addOrRemoveItemColumns(count);
    setSizeAndModelOfItemColumnWidgets();
    // The description has to be the last column, so it is added after the item columns are
    // complete. A function that returns null leaves it out.
    if (canShowDescriptionColumn() && m_descriptionFunction) {
        if (QWidget *description = m_descriptionFunction(m_selectedIndexList.first()))
            setupDescriptionColumn(description);
    }
    // ensureWidgetVisible works from the geometry, so new columns need their place first.
    // Scrolling happens just when the row has grown; fewer or equally many columns leave the
    // position alone.
    positionColumns();
    if (m_columnWidgets.size() > before) {
        ensureWidgetVisible(m_columnWidgets.last(), 0, 0);
        ensureWidgetVisible(m_columnResizers.last(), 0, 0);
    }
}

void QtColumnView::addOrRemoveItemColumns(int count)
{
    // Taken out first so that count compares with item columns alone. Its widget belongs to the
    // former selection and is made anew by rebuildColumnWidgets if one is wanted.
    if (lastColumnIsDescriptionColumn())
        removeColumnAtEnd();
    while (m_columnWidgets.size() < count) {
        QtColumnWidget *column = createItemColumn();
        addColumnToEnd(column);
        if (count == 1)
            resizeColumnToIdealWidth(column);
    }
    while (m_columnWidgets.size() > count)
        removeColumnAtEnd();
}

QtColumnWidget *QtColumnView::createItemColumn()
{
    auto *column = new QtColumnWidget(this, widget());
    setupColumnWidget(column);
    column->setFrameStyle(0);
    column->setSelectionBehavior(QAbstractItemView::SelectRows);
    column->setSelectionMode(QAbstractItemView::ExtendedSelection);
    column->installEventFilter(new FocusSignaller(this, "onColumnWidgetFocusChanged", column));
    column->setDragEnabled(m_columnDragEnabled);
    column->setDragDropMode(QAbstractItemView::DragDrop);
    column->setDefaultDropAction(m_columnDefaultDropAction);
    // Leaves context menu events to the parent, so that they arrive at the view's
    // contextMenuEvent.
    column->setContextMenuPolicy(Qt::NoContextMenu);
    column->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->setTextElideMode(Qt::ElideMiddle);
    // Every row is one line of text with an icon: laying the rows out by one
    // row's size keeps a folder of thousands of items quick to show.
    column->setUniformItemSizes(true);
    // setModel gives the list a new selection model, so the connection below has to come after it.
    column->setModel(new QtColumnProxyModel(column, column));
    connect(column->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QtColumnView::columnSelectionChanged);
    // The scroll bar receives wheel events of its own, which would bypass
    // QtColumnWidget::wheelEvent.
    column->verticalScrollBar()->installEventFilter(new QtColumnWidgetScrollAdjuster(this, column));
    return column;
}

void QtColumnView::setupColumnWidget(QWidget *widget)
{
    widget->setFixedWidth(defaultColumnWidth);
    widget->setAttribute(Qt::WA_MacShowFocusRect, false);
    widget->setFocusPolicy(Qt::ClickFocus);
    // Any width change of a column calls positionColumns, which moves the columns to its right. A
    // resizer therefore needs to set nothing but the width.
    widget->installEventFilter(new GeometryChangeSignaller(this, "positionColumns", widget));
}

void QtColumnView::addColumnToEnd(QWidget *column)
{
    auto *resizer = new QtColumnResizer(column, widget());
    connect(resizer, &QtColumnResizer::finishedResizing, this, &QtColumnView::onColumnResizerFinishedResizing);
    connect(resizer, &QtColumnResizer::doubleClicked, this, &QtColumnView::onColumnResizerDoubleClicked);
    // Both lists grow together here and shrink together in removeColumnAtEnd, which keeps their
    // positions in step.
    m_columnWidgets.append(column);
    m_columnResizers.append(resizer);
    column->show();
    resizer->show();
}

void QtColumnView::removeColumnAtEnd()
{
    if (m_columnWidgets.isEmpty())
        return;
    QPointer<QWidget> column = m_columnWidgets.takeLast();
    QPointer<QtColumnResizer> resizer = m_columnResizers.isEmpty() ? nullptr : m_columnResizers.takeLast();
    // Asked before the column is hidden, since hiding takes the focus away; the new last column
    // receives it at the end.
    const bool hadFocus = column->hasFocus();
    if (auto *list = qobject_cast<QListView *>(column.data())) {
        // A column on its way out no longer speaks for the selection.
        disconnect(list->selectionModel(), nullptr, this, nullptr);
        if (QtColumnProxyModel *proxy = qobject_cast<QtColumnProxyModel *>(list->model()))
            proxy->clear();
    }
    // Out of the row of columns but still the view's, so that a view that
    // goes first takes them along.
    for (QWidget *removed : {column.data(), static_cast<QWidget *>(resizer.data())}) {
        if (removed) {
            removed->hide();
            removed->setParent(this);
        }
    }
    // The guarded pointers become null if something else deletes the widgets within the delay.
    QTimer::singleShot(removedColumnDeletionMs, this, [column, resizer] {
        if (column)
            column->deleteLater();
        if (resizer)
            resizer->deleteLater();
    });
    if (hadFocus && !m_columnWidgets.isEmpty())
        m_columnWidgets.last()->setFocus(Qt::OtherFocusReason);
}

void QtColumnView::setSizeAndModelOfItemColumnWidgets()
{
    QModelIndex parent = deepestColumnParentIndex();
    const QList<QListView *> columns = itemColumnWidgets();
    // From right to left, so that each step to the next column is one step up to the parent.
    for (auto it = columns.crbegin(); it != columns.crend(); ++it) {
        QtColumnProxyModel *proxy = proxyOf(*it, wrongModelWarning);
        if (!proxy)
            continue;
        // Emitted before the proxy gets the parent, so a listener can act before the column shows
        // its rows.
        if (proxy->parentIndex() != parent)
            emit columnAboutToShow(parent);
        proxy->setSourceModelAndParentIndex(m_columnViewModel, parent);
        // Columns are reused for other parents, so the width has to be looked up again for the
        // parent now shown.
        setColumnWidthToSavedValueOrDefault(*it, parent);
        parent = parent.parent();
    }
}

void QtColumnView::setSelectionOfItemColumnWidgets()
{
    for (QListView *column : itemColumnWidgets())
        setItemColumnSelection(column);
}

void QtColumnView::setItemColumnSelection(QListView *column)
{
    QtColumnProxyModel *proxy = proxyOf(column, wrongModelInSelectionWarning);
    if (!proxy)
        return;
    const QModelIndexList wanted = selectionInItemColumn(column);
    QModelIndexList shown;
    for (const QModelIndex &index : column->selectionModel()->selectedIndexes())
        shown.append(proxy->mapToSource(index));
    // Leaving a matching list untouched keeps its current item, which clear would drop. The order
    // counts in this comparison; a different order merely causes the same selection to be made
    // again.
    if (shown == wanted)
        return;
    // The lists report these changes as if the user had made them; columnSelectionChanged ignores
    // them while this is set.
    m_ignoringColumnSelectionChanges = true;
    column->selectionModel()->clear();
    for (const QModelIndex &index : wanted)
        column->selectionModel()->select(proxy->mapFromSource(index), QItemSelectionModel::Select);
    m_ignoringColumnSelectionChanges = false;
}

QModelIndexList QtColumnView::selectionInItemColumn(QListView *column) const
{
    if (m_selectedIndexList.isEmpty())
        return {};
    QListView *deepest = deepestItemColumnWidgetWithSelection();
    // The deepest column holds the selection itself, columns to its right hold none, and columns
    // to its left hold the one ancestor that leads to it.
    if (column == deepest)
        return m_selectedIndexList;
    const QList<QListView *> columns = itemColumnWidgets();
    const int m = columns.indexOf(column);
    const int n = columns.indexOf(deepest);
    if (m < 0 || n < 0 || n < m)
        return {};
    const QModelIndex columnParent = parentIndexForColumnWidget(column);
    QModelIndex index = m_selectedIndexList.first();
    // For A/B/C and the root column the climb goes from C to B to A, whose parent is the root, and
    // A is returned. The step limit ends the climb when no ancestor lies in this column.
    for (int steps = 0; steps <= n && index.parent() != columnParent; ++steps)
        index = index.parent();
    return {index};
}

QList<QListView *> QtColumnView::itemColumnWidgets() const
{
    QList<QListView *> columns;
    for (QWidget *widget : m_columnWidgets) {
        if (auto *list = qobject_cast<QListView *>(widget))
            columns.append(list);
    }
    return columns;
}

QListView *QtColumnView::deepestItemColumnWidgetWithSelection() const
{
    const QList<QListView *> columns = itemColumnWidgets();
    if (columns.isEmpty())
        return nullptr;
    // Columns are matched by the parent their proxy shows, so the proxies must be up to date. An
    // empty selection matches the root column, and the first column stands in when none matches.
    const QModelIndex parent =
        m_selectedIndexList.isEmpty() ? QModelIndex() : m_selectedIndexList.first().parent();
    for (QListView *column : columns) {
        if (parentIndexForColumnWidget(column) == parent)
            return column;
    }
    return columns.first();
}

QModelIndex QtColumnView::parentIndexForColumnWidget(QWidget *widget) const
{
    if (auto *list = qobject_cast<QListView *>(widget)) {
        QtColumnProxyModel *proxy = proxyOf(list, wrongModelWarning);
        return proxy ? proxy->parentIndex() : QModelIndex();
    }
    // A description column is known by the described item itself, where an item column is known by
    // the parent of its rows. saveColumnWidth uses the same keys.
    if (isDescription(widget))
        return widget->property(descriptionIndexProperty).value<QModelIndex>();
    return QModelIndex();
}

QListView *QtColumnView::columnWidgetWithModelIndex(const QModelIndex &index) const
{
    const QModelIndex parent = index.parent();
    for (QListView *column : itemColumnWidgets()) {
        // Null at the end means that the siblings of the index are not on display.
        if (parentIndexForColumnWidget(column) == parent)
            return column;
    }
    return nullptr;
}

QtColumnProxyModel *QtColumnView::proxyOf(QListView *column, const char *warning)
{
    auto *proxy = qobject_cast<QtColumnProxyModel *>(column->model());
    if (!proxy)
        qWarning() << warning;
    return proxy;
}

bool QtColumnView::modelIndexHasChildren(const QModelIndex &index) const
{
    return m_columnViewModel && m_columnViewModel->rowCount(index) > 0;
}

// ---- The description column ----

bool QtColumnView::canShowDescriptionColumn() const
{
    // The counterpart of the children column: a single item gets one or the other. An item that
    // could hold children but has none counts as childless and gets a description.
    return m_selectedIndexList.size() == 1 && !modelIndexHasChildren(m_selectedIndexList.first());
}

void QtColumnView::setupDescriptionColumn(QWidget *description)
{
    setupColumnWidget(description);
    // Both properties are set before the column joins the row, because descriptionColumnModelIndex
    // below reads them from the last column.
    description->setProperty(isDescriptionProperty, true);
    description->setProperty(descriptionIndexProperty, QVariant::fromValue(m_selectedIndexList.first()));
    description->setParent(widget());
    // setParent hides a widget; this shows it again along with its resizer.
    addColumnToEnd(description);
    setColumnWidthToSavedValueOrDefault(description, descriptionColumnModelIndex());
    description->installEventFilter(new QtColumnWidgetScrollAdjuster(this, description));
    // A wheel event goes first to the innermost widget under the pointer, so the children need the
    // filter as well. Each filter is owned by the widget it watches.
    for (QWidget *descendant : description->findChildren<QWidget *>())
        descendant->installEventFilter(new QtColumnWidgetScrollAdjuster(this, descendant));
}

bool QtColumnView::lastColumnIsDescriptionColumn() const
{
    return !m_columnWidgets.isEmpty() && isDescription(m_columnWidgets.last());
}

QModelIndex QtColumnView::descriptionColumnModelIndex() const
{
    if (m_columnWidgets.isEmpty())
        return QModelIndex();
    // An item column lacks the property, which gives an invalid index.
    return m_columnWidgets.last()->property(descriptionIndexProperty).value<QModelIndex>();
}

void QtColumnView::setDescriptionFunction(const DescriptionFunction &function)
{
    // Takes effect when the columns are next rebuilt; the present description stays until then.
    m_descriptionFunction = function;
}

// ---- Editing, dragging, focus ----

void QtColumnView::edit(const QModelIndex &index)
{
    // An index can be edited just while its column is shown; for others nothing happens.
    QListView *column = columnWidgetWithModelIndex(index);
    if (!column)
        return;
    if (QtColumnProxyModel *proxy = proxyOf(column, wrongModelWarning))
        column->edit(proxy->mapFromSource(index));
}

void QtColumnView::discardEdits()
{
    for (QListView *column : itemColumnWidgets()) {
        if (auto *items = qobject_cast<QtColumnWidget *>(column))
            items->discardEdit();
    }
}

void QtColumnView::setDragEnabled(bool enabled)
{
    // Kept for columns made later by createItemColumn, and applied to the present ones below.
    m_columnDragEnabled = enabled;
    for (QListView *column : itemColumnWidgets())
        column->setDragEnabled(enabled);
}

void QtColumnView::setDefaultDropAction(Qt::DropAction action)
{
    m_columnDefaultDropAction = action;
    for (QListView *column : itemColumnWidgets())
        column->setDefaultDropAction(action);
}

bool QtColumnView::hasFocus() const
{
    // The view itself takes no focus, so its columns answer for it. QWidget's hasFocus is not
    // virtual: a call through a QWidget pointer does not come here.
    return anyColumnsHaveFocus();
}

bool QtColumnView::anyColumnsHaveFocus() const
{
    const QWidget *focus = QApplication::focusWidget();
    for (const QWidget *column : m_columnWidgets) {
        // Focus in a child counts too, such as an open item editor or a field in the description.
        if (column->hasFocus() || (focus && column->isAncestorOf(focus)))
            return true;
    }
    return false;
}

void QtColumnView::setFocus()
{
    focusDeepestItemColumnWidgetWithSelection();
}

void QtColumnView::focusDeepestItemColumnWidgetWithSelection()
{
    QListView *deepest = deepestItemColumnWidgetWithSelection();
    for (QListView *column : itemColumnWidgets()) {
        if (column == deepest) {
            // Without the flag, onColumnWidgetFocusChanged would take this for the user entering
            // the column.
            m_settingFocus = true;
            column->setFocus(Qt::OtherFocusReason);
            m_settingFocus = false;
            // StrongFocus on this column and ClickFocus on the others make Tab stop at the
            // selection's column and skip the rest of the item columns.
            column->setFocusPolicy(Qt::StrongFocus);
            ensureWidgetVisible(column, 0, 0);
        } else {
            column->setFocusPolicy(Qt::ClickFocus);
        }
    }
}

void QtColumnView::onColumnWidgetFocusChanged(QWidget *widget, bool focus)
{
    auto *column = qobject_cast<QListView *>(widget);
    if (!focus || m_settingFocus || !column)
        return;
    const QList<QListView *> columns = itemColumnWidgets();
    const int position = columns.indexOf(column);
    const int deepest = columns.indexOf(deepestItemColumnWidgetWithSelection());
    // Only a column left of the selection changes anything: its highlighted ancestor becomes the
    // selection. Columns further right have nothing selected yet.
    if (position < 0 || deepest < 0 || position >= deepest)
        return;
    // During a press the change waits for the release, so that columns are not rebuilt in the
    // middle of a click or drag.
    if (m_leftMouseButtonDown)
        setSelectionToSelectionInColumnOnMouseUp(column);
    else
        setSelectionToSelectionInColumn(column);
}

void QtColumnView::setSelectionToSelectionInColumn(QListView *column)
{
    QtColumnProxyModel *proxy = proxyOf(column, wrongModelWarning);
    if (!proxy)
        return;
    // An empty selection in the column leaves the view's selection as it is.
    const QModelIndexList selected = proxy->mapSelectionToSource(column->selectionModel()->selection()).indexes();
    if (!selected.isEmpty())
        setSelection(selected, kNoScroll);
}

void QtColumnView::setSelectionToSelectionInColumnOnMouseUp(QListView *column)
{
    // A later column replaces an earlier one that is still waiting.
    m_pendingSelectionColumn = column;
}

// ---- Mouse and scrolling ----

void QtColumnView::onMouseButtonEvent(QWidget *, QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (event->type() == QEvent::MouseButtonPress) {
        // Every left press in the application is counted, and a release just after such a press.
        m_leftMouseButtonDown = true;
    } else if (event->type() == QEvent::MouseButtonRelease && m_leftMouseButtonDown) {
        m_leftMouseButtonDown = false;
        onLeftMouseReleased();
    }
}

void QtColumnView::onLeftMouseReleased()
{
    if (m_widthUpdatePendingOnMouseUp) {
        // Each mark is cleared before its work is done, so one release handles it once, even if
        // the work sets off further events.
        m_widthUpdatePendingOnMouseUp = false;
        setWidgetWidthToPreventScrollBack();
    }
    if (m_pendingSelectionColumn) {
        QListView *column = m_pendingSelectionColumn;
        m_pendingSelectionColumn = nullptr;
        setSelectionToSelectionInColumn(column);
    }
}

void QtColumnView::onHorizontalScrollBarActionTriggered(int)
{
    // With the button down the user is holding the scroll bar. Changing the content width now
    // would change the bar's range under the pointer, so it waits for onLeftMouseReleased.
    if (m_leftMouseButtonDown)
        setWidgetWidthToPreventScrollBackOnMouseUp();
}

void QtColumnView::setWidgetWidthToPreventScrollBackOnMouseUp()
{
    m_widthUpdatePendingOnMouseUp = true;
}

void QtColumnView::onHorizontalScrollBarVisiblityChanged(QWidget *, bool)
{
    positionColumns();
}

void QtColumnView::positionColumns()
{
    // The setGeometry calls below trigger the signallers, which call this method again; the flag
    // ends that loop.
    if (m_positioningColumns || m_columnWidgets.isEmpty())
        return;
    m_positioningColumns = true;
    const QScrollBar *bar = horizontalScrollBar();
    const int height = this->height() - 1 - (bar->isVisible() ? bar->height() : 0);
    int x = 0;
    for (int i = 0; i < m_columnWidgets.size(); ++i) {
        QWidget *column = m_columnWidgets.at(i);
        column->setGeometry(x, 0, column->width(), height);
        if (i < m_columnResizers.size()) {
            QtColumnResizer *resizer = m_columnResizers.at(i);
            // QRect's right is the last pixel inside, hence the + 1. A column 200 wide at 0 ends
            // at 199, its 15 wide resizer covers 200 to 214, and the next column starts at 215.
            resizer->setGeometry(column->geometry().right() + 1, 0, resizer->width(), height);
            x = resizer->geometry().right() + 1;
        } else {
            x = column->geometry().right() + 1;
        }
    }
    widget()->resize(x, widget()->height());
    setWidgetWidthToPreventScrollBack();
    m_positioningColumns = false;
}

void QtColumnView::setWidgetWidthToPreventScrollBack()
{
    if (m_columnWidgets.isEmpty() || m_columnWidgets.size() > m_columnResizers.size())
        return;
    QWidget *content = widget();
    // The resizer of the last column marks where the row ends, so the check above demands that it
    // exists.
    const int right = m_columnResizers.at(m_columnWidgets.size() - 1)->geometry().right();
    const int x = content->x();
    const int viewportWidth = maximumViewportSize().width();
    if (right + x < viewportWidth) {
        // The columns end inside the visible area: keep the width that holds
        // the present scroll position, and no more.
        const int keep = viewportWidth - x;
        if (keep < content->width())
            content->setMinimumWidth(keep);
    } else {
        content->setMinimumWidth(right);
    }
}

void QtColumnView::processWheelEvent(QWheelEvent *event)
{
    // An update or end keeps the direction chosen earlier in the gesture; any other phase, such as
    // that of a plain mouse wheel, decides afresh.
    if (event->phase() != Qt::ScrollUpdate && event->phase() != Qt::ScrollEnd)
        m_wheelScrollDirection = kUndecided;
    if (m_wheelScrollDirection != kUndecided)
        return;
    // Wheels without pixel deltas (most mice) still tell their direction.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
    // A first delta of (3, -12) makes the gesture vertical, and a later (8, -2) in it does not
    // change that. Equal amounts leave it undecided for the next event.
    if (qAbs(delta.x()) > qAbs(delta.y()))
        m_wheelScrollDirection = kHorizontal;
    else if (qAbs(delta.y()) > qAbs(delta.x()))
        m_wheelScrollDirection = kVertical;
}

void QtColumnView::wheelEvent(QWheelEvent *event)
{
    // A column has often processed the same event already. Doing it again gives the same
    // direction.
    processWheelEvent(event);
    if (m_wheelScrollDirection == kHorizontal)
        QScrollArea::wheelEvent(event);
    else
        event->ignore();
}

// ---- Column widths ----

void QtColumnView::saveColumnWidth(QWidget *widget, int width)
{
    // The key is the index whose children are shown, not the column's position, so a width returns
    // when the same level of the tree is opened again.
    m_savedColumnWidths.insert(parentIndexForColumnWidget(widget), width);
}

void QtColumnView::setColumnWidthToSavedValueOrDefault(QWidget *widget, const QModelIndex &key)
{
    widget->setFixedWidth(m_savedColumnWidths.value(key, defaultColumnWidth));
}

int QtColumnView::idealWidthOfColumn(QWidget *widget) const
{
    auto *list = qobject_cast<QListView *>(widget);
    if (!list)
        return defaultColumnWidth;
    int width = list->sizeHintForColumn(0);
    // The bar takes its width from the rows, so it is added while visible. A list with little or
    // no content gets the minimum.
    if (list->verticalScrollBar()->isVisible())
        width += list->verticalScrollBar()->width();
    return qMax(minimumIdealColumnWidth, width);
}

void QtColumnView::resizeColumnToIdealWidth(QWidget *widget)
{
    setAndSaveColumnWidth(widget, idealWidthOfColumn(widget));
}

void QtColumnView::setAndSaveColumnWidth(QWidget *widget, int width)
{
    widget->setFixedWidth(width);
    // An unsaved width would be lost at the next selection, when
    // setSizeAndModelOfItemColumnWidgets applies saved or default widths.
    saveColumnWidth(widget, width);
}

int QtColumnView::senderResizerIndex() const
{
    // sender is set just while a slot runs for a signal. A resizer already taken out of the row
    // gives -1, and the callers then do nothing.
    return m_columnResizers.indexOf(qobject_cast<QtColumnResizer *>(sender()));
}

void QtColumnView::onColumnResizerFinishedResizing()
{
    const int i = senderResizerIndex();
    if (i >= 0 && i < m_columnWidgets.size())
        saveColumnWidth(m_columnWidgets.at(i), m_columnWidgets.at(i)->width());
}

void QtColumnView::onColumnResizerDoubleClicked()
{
    const int i = senderResizerIndex();
    if (i >= 0 && i < m_columnWidgets.size())
        resizeColumnToIdealWidth(m_columnWidgets.at(i));
}

// ---- Keyboard and context menu ----

void QtColumnView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Right) {
        handleRightArrow();
        // Accepted even when the selection cannot move, so that the key does not go on to the
        // view's parent.
        event->accept();
    } else if (event->key() == Qt::Key_Left) {
        handleLeftArrow();
        event->accept();
    } else {
        event->ignore();
    }
}

void QtColumnView::handleLeftArrow()
{
    if (m_selectedIndexList.isEmpty())
        return;
    const QModelIndex parent = m_selectedIndexList.first().parent();
    // A top level item has no parent to go to; selecting the invalid index would clear the
    // selection.
    if (!parent.isValid())
        return;
    // The parent has children, so their column stays visible, now with nothing selected in it.
    setSelection({parent}, kEnsureFinalColumnVisible);
    if (QListView *column = deepestItemColumnWidgetWithSelection())
        ensureWidgetVisible(column, 0, 0);
}

void QtColumnView::handleRightArrow()
{
    // With several items selected, the first one decides where to go.
    if (m_selectedIndexList.isEmpty() || !modelIndexHasChildren(m_selectedIndexList.first()))
        return;
    const QModelIndex first = m_selectedIndexList.first();
    const QModelIndex child = first.model()->index(0, 0, first);
    if (!child.isValid())
        return;
    setSelection({child}, kEnsureFinalColumnVisible);
    if (QListView *column = deepestItemColumnWidgetWithSelection())
        ensureWidgetVisible(column, 0, 0);
}

QListView *QtColumnView::itemColumnWidgetAt(QPoint global) const
{
    for (QListView *column : itemColumnWidgets()) {
        if (column->isVisible() && QRect(column->mapToGlobal(QPoint(0, 0)), column->size()).contains(global))
            return column;
    }
    return nullptr;
}

void QtColumnView::contextMenuEvent(QContextMenuEvent *event)
{
    // The event comes from the viewport, in its coordinates: the global
    // position is the one to trust.
    QListView *column = itemColumnWidgetAt(event->globalPos());
    if (!column)
        return;
    // A click on the empty area reports the item whose children the column shows, which is an
    // invalid index in the root column. Outside the item columns nothing is reported.
    QModelIndex index = parentIndexForColumnWidget(column);
    const QModelIndex proxyIndex = column->indexAt(column->viewport()->mapFromGlobal(event->globalPos()));
    if (proxyIndex.isValid()) {
        if (QtColumnProxyModel *proxy = proxyOf(column, wrongModelWarning))
            index = proxy->mapToSource(proxyIndex);
    }
    emit contextMenuRequestedForModelIndex(index, event->globalPos());
}

// ---- Model changes ----

void QtColumnView::onModelReset()
{
    m_selectionSetSinceModelReset = false;
    const bool valid = selectionIsValid();
    // Waits for the event loop, so that the proxies and other receivers of the reset finish first.
    // If one of them sets a selection, that one stands.
    QTimer::singleShot(0, this, [this, valid] {
        if (m_selectionSetSinceModelReset)
            return;
        if (valid)
            setSelection(m_selectedIndexList, kNoScroll);
        else
            setSelection({m_selectionParentIndex}, kNoScroll);
    });
}

void QtColumnView::onRowMoved(const QModelIndex &oldIndex, const QModelIndex &newIndex)
{
    const int i = m_selectedIndexList.indexOf(oldIndex);
    if (i < 0)
        return;
    QModelIndexList moved = m_selectedIndexList;
    // The stored indexes do not follow moved rows by themselves, so the moved one is exchanged in
    // place and keeps its position in the list.
    moved[i] = newIndex;
    setSelection(moved, kNoScroll);
    if (QListView *column = columnWidgetWithModelIndex(newIndex)) {
        if (QtColumnProxyModel *proxy = proxyOf(column, wrongModelWarning))
            column->scrollTo(proxy->mapFromSource(newIndex), QAbstractItemView::EnsureVisible);
        // The rows between the two places moved too; the proxy relays no
        // change of theirs.
        column->viewport()->update();
    }
}

void QtColumnView::reset()
{
    // Goes back to an empty view without emitting selection signals. No column is left until the
    // next setSelection builds them again.
    m_selectedIndexList.clear();
    m_selectionParentIndex = QModelIndex();
    horizontalScrollBar()->setValue(0);
    m_savedColumnWidths.clear();
    m_pendingSelectionColumn = nullptr;
    m_leftMouseButtonDown = false;
    m_widthUpdatePendingOnMouseUp = false;
    QList<QWidget *> removed = m_columnWidgets;
    for (QtColumnResizer *resizer : qAsConst(m_columnResizers))
        removed.append(resizer);
    // Emptied before the widgets are hidden and moved, so that positionColumns, called by their
    // signallers, finds nothing to lay out.
    m_columnWidgets.clear();
    m_columnResizers.clear();
    for (QWidget *widget : qAsConst(removed)) {
        if (auto *list = qobject_cast<QListView *>(widget))
            disconnect(list->selectionModel(), nullptr, this, nullptr);
        widget->hide();
        widget->setParent(this);
        // Deferred, so that a reset called from an event of one of these widgets does not delete
        // it while it is still in use.
        widget->deleteLater();
    }
}

void QtColumnView::debugInfo() const
{
    qDebug() << "Column view selection:" << m_selectedIndexList;
    for (QListView *column : itemColumnWidgets())
        qDebug().nospace() << "  " << column << " " << column->selectionModel()->selection();
}
