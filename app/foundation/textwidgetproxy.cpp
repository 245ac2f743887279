/*
 * Lets one set of edit queries and commands work on Qt widgets that share no text interface. They
 * first look for a line edit, either the widget or the one inside a spin box, and otherwise turn
 * to the widget itself. Nothing is cached: the widget is examined anew on each call through a
 * plain pointer, so it must still exist then. With a null widget the queries answer false and the
 * commands do nothing.
 */
#include "textwidgetproxy.h"

#include "selectionsignaller.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextEdit>

namespace {

const QSet<const QMetaObject *> &textWidgetClasses()
{
    static const QSet<const QMetaObject *> classes{
        &QLineEdit::staticMetaObject, &QTextEdit::staticMetaObject,
        &QPlainTextEdit::staticMetaObject, &QAbstractSpinBox::staticMetaObject};
    return classes;
}

// Line edits are dealt with before this is asked; a widget that is neither kind of text edit
// counts as read-only, so it is not offered editing.
bool readOnly(QWidget *widget)
{
    if (auto *textEdit = qobject_cast<QTextEdit *>(widget))
        return textEdit->isReadOnly();
    if (auto *textEdit = qobject_cast<QPlainTextEdit *>(widget))
        return textEdit->isReadOnly();
    return true;
}

} // namespace

TextWidgetProxy::TextWidgetProxy(QWidget *widget) : m_widget(widget) {}

bool TextWidgetProxy::isTextWidget() const
{
    if (!m_widget)
        return false;
    // Climbs the base classes, so subclasses count too: a QSpinBox misses at its own class and
    // matches at QAbstractSpinBox, while a QLabel climbs to the end and gives false.
    for (const QMetaObject *meta = m_widget->metaObject(); meta; meta = meta->superClass()) {
        if (textWidgetClasses().contains(meta))
            return true;
    }
    return false;
}

QLineEdit *TextWidgetProxy::getLineEdit() const
{
    if (auto *lineEdit = qobject_cast<QLineEdit *>(m_widget))
        return lineEdit;
    if (auto *spinBox = qobject_cast<QAbstractSpinBox *>(m_widget))
        return getSpinBoxLineEdit(spinBox);
    return nullptr;
}

QLineEdit *TextWidgetProxy::getSpinBoxLineEdit(QAbstractSpinBox *spinBox)
{
    return spinBox ? spinBox->findChild<QLineEdit *>() : nullptr;
}

QTextCursor TextWidgetProxy::getTextCursor() const
{
    if (auto *textEdit = qobject_cast<QTextEdit *>(m_widget))
        return textEdit->textCursor();
    if (auto *textEdit = qobject_cast<QPlainTextEdit *>(m_widget))
        return textEdit->textCursor();
    // A null cursor stands for "no text edit"; callers test isNull() before using it.
    return QTextCursor();
}

bool TextWidgetProxy::canCopy() const
{
    if (QLineEdit *lineEdit = getLineEdit())
        return lineEdit->hasSelectedText();
    const QTextCursor cursor = getTextCursor();
    return !cursor.isNull() && cursor.hasSelection();
}

bool TextWidgetProxy::canPaste() const
{
    // QLineEdit has no canPaste() of its own, so its read-only state and the clipboard's text
    // decide.
    if (QLineEdit *lineEdit = getLineEdit())
        return !lineEdit->isReadOnly() && !QApplication::clipboard()->text().isEmpty();
    if (auto *textEdit = qobject_cast<QTextEdit *>(m_widget))
        return textEdit->canPaste();
    if (auto *textEdit = qobject_cast<QPlainTextEdit *>(m_widget))
        return textEdit->canPaste();
    return false;
}

bool TextWidgetProxy::canCutOrClear() const
{
    if (QLineEdit *lineEdit = getLineEdit())
        return !lineEdit->isReadOnly() && lineEdit->hasSelectedText();
    const QTextCursor cursor = getTextCursor();
    return !cursor.isNull() && !readOnly(m_widget) && cursor.hasSelection();
}

// For a spin box the command must go to the inner line edit, which has the cut, copy and paste
// slots. The callers invoke these by name, so no cast to the widget's class is needed.
QObject *TextWidgetProxy::commandTarget() const
{
    if (QLineEdit *lineEdit = getLineEdit())
        return lineEdit;
    return m_widget;
}

void TextWidgetProxy::cut() const
{
    if (QObject *target = commandTarget())
        QMetaObject::invokeMethod(target, "cut");
}

void TextWidgetProxy::copy() const
{
    if (QObject *target = commandTarget())
        QMetaObject::invokeMethod(target, "copy");
}

void TextWidgetProxy::paste() const
{
    if (QObject *target = commandTarget())
        QMetaObject::invokeMethod(target, "paste");
}

void TextWidgetProxy::clear() const
{
    if (QLineEdit *lineEdit = getLineEdit()) {
        // Without a selection del() would delete the character after the cursor.
        if (lineEdit->hasSelectedText())
            lineEdit->del();
        return;
    }
    QTextCursor cursor = getTextCursor();
    // The cursor is a copy, but it edits the widget's own document, so the text goes there without
    // setting the cursor back.
    if (!cursor.isNull())
        cursor.removeSelectedText();
}

// Each call makes a signaller of its own, so connecting the same slot twice has it called twice
// per change. For a widget of another kind nothing is connected.
void TextWidgetProxy::connectSelectionChangedToSlot(QObject *receiver, const char *slot) const
{
    SelectionSignaller *signaller = nullptr;
    if (QLineEdit *lineEdit = getLineEdit()) {
        signaller = new SelectionSignaller(lineEdit);
        QObject::connect(lineEdit, &QLineEdit::selectionChanged, signaller,
                         &SelectionSignaller::onLineEditSelectionChanged);
    } else if (auto *textEdit = qobject_cast<QTextEdit *>(m_widget)) {
        signaller = new SelectionSignaller(textEdit);
        QObject::connect(textEdit, &QTextEdit::selectionChanged, signaller,
                         &SelectionSignaller::onTextEditSelectionChanged);
    } else if (auto *textEdit = qobject_cast<QPlainTextEdit *>(m_widget)) {
        signaller = new SelectionSignaller(textEdit);
        QObject::connect(textEdit, &QPlainTextEdit::selectionChanged, signaller,
                         &SelectionSignaller::onPlainTextEditSelectionChanged);
    }
    if (signaller)
        QObject::connect(signaller, SIGNAL(hasSelectionChanged()), receiver, slot);
}
