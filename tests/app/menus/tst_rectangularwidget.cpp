/*
 * Checks how a rectangular menu widget divides its area into cells, which button a point hits, and
 * what it paints. The fixture sets up a menu as a grid and builds a widget over that menu, so a
 * test can change the menu afterwards and ask the same widget again. Geometry and colour tests
 * compare the widget's answers with values worked out by hand, while painting tests render into a
 * transparent image and read pixels or layout counts back. The expected positions rest on gaps of
 * 2.5 between neighbouring cells.
 */
#include "geometryprinters.h"
#include "nwmenu.h"
#include "nwmenuitem.h"
#include "qrectangularmenuwidget.h"
#include "uiconstants.h"

#include <QFontMetrics>
#include <QImage>
#include <QScopedPointer>

#include <gtest/gtest.h>

namespace {

class RectangularWidget : public ::testing::Test
{
protected:
    // The menu gets its shape, rows, columns and size before the widget is built over it. The
    // widget is given the same size, so cell 0 starts at (0, 0) until a test resizes it.
    void setGrid(int rows, int columns, int width, int height)
    {
        menu.setMenuShape(NWMenu::RectangularShape);
        menu.setRows(rows);
        menu.setColumns(columns);
        menu.setWidth(width);
        menu.setHeight(height);
        widget.reset(new QRectangularMenuWidget(&menu, nullptr));
        widget->resize(width, height);
    }

    // Declared before the widget, which holds a pointer to it, so the widget is destroyed first.
    NWMenu menu;
    QScopedPointer<QRectangularMenuWidget> widget;
};

} // namespace

TEST_F(RectangularWidget, CellsShareTheMenuWithGapsBetweenThem)
{
    setGrid(2, 3, 300, 200);
    // Three columns have two gaps, so 300 - 5 = 295 is shared and a cell is 98.33 wide. Two rows
    // have one gap, so a cell is 197.5 / 2 = 98.75 high.
    const double w = (300 - 5) / 3.0;
    const double h = (200 - 2.5) / 2;
    EXPECT_EQ(widget->buttonRect(0), QRectF(0, 0, w, h));
    // Indexes run row by row: 4 is row 1, column 1, one cell and one gap from the left and from
    // the top, at (100.83, 101.25).
    EXPECT_EQ(widget->buttonRect(4), QRectF(w + 2.5, h + 2.5, w, h));
    EXPECT_DOUBLE_EQ(widget->buttonRect(5).right(), 300);
    EXPECT_DOUBLE_EQ(widget->buttonRect(5).bottom(), 200);

    // In the preview the stored size is centred in the widget.
    widget->resize(400, 300);
    widget->setDrawStyle(QMenuWidget::PreviewDrawStyle);
    EXPECT_EQ(widget->minimumSize(), QSize(300, 200));
    // The centre of a 400 by 300 rectangle rounds down to (199, 149); taking off half of 300 and
    // half of 200 gives 49 both ways.
    EXPECT_EQ(widget->menuRect(), QRectF(49, 49, 300, 200)); // centred at (199, 149)
    EXPECT_NEAR(widget->buttonRect(4).x(), 49 + 100.83, 0.01);
    EXPECT_NEAR(widget->buttonRect(4).y(), 49 + 101.25, 0.01);
}

TEST_F(RectangularWidget, HitTestSplitsEachGapInHalf)
{
    setGrid(2, 3, 300, 200);
    // The first gap runs from 98.33 to 100.83; its middle is 99.58.
    struct Case { QPoint point; int index; };
    // Between the rows the gap runs from 98.75 to 101.25, so y 99 belongs to the upper row and y
    // 100, the exact middle, to the lower. The right and bottom edges still count as inside: (300,
    // 200) hits button 5, while y 201 hits nothing.
    const Case cases[] = {
        {{0, 0}, 0},     {{99, 50}, 0},   {{100, 50}, 1},  {{299, 50}, 2},  {{50, 99}, 0},
        {{50, 100}, 3},  {{300, 200}, 5}, {{-1, 50}, -1},  {{50, 201}, -1}, {{150, 150}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.point));
        EXPECT_EQ(widget->buttonIndexAtPoint(c.point), c.index);
    }
}

TEST_F(RectangularWidget, CellWithoutAButtonHitsNothing)
{
    setGrid(2, 3, 300, 200);
    // Rows and columns stay at 2 and 3 while the button count drops to four, so the cell under
    // (150, 150), index 4, exists without a button and must give -1.
    menu.setMenuShape(0); // four buttons in a six-cell grid
    menu.setNumberOfRings(1);
    menu.setButtonsPerRing(4);
    EXPECT_EQ(widget->buttonIndexAtPoint(QPoint(150, 50)), 1);
    EXPECT_EQ(widget->buttonIndexAtPoint(QPoint(150, 150)), -1);
}

TEST_F(RectangularWidget, RowsAlternateBetweenPrimaryAndSecondaryColours)
{
    setGrid(3, 3, 300, 300);
    // Rows 0 and 2 (indexes 0 to 2 and 6 to 8) use the primary colour, row 1 the secondary.
    for (int index = 0; index < 9; ++index)
        EXPECT_EQ(widget->usesPrimaryColorForButtonIndex(index), index < 3 || index >= 6) << index;
}

TEST_F(RectangularWidget, ContentAreaMarginsFollowTheButtonAndTheFont)
{
    setGrid(1, 1, 100, 100);
    QFont big(QStringLiteral("Arial"), 12, QFont::Bold);
    QFont small(QStringLiteral("Arial"), 5);
    const int bigLines = 2 * QFontMetrics(big).height() + 1;
    const int smallLines = 2 * QFontMetrics(small).height() + 1;
    // A margin of 12 above and below leaves 36 of a 60 high button. These checks make sure that
    // the fonts found on this machine really fall on either side of that limit, as the cases below
    // assume.
    ASSERT_LT(smallLines, 60 - 24);
    ASSERT_GT(bigLines, 60 - 24);
    struct Case { const char *what; double height; QFont font; bool arrow; double vertical; double horizontal; };
    // With the big font the vertical margin is what two lines leave over, halved: lines of 41 in a
    // height of 60 would give 9.5 instead of 12.
    const Case cases[] = {
        {"tall button: capped margin", 300, small, false, 20, 12},
        {"two small lines fit", 60, small, false, 12, 12},
        {"two big lines squeeze the margin", 60, big, false, (60 - bigLines) / 2.0, 12},
        {"tiny button keeps the minimum", 10, big, false, 2, 12},
        {"submenu arrow on both sides", 60, small, true, 12, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The offset from the origin shows that margins are measured from the button's own edges.
        const QRectF r(10, 20, 200, c.height);
        const QRectF area = widget->calculateButtonContentArea(r, c.arrow, c.font);
        EXPECT_DOUBLE_EQ(area.top() - r.top(), c.vertical);
        EXPECT_DOUBLE_EQ(r.bottom() - area.bottom(), c.vertical);
        EXPECT_DOUBLE_EQ(area.left() - r.left(), c.horizontal);
    }
}

TEST_F(RectangularWidget, LabelAlignmentFromTheButton)
{
    NWMenuItem item;
    // The position in this array is the value stored in the item; 4 gives the same alignment as 1.
    const Qt::Alignment expected[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify,
                                      Qt::AlignHCenter};
    for (int value = 0; value < 5; ++value) {
        item.setTextAlignment(value);
        EXPECT_EQ(QRectangularMenuWidget::labelTextAlignment(&item), expected[value]) << value;
    }
}

TEST_F(RectangularWidget, AdjacentDisabledButtonsMakeOneHole)
{
    // Row 0: buttons 0 and 1 disabled side by side, 2 enabled.
    setGrid(1, 3, 300, 100);
    // An opaque divider on a transparent image tells the two cases apart by alpha: a painted gap
    // reads high, a hole reads 0.
    menu.setDividerColor(QColor(255, 255, 255, 255));
    menu.menuItems().at(0)->setEnabled(false);
    menu.menuItems().at(1)->setEnabled(false);
    QImage image(300, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image);
    // Cells are 98.33 wide, so the gaps run from 98.33 to 100.83 and from 199.17 to 201.67. Pixels
    // 99 and 200 lie wholly inside them, clear of blended edges.
    const int firstGap = 99;   // between the disabled buttons
    const int secondGap = 200; // between disabled button 1 and enabled button 2
    EXPECT_EQ(qAlpha(image.pixel(firstGap, 50)), 0);
    EXPECT_EQ(qAlpha(image.pixel(50, 50)), 0);
    EXPECT_GT(qAlpha(image.pixel(secondGap, 50)), 200);
    EXPECT_GT(qAlpha(image.pixel(250, 50)), 200);
}

// A button's contents are laid out again when its label, its font or its
// size changes, and kept when it only moves, as every button does when the
// editor's preview is resized; what is kept paints what a layout anew paints.
TEST_F(RectangularWidget, ButtonsAreLaidOutAgainOnlyWhenTheirLabelFontOrSizeChanges)
{
    setGrid(2, 3, 300, 200);
    const NWMenuItemVector buttons = menu.menuItems();
    for (int i = 0; i < buttons.size(); ++i)
        buttons.at(i)->setLabel(QStringLiteral("Button %1 of the grid").arg(i + 1));
    widget->setDrawStyle(QMenuWidget::PreviewDrawStyle);
    widget->resize(400, 300);
    const auto paint = [this] {
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        widget->render(&image);
        return image;
    };
    paint();
    quint64 made = widget->buttonLayoutsMade();
    EXPECT_EQ(made, 6u);
    // The steps build on each other. Button 2 gets its own text size before the menu's font
    // changes, which is why that later step lays out five buttons and not six.
    const struct
    {
        const char *name;
        std::function<void()> change;
        quint64 laidOutAgain;
    } steps[] = {
        {"nothing", [] {}, 0},
        {"the preview resized: every button moves", [this] { widget->resize(437, 311); }, 0},
        {"a label", [&] { buttons.at(1)->setLabel(QStringLiteral("Another")); }, 1},
        {"a button's font",
         [&] {
             buttons.at(2)->setTextSizeDefined(true);
             buttons.at(2)->setTextSize(17);
         },
         1},
        {"the menu's font (one button keeps its own)", [this] { menu.setTextSize(9); }, 5},
        {"the menu's size", [this] { menu.setWidth(330); }, 6},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const QImage kept = paint();
        EXPECT_EQ(widget->buttonLayoutsMade() - made, step.laidOutAgain);
        // Dropping the cache makes the second paint lay out the buttons anew, to compare with the
        // picture painted from kept layouts.
        widget->invalidatePaintCache();
        EXPECT_TRUE(paint() == kept) << "the kept layouts paint what layouts made anew paint";
        // Read again after the second paint, so that its layouts don't count towards the next
        // step.
        made = widget->buttonLayoutsMade();
    }
}
