#pragma once

#include "editorwindows.h"
#include "nwprojectentity.h"
#include "uistate.h"

#include <QBrush>
#include <QColor>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QPair>
#include <QString>
#include <QVariant>

#include <memory>

class EditorActionManager;
class EditorActionManagerCollection;
class NWMacroAction;
class NWMenu;
class NWMenuItem;
class NWMenuItemAction;
class AbstractAction;
class QAbstractButton;
class QAction;
class QButtonGroup;
class QCheckBox;
class QCheckBoxEventFilter;
class QMenu;
class QMenuWindow;
class QtMenuWindowDesktopIcon;
class TextWidgetProxy;
class Ui_QMenuEditorWindow;

// The one window in which the user edits the menus of the active project and
// the buttons of one menu (the current menu, and the button selected in its
// preview). It keeps no project of its own: it always works on the
// application's active project and starts over when that changes. Every
// change is one undo step of the active project's undo history; steps call
// the window's slots back by name to keep the menu windows and the preview in
// step.
//
// UI-state flags of its undo steps: 1 the current menu (key 1, its name),
// 2 the selected button (key 2), 4 the menu settings page (key 3), 0x10 the
// click kind shown for the button (key 5).
class QMenuEditorWindow : public QMainWindow
{
    Q_OBJECT
public:
    enum UIStateFlag {
        CurrentMenuState = 0x1,
        SelectedButtonState = 0x2,
        SettingsPageState = 0x4,
        ClickKindState = 0x10,
    };

    // The two sets of colour rows: the current menu's and the selected
    // button's.
    enum ColorSide { MenuColors, ButtonColors };
    // Property changes of one undo step, in the order in which they run.
    using PropertyChanges = QList<QPair<const char *, QVariant>>;

    explicit QMenuEditorWindow(QWidget *parent = nullptr);
    ~QMenuEditorWindow() override;

    Ui_QMenuEditorWindow *form() const { return ui.get(); }
    NWProjectSharedPtr currentProject() const;
    EditorActionManager *actionManager() const;
    EditorActionManagerCollection *actionManagerCollection() const { return actionManagers; }
    NWMenu *currentMenuObject() const;
    bool hasUnsavedChanges() const;
    bool hasUnsavedChangesForProject(const NWProjectSharedPtr &project) const;

    // The selected button of the current menu, or null.
    NWMenuItem *currentMenuItem() const;
    // The selected button's action for the click kind the Macro box shows.
    NWMenuItemAction *currentMenuItemAction() const;
    QString buttonComboBoxItemText(int buttonIndex) const;
    void setButtonActionToMacro(NWMacroAction *macro, NWMenuItemAction *action);

    // Menu names: the name itself when the active project has no such menu,
    // else the name with the first free number from 2.
    QString uniqueMenuName(const QString &name) const;
    // The display location (a menu position value) that a half or quarter
    // circle imposes, or -1 for the shapes that impose none.
    static int positionImposedByShape(int shape);
    // The position the current menu opens at, with whether its shape fixes
    // that position and its horizontal and vertical offsets.
    void getEffectiveMenuPositionGivenShape(int &position, bool &positionFixed, bool &horizontalFixed,
                                            bool &verticalFixed) const;
    static void effectiveMenuPosition(const NWMenu *menu, int &position, bool &positionFixed, bool &horizontalFixed,
                                      bool &verticalFixed);
    // The changes that put a menu on a display location and forget where
    // the user last moved it.
    static PropertyChanges displayLocationChanges(int position);
    bool isRepositioning() const { return repositioning; }
    // Unchecks every button of the group, also of an exclusive one.
    static void uncheckAll(QButtonGroup *group);

    // One step that records a colour chosen (and already shown live) for an
    // NWMenuColor property of a menu or button; the defined flag stays.
    void setRadialMenuColorProperty(QObject *object, const char *propertyName, const QString &label,
                                    const UIStateRetriever &retriever, QColor oldColor, QColor newColor);
    // Runs the desktop-icon dialog on the current menu and records what it
    // accepted as one step; a cancelled dialog leaves no trace.
    void editDesktopIconSettings(QtMenuWindowDesktopIcon *icon);
    // One step that puts `item` in place of the current menu's button at
    // `index`.
    void setMenuItem(NWMenuItem *item, int index, const QString &label);

    // Undo state.
    UIStateRetriever getUIStateRetriever(int flags);
    // The retriever of a step on `project`, which need not be the active
    // project any more: the editor's state while it shows that project,
    // else `elsewhere`.
    UIStateRetriever getUIStateRetrieverForProject(const NWProjectSharedPtr &project, int flags,
                                                   const UIState &elsewhere);
    UIState getUiState(int flags) const;
    void setUiState(const UIState &state);

    void rightAlignLabelOfCheckBoxInGridLayout(QCheckBox *checkBox);

    QAction *undoEditAction() const { return undoAction; }
    QAction *redoEditAction() const { return redoAction; }
    QAction *newMenuEditAction() const { return newMenuAction; }
    QAction *renameMenuEditAction() const { return renameMenuAction; }
    QAction *deleteMenuEditAction() const { return deleteMenuAction; }
    QAction *duplicateMenuEditAction() const { return duplicateMenuAction; }
    QAction *importMenuEditAction() const { return importMenuAction; }
    QAction *exportMenuEditAction() const { return exportMenuAction; }
    QAction *importButtonEditAction() const { return importButtonAction; }
    QAction *exportButtonEditAction() const { return exportButtonAction; }
    QAction *cutEditAction() const { return cutAction; }
    QAction *copyEditAction() const { return copyAction; }
    QAction *pasteEditAction() const { return pasteAction; }
    QAction *clearEditAction() const { return clearAction; }
    QAction *pasteButtonMenuAction() const { return pasteButtonAction; }
    QMenu *buttonActionPickerMenu() const { return buttonActionMenu; }

public slots:
    // ---- Window and current menu ----
    bool setCurrentMenu(const QString &name);
    void on_menuComboBox_activated(const QString &name);
    void selectMenuButton(const QString &menuName, int buttonIndex);
    void setSelectedButton(int index);
    void setSelectedButtonAndFocusLabel(int index);
    void ensureExistentButtonIsSelected();
    void onActiveProjectChanged();
    void refreshSettings();
    void refreshWindowTitle();
    void populateMenuComboBox();
    void updateButtonActionMenu();
    void updateButtonActionMenuPickerMenu();
    void ensureMenuBarIsAccessible();

    // ---- Menu commands ----
    void newMenu();
    void renameMenu();
    void deleteMenu();
    void duplicateMenu();
    void setupNewMenuParentAndMenuWindow(const QString &name);
    void removeMenuWindow(const QString &name);
    bool unsetCurrentMenu(const QString &name);

    // ---- Undo and redo ----
    void undo();
    void redo();

    // ---- Shape page ----
    void on_menuShapeComboBox_activated(int index);
    void on_menuShapeRingsComboBox_activated(int index);
    void on_menuShapeButtonsComboBox_activated(const QString &text);
    void on_menuShapeSizeSpinBox_editUpdated(int oldValue, int newValue);
    void on_menuShapeSizeSpinBox_editingFinished();
    void on_menuShapeRowsSpinBox_editUpdated(int oldValue, int newValue);
    void on_menuShapeRowsSpinBox_editingFinished();
    void on_menuShapeColumnsSpinBox_editUpdated(int oldValue, int newValue);
    void on_menuShapeColumnsSpinBox_editingFinished();
    void on_menuShapeWidthSpinBox_editUpdated(int oldValue, int newValue);
    void on_menuShapeWidthSpinBox_editingFinished();
    void on_menuShapeHeightSpinBox_editUpdated(int oldValue, int newValue);
    void on_menuShapeHeightSpinBox_editingFinished();
    void handleMenuShapeChanging(const QString &menuName, int oldShape, int newShape);
    void setRadialWindowDiameter(const QString &menuName, int diameter);
    void setRectangularWindowWidth(const QString &menuName, int width);
    void setRectangularWindowHeight(const QString &menuName, int height);
    void updateWidthAndHeightValuesAndMinimums(const QString &menuName, int width, int height);
    void refreshMenuShapeSettings();
    void refreshButtonsPerRing();

    // ---- Button side: selector, Macro box and Info box ----
    void refreshButtonSettings();
    void refreshButtonAction();
    void refreshButtonComboBox();
    void refreshButtonComboBoxCurrentItem();
    void onButtonActionMacroActionPicked();
    void onButtonActionMenuPicked();
    void onButtonActionCloseCurrentMenuPicked();
    void on_buttonActionClickComboBox_activated(int index);
    void on_buttonActionRepeatsWhilePressedCheckBox_clicked(bool checked);
    void on_buttonSettingsMacroGroupBox_macroDropped(NWMacroAction *macro);
    void on_menuPreviewWidget_macroDropped(NWMacroAction *macro, int buttonIndex);
    void on_buttonActionOpenEditorButton_clicked();
    void on_buttonInfoTextEdit_editUpdated(const QString &oldText, const QString &currentText);
    void on_buttonInfoTextEdit_editingFinished();
    void on_buttonComboBox_activated(int index);

    // ---- Enabled state ----
    void refreshMenuPreviewAndWindow();
    void updateEnabledStateOfUI();
    void updateEnabledStateOfMenuItems(bool projectExists, bool menuExists, bool canEdit);
    void updateEnabledStateOfMenuSettings(bool projectExists, bool menuExists, bool readOnly, bool canEdit);
    void updateEnabledStateOfButtonSettings(bool readOnly, bool canEdit);

    // ---- Position page and visual positioning ----
    void refreshMenuPositionSettings();
    void refreshMenuPositionOffsetValues(bool horizontalNotApplicable, bool verticalNotApplicable);
    void refreshLastPositionSettings();
    void populateDisplayComboBox();
    void populateAndSetTargetMenuComboBox();
    void setWindowPositionDisplayButtonsEnabled(bool enabled, bool clearWhenDisabled);
    void on_menuPositionComboBox_activated(int index);
    void on_menuPositionDisplayComboBox_activated(int index);
    void on_menuPositionDisplayLocationButtonGroup_buttonToggled(QAbstractButton *button, bool checked);
    void on_menuPositionXLineEdit_editUpdated(const QString &oldText, const QString &newText);
    void on_menuPositionXLineEdit_editingFinished();
    void on_menuPositionYLineEdit_editUpdated(const QString &oldText, const QString &newText);
    void on_menuPositionYLineEdit_editingFinished();
    void on_menuPositionTargetMenuComboBox_activated(const QString &menuName);
    void on_menuPositionAnchorButtonGroup_buttonToggled(QAbstractButton *button, bool checked);
    void on_menuPositionTargetAnchorButtonGroup_buttonToggled(QAbstractButton *button, bool checked);
    void on_menuPositionResizeProportionallyCheckBox_clicked(bool checked);
    void on_menuPositionRememberMenuLocationCheckBox_clicked(bool checked);
    void on_menuPositionResetRememberedLocationButton_clicked();
    void on_menuPositionPositionButton_clicked(bool checked);
    void beginRepositioning();
    void menuRepositioned(QPoint newOffset);
    void menuRepositioningEnded();
    void endRepositioning();

    // ---- Preview dragging ----
    void switchButtons(int draggedButton, int droppedOntoButton);
    void copyButton(int draggedButton, int droppedOntoButton);
    void on_buttonNumberButton_pressed();
    void on_buttonNumberButton_released();

    // ---- Appearance page: the menu's colours ----
    void refreshMenuColor();
    void on_menuColorOuterRingButton_colorChanged();
    void on_menuColorInnerRingButton_colorChanged();
    void on_menuColorOuterRingSelectedButton_colorChanged();
    void on_menuColorInnerRingSelectedButton_colorChanged();
    void on_menuColorCenterButton_colorChanged();
    void on_menuColorCenterSelectedButton_colorChanged();
    void on_menuColorSubmenuButton_colorChanged();
    void on_menuColorDividerButton_colorChanged();
    void on_menuColorTextButton_colorChanged();
    void on_menuColorOuterRingButton_colorFinalized(QColor oldColor, QColor newColor);
    void on_menuColorInnerRingButton_colorFinalized(QColor oldColor, QColor newColor);
    void on_menuColorOuterRingSelectedButton_colorFinalized(QColor oldColor, QColor newColor);
    void on_menuColorInnerRingSelectedButton_colorFinalized(QColor oldColor, QColor newColor);
    void on_menuColorCenterButton_colorFinalized(QColor oldColor, QColor newColor);
    void on_menuColorCenterSelectedButton_colorFinalized(QColor oldColor, QColor newColor);
    void on_menuColorSubmenuButton_colorFinalized(QColor oldColor, QColor newColor);
    void on_menuColorDividerButton_colorFinalized(QColor oldColor, QColor newColor);
    void on_menuColorTextButton_colorFinalized(QColor oldColor, QColor newColor);
    void on_menuColorOuterRingSelectedCheckBox_clicked(bool checked);
    void on_menuColorInnerRingSelectedCheckBox_clicked(bool checked);
    void on_menuColorCenterCheckBox_clicked(bool checked);
    void on_menuColorCenterSelectedCheckBox_clicked(bool checked);
    void on_menuColorSubmenuCheckBox_clicked(bool checked);
    void on_menuColorTextCheckBox_clicked(bool checked);
    void on_menuColorTextSizeSpinBox_editUpdated(int oldValue, int newValue);
    void on_menuColorTextSizeSpinBox_editingFinished();

    // ---- Behaviour page, desktop icon and Info page ----
    void refreshMenuBehavior();
    void populateMenuBehaviorOtherMenuComboBox();
    void on_menuBehaviorHideOnTouchOutsideCheckBox_clicked(bool checked);
    void on_menuBehaviorRemainVisibleAfterClickingButtonRadioButton_clicked();
    void on_menuBehaviorHideAfterClickingButtonRadioButton_clicked();
    void on_menuBehaviorHideAfterClickingSubmenuButtonRadioButton_clicked();
    void on_menuBehaviorInvokeWhenMenuVisibleCheckBox_clicked(bool checked);
    void on_menuBehaviorOtherMenuComboBox_activated(const QString &text);
    void on_menuBehaviorClosesToDesktopIconCheckBox_clicked(bool checked);
    void on_menuBehaviorClosesToDesktopIconCustomizeButton_clicked();
    void on_menuInfoTextEdit_editUpdated(const QString &oldText, const QString &newText);
    void on_menuInfoTextEdit_editingFinished();

    // ---- Invocation page ----
    void refreshMenuInvocationSettings();
    void refreshMenuInvocationAppColor();
    void on_menuInvocationKeystrokeLineEdit_keystrokeEdited(const QString &keystroke);
    void on_menuInvocationPersistentKeystrokeLineEdit_keystrokeEdited(const QString &keystroke);
    void on_menuInvocationHotCornerComboBox_activated(int index);
    void on_menuInvocationProjectOpenedCheckBox_clicked(bool checked);
    void on_menuInvocationApplicationLineEdit_editUpdated(const QString &oldText, const QString &currentText);
    void on_menuInvocationApplicationLineEdit_editingFinished();
    void on_menuInvocationApplicationBrowseButton_clicked();
    void on_menuInvocationOpenAtLaunchCheckBox_clicked(bool checked);
    void on_menuInvocationCloseOnExitCheckBox_clicked(bool checked);
    void on_menuInvocationOpenWhenActiveCheckBox_clicked(bool checked);
    void on_menuInvocationCloseWhenInactiveCheckBox_clicked(bool checked);

    // ---- Button side: Label and Appearance boxes ----
    void refreshButtonAppearance(bool readOnly, bool canEdit);
    void refreshButtonAppearanceLabel();
    void updateButtonIconBackgroundColor();
    void on_buttonAppearanceEnabledCheckBox_clicked(bool checked);
    void on_buttonAppearanceLabelLineEdit_editUpdated(const QString &oldText, const QString &currentText);
    void on_buttonAppearanceLabelLineEdit_editingFinished();
    void on_buttonAppearanceColorCheckBox_clicked(bool checked);
    void on_buttonAppearanceColorButton_colorChanged();
    void on_buttonAppearanceColorButton_colorFinalized(QColor oldColor, QColor newColor);
    void on_buttonAppearanceSelectedColorCheckBox_clicked(bool checked);
    void on_buttonAppearanceSelectedColorButton_colorChanged();
    void on_buttonAppearanceSelectedColorButton_colorFinalized(QColor oldColor, QColor newColor);
    void on_buttonAppearanceTextColorCheckBox_clicked(bool checked);
    void on_buttonAppearanceTextColorButton_colorChanged();
    void on_buttonAppearanceTextColorButton_colorFinalized(QColor oldColor, QColor newColor);
    void on_buttonAppearanceTextSizeCheckBox_clicked(bool checked);
    void on_buttonAppearanceTextSizeSpinBox_editUpdated(int oldValue, int newValue);
    void on_buttonAppearanceTextSizeSpinBox_editingFinished();
    void on_buttonAppearanceTextAlignmentComboBox_activated(int index);
    void on_buttonAppearanceIconButton_clicked();
    void on_buttonAppearanceLabelNextToIconCheckBox_clicked(bool checked);
    void on_buttonAppearanceSubmenuIndicatorCheckBox_clicked(bool checked);
    void on_buttonAppearanceBackgroundButton_clicked();
    void on_buttonAppearanceBackgroundPressedCheckBox_clicked(bool checked);
    void on_buttonAppearanceBackgroundPressedButton_clicked();
    void on_buttonAppearanceBackgroundSizeComboBox_activated(int index);
    void on_buttonAppearanceBackgroundSizeAdjustmentSpinBox_editUpdated(double oldValue, double newValue);
    void on_buttonAppearanceBackgroundSizeAdjustmentSpinBox_editingFinished();
    void on_buttonAppearanceBackgroundSizeAdjustmentSpinBox_valueChanged(double value);

    // ---- Button clipboard, menu and button files ----
    void cutSelectedButton();
    void copySelectedButton();
    void pasteOverSelectedButton();
    void clearSelectedButton();
    void exportMenu();
    void queryForMenuToImport();
    FileOpenOutcome importMenu(const QString &path);
    FileOpenOutcome queryToImportMenu(const QString &path);
    void exportButton();
    void queryForButtonToImport();
    FileOpenOutcome importButton(const QString &path);
    FileOpenOutcome queryToImportButton(const QString &path);

    // ---- Edit menu ----
    void refreshEditMenu();
    void onFocusChanged(QWidget *widget, bool focused);
    void copyActionTriggered();
    void pasteActionTriggered();
    void cutActionTriggered();
    void clearActionTriggered();

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // What the editor shows when a modal dialog opens. Anything may happen
    // while it shows (a request that closes the project or makes another one
    // active, a menu chosen from the menu bar icon): its answer applies only
    // while the editor still shows the same project and, where they matter,
    // the same menu and button.
    struct ShownObjects
    {
        NWProjectWeakPtr project;
        QPointer<NWMenu> menu;
        QPointer<NWMenuItem> button;
        bool hadMenu = false;
        bool hadButton = false;
        bool menuAndButtonMatter = true;
    };
    ShownObjects shownObjects(bool menuAndButtonMatter = true) const;
    bool stillShows(const ShownObjects &shown) const;
    // The project while it is open, else null (also while a closed one
    // waits to be deleted).
    static NWProjectSharedPtr openProjectOf(const NWProjectWeakPtr &project);

    void setupMenuBarAdditions();
    void setupColorSwatches();
    void setupMenuButtons();
    void setupComboBoxSeparators();
    void setupPositionButtonProperties();
    void monitorWidgetsForFocusAndSelectionChanges();
    // The button's entries for the four clicks, styled as actions or no
    // actions.
    void styleClickComboBoxEntries(const NWMenuItem *item);
    void setMacroPickerText(const QString &text, bool noAction);
    // The shared half of the diameter, width and height handlers: one open
    // step that calls `slot` with the menu's name and the new (old) value.
    void executeOpenEndedWindowSizeEdit(const char *slot, const QString &label, QWidget *widget, int oldValue,
                                        int newValue);
    // Rows or columns: one step that resizes the grid and keeps the size
    // within the window's new minimum.
    void executeGridEdit(const char *setter, const QString &label, int oldCount, int newCount,
                         int buttonsNeeded);
    // Rings or buttons per ring: one step that keeps a button selected.
    void executeRingEdit(const char *setter, const QString &label, int oldCount, int newCount,
                         int buttonsNeeded);
    // The buttons that a larger grid or more rings need, as actions of the
    // open undo block ahead of the change: made now and put in with the
    // menu's list, so that undo takes them out again and redo brings back
    // the same buttons.
    void addButtonsToUndoBlock(EditorActionManager *manager, NWMenu *menu, int buttonsNeeded);
    // One step of property changes of `target`: a single action, or a block.
    void executePropertyStep(QObject *target, int uiStateFlags, const QString &label,
                             const PropertyChanges &changes);
    // Steps on the current menu's settings, the current button and the
    // current click action; nothing without one.
    void executeMenuSettingStep(const QString &label, const PropertyChanges &changes);
    void executeButtonStep(const QString &label, const PropertyChanges &changes);
    void executeClickActionStep(const QString &label, const PropertyChanges &changes);
    // The shared handlers of the colour rows of the menu and of the button
    // (tables in the appearance file): the colour shown live, the colour
    // chosen, the colour defined or left to be derived.
    void colorChangedLive(ColorSide side, int row);
    // A colour dialog edits the object shown when it opened, in that
    // object's project, until it ends.
    void beginLiveColorEdit(ColorSide side, int row);
    void endLiveColorEdit();
    QObject *colorTarget(ColorSide side, int row) const;
    void colorFinalized(ColorSide side, int row, const QColor &oldColor, const QColor &newColor);
    void colorDefinedToggled(ColorSide side, int row, bool checked);
    // The three image buttons: browser, step, icon.
    void chooseButtonImage(int kind);
    void refreshButtonImageIcons();
    // The anchor groups: one step when the button stands for another anchor.
    void editAnchor(QAbstractButton *button, bool checked, const char *property, const QString &label);
    void editInvocationKeystroke(bool persistent, const QString &keystroke);
    // The step of the application association: its name and its identifier.
    AbstractAction *appInvocationAction(const QString &newText, const QString &oldText,
                                        const QString &oldIdentifier);
    // Adds a menu without parent to the project, with its window, and makes
    // it current, as one step.
    void executeAddMenuStep(NWMenu *menu, const QString &label);
    // An Edit command to the focused text field, or to the selected button
    // when the preview has the focus.
    void routeEditCommand(void (TextWidgetProxy::*textCommand)() const, void (QMenuEditorWindow::*buttonCommand)());
    // Puts the button on the clipboard; false, with the warning, when it
    // cannot be written.
    bool putButtonOnClipboard(NWMenuItem *item, const char *failure);
    // A file chosen in the open dialog, its folder remembered for the next
    // one; empty when the user cancelled.
    QString askForFileToOpen(const QString &title, const QString &filter);
    // Reports a menu or button file that could not be read or written.
    void reportFileError(const QString &path, const QString &verb, const QString &noun, int error);
    void executeCheckedBehavior(bool hideOnActionPerformed, bool submenuShownSeparately);
    // Leaves position mode when the positioned window goes away.
    void repositionedWindowDestroyed();
    QString exportFileName(const QString &name, const char *extension) const;
    // One change of a continuous edit (typing, spinning) of a property of
    // `target` in `widget`; false, recording nothing, without a target.
    bool executeOpenEndedPropertyEdit(QObject *target, int uiStateFlags, const char *property,
                                      const QVariant &newValue, const QVariant &oldValue, const QString &label,
                                      QWidget *widget);
    // Closes the open step of a continuous edit.
    void closeOpenEndedAction();
    void undoOrRedo(bool undoing);
    // The menu of that name in the active project, or null.
    NWMenu *menuNamed(const QString &name) const;
    // Shows the width and height of a grid menu within the minimum of its
    // window, without touching the model.
    void showWidthAndHeightWithinMinimum(const QString &menuName, int width, int height);
    bool readOnlyProject() const;

    QPointer<NWMenu> currentMenu;
    std::unique_ptr<Ui_QMenuEditorWindow> ui;
    QCheckBoxEventFilter *checkBoxEventFilter = nullptr;
    QBrush previewBackgroundBrush;
    QAction *pasteButtonAction = nullptr;
    EditorActionManagerCollection *actionManagers = nullptr;
    QPointer<QMenuWindow> repositionedMenuWindow;
    QPointer<QMenuWindow> positionTargetMenuWindow;
    QPoint repositioningStartOffset;
    // Positioning began and has not ended (the window may have gone since).
    bool repositioning = false;
    QPointer<NWMenu> repositionedMenu;
    // The application association's identifier when its edit began.
    QString appInvocationEditStartIdentifier;
    QAction *undoAction = nullptr;
    QAction *redoAction = nullptr;
    QAction *cutAction = nullptr;
    QAction *copyAction = nullptr;
    QAction *pasteAction = nullptr;
    QAction *clearAction = nullptr;
    QAction *newMenuAction = nullptr;
    QAction *renameMenuAction = nullptr;
    QAction *deleteMenuAction = nullptr;
    QAction *duplicateMenuAction = nullptr;
    QAction *exportMenuAction = nullptr;
    QAction *importMenuAction = nullptr;
    QAction *exportButtonAction = nullptr;
    QAction *importButtonAction = nullptr;
    QAction *menuButtonNewAction = nullptr;
    QAction *menuButtonRenameAction = nullptr;
    QAction *menuButtonDeleteAction = nullptr;
    QAction *menuButtonDuplicateAction = nullptr;
    QAction *menuButtonImportAction = nullptr;
    QAction *menuButtonExportAction = nullptr;
    QMenu *fileMenu = nullptr;
    QMenu *editMenu = nullptr;
    QMenu *windowsMenu = nullptr;
    QMenu *helpMenu = nullptr;
    QMenu *buttonActionMenu = nullptr;
    QMenu *openMenuPickerMenu = nullptr;
    QMenu *closeCurrentAndOpenMenuPickerMenu = nullptr;
    QMenu *closeMenuPickerMenu = nullptr;
    QMenu *toggleMenuPickerMenu = nullptr;
    // The entries of the button selector as last filled, so that a refresh
    // rebuilds it only when the buttons' texts changed.
    QStringList buttonComboBoxTexts;
    // The colour row whose dialog shows, and what it edits.
    struct LiveColorEdit
    {
        ColorSide side = MenuColors;
        int row = -1;
        QPointer<QObject> target;
        NWProjectWeakPtr project;
        UIState state;
    };
    LiveColorEdit liveColorEdit;
};
