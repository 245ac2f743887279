#pragma once

#include "applicationmanager.h"
#include "editorwindows.h"
#include "macroeditorservices.h"
#include "nwaction.h"
#include "nwabstractlibraryitem.h"
#include "nwmacroaction.h"
#include "nwprojectentity.h"
#include "uistate.h"

#include <QByteArray>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ColumnResizer;
class EditorActionManager;
class EditorActionManagerCollection;
class NWActionDirectory;
class QAbstractButton;
class QCheckBox;
class QColorButton;
class QComboBox;
class QItemSelection;
class QListWidgetItem;
class QMacroActionLibraryModel;
class QMenu;
class QPushButton;
class QScreenPositionHighlighter;
class QtActionsListTableModel;
class QtCustomUndoDoubleSpinBox;
class QtCustomUndoSpinBox;
class QtDraggableItemMenu;
class QtUIElementDeltaHighlighter;
class QtUIElementPicker;
class UIElementIdentifier;
class QtMacroEditorClipboardItems;
class Ui_QtMacroEditorWindow;

// The macro editor: the macro libraries in a column browser on top, the
// actions of the selected macro below on the left and the options of the
// selected action on the right, one page per kind of action. It always works
// on the application's active project, and every change it makes is one undo
// step on that project's history.
class QtMacroEditorWindow : public QMainWindow, public MacroEditorServices
{
    Q_OBJECT
public:
    // What an undo step records of the window's selection.
    enum UIStateFlag {
        LibrarySelectionUIState = kLibrarySelectionState,
        ActionSelectionUIState = kActionSelectionState,
        LibraryAndActionSelectionUIState = LibrarySelectionUIState | ActionSelectionUIState,
    };
    enum UIStateKey {
        SelectedActionRowsKey = 1,
        CurrentActionKey = 2,
        LibrarySelectionKey = 3,
    };

    explicit QtMacroEditorWindow(QWidget *parent = nullptr);
    ~QtMacroEditorWindow() override;

    Ui_QtMacroEditorWindow *form() const { return ui; }
    QMacroActionLibraryModel *libraryModelObject() const { return libraryModel; }
    QtActionsListTableModel *actionsListModelObject() const { return actionsListModel; }

    // ---- Window ----

    NWProjectSharedPtr currentProject() const override;
    bool hasUnsavedChanges() const;
    bool hasUnsavedChangesForProject(const NWProjectSharedPtr &project) const;
    // The active project's undo history; null without an active project.
    EditorActionManager *actionManager() const override;

    // ---- Selection ----

    NWMacroAction *currentMacroAction() const;
    NWActionDirectory *currentActionDirectory() const;
    QList<int> buttonActionListCurrentSelectedRows() const;
    NWAction *currentAction() const;
    NWActionList selectedActions() const;

    // ---- Undo state ----

    // Safe to call after the window is gone (then the empty state).
    UIStateRetriever getUIStateRetriever(int flags) const override;
    UIState getUiState(int flags) const;
    void setUiState(const UIState &state);

    // ---- Library browser ----

    NWAbstractLibraryItemList selectedLibraryItems() const;
    bool librarySelectionIsEditable() const;
    bool librarySelectionIsInGlobalLibrary() const;
    bool rootLibraryItemsSelected() const;
    static bool isLibraryItemInProjectLibrary(NWAbstractLibraryItem *item);
    QModelIndex getParentIndexForLibraryAction() const;
    QModelIndex getParentIndexForLibraryActionAccountingForNoSelection() const;
    NWActionDirectory *getParentDirectoryForLibraryAction() const;
    NWMacroActionList getAllMacroActionsInModelIndexList(const QModelIndexList &indexes) const;
    void selectItemInLibraryBrowser(NWAbstractLibraryItem *item);
    void selectItemsInLibraryBrowser(const NWAbstractLibraryItemList &items);
    void editItemInLibraryBrowser(NWAbstractLibraryItem *item);
    QWidget *createMacroActionDescriptionWidgetForModelIndex(const QModelIndex &index);

    // Name conflicts when items go into a folder: true when they may.
    bool queryReplacingItems(const QString &folderName, const QStringList &names, const QString &extraText);
    bool checkForAndHandleConflictingNames(const QStringList &names, const QStringList &existingNames,
                                           const QString &folderName, const QString &extraText);
    bool checkForAndHandleConflictingNames(const NWAbstractLibraryItemList &items, NWActionDirectory *folder,
                                           const QString &extraText) override;
    bool checkForAndHandleConflictingFileNames(const NWAbstractLibraryItemList &items,
                                               const QString &directoryPath);

    // ---- Libraries on disk ----

    // Writes the items into the directory, folders as directories and
    // macros as macro files; false after telling the user when anything
    // could not be written. Nothing is replaced unless everything new was
    // written first.
    bool writeLibraryItemsToDisk(const QString &path, const NWAbstractLibraryItemList &items);

    // ---- Clipboard ----

    QByteArray serializeSelectedLibraryItems();

    // Before macros leave the library: true when nothing uses them or the
    // user agreed; false without an active project.
    bool checkForNestedMacrosBeingRemovedAndReturnIfRemovalCanProceed(const QModelIndexList &indexes);
    bool checkForMacrosUsedInMenusBeingRemovedAndReturnIfRemovalCanProceed(const QModelIndexList &indexes);

    // ---- Action list ----

    int actionListInsertionRow() const;

    // ---- Options panel ----

    // The keystrokes that end a capture (and walk the element hierarchy).
    QSet<QString> acceptAndCancelKeystrokes() const;
    QSet<QString> acceptCancelAndMoveKeystrokes() const;
    void selectScreenPositionForOptionName(const QString &optionX, const QString &optionY,
                                           const QString &description, const QString &instructions);
    void changeActionOptionsStackedWidgetToActionPage(const QString &kind);
    void changeActionOptionsStackedWidgetPage(QWidget *page);
    void refreshActionOptionUIValues(NWAction *action);
    // The bound widgets and groups of a kind, in binding order.
    QList<QObject *> boundObjectsForKind(const QString &kind) const { return actionOptionWidgets.value(kind); }
    bool isCapturing() const;

signals:
    void closed();

public slots:
    void setupAfterCreation();
    void refresh();
    void refreshWindowTitle();
    void refreshActions();
    void refreshEditMenu();
    void refreshFileMenu();
    void onActiveProjectChanged();
    void onMIDIDevicesChanged();
    void onFocusChanged(QWidget *widget, bool focused);
    void undo();
    void redo();

    // Edit commands (text fields take them first).
    void copyActionTriggered();
    void cutActionTriggered();
    void pasteActionTriggered();
    void clearActionTriggered();

    // Clipboard.
    void copySerializedLibraryItems(const QByteArray &serialized);
    void copySelectedLibraryItemsToClipboard();
    void cutSelectedLibraryItemsToClipboard();
    void pasteLibraryItemsFromClipboard();
    // False when nothing was copied.
    bool copySelectedActionsToClipboard();
    void cutSelectedActionsToClipboard();
    void pasteActionsFromClipboard();

    // Copies between libraries, the Trash.
    void copySelectedLibraryItemsToProjectLibraryWithSamePath();
    void copySelectedLibraryItemsToGlobalLibraryWithSamePath();
    void copySelectedLibraryItemsToGlobalLibrary();
    void copySelectedLibraryItemsToGlobalLibraryAtPath(const QString &savePath);
    void queryMoveSelectedGlobalLibraryItemsToTrash();
    void reloadFilesystemLibraryItems();

    // Import and export.
    void queryForMacroActionToImport();
    void queryForMacroActionToImportUnderModelIndex(const QModelIndex &parentIndex);
    // A file handed over by the desktop goes to the folder the library's
    // selection designates, else to the active project's macros.
    FileOpenOutcome queryToImportMacroAction(const QString &path);
    FileOpenOutcome queryToImportMacroActionUnderModelIndex(const QString &path, const QModelIndex &index);
    FileOpenOutcome importMacroActionUnderModelIndex(const QString &path, const QModelIndex &index);
    void exportSelectedMacroAction();
    void exportMacroAction(NWMacroAction *action);

    // Library browser.
    void selectLibraryItem(const QStringList &path);
    void selectAction(const QStringList &path, int row);
    void libraryColumnViewSelectionChanged();
    void libraryColumnViewSelectionAboutToChange(const QModelIndexList &newSelection);
    void onContextMenuRequestedForLibrary(const QModelIndex &index, const QPoint &pos);
    void on_libraryAddActionButton_clicked();
    void on_libraryAddDirectoryButton_clicked();
    void on_libraryRemoveButton_clicked();
    void addActionToLibrary(const QModelIndex &parentIndex);
    void addDirectoryToLibrary(const QModelIndex &parentIndex);
    bool removeSelectedLibraryItems(const QString &label);
    void refreshLibraryBrowserButtons();
    void populateCopyLibraryButtonsMenus();

    // Action list.
    void populateAddActionButtonMenu();
    void onAddActionButtonMenuPicked();
    void updateMacroActionButtonMenu();
    void onMacroActionMenuItemPicked();
    void setActionListSelectedRows(const QList<int> &rows);
    void buttonActionListSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void onActionsListAboutToChange();
    void onActionsListChanged();
    void on_buttonActionRemoveActionButton_clicked();
    void removeSelectedActions(const QString &singularLabel, const QString &pluralLabel);
    void on_buttonActionList_doubleClicked(const QModelIndex &index);
    void onButtonActionListContextMenuRequested(const QPoint &p);
    void selectMacroFromSelectedNestedMacroAction();
    void runSelectedMacroAction();
    void runSelectedActions();
    void on_configureMacroRunMacroButton_clicked();
    void on_actionOptionsRunActionButton_clicked();
    void runMacroGlobalHotkeyTriggered();
    void runActionGlobalHotkeyTriggered();
    void on_configureMacroEditHotkeyButton_clicked();

    // Option binding.
    void refreshButtonActionOptions();
    void closeOpenEndedActionInCurrentActionManager();
    void doubleSpinBoxEditUpdated(double oldValue, double newValue);
    void spinBoxEditUpdated(int oldValue, int newValue);
    void textEditUpdated(const QString &oldText, const QString &currentText);
    void buttonGroupClicked(QAbstractButton *button);
    void checkBoxClicked(bool checked);
    void comboBoxActivated(int index);
    void comboBoxEditingFinished();
    void colorDialogAboutToShow();
    void colorButtonColorFinalized(const QColor &oldColor, const QColor &newColor);
    void colorDialogCanceled();
    void on_actionOptionsActionFailedComboBox_activated(int index);

    // Instructions and captures.
    void showActionOptionsInstructions(const QString &instructions);
    void hideActionOptionsInstructions();
    void screenPositionButtonClicked();
    void receiveKeystrokeWhileSettingScreenPosition(long nativeKeycode, Qt::KeyboardModifiers modifiers);
    void on_clickAndDragDeltaSetButton_clicked();
    void receiveKeystrokeWhileSettingDragDelta(long nativeKeycode, Qt::KeyboardModifiers modifiers);

    // Pages.
    void refreshPerformKeystrokeActionOptions();
    void on_performKeystrokeSetButton_clicked();
    void refreshCommonMagnifierUI();
    void refreshOnScreenKeyboardOptions();
    void refreshClickActionOptions();
    void refreshClickAndDragActionOptions();
    void refreshScrollActionOptions();
    void refreshMoveMouseActionOptions();
    void refreshMoveWindowOptions();
    void refreshResizeWindowOptions();
    void on_resizeWindowTargetComboBox_activated(int index);

    // Applications, files, scripts and shell.
    void setOptionUsingFileBrowser(const QString &caption, const QString &filter, const QString &undoText,
                                   const QString &optionName, ApplicationManager::FileBrowserDirectory directory);
    void setOptionUsingActionFileBrowser(const QString &kind, const QString &caption, const QString &filter,
                                         const QString &undoText, const QString &optionName);
    void setOptionUsingFileAndFolderBrowser(const QString &caption, const QString &undoText,
                                            const QString &optionName,
                                            ApplicationManager::FileBrowserDirectory directory);
    // The option "application" from the application chooser.
    void setApplicationUsingChooser(const QString &undoText);
    void refreshQuitApplicationOptions();
    void on_activateApplicationBrowseButton_clicked();
    void on_quitApplicationBrowseButton_clicked();
    void on_toggleApplicationBrowseButton_clicked();
    void on_openFileBrowseButton_clicked();
    void on_runAppleScriptBrowseButton_clicked();
    void on_runAutomatorWorkflowBrowseButton_clicked();

    // Menus and projects.
    void refreshOpenCloseMenuPage();
    void on_openCloseMenuProjectComboBox_activated(int index);
    void on_openCloseMenuListWidget_itemSelectionChanged();
    void on_openProjectBrowseButton_clicked();
    void on_closeProjectBrowseButton_clicked();

    // UI-element actions.
    void onUIElementActionUIElementPicked();
    void onUIElementActionComboBoxActivated(int index);
    void refreshUIElementActionOptions();

    // Comments, nested macros and MIDI.
    void refreshCommentActionOptions();
    void refreshNestedMacroActionOptions();
    void refreshMIDIEventOptions();
    void refreshMIDIDevices();

    // Message boxes.
    void refreshMessageBoxOptions();
    void refreshMessageBoxIcon();
    void refreshMessageBoxDontShowAgainOptions();
    void on_messageBoxDontShowAgainCheckBox_clicked(bool checked);
    void on_messageBoxDontShowAgainResetButton_clicked();
    void on_messageBoxIconButton_clicked();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The macro, or the holder of a nested-macros file, read whole from the
    // file before anything is asked or imported.
    FileOpenOutcome importSingleMacroUnderModelIndex(std::unique_ptr<NWMacroAction> macro, const QModelIndex &index);
    FileOpenOutcome importNestedMacrosIntoDirectory(std::unique_ptr<NWActionDirectory> holder,
                                                    NWActionDirectory *folder);

    using RefreshFunction = std::function<void()>;

    // ---- Construction ----
    void createMenus();
    // A menu entry with its shortcut (none when empty) that runs the slot.
    QAction *createMenuEntry(const QString &text, QObject *parent, const QString &shortcut,
                             void (QtMacroEditorWindow::*slot)());
    void setupActionList();
    void setupLibraryBrowser();
    void monitorWidgetsForFocusAndSelectionChanges();
    void setActionOptionSectionToIdealWidth();
    void setupAndConnectUIElements();
    void setupMagnifierAndKeyboardBindings();
    void setupPointerBindings();
    void setupWindowBindings();
    void setupApplicationAndFileBindings();
    void setupMenuAndProjectBindings();
    void setupUIElementActionBindings();
    void setupCommentAndMIDIBindings();
    void setupMessageBoxBindings();

    // ---- Binding ----
    void bind(QObject *object, const QString &kind, const QString &option, const QString &description);
    void setupDoubleSpinBox(QtCustomUndoDoubleSpinBox *box, const QString &kind, const QString &option,
                            const QString &description);
    void setupSpinBox(QtCustomUndoSpinBox *box, const QString &kind, const QString &option,
                      const QString &description);
    void setupCheckBox(QCheckBox *box, const QString &kind, const QString &option, const QString &description);
    void setupComboBox(QComboBox *box, const QString &kind, const QString &option, const QString &description);
    void setupColorButton(QColorButton *button, const QString &kind, const QString &option,
                          const QString &description);
    void setupLineEditOrTextEdit(QObject *widget, const QString &kind, const QString &option,
                                 const QString &description, bool integerValidator);
    void setupRadioButtonGroup(const QString &kind, const QString &option, const QString &description,
                               const QList<QAbstractButton *> &buttons, const QList<QVariant> &values);
    void setupScreenPositionSetButton(QAbstractButton *button, const QString &kind, const QString &optionX,
                                      const QString &optionY, const QString &description,
                                      const QString &instructions);
    void setupUIElementPicker(QtUIElementPicker *picker, const QString &kind, const QString &option,
                              const QString &editActionDescription, const QString &editorDescription,
                              const QString &instructions, const QString &role, bool showMousePosition,
                              bool requireActions);
    void setupUIElementPickerWithOffset(QtUIElementPicker *picker, const QString &kind, const QString &option,
                                        const QString &editActionDescription, const QString &editorDescription,
                                        const QString &instructions, const QString &offsetEditDescription,
                                        const QString &offsetInstructions, const QString &role,
                                        bool showMousePosition, bool requireActions);
    void setActionOptionFromUI(QObject *widget, QVariant newValue, QVariant oldValue, bool openEnded);
    // An action of a read-only macro (a disk library's) is read-only too.
    static bool isEditableAction(const NWAction *action);
    const QHash<QString, RefreshFunction> &getActionSpecificRefreshFunctions();
    void enablePickerForSpecificWindow(QtUIElementPicker *picker);
    // Every option step: the current action's options, "setOption" with the
    // new value and, on undo, the old one.
    void executeOptionStep(NWAction *action, const QString &label, const QString &option,
                           const QVariant &newValue, const QVariant &oldValue);

    // ---- Selection helpers ----
    QModelIndexList librarySelection() const;
    QModelIndex libraryIndexForPath(const QStringList &path) const;
    void setLibraryButtonVisibility(QPushButton *button, bool visible);

    // ---- Captures ----
    void returnFromInstructions(bool refreshPanel);
    void applyUndoState(const UIState &state);
    void reportMissingLibraryPath(const QString &title, const QString &text, const QStringList &path);
    template <typename SpinBox, typename Slot>
    void setupOpenEndedSpinBox(SpinBox *box, const QString &kind, const QString &option, const QString &description,
                               Slot slot);
    // Ends a capture by keystroke; true when it was the accept keystroke and
    // the capture's action is still there.
    bool endCaptureAcceptingWith(long nativeKeycode, Qt::KeyboardModifiers modifiers);
    // Takes the overlay and the interception away and brings the page back.
    void endCapture();
    void recordCapturedPoint(const QString &label, const QString &optionX, const QString &optionY,
                             const QPoint &point);

    // ---- Pages ----
    // The UI element held in an option, when it holds one.
    static UIElementIdentifier *uiElementOption(NWAction *action, const QString &option);
    // The start element of a click-and-drag action, when it has one.
    static UIElementIdentifier *dragStartElement(NWAction *action);
    void showTargetRows(const QList<QWidget *> &widgets, bool visible);
    // The rows that the move and resize pages (named after their kind) show
    // for the action's target type.
    void refreshWindowTargetRows(const QString &kind);
    // A widget of the form by its object name.
    template <typename T>
    T *formWidget(const QString &name) const
    {
        T *widget = findChild<T *>(name);
        Q_ASSERT_X(widget, "formWidget", qPrintable(name));
        return widget;
    }
    // The UI-element rows or the screen-position rows of a pointer page
    // (named after its kind), by the action's target type.
    void refreshElementOrPositionRows(const QString &kind);
    // The display choices; the one of the target window only for windows.
    void fillDisplayComboBox(QComboBox *box, bool withTargetWindow = true);
    // The radio group of the side or corner that is placed: nine buttons
    // named after the kind, the values that windows and message boxes store.
    void setupHotSpotRadioGroup(const QString &kind, const QString &option, const QString &description);
    // The action shown, when it is of the kind and may be changed in the
    // active project's history; else null.
    NWAction *editableCurrentActionOfKind(const QString &kind) const;
    void appendMessageToMenuList(const QString &text);

    // ---- Import ----
    // The folder at `index` when it is writable in the active project; else
    // null.
    QPointer<NWActionDirectory> importFolder(const QModelIndex &index) const;
    // After a question: the index of the folder when it is still there and
    // writable and its project is still the active one; else an invalid one.
    QModelIndex importFolderAfterQuestion(const QPointer<NWActionDirectory> &folder,
                                          const NWProjectSharedPtr &project) const;

    // ---- Clipboard and disk ----
    // A payload read into the container; false after logging the failure.
    bool readClipboardPayload(const QString &mimeType, QtMacroEditorClipboardItems &container,
                              const QString &failureText) const;
    void putOnClipboard(const QString &mimeType, const QByteArray &bytes);
    // The names of the folders between a library item's root and the item;
    // false for a root or an item outside any library.
    bool libraryPathBelowRoot(NWAbstractLibraryItem *item, QStringList &path) const;
    void finishMacroExport(const QPointer<NWMacroAction> &macro, const QString &path, bool nested);

    // ---- Library ----
    using LibraryMenuHandler = std::function<void(QMenu *, const QModelIndex &clicked, const QModelIndex &folder)>;

    Ui_QtMacroEditorWindow *ui;
    EditorActionManagerCollection *editorActionManagers = nullptr;
    QMacroActionLibraryModel *libraryModel = nullptr;
    QtActionsListTableModel *actionsListModel = nullptr;

    QAction *undoMenuAction = nullptr;
    QAction *redoMenuAction = nullptr;
    QAction *cutMenuAction = nullptr;
    QAction *copyMenuAction = nullptr;
    QAction *pasteMenuAction = nullptr;
    QAction *clearMenuAction = nullptr;
    QAction *importMacroMenuAction = nullptr;
    QAction *exportMacroMenuAction = nullptr;
    QAction *runMacroMenuAction = nullptr;
    QAction *runActionMenuAction = nullptr;
    QAction *quickCopyToProjectMenuAction = nullptr;
    QAction *quickCopyToGlobalLibraryMenuAction = nullptr;
    QAction *copyToGlobalLibraryMenuAction = nullptr;
    QAction *moveGlobalItemsToTrashMenuAction = nullptr;
    QAction *quickCopyToProjectButtonMenuAction = nullptr;
    QMenu *fileMenu = nullptr;
    QMenu *editMenu = nullptr;
    QMenu *windowsMenu = nullptr;
    QMenu *helpMenu = nullptr;
    QKeySequence quickCopyShortcut;
    QtDraggableItemMenu *macroActionButtonMenu = nullptr;
    QtDraggableItemMenu *addActionButtonMenu = nullptr;
    QList<int> savedActionListColumnWidths;
    QModelIndex currentLibraryIndex;

    // Option binding.
    QMap<QString, QList<QObject *>> actionOptionWidgets;
    QHash<QString, RefreshFunction> actionSpecificRefreshFunctions;
    QPointer<ColumnResizer> actionOptionsColumnResizer;
    QPointer<QObject> focusSignaller;

    // The action, project and state that an open colour dialog edits: its
    // colour goes there, whatever the window shows when it closes.
    struct ColorEdit
    {
        QPointer<QObject> button;
        QPointer<NWAction> action;
        NWProjectWeakPtr project;
        UIState state;
    };
    ColorEdit colorEdit;

    // Captures.
    QPointer<QScreenPositionHighlighter> screenPositionHighlighter;
    QPointer<QtUIElementDeltaHighlighter> dragDeltaHighlighter;
    // The action and project a capture writes into; a capture whose action
    // or project went away ends as cancelled.
    QPointer<NWAction> captureAction;
    NWProjectWeakPtr captureProject;
    QString screenPositionOptionX;
    QString screenPositionOptionY;
    QString screenPositionUndoText;
    QPointer<QWidget> pageToReturnTo;
    // The target of the UI-element action's picker when its pick began: a
    // pick that stored nothing (cancelled) changes no command.
    QPointer<QObject> targetBeforeUIElementPick;
    bool uiElementPickStarted = false;
};
