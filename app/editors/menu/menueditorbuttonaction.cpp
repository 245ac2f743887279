// The button side of the menu editor: the button selector, the refresh of
// the whole side, the Macro box (what each click of the button does) and the
// button's description.

#include "qmenueditorwindow.h"

#include "applicationmanager.h"
#include "editoractionmanager.h"
#include "nwabstractlibraryitem.h"
#include "nwmacroaction.h"
#include "nwmenu.h"
#include "nwmenuitem.h"
#include "nwmenuitemaction.h"
#include "nwproject.h"
#include "propertyaction.h"
#include "qmenueditorwindowform.h"
#include "qmenuinteractivewidget.h"
#include "qobservablecombobox.h"
#include "qtadjustedcombobox.h"
#include "qtadjustedcustomundolineedit.h"
#include "qtadjustedpushbutton.h"
#include "qtcustomundoplaintextedit.h"
#include "qtelidedbutton.h"
#include "qtmacrogroupbox.h"
#include "uiconstants.h"
#include "updatepauser.h"

#include <QAction>
#include <QCheckBox>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QSignalBlocker>

namespace {

// The action being edited is found from the menu, the button and the kind of click, so steps on it
// carry ClickKindState as well; the button's description needs just the first two.
constexpr int buttonState = QMenuEditorWindow::CurrentMenuState | QMenuEditorWindow::SelectedButtonState;
constexpr int clickActionState = buttonState | QMenuEditorWindow::ClickKindState;

// CloseCurrentMenu is left out because it needs no name: its handler stores the type alone, and
// the refresh hides the name labels for it.
bool actsOnNamedMenu(int type)
{
    return type == NWMenuItemAction::OpenMenu || type == NWMenuItemAction::CloseMenu
        || type == NWMenuItemAction::ToggleMenu || type == NWMenuItemAction::CloseCurrentAndOpenMenu;
}

} // namespace

NWMenuItem *QMenuEditorWindow::currentMenuItem() const
{
    // The selection lives in the preview widget, not in the button selector, which merely follows
    // it. An index of -1, or one past the end after the grid shrank, gives null, so callers have
    // to test the result.
    if (!currentMenu)
        return nullptr;
    const int index = ui->menuPreviewWidget->selectedButtonIndex();
    const NWMenuItemVector items = currentMenu->menuItems();
    return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}

NWMenuItemAction *QMenuEditorWindow::currentMenuItemAction() const
{
    const NWMenuItem *item = currentMenuItem();
    if (!item)
        return nullptr;
    // The position in the click box is used directly as the position in allMenuItemActions, so the
    // entries of the box must keep the order of that list. With nothing selected the index is -1
    // and the result is null.
    const int index = ui->buttonActionClickComboBox->currentIndex();
    const QList<NWMenuItemAction *> actions = item->allMenuItemActions();
    return index >= 0 && index < actions.size() ? actions.at(index) : nullptr;
}

// ---- Refreshing ----

void QMenuEditorWindow::refreshButtonSettings()
{
    UpdatePauser pauser(this);
    const NWMenuItem *item = currentMenuItem();
    const bool enabled = item && item->isEnabled();
    const bool canEdit = currentProject() && !readOnlyProject();
    // This box depends on there being a button, not on the button being enabled; otherwise a
    // disabled button could not be enabled again from here.
    ui->buttonAppearanceEnabledCheckBox->setEnabled(item && canEdit);
    ui->buttonAppearanceEnabledCheckBox->setChecked(enabled);
    // In a read-only project the Macro box stays enabled for an enabled button, so that its clicks
    // can still be looked through. The controls in it that change the action are disabled one by
    // one below.
    ui->buttonSettingsMacroGroupBox->setEnabled(enabled);
    ui->buttonSettingsInfoGroupBox->setEnabled(enabled && canEdit);
    ui->buttonActionMacroActionMenuButton->setEnabled(canEdit);
    ui->buttonActionRepeatsWhilePressedCheckBox->setEnabled(canEdit);
    refreshButtonComboBox();
    refreshButtonAppearance(readOnlyProject(), canEdit);
    refreshEditMenu();
    ui->buttonNumberButton->setEnabled(item);
    ui->buttonInfoTextEdit->setEnabled(item);
    ui->buttonOptionsMenuButton->setEnabled(item && canEdit);
    refreshButtonAction();
    if (item)
        ui->buttonInfoTextEdit->programaticallySetText(item->info());
}

// noAction selects the look rather than the meaning: refreshButtonAction also passes true for a
// macro that cannot be found. Either branch replaces the whole style sheet, so the italics of an
// earlier state do not linger.
void QMenuEditorWindow::setMacroPickerText(const QString &text, bool noAction)
{
    QPushButton *picker = ui->buttonActionMacroActionMenuButton;
    picker->setText(text);
    if (!noAction) {
        picker->setStyleSheet(QStringLiteral("QPushButton { font-style: normal; color: black; text-align: left; }"));
        return;
    }
    const QColor color = UIConstants::noActionColor;
    picker->setStyleSheet(QStringLiteral("QPushButton { color: rgb(%1, %2, %3); font-style: italic; "
                                         "text-align: left; }")
                              .arg(color.red())
                              .arg(color.green())
                              .arg(color.blue()));
}

void QMenuEditorWindow::styleClickComboBoxEntries(const NWMenuItem *item)
{
    QComboBox *box = ui->buttonActionClickComboBox;
    const QList<NWMenuItemAction *> actions = item->allMenuItemActions();
    // Bounded by both counts, since the box and the button's list of actions are filled
    // separately. A null action is shown like one that does nothing.
    for (int index = 0; index < actions.size() && index < box->count(); ++index) {
        const bool noAction = !actions.at(index) || actions.at(index)->isNoAction();
        // The entry's own font is read, changed and stored back, so that its other attributes
        // survive.
        QFont font = box->itemData(index, Qt::FontRole).value<QFont>();
        font.setItalic(noAction);
        box->setItemData(index, font, Qt::FontRole);
        // Black is written explicitly so that an entry that has just been given an action loses
        // the colour it had without one.
        box->setItemData(index, noAction ? UIConstants::noActionColor : QColor(Qt::black), Qt::ForegroundRole);
    }
}

void QMenuEditorWindow::refreshButtonAction()
{
    UpdatePauser pauser(this);
    const NWMenuItemAction *action = currentMenuItemAction();
    // Stays null unless the type is RunMacro and the stored path leads to a macro. The rest of the
    // method tells a working macro from a lost one by this pointer, and without an action the
    // defaults here lead to "No Action".
    NWMacroAction *macro = nullptr;
    int type = NWMenuItemAction::NoAction;
    bool noAction = true;
    if (action) {
        type = action->type();
        if (type == NWMenuItemAction::RunMacro)
            macro = action->actionAtPath();
        else if (type == 0)
            qWarning() << "Error: Trying to display information for invalid button action!";
        noAction = action->isNoAction();
    }
    // The repeat box, the button that opens the editor and the path and description parts describe
    // a macro that exists, so they are hidden for menu actions, for no action and for a macro that
    // was not found.
    const bool found = macro;
    for (QWidget *widget : {static_cast<QWidget *>(ui->buttonActionRepeatsWhilePressedCheckBox),
                            static_cast<QWidget *>(ui->buttonActionOpenEditorButton),
                            static_cast<QWidget *>(ui->buttonActionMacroActionInfo1Label),
                            static_cast<QWidget *>(ui->buttonActionMacroActionInfo2Label),
                            static_cast<QWidget *>(ui->buttonActionPathLabelFrame),
                            static_cast<QWidget *>(ui->buttonActionDescriptionLabelFrame)})
        widget->setVisible(found);
    ui->buttonActionOpenEditorButton->setEnabled(found);
    ui->buttonActionOpenMenuLabel->setVisible(actsOnNamedMenu(type));
    ui->buttonActionOpenMenuNameLabel->setVisible(actsOnNamedMenu(type));

    // The first branch needs something that can be described: a macro that was found, or an action
    // of another type. A RunMacro action whose path leads nowhere falls to the other branch and is
    // reported there by name.
    if ((found || type != NWMenuItemAction::RunMacro) && !noAction) {
        // Indexed by type minus OpenMenu, so the texts must stand in the order of the enum from
        // OpenMenu to CloseCurrentAndOpenMenu: OpenMenu itself takes entry 0. The doubled
        // ampersand shows as a single one on a button.
        static const char *const menuActionTexts[] = {"Open Menu", "Close Current Menu", "Close Menu",
                                                      "Toggle Menu", "Close Current Menu && Open Menu"};
        if (type == NWMenuItemAction::RunMacro) {
            const QSignalBlocker blocker(ui->buttonActionRepeatsWhilePressedCheckBox);
            ui->buttonActionRepeatsWhilePressedCheckBox->setChecked(action->repeats());
            setMacroPickerText(macro->name(), false);
            ui->buttonActionOpenEditorButton->setEnabled(true);
            ui->buttonActionPathLabel->setText(macro->displayPath().join(QStringLiteral(" / ")));
            const bool described = !macro->info().isEmpty();
            ui->buttonActionDescriptionLabel->setText(described ? macro->info() : tr("Macro has no description"));
            ui->buttonActionDescriptionLabel->setStyleSheet(described ? QStringLiteral("QLabel { font-style: normal; }")
                                                                      : QStringLiteral("QLabel { font-style: italic; }"));
        } else if (type >= NWMenuItemAction::OpenMenu && type <= NWMenuItemAction::CloseCurrentAndOpenMenu) {
            setMacroPickerText(tr(menuActionTexts[type - NWMenuItemAction::OpenMenu]), false);
            if (actsOnNamedMenu(type))
                ui->buttonActionOpenMenuNameLabel->setText(action->menuName());
        }
    } else {
        // A path such as {"Group", "Copy"} gives "Macro not found: Copy". The tests come first
        // because the action may be null here and last() must not be called on an empty list.
        const QString name = action && !action->macroPath().isEmpty() ? action->macroPath().last() : QString();
        setMacroPickerText(noAction ? tr("No Action") : tr("Macro not found: %1").arg(name), true);
    }

    if (const NWMenuItem *item = currentMenuItem()) {
        styleClickComboBoxEntries(item);
        if (ui->buttonActionClickComboBox->currentIndex() == -1)
            ui->buttonActionClickComboBox->setCurrentIndex(0);
    } else {
        // Without a button the code above has just written "No Action" into the picker; that text
        // is blanked here, and the click box is left with no choice, so currentMenuItemAction
        // keeps returning null.
        ui->buttonActionClickComboBox->setCurrentIndex(-1);
        ui->buttonActionMacroActionMenuButton->setText(QString());
    }
}

// ---- The button selector ----

QString QMenuEditorWindow::buttonComboBoxItemText(int buttonIndex) const
{
    // The test is for a selected button, not for the one at buttonIndex: with none selected the
    // text is empty whatever index is passed.
    if (!currentMenu || !currentMenuItem())
        return QString();
    const NWMenuItemVector items = currentMenu->menuItems();
    const NWMenuItem *item = buttonIndex >= 0 && buttonIndex < items.size() ? items.at(buttonIndex) : nullptr;
    // As the preview shows the button: a button without a label of its own
    // shows what its left click does.
    const QString label = item ? item->labelText() : QString();
    // Index 0 with the label "Copy" gives "1: Copy", and without a label "1: <Unlabeled>". The
    // number goes in first, so a "%1" within a label is not taken for a place marker.
    return tr("%1: %2").arg(buttonIndex + 1).arg(label.isEmpty() ? tr("<Unlabeled>") : label);
}

void QMenuEditorWindow::refreshButtonComboBox()
{
    QComboBox *box = ui->buttonComboBox;
    const QSignalBlocker blocker(box);
    if (!currentMenuItem()) {
        box->clear();
        box->setEnabled(false);
        // The remembered texts are cleared along with the box, so the two keep matching until the
        // next fill.
        buttonComboBoxTexts.clear();
        return;
    }
    box->setEnabled(true);
    QStringList texts;
    const int count = currentMenu->buttonCount();
    texts.reserve(count);
    for (int index = 0; index < count; ++index)
        texts.append(buttonComboBoxItemText(index));
    // A large grid has thousands of entries: they are refilled only when a
    // text changed, in one go.
    if (texts != buttonComboBoxTexts || box->count() != texts.size()) {
        box->clear();
        box->addItems(texts);
        buttonComboBoxTexts = texts;
    }
    // Done even when the texts were kept, because the selection can move without a text changing.
    // The blocker above still holds, so listeners do not see this as a change.
    box->setCurrentIndex(ui->menuPreviewWidget->selectedButtonIndex());
}

void QMenuEditorWindow::refreshButtonComboBoxCurrentItem()
{
    QComboBox *box = ui->buttonComboBox;
    if (!currentMenu) {
        box->clear();
        buttonComboBoxTexts.clear();
        return;
    }
    const int index = box->currentIndex();
    if (index < 0)
        return;
    const QString text = buttonComboBoxItemText(index);
    // The remembered text has to change with the entry. Say the list was filled with "1: A", the
    // entry is then set to "1: B", and the label goes back to A: with the old text still
    // remembered, refreshButtonComboBox would find no difference and leave "1: B" on show.
    box->setItemText(index, text);
    if (index < buttonComboBoxTexts.size())
        buttonComboBoxTexts[index] = text;
}

void QMenuEditorWindow::on_buttonComboBox_activated(int index)
{
    setSelectedButtonAndFocusLabel(index);
}

// ---- What the clicks do ----

void QMenuEditorWindow::executeClickActionStep(const QString &label, const PropertyChanges &changes)
{
    // The target is looked up at the moment of the step, from the selected button and the chosen
    // kind of click.
    executePropertyStep(currentMenuItemAction(), clickActionState, label, changes);
}

void QMenuEditorWindow::setButtonActionToMacro(NWMacroAction *macro, NWMenuItemAction *action)
{
    // Callers pass the result of a lookup without testing it, so a missing action is dealt with
    // here, before an undo block is begun.
    if (!action)
        return;
    // A null macro clears the click: the type becomes NoAction and the path empty. A macro is
    // stored by its path, not by pointer, which is why refreshButtonAction looks it up again and
    // may find nothing.
    const QStringList path = macro ? macro->fullPath() : QStringList();
    const int type = macro ? NWMenuItemAction::RunMacro : NWMenuItemAction::NoAction;
    EditorActionManager *manager = actionManager();
    // Type and path form one block, so undo takes both back together and does not leave RunMacro
    // paired with the path of another state.
    manager->beginUndoBlock(tr("Edit Button Macro"), getUIStateRetriever(clickActionState));
    manager->addActionToUndoBlock(new PropertyAction(action, "type", type));
    manager->addActionToUndoBlock(new PropertyAction(action, "macroPath", path));
    manager->endUndoBlockAndExecute();
    refreshButtonSettings();
    refreshMenuPreviewAndWindow();
}

void QMenuEditorWindow::on_buttonActionClickComboBox_activated(int)
{
    // Choosing another kind of click changes no data. The index is not needed as an argument,
    // since currentMenuItemAction reads it from the box.
    refreshButtonAction();
}

void QMenuEditorWindow::on_buttonActionRepeatsWhilePressedCheckBox_clicked(bool checked)
{
    executeClickActionStep(tr("Edit Button Repeats Action"), {{"repeats", checked}});
}

void QMenuEditorWindow::onButtonActionCloseCurrentMenuPicked()
{
    if (!currentMenuItemAction())
        return;
    // The type alone is changed; a menu name or macro path stored earlier stays in the action.
    executeClickActionStep(tr("Edit Button Action"), {{"type", int(NWMenuItemAction::CloseCurrentMenu)}});
    refreshButtonSettings();
    refreshMenuPreviewAndWindow();
}

void QMenuEditorWindow::onButtonActionMenuPicked()
{
    auto *entry = qobject_cast<QAction *>(sender());
    if (!entry || !entry->parent() || !currentMenuItemAction())
        return;
    // The picked entry's text is the name of the menu to act on, while the kind of action is a
    // property of the entry's parent. Code that builds these entries has to set "type" on the
    // parent, or toInt gives 0.
    const int type = entry->parent()->property("type").toInt();
    executeClickActionStep(tr("Edit Button Action"), {{"type", type}, {"menuName", entry->text()}});
    refreshButtonSettings();
    refreshMenuPreviewAndWindow();
}

void QMenuEditorWindow::onButtonActionMacroActionPicked()
{
    UpdatePauser pauser(this, true);
    auto *entry = qobject_cast<QAction *>(sender());
    NWMenuItemAction *action = currentMenuItemAction();
    if (!entry || !action)
        return;
    // An entry without a library item, or with one that is not a macro, yields null here, and
    // setButtonActionToMacro then sets the click to no action.
    auto *item = entry->property("libraryItem").value<NWAbstractLibraryItem *>();
    setButtonActionToMacro(qobject_cast<NWMacroAction *>(item), action);
}

// A drop whose macro left the library while it was dragged changes nothing.
void QMenuEditorWindow::on_buttonSettingsMacroGroupBox_macroDropped(NWMacroAction *macro)
{
    if (!macro || readOnlyProject())
        return;
    // The drop goes to the kind of click now chosen in the box. With no button selected the action
    // is null and nothing happens.
    setButtonActionToMacro(macro, currentMenuItemAction());
}

void QMenuEditorWindow::on_menuPreviewWidget_macroDropped(NWMacroAction *macro, int buttonIndex)
{
    if (!macro || !currentMenu || readOnlyProject())
        return;
    const NWMenuItemVector items = currentMenu->menuItems();
    // The index comes from the place of the drop rather than from the selection, so it is checked
    // against the current items, and the item itself for null.
    if (buttonIndex < 0 || buttonIndex >= items.size() || !items.at(buttonIndex))
        return;
    // A drop on the preview sets the left click of the button it landed on, whichever button is
    // selected and whichever kind of click the box shows.
    setButtonActionToMacro(macro, items.at(buttonIndex)->leftClickMacroAction());
}

void QMenuEditorWindow::on_buttonActionOpenEditorButton_clicked()
{
    // The editor is handed the stored path and the project, not a macro pointer, so the lookup is
    // left to it.
    if (const NWMenuItemAction *action = currentMenuItemAction())
        ApplicationManager::get()->selectMacroActionInMacroEditorWindow(action->macroPath(), currentProject());
}

// ---- The button's description ----

void QMenuEditorWindow::on_buttonInfoTextEdit_editUpdated(const QString &oldText, const QString &currentText)
{
    // The button is looked up again for each update. Updates go into an open-ended edit that the
    // handler below closes when editing ends.
    executeOpenEndedPropertyEdit(currentMenuItem(), buttonState, "info", currentText, oldText,
                                 tr("Edit Button Info"), ui->buttonInfoTextEdit);
}

void QMenuEditorWindow::on_buttonInfoTextEdit_editingFinished()
{
    closeOpenEndedAction();
}
