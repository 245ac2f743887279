/*
 * Small Qt widget helpers: painting, a bevelled button style, keystroke text, table columns that
 * fill their view, centred info windows, shortcuts that move with the focus, and list filters. The
 * table set-up functions install event filters and connections whose callbacks rerun one fitting
 * function, so column widths follow the view from then on. The Delete key works likewise: each
 * focus change recomputes which action holds it. Fitting reads the current sizes and visibility of
 * headers and scroll bars, and keeps no state of its own.
 */
#include "uiutilities.h"

#include "foundationplatformhooks.h"
#include "geometrychangesignaller.h"
#include "geometryhelpers.h"
#include "visibilitysignaller.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <cmath>

namespace {

QString rgbText(int red, int green, int blue)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(red).arg(green).arg(blue);
}

QString rgbText(const QColor &color)
{
    return rgbText(color.red(), color.green(), color.blue());
}

// Mixes each channel with white (light) or black (dark), 60 and 40 per cent,
// in squared channel space; 39015 is 0.6·255².
QColor lightBevelColor(const QColor &base)
{
    // The cast cuts off the fraction: a channel of 100 gives √(4000 + 39015) ≈ 207.4, so 207.
    auto light = [](int v) { return int(std::sqrt(0.4 * v * v + 39015)); };
    return QColor(light(base.red()), light(base.green()), light(base.blue()));
}

QColor darkBevelColor(const QColor &base)
{
    // Black adds no constant, so only the scaled term is left: 100 gives √6000 ≈ 77.5, cut to 77,
    // and 0 stays 0.
    auto dark = [](int v) { return int(std::sqrt(0.6 * v * v)); };
    return QColor(dark(base.red()), dark(base.green()), dark(base.blue()));
}

// Matches anywhere in the text, inside longer words too, so a caller has to replace a long name
// before a shorter one it contains.
void replaceAll(QString &text, const char *from, const char *to)
{
    text.replace(QLatin1String(from), QLatin1String(to), Qt::CaseInsensitive);
}

bool scrollBarVisible(const QTableView *view)
{
    // isVisible() is also false while the view itself is not shown; a fit made then reserves no
    // room for the bar.
    return view->verticalScrollBar()->isVisible();
}

// QAbstractScrollArea keeps the size a viewport could have without scroll
// bars to itself and its subclasses.
struct ScrollAreaAccess : QAbstractScrollArea
{
    static QSize maximumViewportSizeOf(const QAbstractScrollArea *area)
    {
        // The member is protected, but naming it through the subclass is allowed, and the
        // resulting pointer has the base class's type, so it can be applied to an area that is no
        // ScrollAreaAccess.
        return (area->*&ScrollAreaAccess::maximumViewportSize)();
    }
};

void stretchSingleColumn(QTableView *view)
{
    // For a view 300 wide with a header of 20 and a visible scroll bar of 15, the column gets 300
    // − 20 − 2 − 15 = 263, or more if a cell's size hint is wider.
    int width = view->width() - view->verticalHeader()->width() - 2;
    if (scrollBarVisible(view))
        width -= view->verticalScrollBar()->width();
    view->setColumnWidth(0, qMax(width, widestSizeHintOfColumn(view, 0)));
}

// The one fitting step shared by every two-column table: column 1 takes the
// rest of the row but never shrinks below its contents.
void stretchLastOfTwoColumns(QTableView *view)
{
    // Going back to the content width first gives the comparison below its lower bound; with the
    // width of an earlier fit left in place, the column could not shrink along with the view.
    view->resizeColumnToContents(1);
    // The maximum viewport size ignores scroll bars, hence the separate deduction for a visible
    // one. With 400 for the viewport, 120 for column 0, a bar of 15 and a hidden header: 400 − 120
    // + 1 − 15 − 1 = 265.
    double available = ScrollAreaAccess::maximumViewportSizeOf(view).width()
                       - view->columnWidth(0) + 1;
    if (scrollBarVisible(view))
        available -= view->verticalScrollBar()->width();
    if (view->verticalHeader()->isHidden())
        available -= 1;
    if (available > view->columnWidth(1))
        view->setColumnWidth(1, int(available));
}

// Both positions must be in the same coordinates, as they are for two top-level windows, and the
// child must already have its final size. A window at x 100, 400 wide, puts a child 100 wide at
// 100 + 200 − 50 = 250.
void moveToCenterOf(QWidget *child, const QWidget *window)
{
    child->move(window->pos().x() + window->width() / 2 - child->width() / 2,
                window->pos().y() + window->height() / 2 - child->height() / 2);
}

} // namespace

void drawPartialPie(QPainter &painter, QRectF a, QRectF b, double start, double span)
{
    QPainterPath path;
    // For start 30 and span 90 the outline runs along b from 30° to 120°, crosses to a at 120°,
    // and returns along a to 30°. The negative span on a keeps the two edges from crossing.
    path.arcMoveTo(b, start);
    path.arcTo(b, start, span);
    path.arcTo(a, start + span, -span);
    path.closeSubpath();
    painter.drawPath(path);
}

QBrush createCheckerBrush(int size, const QColor &first, const QColor &second)
{
    QPixmap tile(2 * size, 2 * size);
    tile.fill(second);
    QPainter painter(&tile);
    painter.fillRect(0, 0, size, size, first);
    painter.fillRect(size, size, size, size, first);
    // Painting ends before the brush copies the tile, so the copy is taken from a finished pixmap
    // that no painter holds.
    painter.end();
    return QBrush(tile);
}

QString iconButtonStyleSheetForColor(const QColor &color)
{
    const QString base = rgbText(color);
    const QString light = rgbText(lightBevelColor(color));
    const QString dark = rgbText(darkBevelColor(color));
    auto side = [](const char *name, const QString &rgb) {
        return QStringLiteral("%1: %2; ").arg(QLatin1String(name), rgb);
    };
    QString sheet;
    // The border shorthand precedes the side colours in each rule, because a later declaration
    // overrides an earlier one. Light on top and left makes the button look raised.
    sheet += QStringLiteral("QPushButton { ") + side("background-color", base)
             + QStringLiteral("border: 2px solid; ") + side("border-top-color", light)
             + side("border-left-color", light) + side("border-right-color", dark)
             + side("border-bottom-color", dark) + QStringLiteral("} ");
    // Light and dark change sides here, which makes the pressed button look sunken.
    sheet += QStringLiteral("QPushButton:pressed { ") + side("background-color", base)
             + QStringLiteral("border: 3px solid; ") + side("border-right-color", light)
             + side("border-bottom-color", light) + side("border-top-color", dark)
             + side("border-left-color", dark) + QStringLiteral("} ");
    sheet += QStringLiteral("QPushButton:disabled { background-color: rgb(208, 208, 208); "
                            "border: 2px solid; border-top-color:  rgb(224, 224, 224); "
                            "border-left-color: rgb(224, 224, 224); "
                            "border-right-color: rgb(192, 192, 192); "
                            "border-bottom-color: rgb(192, 192, 192); } ");
    return sheet;
}

QKeySequence correctKeySequenceFromString(QString text)
{
    // Qt's Ctrl is the Command key and Meta the Control key; the order of the
    // steps keeps them from swapping back.
    replaceAll(text, "meta", "cmd");
    replaceAll(text, "control", "meta");
    replaceAll(text, "ctrl", "meta");
    replaceAll(text, "cmd", "ctrl");
    replaceAll(text, "command", "ctrl");
    replaceAll(text, "option", "alt");

    if (!text.contains(QLatin1String("num"), Qt::CaseInsensitive))
        return QKeySequence(text, QKeySequence::NativeText);
    // "numpad" goes before "num", which would otherwise leave "pad" behind. "Num5" is parsed as
    // "5" and then gets the keypad modifier.
    replaceAll(text, "numpad", "");
    replaceAll(text, "num", "");
    const QKeySequence sequence(text, QKeySequence::NativeText);
    // Text that names no key gives an empty sequence, which has no first keystroke to modify. Of
    // several keystrokes only the first is kept.
    if (sequence.isEmpty())
        return QKeySequence();
    return QKeySequence(sequence[0] | Qt::KeypadModifier);
}

QString expandHomeRelativePath(const QString &path)
{
    // A bare "~" and the "~user/" form do not match and come back unchanged.
    if (!path.startsWith(QLatin1String("~/")))
        return path;
    return QDir(QDir::homePath()).absoluteFilePath(path.mid(2));
}

// Climbs from the widget and at each level switches the siblings of the branch it came from. The
// ancestors are left alone because disabling one would disable the widget too. Earlier states are
// not remembered: enabling also enables siblings that were disabled before. A null widget does
// nothing.
void setEnabledForEntireWindowExceptOneWidget(QWidget *widget, bool enabled)
{
    QWidget *current = widget;
    for (QWidget *parent = widget ? widget->parentWidget() : nullptr; parent;
         parent = parent->parentWidget()) {
        const QList<QWidget *> children =
            parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget *child : children) {
            if (child != current)
                child->setEnabled(enabled);
        }
        // The dialog's own children have been switched by now; what lies outside it is left as it
        // is.
        if (qobject_cast<QDialog *>(parent))
            break;
        current = parent;
    }
}

void setupSingleColumnTableViewToStretchColumn(QTableView *view)
{
    // The view is the signaller's parent, so the view captured by the callback lives as long as
    // the signaller does.
    auto *signaller = new GeometryChangeSignaller([view] { stretchSingleColumn(view); }, view);
    view->installEventFilter(signaller);
    view->verticalHeader()->installEventFilter(signaller);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Fixed stops the user from dragging the section, while setColumnWidth() still works.
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

void setupDoubleColumnTableViewToStretchLastColumn(QTableView *view)
{
    auto fit = [view] { stretchLastOfTwoColumns(view); };

    auto *signaller = new GeometryChangeSignaller(fit, view);
    view->installEventFilter(signaller);
    view->verticalHeader()->installEventFilter(signaller);

    // Fitting resizes column 1, which emits this signal again; passing over that section keeps the
    // fit from calling itself.
    QObject::connect(view->horizontalHeader(), &QHeaderView::sectionResized, view,
                     [fit](int section) {
                         if (section != 1)
                             fit();
                     });
    // Only the model set at this moment is connected, so the view needs its model before this
    // call.
    if (QAbstractItemModel *model = view->model()) {
        QObject::connect(model, &QAbstractItemModel::modelReset, view, fit);
        QObject::connect(model, &QAbstractItemModel::dataChanged, view,
                         [fit](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                             // With two columns, a changed range that includes column 1 has it as
                             // its first or last column.
                             if (topLeft.column() == 1 || bottomRight.column() == 1)
                                 fit();
                         });
    }
    // The bar's coming and going changes the room for column 1 without a change in the view's own
    // size.
    QScrollBar *scrollBar = view->verticalScrollBar();
    scrollBar->installEventFilter(
        new VisibilitySignaller([fit](QWidget *, bool) { fit(); }, scrollBar));
}

int widestSizeHintOfColumn(QTableView *view, int column)
{
    // Asks for the size hint of each top-level row, so the cost grows with the row count; no model
    // or no rows gives 0.
    const QAbstractItemModel *model = view->model();
    if (!model)
        return 0;
    int widest = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        widest = qMax(widest, view->sizeHintForIndex(model->index(row, column)).width());
    return widest;
}

void attachChildWindowToCenterOfWindow(QWidget *window, QWidget *child)
{
    moveToCenterOf(child, window);
    QPointer<QWidget> guardedWindow(window);
    // The child is the timer's context, so deleting it cancels the call; the window may go first
    // and needs the guard. The delay also lets a caller show the child before it is attached.
    QTimer::singleShot(0, child, [guardedWindow, child] {
        if (guardedWindow)
            foundationAddChildWindow(guardedWindow, child);
    });
}

QWidget *createInfoWindowCenteredAndAttachedToWindow(const QString &text, QWidget *window)
{
    auto *info = new QWidget;
    auto *layout = new QHBoxLayout(info);
    auto *label = new QLabel(text, info);
    label->setWordWrap(true);
    layout->addWidget(label);
    info->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
                         | Qt::CustomizeWindowHint);
    // Centring uses the window's size, so the layout has to settle it first.
    info->adjustSize();
    attachChildWindowToCenterOfWindow(window, info);
    info->show();
    return info;
}

QAction *createActionWithTitleAndShortcut(const QString &title, const QKeySequence &shortcut,
                                          QObject *parent)
{
    auto *action = new QAction(title, parent);
    action->setShortcut(shortcut);
    return action;
}

void giveShortcutTo(QAction *holder, const QKeySequence &shortcut, const QList<QAction *> &entries)
{
    // The others lose the shortcut before the holder gets it, so that no two of them share it,
    // which Qt would treat as ambiguous and trigger neither. Entries with a different shortcut
    // keep theirs.
    for (QAction *entry : entries) {
        if (entry && entry != holder && entry->shortcut() == shortcut)
            entry->setShortcut(QKeySequence());
    }
    if (holder)
        holder->setShortcut(shortcut);
}

namespace {

// A list has the focus itself or in one of its own item views (the columns
// of a column view); a cell's control or an item's editor inside it does not
// count.
bool listHasFocus(const QWidget *list, QWidget *focus)
{
    if (!list || !focus)
        return false;
    return focus == list || (qobject_cast<QAbstractItemView *>(focus) && list->isAncestorOf(focus));
}

} // namespace

void giveDeleteKeyToFocusedList(QWidget *window, const QList<QPair<QWidget *, QAction *>> &lists)
{
    // Guarded: the window's children go before the window stops hearing of
    // focus changes.
    QList<QPair<QPointer<QWidget>, QPointer<QAction>>> guarded;
    for (const auto &list : lists)
        guarded.append({list.first, list.second});
    const QPointer<QWidget> guardedWindow(window);
    const auto follow = [guardedWindow, guarded] {
        // The window's own focusWidget() is asked, not the application's, so the answer stays
        // within this window when another one becomes active.
        QWidget *focus = guardedWindow ? guardedWindow->focusWidget() : nullptr;
        QAction *holder = nullptr;
        QList<QAction *> entries;
        for (const auto &list : guarded) {
            entries.append(list.second);
            // The first matching list wins. An action deleted meanwhile is null in the entries and
            // is passed over.
            if (!holder && listHasFocus(list.first, focus))
                holder = list.second;
        }
        giveShortcutTo(holder, QKeySequence::Delete, entries);
    };
    // The signal tells of later changes only, so the present focus is handled here.
    follow();
    QObject::connect(qApp, &QApplication::focusChanged, window, follow);
}

QAction *addItalicizedDisabledAction(QMenu *menu, const QString &text)
{
    QAction *action = menu->addAction(text);
    action->setEnabled(false);
    QFont font = action->font();
    font.setItalic(true);
    action->setFont(font);
    return action;
}

QList<QObject *> ancestors(QObject *object)
{
    return ancestors(object, false);
}

// range(2, 5) gives 2, 3, 4; the list is empty when from is not below to.
QList<int> range(int from, int to)
{
    QList<int> values;
    for (int value = from; value < to; ++value)
        values.append(value);
    return values;
}

QList<QWidget *> allTabWidgets(QTabWidget *tabWidget)
{
    QList<QWidget *> pages;
    for (int i = 0; i < tabWidget->count(); ++i)
        pages.append(tabWidget->widget(i));
    return pages;
}

// A selection of whole rows holds an index for each column; this leaves one per row, in the same
// order. Invalid indexes, with column −1, go too.
void removeIndexesNotInFirstColumn(QList<QModelIndex> &indexes)
{
    indexes.erase(std::remove_if(indexes.begin(), indexes.end(),
                                 [](const QModelIndex &index) { return index.column() != 0; }),
                  indexes.end());
}

bool containsAnyNonIntegerStrings(const QStringList &strings)
{
    return std::any_of(strings.begin(), strings.end(),
                       [](const QString &string) { return !stringIsInteger(string); });
}

// The parser must have parsed its arguments already, and the option pointers must not be null. An
// empty list gives false.
bool anyOptionSet(const QCommandLineParser &parser, const QList<QCommandLineOption *> &options)
{
    return std::any_of(options.begin(), options.end(),
                       [&parser](const QCommandLineOption *option) { return parser.isSet(*option); });
}
