// The hotkey editor's table: one row of live cell widgets per hotkey of the
// active project, rebuilt whenever the project's list changes.

#include "qthotkeyeditorwindow.h"

#include "coreapplicationmanager.h"
#include "dialogresponder.h"
#include "editoractionmanager.h"
#include "focussignaller.h"
#include "hotkeycelldelegate.h"
#include "geometrychangesignaller.h"
#include "hotkeyactionmanager.h"
#include "nwmacroaction.h"
#include "nwproject.h"
#include "periphery.h"
#include "propertyaction.h"
#include "qkeystrokelineedit.h"
#include "qtautosizinglineedit.h"
#include "qtelidedbutton.h"
#include "qtelidedlabel.h"
#include "qthotkeytablewidget.h"
#include "uiconstants.h"
#include "updatepauser.h"
#include "workspacemanager.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPalette>
#include <QTimer>
#include <QToolButton>

namespace {

// Least widths in pixels, indexed by column. A column grows past its entry when a cell or the
// header needs more; the last column takes the room left over instead.
const int columnDefaultWidths[] = {160, 200, 60, 160, 200};

// Gives the colour's bare components, for example "128, 128, 128" for a mid grey, to go between
// the brackets of a style sheet's rgb().
QString noActionColorRgb()
{
    const QColor color = UIConstants::noActionColor;
    return QStringLiteral("%1, %2, %3").arg(color.red()).arg(color.green()).arg(color.blue());
}

// The text colour of a line edit or label; palettes, not style sheets:
// a style sheet per cell costs more than the rest of a row together.
void setTextColor(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    // The comparison below reads the colour group the widget is in now. It spares an unchanged
    // widget a new palette, which counts because recolorMacroInfoLabels calls this for the label
    // of each row at every change of selection.
    QPalette palette = widget->palette();
    if (palette.color(role) == color)
        return;
    // The Disabled group keeps its own colour, so a disabled field still looks disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, role, color);
    widget->setPalette(palette);
}

} // namespace

// ---- Rows ----

void QtHotkeyEditorWindow::setHotkeyForRow(int row, NWHotkeyAction *hotkey)
{
    // Each column gets an item of its own that carries the hotkey, so the row can be identified
    // from whichever of its items is at hand. setItem() takes ownership and deletes the item it
    // replaces.
    QTableWidget *table = ui->hotkeyTableWidget;
    for (int column = 0; column < table->columnCount(); ++column) {
        auto *item = new QTableWidgetItem;
        // Stored as a plain QObject pointer, the type hotkeyForRow and isRowBoundTo must ask the
        // variant for; another type here would make them read null.
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<QObject *>(hotkey)));
        table->setItem(row, column, item);
    }
}

// True only if each column has an item and that item carries `hotkey`. One missing or foreign item
// is enough for a no, since a drop of rows can leave a row partly filled.
bool QtHotkeyEditorWindow::isRowBoundTo(int row, NWHotkeyAction *hotkey) const
{
    QTableWidget *table = ui->hotkeyTableWidget;
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem *item = table->item(row, column);
        if (!item || item->data(Qt::UserRole).value<QObject *>() != hotkey)
            return false;
    }
    return true;
}

// The first column whose item yields a hotkey decides, so a row with some items missing is still
// resolved. The result is null for a row without items, such as one made for a null entry of the
// project's list.
NWHotkeyAction *QtHotkeyEditorWindow::hotkeyForRow(int row) const
{
    QTableWidget *table = ui->hotkeyTableWidget;
    for (int column = 0; column < table->columnCount(); ++column) {
        if (QTableWidgetItem *item = table->item(row, column)) {
            if (auto *hotkey = qobject_cast<NWHotkeyAction *>(item->data(Qt::UserRole).value<QObject *>()))
                return hotkey;
        }
    }
    qDebug() << "ERROR: no QTableWidgetItem for getting row data!";
    return nullptr;
}

QWidget *QtHotkeyEditorWindow::cellWidget(int row, int column) const
{
    return ui->hotkeyTableWidget->cellWidget(row, column);
}

// Brings the table in line with the project's list by replacing only the stretch of rows that
// differs. m_rowHotkeys holds the hotkey each row was built for. With rows A B C D and the new
// list A C D, kept is 1 and keptAtEnd is 2, so row 1 is removed and nothing is inserted.
void QtHotkeyEditorWindow::refreshHotkeyTableWidget()
{
    UpdatePauser pauser(this);
    // Read before any row changes, because the selection is found through the rows' items. It is
    // kept as hotkeys, not row numbers, which may shift below.
    const NWHotkeyActionList selected = hotkeyListCurrentSelectedHotkeys();
    QtHotkeyTableWidget *table = ui->hotkeyTableWidget;
    const bool editable = isEditable();
    table->setDragEnabled(editable);
    table->setSelectionMode(editable ? QAbstractItemView::ExtendedSelection : QAbstractItemView::NoSelection);
    const NWProjectSharedPtr project = currentProject();
    // Without a project the list is empty, no row can be kept, and the table ends up with its
    // headers alone.
    const NWHotkeyActionList hotkeys = project ? project->hotkeys() : NWHotkeyActionList();

    // The rows before and after the changed stretch show the same hotkeys as
    // before and keep their cells; the table starts afresh when no row
    // stays or the project's editability changed.
    int kept = 0;
    int keptAtEnd = 0;
    // The cells take their enabled state when they are made, so rows built for the other
    // editability can't be reused.
    if (table->columnCount() == ColumnCount && editable == m_rowsEditable) {
        const int common = qMin(m_rowHotkeys.size(), hotkeys.size());
        // A hotkey deleted since its row was built reads as null through the QPointer, and such a
        // row never counts as kept.
        while (kept < common && m_rowHotkeys.at(kept) && m_rowHotkeys.at(kept) == hotkeys.at(kept))
            ++kept;
        // The limit keeps the two runs from overlapping: when three rows are all unchanged, kept
        // is 3 and the limit is 0, so no row is counted twice.
        while (keptAtEnd < common - kept && m_rowHotkeys.at(m_rowHotkeys.size() - 1 - keptAtEnd)
               && m_rowHotkeys.at(m_rowHotkeys.size() - 1 - keptAtEnd) == hotkeys.at(hotkeys.size() - 1 - keptAtEnd))
            ++keptAtEnd;
    }
    // clear() drops the header labels together with the items, so the labels have to be set again.
    if (kept + keptAtEnd == 0) {
        table->clear();
        table->setRowCount(0);
        table->setColumnCount(ColumnCount);
        table->setHorizontalHeaderLabels({QStringLiteral("Hotkey"), QStringLiteral("Macro"),
                                          QStringLiteral("Enabled"), QStringLiteral("Application"),
                                          QStringLiteral("Macro Info")});
        table->horizontalHeader()->setMinimumSectionSize(60);
        // Has to follow the emptied table: oldChanged is counted from this list, and entries left
        // here would ask for the removal of rows that are gone.
        m_rowHotkeys.clear();
    }
    // Cleared as a table cleared of its rows is: no selection, no current cell.
    table->clearSelection();
    table->selectionModel()->clearCurrentIndex();
    // Going from A B C D to A C B D keeps one row at each end, so both counts are 2 and the middle
    // rows are rebuilt.
    const int oldChanged = m_rowHotkeys.size() - kept - keptAtEnd;
    const int newChanged = hotkeys.size() - kept - keptAtEnd;
    // Removal comes before insertion because both work at row `kept`; the other way round the
    // removal would take the new rows. The model is used because the table widget itself removes
    // rows one at a time.
    if (oldChanged > 0)
        table->model()->removeRows(kept, oldChanged);
    if (newChanged > 0)
        table->model()->insertRows(kept, newChanged);
    // Spliced just as the table's rows were. The new stretch starts as null pointers, which the
    // loop below fills in.
    m_rowHotkeys = m_rowHotkeys.mid(0, kept) + QVector<QPointer<NWHotkeyAction>>(newChanged)
        + m_rowHotkeys.mid(m_rowHotkeys.size() - keptAtEnd);
    m_rowsEditable = editable;

    for (int row = 0; row < hotkeys.size(); ++row) {
        NWHotkeyAction *hotkey = hotkeys.at(row);
        if (row < kept || row >= kept + newChanged) {
            // A kept row's items may have been moved by the table's own
            // handling of a drop of rows.
            if (!isRowBoundTo(row, hotkey))
                setHotkeyForRow(row, hotkey);
            continue;
        }
        m_rowHotkeys[row] = hotkey;
        // A null entry leaves an empty row behind, so that row numbers go on matching the indexes
        // of the project's list.
        if (!hotkey)
            continue;
        table->setCellWidgetInPlace(row, HotkeyColumn, createHotkeyLineEditWidget(hotkey, row));
        table->setCellWidgetInPlace(row, MacroColumn, createMacroButton(hotkey, row));
        table->setCellWidgetInPlace(row, EnabledColumn, createEnabledCheckBox(hotkey, row));
        table->setCellWidgetInPlace(row, MacroInfoColumn, createMacroInfoLabel(hotkey, row));
        table->setCellWidgetInPlace(row, ApplicationColumn, createApplicationLineEdit(hotkey, row));
        setHotkeyForRow(row, hotkey);
    }
    // Hotkeys that have left the list drop out of the selection here.
    setHotkeyListSelectedHotkeys(selected);
}

QWidget *QtHotkeyEditorWindow::cellParent() const
{
    // The parent the table gives its cell widgets: one made there is not
    // moved over from another parent.
    return ui->hotkeyTableWidget->viewport();
}

// A click into a cell widget goes to that widget and not to the table, so the row is selected from
// the widget's focus instead.
void QtHotkeyEditorWindow::selectRowOnFocus(QWidget *widget, NWHotkeyAction *hotkey)
{
    widget->setFocusPolicy(Qt::ClickFocus);
    // Both are tracked, so a focus change that arrives after the window or the hotkey has gone
    // does nothing.
    const QPointer<QtHotkeyEditorWindow> window(this);
    const QPointer<NWHotkeyAction> focused(hotkey);
    // The hotkey's row: rows before it may have come or gone since.
    auto *signaller = new FocusSignaller(
        [window, focused](QWidget *, bool hasFocus) {
            if (window && focused && hasFocus)
                window->setHotkeyListSelectedHotkeys(NWHotkeyActionList({focused.data()}));
        },
        widget);
    widget->installEventFilter(signaller);
}

// ---- Cells ----

QWidget *QtHotkeyEditorWindow::createHotkeyLineEditWidget(NWHotkeyAction *hotkey, int row)
{
    auto *field = new QKeystrokeLineEdit(cellParent());
    field->setKeystroke(hotkey->keystroke());
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    field->setFixedHeight(21);
    field->setEnabled(isEditable());
    field->setTextMargins(3, 0, 3, 0);
    // The way back from the hotkey to the field, taken by edits, undo and redo alike. The
    // connection ends with either object, so the plain pointers in the lambda stay valid as long
    // as it can run.
    connect(hotkey, &NWHotkeyAction::keystrokeChanged, field, [field, hotkey] { field->setKeystroke(hotkey->keystroke()); });
    // The field doesn't write to the hotkey; the edit runs as an action of the active project's
    // manager, which makes it undoable. Editability is asked again at each edit, since it may have
    // changed after the field was made.
    connect(field, &QKeystrokeLineEdit::keystrokeEdited, field, [this, hotkey](const QString &keystroke) {
        EditorActionManager *manager = actionManager();
        if (!editableProject() || !manager)
            return;
        manager->executeAction(new PropertyAction(hotkey, "keystroke", keystroke), tr("Edit Hotkey"),
                               getUIStateRetriever());
        // Comes after the action, so that the check sees the new keystroke.
        checkHotkeyForConflictsInOtherProjects(hotkey);
    });
    selectRowOnFocus(field, hotkey);
    return field;
}

void QtHotkeyEditorWindow::setMacroButtonTextAndStyleSheet(QPushButton *button, const QStringList &macroPath)
{
    setMacroButtonText(button, macroPath);
    setMacroButtonStyleSheet(button, macroPath);
}

// Shows the last element of the path only: {"Mail", "Greeting"} reads "Greeting".
void QtHotkeyEditorWindow::setMacroButtonText(QPushButton *button, const QStringList &macroPath)
{
    button->setText(macroPath.isEmpty() ? QCoreApplication::translate("QtHotkeyEditorWindow", "No Macro")
                                        : macroPath.last());
}

// Both branches set a sheet that isn't empty. styleMacroButtonShown relies on this, as it takes an
// empty sheet for the mark of a button not styled yet.
void QtHotkeyEditorWindow::setMacroButtonStyleSheet(QPushButton *button, const QStringList &macroPath)
{
    button->setStyleSheet(
        macroPath.isEmpty()
            ? QStringLiteral("QPushButton { color: rgb(%1); font-style: italic; text-align: left; }").arg(noActionColorRgb())
            : QStringLiteral("QPushButton { font-style: normal; color: black; text-align: left; }"));
}

// Called for the table's shown cells, but acts only on a macro button that has no sheet yet. Later
// changes of the macro restyle the button through its own macroPathChanged connection.
void QtHotkeyEditorWindow::styleMacroButtonShown(int row, int column, QWidget *cell)
{
    auto *button = qobject_cast<QPushButton *>(cell);
    if (column != MacroColumn || !button || !button->styleSheet().isEmpty())
        return;
    if (NWHotkeyAction *hotkey = hotkeyForRow(row))
        setMacroButtonStyleSheet(button, hotkey->macroPath());
}

QWidget *QtHotkeyEditorWindow::createMacroButton(NWHotkeyAction *hotkey, int row)
{
    auto *button = new QtElidedButton(cellParent());
    // Recorded before the button opens its menu.
    connect(button, &QPushButton::pressed, this, [this, hotkey] { macroMenuHotkey = hotkey; }, Qt::DirectConnection);
    connect(hotkey, &NWHotkeyAction::macroPathChanged, button,
            [button, hotkey] { setMacroButtonTextAndStyleSheet(button, hotkey->macroPath()); });
    // The buttons share this one menu, and setMenu() doesn't take ownership of it.
    // macroMenuHotkey, recorded at the press, tells onMacroMenuItemPicked whose macro to change.
    button->setMenu(macroMenu);
    button->setElideMode(Qt::ElideMiddle);
    button->setMinimumWidth(50);
    button->setEnabled(isEditable());
    // A style sheet costs a button more than the rest of its row: a button
    // out of view gets its sheet when it comes into view
    // (styleMacroButtonShown).
    if (ui->hotkeyTableWidget->isRowInView(row))
        setMacroButtonTextAndStyleSheet(button, hotkey->macroPath());
    else
        setMacroButtonText(button, hotkey->macroPath());
    selectRowOnFocus(button, hotkey);
    return button;
}

// Runs each time the menu is about to show, so the entries are built from the macros present at
// that moment.
void QtHotkeyEditorWindow::refreshMacroMenu()
{
    macroMenu->clear();
    CoreApplicationManager::get()->createMacroActionMenu(macroMenu, this, SLOT(onMacroMenuItemPicked()),
                                                         [](QWidget *parent) { return new QMenu(parent); });
}

// Relies on sender() being the picked menu entry: called directly, not through a signal, it finds
// no entry and does nothing.
void QtHotkeyEditorWindow::onMacroMenuItemPicked()
{
    auto *entry = qobject_cast<QAction *>(sender());
    EditorActionManager *manager = actionManager();
    if (!entry || !editableProject() || !manager || !macroMenuHotkey)
        return;
    // Only an entry whose "libraryItem" property holds a macro changes the hotkey; the path to set
    // is the string list in the entry's data.
    if (!qobject_cast<NWMacroAction *>(entry->property("libraryItem").value<NWAbstractLibraryItem *>()))
        return;
    manager->executeAction(new PropertyAction(macroMenuHotkey, "macroPath", entry->data().toStringList()),
                           tr("Edit Hotkey Macro"), getUIStateRetriever());
}

QWidget *QtHotkeyEditorWindow::createEnabledCheckBox(NWHotkeyAction *hotkey, int row)
{
    auto *box = new QCheckBox(cellParent());
    box->setChecked(hotkey->enabled());
    box->setEnabled(editableProject() != nullptr);
    connect(hotkey, &NWHotkeyAction::enabledChanged, box, [box, hotkey] { box->setChecked(hotkey->enabled()); });
    // Every change of the state, a click's or its undo's and redo's, is
    // checked for conflicts once the change is done; a state changed again
    // meanwhile is left to its own check.
    const QPointer<NWHotkeyAction> guarded(hotkey);
    // If the hotkey is switched on and off again at once, two calls are queued: the first compares
    // its true with enabled(), now false, and skips, and the second does the check. Calls still
    // queued when the box is destroyed are dropped.
    connect(
        hotkey, &NWHotkeyAction::enabledChangedToValue, box,
        [guarded](bool, bool enabled) {
            if (guarded && guarded->enabled() == enabled)
                checkHotkeyForConflictsInOtherProjects(guarded);
        },
        Qt::QueuedConnection);
    // clicked() and not toggled(): the setChecked() above also emits toggled(), so an undo that
    // changes the box would start a new action.
    connect(box, &QCheckBox::clicked, box, [this, hotkey](bool checked) {
        EditorActionManager *manager = actionManager();
        if (!editableProject() || !manager)
            return;
        manager->executeAction(new PropertyAction(hotkey, "enabled", checked), tr("Edit Hotkey Enabled"),
                               getUIStateRetriever());
    });
    selectRowOnFocus(box, hotkey);
    return box;
}

// A name without an identifier is one that could not be resolved, and is shown in noActionColor.
// With both empty the placeholder "All applications" shows, and the colour stays black.
void QtHotkeyEditorWindow::updateApplicationLineEdit(QLineEdit *edit, NWHotkeyAction *hotkey)
{
    edit->setText(hotkey->applicationDisplayName());
    const bool unresolved = hotkey->applicationId().isEmpty() && !hotkey->applicationDisplayName().isEmpty();
    setTextColor(edit, QPalette::Text, unresolved ? UIConstants::noActionColor : QColor(Qt::black));
}

void QtHotkeyEditorWindow::editHotkeyApplication(NWHotkeyAction *hotkey, QLineEdit *edit, const QString &name,
                                                 const QString &identifier)
{
    EditorActionManager *manager = actionManager();
    if (!editableProject() || !manager)
        return;
    // editingFinished can come with the text unchanged, for example on Return, and must not leave
    // an empty step in the undo history.
    if (identifier == hotkey->applicationId() && name == hotkey->applicationDisplayName())
        return;
    // One block for the two properties, so that a single undo takes back the identifier and the
    // name together.
    manager->beginUndoBlock(tr("Edit Hotkey Application"), getUIStateRetriever());
    manager->addActionToUndoBlock(new PropertyAction(hotkey, "applicationId", identifier));
    manager->addActionToUndoBlock(new PropertyAction(hotkey, "applicationDisplayName", name));
    manager->endUndoBlockAndExecute();
    // Typing turned the text black; this gives an unresolved name its own colour again.
    updateApplicationLineEdit(edit, hotkey);
    checkHotkeyForConflictsInOtherProjects(hotkey);
}

QWidget *QtHotkeyEditorWindow::createApplicationLineEdit(NWHotkeyAction *hotkey, int row)
{
    auto *cell = new QWidget(cellParent());
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *edit = new QtAutosizingLineEdit(cell);
    auto *browse = new QToolButton(cell);
    browse->setText(QStringLiteral("..."));
    layout->addWidget(edit);
    layout->addWidget(browse);
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    edit->setFixedHeight(21);
    edit->setEnabled(isEditable());
    edit->setPlaceholderText(tr("All applications"));
    edit->setExtraPadding(QMargins(7, 0, 6, 0));
    edit->setMaximumSizeHint(QSize(200, 2147483647));
    edit->setTextMargins(3, 0, 3, 0);
    updateApplicationLineEdit(edit, hotkey);
    // Has to follow the field's setFixedHeight(), which resizes it at once: height() is already 21
    // here, before any layout has run.
    browse->setFixedHeight(edit->height());
    browse->setEnabled(isEditable());
    connect(hotkey, &NWHotkeyAction::applicationChanged, edit, [this, edit, hotkey] { updateApplicationLineEdit(edit, hotkey); });
    // textEdited comes from the user's editing and not from setText(), so the colour chosen by
    // updateApplicationLineEdit isn't overridden.
    connect(edit, &QLineEdit::textEdited, edit,
            [edit] { setTextColor(edit, QPalette::Text, Qt::black); });
    // The text may be an application's name or a path. It is kept as the display name just as
    // typed, while the identifier is looked up from it.
    connect(edit, &QLineEdit::editingFinished, edit, [this, edit, hotkey] {
        const QString name = edit->text();
        editHotkeyApplication(hotkey, edit, name, WorkspaceManager::appIdentifierForAppNameOrPath(name));
    });
    connect(browse, &QToolButton::clicked, edit, [this, edit, hotkey] {
        // The dialog runs an event loop: the window, the row or the active
        // project may have changed when it returns.
        const QPointer<QtHotkeyEditorWindow> window(this);
        const QPointer<NWHotkeyAction> edited(hotkey);
        const QPointer<QLineEdit> field(edit);
        const NWProjectSharedPtr project = currentProject();
        const QString path = chooseApplication(
            this, ApplicationManager::get()->getFileBrowserDirectory(ApplicationManager::ApplicationFiles));
        // An empty path means that nothing was chosen. `window` is tested before currentProject(),
        // which is a call on this window.
        if (path.isEmpty() || !window || !edited || !field || currentProject() != project)
            return;
        // The last part of the path becomes the display name: "/tools/Foo.app" gives "Foo.app".
        editHotkeyApplication(edited, field, QFileInfo(path).fileName(),
                              WorkspaceManager::appIdentifierForAppNameOrPath(path));
    });
    // Focus in the field selects the row; the browse button and the surrounding cell widget have
    // no such handling.
    selectRowOnFocus(edit, hotkey);
    return cell;
}

// Shows the first line, with " ..." when more follow: "a\nb" reads "a ...". split() returns at
// least one part even for an empty text, so first() has something to return.
QString QtHotkeyEditorWindow::macroInfoLabelText(NWHotkeyAction *hotkey) const
{
    const QStringList parts = hotkey->macroInfo().split(QLatin1Char('\n'));
    return parts.size() == 1 ? parts.first() : parts.first() + QStringLiteral(" ...");
}

QWidget *QtHotkeyEditorWindow::createMacroInfoLabel(NWHotkeyAction *hotkey, int row)
{
    Q_UNUSED(row)
    auto *label = new QtElidedLabel(QString(), cellParent());
    label->setText(macroInfoLabelText(hotkey));
    connect(hotkey, &NWHotkeyAction::macroInfoChanged, label,
            [this, label, hotkey] { label->setText(macroInfoLabelText(hotkey)); });
    return label;
}

// Runs on changes of both the table's focus and its selection. It goes through all the rows
// because those that lost the selection need their black text back.
void QtHotkeyEditorWindow::recolorMacroInfoLabels()
{
    QtHotkeyTableWidget *table = ui->hotkeyTableWidget;
    const QList<int> selected = hotkeyListCurrentSelectedRows();
    const bool tableHasFocus = table->hasFocus();
    for (int row = 0; row < table->rowCount(); ++row) {
        QWidget *label = cellWidget(row, MacroInfoColumn);
        if (!label)
            continue;
        const bool white = tableHasFocus && selected.contains(row);
        setTextColor(label, QPalette::WindowText, white ? QColor(Qt::white) : QColor(Qt::black));
    }
}

// Static, so the queued check in createEnabledCheckBox can call it without holding on to the
// window.
void QtHotkeyEditorWindow::checkHotkeyForConflictsInOtherProjects(NWHotkeyAction *hotkey)
{
    HotkeyActionManager::displayHotkeyConflictsForHotkey(hotkey, ApplicationManager::get()->openProjects(),
                                                         QStringLiteral("dontShowConflictingHotKeyWarningWhenEditing"));
}

// ---- Column widths ----

void QtHotkeyEditorWindow::resizeColumnsToSensibleDefaults()
{
    // Each column but the last gets the largest of its default, the header's minimum and its
    // widest cell. The last gets what is left, but at least 200: with the defaults 160, 200, 60
    // and 160, 580 pixels are used, so a table 900 wide leaves 320, and one 700 wide still gives
    // 200.
    QTableWidget *table = ui->hotkeyTableWidget;
    const int columns = table->columnCount();
    int used = 0;
    for (int column = 0; column + 1 < columns; ++column) {
        int needed = 0;
        for (int row = 0; row < table->rowCount(); ++row)
            if (QWidget *cell = table->cellWidget(row, column))
                needed = qMax(needed, HotkeyCellDelegate::cellWidthHint(cell));
        needed = qMax(needed, table->horizontalHeader()->minimumSectionSize());
        // The test keeps the index inside columnDefaultWidths should the table have more columns
        // than that.
        const int width = qMax(column < ColumnCount ? columnDefaultWidths[column] : 0, needed);
        table->setColumnWidth(column, width);
        used += width;
    }
    if (columns > 0)
        table->setColumnWidth(columns - 1, qMax(200, table->contentsRect().width() - used));
}

// Sizes the columns at the table's geometry changes up to the next turn of the event loop. The
// window is shown right after its construction, so its first layout falls in that time, while
// later resizes leave the widths as the user set them.
void QtHotkeyEditorWindow::resizeColumnsToSensibleDefaultsOnceWhenWindowOpened()
{
    QTableWidget *table = ui->hotkeyTableWidget;
    auto *signaller = new GeometryChangeSignaller([this] { resizeColumnsToSensibleDefaults(); }, table);
    table->installEventFilter(signaller);
    // The signaller is the timer's context, so the call is dropped if the signaller is destroyed
    // first.
    QTimer::singleShot(0, signaller, [table, signaller] {
        table->removeEventFilter(signaller);
        signaller->deleteLater();
    });
}
