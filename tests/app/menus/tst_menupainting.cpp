// What menu widgets keep between paints (laid-out labels, the surface brought
// up to date only where the menu changed) never shows: after each change a
// widget paints exactly what it paints with nothing kept.

#include "nwmenu.h"
#include "nwmenuitem.h"
#include "nwmenuitemaction.h"
#include "nwmenuitemimage.h"
#include "qradialmenuwidget.h"
#include "qrectangularmenuwidget.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QScopedPointer>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

// The 3 pixel outline reaches from 2.5 to 45.5, so the disc is not cut off and the corners of the
// pixmap stay transparent.
QPixmap disc(const QColor &color)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawEllipse(QRectF(4, 4, 40, 40));
    return pixmap;
}

// Gives each pixel its own colour, so a shifted or wrongly scaled copy differs. The channels stay
// within 0 to 255: at the last pixel (63, 39) they are 252, 234 and 66.
QPixmap picture()
{
    QImage image(64, 40, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 6, 255 - x * 3));
    }
    return QPixmap::fromImage(image);
}

// The first differing pixel, or an empty text.
std::string firstDifference(const QImage &a, const QImage &b)
{
    // Checked first because the loops read both images within the bounds of `a`. A change of size
    // also counts as a difference, which the resize step relies on.
    if (a.size() != b.size())
        return "sizes differ";
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("(%1, %2): %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16)
                    .toStdString();
        }
    }
    return std::string();
}

// Collects the regions the widget is asked to paint.
class PaintRegions : public QObject
{
public:
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Regions add up over several paint events until a test resets `painted`.
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        // Lets the event go on to the widget, which still has to paint.
        return false;
    }
};

enum class Shape { Grid, Radial };
// OwnBrush makes SetUp() set a background brush, so the widget paints over a background of its own
// instead of leaving the picture transparent around the menu.
enum class Background { Clear, OwnBrush };

// One change to the menu or its widget. With `showsDifferently` false, the picture only has to
// match a fresh paint and may equal the one before the change.
struct Step
{
    const char *name;
    std::function<void(NWMenu &, QMenuWidget &)> change;
    bool showsDifferently; // the change must be visible
};

NWMenuItem *button(NWMenu &menu, int index)
{
    return menu.menuItems().at(index);
}

// The changes each menu goes through, one after the other.
const std::vector<Step> &steps()
{
    // The order matters, since each step starts from what the earlier ones left: "end the fade"
    // needs "fade the menu" before it, and "hide numbers" needs them shown. The functions take the
    // menu and widget as arguments and capture nothing, so this one list serves the fresh fixture
    // of each parameter set.
    static const std::vector<Step> list = {
        {"select a button", [](NWMenu &, QMenuWidget &w) { w.setSelectedButtonIndex(3); }, true},
        {"select a button with an icon", [](NWMenu &, QMenuWidget &w) { w.setSelectedButtonIndex(7); }, true},
        {"highlight a button", [](NWMenu &, QMenuWidget &w) { w.setHighlightedButton(4); }, true},
        {"change a label", [](NWMenu &m, QMenuWidget &) { button(m, 3)->setLabel(QStringLiteral("Another label, rather long")); },
         true},
        {"change one button's font",
         [](NWMenu &m, QMenuWidget &) {
             // The size of the button counts only once it is marked as defined. The next step sets
             // the menu's size to 9, and this button then keeps its 19.
             button(m, 5)->setTextSizeDefined(true);
             button(m, 5)->setTextSize(19);
         },
         true},
        {"change the menu's font", [](NWMenu &m, QMenuWidget &) { m.setTextSize(9); }, true},
        {"justify a label", [](NWMenu &m, QMenuWidget &) { button(m, 1)->setTextAlignment(3); }, false},
        {"enable a button", [](NWMenu &m, QMenuWidget &) { button(m, 10)->setEnabled(true); }, true},
        {"disable a button", [](NWMenu &m, QMenuWidget &) { button(m, 6)->setEnabled(false); }, true},
        {"colour a button",
         [](NWMenu &m, QMenuWidget &) {
             // Assigning a QColor is what makes the colour defined; a default-constructed
             // NWMenuColor leaves the choice to the menu's rules.
             NWMenuColor color;
             color = QColor(250, 240, 120);
             button(m, 2)->setBackgroundColor(color);
         },
         true},
        {"give a button an icon",
         [](NWMenu &m, QMenuWidget &) { button(m, 9)->icon()->setEmbeddedPixmap(disc(Qt::green)); }, true},
        {"change the menu's colours", [](NWMenu &m, QMenuWidget &) { m.setPrimaryColor(QColor(30, 90, 160, 236)); },
         true},
        {"resize the widget", [](NWMenu &, QMenuWidget &w) { w.resize(w.width() + 37, w.height() + 23); }, true},
        {"scale the drawing", [](NWMenu &, QMenuWidget &w) { w.setScale(QVector2D(1.3f, 1.3f)); }, true},
        {"show numbers", [](NWMenu &, QMenuWidget &w) { w.setNumbersVisible(true); }, true},
        {"select while numbers show", [](NWMenu &, QMenuWidget &w) { w.setSelectedButtonIndex(0); }, true},
        {"hide numbers", [](NWMenu &, QMenuWidget &w) { w.setNumbersVisible(false); }, true},
        {"fade move mode in", [](NWMenu &, QMenuWidget &w) { w.setMoveModeFade(0.6); }, true},
        {"fade the menu", [](NWMenu &, QMenuWidget &w) { w.setFadeAlpha(0.4); }, true},
        {"select while fading", [](NWMenu &, QMenuWidget &w) { w.setSelectedButtonIndex(2); }, true},
        {"end the fade", [](NWMenu &, QMenuWidget &w) { w.setFadeAlpha(1); }, true},
        {"clear the selection", [](NWMenu &, QMenuWidget &w) {
             // Move mode has stayed at 0.6 since "fade move mode in"; "end the fade" brought back
             // only the menu's own alpha.
             w.setMoveModeFade(0);
             w.setSelectedButtonIndex(QMenuWidget::noButton);
         }, true},
    };
    return list;
}

// Builds one menu with many kinds of button (long, empty and aligned labels, icons, disabled
// buttons, own colours) and a widget for it, in the shape and with the background that the
// parameters name.
class MenuPainting : public ::testing::TestWithParam<std::tuple<Shape, Background>>
{
protected:
    void SetUp() override
    {
        const Shape shape = std::get<0>(GetParam());
        // The grid has 6 * 6 = 36 buttons and the radial menu 7 * 2 = 14, so indexes used for both
        // shapes must stay below 14.
        if (shape == Shape::Grid) {
            menu.setMenuShape(NWMenu::RectangularShape);
            menu.setRows(6);
            menu.setColumns(6);
            menu.setWidth(600);
            menu.setHeight(360);
        } else {
            menu.setButtonsPerRing(7);
            menu.setNumberOfRings(2);
            menu.setDiameter(420);
        }
        const char *const labels[] = {
            "Copy", "A label far too long for any button of this menu to hold", "Undo", "Redo",
            "Select All", "Find the next place", "Save", "Icon beside", "Icon below",
            "Supercalifragilisticexpialidocious", "Off", "Bold",
        };
        // The 12 labels repeat: button 12 is "Copy" again. The special settings below match the
        // labels of the first round, such as 7 for "Icon beside" and 10 for "Off".
        for (int i = 0; i < menu.buttonCount(); ++i)
            button(menu, i)->setLabel(QString::fromLatin1(labels[i % 12]));
        button(menu, 2)->setTextAlignment(0);
        button(menu, 4)->setTextAlignment(2);
        button(menu, 7)->icon()->setEmbeddedPixmap(disc(Qt::red));
        button(menu, 7)->setLabelNextToIcon(true);
        button(menu, 8)->icon()->setEmbeddedPixmap(disc(Qt::blue));
        // Replaces "Bold" with an empty label, so this button shows its icon alone.
        button(menu, 11)->setLabel(QString());
        button(menu, 11)->icon()->setEmbeddedPixmap(disc(Qt::yellow));
        button(menu, 10)->setEnabled(false);
        button(menu, 0)->leftClickMacroAction()->setType(NWMenuItemAction::OpenMenu);
        button(menu, 0)->leftClickMacroAction()->setMenuName(QStringLiteral("Other"));
        NWMenuColor ink;
        ink = QColor(10, 10, 10);
        button(menu, 5)->setTextColor(ink);
        if (shape == Shape::Grid) {
            // With six buttons to a row these four form a block of two by two disabled buttons.
            // The radial menu has no buttons 14, 19 and 20, so this belongs to the grid alone.
            for (int i : {13, 14, 19, 20})
                button(menu, i)->setEnabled(false);
            button(menu, 3)->backgroundImage()->setEmbeddedPixmap(picture());
            button(menu, 9)->backgroundImage()->setEmbeddedPixmap(picture());
            button(menu, 9)->setBackgroundImageSizingMethod(1);
            // This image is for the pressed state, so the grid shows it when
            // SelectionRepaintsOnlyItsButtons selects button 15.
            button(menu, 15)->backgroundPressedImage()->setEmbeddedPixmap(picture());
            button(menu, 15)->setBackgroundPressedImageEnabled(true);
            widget.reset(new QRectangularMenuWidget(&menu, nullptr));
            widget->resize(600, 360);
        } else {
            widget.reset(new QRadialMenuWidget(&menu, nullptr));
            widget->resize(420, 420);
        }
        if (std::get<1>(GetParam()) == Background::OwnBrush)
            widget->setBackgroundBrush(QBrush(QColor(200, 210, 220)));
    }

    // The widget painted on a transparent picture, or only `region` of it
    // over the picture `onto`.
    QImage paint(const QRegion &region = QRegion(), const QImage &onto = QImage())
    {
        // Painting on the copy detaches it, so the caller's earlier picture stays as it was.
        QImage image = onto;
        if (image.isNull()) {
            image = QImage(widget->size(), QImage::Format_ARGB32_Premultiplied);
            // A new QImage has undefined contents, and leftover pixels would show up as
            // differences.
            image.fill(Qt::transparent);
        }
        // An empty region makes render() paint the whole widget. Otherwise render() puts the
        // region's top-left corner at the given offset, so passing that same corner keeps the part
        // in place: a region starting at (100, 60) lands at (100, 60) and not at (0, 0).
        widget->render(&image, region.boundingRect().topLeft(), region);
        return image;
    }

    // What the widget paints with nothing kept from earlier paints.
    QImage referencePaint()
    {
        // Throws away what earlier paints kept, so a picture that depends on kept state must be
        // taken before this call. The paint that follows fills the cache again for the next step.
        widget->invalidatePaintCache();
        return paint();
    }

    NWMenu menu;
    // Declared after `menu` and so destroyed before it, since the widget was built with a pointer
    // to that menu.
    QScopedPointer<QMenuWidget> widget;
};

} // namespace

// Takes two pictures after each step, one with whatever the widget kept and one painted afresh,
// and expects them to be equal. A stale label or a part not brought up to date shows as a
// differing pixel.
TEST_P(MenuPainting, EachChangePaintsWhatAFreshPaintPaints)
{
    QImage before = paint();
    ASSERT_EQ(firstDifference(before, referencePaint()), "");
    for (const Step &step : steps()) {
        SCOPED_TRACE(step.name);
        step.change(menu, *widget);
        // Must come before referencePaint(), which empties the cache that this paint is meant to
        // use.
        const QImage kept = paint();
        EXPECT_EQ(firstDifference(kept, referencePaint()), "");
        if (step.showsDifferently) {
            EXPECT_NE(firstDifference(kept, before), "");
        }
        // The next step is compared with the picture just before it, not with the first one.
        before = kept;
    }
}

// A shown widget is asked to paint only the buttons that a selection or a
// highlight changes; painting that part over the earlier picture gives what
// painting all of it gives.
TEST_P(MenuPainting, SelectionRepaintsOnlyItsButtons)
{
    // Paint events for updates reach only a shown widget. The events of its first showing are
    // handled before the filter goes in, so they are not collected.
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.data()));
    QCoreApplication::processEvents();
    PaintRegions regions;
    widget->installEventFilter(&regions);
    QImage before = paint();
    const struct
    {
        const char *name;
        std::function<void()> change;
    } changes[] = {
        {"select", [this] { widget->setSelectedButtonIndex(4); }},
        {"select another", [this] { widget->setSelectedButtonIndex(9); }},
        {"select one with a pressed image", [this] { widget->setSelectedButtonIndex(15); }},
        {"highlight", [this] { widget->setHighlightedButton(1); }},
        {"highlight none", [this] { widget->setHighlightedButton(-1); }},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.name);
        QCoreApplication::processEvents();
        // The filter also sees the paints that render() causes, so the full area of the last
        // referencePaint() would otherwise still be counted.
        regions.painted = QRegion();
        c.change();
        // A change only posts a request to update; delivering it here makes the paint happen
        // before the region is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::processEvents();
        ASSERT_FALSE(regions.painted.isEmpty());
        // The changes lie in the upper half of the grid.
        if (std::get<0>(GetParam()) == Shape::Grid) {
            // A repaint of the whole widget would touch this strip, which covers y 320 to 359 at a
            // height of 360.
            EXPECT_FALSE(regions.painted.intersects(QRect(0, widget->height() - 40, widget->width(), 40)));
        }
        // Only the reported region is painted over the old picture. If the widget asked for too
        // little, old pixels remain outside it and differ from the fresh paint.
        const QImage partly = paint(regions.painted, before);
        EXPECT_EQ(firstDifference(partly, referencePaint()), "");
        before = partly;
    }
}

// Runs each test for the four pairs of shape and background.
INSTANTIATE_TEST_SUITE_P(, MenuPainting,
                         ::testing::Combine(::testing::Values(Shape::Grid, Shape::Radial),
                                            ::testing::Values(Background::Clear, Background::OwnBrush)),
                         [](const auto &info) {
                             // Test names must be unique and made of letters and digits, so the
                             // two parameters are joined without a separator, as in
                             // "GridClearBackground".
                             return std::string(std::get<0>(info.param) == Shape::Grid ? "Grid" : "Radial")
                                    + (std::get<1>(info.param) == Background::Clear ? "ClearBackground" : "OwnBackground");
                         });
