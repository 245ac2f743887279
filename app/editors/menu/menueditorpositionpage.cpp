// The Position page of the menu editor (where the current menu opens: at the
// mouse, on a display or a touch device's display, or next to another menu)
// and visual positioning, in which the user drags the menu's real window to
// choose its offset.

#include "qmenueditorwindow.h"

#include "editoractionmanager.h"
#include "geometryhelpers.h"
#include "methodaction.h"
#include "propertyaction.h"
#include "nwmenu.h"
#include "nwproject.h"
#include "qmenueditorwindowform.h"
#include "qmenuwindow.h"
#include "qtadjustedcombobox.h"
#include "qtadjustedcustomizablecombobox.h"
#include "qtadjustedcustomundolineedit.h"
#include "qtadjustedpushbutton.h"
#include "tactrelmanager.h"
#include "uiconstants.h"
#include "uiutilities.h"
#include "updatepauser.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDebug>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

namespace {

// Shared by the two offset fields and the step that ends visual positioning, so both kinds of
// offset change ask for the same UI state: the current menu together with the settings page.
constexpr int menuSettingsState = QMenuEditorWindow::CurrentMenuState | QMenuEditorWindow::SettingsPageState;
// Display codes of touch devices: this plus the device's number.
constexpr int deviceDisplayBase = 10000;

// A text of an offset field as a number; anything else (empty, a lone minus
// sign) is 0.
int offsetValue(const QString &text)
{
    // toInt also fails on text that overflows an int and on the "N/A" of a fixed axis, so both
    // give 0. Base 10 is explicit: "-12" gives -12 and "010" gives 10.
    bool isNumber = false;
    const int value = text.toInt(&isNumber, 10);
    return isNumber ? value : 0;
}

// Checks the group's button whose property has the value; none, with a
// debug note, when no button stands for it.
void checkButtonWithProperty(QButtonGroup *group, const char *property, int value, const char *invalidNote)
{
    // setChecked makes the group emit buttonToggled, whose handlers can record a step. Callers
    // that only show a value must therefore hold a signal blocker on the group.
    if (QAbstractButton *button = buttonInButtonGroupWithMatchingProperty(group, property, value)) {
        button->setChecked(true);
        return;
    }
    qDebug() << invalidNote << value;
    // Without this the previously checked button would stay down and show a value that the menu
    // does not have.
    QMenuEditorWindow::uncheckAll(group);
}

void setWidgetsVisible(std::initializer_list<QWidget *> widgets, bool visible)
{
    for (QWidget *widget : widgets)
        widget->setVisible(visible);
}

void setWidgetsEnabled(std::initializer_list<QWidget *> widgets, bool enabled)
{
    for (QWidget *widget : widgets)
        widget->setEnabled(enabled);
}

} // namespace

// An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for the loop
// and then put back as it was; a group that was not exclusive stays so. Signals are not blocked
// here.
void QMenuEditorWindow::uncheckAll(QButtonGroup *group)
{
    const bool exclusive = group->exclusive();
    group->setExclusive(false);
    for (QAbstractButton *button : group->buttons())
        button->setChecked(false);
    group->setExclusive(exclusive);
}

// The changes that go with a new place on a display. The remembered last position is reset in the
// same list, so a place left behind under the former location does not outlive the move.
QMenuEditorWindow::PropertyChanges QMenuEditorWindow::displayLocationChanges(int position)
{
    return {{"position", position}, {"lastPositionX", 0.0}, {"lastPositionY", 0.0}, {"lastPositionExists", false}};
}

// The current menu's case of effectiveMenuPosition. Code that deals with a menu that may no longer
// be current has to call the static function with that menu instead.
void QMenuEditorWindow::getEffectiveMenuPositionGivenShape(int &position, bool &positionFixed, bool &horizontalFixed,
                                                           bool &verticalFixed) const
{
    effectiveMenuPosition(currentMenu, position, positionFixed, horizontalFixed, verticalFixed);
}

// Gives the place a menu really takes: its stored position, unless its shape imposes another. The
// fixed flags say what the user may not change. An imposed 4 yields positionFixed and
// verticalFixed but leaves x free; an imposed 2 leaves y free; an imposed value outside 2 to 5
// fixes both axes. A null menu counts as position 0 and shape 0.
void QMenuEditorWindow::effectiveMenuPosition(const NWMenu *menu, int &position, bool &positionFixed,
                                              bool &horizontalFixed, bool &verticalFixed)
{
    position = menu ? menu->position() : 0;
    // Set before the early return, so callers get defined flags for a shape that imposes nothing.
    positionFixed = horizontalFixed = verticalFixed = false;
    // A negative result means that the shape leaves the choice of position to the menu.
    const int imposed = positionImposedByShape(menu ? menu->menuShape() : 0);
    if (imposed < 0)
        return;
    position = imposed;
    positionFixed = true;
    // A half circle on the top or bottom edge may still move along it, one
    // on the left or right edge up and down; a quarter circle sits in its
    // corner.
    horizontalFixed = imposed != 4 && imposed != 5;
    verticalFixed = imposed != 2 && imposed != 3;
}

// ---- Filling the page ----

void QMenuEditorWindow::populateDisplayComboBox()
{
    // Each selectable row carries its display code as item data: 0 for the mouse's display, 1 and
    // up for screens, 10000 plus the number for a device. With two screens and device 3, the
    // separator is row 3 and the device is row 4 with code 10003, so rows must be looked up by
    // data and not by index.
    QComboBox *box = ui->menuPositionDisplayComboBox;
    // Clearing a combo box and adding its first item both change the current index, which would
    // otherwise be signalled as the list is rebuilt.
    const QSignalBlocker blocker(box);
    box->clear();
    box->addItem(tr("Display Containing Mouse"), 0);
    const int screens = allScreenGeometry().size();
    for (int display = 1; display <= screens; ++display)
        box->addItem(tr("Display %1").arg(display), display);
    // The separator is added only when devices follow it, so the list does not end in a bare line.
    const QList<QPair<int, QString>> devices = TactrelManager::get()->devicesAndNames();
    if (devices.isEmpty())
        return;
    box->insertSeparator(box->count());
    for (const auto &device : devices)
        box->addItem(tr("Tactrel Device %1 - %2").arg(device.first).arg(device.second),
                     device.first + deviceDisplayBase);
}

void QMenuEditorWindow::populateAndSetTargetMenuComboBox()
{
    QtCustomizableComboBox *box = ui->menuPositionTargetMenuComboBox;
    const QSignalBlocker blocker(box);
    box->clear();
    const NWProjectSharedPtr project = currentProject();
    if (!project || !currentMenu)
        return;
    QStringList names = project->menuNames();
    // A menu cannot be placed relative to itself, so its own name is not offered. A project whose
    // only menu is the current one therefore ends up in the empty case below.
    names.removeAll(currentMenu->menuName());
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    // Shows a text in place of a choice: with index -1 no row is selected, so the coloured italic
    // text cannot be taken for a menu's name.
    auto showInvalid = [box](const QString &text) {
        box->setInvalidItemText(text);
        box->setInvalidItemColor(UIConstants::invalidItemColor);
        box->setInvalidItemFont(italicizedFont(box->font()));
        box->setCurrentIndex(-1);
    };
    if (names.isEmpty()) {
        showInvalid(tr("No menus have been created"));
        box->setEnabled(false);
        return;
    }
    box->setEnabled(true);
    box->addItems(names);
    // The box was emptied and filled from names, so an index in names is also the row. A target
    // that is no longer in the project is reported as not found, while the name stored in the menu
    // stays untouched.
    const QString target = currentMenu->positionTargetMenu();
    const int index = names.indexOf(target);
    if (index >= 0)
        box->setCurrentIndex(index);
    else
        showInvalid(target.isEmpty() ? tr("No menu selected") : tr("Menu not found"));
}

// Enables the frame of location buttons. When disabling, clearWhenDisabled decides whether the
// check survives: a place imposed by the shape stays visible though it cannot be changed, while a
// menu at the mouse shows no place at all.
void QMenuEditorWindow::setWindowPositionDisplayButtonsEnabled(bool enabled, bool clearWhenDisabled)
{
    QButtonGroup *group = ui->menuPositionDisplayLocationButtonGroup;
    const QSignalBlocker blocker(group);
    // This branch also brings back the exclusivity that the clearing branch leaves off, so it has
    // to run before a location button is checked again.
    if (enabled || !clearWhenDisabled) {
        group->setExclusive(true);
    } else {
        group->setExclusive(false);
        for (QAbstractButton *button : group->buttons())
            button->setChecked(false);
    }
    ui->menuPositionDisplayLocationFrame->setEnabled(enabled);
}

// An axis that the shape fixes shows "N/A" instead of its stored offset, which the menu keeps.
void QMenuEditorWindow::refreshMenuPositionOffsetValues(bool horizontalNotApplicable, bool verticalNotApplicable)
{
    if (!currentMenu)
        return;
    ui->menuPositionXLineEdit->setText(horizontalNotApplicable ? tr("N/A")
                                                               : QString::number(currentMenu->getPositionOffsetX()));
    ui->menuPositionYLineEdit->setText(verticalNotApplicable ? tr("N/A")
                                                             : QString::number(currentMenu->getPositionOffsetY()));
}

void QMenuEditorWindow::refreshLastPositionSettings()
{
    if (!currentMenu)
        return;
    ui->menuPositionRememberMenuLocationCheckBox->setChecked(currentMenu->rememberLastPosition());
    // There is something to reset only while remembering is on and a position has been recorded.
    ui->menuPositionResetRememberedLocationButton->setEnabled(currentMenu->rememberLastPosition()
                                                              && currentMenu->hasLastPosition());
}

// Shows the page without recording anything: the location buttons toggle
// with their group's signals blocked (a location that the shape imposes is
// stored by the shape's own step).
void QMenuEditorWindow::refreshMenuPositionSettings()
{
    UpdatePauser pauser(this);
    // Blockers nest: the one inside setWindowPositionDisplayButtonsEnabled restores the blocked
    // state it found, so the group stays silent until this function returns. The combo boxes and
    // check boxes need none, as their handlers hang on activated and clicked, which Qt does not
    // emit for changes made by code.
    const QSignalBlocker locations(ui->menuPositionDisplayLocationButtonGroup);
    const QSignalBlocker anchors(ui->menuPositionAnchorButtonGroup);
    const QSignalBlocker targetAnchors(ui->menuPositionTargetAnchorButtonGroup);
    if (!currentMenu) {
        ui->menuPositionComboBox->setCurrentIndex(-1);
        setWindowPositionDisplayButtonsEnabled(false, true);
        return;
    }
    // The page shows the effective position, not the stored one, so a shape that imposes a place
    // is shown there with the position choice disabled.
    int position = 0;
    bool positionFixed = false;
    bool horizontalFixed = false;
    bool verticalFixed = false;
    getEffectiveMenuPositionGivenShape(position, positionFixed, horizontalFixed, verticalFixed);
    if (repositioning) {
        // Every other control stays disabled until positioning ends.
        refreshMenuPositionOffsetValues(horizontalFixed, verticalFixed);
        return;
    }
    // The list is rebuilt on each full refresh, which loses its selection; the mouse and display
    // cases below set it again.
    populateDisplayComboBox();
    ui->menuPositionComboBox->setEnabled(!positionFixed);

    const std::initializer_list<QWidget *> displayGroup = {ui->menuPositionDisplayComboBox,
                                                           ui->menuPositionDisplayLocationFrame,
                                                           ui->menuPositionDisplayLocationLabel};
    const std::initializer_list<QWidget *> targetGroup = {
        ui->menuPositionTargetMenuLabel, ui->menuPositionTargetMenuComboBox, ui->menuPositionAnchorLabel,
        ui->menuPositionTargetLocationLabel, ui->menuPositionAnchorFrame, ui->menuPositionTargetAnchorFrame};
    const std::initializer_list<QWidget *> offsetControls = {ui->menuPositionXLineEdit, ui->menuPositionYLineEdit,
                                                             ui->menuPositionPositionButton};

    // Rows of the position box: 0 is at the mouse, 1 on a display, 2 next to another menu. In this
    // last case both offsets apply, whatever the fixed flags say.
    if (position == NWMenu::PositionRelativeToMenu) {
        setWidgetsVisible(displayGroup, false);
        setWidgetsVisible(targetGroup, true);
        ui->menuPositionResizeProportionallyCheckBox->setVisible(true);
        ui->menuPositionRememberLocationGroup->setVisible(false);
        ui->menuPositionComboBox->setCurrentIndex(2);
        ui->menuPositionResizeProportionallyCheckBox->setChecked(currentMenu->positionResizeProportionally());
        setWidgetsEnabled(offsetControls, true);
        refreshMenuPositionOffsetValues(false, false);
        populateAndSetTargetMenuComboBox();
        checkButtonWithProperty(ui->menuPositionAnchorButtonGroup, "anchor", currentMenu->positionAnchor(),
                                "Error: menu has invalid anchor:");
        checkButtonWithProperty(ui->menuPositionTargetAnchorButtonGroup, "anchor",
                                currentMenu->positionTargetMenuAnchor(), "Error: menu has invalid anchor:");
        return;
    }
    setWidgetsVisible(displayGroup, true);
    setWidgetsVisible(targetGroup, false);
    ui->menuPositionResizeProportionallyCheckBox->setVisible(false);
    // At the mouse neither a display nor an offset applies, so those controls are emptied as well
    // as disabled; the menu's stored offsets are not changed.
    if (position == NWMenu::PositionAtMouse) {
        ui->menuPositionRememberLocationGroup->setVisible(false);
        ui->menuPositionComboBox->setCurrentIndex(0);
        ui->menuPositionDisplayComboBox->setCurrentIndex(-1);
        ui->menuPositionDisplayComboBox->setEnabled(false);
        setWindowPositionDisplayButtonsEnabled(false, true);
        ui->menuPositionXLineEdit->clear();
        ui->menuPositionYLineEdit->clear();
        setWidgetsEnabled(offsetControls, false);
        return;
    }
    ui->menuPositionRememberLocationGroup->setVisible(true);
    ui->menuPositionComboBox->setCurrentIndex(1);
    // findData gives -1 when the stored display is not in the list, for example code 3 with two
    // screens. Row 1, the first screen, is then shown, and nothing is stored in the menu.
    const int display = ui->menuPositionDisplayComboBox->findData(currentMenu->effectivePositionOnDisplay());
    ui->menuPositionDisplayComboBox->setCurrentIndex(display >= 0 ? display : 1);
    ui->menuPositionDisplayComboBox->setEnabled(true);
    // Comes before the button is checked, since it makes the group exclusive again after a refresh
    // that cleared it. The check is kept even when the shape disables the frame.
    setWindowPositionDisplayButtonsEnabled(!positionFixed, false);
    checkButtonWithProperty(ui->menuPositionDisplayLocationButtonGroup, "windowPosition", position,
                            "Error: menu has invalid position:");
    ui->menuPositionXLineEdit->setEnabled(!horizontalFixed);
    ui->menuPositionYLineEdit->setEnabled(!verticalFixed);
    // Dragging still makes sense while one axis is free; the button goes only when both are fixed.
    ui->menuPositionPositionButton->setEnabled(!(horizontalFixed && verticalFixed));
    refreshLastPositionSettings();
    refreshMenuPositionOffsetValues(horizontalFixed, verticalFixed);
}

// ---- Handlers ----

void QMenuEditorWindow::on_menuPositionComboBox_activated(int index)
{
    if (!currentMenu)
        return;
    // The stored position decides here. Going from the mouse or another menu to row 1 starts at
    // the centre of the display, whereas a menu already at some display location records no step.
    const int position = currentMenu->position();
    if (index == 2) {
        executeMenuSettingStep(tr("Edit Position"), {{"position", int(NWMenu::PositionRelativeToMenu)}});
    } else if (index == 1) {
        // A menu already on a display keeps its place.
        if (position == NWMenu::PositionAtMouse || position == NWMenu::PositionRelativeToMenu)
            executeMenuSettingStep(tr("Edit Position"), displayLocationChanges(NWMenu::PositionCenter));
    } else if (index == 0) {
        executeMenuSettingStep(tr("Edit Position"), {{"position", int(NWMenu::PositionAtMouse)}});
    }
    refreshMenuPositionSettings();
}

void QMenuEditorWindow::on_menuPositionDisplayComboBox_activated(int index)
{
    // A row without a display code, such as the separator, yields an invalid variant and changes
    // nothing.
    const QVariant display = ui->menuPositionDisplayComboBox->itemData(index, Qt::UserRole);
    if (display.isValid())
        executeMenuSettingStep(tr("Edit Menu Display"), {{"positionOnDisplay", display.toInt()}});
}

void QMenuEditorWindow::on_menuPositionDisplayLocationButtonGroup_buttonToggled(QAbstractButton *button,
                                                                                bool checked)
{
    // Switching buttons in an exclusive group toggles two of them, the old one off and the new one
    // on; only the second report counts.
    if (!checked || !currentMenu)
        return;
    bool isNumber = false;
    const int position = button->property("windowPosition").toInt(&isNumber);
    // Comparing with the stored position keeps a toggle that brings no change from becoming an
    // undo step.
    if (isNumber && position != currentMenu->position())
        executeMenuSettingStep(tr("Edit Position"), displayLocationChanges(position));
    refreshLastPositionSettings();
}

// Serves both anchor groups. The property name is used twice: to read the menu's present value
// through Qt's property system and to name the property that the step sets, so it must match a
// property of the menu.
void QMenuEditorWindow::editAnchor(QAbstractButton *button, bool checked, const char *property, const QString &label)
{
    if (!checked || !currentMenu)
        return;
    bool isNumber = false;
    const int anchor = button->property("anchor").toInt(&isNumber);
    if (isNumber && anchor != currentMenu->property(property).toInt())
        executeMenuSettingStep(label, {{property, anchor}});
}

void QMenuEditorWindow::on_menuPositionAnchorButtonGroup_buttonToggled(QAbstractButton *button, bool checked)
{
    editAnchor(button, checked, "positionAnchor", tr("Edit Menu Anchor"));
}

void QMenuEditorWindow::on_menuPositionTargetAnchorButtonGroup_buttonToggled(QAbstractButton *button, bool checked)
{
    editAnchor(button, checked, "positionTargetMenuAnchor", tr("Edit Target Menu Anchor"));
}

void QMenuEditorWindow::on_menuPositionTargetMenuComboBox_activated(const QString &menuName)
{
    executeMenuSettingStep(tr("Edit Target Menu"), {{"positionTargetMenu", menuName}});
}

void QMenuEditorWindow::on_menuPositionXLineEdit_editUpdated(const QString &oldText, const QString &newText)
{
    // Both texts go through offsetValue, so half-typed input gives usable numbers: typing "-12"
    // into an empty field passes through 0, -1 and -12.
    executeOpenEndedPropertyEdit(currentMenu, menuSettingsState, "positionOffsetX", offsetValue(newText),
                                 offsetValue(oldText), tr("Edit Menu X Offset"), ui->menuPositionXLineEdit);
}

void QMenuEditorWindow::on_menuPositionYLineEdit_editUpdated(const QString &oldText, const QString &newText)
{
    executeOpenEndedPropertyEdit(currentMenu, menuSettingsState, "positionOffsetY", offsetValue(newText),
                                 offsetValue(oldText), tr("Edit Menu Y Offset"), ui->menuPositionYLineEdit);
}

void QMenuEditorWindow::on_menuPositionXLineEdit_editingFinished()
{
    // Leaving the field ends the open-ended edit that typing began, so a later change does not
    // join it.
    closeOpenEndedAction();
}

void QMenuEditorWindow::on_menuPositionYLineEdit_editingFinished()
{
    closeOpenEndedAction();
}

void QMenuEditorWindow::on_menuPositionResizeProportionallyCheckBox_clicked(bool checked)
{
    executeMenuSettingStep(tr("Set Resize Menu Proportionally"), {{"positionResizeProportionally", checked}});
}

void QMenuEditorWindow::on_menuPositionRememberMenuLocationCheckBox_clicked(bool checked)
{
    executeMenuSettingStep(tr("Set Remember Last Position"), {{"rememberLastPosition", checked}});
    // The step changes whether the reset button applies, so its enabled state is worked out again.
    refreshLastPositionSettings();
}

// Not a step: the remembered place is the menu's own record of where the
// user left it.
void QMenuEditorWindow::on_menuPositionResetRememberedLocationButton_clicked()
{
    if (!currentMenu)
        return;
    currentMenu->clearLastPosition();
    refreshLastPositionSettings();
}

// ---- Visual positioning ----

void QMenuEditorWindow::on_menuPositionPositionButton_clicked(bool checked)
{
    // clicked comes from the user only. The setChecked calls in beginRepositioning and
    // endRepositioning do not emit it, so they do not lead back here.
    if (checked)
        beginRepositioning();
    else
        endRepositioning();
}

// Starts visual positioning: the editor is disabled except for the button, and the menu's window
// enters position mode. Dragging then arrives in menuRepositioned, and endRepositioning closes the
// session. A call during a running session is ignored, which protects the recorded start offset.
void QMenuEditorWindow::beginRepositioning()
{
    const NWProjectSharedPtr project = currentProject();
    if (!project || !currentMenu || repositioning)
        return;
    QMenuWindow *window = project->getMenuWindow(currentMenu->menuName());
    if (!window) {
        qWarning() << "Error: tried to position non-exist window" << currentMenu->menuName();
        // Nothing began: the button does not stay down.
        ui->menuPositionPositionButton->setChecked(false);
        return;
    }
    // The menu and window are recorded rather than read from currentMenu later, so the session can
    // be ended for the right menu even if another has become current.
    repositioning = true;
    repositionedMenuWindow = window;
    repositionedMenu = currentMenu;
    setEnabledForEntireWindowExceptOneWidget(ui->menuPositionPositionButton, false);
    // Must be taken before the window enters position mode, because dragging writes straight into
    // the menu and undo needs the offset from before.
    repositioningStartOffset = QPoint(currentMenu->getPositionOffsetX(), currentMenu->getPositionOffsetY());
    ui->menuPositionPositionButton->setChecked(true);
    // The target menu's window takes part too, if there is one; without it the menu can still be
    // dragged alone.
    if (currentMenu->position() == NWMenu::PositionRelativeToMenu) {
        positionTargetMenuWindow = project->getMenuWindow(currentMenu->positionTargetMenu());
        if (positionTargetMenuWindow)
            positionTargetMenuWindow->beginPositionMode(true);
    }
    window->beginPositionMode(false);
    // Qt does not merge duplicate connections, so each one made here has to be undone in
    // endRepositioning; otherwise a second session on the same window would run the handlers
    // twice.
    connect(window, &QMenuWindow::repositioned, this, &QMenuEditorWindow::menuRepositioned);
    connect(window, &QMenuWindow::willBecomeHidden, this, &QMenuEditorWindow::menuRepositioningEnded);
    connect(window, &QObject::destroyed, this, &QMenuEditorWindow::repositionedWindowDestroyed);
}

// Writes the dragged offset directly into the menu, with no undo step per movement;
// endRepositioning turns the whole drag into one step.
void QMenuEditorWindow::menuRepositioned(QPoint newOffset)
{
    auto *window = qobject_cast<QMenuWindow *>(sender());
    NWMenu *menu = window ? window->menu() : nullptr;
    if (!menu || menu != repositionedMenu)
        return;
    int position = 0;
    bool positionFixed = false;
    bool horizontalFixed = false;
    bool verticalFixed = false;
    // Asks for the window's own menu, not the current one. On a fixed axis the dragged value is
    // dropped: with an imposed position of 4 only x follows the mouse and the stored y stays.
    effectiveMenuPosition(menu, position, positionFixed, horizontalFixed, verticalFixed);
    if (!horizontalFixed)
        menu->setPositionOffsetX(newOffset.x());
    if (!verticalFixed)
        menu->setPositionOffsetY(newOffset.y());
    // The offset fields belong to the current menu, so they must not show another menu's drag.
    if (menu == currentMenu)
        refreshMenuPositionOffsetValues(horizontalFixed, verticalFixed);
}

// Hiding the window ends positioning just as releasing the button does, and the offset reached so
// far is kept.
void QMenuEditorWindow::menuRepositioningEnded()
{
    auto *window = qobject_cast<QMenuWindow *>(sender());
    if (!window)
        return;
    // endRepositioning disconnects this as well, but returns at once when no session is running;
    // done here, the window does not report again in that case either.
    disconnect(window, &QMenuWindow::willBecomeHidden, this, &QMenuEditorWindow::menuRepositioningEnded);
    endRepositioning();
}

// A widget tells of its end while it is half destroyed and still connected:
// it is forgotten at once, and positioning ends once it is gone. Only the
// positioned window is connected, and it is no menu window any more: it is
// not compared (that would cast it to one).
void QMenuEditorWindow::repositionedWindowDestroyed()
{
    repositionedMenuWindow.clear();
    // A zero timer fires from the event loop, after the window's destructor has finished. With the
    // editor as its context, the call is dropped if the editor goes first.
    QTimer::singleShot(0, this, &QMenuEditorWindow::endRepositioning);
}

// Ends what beginRepositioning began, whatever is left of it: the windows
// leave position mode, the editor is usable again, and the offset the menu
// has now (against the one it had) is one step, also when its window went.
void QMenuEditorWindow::endRepositioning()
{
    // The button, the hiding of the window and its destruction all lead here, and more than one
    // can happen for the same session. The flag lets the first do the work and turns the rest into
    // no-ops.
    if (!repositioning)
        return;
    // The flag and the members are reset before any window is called, so a nested call returns at
    // once. The refresh at the end also relies on it: while the flag is set, the position page
    // updates its offset fields and nothing else.
    repositioning = false;
    QPointer<QMenuWindow> window = repositionedMenuWindow;
    QPointer<QMenuWindow> target = positionTargetMenuWindow;
    repositionedMenuWindow = nullptr;
    positionTargetMenuWindow = nullptr;
    NWMenu *menu = repositionedMenu;
    repositionedMenu = nullptr;
    // The pointer is null when the window was destroyed; its connections went with it, and the
    // step below is still recorded.
    if (window) {
        disconnect(window, &QMenuWindow::repositioned, this, &QMenuEditorWindow::menuRepositioned);
        disconnect(window, &QMenuWindow::willBecomeHidden, this, &QMenuEditorWindow::menuRepositioningEnded);
        disconnect(window, &QObject::destroyed, this, &QMenuEditorWindow::repositionedWindowDestroyed);
        window->endPositionMode();
    }
    if (target)
        target->endPositionMode();
    // The step belongs to the menu's own project, which is the active one
    // unless that is changing.
    const NWProjectSharedPtr project = currentProject();
    // A menu that is no longer a child of the active project gets no step, as the step would land
    // in the history of a project it is not part of.
    if (menu && project && menu->parent() == project.data()) {
        // The menu already has the new offset, so running the step just sets it again; its use is
        // the undo. A drag from (10, 20) to (35, 20) stores (35, 20) for redo and (10, 20) for
        // undo.
        actionManager()->executeAction(new MethodAction(menu, "setPositionOffset", menu->getPositionOffsetX(),
                                                        menu->getPositionOffsetY(), "setPositionOffset",
                                                        repositioningStartOffset.x(),
                                                        repositioningStartOffset.y()),
                                       tr("Edit Menu Offset"), getUIStateRetriever(menuSettingsState));
    }
    // Needed when the session ended by way of the window rather than the button, which would
    // otherwise stay down.
    ui->menuPositionPositionButton->setChecked(false);
    setEnabledForEntireWindowExceptOneWidget(ui->menuPositionPositionButton, true);
    // Re-enabling reached controls whose own state says otherwise.
    refreshSettings();
}
