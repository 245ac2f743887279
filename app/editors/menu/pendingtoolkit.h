/*
 * Declares input widgets that report an edit with its starting value, plus thin subclasses of Qt
 * controls and a helper for equal column widths. The editing widgets share one pattern: a
 * remembered start, a signal with start and present value, and a slot that begins a new edit. The
 * subclasses inherit their constructors and mostly add only a type of their own.
 */
#pragma once

// Minimal stand-ins for toolkit widgets that have not joined the toolkit
// yet; each goes once the toolkit's own class is merged.

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

class QGridLayout;
class QLayout;

// The start of an edit is fixed at the first keystroke and kept until editingFinished or a call of
// resetUndoData.
class QtCustomUndoLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit QtCustomUndoLineEdit(QWidget *parent = nullptr);
signals:
    void editUpdated(QString oldText, QString currentText);
public slots:
    // Only the flag is cleared; the next keystroke overwrites the old start.
    void resetUndoData() { m_startSet = false; }
    // Follows changes by the program too, so an edit begun after setText starts from that text.
    void onTextChanged(const QString &text) { m_current = text; }
    void onTextEdited(const QString &text);

private:
    // Tells whether `m_start` belongs to a running edit. A flag is needed because an empty text is
    // a valid start.
    bool m_startSet = false;
    QString m_start;
    QString m_current;
};

// Does for several lines what QtCustomUndoLineEdit does for one. QPlainTextEdit has no signals for
// user edits or for the end of editing, so the class declares its own and tells the two sources of
// change apart by a flag.
class QtCustomUndoPlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit QtCustomUndoPlainTextEdit(QWidget *parent = nullptr);
    void setOverrideSizeHint(QSize size) { m_override = size; }
    QSize sizeHint() const override;
signals:
    void editUpdated(QString oldText, QString currentText);
    void textEdited(QString newText);
    void editingFinished();
public slots:
    // Like losing the focus, this ends the edit, but without emitting editingFinished.
    void resetUndoData() { m_startSet = false; }
    // The way to set text without having it reported as an edit; a plain setPlainText would be
    // reported.
    void programaticallySetText(const QString &text);
    void onTextChanged();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_startSet = false;
    bool m_programmatic = false;
    QString m_start;
    QString m_current;
    // Negative sides mean that no override is set.
    QSize m_override{-1, -1};
};

// Needs no flag for a running edit: the start is taken when the focus arrives, and a change is
// reported only while the focus is there.
class QtCustomUndoSpinBox : public QSpinBox
{
    Q_OBJECT
public:
    explicit QtCustomUndoSpinBox(QWidget *parent = nullptr);
signals:
    void editUpdated(int oldValue, int newValue);
public slots:
    // Makes the present value the new start while the focus stays, so later reports count from
    // here.
    void resetUndoData() { m_start = value(); }
    void onValueChanged(int value);

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    int m_start = 0;
};

// Same rules as QtCustomUndoSpinBox, with fractional values.
class QtCustomUndoDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit QtCustomUndoDoubleSpinBox(QWidget *parent = nullptr);
signals:
    void editUpdated(double oldValue, double newValue);
public slots:
    void resetUndoData() { m_start = value(); }
    void onValueChanged(double value);

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    double m_start = 0;
};

// Q_OBJECT gives this and the similar classes below a meta-object of their own, so qobject_cast
// can tell them from their Qt base.
class QtAdjustedComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
};

class QtCustomizableComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
};

class QtAdjustedCustomizableComboBox : public QtCustomizableComboBox
{
    Q_OBJECT
public:
    using QtCustomizableComboBox::QtCustomizableComboBox;
};

class QtAdjustedPushButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};

class QtElidedButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};

// Adds nothing to the edit tracking, which comes unchanged from the base class.
class QtAdjustedCustomUndoSpinBox : public QtCustomUndoSpinBox
{
    Q_OBJECT
public:
    using QtCustomUndoSpinBox::QtCustomUndoSpinBox;
};

class QtAdjustedCustomUndoDoubleSpinBox : public QtCustomUndoDoubleSpinBox
{
    Q_OBJECT
public:
    using QtCustomUndoDoubleSpinBox::QtCustomUndoDoubleSpinBox;
};

class QtAdjustedCustomUndoLineEdit : public QtCustomUndoLineEdit
{
    Q_OBJECT
public:
    using QtCustomUndoLineEdit::QtCustomUndoLineEdit;
};

class QKeystrokeLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    void setCheckAvailability(bool check) { m_check = check; }
signals:
    void keystrokeEdited(QString keystroke);

private:
    bool m_check = false;
};

class QtAdjustedKeystrokeLineEdit : public QKeystrokeLineEdit
{
    Q_OBJECT
public:
    using QKeystrokeLineEdit::QKeystrokeLineEdit;
};

class QColorButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    QColor color() const { return m_color; }
public slots:
    void setColor(QColor color) { m_color = color; }
signals:
    void colorChanged();
    void colorFinalized(QColor oldColor, QColor newColor);

private:
    QColor m_color;
};

// Grids are registered once each with the column to align; updateWidth then has to be called, as
// adding a layout changes no width.
class ColumnResizer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void addWidgetsFromLayout(QLayout *layout, int column);
public slots:
    void updateWidth();

private:
    // The grids are not owned and must still exist whenever updateWidth runs. The number is the
    // column within that grid.
    QList<QPair<QGridLayout *, int>> m_columns;
};

class NWMacroAction;
class QMimeData;

class QMacroActionLibraryModel
{
public:
    static NWMacroAction *macroActionFromMimeData(const QMimeData *) { return nullptr; }
};
