// The Behaviour page of the menu editor (when the current menu closes by
// itself, the menu that must be open for it to open, its desktop icon and
// the icon's settings dialog) and the Info page's description.

#include "qmenueditorwindow.h"

#include "editoractionmanager.h"
#include "editoractionmanagercollection.h"
#include "nwmenu.h"
#include "nwproject.h"
#include "propertyaction.h"
#include "qmenueditorwindowform.h"
#include "qmenuwindowimpl.h"
#include "qtadjustedcombobox.h"
#include "qtcustomundoplaintextedit.h"
#include "qtdesktopiconeditdialog.h"
#include "qtmenuwindowdesktopicon.h"
#include "updatepauser.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDebug>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {

// This mask goes to getUiState, to the retriever of the icon step and to the description edits, so
// those steps on these two pages carry the same pair of UI states.
constexpr int menuSettingsState = QMenuEditorWindow::CurrentMenuState | QMenuEditorWindow::SettingsPageState;

// The project's menus other than `except`, without regard to case.
QStringList otherMenuNames(const NWProject *project, const QString &except)
{
    QStringList names = project->menuNames();
    // Case is ignored for the order alone. The removal after it compares exactly, so with menus
    // "Main" and "main", excluding "Main" still leaves "main" listed. An empty `except`, passed
    // when there is no current menu, takes no named menu out.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    names.removeAll(except);
    return names;
}

// The desktop-icon settings that the dialog may change live, in the order in
// which they are put back.
const char *const desktopIconRestoreOrder[] = {
    "desktopIconColor",          "desktopIconLabel",
    "desktopIconSize",           "desktopIconShowBehavior",
    "desktopIconPosition",       "desktopIconDisplay",
    "desktopIconPositionOffsetX", "desktopIconPositionOffsetY",
    "desktopIconShowWithApp",    "desktopIconShowWithAppIdentifier",
    "desktopIconIconPath",       "desktopIconEmbeddedIcon",
    "desktopIconRunMacroBeforeShowingMenu", "desktopIconMacroPath",
    "desktopIconRememberLastPosition",
};

// The last position is read and written through a raw getter and setter that handle three values
// together, so it is kept apart from the property table above. editDesktopIconSettings takes one
// copy before the dialog and one after it.
struct RawLastPosition
{
    QPointF point;
    bool exists = false;
    int display = 0;

    static RawLastPosition of(const NWMenu *menu)
    {
        RawLastPosition raw;
        menu->getDesktopIconLastPositionRawValues(raw.point, raw.exists, raw.display);
        return raw;
    }
};

} // namespace

// ---- Behaviour ----

void QMenuEditorWindow::populateMenuBehaviorOtherMenuComboBox()
{
    QComboBox *box = ui->menuBehaviorOtherMenuComboBox;
    // Clearing and refilling moves the current index; the blocker keeps listeners from taking that
    // for a change until the method returns.
    const QSignalBlocker blocker(box);
    box->clear();
    const NWProjectSharedPtr project = currentProject();
    if (!project) {
        box->addItem(tr("There is no open project"));
        return;
    }
    const QStringList names = otherMenuNames(project.data(), currentMenu ? currentMenu->menuName() : QString());
    if (names.isEmpty()) {
        box->addItem(tr("No other menus have been created"));
        // The disabled state is also an answer to refreshMenuBehavior, which reads it back to tell
        // this one-line message from a real list of menus.
        box->setEnabled(false);
        return;
    }
    box->setEnabled(true);
    box->addItems(names);
    if (currentMenu) {
        // The stored name may be empty or belong to a menu no longer in the list. The index is
        // then -1 and the box stays on the first entry, which addItems selected; the menu itself
        // is not changed by that.
        const int index = names.indexOf(currentMenu->invokesWhenMenuVisibleName());
        if (index >= 0)
            box->setCurrentIndex(index);
    }
}

void QMenuEditorWindow::refreshMenuBehavior()
{
    UpdatePauser pauser(this);
    if (currentMenu) {
        // Two flags make three choices. hideOnActionPerformed wins whatever the other flag says;
        // otherwise submenuShownSeparately decides: (false, true) means remain visible, (false,
        // false) means hide after a submenu button. The radio button handlers write these same
        // pairs through executeCheckedBehavior, so a change to the mapping has to be made in both
        // places.
        QRadioButton *checked = ui->menuBehaviorRemainVisibleAfterClickingButtonRadioButton;
        if (currentMenu->hideOnActionPerformed())
            checked = ui->menuBehaviorHideAfterClickingButtonRadioButton;
        else if (!currentMenu->submenuShownSeparately())
            checked = ui->menuBehaviorHideAfterClickingSubmenuButtonRadioButton;
        checked->setChecked(true);
    } else {
        uncheckAll(ui->menuBehaviorAfterButtonClickButtonGroup);
    }
    // setChecked does not emit clicked, and the handlers on this page listen to clicked, so
    // showing a menu's values records no undo step.
    ui->menuBehaviorHideOnTouchOutsideCheckBox->setChecked(currentMenu && currentMenu->hideOnTouchOutsideMenu());
    populateMenuBehaviorOtherMenuComboBox();
    // A list without other menus stays disabled either way.
    const bool othersListed = ui->menuBehaviorOtherMenuComboBox->isEnabled();
    const bool partner = currentMenu && currentMenu->invokesWhenMenuVisible();
    ui->menuBehaviorInvokeWhenMenuVisibleCheckBox->setChecked(partner);
    // This has to come after the list was filled, since filling it enables the box whenever there
    // are other menus. With the check box set but no other menus this gives true && false, and the
    // message stays disabled.
    ui->menuBehaviorOtherMenuComboBox->setEnabled(partner && othersListed);
    const bool desktopIcon = currentMenu && currentMenu->closesToDesktopIcon();
    ui->menuBehaviorClosesToDesktopIconCheckBox->setChecked(desktopIcon);
    ui->menuBehaviorClosesToDesktopIconCustomizeButton->setEnabled(desktopIcon);
}

void QMenuEditorWindow::on_menuBehaviorHideOnTouchOutsideCheckBox_clicked(bool checked)
{
    executeMenuSettingStep(tr("Edit Menu Behavior"), {{"hideOnTouchOutsideMenu", checked}});
}

// Recorded on every click, also of the choice already made.
void QMenuEditorWindow::executeCheckedBehavior(bool hideOnActionPerformed, bool submenuShownSeparately)
{
    // A choice is defined by the pair, so both flags go into one call. Going from hide (true,
    // false) to remain visible by writing hideOnActionPerformed alone would give (false, false),
    // which reads as the submenu choice.
    executeMenuSettingStep(tr("Edit Menu Behavior"), {{"hideOnActionPerformed", hideOnActionPerformed},
                                                      {"submenuShownSeparately", submenuShownSeparately}});
}

void QMenuEditorWindow::on_menuBehaviorRemainVisibleAfterClickingButtonRadioButton_clicked()
{
    executeCheckedBehavior(false, true);
}

void QMenuEditorWindow::on_menuBehaviorHideAfterClickingButtonRadioButton_clicked()
{
    executeCheckedBehavior(true, false);
}

void QMenuEditorWindow::on_menuBehaviorHideAfterClickingSubmenuButtonRadioButton_clicked()
{
    executeCheckedBehavior(false, false);
}

// Checking the box names the first other menu as the partner when none is
// stored yet; clearing it keeps the name.
void QMenuEditorWindow::on_menuBehaviorInvokeWhenMenuVisibleCheckBox_clicked(bool checked)
{
    const NWProjectSharedPtr project = currentProject();
    // Both are dereferenced below: the project for its menu names, the menu for its own name and
    // its stored partner.
    if (!currentMenu || !project)
        return;
    PropertyChanges changes = {{"invokesWhenMenuVisible", checked}};
    const QStringList names = otherMenuNames(project.data(), currentMenu->menuName());
    if (checked && currentMenu->invokesWhenMenuVisibleName().isEmpty() && !names.isEmpty())
        changes.append({"invokesWhenMenuVisibleName", names.first()});
    executeMenuSettingStep(tr("Edit Invokes When Menu Is Visible"), changes);
    // The name list has to be enabled or disabled along with the check box, and a partner filled
    // in just now has to be selected in it, so the whole page is read again.
    refreshMenuBehavior();
}

void QMenuEditorWindow::on_menuBehaviorOtherMenuComboBox_activated(const QString &text)
{
    // activated is emitted when the user picks an entry, not when code fills the box or moves its
    // index, so populating the list does not come back here.
    executeMenuSettingStep(tr("Edit Invokes When Visible Menu"), {{"invokesWhenMenuVisibleName", text}});
}

void QMenuEditorWindow::on_menuBehaviorClosesToDesktopIconCheckBox_clicked(bool checked)
{
    if (!currentMenu)
        return;
    executeMenuSettingStep(tr("Edit Menu Close Behaviour"), {{"closesToDesktopIcon", checked}});
    // The customize button is the one other control that depends on this flag, so it is set
    // directly instead of refreshing the page.
    ui->menuBehaviorClosesToDesktopIconCustomizeButton->setEnabled(checked);
}

void QMenuEditorWindow::on_menuBehaviorClosesToDesktopIconCustomizeButton_clicked()
{
    if (!currentMenu || !currentProject())
        return;
    // No hold on the project while the dialog shows: a project closed
    // meanwhile goes, and its menu with it.
    QMenuWindow *window = currentProject()->getMenuWindow(currentMenu->menuName());
    if (!window) {
        qWarning() << "Error: current menu has no corresponding menu window:" << currentMenu->menuName();
        return;
    }
    // The icon is reached through the window that draws the menu. If either cast fails, icon is
    // null and the method ends with a warning. It is held in a QPointer because the dialog runs
    // its own event loop, in which the icon can be destroyed.
    auto *drawn = qobject_cast<QMenuWindowImpl *>(window);
    QPointer<QtMenuWindowDesktopIcon> icon =
        drawn ? qobject_cast<QtMenuWindowDesktopIcon *>(drawn->desktopIconObject()) : nullptr;
    if (!icon) {
        qWarning() << "Error: current menu window has no desktop icon";
        return;
    }
    // Preview mode spans the whole run of the dialog, including its early returns, which is why it
    // is switched here and not inside editDesktopIconSettings. The icon is tested again before
    // switching back, as it may be gone by then.
    icon->setPreviewMode(true);
    editDesktopIconSettings(icon);
    if (icon)
        icon->setPreviewMode(false);
}

// The dialog changes the menu live, so that the icon in preview follows.
// Afterwards the menu is put back exactly as it was, and what was accepted
// is applied again as one step of the menu's project, also when another
// project became active while the dialog showed; nothing when the menu went.
void QMenuEditorWindow::editDesktopIconSettings(QtMenuWindowDesktopIcon *icon)
{
    // Neither handle keeps its object alive. While the dialog shows, the menu can be deleted and
    // the project closed, so both are checked again once exec returns.
    const QPointer<NWMenu> menu = currentMenu;
    const NWProjectWeakPtr project = currentProject();
    if (!menu)
        return;
    // Taken before the dialog opens, because the undo block is built after it closes, when another
    // menu or page may be showing.
    const UIState shownState = getUiState(menuSettingsState);
    // Filled in the order of the table, so that saved.at(i) belongs to desktopIconRestoreOrder[i]
    // when the values are put back.
    QList<QVariant> saved;
    for (const char *property : desktopIconRestoreOrder)
        saved.append(menu->property(property));
    const RawLastPosition savedLast = RawLastPosition::of(menu);

    // The dialog is a child of this window and is deleted with it if the window goes while exec
    // runs. The QPointer then turns null, and nothing of the dialog or the window is touched
    // afterwards.
    const QPointer<QtDesktopIconEditDialog> dialog = new QtDesktopIconEditDialog(menu, icon, this);
    dialog->setWindowModality(Qt::WindowModal);
    const int result = dialog->exec();
    if (!dialog)
        return;
    // Deletion waits for the event loop, so the dialog can still be asked for the chosen values
    // further down.
    dialog->deleteLater();
    const NWProjectSharedPtr owner = openProjectOf(project);
    if (!menu || !owner)
        return;

    // Putting the old values back comes before the comparison below. Otherwise a setting already
    // changed live would equal the chosen one, be skipped, and leave a change that no undo step
    // covers.
    for (int i = 0; i < saved.size(); ++i)
        menu->setProperty(desktopIconRestoreOrder[i], saved.at(i));
    // The last position is not asked of the dialog: what the menu holds now counts as chosen. It
    // must be read here, before the next line overwrites it with the saved one.
    const RawLastPosition after = RawLastPosition::of(menu);
    menu->setDesktopIconLastPositionRawValues(savedLast.point, savedLast.exists, savedLast.display);
    // A cancelled dialog ends here, with the menu already restored and nothing recorded.
    if (result != QDialog::Accepted)
        return;

    const struct
    {
        const char *property;
        QVariant chosen;
    } chosen[] = {
        {"desktopIconColor", dialog->selectedColor()},
        {"desktopIconSize", dialog->selectedSize()},
        {"desktopIconLabel", dialog->selectedLabel()},
        {"desktopIconIconPath", dialog->selectedIconPath()},
        {"desktopIconShowBehavior", dialog->selectedShowBehavior()},
        {"desktopIconPosition", dialog->selectedPosition()},
        {"desktopIconDisplay", dialog->selectedDisplay()},
        {"desktopIconPositionOffsetX", dialog->selectedOffsetX()},
        {"desktopIconPositionOffsetY", dialog->selectedOffsetY()},
        {"desktopIconShowWithApp", dialog->selectedApplication()},
        {"desktopIconShowWithAppIdentifier", dialog->selectedApplicationIdentifier()},
        {"desktopIconRunMacroBeforeShowingMenu", dialog->selectedRunMacroBeforeShowingMenu()},
        {"desktopIconMacroPath", dialog->selectedMacroPath()},
        {"desktopIconRememberLastPosition", dialog->selectedRememberPosition()},
        {"desktopIconLastPosition", after.point},
        {"desktopIconLastPositionDisplay", after.display},
        {"desktopIconLastPositionExists", after.exists},
    };
    QList<PropertyAction *> actions;
    for (const auto &setting : chosen) {
        // Settings that did not change make no action. Changing just the size gives one action,
        // changing just the image path gives two, and accepting the dialog untouched gives an
        // empty list.
        if (menu->property(setting.property) == setting.chosen)
            continue;
        actions.append(new PropertyAction(menu, setting.property, setting.chosen));
        // A chosen image replaces an embedded one.
        if (qstrcmp(setting.property, "desktopIconIconPath") == 0)
            actions.append(new PropertyAction(menu, "desktopIconEmbeddedIcon", QPixmap()));
    }
    // Leaving before the block is begun keeps an empty step out of the undo history.
    if (actions.isEmpty())
        return;
    EditorActionManager *manager = actionManagers->managerForProject(owner.data());
    manager->beginUndoBlock(tr("Edit Menu Always-On-Top Icon"),
                            getUIStateRetrieverForProject(owner, menuSettingsState, shownState));
    for (PropertyAction *action : actions)
        manager->addActionToUndoBlock(action);
    manager->endUndoBlockAndExecute();
}

// ---- Info ----

void QMenuEditorWindow::on_menuInfoTextEdit_editUpdated(const QString &oldText, const QString &newText)
{
    // Works together with the handler below: updates go into an open-ended edit with the old and
    // the new text, and the end of editing closes it.
    executeOpenEndedPropertyEdit(currentMenu, menuSettingsState, "info", newText, oldText, tr("Edit Menu Info"),
                                 ui->menuInfoTextEdit);
}

void QMenuEditorWindow::on_menuInfoTextEdit_editingFinished()
{
    closeOpenEndedAction();
}
