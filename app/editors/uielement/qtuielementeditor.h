#pragma once

#include "ui_qtuielementeditor.h"

#include "nwprojectentity.h"
#include "uielementcollection.h"
#include "uielementsearchoption.h"
#include "uistate.h"

#include <QDialog>
#include <QItemSelection>
#include <QPointer>
#include <QSet>

class EditorActionManager;
class EditorActionManagerCollection;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QSplitter;
class QTableView;
class QtAdjustedCustomUndoLineEdit;
class QtAdjustedPushButton;
class QtAdjustedRadioButton;
class QtExistingUIElementHighlighter;
class QtUIElementAttributesTableModel;
class QtUIElementHierarchyTableModel;
class QtUIElementHighlighter;
class QtUIElementListTableModel;
class QtUIElementOffsetHighlighter;
class QDialogButtonBox;
class UIElement;
class UIElementCollection;

// The modal "Advanced UI Element Editor": edits a collection of recorded
// elements in place (their order, matching method, offset, defining
// attributes and values), adds elements and sets offsets by pointing on
// screen, and highlights matches. It keeps an undo history of its own that
// ends with the dialog; the caller decides what to do with the result.
class QtUIElementEditor : public QDialog
{
    Q_OBJECT
public:
    // Bits of the dialog's UIState.
    enum UIStateFlag {
        SelectedElementState = 0x80,     // key 1: the selected element
        SelectedHierarchyRowState = 0x100, // key 2: the selected hierarchy row
    };
    enum UIStateKey {
        SelectedElementKey = 1,
        SelectedHierarchyRowKey = 2,
    };

    QtUIElementEditor(UIElementCollection *collection, const QString &uiElementInstructions,
                      const QString &uiElementEditActionDescription, const QString &uiElementEditorDescription,
                      const QString &offsetInstructions, const QString &offsetEditDescription,
                      const QString &uiElementRole, bool showMousePosition, bool requireActions, bool hasOffset,
                      QWidget *parent);
    ~QtUIElementEditor() override;

    Ui_QtUIElementEditor *form() const { return ui; }
    UIElementCollection *collection() const { return m_collection; }
    QtUIElementListTableModel *listModel() const { return m_listModel; }
    QtUIElementHierarchyTableModel *hierarchyModel() const { return m_hierarchyModel; }
    QtUIElementAttributesTableModel *attributesModel() const { return m_attributesModel; }
    QString uiElementEditActionDescription() const { return m_uiElementEditActionDescription; }

    EditorActionManager *actionManager() const;
    NWProjectSharedPtr currentProject() const;
    UIStateRetriever getUIStateRetriever(int flags) const;
    UIState getUiState(int flags) const;
    void setUiState(const UIState &state);

    UIElement *selectedUIElement() const;
    int indexOfSelectedUIElementInHierarchy() const;
    void selectUIElement(UIElement *element);
    void setIndexOfSelectedUIElementInHierarchy(int row);
    QList<int> UIElementListCurrentSelectedRows() const;

    void refresh();
    void refreshSelectedUIElementOptions();
    void refreshUIElementAttributes();

    static UIElementSearchOptions searchOptions();
    bool shouldIgnoreKeyEvents() const { return !m_pickingHighlighter.isNull(); }
    bool isSettingOffset() const { return !m_offsetHighlighter.isNull(); }
    QtUIElementOffsetHighlighter *offsetHighlighter() const;
    QWidget *currentHighlight() const;
    QWidget *infoWindow() const { return m_infoWindow; }

    void acceptAndSetHighlightedUIElement(const QPointer<QtUIElementHighlighter> &highlighter);
    void showInstructions(const QString &text);
    void hideInstructions();
    void createInfoWindow(const QString &text);
    void destroyInfoWindow();
    QSet<QString> acceptAndCancelKeystrokes() const;
    QSet<QString> acceptCancelAndMoveKeystrokes() const;
    // The attribute table's context menu for the cell, not yet shown.
    QMenu *createAttributeContextMenu(const QModelIndex &index);

public slots:
    void on_addElementButton_clicked();
    void receiveKeystrokeWhileSettingUIElement(long nativeKeycode, Qt::KeyboardModifiers modifiers);
    void on_setButton_clicked();
    void receiveKeystrokeWhileSettingUIElementOffset(long nativeKeycode, Qt::KeyboardModifiers modifiers);
    void on_highlightButton_clicked(bool checked);
    void on_highlightSelectedElementButton_clicked();
    void on_highlightHierarchySelectionButton_clicked();
    void updateHighlightedElement();
    void clearCurrentHighlightingPicker();

    void undo();
    void redo();
    void on_undoButton_clicked();
    void on_redoButton_clicked();
    void UIElementListSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void UIElementHierarchySelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void on_removeElementButton_clicked();
    void on_offsetXLineEdit_editUpdated(const QString &oldText, const QString &newText);
    void on_offsetXLineEdit_editingFinished();
    void on_offsetYLineEdit_editUpdated(const QString &oldText, const QString &newText);
    void on_offsetYLineEdit_editingFinished();
    void on_matchingMethodButtonGroup_buttonClicked(QAbstractButton *button);
    void on_uiElementAttributesTableView_clicked(const QModelIndex &index);
    void on_uiElementAttributesTableView_doubleClicked(const QModelIndex &index);
    void on_uiElementAttributesTableView_customContextMenuRequested(const QPoint &pos);
    void on_degenerateLabel_linkActivated(const QString &link);
    void on_proToolsHackCheckBox_clicked(bool checked);
    void on_logicProHackCheckBox_clicked(bool checked);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void moveThroughHistory(bool undoing);
    // Shows the levels of the selected element when the list changed under it.
    void followListSelection();
    // One continuous edit of an offset field: the point with the typed
    // coordinate, undone to the point with the coordinate the edit began at.
    void editOffset(QObject *lineEdit, bool horizontal, const QString &oldText, const QString &newText);
    void setApplicationSpecificOption(const char *key, const QString &label, bool checked);
    // Ends a mode of pointing on screen: the highlighter goes, the keys are
    // given back, the dialog comes back.
    void endScreenMode(QPointer<QWidget> &highlighter);
    void flashButton(QAbstractButton *button);

    Ui_QtUIElementEditor *ui;
    QPointer<UIElementCollection> m_collection;
    QString m_uiElementInstructions;
    QString m_uiElementEditActionDescription;
    QString m_uiElementEditorDescription;
    QString m_offsetInstructions;
    QString m_offsetEditDescription;
    QString m_uiElementRole;
    bool m_showMousePosition;
    bool m_requireActions;
    bool m_hasOffset;

    EditorActionManagerCollection *m_actionManagerCollection = nullptr;
    QtUIElementListTableModel *m_listModel = nullptr;
    QtUIElementHierarchyTableModel *m_hierarchyModel = nullptr;
    QtUIElementAttributesTableModel *m_attributesModel = nullptr;

    QPointer<QWidget> m_pickingHighlighter;
    QPointer<QWidget> m_offsetHighlighter;
    QPointer<QtExistingUIElementHighlighter> m_currentHighlight;
    QPointer<QWidget> m_infoWindow;
};
