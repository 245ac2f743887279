// The column resizer, the adjustable grid layout and the enhanced slider.

#include "widgetstest.h"

#include "columnresizer.h"
#include "logcapture.h"
#include "qtadjustablegridlayout.h"
#include "qtenhancedslider.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

// Fixture for tests that need a window with several grids stacked in it. `window` is declared
// before `page` because the page's constructor installs it as the window's layout; members are
// destroyed in reverse, so the page goes while its window still stands.
class FormHelpers : public WidgetsTest
{
protected:
    // Puts the grid on a box widget of its own, so each call gives an independent layout whose
    // column 0 would normally get its own width. The box owns the returned grid and its two
    // widgets.
    QGridLayout *gridWithLabel(const QString &text, QWidget *parent)
    {
        auto *box = new QWidget(parent);
        auto *grid = new QGridLayout(box);
        grid->addWidget(new QLabel(text, box), 0, 0);
        grid->addWidget(new QLineEdit(box), 0, 1);
        page.addWidget(box);
        return grid;
    }

    QWidget window;
    QVBoxLayout page{&window};
};

// Measures size hints, not current widths, so the result does not depend on whether the layouts
// have run yet. An empty list gives 0.
int widestHint(const QList<QLabel *> &labels)
{
    int widest = 0;
    for (const QLabel *label : labels)
        widest = qMax(widest, label->sizeHint().width());
    return widest;
}

// The cell must be occupied, as the item is dereferenced unchecked. A widget that is not a label
// gives null.
QLabel *labelAt(QGridLayout *grid, int row, int column)
{
    return qobject_cast<QLabel *>(grid->itemAtPosition(row, column)->widget());
}

} // namespace

TEST_F(FormHelpers, ColumnResizerGivesTheLabelColumnsOneWidthThatFollowsTheLabels)
{
    QList<QGridLayout *> grids = {gridWithLabel(QStringLiteral("Short"), &window),
                                  gridWithLabel(QStringLiteral("A much longer label"), &window),
                                  gridWithLabel(QStringLiteral("Medium label"), &window)};
    // A label spanning two columns takes no part.
    QGridLayout *spanned = grids.first();
    // Made wider than the three others on purpose: if it were counted, the common width would
    // exceed the widest of them and the comparisons below would fail.
    auto *wide = new QLabel(QStringLiteral("A label spanning both columns, wider than all"), &window);
    spanned->addWidget(wide, 1, 0, 1, 2);
    ColumnResizer resizer(&window);
    for (QGridLayout *grid : grids)
        resizer.addWidgetsFromLayout(grid, 0);
    // Sets the widths at once, so the first comparisons need no event loop.
    resizer.updateWidth();
    QList<QLabel *> labels;
    for (QGridLayout *grid : grids)
        labels << labelAt(grid, 0, 0);
    for (QGridLayout *grid : grids)
        EXPECT_EQ(grid->columnMinimumWidth(0), widestHint(labels));
    // Guards the premise of the check above: only if the spanning label is really wider does the
    // equality show that it was left out.
    EXPECT_LT(widestHint(labels), wide->sizeHint().width());

    activate(&window);
    QFont big = labels.first()->font();
    // Four times the size is meant to make "Short" the widest label, so that its hint alone
    // decides the width of every grid.
    big.setPointSize(big.pointSize() * 4);
    labels.first()->setFont(big);
    // Nobody calls updateWidth() after the font change; the resizer has to notice it by itself,
    // which may take some passes of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return grids.last()->columnMinimumWidth(0) == widestHint(labels); }));
    EXPECT_EQ(grids.at(1)->columnMinimumWidth(0), labels.first()->sizeHint().width());
}

TEST_F(FormHelpers, ColumnResizerForcesTheWidthOfFormLabels)
{
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    auto *label = new QLabel(QStringLiteral("Name"), &window);
    form->addRow(label, new QLineEdit(&window));
    page.addLayout(form);
    QGridLayout *grid = gridWithLabel(QStringLiteral("A long label in a grid"), &window);
    ColumnResizer resizer(&window);
    // For a form layout the column argument is an item role, not a column number.
    resizer.addWidgetsFromLayout(form, QFormLayout::LabelRole);
    resizer.addWidgetsFromLayout(grid, 0);
    resizer.updateWidth();
    // addRow() was given a plain label, so finding this item type in the label role shows how the
    // width is forced: the resizer puts its own item there. QLayoutItem is no QObject, hence the
    // dynamic_cast.
    auto *item = dynamic_cast<FormLayoutWidgetItem *>(form->itemAt(0, QFormLayout::LabelRole));
    ASSERT_TRUE(item);
    const int width = labelAt(grid, 0, 0)->sizeHint().width();
    EXPECT_EQ(item->width(), width);
    // The form layout sizes its label column from the items' hints, so the hint has to carry the
    // forced width too.
    EXPECT_EQ(item->sizeHint().width(), width);
    activate(&window);
    // Right-aligned, the label keeps to the right edge of its wider cell.
    EXPECT_EQ(label->width(), label->sizeHint().width());
    // With a cell 150 wide and a label hint of 40, for example, the label starts 110 to the right
    // of the form's left edge.
    EXPECT_EQ(label->x(), form->geometry().x() + width - label->sizeHint().width());
}

TEST_F(FormHelpers, ColumnResizerRefusesLayoutsItCannotHandle)
{
    QHBoxLayout box;
    box.addWidget(new QLabel(QStringLiteral("x"), &window));
    QFormLayout form;
    ColumnResizer resizer(&window);
    // Has to exist before the two calls whose messages it is to catch.
    LogCapture log;
    resizer.addWidgetsFromLayout(&box, 0);
    // The form roles end at SpanningRole, which is 2, so 3 names no role.
    resizer.addWidgetsFromLayout(&form, 3);
    EXPECT_EQ(log.messages().filter(QStringLiteral("Don't know how to handle layout")).size(), 1);
    EXPECT_EQ(log.messages().filter(QStringLiteral("column should not be more than")).size(), 1);
    resizer.updateWidth();   // nothing registered: width 0, nothing to set
}

TEST_F(FormHelpers, ReplacedGridKeepsCellsSpansStretchesAndMinimumSizes)
{
    auto *grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("settingsGrid"));
    grid->setContentsMargins(3, 4, 5, 6);
    grid->setHorizontalSpacing(7);
    grid->setVerticalSpacing(9);
    QWidget form;
    form.setLayout(grid);
    auto *a = new QLabel(QStringLiteral("a"), &form);
    auto *b = new QLineEdit(&form);
    auto *c = new QLabel(QStringLiteral("spanning"), &form);
    grid->addWidget(a, 0, 0, Qt::AlignRight);
    grid->addWidget(b, 0, 1);
    grid->addWidget(c, 1, 0, 2, 2);
    grid->setRowStretch(2, 3);
    grid->setColumnStretch(1, 2);
    grid->setRowMinimumHeight(1, 30);
    grid->setColumnMinimumWidth(0, 40);

    // The widget can hold just one layout, so the checks from here on go through the returned one
    // and no longer touch `grid`.
    QtAdjustableGridLayout *replaced = QtAdjustableGridLayout::replaceGridLayout(grid);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(form.layout(), replaced);
    EXPECT_EQ(replaced->objectName(), QStringLiteral("settingsGrid"));
    EXPECT_EQ(replaced->contentsMargins(), QMargins(3, 4, 5, 6));
    EXPECT_EQ(replaced->horizontalSpacing(), 7);
    EXPECT_EQ(replaced->verticalSpacing(), 9);
    int row, column, rowSpan, columnSpan;
    // The position is read through the item's index because itemAtPosition() would find the label
    // in each of its four cells and not tell where the span starts.
    replaced->getItemPosition(replaced->indexOf(c), &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(QList<int>({row, column, rowSpan, columnSpan}), QList<int>({1, 0, 2, 2}));
    EXPECT_EQ(replaced->itemAtPosition(0, 1)->widget(), b);
    // The alignment is not carried over: `a` went in with Qt::AlignRight and its new item has
    // none.
    EXPECT_EQ(replaced->itemAtPosition(0, 0)->alignment(), Qt::Alignment());
    EXPECT_EQ(replaced->rowStretch(2), 3);
    EXPECT_EQ(replaced->columnStretch(1), 2);
    EXPECT_EQ(replaced->rowMinimumHeight(1), 30);
    EXPECT_EQ(replaced->columnMinimumWidth(0), 40);
}

TEST_F(FormHelpers, ReplacingAnythingButAGridChangesNothing)
{
    QWidget form;
    auto *box = new QHBoxLayout(&form);
    LogCapture log;
    // A refusal gives null, leaves the box layout in place and logs one message, so a caller has
    // to test the result before using it.
    EXPECT_EQ(QtAdjustableGridLayout::replaceGridLayout(box), nullptr);
    EXPECT_EQ(form.layout(), box);
    EXPECT_EQ(log.messages().filter(QStringLiteral("with QtAdjustableGridLayout, but it is not a grid layout!")).size(), 1);
}

TEST_F(FormHelpers, AdjustedWidgetsMoveAfterEveryLayoutPass)
{
    QWidget form;
    auto *grid = new QGridLayout(&form);
    auto *moved = new QLineEdit(&form);
    auto *grown = new QLineEdit(&form);
    auto *still = new QLineEdit(&form);
    grid->addWidget(moved, 0, 0);
    grid->addWidget(grown, 0, 1);
    grid->addWidget(still, 1, 0);
    QtAdjustableGridLayout *adjustable = QtAdjustableGridLayout::replaceGridLayout(grid);
    ASSERT_TRUE(adjustable);
    form.resize(300, 100);
    activate(&form);
    const QRect movedBefore = moved->geometry();
    const QRect grownBefore = grown->geometry();
    const QRect stillBefore = still->geometry();
    adjustable->setWidgetAdjustment(moved, 3, 0);
    // Margins grow the widget outwards on each side: 1 left, 2 up, 3 right and 4 down make it 4
    // wider and 6 higher.
    adjustable->setWidgetAdjustment(grown, QMargins(1, 2, 3, 4));
    // Runs the layout pass now; the adjustments show in the geometry only after one.
    adjustable->activate();
    EXPECT_EQ(moved->geometry(), movedBefore.translated(3, 0));
    EXPECT_EQ(grown->geometry(), grownBefore.adjusted(-1, -2, 3, 4));
    EXPECT_EQ(still->geometry(), stillBefore);
    // A resize lays out again: the adjustment is applied to the new cell,
    // never on top of the last one.
    const int narrower = adjustable->cellRect(0, 0).width();
    form.resize(400, 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return adjustable->cellRect(0, 0).width() > narrower; }, 60000));
    const QRect cell = adjustable->cellRect(0, 0);
    // Measured from the new cell the shift is 3; had it been added to the earlier one, it would be
    // 6.
    EXPECT_EQ(moved->geometry(), cell.translated(3, 0));
    EXPECT_EQ(moved->width(), cell.width());

    adjustable->adjustRow(0, 5, 1, -1, -1);
    adjustable->activate();
    // The row adjustment moves the widget of row 1 down by 5, while the one in row 0 keeps only
    // its own shift of 3, as the next line checks.
    EXPECT_EQ(still->geometry(), adjustable->cellRect(1, 0).translated(0, 5));
    EXPECT_EQ(moved->geometry(), cell.translated(3, 0));
}

TEST_F(FormHelpers, TheSliderReportsEachFinishedEditOnce)
{
    QtEnhancedSlider slider;
    slider.setOrientation(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.setPageStep(10);
    slider.setValue(10);
    slider.resize(200, 30);
    activate(&slider);
    QSignalSpy edited(&slider, &QtEnhancedSlider::sliderEditted);

    // Rebuilds the slider's state by hand to ask the style where the handle lies. Range and
    // position must match the slider's, or the press would land beside the handle and move it.
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = Qt::Horizontal;
    option.minimum = 0;
    option.maximum = 100;
    option.sliderPosition = option.sliderValue = 10;
    option.pageStep = 10;
    const QPoint handle =
        slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider).center();
    QTest::mousePress(&slider, Qt::LeftButton, {}, handle);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, handle);
    // A press and release on one spot changes no value, so it is no edit.
    EXPECT_TRUE(edited.isEmpty());

    // A drag from 10 to 40.
    slider.setSliderDown(true);
    slider.triggerAction(QAbstractSlider::SliderMove);
    slider.setSliderPosition(25);
    // The positions 25 and 40 both belong to one drag; the single report comes on release and
    // carries 40.
    slider.setSliderPosition(40);
    slider.setSliderDown(false);
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited.first().first().toInt(), 40);

    // Page steps: once per step, with the value before it.
    edited.clear();
    slider.triggerAction(QAbstractSlider::SliderPageStepAdd);
    slider.triggerAction(QAbstractSlider::SliderPageStepAdd);
    ASSERT_EQ(edited.size(), 2);
    EXPECT_EQ(edited.at(0).first().toInt(), 40);
    EXPECT_EQ(edited.at(1).first().toInt(), 50);
    // Two steps of 10 from 40 end at 60 although the last report said 50, so for page steps the
    // signal's argument is not the resulting value.
    EXPECT_EQ(slider.value(), 60);
}
