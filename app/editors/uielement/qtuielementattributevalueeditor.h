#pragma once

#include "ui_qtuielementattributevalueeditor.h"

// The highlighters' header needs the identifier's declaration first.
#include "uielementidentifier.h"
#include "elementhighlighters.h"

#include <QDialog>
#include <QPointer>
#include <QVariant>

class QDialogButtonBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QtFixedMenuPushButton;
class QtUIElementHighlighter;

// "Edit Multiple Attribute Values": the values one attribute may match, each
// as one line of text of the attribute's type; typed, taken from an element
// picked on screen, or added as the translations of a value.
class QtUIElementAttributeValueEditor : public QDialog
{
    Q_OBJECT
public:
    // The role under which an entry keeps its last text that parsed.
    static constexpr int lastParsedTextRole = Qt::UserRole + 1;

    QtUIElementAttributeValueEditor(const QVariant &value, const QString &attributeName,
                                    const QString &applicationId, QWidget *parent);
    ~QtUIElementAttributeValueEditor() override;

    Ui_QtUIElementAttributeValueEditor *form() const { return ui; }
    QVariant::Type valueType() const { return m_valueType; }
    bool isPicking() const { return !m_highlighter.isNull(); }
    QWidget *infoWindow() const { return m_infoWindow; }

    // None: an empty text; one: that value; several: the list. Values of a
    // list that were not of the edited type are kept, after the others.
    QVariant value() const;
    void addItem(const QString &text);

public slots:
    void refreshEnabled();
    void on_addButton_clicked();
    void on_removeButton_clicked();
    void on_addTranslationsButton_clicked();
    void on_addValueFromUIElementButton_clicked();
    void receiveKeystrokeWhileSettingUIElement(long nativeKeycode, Qt::KeyboardModifiers modifiers);
    void addAttributeValueFromSelectedUIElement();
    void showInstructions(QString instructions);
    void hideInstructions();
    void createInfoWindow(QString text);
    void destroyInfoWindow();
    void on_valueListWidget_itemChanged(QListWidgetItem *item);

private:
    // Shown on the next pass of the event loop, after the pick has ended.
    void informLater(const QString &text) const;

    Ui_QtUIElementAttributeValueEditor *ui;
    QString m_attributeName;
    QString m_applicationId;
    QVariant::Type m_valueType = QVariant::String;
    QVariantList m_otherTypedValues;
    QPointer<QtUIElementHighlighter> m_highlighter;
    QPointer<QWidget> m_infoWindow;
};
