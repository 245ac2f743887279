/*
 * Loads project files of older, newer and damaged versions and checks what the upgrade makes of
 * them, then runs single upgrade steps on projects built in memory. Stored files are copied to a
 * temporary folder before loading. Old places on the screen become an anchor code, a display and
 * an offset; their expected values are computed from the geometry of the primary screen at run
 * time, so the tests are not bound to one resolution.
 */
#include "projectfixture.h"

#include "geometryhelpers.h"
#include "logcapture.h"
#include "testdata.h"
#include "uielement.h"
#include "uielement_p.h"
#include "uielementcollection.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

// The uuid in the stored files from version 1 on; a project loaded from version 0 ends up with
// another.
static const QString storedUuid = QStringLiteral("{11111111-2222-3333-4444-555555555555}");

// Loads a copy of a file of tests/data/project.
class UpgradeFixture : public ProjectFixture
{
protected:
    // Loads from a copy, so that nothing done to the project can touch the stored file. The target
    // keeps the path of the copy, and the caller gets the result of load.
    int loadCopy(const QString &name, NWProject &target)
    {
        const QString copy = dir.filePath(name);
        // QFile::copy does not overwrite, so an earlier copy of the same name has to go first.
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(testDataPath(QStringLiteral("project/") + name), copy));
        target.setPath(copy);
        QString hash;
        bool valid = true;
        const int result = target.load(hash, valid);
        EXPECT_FALSE(valid); // the files carry no trailer lines
        return result;
    }
};

TEST_F(UpgradeFixture, EveryOlderVersionLoadsAsVersion12)
{
    for (int version = 0; version <= 11; ++version) {
        SCOPED_TRACE(version);
        NWProject loaded;
        const int result = loadCopy(QStringLiteral("version-%1.qnproj").arg(version), loaded);
        ASSERT_EQ(loaded.lastError(), NoError);
        // Only steps up to the one from 9 to 10 mark a project as changed. Versions 10 and 11 also
        // end as version 12, but without the upgrade result and with no unsaved changes.
        const bool changed = version <= 9;
        EXPECT_EQ(result, changed ? NWProject::LoadUpgraded : 0);
        EXPECT_EQ(loaded.projectVersion(), 12);
        EXPECT_EQ(loaded.wasUpgraded(), changed);
        EXPECT_EQ(loaded.hasUnsavedChanges(), changed);
        // Compares two truth values: the stored uuid has to be kept for each version but 0, and
        // must not appear there.
        EXPECT_EQ(loaded.uuid() == storedUuid, version != 0);
        EXPECT_EQ(loaded.info(), QStringLiteral("Version %1").arg(version));

        const NWMenuMap menus = loaded.menus();
        ASSERT_EQ(menus.size(), 4);
        const bool textSizesSet = version <= 3;
        EXPECT_EQ(menus.value(QStringLiteral("Grid"))->textSize(), textSizesSet ? 12 : 20);
        EXPECT_EQ(menus.value(QStringLiteral("One"))->textSize(), textSizesSet ? 12 : 20);
        EXPECT_EQ(menus.value(QStringLiteral("Two"))->textSize(), textSizesSet ? 10 : 20);

        const NWMacroAction *runner = loaded.actionLibrary()->actionWithName(QStringLiteral("Runner"));
        ASSERT_TRUE(runner);
        ASSERT_EQ(runner->actions().size(), 2);
        EXPECT_EQ(runner->actions().at(0)->failureAction(), version <= 4 ? 3 : 0);
        // The second action has 1 at each version, which shows that the step that gives the first
        // action 3 does not set the value everywhere.
        EXPECT_EQ(runner->actions().at(1)->failureAction(), 1);

        const NWMenu *moved = menus.value(QStringLiteral("Moved"));
        if (version <= 9) {
            int code = 0, display = 0;
            QPoint anchor;
            // The expected anchor comes from the function the NearestDisplayAnchor test checks on
            // its own; here it matters that the menu is given that anchor.
            NWProject::nearestDisplayAnchor(QPoint(790, 5), code, display, anchor);
            EXPECT_EQ(moved->position(), code);
            // The function counts displays from 0, the menu from 1.
            EXPECT_EQ(moved->positionOnDisplay(), display + 1);
            // The offset is the old place minus the anchor. If the nearest anchor is a top right
            // corner at (799, 0), the place (790, 5) gives -9 and 5.
            EXPECT_EQ(moved->getPositionOffsetX(), 790 - anchor.x());
            EXPECT_EQ(moved->getPositionOffsetY(), 5 - anchor.y());
            EXPECT_TRUE(moved->rememberLastPosition());
            EXPECT_TRUE(moved->hasLastPosition());
            EXPECT_EQ(moved->getLastPosition(), QPoint(790, 5));
        } else {
            EXPECT_EQ(moved->position(), 1);
        }
        // Reading does not count as a change of remembered positions.
        EXPECT_EQ(moved->anyUnsavedInternalChanges(), version <= 9);
    }
}

// A newer project is loaded but keeps its version and content. A negative version counts as older
// than all others and passes through the whole upgrade. The two extremes are the limits of a
// 32-bit int, where adding or subtracting one would overflow.
TEST_F(UpgradeFixture, NewerAndAbsurdVersionsAreNotRewritten)
{
    struct Case
    {
        const char *file;
        int result, version;
    };
    const Case cases[] = {
        {"version-13.qnproj", NWProject::LoadNewerVersion, 13},
        {"version-2147483647.qnproj", NWProject::LoadNewerVersion, 2147483647},
        {"version--7.qnproj", NWProject::LoadUpgraded, 12},
        {"version--2147483648.qnproj", NWProject::LoadUpgraded, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        NWProject loaded;
        EXPECT_EQ(loadCopy(QString::fromLatin1(c.file), loaded), c.result);
        EXPECT_EQ(loaded.projectVersion(), c.version);
        // The text size tells whether the steps ran: 10 after an upgrade, 20 when the content was
        // left as stored.
        EXPECT_EQ(loaded.menus().value(QStringLiteral("Two"))->textSize(), c.version == 12 ? 10 : 20);
    }
}

TEST_F(UpgradeFixture, BuiltInProjectLoadsWithoutTheUpgradeBit)
{
    // Only the path decides whether a project is built in; the bit is left
    // out while the flags stay set.
    NWProject loaded;
    loadCopy(QStringLiteral("version-5.qnproj"), loaded);
    EXPECT_TRUE(loaded.wasUpgraded());
    NWProject builtIn(QStringLiteral(":/none.qnproj"));
    // The file does not exist, so no load is tried; the version is set by hand and the upgrade
    // called directly.
    builtIn.setProjectVersion(5);
    EXPECT_TRUE(builtIn.upgradeProjectToLatestVersion());
    EXPECT_TRUE(builtIn.wasUpgraded());
}

TEST_F(UpgradeFixture, HugeCountsFromAFileAreClamped)
{
    NWProject loaded;
    // Clamping the counts is neither a failure nor an upgrade, so the result is 0.
    EXPECT_EQ(loadCopy(QStringLiteral("hostile-counts.qnproj"), loaded), 0);
    const NWMenu *menu = loaded.menus().value(QStringLiteral("Huge"));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->numRings(), NWMenu::maximumNumberOfRings);
    EXPECT_EQ(menu->buttonsPerRing(), NWMenu::maximumButtonsPerRing);
    EXPECT_EQ(menu->rows(), NWMenu::maximumRowsOrColumns);
    EXPECT_EQ(menu->columns(), NWMenu::maximumRowsOrColumns);
    // The buttons are grown to the counts on reading, so clamping has to come before that, or a
    // small file could demand a huge list.
    EXPECT_LE(menu->menuItems().size(), NWMenu::maximumRowsOrColumns * NWMenu::maximumRowsOrColumns);
}

TEST(Upgrade, NearestDisplayAnchor)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // QRect::right() is left + width - 1, so a screen 800 wide from 0 has its centre at 799 / 2 =
    // 399. The rounding has to agree with that of the function under test.
    const int cx = (screen.left() + screen.right()) / 2;
    const int cy = (screen.top() + screen.bottom()) / 2;
    struct Case
    {
        QPoint point;
        int code;
        QPoint anchor;
    };
    const Case cases[] = {
        {QPoint(screen.right() - 9, screen.top() + 5), 8, screen.topRight()},
        {QPoint(cx + 3, cy - 2), 6, QPoint(cx, cy)},
        {QPoint(screen.left() + 1, screen.bottom()), 9, screen.bottomLeft()},
        // Equally far from anchors 2 and 7: the higher code wins.
        {QPoint(screen.left(), (screen.top() + cy) / 2 + ((cy - screen.top()) % 2 ? 1 : 0)), 7, screen.topLeft()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // Starts at -1, so that display 0 in the result must have been written by the function.
        int code = 0, display = -1;
        QPoint anchor;
        NWProject::nearestDisplayAnchor(c.point, code, display, anchor);
        // The tie needs an even distance from the top to the centre. With 602 rows from 0 the
        // centre is 300 and the point at 150 is equally far from both anchors. With 600 rows the
        // centre is 299 and the point at 149 + 1 = 150 is 150 from the corner but 149 from the
        // middle, so the case is skipped.
        if (c.code == 7 && pointDistance(c.point, QPoint(screen.left(), cy)) != pointDistance(c.point, screen.topLeft()))
            continue; // no exact midpoint on this screen height
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(anchor, c.anchor);
        EXPECT_EQ(display, screenIndexContainingPoint(c.point));
    }
}

TEST(Upgrade, DesktopIconPositionsBecomeDisplayRelative)
{
    NWProject project;
    auto *menu = new NWMenu(QStringLiteral("M"), &project);
    project.setMenus(NWMenuMap{{QStringLiteral("M"), menu}});
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    menu->setDesktopIconPosition(1);
    // Fractions are rounded, not cut off: on a screen from 0 to 599 downwards, 10.5 becomes 11 and
    // 578.6 becomes 579, which is bottom - 20.
    menu->setDesktopIconLastPosition(QPointF(screen.left() + 10.5, screen.bottom() - 20.4));
    // The step is called directly, so no file and no other step takes part.
    EXPECT_TRUE(project.upgradeProjectVersion_9_to_10());
    const QPoint point(screen.left() + 11, screen.bottom() - 20);
    EXPECT_EQ(menu->desktopIconPosition(), 9);
    EXPECT_EQ(menu->desktopIconDisplay(), 1);
    // An icon's offset counts from the top left corner of a 48 by 48 icon placed at that anchor,
    // not from the anchor point as for menus.
    const QPoint topLeft = NWMenu::calculateDesktopIconPositionInDisplayRect(9, 48, 48, screen);
    EXPECT_EQ(menu->desktopIconPositionOffsetX(), point.x() - topLeft.x());
    EXPECT_EQ(menu->desktopIconPositionOffsetY(), point.y() - topLeft.y());
    EXPECT_TRUE(menu->desktopIconRememberLastPosition());
    EXPECT_TRUE(menu->desktopIconHasLastPosition());
    EXPECT_EQ(menu->getDesktopIconLastPosition(), point);
}

// A place of an old file far beyond every display (crafted or damaged) is
// taken at the farthest a place may lie, on its side; one that is no number
// at 0. The anchor, the offset and the remembered place follow from there,
// and the log says why.
TEST(Upgrade, PlacesBeyondEveryDisplayAreTakenAtTheFarthest)
{
    NWProject project;
    auto *menu = new NWMenu(QStringLiteral("Far"), &project);
    project.setMenus(NWMenuMap{{QStringLiteral("Far"), menu}});
    menu->setPosition(1);
    // Larger than a 32-bit int can hold, so the value has to be limited while it is still a
    // floating point number; converting it first would be undefined.
    menu->setLastPositionX(7999999990.0);
    menu->setLastPositionY(-7999999990.0);
    menu->setDesktopIconPosition(1);
    // The two coordinates are treated apart: -1e300 is limited to the farthest place on the left,
    // and the one that is no number becomes 0.
    menu->setDesktopIconLastPosition(QPointF(-1e300, std::nan("")));
    // Has to exist before the step runs, as the warnings are written during it.
    LogCapture log;
    EXPECT_TRUE(project.upgradeProjectVersion_9_to_10());

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int farthest = 16777215;
    EXPECT_EQ(menu->position(), 8);
    EXPECT_EQ(menu->positionOnDisplay(), 1);
    // The offset keeps the whole distance from the anchor: with a right edge at 799 it is 16777215
    // - 799 = 16776416.
    EXPECT_EQ(menu->getPositionOffsetX(), farthest - screen.right());
    EXPECT_EQ(menu->getPositionOffsetY(), -farthest - screen.top());
    // The remembered place reads back as the corner itself, on the screen, although the offsets
    // point far outside.
    EXPECT_EQ(menu->getLastPosition(), screen.topRight());

    const QPoint icon(-farthest, 0);
    int code = 0, display = 0;
    QPoint anchor;
    NWProject::nearestDisplayAnchor(icon, code, display, anchor);
    // From so far left, the corner and the middle of the left edge are almost equally distant: 299
    // pixels of height add less than 0.003 to the distance. Either code is accepted, and the
    // checks below go on with the one found.
    EXPECT_TRUE(code == 2 || code == 7) << code;
    EXPECT_EQ(menu->desktopIconPosition(), code);
    const QPoint topLeft = NWMenu::calculateDesktopIconPositionInDisplayRect(code, 48, 48, screen);
    EXPECT_EQ(menu->desktopIconPositionOffsetX(), icon.x() - topLeft.x());
    EXPECT_EQ(menu->desktopIconPositionOffsetY(), icon.y() - topLeft.y());

    EXPECT_EQ(log.messages().filter(QStringLiteral("Warning: the position of the menu \"Far\" was remembered at "
                                                   "(7999999990, -7999999990), beyond any display; taken at "
                                                   "(16777215, -16777215)"))
                  .size(),
              1)
        << qPrintable(log.messages().join('\n'));
    // One warning covers both coordinates of the icon.
    EXPECT_EQ(log.messages().filter(QStringLiteral("Warning: the desktop icon of the menu \"Far\"")).size(), 1);
}

TEST(Upgrade, UIElementOptionsBecomeCollections)
{
    NWProject project;
    auto *macro = makeMacro(QStringLiteral("M"), {makeAction(QStringLiteral("clickUIElement"),
                                                             QStringLiteral("text"), QStringLiteral("x"))});
    project.actionLibrary()->addItem(macro);
    NWAction *action = macro->actions().at(0);
    auto *element = new UIElement;
    UIElement_p *level = element->platformSpecificEntity();
    // The old settings are written as properties by name, to put the element in the state in which
    // an old file leaves it.
    level->setProperty("strictMatching", true);
    level->setProperty("role", QStringLiteral("AXButton"));
    level->setProperty("attributes", QVariant::fromValue(NWSerializableVariantMap{
                                         {QStringLiteral("AXRole"), QStringLiteral("AXButton")},
                                         {QStringLiteral("AXSubrole"), QStringLiteral("AXCloseButton")}}));
    // Before the step the option holds a bare element; afterwards the same option holds a
    // collection.
    action->options()->setOption(QStringLiteral("uiElement"), element);
    EXPECT_TRUE(project.upgradeProjectVersion_1_to_2());
    // The legacy strict flag becomes the matching method; the defaults are chosen again.
    EXPECT_EQ(element->matchingMethod(), 1);
    QStringList defining = level->definingAttributes();
    // Sorted because the order of the names does not matter here. The name childIndex is not among
    // the attributes set above, so it comes from the defaults chosen by the step.
    defining.sort();
    EXPECT_EQ(defining, (QStringList{"AXRole", "AXSubrole", "childIndex"}));
    auto *collection = action->options()->getOption(QStringLiteral("uiElement")).value<UIElementCollection *>();
    ASSERT_TRUE(collection);
    ASSERT_EQ(collection->elements().size(), 1);
    // The pointers are compared: the step wraps the existing element and does not copy it.
    EXPECT_EQ(collection->elements().at(0), element);
    // Other options of the same action have to survive the step.
    EXPECT_EQ(action->options()->getOption(QStringLiteral("text")).toString(), QStringLiteral("x"));
}
