#pragma once

#include "ui_qtuielementpicker.h"

// The highlighters' header needs the identifier's declaration first.
#include "uielementidentifier.h"
#include "elementhighlighters.h"
#include "macroeditorservices.h"
#include "nwaction.h"
#include "uielementsearchoption.h"

#include <QMetaType>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

class NWAction;
class QAction;
class QLabel;
class QMenu;
class QToolButton;
class QtElidedToolButton;
class QtUIElementHighlighter;
class UIElement;
class UIElementCollection;

Q_DECLARE_METATYPE(MacroEditorServices *)

// Shows the UI-element target held in one option of an action and sets it:
// by pointing at another application's user interface and pressing the
// accept keystroke, from the clipboard, or in the advanced editor on a copy.
// Each change of the target is one undo step in the macro editor.
class QtUIElementPicker : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(MacroEditorServices *macroEditor READ macroEditor WRITE setMacroEditor NOTIFY macroEditorChanged)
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

    Ui_QtUIElementPicker *form() const { return ui; }
    QMenu *elementMenu() const { return m_menu; }

    // The macro editor is the window that owns the picker's page; it
    // outlives the picker.
    virtual MacroEditorServices *macroEditor() const { return m_macroEditor; }
    virtual void setMacroEditor(MacroEditorServices *value);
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
    // The macro editor's undo history of the active project; null without one.
    EditorActionManager *editorActionManager() const;
    // Makes the collection the option's value as one undo step; without an
    // action or an undo history nothing changes and the collection is
    // deleted (false).
    bool setUIElementCollection(UIElementCollection *collection);
    QSet<QString> acceptAndCancelKeystrokes() const;
    QSet<QString> acceptCancelAndMoveKeystrokes() const;
    bool isPicking() const { return !m_highlighter.isNull(); }
    QtUIElementHighlighter *highlighter() const { return m_highlighter; }

    static UIElementSearchOptions searchOptions();
    // Tells the user, on the next pass of the event loop, that nothing
    // could be read under the pointer.
    static void warnAboutNullUIElement();
    // The same for a picked element: that nothing could be read, or that it
    // lies deeper than a macro keeps and its recording stopped short.
    static void warnAboutPickedUIElement(const UIElement *element);
    // Tells that the accept key found no element of the type wanted (a menu
    // item, a window) under the pointer, so nothing was recorded, and why
    // that can be.
    static void warnAboutNoElementOfType(const QString &type);

    QSize sizeHint() const override;
    void setMinimumHeight(int height);
    void setMinimumSize(int width, int height);
    void setMinimumSize(const QSize &size);

signals:
    void showInstructions(QString instructions);
    void hideInstructions();
    void UIElementPicked();
    void macroEditorChanged();
    void macroEditorChangedToValue(MacroEditorServices *oldValue, MacroEditorServices *newValue);
    void actionChanged();
    void actionChangedToValue(NWAction *oldValue, NWAction *newValue);
    void optionNameChanged();
    void optionNameChangedToValue(QString oldValue, QString newValue);
    void uiElementInstructionsChanged();
    void uiElementInstructionsChangedToValue(QString oldValue, QString newValue);
    void uiElementEditorDescriptionChanged();
    void uiElementEditorDescriptionChangedToValue(QString oldValue, QString newValue);
    void uiElementEditActionDescriptionChanged();
    void uiElementEditActionDescriptionChangedToValue(QString oldValue, QString newValue);
    void offsetInstructionsChanged();
    void offsetInstructionsChangedToValue(QString oldValue, QString newValue);
    void offsetEditDescriptionChanged();
    void offsetEditDescriptionChangedToValue(QString oldValue, QString newValue);
    void uiElementRoleChanged();
    void uiElementRoleChangedToValue(QString oldValue, QString newValue);
    void showMousePositionChanged();
    void showMousePositionChangedToValue(bool oldValue, bool newValue);
    void requireActionsChanged();
    void requireActionsChangedToValue(bool oldValue, bool newValue);
    void hasOffsetChanged();
    void hasOffsetChangedToValue(bool oldValue, bool newValue);

public slots:
    void refresh();
    void openUIElementEditor();
    void on_UIElementButton_clicked();
    void receiveKeystrokeWhileSettingUIElement(long nativeKeycode, Qt::KeyboardModifiers modifiers);
    void on_degenerateLabel_linkActivated(QString link);
    void updateMenu();
    void copyUIElement();
    void pasteUIElement();

private:
    // Stores a property and emits both of its change signals, always.
    template <typename T>
    void setAndNotify(T &member, const T &value, void (QtUIElementPicker::*plain)(),
                      void (QtUIElementPicker::*valued)(T, T));
    void recordPickedElement(const QPointer<QtUIElementHighlighter> &highlighter);
    void endPick();

    Ui_QtUIElementPicker *ui;
    QMenu *m_menu = nullptr;
    QAction *m_copyMenuAction = nullptr;
    QAction *m_pasteMenuAction = nullptr;
    QPointer<QtUIElementHighlighter> m_highlighter;

    MacroEditorServices *m_macroEditor = nullptr;
    QPointer<NWAction> m_action;
    QString m_optionName;
    QString m_uiElementInstructions;
    QString m_uiElementEditorDescription;
    QString m_uiElementEditActionDescription;
    QString m_offsetInstructions;
    QString m_offsetEditDescription;
    QString m_uiElementRole;
    bool m_showMousePosition = true;
    bool m_requireActions = false;
    bool m_hasOffset = true;
};
