#pragma once

#include "nwprojectentity.h"
#include "uistate.h"

#include <QBrush>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <memory>

class EditorActionManager;
class EditorActionManagerCollection;
class NWMacroAction;
class NWMenu;
class NWMenuItem;
class NWMenuItemAction;
class QAction;
class QCheckBox;
class QCheckBoxEventFilter;
class QMenu;
class QMenuWindow;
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

    // Undo state.
    UIStateRetriever getUIStateRetriever(int flags);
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

    // ---- Pages and commands that the rest of the editor fills in ----
    // Position, colours, behaviour, invocation, button appearance, the Edit
    // menu, the button clipboard and files, and the preview's dragging.
    void refreshMenuInvocationSettings();
    void refreshMenuPositionSettings();
    void refreshLastPositionSettings();
    void refreshMenuColor();
    void refreshMenuBehavior();
    void refreshButtonAppearance(bool readOnly, bool canEdit);
    void refreshEditMenu();
    void onFocusChanged(QWidget *widget, bool focused);
    void copyActionTriggered();
    void pasteActionTriggered();
    void cutActionTriggered();
    void clearActionTriggered();
    void cutSelectedButton();
    void copySelectedButton();
    void pasteOverSelectedButton();
    void clearSelectedButton();
    void queryForMenuToImport();
    void exportMenu();
    void queryForButtonToImport();
    void exportButton();
    void queryToImportMenu(const QString &path);
    void queryToImportButton(const QString &path);
    void switchButtons(int draggedButton, int droppedOntoButton);
    void copyButton(int draggedButton, int droppedOntoButton);
    void endRepositioning();

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setupMenuBarAdditions();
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
    void executeGridEdit(const char *setter, const QString &label, int oldCount, int newCount);
    // One step that sets a property of the current click action.
    void executeClickActionStep(const QString &label, const QList<QPair<const char *, QVariant>> &changes);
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
};
