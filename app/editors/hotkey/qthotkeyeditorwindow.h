#pragma once

#include "nwhotkeyaction.h"
#include "nwprojectentity.h"
#include "uistate.h"
#include "ui_qthotkeyeditorwindow.h"

#include <QMainWindow>
#include <QPointer>
#include <QVector>

class EditorActionManager;
class EditorActionManagerCollection;
class FocusSignaller;
class NWMacroAction;
class QLineEdit;
class QMenu;
class QPushButton;

// The hotkey editor: the hotkeys of the active project in a table, one row
// each, with add and remove buttons and an undo history per project. One
// window per process, reached through the static functions.
class QtHotkeyEditorWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The table's columns.
    enum Column {
        HotkeyColumn = 0,
        MacroColumn = 1,
        EnabledColumn = 2,
        ApplicationColumn = 3,
        MacroInfoColumn = 4,
        ColumnCount = 5,
    };

    static QtHotkeyEditorWindow *get();
    static void showHotkeyEditor();
    static void deleteHotkeyEditor();
    static bool hotkeyEditorHasUnsavedChanges();
    static bool hotkeyEditorHasUnsavedChangesForProject(const NWProjectSharedPtr &project);
    static bool hotkeyEditorIsVisible();
    static void editHotkeyForMacro(NWMacroAction *macro);

    explicit QtHotkeyEditorWindow(QWidget *parent = nullptr);
    ~QtHotkeyEditorWindow() override;

    Ui_QtHotkeyEditorWindow *form() const { return ui; }
    QMenu *macroMenuObject() const { return macroMenu; }
    NWHotkeyAction *macroMenuHotkeyObject() const { return macroMenuHotkey; }
    QAction *newHotkeyMenuAction() const { return newHotkeyAction; }
    QAction *deleteSelectedHotkeysMenuAction() const { return deleteSelectedHotkeysAction; }
    QMenu *editMenuObject() const { return editMenu; }

    bool hasUnsavedChanges() const;
    bool hasUnsavedChangesForProject(const NWProjectSharedPtr &project) const;
    NWProjectSharedPtr currentProject() const;
    EditorActionManager *actionManager() const;
    // Whether the active project may be changed here: none is active, or it
    // is not read-only.
    bool isEditable() const;
    UIStateRetriever getUIStateRetriever() const;
    UIState getUiState() const;
    void setUiState(const UIState &state);

    QList<int> hotkeyListCurrentSelectedRows() const;
    NWHotkeyActionList hotkeyListCurrentSelectedHotkeys() const;
    void setHotkeyListSelectedRows(const QList<int> &rows);
    void setHotkeyListSelectedHotkeys(const NWHotkeyActionList &hotkeys);
    QWidget *keystrokeLineEditForHotkey(NWHotkeyAction *hotkey) const;
    void maybeCreateAndEditHotkeyForMacro(NWMacroAction *macro);

    // ---- The table ----

    void setHotkeyForRow(int row, NWHotkeyAction *hotkey);
    NWHotkeyAction *hotkeyForRow(int row) const;
    // Whether every cell of the row holds the hotkey.
    bool isRowBoundTo(int row, NWHotkeyAction *hotkey) const;
    QWidget *createHotkeyLineEditWidget(NWHotkeyAction *hotkey, int row);
    QWidget *createMacroButton(NWHotkeyAction *hotkey, int row);
    QWidget *createEnabledCheckBox(NWHotkeyAction *hotkey, int row);
    QWidget *createApplicationLineEdit(NWHotkeyAction *hotkey, int row);
    QWidget *createMacroInfoLabel(NWHotkeyAction *hotkey, int row);
    // The widget of a row's cell.
    QWidget *cellWidget(int row, int column) const;
    // The macro's name, or "No Macro" in the no-action colour and italics.
    static void setMacroButtonTextAndStyleSheet(QPushButton *button, const QStringList &macroPath);
    static void setMacroButtonText(QPushButton *button, const QStringList &macroPath);
    static void setMacroButtonStyleSheet(QPushButton *button, const QStringList &macroPath);
    void updateApplicationLineEdit(QLineEdit *edit, NWHotkeyAction *hotkey);
    QString macroInfoLabelText(NWHotkeyAction *hotkey) const;
    static void checkHotkeyForConflictsInOtherProjects(NWHotkeyAction *hotkey);
    void resizeColumnsToSensibleDefaults();
    void resizeColumnsToSensibleDefaultsOnceWhenWindowOpened();
    // The application a row's line edit names, recorded as one step when it
    // differs from the hotkey's.
    void editHotkeyApplication(NWHotkeyAction *hotkey, QLineEdit *edit, const QString &name,
                               const QString &identifier);

signals:
    void closed();

public slots:
    void onActiveProjectChanged();
    void copyActionTriggered();
    void pasteActionTriggered();
    void clearActionTriggered();
    void cutActionTriggered();
    void undo();
    void redo();
    void refreshEditMenu();
    void newHotkey();
    NWHotkeyAction *newHotkeyWithMacro(NWMacroAction *macro);
    void deleteSelectedHotkeys();
    void refreshWindowTitle();
    void refreshAddRemoveButtons();
    void refresh();
    void refreshMacroMenu();
    void refreshHotkeyTableWidget();
    void on_addHotkeyButton_clicked();
    void on_removeHotkeyButton_clicked();
    void on_hotkeyTableWidget_itemSelectionChanged();
    void onMacroMenuItemPicked();
    void onItemsDroppedOnRow(int row);
    void onMacroDroppedOnRow(NWMacroAction *macro, int row);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createMenus();
    void moveThroughHistory(bool undoing);
    // The focus signaller that selects a cell's row when it gets the focus.
    void selectRowOnFocus(QWidget *widget, NWHotkeyAction *hotkey);
    void recolorMacroInfoLabels();
    // The parent of new cell widgets.
    QWidget *cellParent() const;
    // Gives a macro button that comes into view the style sheet it was made
    // without.
    void styleMacroButtonShown(int row, int column, QWidget *cell);
    // The active project when it may be changed here, else null.
    NWProject *editableProject() const;

    static QPointer<QtHotkeyEditorWindow> instance;

    Ui_QtHotkeyEditorWindow *ui;
    EditorActionManagerCollection *actionManagerCollection = nullptr;
    QAction *undoAction = nullptr;
    QAction *redoAction = nullptr;
    QAction *cutAction = nullptr;
    QAction *copyAction = nullptr;
    QAction *pasteAction = nullptr;
    QAction *clearAction = nullptr;
    QAction *preferencesAction = nullptr;
    QMenu *editMenu = nullptr;
    QMenu *windowsMenu = nullptr;
    QAction *newHotkeyAction = nullptr;
    QAction *deleteSelectedHotkeysAction = nullptr;
    QMenu *macroMenu = nullptr;
    QPointer<NWHotkeyAction> macroMenuHotkey;
    FocusSignaller *tableFocusSignaller = nullptr;
    QMetaObject::Connection hotkeysChangedConnection;
    // The hotkey each row's cells were made for, and whether they were made
    // editable.
    QVector<QPointer<NWHotkeyAction>> m_rowHotkeys;
    bool m_rowsEditable = true;
};
