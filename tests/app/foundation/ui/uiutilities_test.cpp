/*
 * Checks free helper functions for shortcuts, paths, painting, window enabling, table columns,
 * child windows and small lists, mostly by calling them on real Qt widgets and comparing the
 * result. Two doubles make invisible effects observable: a paint device that records what a
 * painter draws, and platform hooks that record which child window is attached to which window.
 * Geometry expectations are computed from the live widgets where frames, headers or fonts can
 * change them. Where a helper reacts to resizing or works on the next event pass, the test has to
 * resize or process events before it looks.
 */
#include "foundationplatformhooks.h"
#include "recordingpaintdevice.h"
#include "uiutilities.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Records the child windows attached while it lives.
struct AttachedWindows
{
    // Each pair is window first, child second, in the order of the calls.
    QList<QPair<QWidget *, QWidget *>> calls;
    AttachedWindows()
    {
        // The first hook stays empty and only the attaching one is filled. The lambda captures
        // this, so the hooks must not outlive the object.
        setFoundationPlatformHooks(
            {{}, [this](QWidget *window, QWidget *child) { calls.append(qMakePair(window, child)); }});
    }
    // Puts empty hooks back, since the installed lambda would otherwise point to a destroyed
    // object in later tests.
    ~AttachedWindows() { setFoundationPlatformHooks({}); }
};

} // namespace

// On macOS Qt uses Qt::CTRL for the Command key and Qt::META for the Control key. That is why
// "Cmd" and "Meta" are expected as Qt::CTRL, while "control" and "Ctrl" both become Qt::META.
TEST(KeySequenceFromText, MacKeyNamesBecomeQtModifiers)
{
    struct Case { const char *text; QKeySequence expected; };
    // The table also fixes the edges: names match in either case, "num" and "numpad" before a
    // digit mean the keypad, a list such as "num1, num2" yields just its first key, and "num"
    // without a digit yields an empty sequence.
    const Case cases[] = {
        {"Cmd+S", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"command+shift+Z", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {"control+option+X", QKeySequence(Qt::META | Qt::ALT | Qt::Key_X)},
        {"Ctrl+A", QKeySequence(Qt::META | Qt::Key_A)},
        {"Meta+Q", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"F5", QKeySequence(Qt::Key_F5)},
        {"Num5", QKeySequence(Qt::KeypadModifier | Qt::Key_5)},
        {"numpad5", QKeySequence(Qt::KeypadModifier | Qt::Key_5)},
        {"num1, num2", QKeySequence(Qt::KeypadModifier | Qt::Key_1)},
        {"num", QKeySequence()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(correctKeySequenceFromString(c.text), c.expected);
    }
}

TEST(HomeRelativePaths, OnlyALeadingTildeSlashIsExpanded)
{
    // A tilde counts only as the first character with a slash right after it, so "~user/x", a lone
    // "~" and "x/~/y" come back as they were, and so does the empty string.
    for (const char *unchanged : {"~user/x", "/~/x", "~", "", "x/~/y"})
        EXPECT_EQ(expandHomeRelativePath(unchanged), QString(unchanged));
    EXPECT_EQ(expandHomeRelativePath("~/Documents"), QDir::homePath() + "/Documents");
    // With nothing after the slash the result is the bare home path, without a trailing slash.
    EXPECT_EQ(expandHomeRelativePath("~/"), QDir::homePath());
}

TEST(Painting, CheckerBrushTilesTwoSquaresOfEachColour)
{
    // With squares of 8 pixels the tile is 16 by 16. The first colour fills the top left and
    // bottom right squares, the second the other two, so that repeated tiles continue the pattern
    // without a seam.
    const QBrush brush = createCheckerBrush(8, Qt::black, Qt::white);
    const QImage tile = brush.texture().toImage();
    ASSERT_EQ(tile.size(), QSize(16, 16));
    struct Case { QPoint point; QColor color; };
    for (const Case &c : {Case{{0, 0}, Qt::black}, Case{{7, 7}, Qt::black}, Case{{15, 15}, Qt::black},
                          Case{{8, 8}, Qt::black}, Case{{8, 0}, Qt::white}, Case{{15, 7}, Qt::white},
                          Case{{0, 8}, Qt::white}, Case{{7, 15}, Qt::white}}) {
        // Packs the point into one number for the failure message: (15, 7) shows up as 1507 and
        // (0, 8) as 8.
        SCOPED_TRACE(c.point.x() * 100 + c.point.y());
        EXPECT_EQ(tile.pixelColor(c.point), c.color);
    }
}

TEST(Painting, PartialPieIsARingSegmentWithThePaintersPenAndBrush)
{
    RecordingPaintDevice device;
    QPainter painter(&device);
    painter.setPen(QPen(Qt::red, 2));
    painter.setBrush(Qt::green);
    // The smaller rectangle is the hole and the larger one the outer edge, both centred on (50,
    // 50). The angles 0 and 90 cover the top right quarter, so the bounds must run from 50 to 100
    // across and from 0 to 50 down.
    drawPartialPie(painter, QRectF(25, 25, 50, 50), QRectF(0, 0, 100, 100), 0, 90);
    painter.end();
    // A single call means that the segment is filled and outlined as one path, not drawn as
    // separate arcs and lines.
    ASSERT_EQ(device.calls.size(), 1);
    const auto &call = device.calls[0];
    EXPECT_EQ(call.kind, RecordingPaintDevice::Kind::Path);
    EXPECT_EQ(call.pen.color(), QColor(Qt::red));
    EXPECT_EQ(call.brush.color(), QColor(Qt::green));
    // Compared with a tolerance because the arcs are made of curves whose bounds are
    // floating-point results.
    EXPECT_NEAR(call.rect.left(), 50, 1e-6);
    EXPECT_NEAR(call.rect.top(), 0, 1e-6);
    EXPECT_NEAR(call.rect.right(), 100, 1e-6);
    EXPECT_NEAR(call.rect.bottom(), 50, 1e-6);
}

TEST(ColourButtons, StyleSheetBevelsTheColour)
{
    // The light shade lies on the top and left edges and the dark one on the right and bottom. The
    // pressed state swaps them and widens the border to 3px, and the disabled state uses greys
    // that do not depend on the colour. The whole string is compared, so even the double space
    // after one "border-top-color:" and the trailing space count.
    const QString expected =
        "QPushButton { background-color: rgb(100, 150, 200); border: 2px solid; "
        "border-top-color: rgb(207, 219, 234); border-left-color: rgb(207, 219, 234); "
        "border-right-color: rgb(77, 116, 154); border-bottom-color: rgb(77, 116, 154); } "
        "QPushButton:pressed { background-color: rgb(100, 150, 200); border: 3px solid; "
        "border-right-color: rgb(207, 219, 234); border-bottom-color: rgb(207, 219, 234); "
        "border-top-color: rgb(77, 116, 154); border-left-color: rgb(77, 116, 154); } "
        "QPushButton:disabled { background-color: rgb(208, 208, 208); border: 2px solid; "
        "border-top-color:  rgb(224, 224, 224); border-left-color: rgb(224, 224, 224); "
        "border-right-color: rgb(192, 192, 192); border-bottom-color: rgb(192, 192, 192); } ";
    EXPECT_EQ(iconButtonStyleSheetForColor(QColor(100, 150, 200)), expected);
    // The extremes keep a visible bevel: black still gets a light edge of 197, and white, whose
    // light edge stays at 255, gets a dark edge of 197.
    EXPECT_TRUE(iconButtonStyleSheetForColor(Qt::black).contains(
        "border-top-color: rgb(197, 197, 197); "));
    EXPECT_TRUE(iconButtonStyleSheetForColor(Qt::white).contains(
        "border-top-color: rgb(255, 255, 255); border-left-color: rgb(255, 255, 255); "
        "border-right-color: rgb(197, 197, 197); "));
}

TEST(WindowEnabling, EverythingButTheWidgetAndItsAncestorsInTheDialog)
{
    QWidget mainWindow;
    auto *outside = new QPushButton("outside", &mainWindow);
    auto *dialog = new QDialog(&mainWindow);
    auto *group = new QGroupBox(dialog);
    auto *line = new QLineEdit(group);
    auto *groupSibling = new QPushButton("in group", group);
    auto *dialogSibling = new QPushButton("in dialog", dialog);

    // Disabling a parent disables its children in Qt, so the helper may not touch the group or the
    // dialog that hold the line edit. It has to switch off the siblings found beside them instead.
    setEnabledForEntireWindowExceptOneWidget(line, false);
    EXPECT_FALSE(groupSibling->isEnabled());
    EXPECT_FALSE(dialogSibling->isEnabled());
    EXPECT_TRUE(line->isEnabled());
    EXPECT_TRUE(group->isEnabled());
    EXPECT_TRUE(dialog->isEnabled());
    // The dialog is the limit even though it has a parent: widgets of the main window keep their
    // state.
    EXPECT_TRUE(outside->isEnabled());

    setEnabledForEntireWindowExceptOneWidget(line, true);
    EXPECT_TRUE(groupSibling->isEnabled());
    EXPECT_TRUE(dialogSibling->isEnabled());

    // Without a dialog the whole top-level window is switched.
    QWidget window;
    auto *panel = new QWidget(&window);
    auto *kept = new QLineEdit(panel);
    auto *other = new QPushButton(&window);
    setEnabledForEntireWindowExceptOneWidget(kept, false);
    EXPECT_FALSE(other->isEnabled());
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_TRUE(kept->isEnabled());
}

namespace {

// Builds a model with one row for each string list and one column for each string. {{"a"}, {"b"}}
// gives two rows of one column.
QStandardItemModel *textModel(QObject *parent, const QList<QStringList> &rows)
{
    // A view does not take ownership of its model, so the parent passed in is what deletes it.
    auto *model = new QStandardItemModel(parent);
    for (const QStringList &row : rows) {
        QList<QStandardItem *> items;
        for (const QString &text : row)
            items << new QStandardItem(text);
        // From here on the model owns the items.
        model->appendRow(items);
    }
    return model;
}

} // namespace

TEST(TableFitting, SingleColumnFillsTheViewButNotBelowItsContents)
{
    QTableView view;
    view.setModel(textModel(&view, {{"a"}, {"b"}}));
    setupSingleColumnTableViewToStretchColumn(&view);
    EXPECT_EQ(view.verticalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    EXPECT_EQ(view.horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    view.resize(300, 200);
    view.show();
    // A hidden widget gets its resize event only when it is shown, so this second resize checks
    // how the visible view reacts.
    view.resize(320, 200);
    // The width expected below leaves no room for a scroll bar, so it holds only while none is
    // shown.
    EXPECT_FALSE(view.verticalScrollBar()->isVisible());
    EXPECT_EQ(view.columnWidth(0), 320 - view.verticalHeader()->width() - 2);

    // Forty repetitions are far wider than the view. The column must then keep the width of its
    // contents and run past the edge instead of being squeezed to 310.
    view.setModel(textModel(&view, {{QString("wide ").repeated(40)}}));
    // The size has to differ from the current 320, or no resize event would arrive to fit the
    // column to the new model.
    view.resize(310, 200);
    EXPECT_EQ(view.columnWidth(0), widestSizeHintOfColumn(&view, 0));
    EXPECT_GT(view.columnWidth(0), 310);
}

TEST(TableFitting, SecondColumnTakesTheRestButKeepsItsContentWidth)
{
    QTableView view;
    auto *model = textModel(&view, {{"name", "x"}, {"other", "y"}});
    view.setModel(model);
    view.setColumnWidth(0, 80);
    setupDoubleColumnTableViewToStretchLastColumn(&view);
    view.resize(300, 200);
    view.show();
    view.resize(320, 200);
    ASSERT_FALSE(view.verticalScrollBar()->isVisible());
    // The second column gets what the first leaves, plus one pixel: a viewport of 290 would give
    // 290 - 80 + 1 = 211.
    EXPECT_EQ(view.columnWidth(1), view.viewport()->width() - 80 + 1);

    // No resize follows here, so the changed cell alone must make the column fit again.
    model->setData(model->index(1, 1), QString("long text ").repeated(30));
    // Resized to its contents, which are wider than the rest of the row.
    const int fitted = view.columnWidth(1);
    EXPECT_GT(fitted, view.viewport()->width());
    // Qt's own fitting must not change the width, which shows that the column already had exactly
    // the width of its contents.
    view.resizeColumnToContents(1);
    EXPECT_EQ(view.columnWidth(1), fitted);
}

TEST(TableFitting, WidestSizeHintOfEmptyColumns)
{
    QTableView view;
    // A view without a model is allowed and counts as 0, as does a model with columns but no rows.
    EXPECT_EQ(widestSizeHintOfColumn(&view, 0), 0);
    view.setModel(new QStandardItemModel(0, 2, &view));
    EXPECT_EQ(widestSizeHintOfColumn(&view, 1), 0);
}

TEST(ChildWindows, CentredOverTheWindowAndAttachedOnTheNextPass)
{
    // Declared before the windows, so the recording hooks stay in place until both windows are
    // destroyed.
    AttachedWindows attached;
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    QWidget child;
    // Odd sizes pin down the rounding: half of 101 counts as 50 and half of 51 as 25.
    child.resize(101, 51);
    attachChildWindowToCenterOfWindow(&window, &child);
    // Uses pos() rather than the 100 set above, because pos() includes a window frame and the
    // geometry does not.
    EXPECT_EQ(child.pos(), QPoint(window.pos().x() + 200 - 50, window.pos().y() + 150 - 25));
    // Moving happens at once but attaching waits for the event loop, so nothing may be recorded
    // before events are processed.
    EXPECT_TRUE(attached.calls.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(attached.calls.size(), 1);
    EXPECT_EQ(attached.calls[0].first, &window);
    EXPECT_EQ(attached.calls[0].second, &child);
}

TEST(ChildWindows, InfoWindowShowsTheTextOverTheWindow)
{
    AttachedWindows attached;
    QWidget window;
    window.setGeometry(50, 60, 500, 400);
    // The window comes back without a parent, so the caller owns it and the scoped pointer deletes
    // it.
    QScopedPointer<QWidget> info(createInfoWindowCenteredAndAttachedToWindow("Recording…", &window));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(info->parent(), nullptr);
    EXPECT_TRUE(info->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(info->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    auto *label = info->findChild<QLabel *>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Recording…");
    EXPECT_TRUE(label->wordWrap());
    // The info window takes its size from its contents, so its half is read from the widget, while
    // 250 and 200 are half of the 500 by 400 window.
    EXPECT_EQ(info->pos(), QPoint(window.pos().x() + 250 - info->width() / 2,
                                  window.pos().y() + 200 - info->height() / 2));
    QCoreApplication::processEvents();
    ASSERT_EQ(attached.calls.size(), 1);
    EXPECT_EQ(attached.calls[0].second, info.data());
}

TEST(SmallHelpers, ActionsAndMenus)
{
    QObject owner;
    QAction *action = createActionWithTitleAndShortcut("Save", QKeySequence("Ctrl+S"), &owner);
    EXPECT_EQ(action->text(), "Save");
    EXPECT_EQ(action->parent(), &owner);
    EXPECT_EQ(action->shortcut(), QKeySequence("Ctrl+S"));

    QMenu menu;
    QAction *heading = addItalicizedDisabledAction(&menu, "No macros");
    EXPECT_EQ(menu.actions(), QList<QAction *>({heading}));
    EXPECT_FALSE(heading->isEnabled());
    EXPECT_TRUE(heading->font().italic());
}

TEST(SmallHelpers, ListsAndTests)
{
    // The end is excluded, and a start at or beyond the end gives an empty list instead of
    // counting down.
    EXPECT_TRUE(range(3, 3).isEmpty());
    EXPECT_TRUE(range(5, 1).isEmpty());
    EXPECT_EQ(range(-2, 1), QList<int>({-2, -1, 0}));

    // Parents are declared before their children. Destruction runs in reverse, so each child
    // leaves its parent first and no parent deletes an object on the stack.
    QObject root;
    QObject middle(&root);
    QObject leaf(&middle);
    // The nearest parent comes first and the object itself is left out.
    EXPECT_EQ(ancestors(&leaf), QList<QObject *>({&middle, &root}));
    EXPECT_TRUE(ancestors(&root).isEmpty());

    QTabWidget tabs;
    auto *first = new QWidget;
    auto *second = new QWidget;
    tabs.addTab(first, "1");
    tabs.addTab(second, "2");
    // Moving the second tab to the front shows that the list follows the current tab order, not
    // the order of adding.
    tabs.tabBar()->moveTab(1, 0);
    EXPECT_EQ(allTabWidgets(&tabs), QList<QWidget *>({second, first}));

    QStandardItemModel model(2, 3);
    QList<QModelIndex> indexes{model.index(0, 1), model.index(0, 0), model.index(1, 2),
                               model.index(1, 0)};
    // Filters the list in place and keeps the order of the indexes that remain.
    removeIndexesNotInFirstColumn(indexes);
    EXPECT_EQ(indexes, QList<QModelIndex>({model.index(0, 0), model.index(1, 0)}));

    EXPECT_FALSE(containsAnyNonIntegerStrings({}));
    EXPECT_FALSE(containsAnyNonIntegerStrings({"1", "-2", "30"}));
    EXPECT_TRUE(containsAnyNonIntegerStrings({"1", "x"}));
    EXPECT_TRUE(containsAnyNonIntegerStrings({"1.5"}));
}

TEST(SmallHelpers, AnyOptionSet)
{
    QCommandLineOption open("open", "", "menu");
    QCommandLineOption wait("wait");
    QCommandLineOption cancel("cancel");
    QCommandLineParser parser;
    parser.addOptions({open, wait, cancel});
    // The first argument is taken as the program name. parse() reports errors through its result,
    // whereas process() would end the test program.
    ASSERT_TRUE(parser.parse({"quintaro", "--wait"}));
    EXPECT_TRUE(anyOptionSet(parser, {&open, &wait}));
    EXPECT_FALSE(anyOptionSet(parser, {&open, &cancel}));
    EXPECT_FALSE(anyOptionSet(parser, {}));
}
