/*
 * Checks a radial menu widget by itself: its fades and their signals, the rules for colours and
 * fonts, the overlay of position mode, the surface it paints on and its tool tips. Most tests
 * change the menu or the widget and then either ask the widget for a value or read pixels from
 * render(). The widget is built on the fixture's own menu, so changes to that menu show in it
 * without further calls.
 */
#include "logcapture.h"
#include "nwmenu.h"
#include "nwmenuitem.h"
#include "nwmenuitemaction.h"
#include "qradialmenuwidget.h"
#include "uiconstants.h"
#include "eventloopwait.h"

#include <QHelpEvent>
#include <QImage>
#include <QScopedPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Sets up two rings of four buttons on a 200 by 200 widget. Buttons 0 to 3 form the outer ring and
// 4 to 7 the inner one. The point (100, 20), used in several tests, is 80 pixels above the centre
// and lies on button 0.
class MenuWidget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        menu.setButtonsPerRing(4);
        menu.setNumberOfRings(2);
        menu.setDiameter(200);
        widget.reset(new QRadialMenuWidget(&menu, nullptr));
        widget->resize(200, 200);
    }

    QImage render()
    {
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        // Starts from transparent pixels, so the alpha a test reads comes from the widget alone.
        image.fill(Qt::transparent);
        widget->render(&image);
        return image;
    }

    // Turns a colour into a defined NWMenuColor; one that is only default-constructed counts as
    // not set.
    static NWMenuColor defined(const QColor &color)
    {
        NWMenuColor result;
        result = color;
        return result;
    }

    NWMenu menu;
    // Declared after `menu`, so the widget goes first and never outlives the menu it points to.
    QScopedPointer<QRadialMenuWidget> widget;
};

} // namespace

TEST_F(MenuWidget, FadeInDuringFadeOutStartsAgainFromZero)
{
    QSignalSpy in(widget.data(), &QMenuWidget::fadeInCompleted);
    QSignalSpy out(widget.data(), &QMenuWidget::fadeOutCompleted);
    // The fade-in comes while the fade-out runs, which a busy machine may
    // let end first: the widget then fades in, and out again.
    bool duringTheFadeOut = false;
    // Repeats until a fade-in really interrupts a fade-out, at most 20 times. The spies are
    // cleared in each round, so the counts after the loop belong to the last round alone.
    for (int attempt = 0; attempt < 20 && !duringTheFadeOut; ++attempt) {
        in.clear();
        out.clear();
        widget->fadeOut();
        // An alpha below 0.9 shows that the fade-out is under way, not just requested.
        ASSERT_TRUE(QTest::qWaitFor([this] { return widget->getFadeAlpha() < 0.9; }, hangTimeoutMs));
        // Read before fadeIn(), while an empty spy still means that the fade-out has not
        // completed.
        duringTheFadeOut = out.isEmpty();
        widget->fadeIn();
        // The fade-in starts from zero at once, though the alpha may have been close to 0.9 a
        // moment before.
        EXPECT_EQ(widget->getFadeAlpha(), 0.0);
        ASSERT_TRUE(in.wait(hangTimeoutMs));
    }
    ASSERT_TRUE(duringTheFadeOut) << "every fade-out ended before the fade-in came";
    EXPECT_EQ(widget->getFadeAlpha(), 1.0);
    // The fade-out, begun earlier, would have ended before the fade-in.
    EXPECT_EQ(out.count(), 0);
    EXPECT_EQ(in.count(), 1);
}

TEST_F(MenuWidget, InvisibleMenuPaintsOnlyTheBackground)
{
    widget->setBackgroundBrush(QBrush(QColor(10, 20, 30)));
    widget->becomeInvisible();
    const QImage image = render();
    // One point at the centre and one on a button: both must show the plain brush colour.
    EXPECT_EQ(image.pixel(100, 100), qRgb(10, 20, 30));
    EXPECT_EQ(image.pixel(100, 20), qRgb(10, 20, 30));
}

TEST_F(MenuWidget, FadeMultipliesEveryPixelsAlpha)
{
    const QRgb full = render().pixel(100, 20);
    widget->setFadeAlpha(0.5);
    const QRgb half = render().pixel(100, 20);
    // The tolerance of 2 leaves room for rounding in the halving and the blending.
    EXPECT_NEAR(qAlpha(half), qAlpha(full) / 2, 2);
}

TEST_F(MenuWidget, MoveModeFadeSignalsEveryWrite)
{
    QSignalSpy changed(widget.data(), &QMenuWidget::moveModeFadeChanged);
    QSignalSpy toValue(widget.data(), &QMenuWidget::moveModeFadeChangedToValue);
    // Writing the same value twice must still signal twice, so neither signal may be held back
    // when nothing changes.
    widget->setMoveModeFade(0.0);
    widget->setMoveModeFade(0.0);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(toValue.count(), 2);
    widget->displayMoveModeIndicator(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return widget->getMoveModeFade() == 1.0; }, hangTimeoutMs));
    // Without animation the value drops at once: it is read with no event loop in between.
    widget->hideMoveModeIndicator(false);
    EXPECT_EQ(widget->getMoveModeFade(), 0.0);
}

// An outer button takes the primary colour and an inner one the secondary, unless it has a
// background of its own. A selected button takes its own selected colour if defined, and otherwise
// one calculated from its normal colour.
TEST_F(MenuWidget, ButtonColourRules)
{
    const QColor primary(40, 90, 160, 236);
    const QColor secondary(160, 60, 40, 236);
    menu.setPrimaryColor(primary);
    menu.setSecondaryColor(secondary);
    NWMenuItem *plain = menu.menuItems().at(0);
    NWMenuItem *custom = menu.menuItems().at(1);
    custom->setBackgroundColor(defined(QColor(0, 120, 0)));
    NWMenuItem *chosen = menu.menuItems().at(2);
    chosen->setSelectedColor(defined(QColor(200, 0, 200)));
    NWMenuItem *submenu = menu.menuItems().at(3);
    submenu->leftClickMacroAction()->setType(NWMenuItemAction::OpenMenu);
    submenu->leftClickMacroAction()->setMenuName(QStringLiteral("Sub"));
    Q_UNUSED(plain);

    struct Case { const char *what; int index; bool selected; QColor expected; };
    const Case cases[] = {
        {"plain", 0, false, primary},
        {"inner ring", 4, false, secondary},
        {"selected, nothing defined", 0, true, NWMenu::calculateSelectedColor(primary)},
        {"selected inner ring", 4, true, NWMenu::calculateSelectedColor(secondary)},
        {"own background", 1, false, QColor(0, 120, 0)},
        {"selected own background", 1, true, NWMenu::calculateSelectedColor(QColor(0, 120, 0))},
        {"own selected colour", 2, true, QColor(200, 0, 200)},
        {"submenu button", 3, false, NWMenu::calculateSubmenuColor(primary)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(widget->getButtonColor(c.index, c.selected), c.expected);
    }

    // Set only after the table, whose rows expect calculated colours. Once the menu defines these
    // two, they replace the calculated ones for button 0 when selected and for the submenu button
    // 3.
    menu.setPrimarySelectedColor(defined(QColor(1, 2, 3)));
    menu.setSubmenuButtonColor(defined(QColor(4, 5, 6)));
    EXPECT_EQ(widget->getButtonColor(0, true), QColor(1, 2, 3));
    EXPECT_EQ(widget->getButtonColor(3, false), QColor(4, 5, 6));
}

TEST_F(MenuWidget, TextColourFromTheButtonTheMenuOrTheLightness)
{
    // Leaves the menu's text colour undefined, so the lightness of the background decides. White
    // gets dark text, while a lightness of 0.75 still gets light text, so the limit lies above
    // that.
    menu.setTextColor(NWMenuColor());
    EXPECT_EQ(widget->getButtonTextColor(0, Qt::white), UIConstants::textColorDark);
    EXPECT_EQ(widget->getButtonTextColor(0, QColor::fromHslF(0, 0, 0.75)), UIConstants::textColorLight);
    EXPECT_EQ(widget->getButtonTextColor(0, QColor(30, 30, 30)), UIConstants::textColorLight);
    menu.setTextColor(defined(QColor(9, 9, 9)));
    // A defined colour is taken even where it is hard to read, here near-black on black. The
    // button's own colour below then goes before the menu's.
    EXPECT_EQ(widget->getButtonTextColor(0, Qt::black), QColor(9, 9, 9));
    menu.menuItems().at(0)->setTextColor(defined(QColor(7, 7, 7)));
    EXPECT_EQ(widget->getButtonTextColor(0, Qt::black), QColor(7, 7, 7));
}

TEST_F(MenuWidget, ButtonFontSizeIsTheButtonsOrTheMenusAndBounded)
{
    NWMenuItem *item = menu.menuItems().at(0);
    menu.setTextSize(14);
    EXPECT_EQ(widget->getButtonFont(item).pointSize(), 14);
    item->setTextSizeDefined(true);
    item->setTextSize(9);
    EXPECT_EQ(widget->getButtonFont(item).pointSize(), 9);
    // Sizes are held within 1 to 500 points: 2000000 gives 500, and -3 gives 1.
    item->setTextSize(2000000);
    EXPECT_EQ(widget->getButtonFont(item).pointSize(), 500);
    item->setTextSize(-3);
    EXPECT_EQ(widget->getButtonFont(item).pointSize(), 1);
    EXPECT_TRUE(widget->getButtonFont(item).bold());
}

TEST_F(MenuWidget, PositionModeOverlayWithTextOnlyOutsideReferenceMode)
{
    // The text is white; the overlay and the menu beneath it are grey.
    const auto whitePixels = [](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // The comparison adds 1 or 0. Fully transparent pixels are left out first, as they
                // have no colour to judge.
                count += qAlpha(p) > 0 && qRed(p) > 0.95 * qAlpha(p) && qBlue(p) > 0.95 * qAlpha(p);
            }
        }
        return count;
    };
    // Widget and menu grow together, so the circle fills the widget with a radius of 200. The
    // corner pixel (2, 2), read at the end, is about 280 from the centre and so outside the menu.
    widget->resize(400, 400);
    menu.setDiameter(400);
    widget->setPositionMode(true, false);
    EXPECT_GT(whitePixels(render()), 50);
    widget->setPositionMode(true, true);
    EXPECT_EQ(whitePixels(render()), 0);
    // The overlay covers only the menu's own pixels.
    EXPECT_EQ(qAlpha(render().pixel(2, 2)), 0);
}

TEST_F(MenuWidget, OnePaintSurfaceKeptWhileTheSizeStays)
{
    // Below full opacity the widget needs a surface to paint on. At 1.0 with a clear background it
    // would keep none, and there would be no address to compare.
    widget->setFadeAlpha(0.5);
    render();
    // constBits() does not detach the image, so an equal address later means that the same memory
    // is still in use.
    const uchar *first = widget->paintBuffer().constBits();
    ASSERT_NE(first, nullptr);
    widget->setSelectedButtonIndex(1);
    render();
    widget->setFadeAlpha(0.25);
    render();
    // Neither the new selection nor the new alpha may allocate a second surface; only the resize
    // below does.
    EXPECT_EQ(widget->paintBuffer().constBits(), first);
    widget->resize(220, 220);
    render();
    EXPECT_EQ(widget->paintBuffer().size(), QSize(220, 220));
    widget->show();
    // Hiding the widget gives the surface back.
    widget->hide();
    EXPECT_TRUE(widget->paintBuffer().isNull());

    // Opaque on a clear background: painted in place, no surface kept.
    widget->setFadeAlpha(1.0);
    render();
    EXPECT_TRUE(widget->paintBuffer().isNull());
    // Over a background of its own (the editor's preview) it keeps one.
    widget->setBackgroundBrush(QBrush(Qt::darkGray));
    render();
    first = widget->paintBuffer().constBits();
    render();
    EXPECT_EQ(widget->paintBuffer().constBits(), first);
}

TEST_F(MenuWidget, PaintedInPlaceOrOnTheSurfaceAlike)
{
    // Turns the overlay and its text on, so the comparison covers them as well as the buttons.
    widget->setPositionMode(true, false);
    const QImage inPlace = render();
    // Just below 1, so the widget takes the way over the surface while the picture barely changes:
    // 255 * 0.999 is about 254.7. The limit of 2 per channel absorbs that.
    widget->setFadeAlpha(0.999);
    const QImage layered = render();
    int different = 0;
    for (int y = 0; y < inPlace.height(); ++y) {
        for (int x = 0; x < inPlace.width(); ++x) {
            const QRgb a = inPlace.pixel(x, y);
            const QRgb b = layered.pixel(x, y);
            different += std::abs(qAlpha(a) - qAlpha(b)) > 2 || std::abs(qRed(a) - qRed(b)) > 2;
        }
    }
    EXPECT_EQ(different, 0);
}

TEST_F(MenuWidget, ToolTipsOnlyWhenEnabled)
{
    menu.menuItems().at(0)->leftClickMacroAction()->setType(NWMenuItemAction::CloseCurrentMenu);
    const QPoint top(100, 20);
    // The cursor is put where the event says it is, so both name the same button.
    QCursor::setPos(widget->mapToGlobal(top));
    QHelpEvent quiet(QEvent::ToolTip, top, widget->mapToGlobal(top));
    QCoreApplication::sendEvent(widget.data(), &quiet);
    // Tool tips have not been turned on yet, so the same request that succeeds below must leave
    // the text empty.
    EXPECT_TRUE(widget->toolTip().isEmpty());

    widget->setToolTipsEnabled(true);
    QHelpEvent asked(QEvent::ToolTip, top, widget->mapToGlobal(top));
    QCoreApplication::sendEvent(widget.data(), &asked);
    EXPECT_EQ(widget->toolTip(), menu.menuItems().at(0)->description());
    // Without this check the comparison above would also pass if both texts were empty.
    EXPECT_FALSE(widget->toolTip().isEmpty());
}
