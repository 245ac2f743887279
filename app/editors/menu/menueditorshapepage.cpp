// The Shape page of the menu editor: shape, rings, buttons per ring and
// diameter of radial menus, rows, columns, width and height of grids.

#include "qmenueditorwindow.h"

#include "createobjectaction.h"
#include "editoractionmanager.h"
#include "functionaction.h"
#include "geometryhelpers.h"
#include "methodaction.h"
#include "nwmenu.h"
#include "nwmenuitem.h"
#include "nwproject.h"
#include "propertyaction.h"
#include "qmenueditorwindowform.h"
#include "qmenuinteractivewidget.h"
#include "qradialmenuwindow.h"
#include "qrectangularmenuwindow.h"
#include "qtadjustedcombobox.h"
#include "qtadjustedcustomundospinbox.h"
#include "updatepauser.h"

#include <QDebug>
#include <QLabel>
#include <QSignalBlocker>

namespace {

// The shape box stores each item's shape number under this role. Reading it with itemData and
// finding it with findData keeps the order of the list independent of the shape numbers.
constexpr int itemNumberRole = Qt::UserRole + 1;
// Every undo step of this page takes its UI state retriever with these two flags.
constexpr int menuSettingsState = QMenuEditorWindow::CurrentMenuState | QMenuEditorWindow::SettingsPageState;

// Redo and undo call the same method, by its name in a string: whoever renames the method must
// change both strings, as the compiler does not compare them.
MethodAction *ensureExistentButtonIsSelectedAction(QMenuEditorWindow *window)
{
    return new MethodAction(window, "ensureExistentButtonIsSelected", "ensureExistentButtonIsSelected");
}

// Sets a control without reporting it as the user's edit.
template<class Widget, class Value>
void showValue(Widget *widget, void (Widget::*setter)(Value), Value value)
{
    // The signals stay blocked until the function returns, then the blocker puts back the state it
    // found. Callers spell out the template arguments when the widget is of a derived class: the
    // widget and the base class setter would otherwise lead to two different types for `Widget`.
    const QSignalBlocker blocker(widget);
    (widget->*setter)(value);
}

// Stores a size in the named menu and gives it to the menu's window, which
// must be of the class `Window`.
template<class Window, class Store, class Apply>
void resizeMenuAndWindow(QMenuEditorWindow *editor, const QString &menuName, const char *missingWindowWarning,
                         Store store, Apply apply)
{
    // The menu is looked up by name on each call, since the undo steps keep the name and not a
    // pointer. Without a project or a menu of that name nothing happens.
    const NWProjectSharedPtr project = editor->currentProject();
    NWMenu *menu = project ? project->menus().value(menuName) : nullptr;
    if (!menu)
        return;
    // The menu takes the size first, so it keeps the new value even if no fitting window is found
    // below.
    store(menu);
    // The cast gives null for a missing window and for one of the other class alike, for instance
    // a grid's window when a diameter is set. Both end in the warning.
    if (auto *window = qobject_cast<Window *>(project->getMenuWindow(menuName))) {
        apply(window);
        // The preview is told only after the window has its new size.
        editor->form()->menuPreviewWidget->updateMenuWidgetSize();
    } else {
        qWarning() << missingWindowWarning << menuName;
    }
}

} // namespace

// Looks the shape up as an index into the table; -1 means that the shape leaves the position free.
// Shape 1 gives 2, shape 0 gives -1, and so does 9 or a negative number, as the table ends at
// index 8. Callers test for `>= 0`.
int QMenuEditorWindow::positionImposedByShape(int shape)
{
    static const int imposed[] = {-1, 2, 3, 4, 5, 7, 8, 9, 10};
    return shape >= 0 && shape < int(std::size(imposed)) ? imposed[shape] : -1;
}

// Builds one undo block from the shape and all that depends on it, runs it, then adds a grid's
// minimum size to the same block, because that size is known only once the new window exists. The
// controls are refreshed last, from the finished menu.
void QMenuEditorWindow::on_menuShapeComboBox_activated(int index)
{
    const int newShape = ui->menuShapeComboBox->itemData(index, itemNumberRole).toInt();
    // Choosing the present shape again leaves no empty step in the undo history.
    if (!currentMenu || newShape == currentMenu->menuShape())
        return;
    NWMenu *menu = currentMenu;
    const QString name = menu->menuName();
    // Kept as a value, since `menuShape()` gives the new shape once the block has run, while the
    // undo function still needs the old one.
    const int oldShape = menu->menuShape();
    EditorActionManager *manager = actionManager();
    manager->beginUndoBlock(QStringLiteral("Change Menu Shape"), getUIStateRetriever(menuSettingsState));
    // The window and the preview follow the shape once it is set: undo runs
    // the actions last to first, so its half stands first.
    manager->addActionToUndoBlock(new FunctionAction(
        this, nullptr, [this, name, oldShape, newShape] { handleMenuShapeChanging(name, newShape, oldShape); }));
    // The shape stands between the two function actions, so in either direction the window is
    // handled after the shape has changed.
    manager->addActionToUndoBlock(new PropertyAction(menu, "menuShape", newShape));
    // Rings exist only in the radial shapes; a grid keeps its stored count per ring untouched.
    if (newShape != NWMenu::RectangularShape) {
        int minimum = 0;
        int maximum = 0;
        NWMenu::getMinAndMaxButtonsPerRingForShape(minimum, maximum, newShape);
        // The old count is held against the range of the new shape. If that range were 4 to 8, a
        // count of 12 would become 8, while 6 would stay and add no action.
        const int clamped = clampi(menu->buttonsPerRing(), minimum, maximum);
        if (clamped != menu->buttonsPerRing())
            manager->addActionToUndoBlock(new PropertyAction(menu, "buttonsPerRing", clamped));
    }
    // A half or quarter circle lies on a fixed place of its display: the
    // place goes into this step, not into a later refresh.
    const int imposed = positionImposedByShape(newShape);
    // A shape with a free position gives -1 and leaves the position alone; a menu already at the
    // imposed place needs no change either.
    if (imposed >= 0 && imposed != menu->position()) {
        // One place can touch several properties of the menu. Each pair holds a property's name
        // and its new value, and all of them are undone together with the shape.
        for (const auto &change : displayLocationChanges(imposed))
            manager->addActionToUndoBlock(new PropertyAction(menu, change.first, change.second));
    }
    // The redo half stands last, so the window is made from a menu that already has its new shape,
    // count per ring and position. The undo half above gets the two shapes in swapped order.
    manager->addActionToUndoBlock(new FunctionAction(
        this, [this, name, oldShape, newShape] { handleMenuShapeChanging(name, oldShape, newShape); }, nullptr));
    manager->endUndoBlockAndExecute();

    // A grid is at least as large as its new window allows; that size, too,
    // belongs to the step.
    if (newShape == NWMenu::RectangularShape) {
        // This cannot move into the block above: the rectangular window, and with it the minimum
        // size, comes into being only when the block runs.
        if (auto *window = qobject_cast<QRectangularMenuWindow *>(currentProject()->getMenuWindow(name))) {
            const QSize minimum = window->minimumSize();
            // The size is only ever raised. With a minimum width of 200, a menu 150 wide becomes
            // 200 and one 300 wide stays as it is.
            if (menu->width() < minimum.width())
                manager->executeActionAndAddToLastUndoBlock(new PropertyAction(menu, "width", minimum.width()));
            if (menu->height() < minimum.height())
                manager->executeActionAndAddToLastUndoBlock(new PropertyAction(menu, "height", minimum.height()));
        }
    }
    // Needed here as well, because handleMenuShapeChanging returns before its own check when both
    // shapes share a kind of window, and a lowered count per ring can still take the selected
    // button away.
    ensureExistentButtonIsSelected();
    refreshMenuShapeSettings();
    refreshMenuPositionSettings();
    refreshButtonsPerRing();
    refreshMenuColor();
    // A grid's buttons have settings that a circle's have not.
    refreshButtonSettings();
}

// Brings window and preview in line with a shape that the menu already has. Redo and undo both
// come here, undo with the shapes exchanged; the two values serve only to tell whether the kind of
// window changes.
void QMenuEditorWindow::handleMenuShapeChanging(const QString &menuName, int oldShape, int newShape)
{
    const NWProjectSharedPtr project = currentProject();
    if (!project)
        return;
    NWMenu *menu = project->menus().value(menuName);
    if (!menu) {
        qWarning() << "Error: tried to handle menu shape change of non-existent menu" << menuName;
        return;
    }
    // Within one kind of window, the existing window and preview widget stay and only the size is
    // brought up to date.
    if (!NWMenu::differentFundamentalMenuShapes(oldShape, newShape)) {
        ui->menuPreviewWidget->updateMenuWidgetSize();
        return;
    }
    project->createMenuWindow(menuName, menu);
    // The preview's new widget starts without a selection: the selected
    // button stays selected.
    const int selected = ui->menuPreviewWidget->selectedButtonIndex();
    // The selected index has to be read before this call, which replaces the widget that holds the
    // selection.
    ui->menuPreviewWidget->updateMenuWidget();
    ui->menuPreviewWidget->setSelectedButtonIndex(selected);
    // Comes after the index is restored, since the new shape may have fewer buttons than that
    // index needs.
    ensureExistentButtonIsSelected();
}

// Adds the missing buttons to an open undo block. With 8 items and 12 needed, it adds four
// creations and one change of the list. It never shortens the list: after a cut to fewer buttons,
// the surplus items stay in the menu with their settings. The caller must have begun the block.
void QMenuEditorWindow::addButtonsToUndoBlock(EditorActionManager *manager, NWMenu *menu, int buttonsNeeded)
{
    NWMenuItemVector items = menu->menuItems();
    if (items.size() >= buttonsNeeded)
        return;
    // `items` is a local copy that grows by one each round. The menu's own list changes only
    // through the property action below.
    while (items.size() < buttonsNeeded) {
        NWMenuItem *item = menu->createMenuItem();
        manager->addActionToUndoBlock(new CreateObjectAction(item));
        items.append(item);
    }
    // The list is set after all creations. Undo runs the other way round and so takes the new
    // items out of the list before it reverts their creation.
    manager->addActionToUndoBlock(new PropertyAction(menu, "menuItems", QVariant::fromValue(items)));
}

// Runs a change of rings or of buttons per ring as one undo step. `setter` names a method of the
// menu that takes the count, called with `newCount` on redo and with `oldCount` on undo. A current
// menu is required; the callers check for it.
void QMenuEditorWindow::executeRingEdit(const char *setter, const QString &label, int oldCount, int newCount,
                                        int buttonsNeeded)
{
    NWMenu *menu = currentMenu;
    EditorActionManager *manager = actionManager();
    manager->beginUndoBlock(label, getUIStateRetriever(menuSettingsState));
    // The selection check stands on both sides, as undo runs last to first.
    manager->addActionToUndoBlock(ensureExistentButtonIsSelectedAction(this));
    // The buttons are there before the setter raises the count, and on undo the count falls before
    // the buttons go. At no time does the menu count more buttons than it has.
    addButtonsToUndoBlock(manager, menu, buttonsNeeded);
    manager->addActionToUndoBlock(new MethodAction(menu, setter, newCount, setter, oldCount));
    manager->addActionToUndoBlock(ensureExistentButtonIsSelectedAction(this));
    manager->endUndoBlockAndExecute();
}

void QMenuEditorWindow::on_menuShapeRingsComboBox_activated(int index)
{
    // The first entry stands for one ring, every other for two. refreshMenuShapeSettings goes the
    // opposite way with `numRings() - 1`.
    const int count = index == 0 ? 1 : 2;
    if (!currentMenu || count == currentMenu->numRings())
        return;
    // The number of buttons needed is worked out with the new ring count and the menu's present
    // values for the rest.
    executeRingEdit("setNumberOfRings", tr("Edit Rings"), currentMenu->numRings(), count,
                    currentMenu->buttonCountWith(count, currentMenu->buttonsPerRing(), currentMenu->rows(),
                                                 currentMenu->columns()));
    refreshMenuColor();
    refreshButtonComboBox();
}

// The entries are the plain numbers that refreshButtonsPerRing put there. Text that is no decimal
// number, the empty one included, is ignored.
void QMenuEditorWindow::on_menuShapeButtonsComboBox_activated(const QString &text)
{
    bool isNumber = false;
    const int count = text.toInt(&isNumber, 10);
    if (!isNumber || !currentMenu || count == currentMenu->buttonsPerRing())
        return;
    executeRingEdit("setButtonsPerRing", tr("Edit Buttons Per Ring"), currentMenu->buttonsPerRing(), count,
                    currentMenu->buttonCountWith(currentMenu->numRings(), count, currentMenu->rows(),
                                                 currentMenu->columns()));
    refreshMenuPreviewAndWindow();
    refreshButtonComboBox();
}

// Runs a size change as part of an edit that stays open while the user goes on typing or stepping.
// The slot is named by a string and gets the menu's name and a size, the new one on redo and the
// old one on undo. The callers make sure that there is a current menu.
void QMenuEditorWindow::executeOpenEndedWindowSizeEdit(const char *slot, const QString &label, QWidget *widget,
                                                       int oldValue, int newValue)
{
    const QString name = currentMenu->menuName();
    actionManager()->executeOpenEndedAction(new MethodAction(this, slot, name, newValue, slot, name, oldValue), label,
                                            getUIStateRetriever(menuSettingsState), widget, "resetUndoData");
}

void QMenuEditorWindow::on_menuShapeSizeSpinBox_editUpdated(int oldValue, int newValue)
{
    // The test is against the menu's present diameter, not against `oldValue`. If the user goes
    // from 300 to 350 and back to 300, the last report has equal old and new values, but the menu
    // still holds 350 and has to be set.
    if (!currentMenu || newValue == currentMenu->diameter())
        return;
    executeOpenEndedWindowSizeEdit("setRadialWindowDiameter", tr("Edit Diameter"), ui->menuShapeSizeSpinBox,
                                   oldValue, newValue);
}

void QMenuEditorWindow::on_menuShapeWidthSpinBox_editUpdated(int oldValue, int newValue)
{
    // As with the diameter, the menu's present width decides, so a return to the starting value
    // still takes effect.
    if (!currentMenu || newValue == currentMenu->width())
        return;
    executeOpenEndedWindowSizeEdit("setRectangularWindowWidth", tr("Edit Width"), ui->menuShapeWidthSpinBox,
                                   oldValue, newValue);
}

void QMenuEditorWindow::on_menuShapeHeightSpinBox_editUpdated(int oldValue, int newValue)
{
    if (!currentMenu || newValue == currentMenu->height())
        return;
    executeOpenEndedWindowSizeEdit("setRectangularWindowHeight", tr("Edit Height"), ui->menuShapeHeightSpinBox,
                                   oldValue, newValue);
}

// Called by name from the undo steps. The menu keeps the full diameter, the window gets a radius
// from a whole-number division: 300 gives 150, and 301 gives 150 too.
void QMenuEditorWindow::setRadialWindowDiameter(const QString &menuName, int diameter)
{
    resizeMenuAndWindow<QRadialMenuWindow>(
        this, menuName, "Tried to set radius of non-existent radial window:",
        [diameter](NWMenu *menu) { menu->setDiameter(diameter); },
        [diameter](QRadialMenuWindow *window) { window->setRadius(double(diameter / 2)); });
}

// The name must match the string in on_menuShapeWidthSpinBox_editUpdated. Menu and window take the
// same width, without a conversion.
void QMenuEditorWindow::setRectangularWindowWidth(const QString &menuName, int width)
{
    resizeMenuAndWindow<QRectangularMenuWindow>(
        this, menuName, "Tried to set width of non-existent rectangular window:",
        [width](NWMenu *menu) { menu->setWidth(width); },
        [width](QRectangularMenuWindow *window) { window->setWidth(width); });
}

void QMenuEditorWindow::setRectangularWindowHeight(const QString &menuName, int height)
{
    resizeMenuAndWindow<QRectangularMenuWindow>(
        this, menuName, "Tried to set height of non-existent rectangular window:",
        [height](NWMenu *menu) { menu->setHeight(height); },
        [height](QRectangularMenuWindow *window) { window->setHeight(height); });
}

// Works like executeRingEdit for rows and columns, but also has to care for the size, since the
// smallest size of the window depends on the grid. Requires a current menu.
void QMenuEditorWindow::executeGridEdit(const char *setter, const QString &label, int oldCount, int newCount,
                                        int buttonsNeeded)
{
    NWMenu *menu = currentMenu;
    const QString name = menu->menuName();
    EditorActionManager *manager = actionManager();
    // Makes a new action on each call, as the block needs two. Both are made before the block runs
    // and so hold the size from before the edit. If a 200 wide menu gets columns that need 240,
    // redo ends with 240; undo first takes the columns away, then sets 200 again.
    auto keepSize = [this, &name, menu] {
        return new MethodAction(this, "updateWidthAndHeightValuesAndMinimums", name, menu->width(), menu->height(),
                                "updateWidthAndHeightValuesAndMinimums", name, menu->width(), menu->height());
    };
    manager->beginUndoBlock(label, getUIStateRetriever(menuSettingsState));
    // The size limits and the selection follow the grid both ways; undo runs
    // the actions last to first, so they stand on both sides of it.
    manager->addActionToUndoBlock(keepSize());
    manager->addActionToUndoBlock(ensureExistentButtonIsSelectedAction(this));
    addButtonsToUndoBlock(manager, menu, buttonsNeeded);
    // Stands after the new buttons and before the size and selection checks, which need the new
    // grid.
    manager->addActionToUndoBlock(new MethodAction(menu, setter, newCount, setter, oldCount));
    manager->addActionToUndoBlock(keepSize());
    manager->addActionToUndoBlock(ensureExistentButtonIsSelectedAction(this));
    // Undo runs this first, before the grid is back. That does no harm: `update` only schedules a
    // repaint, which comes after the whole step.
    manager->addActionToUndoBlock(new MethodAction(ui->menuPreviewWidget, "update", "update"));
    manager->endUndoBlockAndExecute();
    refreshButtonComboBox();
    refreshMenuPreviewAndWindow();
}

// The spin box's old value is not used: the menu's own row count serves as the old one, because
// each change is a finished undo block of its own and not part of an open-ended edit.
void QMenuEditorWindow::on_menuShapeRowsSpinBox_editUpdated(int, int newValue)
{
    if (!currentMenu || newValue == currentMenu->rows())
        return;
    executeGridEdit("setRows", tr("Edit Menu Rows"), currentMenu->rows(), newValue,
                    currentMenu->buttonCountWith(currentMenu->numRings(), currentMenu->buttonsPerRing(), newValue,
                                                 currentMenu->columns()));
}

void QMenuEditorWindow::on_menuShapeColumnsSpinBox_editUpdated(int, int newValue)
{
    if (!currentMenu || newValue == currentMenu->columns())
        return;
    // Only the last argument, the columns, differs from the menu's present state.
    executeGridEdit("setColumns", tr("Edit Menu Columns"), currentMenu->columns(), newValue,
                    currentMenu->buttonCountWith(currentMenu->numRings(), currentMenu->buttonsPerRing(),
                                                 currentMenu->rows(), newValue));
}

// Ends the running diameter edit, so that the next change starts a new undo step.
void QMenuEditorWindow::on_menuShapeSizeSpinBox_editingFinished()
{
    closeOpenEndedAction();
}

void QMenuEditorWindow::on_menuShapeRowsSpinBox_editingFinished()
{
    closeOpenEndedAction();
}

void QMenuEditorWindow::on_menuShapeColumnsSpinBox_editingFinished()
{
    closeOpenEndedAction();
}

void QMenuEditorWindow::on_menuShapeWidthSpinBox_editingFinished()
{
    closeOpenEndedAction();
}

void QMenuEditorWindow::on_menuShapeHeightSpinBox_editingFinished()
{
    closeOpenEndedAction();
}

// Changes only the two spin boxes, neither the menu nor the window. The boxes do the limiting:
// with a minimum of 240, a width of 200 is shown as 240. Menus that are not grids are left out
// silently.
void QMenuEditorWindow::showWidthAndHeightWithinMinimum(const QString &menuName, int width, int height)
{
    NWMenu *menu = menuNamed(menuName);
    if (!menu || menu->menuShape() != NWMenu::RectangularShape)
        return;
    auto *window = qobject_cast<QRectangularMenuWindow *>(currentProject()->getMenuWindow(menuName));
    if (!window) {
        qWarning() << "Tried to get minimum dimensions of non-existent rectangular window:" << menuName;
        return;
    }
    // Setting a minimum can by itself raise the value and emit a change, so the blockers must
    // stand before the limits are set.
    const QSignalBlocker widthBlocker(ui->menuShapeWidthSpinBox);
    const QSignalBlocker heightBlocker(ui->menuShapeHeightSpinBox);
    // The minimums go before the values. With an old minimum of 300 and a new one of 240, a width
    // of 250 set first would be turned into 300.
    ui->menuShapeWidthSpinBox->setMinimum(window->minimumWidth());
    ui->menuShapeHeightSpinBox->setMinimum(window->minimumHeight());
    ui->menuShapeWidthSpinBox->setValue(width);
    ui->menuShapeHeightSpinBox->setValue(height);
}

// Uses the spin boxes as the limiter: it shows the wished size, reads back what the boxes made of
// it and gives that to the menu and its window. executeGridEdit calls it by name in both
// directions.
void QMenuEditorWindow::updateWidthAndHeightValuesAndMinimums(const QString &menuName, int width, int height)
{
    showWidthAndHeightWithinMinimum(menuName, width, height);
    NWMenu *menu = menuNamed(menuName);
    // The call above gives no sign when it returns early, so the same conditions are tested again.
    // Otherwise values left in the boxes from another menu would be stored in this one.
    auto *window = menu && menu->menuShape() == NWMenu::RectangularShape
        ? qobject_cast<QRectangularMenuWindow *>(currentProject()->getMenuWindow(menuName))
        : nullptr;
    if (!window)
        return;
    menu->setWidth(ui->menuShapeWidthSpinBox->value());
    menu->setHeight(ui->menuShapeHeightSpinBox->value());
    if (window->width() != menu->width())
        window->setWidth(menu->width());
    if (window->height() != menu->height())
        window->setHeight(menu->height());
    ui->menuPreviewWidget->updateMenuWidgetSize();
}

// Loads the current menu into the page and shows only the controls that fit its shape. Values are
// set with signals blocked, so that loading a menu does not count as an edit.
void QMenuEditorWindow::refreshMenuShapeSettings()
{
    UpdatePauser pauser(this);
    if (!currentMenu) {
        // An index of -1 shows no entry at all. The controls not named here keep their values and
        // visibility.
        showValue<QComboBox, int>(ui->menuShapeComboBox, &QComboBox::setCurrentIndex, -1);
        showValue<QComboBox, int>(ui->menuShapeRingsComboBox, &QComboBox::setCurrentIndex, -1);
        showValue<QSpinBox, int>(ui->menuShapeSizeSpinBox, &QSpinBox::setValue, 0);
        return;
    }
    // Every shape other than the rectangular one uses the radial controls.
    const bool radial = currentMenu->menuShape() != NWMenu::RectangularShape;
    // The casts give the braced list a single element type; without them the loop would not
    // compile for labels and boxes together.
    for (QWidget *widget : {static_cast<QWidget *>(ui->menuShapeRingsLabel),
                            static_cast<QWidget *>(ui->menuShapeButtonsPerRingLabel),
                            static_cast<QWidget *>(ui->menuShapeDiameterLabel),
                            static_cast<QWidget *>(ui->menuShapeRingsComboBox),
                            static_cast<QWidget *>(ui->menuShapeSizeSpinBox),
                            static_cast<QWidget *>(ui->menuShapeButtonsComboBox)})
        widget->setVisible(radial);
    for (QWidget *widget : {static_cast<QWidget *>(ui->menuShapeWidthLabel),
                            static_cast<QWidget *>(ui->menuShapeHeightLabel),
                            static_cast<QWidget *>(ui->menuShapeRowsLabel),
                            static_cast<QWidget *>(ui->menuShapeColumnsLabel),
                            static_cast<QWidget *>(ui->menuShapeWidthSpinBox),
                            static_cast<QWidget *>(ui->menuShapeHeightSpinBox),
                            static_cast<QWidget *>(ui->menuShapeRowsSpinBox),
                            static_cast<QWidget *>(ui->menuShapeColumnsSpinBox)})
        widget->setVisible(!radial);
    // A shape that no entry carries gives -1 from findData and so an empty selection.
    showValue<QComboBox, int>(ui->menuShapeComboBox, &QComboBox::setCurrentIndex,
                              ui->menuShapeComboBox->findData(currentMenu->menuShape(), itemNumberRole));
    showValue<QComboBox, int>(ui->menuShapeRingsComboBox, &QComboBox::setCurrentIndex, currentMenu->numRings() - 1);
    refreshButtonsPerRing();
    showValue<QSpinBox, int>(ui->menuShapeSizeSpinBox, &QSpinBox::setValue, currentMenu->diameter());
    // Returns early for a radial menu, whose width and height boxes are hidden anyway.
    showWidthAndHeightWithinMinimum(currentMenu->menuName(), currentMenu->width(), currentMenu->height());
    showValue<QSpinBox, int>(ui->menuShapeRowsSpinBox, &QSpinBox::setValue, currentMenu->rows());
    showValue<QSpinBox, int>(ui->menuShapeColumnsSpinBox, &QSpinBox::setValue, currentMenu->columns());
    refreshMenuPreviewAndWindow();
}

// Rebuilds the list of counts from the range of the menu's shape, both ends included: a range of 4
// to 8 would give five entries.
void QMenuEditorWindow::refreshButtonsPerRing()
{
    if (!currentMenu)
        return;
    UpdatePauser pauser(this);
    int minimum = 0;
    int maximum = 0;
    NWMenu::getMinAndMaxButtonsPerRingForShape(minimum, maximum, currentMenu->menuShape());
    QComboBox *box = ui->menuShapeButtonsComboBox;
    // Clearing and filling the box moves its current index several times, and none of these moves
    // is a choice of the user.
    const QSignalBlocker blocker(box);
    box->clear();
    for (int count = minimum; count <= maximum; ++count)
        box->addItem(QString::number(count));
    // The first entry added to an empty box becomes the current one. In a box without free text, a
    // count outside the range matches nothing and leaves that entry shown.
    box->setCurrentText(QString::number(currentMenu->buttonsPerRing()));
    refreshMenuPreviewAndWindow();
}
