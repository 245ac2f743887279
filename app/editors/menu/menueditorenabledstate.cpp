// Which controls of the menu editor the user can use: a project must be
// open, have menus for the menu settings, a button must be selected for the
// button settings, and the read-only (built-in) project cannot change.

#include "qmenueditorwindow.h"

#include "nwmenu.h"
#include "nwmenuitem.h"
#include "nwproject.h"
#include "qcolorbutton.h"
#include "qmenueditorwindowform.h"
#include "qmenuinteractivewidget.h"
#include "qmenuwindow.h"
#include "qtadjustedcombobox.h"
#include "qtadjustedcustomundodoublespinbox.h"
#include "qtadjustedcustomundolineedit.h"
#include "qtadjustedcustomundospinbox.h"
#include "qtadjustedpushbutton.h"
#include "qtcustomundoplaintextedit.h"
#include "updatepauser.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

// Repaints after a change to the look of a button or menu. Both the preview in the editor and the
// menu's own window draw the current menu, so one without the other would show an outdated state.
void QMenuEditorWindow::refreshMenuPreviewAndWindow()
{
    UpdatePauser pauser(this);
    ui->menuPreviewWidget->update();
    const NWProjectSharedPtr project = currentProject();
    if (!currentMenu || !project)
        return;
    // The window is looked up by the menu's name, and there may be none, in which case only the
    // preview is repainted.
    if (QMenuWindow *window = project->getMenuWindow(currentMenu->menuName()))
        window->update();
}

// Works out the conditions once and hands them to the three helpers. Without a project, readOnly
// is false and canEdit therefore true, so canEdit alone does not mean that there is anything to
// edit: the helpers combine it with a project, a menu or a button where that matters.
void QMenuEditorWindow::updateEnabledStateOfUI()
{
    const NWProjectSharedPtr project = currentProject();
    const bool projectExists = project;
    const bool menuExists = project && !project->menuNames().isEmpty();
    const bool readOnly = project && project->isReadOnly();
    const bool canEdit = !readOnly;
    updateEnabledStateOfMenuItems(projectExists, menuExists, canEdit);
    updateEnabledStateOfMenuSettings(projectExists, menuExists, readOnly, canEdit);
    updateEnabledStateOfButtonSettings(readOnly, canEdit);
}

// Creating and importing menus need just a project, so they work in one that has no menus yet.
// Renaming, deleting and duplicating also need a menu. Exporting changes nothing in the project
// and stays available when it is read-only.
void QMenuEditorWindow::updateEnabledStateOfMenuItems(bool projectExists, bool menuExists, bool canEdit)
{
    const bool item = currentMenuItem();
    for (QAction *action : {newMenuAction, menuButtonNewAction, importMenuAction, menuButtonImportAction})
        action->setEnabled(projectExists && canEdit);
    for (QAction *action : {renameMenuAction, deleteMenuAction, duplicateMenuAction, menuButtonRenameAction,
                            menuButtonDeleteAction, menuButtonDuplicateAction})
        action->setEnabled(menuExists && canEdit);
    exportMenuAction->setEnabled(menuExists);
    menuButtonExportAction->setEnabled(menuExists);
    importButtonAction->setEnabled(canEdit && item);
    exportButtonAction->setEnabled(item);
}

void QMenuEditorWindow::updateEnabledStateOfMenuSettings(bool projectExists, bool menuExists, bool readOnly,
                                                         bool canEdit)
{
    ui->menuInfoTextEdit->setEnabled(menuExists && canEdit);
    // The tab widget stays enabled in a read-only project so that the user can still look through
    // the pages; the pages themselves are disabled below. Disabling the tab widget would lock the
    // tabs too.
    ui->menuSettingsTabWidget->setEnabled(menuExists);
    ui->menuEditMenuButton->setEnabled(projectExists && canEdit);
    ui->menuEditMenuButton->setVisible(canEdit);
    ui->buttonNumberButton->setVisible(canEdit);
    ui->menuPreviewWidget->setReadOnly(!canEdit);
    for (QWidget *page : {ui->menuSettingsShapeTab, ui->menuSettingsColorTab, ui->menuSettingsInfoTab})
        page->setEnabled(canEdit);
    for (QWidget *page : {ui->menuSettingsPositionTab, ui->menuSettingsInvocationTab, ui->menuSettingsBehaviorTab})
        page->setEnabled(!readOnly);
}

void QMenuEditorWindow::updateEnabledStateOfButtonSettings(bool readOnly, bool canEdit)
{
    const NWMenuItem *item = currentMenuItem();
    // The button is tested first in this condition and in the one for the overrides, so the &&
    // tests further down do not reach through a null pointer when no button is selected.
    const bool editable = item && canEdit;
    // The list's type is spelled out because the widgets are of different classes, from which the
    // compiler could not deduce a common one.
    for (QWidget *widget : std::initializer_list<QWidget *>{
             ui->buttonAppearanceLabelLabel, ui->buttonAppearanceLabelLineEdit,
             ui->buttonAppearanceLabelNextToIconCheckBox, ui->buttonAppearanceIconLabel,
             ui->buttonAppearanceIconButton, ui->buttonAppearanceBackgroundLabel,
             ui->buttonAppearanceBackgroundButton, ui->buttonAppearanceBackgroundPressedCheckBox,
             ui->buttonAppearanceBackgroundSizeLabel, ui->buttonAppearanceBackgroundSizeComboBox,
             ui->buttonAppearanceBackgroundSizeAdjustmentSpinBox})
        widget->setEnabled(editable);
    // A control that depends on another setting follows it: with the pressed background switched
    // off, its check box can be used but the button for choosing the image cannot.
    ui->buttonAppearanceBackgroundPressedButton->setEnabled(editable && item->backgroundPressedImageEnabled());
    ui->buttonAppearanceSubmenuIndicatorCheckBox->setEnabled(editable && item->isSubmenu());

    const bool overridable = item && !readOnly;
    for (QWidget *widget : std::initializer_list<QWidget *>{
             ui->buttonAppearanceTextColorCheckBox, ui->buttonAppearanceTextSizeCheckBox,
             ui->buttonAppearanceTextAlignmentLabel, ui->buttonAppearanceTextAlignmentComboBox,
             ui->buttonAppearanceColorCheckBox, ui->buttonAppearanceSelectedColorCheckBox})
        widget->setEnabled(overridable);
    // The check boxes above stay usable so that an override can be switched on. The control for
    // its value is enabled only once the button defines one: without a text colour of its own, the
    // colour button is disabled.
    ui->buttonAppearanceTextColorButton->setEnabled(overridable && item->textColor().isDefined());
    ui->buttonAppearanceColorButton->setEnabled(overridable && item->backgroundColor().isDefined());
    ui->buttonAppearanceSelectedColorButton->setEnabled(overridable && item->selectedColor().isDefined());
    ui->buttonAppearanceTextSizeSpinBox->setEnabled(overridable && item->textSizeDefined());
}
