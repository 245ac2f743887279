/*
 * Collects small GUI routines: bringing stacked pages to the front, styling and validating edits,
 * wait cursors, delayed reactions to input and the text form of check boxes. The page functions
 * climb the parent chain, while the lookup by name starts at the main window and goes down. The
 * timed edits share makeTimer(), which hangs a single-shot timer on the edit. The wait cursors
 * share one static count, which Pop() empties and Push() refills.
 */
#include "kvfwidgethelpers.h"

#include "kvfmainwindow.h"
#include "request.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegExpValidator>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>

int KVFWaitCursor::theStackCount = 0;

namespace {

int uniqueTimedId = 1;

constexpr int kTextDelayMs = 500;
constexpr int kSpinDelayMs = 1500;

void repolish(QWidget *w)
{
    // Style sheet rules that select on a widget's property are not evaluated again when the
    // property changes; polishing anew applies them.
    w->style()->unpolish(w);
    w->style()->polish(w);
}

QWidget *findByName(QWidget *root, const QString &name)
{
    // Depth first: a child and then its whole sub-tree are tested before the next sibling, so the
    // first in that order wins among duplicate names. The root itself is not tested, and children
    // that are no widgets are skipped.
    for (QObject *child : root->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w)
            continue;
        if (w->objectName() == name)
            return w;
        if (QWidget *found = findByName(w, name))
            return found;
    }
    return nullptr;
}

// Shares one fresh number between the edit and its timer, which restarts on
// every change and calls the receiver once the delay has passed.
QTimer *makeTimer(QWidget *edit, int delayMs, QWidget *receiver, const char *slot)
{
    // The edit owns the timer, so it goes when the edit goes. With a delay of 500 ms, changes at
    // 0, 300 and 600 ms restart it twice and call the slot once, at 1100 ms.
    auto *timer = new QTimer(edit);
    timer->setSingleShot(true);
    timer->setInterval(delayMs);
    edit->setProperty("uniqueTimedId", uniqueTimedId);
    timer->setProperty("uniqueTimedId", uniqueTimedId);
    ++uniqueTimedId;
    // This string-based connect needs the slot in the form that the SLOT() macro makes; a plain
    // method name compiles but fails at run time with a warning.
    QObject::connect(timer, SIGNAL(timeout()), receiver, slot);
    return timer;
}

QString indicatorRules(const char *selector, const char *unchecked)
{
    const QString s = QLatin1String(selector);
    // With QCheckBox and unchecked_13 the second rule reads QCheckBox::indicator:unchecked {image:
    // url(:/images/unchecked_13.png);}. The caller chooses just the unchecked picture; the other
    // two are fixed.
    return s + QStringLiteral("::indicator{width: 13px;    height: 13px;}\n")
        + s + QStringLiteral("::indicator:unchecked {image: url(:/images/") + QLatin1String(unchecked)
        + QStringLiteral(".png);}\n")
        + s + QStringLiteral("::indicator:checked {image: url(:/images/checked_13.png);}\n")
        + s + QStringLiteral("::indicator:indeterminate {image: url(:/images/indeterminate_13.png);}\n");
}

QString itemViewStyle(const char *view)
{
    const QString v = QLatin1String(view);
    // A selected item has two looks, so that the user can tell an active view from an inactive
    // one, where the selection turns white on gray.
    return v + QStringLiteral("{show-decoration-selected: 1;}\n")
        + v + QStringLiteral("::item:!selected{color: rgb(0,46,91); background-color: white;}\n")
        + v + QStringLiteral("::item:selected:!active{color: white; background-color: gray;}\n")
        + v + QStringLiteral("::item:selected:active{color: rgb(0,46,91); background-color: rgb(231,231,231);}\n");
}

} // namespace

namespace KVFStyle {
// A namespace-level const has internal linkage unless it was declared extern before. The header's
// declarations make these visible to other sources, so the two lists must stay in step.
const QColor theLightGrey(230, 230, 230);
const QColor theWhite(255, 255, 255);
const QColor theNavy(0, 46, 91);
const QColor theLightBlue(175, 202, 247);
const QColor theTeal(0, 85, 127);
const QColor theTomato(238, 92, 66);
const QString theReadOnlyBackground = QStringLiteral("background-color: rgb(230, 230, 230);");
const QString theListViewStyle = itemViewStyle("QListView");
const QString theTreeWidgetStyle = itemViewStyle("QTreeWidget");
const QString theTableWidgetStyle = itemViewStyle("QTableWidget");
} // namespace KVFStyle

bool RaiseStackPageWith(QWidget *w)
{
    // Each stack on the way up switches to the page that holds w, so nested stacks all end up
    // showing it. The answer is true even for a null w or one with no stack above it.
    for (QWidget *current = w; current && current->parentWidget(); current = current->parentWidget()) {
        if (auto *stack = qobject_cast<QStackedWidget *>(current->parentWidget()))
            stack->setCurrentWidget(current);
    }
    return true;
}

bool RaiseStackPageWith(QWidget *w, const QString &objectName)
{
    // Without a main window to search, or without a match, no page changes and the answer is
    // false.
    auto *window = qobject_cast<QWidget *>(_KVFGetMainWindow(w));
    QWidget *found = window ? findByName(window, objectName) : nullptr;
    if (!found)
        return false;
    return RaiseStackPageWith(found);
}

bool IsWidgetOnActiveStackPage(QWidget *w)
{
    for (QWidget *current = w; current && current->parentWidget(); current = current->parentWidget()) {
        // One stack that shows another page is enough to hide w. With no stack above it w counts
        // as active; a null w does not.
        auto *stack = qobject_cast<QStackedWidget *>(current->parentWidget());
        if (stack && stack->currentWidget() != current)
            return false;
    }
    return w != nullptr;
}

void SetWriteable(QLineEdit *edit)
{
    edit->setReadOnly(false);
    edit->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    repolish(edit);
}

void SetReadonly(QLineEdit *edit)
{
    edit->setReadOnly(true);
    repolish(edit);
}

void SetReadonly(QTextEdit *edit)
{
    edit->setReadOnly(true);
    edit->setStyleSheet(KVFStyle::theReadOnlyBackground);
}

void SetupLineEdit(QLineEdit *edit, const QString &pattern)
{
    // The edit owns the validator, which matches the pattern against the whole text and not just a
    // part of it.
    if (!pattern.isEmpty())
        edit->setValidator(new QRegExpValidator(QRegExp(pattern, Qt::CaseSensitive), edit));
    // Stored before the connection is made, so the property exists when the slot first runs.
    edit->setProperty("prevAcceptable", edit->hasAcceptableInput());
    if (auto *window = qobject_cast<KVFMainWindow *>(_KVFGetMainWindow(edit)))
        QObject::connect(edit, &QLineEdit::textChanged, window, &KVFMainWindow::OnManageLineEdit);
    // A change back and forth makes the window judge the text at once.
    const QString text = edit->text();
    // setText() with an unchanged text emits no textChanged, hence the added space. The connection
    // above must exist by now, or the window would miss both changes.
    edit->setText(text + QLatin1Char(' '));
    edit->setText(text);
}

KVFWaitCursor::KVFWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++theStackCount;
}

KVFWaitCursor::~KVFWaitCursor()
{
    // After an explicit Done() the destructor must not take off a cursor that belongs to another
    // object.
    if (!theDone)
        Done();
}

void KVFWaitCursor::Done()
{
    theDone = true;
    // After Pop() the cursor of this object is gone already; the stack may
    // hold cursors of others.
    if (theStackCount > 0) {
        --theStackCount;
        QApplication::restoreOverrideCursor();
    }
}

int KVFWaitCursor::Pop()
{
    // Two live wait cursors give the answer 2 and leave the count at 0, so a Done() that comes
    // before the next Push() restores nothing.
    const int found = theStackCount;
    while (theStackCount > 0) {
        QApplication::restoreOverrideCursor();
        --theStackCount;
    }
    return found;
}

void KVFWaitCursor::Push(int n)
{
    if (n <= 0)
        return;
    if (theStackCount == 0)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    theStackCount += n;
}

void KVFSetLineEditTimed(QLineEdit *edit, QWidget *receiver, const char *slot)
{
    QTimer *timer = makeTimer(edit, kTextDelayMs, receiver, slot);
    timer->setProperty("sender", edit->objectName());
    // textEdited reports the user's input and not setText(), so filling the edit from code does
    // not start the timer.
    QObject::connect(edit, &QLineEdit::textEdited, timer, QOverload<>::of(&QTimer::start));
}

void KVFSetPlainTextEditTimed(QPlainTextEdit *edit, QWidget *receiver, const char *slot)
{
    QTimer *timer = makeTimer(edit, kTextDelayMs, receiver, slot);
    // QPlainTextEdit has no textEdited signal; textChanged also reports changes made by code, so
    // those start the timer too.
    QObject::connect(edit, &QPlainTextEdit::textChanged, timer, QOverload<>::of(&QTimer::start));
}

void KVFSetSpinBoxTimed(QAbstractSpinBox *box, QWidget *receiver, const char *slot)
{
    QTimer *timer = makeTimer(box, kSpinDelayMs, receiver, slot);
    // QAbstractSpinBox has no valueChanged signal of its own, so the concrete class decides the
    // connection; for another kind of box none is made.
    if (auto *spin = qobject_cast<QSpinBox *>(box))
        QObject::connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), timer, QOverload<>::of(&QTimer::start));
    else if (auto *dspin = qobject_cast<QDoubleSpinBox *>(box))
        QObject::connect(dspin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), timer,
                         QOverload<>::of(&QTimer::start));
}

void KVF2StateCheckboxSet(const QString &value, QCheckBox *box)
{
    // Y counts in either case; an empty value gives an unchecked box, unlike in the three-state
    // form.
    const bool checked = value == QLatin1String("1") || value.toLower() == QLatin1String("y");
    box->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void KVF3StateCheckboxSet(const QString &value, QCheckBox *box)
{
    // Set for stored values of 0 and 1 as well, so that the user can click back to the partial
    // state.
    box->setTristate(true);
    if (value.isEmpty())
        box->setCheckState(Qt::PartiallyChecked);
    else if (value == QLatin1String("0"))
        box->setCheckState(Qt::Unchecked);
    else
        box->setCheckState(Qt::Checked);
}

QString KVF3StateCheckboxGet(QCheckBox *box)
{
    // Reverses KVF3StateCheckboxSet() for 0, 1 and empty; another stored value, such as y, comes
    // back as 1.
    switch (box->checkState()) {
    case Qt::Unchecked:
        return QStringLiteral("0");
    case Qt::PartiallyChecked:
        return QString();
    case Qt::Checked:
        break;
    }
    return QStringLiteral("1");
}

QString KVF3StateCheckboxStyle()
{
    return indicatorRules("QCheckBox", "unchecked_13");
}

QString KVF3StateTableStyle()
{
    return indicatorRules("QTableWidget", "unchecked_13");
}

QString KVF2StateCheckboxStyle()
{
    // Draws an unchecked box with the picture that the three-state style keeps for the partial
    // state.
    return indicatorRules("QCheckBox", "indeterminate_13");
}

QString RGBString(QColor &colour)
{
    // QColor(175, 202, 247) gives rgb(175,202,247); the alpha part is dropped.
    return QStringLiteral("rgb(%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}
