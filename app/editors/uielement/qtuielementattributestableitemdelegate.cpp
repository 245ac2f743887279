/*
 * Edits and draws the value column of the attributes table. The in-place editor is a container
 * holding a line edit and, for values that are not boolean, a button leading to a dialog. Typed
 * text goes through the model's setData, which parses it, while the dialog's result goes straight
 * to setAttributeValue; both end in the same model method. The container outlives createEditor, so
 * its callbacks hold guarded pointers and a persistent index, and check them before acting.
 */
#include "qtuielementattributestableitemdelegate.h"

#include "mousebuttonsignaller.h"
#include "qtuielementattributestablemodel.h"
#include "qtuielementattributevalueeditor.h"
#include "qtuielementeditor.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

Q_DECLARE_METATYPE(QLineEdit *)

namespace {

// The view only knows the container, so the line edit is found through a dynamic property that
// createEditor sets. A null container or one without the property gives null, which callers must
// check.
QLineEdit *lineEditOf(QWidget *container)
{
    return container ? container->property("lineEdit").value<QLineEdit *>() : nullptr;
}

} // namespace

QtUIElementAttributesTableItemDelegate::QtUIElementAttributesTableItemDelegate(QtUIElementEditor *editor,
                                                                               QTableView *view)
    : QStyledItemDelegate(view)
    , editor(editor)
{
}

QTableView *QtUIElementAttributesTableItemDelegate::tableView() const
{
    return qobject_cast<QTableView *>(parent());
}

// Clips the cell to the viewport so that the line edit and its button stay visible when the column
// is partly scrolled out. A cell spanning -40 to 259 in a viewport spanning 0 to 199 gets an
// editor from 0 to 199.
void QtUIElementAttributesTableItemDelegate::setEditorContainerGeometry(QWidget *container, QTableView *view,
                                                                        const QModelIndex &index) const
{
    QRect cell = view->visualRect(index);
    const QRect contents = view->viewport()->contentsRect();
    cell.setLeft(qMax(cell.left(), contents.left()));
    cell.setRight(qMin(cell.right(), contents.right()));
    container->setGeometry(cell);
}

QWidget *QtUIElementAttributesTableItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                                              const QModelIndex &index) const
{
    if (index.column() != 1) {
        qDebug() << "Error: wrong column in QtUIElementAttributesTableItemDelegate::createEditor";
        return nullptr;
    }
    QTableView *view = tableView();
    if (!view) {
        qDebug() << "Error: no table view in QtUIElementAttributesTableItemDelegate::createEditor";
        return nullptr;
    }
    const auto *model = qobject_cast<const QtUIElementAttributesTableModel *>(index.model());
    if (!model) {
        qDebug() << "Error: wrong model type in QtUIElementAttributesTableItemDelegate::createEditor";
        return nullptr;
    }
    auto *container = new QWidget(parent);
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *lineEdit = new QLineEdit(container);
    lineEdit->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(lineEdit);
    const QPointer<QWidget> guardedContainer(container);
    const QPointer<const QtUIElementAttributesTableItemDelegate> delegate(this);
    const QPersistentModelIndex cell(index);
    if (model->attributeValueForRow(index.row()).type() != QVariant::Bool) {
        auto *more = new QToolButton(container);
        more->setText(QStringLiteral("..."));
        more->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(more);
        // The in-place editor is closed before the dialog opens, so the two do not edit the same
        // cell at once. The cast is needed because createEditor is const while emitting the signal
        // is not.
        connect(more, &QToolButton::pressed, container, [guardedContainer, delegate, cell] {
            if (!guardedContainer || !delegate)
                return;
            auto *self = const_cast<QtUIElementAttributesTableItemDelegate *>(delegate.data());
            emit self->closeEditor(guardedContainer, QAbstractItemDelegate::NoHint);
            editMultipleValues(self->editor, cell);
        });
    }
    setEditorContainerGeometry(container, view, index);
    container->setProperty("lineEdit", QVariant::fromValue(lineEdit));
    container->setFocusProxy(lineEdit);

    const QPointer<QTableView> guardedView(view);
    // Watches the viewport for clicks on the empty area beside or below the cells, where no index
    // is found, and closes the editor there. Releases over a cell are left alone.
    auto *signaller = new MouseButtonSignaller(
        [guardedView, delegate, guardedContainer](QWidget *, QMouseEvent *event) {
            if (event->type() != QEvent::MouseButtonRelease || !guardedView || !delegate || !guardedContainer)
                return;
            if (guardedView->indexAt(event->pos()).isValid())
                return;
            auto *self = const_cast<QtUIElementAttributesTableItemDelegate *>(delegate.data());
            emit self->closeEditor(guardedContainer, QAbstractItemDelegate::NoHint);
        },
        container);
    view->viewport()->installEventFilter(signaller);
    // Horizontal scrolling moves the cell, so the clipped geometry has to be worked out again. The
    // container is the connection's context, which ends the connection with the editor. A model
    // reset makes the persistent index invalid, and then nothing is moved.
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, container,
            [guardedView, delegate, guardedContainer, cell] {
                if (guardedView && delegate && guardedContainer && cell.isValid())
                    delegate->setEditorContainerGeometry(guardedContainer, guardedView, cell);
            });
    return container;
}

void QtUIElementAttributesTableItemDelegate::setEditorData(QWidget *container, const QModelIndex &index) const
{
    if (QLineEdit *lineEdit = lineEditOf(container))
        lineEdit->setText(index.model()->data(index, Qt::DisplayRole).toString());
}

// Hands over plain text; the model converts it to the type the row already holds. Text that does
// not parse is refused there and the old value stays.
void QtUIElementAttributesTableItemDelegate::setModelData(QWidget *container, QAbstractItemModel *model,
                                                          const QModelIndex &index) const
{
    QLineEdit *lineEdit = lineEditOf(container);
    if (!lineEdit) {
        qDebug() << "Error: no line edit in QtUIElementAttributesTableItemDelegate::setModelData";
        return;
    }
    model->setData(index, lineEdit->text(), Qt::EditRole);
}

void QtUIElementAttributesTableItemDelegate::updateEditorGeometry(QWidget *container, const QStyleOptionViewItem &,
                                                                  const QModelIndex &index) const
{
    QTableView *view = tableView();
    if (!view) {
        qDebug() << "Error: no table view in QtUIElementAttributesTableItemDelegate::updateEditorGeometry";
        return;
    }
    setEditorContainerGeometry(container, view, index);
}

void QtUIElementAttributesTableItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                                   const QModelIndex &index) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return;
    const auto *model = qobject_cast<const QtUIElementAttributesTableModel *>(index.model());
    if (!model) {
        qDebug() << "Error: wrong model type in QtUIElementAttributesTableItemDelegate::paint";
        return;
    }
    if (index.column() != 1 || !model->attributeValueIsBooleanAtRow(index.row())) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Booleans are drawn from a copy of the option with the active flag added, so the check box
    // does not look dimmed when the window loses focus. The model's data must be filled in first,
    // since the style draws from the option alone.
    QStyleOptionViewItem active = option;
    initStyleOption(&active, index);
    active.state |= QStyle::State_Active;
    QStyle *style = active.widget ? active.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &active, painter, active.widget);
}

// Stores the dialog's value without passing through text, which is what lets lists be edited: the
// model's text conversion has no case for them. Rows without a valid value open no dialog.
void QtUIElementAttributesTableItemDelegate::editMultipleValues(QtUIElementEditor *editor, const QModelIndex &index)
{
    auto *model = qobject_cast<QtUIElementAttributesTableModel *>(const_cast<QAbstractItemModel *>(index.model()));
    if (!editor || !model || !model->attributeValueForRow(index.row()).isValid())
        return;
    editor->clearCurrentHighlightingPicker();
    auto *dialog = new QtUIElementAttributeValueEditor(model->attributeValueForRow(index.row()),
                                                       model->attributeNameForRow(index.row()),
                                                       model->uiElementAppId(), nullptr);
    // The dialog runs its own event loop, during which the model may be reset. A persistent index
    // then turns invalid and the result is dropped rather than written to another row.
    const QPersistentModelIndex cell(index);
    if (dialog->exec() == QDialog::Accepted && cell.isValid())
        model->setAttributeValue(cell, dialog->value());
    dialog->deleteLater();
}
