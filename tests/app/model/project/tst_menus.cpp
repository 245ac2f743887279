/*
 * Checks menus built directly, without a project: button counts, colours, names, export and
 * remembered positions. No menu is shared between tests, so each starts from the defaults that the
 * first test pins down. Many tests set a value, call one operation and then check both what
 * changed and what had to stay. The position tests read the real screens through QGuiApplication,
 * so they need a running application with at least one screen.
 */
#include "projectfixture.h"

#include "deepcopy.h"
#include "nwmenuitem.h"
#include "uiconstants.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>

TEST(Menu, NewMenuDefaults)
{
    NWMenu menu(QStringLiteral("M"));
    EXPECT_EQ(menu.menuName(), QStringLiteral("M"));
    EXPECT_EQ(menu.menuShape(), 0);
    EXPECT_EQ(menu.numRings(), 1);
    EXPECT_EQ(menu.buttonsPerRing(), 8);
    // One ring of eight buttons: the two rows and two columns below do not enter the count for
    // shape 0.
    EXPECT_EQ(menu.buttonCount(), 8);
    EXPECT_EQ(menu.menuItems().size(), 8);
    EXPECT_EQ(menu.diameter(), 400);
    EXPECT_EQ(menu.rows(), 2);
    EXPECT_EQ(menu.columns(), 2);
    EXPECT_EQ(menu.width(), 150);
    EXPECT_EQ(menu.height(), 150);
    for (const NWMenuColor &color : {menu.primarySelectedColor(), menu.secondarySelectedColor(),
                                     menu.submenuButtonColor(), menu.centerButtonColor(),
                                     menu.centerButtonSelectedColor()}) {
        EXPECT_TRUE(color.color.isValid());
        // Valid and defined are separate: these colours hold a usable value, yet are not marked as
        // defined.
        EXPECT_FALSE(color.isDefined());
    }
    // Left open by the format: a new menu starts with these off.
    EXPECT_FALSE(menu.rememberLastPosition());
    EXPECT_FALSE(menu.desktopIconRunMacroBeforeShowingMenu());
    EXPECT_FALSE(menu.desktopIconRememberLastPosition());
    EXPECT_EQ(menu.lastPositionDisplay(), 0);
    for (NWMenuItem *item : menu.menuItems())
        EXPECT_EQ(item->parent(), &menu);
}

TEST(Menu, ButtonVectorOnlyGrows)
{
    NWMenu menu;
    const NWMenuItemVector first = menu.menuItems();
    QSignalSpy buttons(&menu, &NWMenu::numberOfButtonsChanged);
    menu.setButtonsPerRing(4);
    // Only four buttons are in use now, but the other four items stay, so lowering the count loses
    // none of them.
    EXPECT_EQ(menu.menuItems().size(), 8);
    menu.setButtonsPerRing(6);
    EXPECT_EQ(menu.menuItems(), first);
    menu.setButtonsPerRing(8);
    menu.setNumberOfRings(2);
    EXPECT_EQ(menu.menuItems().size(), 16);
    // One signal per setter call: 4, 6 and 8 per ring, then two rings. The first three come
    // although the vector keeps its size.
    EXPECT_EQ(buttons.count(), 4);

    NWMenu grid;
    grid.setMenuShape(9);
    // Shape 9 counts rows times columns, 2 x 2 = 4, while the eight items of the former shape
    // remain.
    EXPECT_EQ(grid.buttonCount(), 4);
    EXPECT_EQ(grid.menuItems().size(), 8);
    grid.setColumns(5);
    // Two rows of five need ten items, more than the eight present, so now the vector grows.
    EXPECT_EQ(grid.menuItems().size(), 10);
}

TEST(Menu, CountsAreClamped)
{
    NWMenu menu;
    menu.setNumberOfRings(1000000);
    // Multiplied unclamped, these two counts would overflow an int long before any items could be
    // made.
    menu.setButtonsPerRing(2000000000);
    EXPECT_EQ(menu.numRings(), NWMenu::maximumNumberOfRings);
    EXPECT_EQ(menu.buttonsPerRing(), NWMenu::maximumButtonsPerRing);
    menu.setMenuShape(9);
    // Rows drop to 1 before the columns rise. With the default two rows still set, the widest grid
    // would call for twice maximumRowsOrColumns items, and a vector that does not shrink would
    // then fail the size check below.
    menu.setRows(-5);
    menu.setColumns(1 << 30);
    EXPECT_EQ(menu.rows(), 1);
    EXPECT_EQ(menu.columns(), NWMenu::maximumRowsOrColumns);
    EXPECT_LE(menu.menuItems().size(), NWMenu::maximumRowsOrColumns);
}

TEST(Menu, SetMenuItemIgnoresIndexesOutOfRange)
{
    NWMenu menu;
    const NWMenuItemVector before = menu.menuItems();
    // May live on the stack because neither call below may take it. The replacement further down
    // comes from the heap, as the menu becomes its parent and deletes it.
    NWMenuItem item;
    menu.setMenuItem(-1, &item);
    // The size itself is the first index past the end.
    menu.setMenuItem(before.size(), &item);
    EXPECT_EQ(menu.menuItems(), before);
    auto *replacement = new NWMenuItem;
    menu.setMenuItem(2, replacement);
    EXPECT_EQ(menu.menuItems().at(2), replacement);
    EXPECT_EQ(replacement->parent(), &menu);
}

TEST(Menu, ColourDerivations)
{
    auto lightness = [](const QColor &color) { return color.toHsl().lightness(); };
    // Greys have no saturation, so lightness alone carries the result.
    auto grey = [](int l) { return QColor::fromHsl(0, 0, l); };
    struct Case
    {
        QColor (*derive)(const QColor &);
        int in, out;
    };
    // The rows come in pairs on either side of the point where a shade turns from lighter to
    // darker. Selected adds 45 at 210 and reaches 255, but at 211 it subtracts 45 and gives 166.
    // The selected centre button moves 100 from the base colour, 156 to 56. It is not the two
    // centre steps chained: 156 gives 98, which lies on the lightening side of the last function.
    const Case cases[] = {
        {&NWMenu::calculateSubmenuColor, 20, 40},
        {&NWMenu::calculateSubmenuColor, 21, 1},
        {&NWMenu::calculateCenterButtonColor, 155, 213},
        {&NWMenu::calculateCenterButtonColor, 156, 98},
        {&NWMenu::calculateSelectedColor, 210, 255},
        {&NWMenu::calculateSelectedColor, 211, 166},
        {&NWMenu::calculateCenterButtonSelectedColor, 155, 255},
        {&NWMenu::calculateCenterButtonSelectedColor, 156, 56},
        {&NWMenu::calculateCenterButtonSelectedColorFromCenterButtonColor, 213, 255},
        {&NWMenu::calculateCenterButtonSelectedColorFromCenterButtonColor, 214, 172},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(lightness(c.derive(grey(c.in))), c.out);
    }
    const QColor alpha(10, 20, 30, 77);
    // The derivation changes lightness only; transparency has to survive it.
    EXPECT_EQ(NWMenu::calculateSelectedColor(alpha).alpha(), 77);
}

TEST(Menu, InvalidColoursOnlyAreFilled)
{
    NWMenu menu;
    NWMenuColor chosen;
    chosen = QColor(1, 2, 3);
    menu.setSubmenuButtonColor(chosen);
    NWMenuColor fallback;
    // Valid but not defined. It is kept below, which shows that validity, not the defined mark,
    // decides what gets filled.
    fallback.set(QColor(4, 5, 6), false);
    menu.setCenterButtonColor(fallback);
    menu.setPrimarySelectedColor(NWMenuColor());
    menu.calculateInvalidColors();
    EXPECT_EQ(menu.submenuButtonColor(), chosen);
    EXPECT_EQ(menu.centerButtonColor(), fallback);
    EXPECT_EQ(menu.primarySelectedColor().color, NWMenu::calculateSelectedColor(menu.primaryColor()));
    // A filled-in colour stays undefined, so it does not pass for one that was set.
    EXPECT_FALSE(menu.primarySelectedColor().isDefined());
}

TEST(Menu, RenameFollowsPositionTargetAndVisibilityMenu)
{
    NWMenu menu;
    menu.setPositionTargetMenu(QStringLiteral("A"));
    menu.setInvokesWhenMenuVisibleName(QStringLiteral("A"));
    menu.menuItems().at(0)->leftClickMacroAction()->setType(3);
    menu.menuItems().at(0)->leftClickMacroAction()->setMenuName(QStringLiteral("A"));
    // One call has to reach the menu's own two references and, through its items, the name held in
    // a button's action.
    menu.updateMenuName(QStringLiteral("A"), QStringLiteral("B"));
    EXPECT_EQ(menu.positionTargetMenu(), QStringLiteral("B"));
    EXPECT_EQ(menu.invokesWhenMenuVisibleName(), QStringLiteral("B"));
    EXPECT_EQ(menu.menuItems().at(0)->leftClickMacroAction()->menuName(), QStringLiteral("B"));
}

TEST(Menu, DesktopIconMacroPathFollowsMoves)
{
    NWMenu menu;
    menu.setDesktopIconMacroPath({"@project", "A", "M"});
    // Only the leading folders are swapped; the last part, M, stays as it was.
    menu.updateMacroActionPath({"@project", "A"}, {"@project", "B"});
    EXPECT_EQ(menu.desktopIconMacroPath(), QStringList({"@project", "B", "M"}));
}

TEST(Menu, StaticShapeHelpers)
{
    int min = 0, max = 0;
    NWMenu::getMinAndMaxButtonsPerRingForShape(min, max, 9);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 2);
    NWMenu::getMinAndMaxButtonsPerRingForShape(min, max, 0);
    EXPECT_EQ(min, 2);
    EXPECT_EQ(max, 8);
    EXPECT_TRUE(NWMenu::isHalfCircleMenu(4));
    EXPECT_TRUE(NWMenu::isQuarterCircleMenu(5));
    EXPECT_TRUE(NWMenu::differentFundamentalMenuShapes(0, 9));
    EXPECT_FALSE(NWMenu::differentFundamentalMenuShapes(1, 8));
    NWMenu a(QStringLiteral("apple")), b(QStringLiteral("Banana")), c(QStringLiteral("APPLE"));
    EXPECT_TRUE(NWMenu::compareMenusByName(&a, &b));
    // Names that differ only in case compare as equal, so neither comes before the other. Sorting
    // relies on this: true in both directions would break the order.
    EXPECT_FALSE(NWMenu::compareMenusByName(&a, &c));
    EXPECT_FALSE(NWMenu::compareMenusByName(&c, &a));
}

TEST(Menu, ExportAndImportRoundTrip)
{
    QTemporaryDir dir;
    NWMenu menu(QStringLiteral("Grid"));
    menu.setMenuShape(9);
    // Two rows of five make ten buttons, so index 9 used below is the last one and lies beyond the
    // eight of a new menu.
    menu.setColumns(5);
    menu.setInvocationKeystroke(QStringLiteral("Cmd+[40]"));
    menu.setHotCorner(3);
    menu.setPositionOffset(7, -8);
    menu.menuItems().at(9)->setLabel(QStringLiteral("last"));
    const QString path = dir.filePath(QStringLiteral("m.qnmenu"));
    ASSERT_EQ(menu.exportMenu(path), NoError);
    // The caller owns the imported menu, hence the scoped pointer.
    QScopedPointer<NWMenu> imported(NWMenu::importMenu(path));
    ASSERT_TRUE(imported);
    EXPECT_TRUE(objectsAreEqual(&menu, imported.data()));
    EXPECT_EQ(imported->menuItems().size(), 10);
    EXPECT_EQ(imported->menuItems().at(9)->label(), QStringLiteral("last"));
    EXPECT_EQ(imported->getHotCorner(), 3);
}

// Positions and remembered locations.

TEST(MenuPosition, RelativeToDisplay)
{
    for (int code : {0, 1, 11})
        EXPECT_FALSE(NWMenu::positionIndicatesRelativeToDisplay(code)) << code;
    // Values outside the usual range, such as -1, count as relative too.
    for (int code : {2, 10, 12, -1})
        EXPECT_TRUE(NWMenu::positionIndicatesRelativeToDisplay(code)) << code;
}

TEST(MenuPosition, EffectiveDisplay)
{
    const int screens = QGuiApplication::screens().size();
    struct Case
    {
        int stored, expected;
    };
    // Zero is kept, and so is a number up to the count of screens. A negative number or one past
    // the last screen falls back to 1, while 10000 and above pass through unchanged. The rows use
    // the real screen count, so they hold on machines with one screen or several.
    const Case cases[] = {{-3, 1}, {0, 0}, {screens, screens}, {screens + 1, 1}, {9999, 1}, {10000, 10000},
                          {10002, 10002}};
    for (const Case &c : cases) {
        NWMenu menu;
        menu.setPositionOnDisplay(c.stored);
        EXPECT_EQ(menu.effectivePositionOnDisplay(), c.expected) << c.stored;
    }
}

TEST(MenuPosition, DraggingMarksUnsavedOnlyWhenRemembered)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint point = screen.topLeft() + QPoint(screen.width() / 4, screen.height() / 4);
    struct Case
    {
        int position;
        bool remember, marks;
    };
    // Position 6 marks the menu, but only with remembering on; 0 and 11 do not mark it even then.
    const Case cases[] = {{6, true, true}, {0, true, false}, {11, true, false}, {6, false, false}};
    for (const Case &c : cases) {
        NWMenu menu;
        menu.setPosition(c.position);
        menu.setRememberLastPosition(c.remember);
        menu.setLastPosition(point);
        // The location is stored in all four cases; only the unsaved mark differs.
        EXPECT_TRUE(menu.hasLastPosition());
        EXPECT_EQ(menu.getLastPosition(), point);
        EXPECT_EQ(menu.anyUnsavedInternalChanges(), c.marks) << c.position;
    }
}

TEST(MenuPosition, SameLocationTwiceChangesNothing)
{
    NWMenu menu;
    menu.setPosition(6);
    menu.setRememberLastPosition(true);
    const QPoint point = QGuiApplication::primaryScreen()->geometry().center();
    menu.setLastPosition(point);
    // The spies start after the first call, so they count only what the repeated one sends.
    QSignalSpy x(&menu, &NWMenu::lastPositionXChanged);
    QSignalSpy reset(&menu, &NWMenu::lastPositionCreatedOrReset);
    menu.setLastPosition(point);
    EXPECT_EQ(x.count(), 0);
    EXPECT_EQ(reset.count(), 0);
}

TEST(MenuPosition, ClearMarksOnlyWhenSomethingWasRemembered)
{
    NWMenu menu;
    menu.clearLastPosition();
    EXPECT_FALSE(menu.anyUnsavedInternalChanges());
    menu.setLastPosition(QPoint(1, 1)); // not remembered: not marked
    EXPECT_FALSE(menu.anyUnsavedInternalChanges());
    QSignalSpy reset(&menu, &NWMenu::lastPositionCreatedOrReset);
    menu.clearLastPosition();
    // Storing the point left no mark, but clearing it does: what counts here is that a location
    // existed, not whether remembering is on.
    EXPECT_TRUE(menu.anyUnsavedInternalChanges());
    EXPECT_FALSE(menu.hasLastPosition());
    EXPECT_EQ(reset.count(), 1);
}

TEST(MenuPosition, DesktopIconPlacement)
{
    const QRect display(0, 0, 1920, 1080);
    // QRect's right and bottom are 1919 and 1079, one less than its size, so the far corner is
    // 1919 - 48 = 1871 and 1079 - 48 = 1031. The centre is 959 - 24 = 935 and 539 - 24 = 515.
    EXPECT_EQ(NWMenu::calculateDesktopIconPositionInDisplayRect(10, 48, 48, display), QPoint(1871, 1031));
    EXPECT_EQ(NWMenu::calculateDesktopIconPositionInDisplayRect(6, 48, 48, display), QPoint(935, 515));
    // Position 0 has no edge of its own and lands in the centre, as 6 does.
    EXPECT_EQ(NWMenu::calculateDesktopIconPositionInDisplayRect(0, 48, 48, display), QPoint(935, 515));
    EXPECT_EQ(NWMenu::calculateDesktopIconPositionInDisplayRect(2, 48, 48, display), QPoint(0, 515));
    EXPECT_EQ(NWMenu::calculateDesktopIconPositionInDisplayRect(4, 48, 48, display), QPoint(935, 0));
}

TEST(MenuPosition, RawDesktopIconValuesLeaveTheUnsavedFlag)
{
    NWMenu menu;
    QSignalSpy exists(&menu, &NWMenu::desktopIconLastPositionExistsChanged);
    menu.setDesktopIconLastPositionRawValues(QPointF(0.5, 0.25), true, 0);
    EXPECT_EQ(exists.count(), 1);
    // Listeners hear of the change, yet the menu does not count as edited.
    EXPECT_FALSE(menu.anyUnsavedInternalChanges());
    QPointF point;
    // The starting values differ from the expected ones, so a getter that wrote nothing would
    // fail.
    bool has = false;
    int display = -1;
    menu.getDesktopIconLastPositionRawValues(point, has, display);
    EXPECT_EQ(point, QPointF(0.5, 0.25));
    EXPECT_TRUE(has);
    EXPECT_EQ(display, 0);
}
