#pragma once

#include <QTextCursor>

class QAbstractSpinBox;
class QLineEdit;
class QObject;
class QWidget;

// Applies the Edit-menu queries and commands to one widget, normally the
// focus widget, when it is a line edit, text edit, plain text edit or spin box.
class TextWidgetProxy
{
public:
    explicit TextWidgetProxy(QWidget *widget);

    bool isTextWidget() const;
    QLineEdit *getLineEdit() const;
    QTextCursor getTextCursor() const;

    bool canCopy() const;
    bool canPaste() const;
    bool canCutOrClear() const;

    void cut() const;
    void copy() const;
    void paste() const;
    void clear() const;

    // Connects the widget's selection changes, reduced to changes between
    // "has a selection" and "has none", to the receiver's slot (SLOT() text).
    void connectSelectionChangedToSlot(QObject *receiver, const char *slot) const;

    static QLineEdit *getSpinBoxLineEdit(QAbstractSpinBox *spinBox);

private:
    QObject *commandTarget() const;

    QWidget *m_widget;
};
