/*
 * Declares a form widget that edits one UI-element option of an action. The macro editor, the
 * action and the option name together say which value is being edited; the other properties hold
 * texts and switches for the picking and editing of that value. The class keeps no copy of the
 * target: it is read from the option and written back as an undo step, so the display has to be
 * refreshed when the option changes. Whether a pick is running is not stored as a flag either, but
 * follows from the highlighter pointer being set.
 */
#pragma once

#include "nwaction.h"
#include "qtmacroeditorwindow.h"
#include "uielementsearchoption.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

// These types appear here only behind pointers, so naming them is enough. NWAction and
// QtMacroEditorWindow need their full headers, because the inline getters turn a QPointer to them
// into a raw pointer.
class QAction;
class QLabel;
class QMenu;
class QToolButton;
class QtElidedToolButton;
class QtUIElementHighlighter;
class UIElementCollection;

// The form of the picker, by object name.
struct Ui_QtUIElementPicker
{
    // on_UIElementButton_clicked() carries this member's name in the form that
    // QMetaObject::connectSlotsByName() looks for, as on_degenerateLabel_linkActivated() does for
    // the label. Rename a widget and its slot together.
    QtElidedToolButton *UIElementButton;
    QWidget *widget;
    QToolButton *UIElementMenuButton;
    QLabel *degenerateLabel;

    void setupUi(QWidget *picker);
    void retranslateUi(QWidget *picker);
};

// Shows the UI-element target held in one option of an action and sets it:
// by pointing at another application's user interface and pressing the
// accept keystroke, or from the clipboard. Each change of the target is one
// undo step in the macro editor.
class QtUIElementPicker : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QtMacroEditorWindow *macroEditor READ macroEditor WRITE setMacroEditor NOTIFY macroEditorChanged)
    Q_PROPERTY(NWAction *action READ action WRITE setAction NOTIFY actionChanged)
    Q_PROPERTY(QString optionName READ optionName WRITE setOptionName NOTIFY optionNameChanged)
    Q_PROPERTY(QString uiElementInstructions READ uiElementInstructions WRITE setUiElementInstructions NOTIFY
                   uiElementInstructionsChanged)
    Q_PROPERTY(QString uiElementEditorDescription READ uiElementEditorDescription WRITE
                   setUiElementEditorDescription NOTIFY uiElementEditorDescriptionChanged)
    Q_PROPERTY(QString uiElementEditActionDescription READ uiElementEditActionDescription WRITE
                   setUiElementEditActionDescription NOTIFY uiElementEditActionDescriptionChanged)
    Q_PROPERTY(QString offsetInstructions READ offsetInstructions WRITE setOffsetInstructions NOTIFY
                   offsetInstructionsChanged)
    Q_PROPERTY(QString offsetEditDescription READ offsetEditDescription WRITE setOffsetEditDescription NOTIFY
                   offsetEditDescriptionChanged)
    Q_PROPERTY(QString uiElementRole READ uiElementRole WRITE setUiElementRole NOTIFY uiElementRoleChanged)
    Q_PROPERTY(bool showMousePosition READ showMousePosition WRITE setShowMousePosition NOTIFY
                   showMousePositionChanged)
    Q_PROPERTY(bool requireActions READ requireActions WRITE setRequireActions NOTIFY requireActionsChanged)
    Q_PROPERTY(bool hasOffset READ hasOffset WRITE setHasOffset NOTIFY hasOffsetChanged)
public:
    explicit QtUIElementPicker(QWidget *parent = nullptr);
    ~QtUIElementPicker() override;

    // Gives direct access to the child widgets. What a caller changes through it goes past the
    // properties, so no change signal tells of it.
    Ui_QtUIElementPicker *form() const { return ui; }

    // Null once the window has been destroyed, because the member is a QPointer; callers have to
    // test the result each time they ask.
    virtual QtMacroEditorWindow *macroEditor() const { return m_macroEditor; }
    virtual void setMacroEditor(QtMacroEditorWindow *value);
    // Becomes null when the action is deleted, for instance while the picker is still on screen.
    virtual NWAction *action() const { return m_action; }
    virtual void setAction(NWAction *value);
    virtual QString optionName() const { return m_optionName; }
    virtual void setOptionName(const QString &value);
    virtual QString uiElementInstructions() const { return m_uiElementInstructions; }
    virtual void setUiElementInstructions(const QString &value);
    virtual QString uiElementEditorDescription() const { return m_uiElementEditorDescription; }
    virtual void setUiElementEditorDescription(const QString &value);
    virtual QString uiElementEditActionDescription() const { return m_uiElementEditActionDescription; }
    virtual void setUiElementEditActionDescription(const QString &value);
    virtual QString offsetInstructions() const { return m_offsetInstructions; }
    virtual void setOffsetInstructions(const QString &value);
    virtual QString offsetEditDescription() const { return m_offsetEditDescription; }
    virtual void setOffsetEditDescription(const QString &value);
    virtual QString uiElementRole() const { return m_uiElementRole; }
    virtual void setUiElementRole(const QString &value);
    virtual bool showMousePosition() const { return m_showMousePosition; }
    virtual void setShowMousePosition(bool value);
    virtual bool requireActions() const { return m_requireActions; }
    virtual void setRequireActions(bool value);
    virtual bool hasOffset() const { return m_hasOffset; }
    virtual void setHasOffset(bool value);

    // The target: the option's value, when it is a UI-element collection.
    UIElementCollection *currentUIElementCollection() const;
    // Makes the collection the option's value as one undo step.
    void setUIElementCollection(UIElementCollection *collection);
    QSet<QString> acceptAndCancelKeystrokes() const;
    QSet<QString> acceptCancelAndMoveKeystrokes() const;
    // Read from the QPointer, so it also turns false when the highlighter is destroyed from
    // elsewhere and endPick() never ran.
    bool isPicking() const { return !m_highlighter.isNull(); }

    // Static, so it has no picker at hand: a choice made through requireActions or another
    // property cannot come from here.
    static UIElementSearchOptions searchOptions();
    // Tells the user, on the next pass of the event loop, that nothing
    // could be read under the pointer.
    static void warnAboutNullUIElement();

    QSize sizeHint() const override;
    // This and the two setMinimumSize() overloads hide QWidget functions that are not virtual. A
    // call through a QWidget pointer reaches QWidget's own version and skips these.
    void setMinimumHeight(int height);
    void setMinimumSize(int width, int height);
    void setMinimumSize(const QSize &size);

signals:
    void showInstructions(const QString &instructions);
    void hideInstructions();
    void UIElementPicked();
    // Each property has two signals: the plain one is its NOTIFY signal, the one ending in ToValue
    // carries the old and the new value. Since setAndNotify() emits even for an equal value, a
    // receiver that sets the same property again must guard against endless recursion.
    void macroEditorChanged();
    void macroEditorChangedToValue(QtMacroEditorWindow *oldValue, QtMacroEditorWindow *newValue);
    void actionChanged();
    void actionChangedToValue(NWAction *oldValue, NWAction *newValue);
    void optionNameChanged();
    void optionNameChangedToValue(const QString &oldValue, const QString &newValue);
    void uiElementInstructionsChanged();
    void uiElementInstructionsChangedToValue(const QString &oldValue, const QString &newValue);
    void uiElementEditorDescriptionChanged();
    void uiElementEditorDescriptionChangedToValue(const QString &oldValue, const QString &newValue);
    void uiElementEditActionDescriptionChanged();
    void uiElementEditActionDescriptionChangedToValue(const QString &oldValue, const QString &newValue);
    void offsetInstructionsChanged();
    void offsetInstructionsChangedToValue(const QString &oldValue, const QString &newValue);
    void offsetEditDescriptionChanged();
    void offsetEditDescriptionChangedToValue(const QString &oldValue, const QString &newValue);
    void uiElementRoleChanged();
    void uiElementRoleChangedToValue(const QString &oldValue, const QString &newValue);
    void showMousePositionChanged();
    void showMousePositionChangedToValue(bool oldValue, bool newValue);
    void requireActionsChanged();
    void requireActionsChangedToValue(bool oldValue, bool newValue);
    void hasOffsetChanged();
    void hasOffsetChangedToValue(bool oldValue, bool newValue);

public slots:
    void refresh();
    void on_UIElementButton_clicked();
    // The key comes as a native code and not as a Qt::Key, so it must not be compared with Qt::Key
    // constants.
    void receiveKeystrokeWhileSettingUIElement(long nativeKeycode, Qt::KeyboardModifiers modifiers);
    void on_degenerateLabel_linkActivated(const QString &link);
    void updateMenu();
    void copyUIElement();
    void pasteUIElement();

private:
    // Stores a property and emits both of its change signals, always.
    template <typename T, typename Plain, typename Valued>
    void setAndNotify(T &member, const T &value, Plain plain, Valued valued);
    void endPick();

    // Has no initial value here, unlike the menu pointers below, so the constructor must set it
    // before anything reads it.
    Ui_QtUIElementPicker *ui;
    QMenu *menu = nullptr;
    QAction *copyMenuAction = nullptr;
    QAction *pasteMenuAction = nullptr;
    // Falls back to null by itself when the highlighter is deleted. A raw pointer would dangle and
    // leave isPicking() true.
    QPointer<QtUIElementHighlighter> m_highlighter;

    // The picker refers to the window and the action without keeping them alive; either can go
    // first, and its pointer then reads null.
    QPointer<QtMacroEditorWindow> m_macroEditor;
    QPointer<NWAction> m_action;
    QString m_optionName;
    QString m_uiElementInstructions;
    QString m_uiElementEditorDescription;
    QString m_uiElementEditActionDescription;
    QString m_offsetInstructions;
    QString m_offsetEditDescription;
    QString m_uiElementRole;
    // These starting values apply without any signal, so a receiver that needs them has to read
    // the property once itself.
    bool m_showMousePosition = true;
    bool m_requireActions = false;
    bool m_hasOffset = true;
};
