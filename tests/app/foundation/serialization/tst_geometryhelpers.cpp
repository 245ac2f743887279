/*
 * Pins down the edge rules of small helpers for numbers, rectangles, screens, colours, objects,
 * strings, paths and hashes. Calls are compared with values worked out by hand, chosen where a
 * rule shows: reversed or empty ranges, halves, ties and points outside. The screen tests replace
 * the real layout through ScreenLayoutScope, which changes state shared by the process, so the
 * scope has to live until the last screen check of its test. The hash tests also read the log,
 * because unsupported types are reported there.
 */
#include "geometryhelpers.h"
#include "hashhelpers.h"

#include <logcapture.h>

#include <QColor>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Installs a screen layout for one test and restores the real screens after it.
class ScreenLayoutScope
{
public:
    // The destructor clears the override instead of putting an earlier one back, so scopes must
    // not be nested.
    explicit ScreenLayoutScope(const ScreenLayout &layout) { setScreenLayoutOverride(layout); }
    ~ScreenLayoutScope() { setScreenLayoutOverride(std::nullopt); }
};

} // namespace

TEST(GeometryHelpers, NumbersFollowTheirBoundsRules)
{
    // With the bounds reversed, the second bound wins.
    EXPECT_EQ(clamp(5, 10, 0), 0);
    EXPECT_EQ(clampi(5, 10, 0), 0);
    EXPECT_EQ(clamp(-1, 0, 3), 0);
    // An empty range gives 0 instead of a division by zero. The next line shows that nothing is
    // clamped: (4 - 2) / (3 - 2) is 2.
    EXPECT_EQ(percent(3, 2, 2), 0);
    EXPECT_EQ(percent(4, 2, 3), 2);
    EXPECT_EQ(easeIn(1.5, 2), 1);
    EXPECT_EQ(easeOut(-1, 3), 0);
    EXPECT_DOUBLE_EQ(easeOut(0.5, 2), 0.75);
    // Halves round away from zero: 1.5 becomes 2 and -1.5 becomes -2.
    EXPECT_EQ(lerpi(0.5, 0, 3), 2);
    EXPECT_EQ(lerpi(0.5, 0, -3), -2);
    // Unlike percent, normalize stays within 0 and 1: 15 in the range 0 to 10 gives 1, not 1.5.
    EXPECT_DOUBLE_EQ(normalize(15, 0, 10), 1.0);
    EXPECT_DOUBLE_EQ(normalize(5, 5, 5), 0.0);
    EXPECT_DOUBLE_EQ(changeRange(5, 0, 10, 100, 200), 150);
    EXPECT_EQ(signf(std::nanf("")), 0);
    EXPECT_EQ(signf(-2.f), -1);
    EXPECT_DOUBLE_EQ(signedSqrt(-9), -3);
    // The tolerance itself is excluded: a difference of 0.5 is not almost equal, one of 0.4 is.
    EXPECT_FALSE(almostEquals(1.0, 1.5, 0.5));
    EXPECT_TRUE(almostEquals(1.0, 1.4, 0.5));
}

TEST(GeometryHelpers, RectanglesAndCircles)
{
    // A height of 0 takes over the width. The left edge is 10 - 5 / 2 = 8 in integer division.
    EXPECT_EQ(rectCenteredAt(QPoint(10, 10), 5, 0), QRect(8, 8, 5, 5));
    EXPECT_EQ(rectCenteredAt(QPoint(10, 10), 5, 3), QRect(8, 9, 5, 3));
    EXPECT_EQ(rectCenteredAt(QPointF(10, 10), QSizeF(4, 0)), QRectF(8, 8, 4, 4));
    // The centre (5, 10) stays in place: the width grows to 20 and starts at -5, the height
    // shrinks to 10 and starts at 5.
    EXPECT_EQ(scaleRectFromCenter(QRectF(0, 0, 10, 20), 2, 0.5), QRectF(-5, 5, 20, 10));
    EXPECT_EQ(rectWithSides(1, 2, 4, 8), QRectF(1, 2, 3, 6));
    // An angle of 90 degrees points up, which is negative y in screen coordinates.
    const QPointF up = circlePoint(10, 90);
    EXPECT_NEAR(up.x(), 0, 1e-9);
    EXPECT_NEAR(up.y(), -10, 1e-9);
    EXPECT_EQ(rectDistanceFromPoint(QRect(0, 0, 10, 10), QPoint(5, 5)), 0);
    // The last column of the rectangle is 9, so the distance is 12 - 9 = 3. The next point is 3
    // across and 4 down, which gives 5.
    EXPECT_EQ(rectDistanceFromPoint(QRect(0, 0, 10, 10), QPoint(12, 9)), 3);
    EXPECT_EQ(rectDistanceFromPoint(QRect(0, 0, 10, 10), QPoint(12, 13)), 5);
}

TEST(GeometryHelpers, NormalizedCoordinatesUseTheLastPixel)
{
    const QRect screen(0, 0, 1920, 1080);
    EXPECT_EQ(pointInRectToNormalizedCoordinates(screen, QPoint(1919, 1079)), QPointF(1, 1));
    EXPECT_EQ(normalizedCoordinatesToPointInRect(screen, QPointF(1, 1)), QPoint(1919, 1079));
    EXPECT_EQ(pointInRectToNormalizedCoordinates(screen, QPoint(-5, -7)), QPointF(0, 0));
    // A single pixel has no extent to divide by, so the result is 0.
    EXPECT_EQ(pointInRectToNormalizedCoordinates(QRect(3, 3, 1, 1), QPoint(3, 3)), QPointF(0, 0));
    // The odd sizes leave spans of 200 and 100, so the point maps to (0.25, 0.25) and comes back
    // exactly.
    const QRect offset(100, 50, 201, 101);
    EXPECT_EQ(normalizedCoordinatesToPointInRect(offset, pointInRectToNormalizedCoordinates(offset, QPoint(150, 75))),
              QPoint(150, 75));
}

TEST(GeometryHelpers, ColoursFontsAndPalettes)
{
    EXPECT_EQ(withNewAlpha(QColor(1, 2, 3, 4), 200), QColor(1, 2, 3, 200));
    // The middle, 127.5, is cut to 127, and alpha is blended like the other channels.
    EXPECT_EQ(blended(QColor(0, 0, 0, 0), QColor(255, 255, 255, 255), 0.5), QColor(127, 127, 127, 127));
    EXPECT_EQ(boldedFont(QFont()).weight(), 75);
    EXPECT_EQ(unboldedFont(boldedFont(QFont())).weight(), 50);
    EXPECT_TRUE(italicizedFont(QFont()).italic());
    EXPECT_TRUE(underlinedFont(QFont()).underline());
    EXPECT_DOUBLE_EQ(fontWithNewPointSize(QFont(), 13.5).pointSizeF(), 13.5);
    const QPalette palette = paletteWithAdjustedColor(QPalette(), QPalette::Window, Qt::red);
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Window), QColor(Qt::red));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Window), QColor(Qt::red));
}

TEST(GeometryHelpers, NearestScreenRule)
{
    // A tall screen at the left and a short one at the right, with a gap.
    ScreenLayoutScope scope({{QRect(0, 0, 1000, 1000), QRect(1099, 0, 500, 400)}, 1});
    EXPECT_EQ(screenIndexContainingPoint(QPoint(1099, 399)), 1);
    // The left screen ends at column 999, so it is 21 away and the right one 79. At column 1080
    // the distances are 81 and 19.
    EXPECT_EQ(screenIndexContainingPoint(QPoint(1020, 100)), 0);
    EXPECT_EQ(screenIndexContainingPoint(QPoint(1080, 100)), 1);
    EXPECT_EQ(screenIndexContainingPoint(QPoint(1049, 100)), 0); // equal distance: first listed
    // Height counts too: the left screen is 301 columns away, while the right one ends at row 399,
    // 501 rows above.
    EXPECT_EQ(screenIndexContainingPoint(QPoint(1300, 900)), 0);
    EXPECT_TRUE(pointIsOffScreen(QPoint(1050, 100)));
    EXPECT_FALSE(pointIsOffScreen(QPoint(999, 999)));
    EXPECT_EQ(screensBoundingBox(), QRect(0, 0, 1599, 1000));
    // Both -1 and an index past the end fall back to the primary screen, here the one with index
    // 1.
    EXPECT_EQ(rectOfScreenWithIndex(-1), QRect(1099, 0, 500, 400));
    EXPECT_EQ(rectOfScreenWithIndex(2), QRect(1099, 0, 500, 400));
    EXPECT_EQ(rectOfScreenContainingPoint(QPoint(1500, 20)), QRect(1099, 0, 500, 400));
}

TEST(GeometryHelpers, NoScreens)
{
    ScreenLayoutScope scope(ScreenLayout{});
    // Index 0 comes back even though no screen exists, so it does not prove that there is one.
    EXPECT_EQ(screenIndexContainingPoint(QPoint(5, 5)), 0);
    EXPECT_EQ(screenContainingPoint(QPoint(5, 5)), nullptr);
    EXPECT_TRUE(pointIsOffScreen(QPoint(5, 5)));
    EXPECT_EQ(screensBoundingBox(), QRect());
    EXPECT_EQ(rectOfScreenWithIndex(0), QRect());
    EXPECT_EQ(rectOfScreenContainingPoint(QPoint(5, 5)), QRect());
}

TEST(GeometryHelpers, RealScreensAreReadWithoutOverride)
{
    ASSERT_FALSE(QGuiApplication::screens().isEmpty());
    QScreen *primary = QGuiApplication::primaryScreen();
    EXPECT_EQ(screenContainingPoint(primary->geometry().center()), primary);
    EXPECT_EQ(rectOfScreenWithIndex(-1), primary->geometry());
}

TEST(GeometryHelpers, ObjectsAndStrings)
{
    QObject root;
    QObject *child = new QObject(&root);
    QObject *grandChild = new QObject(child);
    // The list runs from the nearest object to the root, and the flag decides whether it starts
    // with the object itself.
    EXPECT_EQ(ancestors(grandChild, true), (QList<QObject *>{grandChild, child, &root}));
    EXPECT_EQ(ancestors(grandChild, false), (QList<QObject *>{child, &root}));
    EXPECT_TRUE(isDescendantOf(grandChild, &root));
    EXPECT_FALSE(isDescendantOf(&root, grandChild));
    EXPECT_FALSE(isDescendantOf(&root, nullptr));
    EXPECT_TRUE(classIsDescendantOf(&QObject::staticMetaObject, &QObject::staticMetaObject));
    EXPECT_FALSE(classIsDescendantOf(&QObject::staticMetaObject, nullptr));

    EXPECT_EQ(firstLetterCapitalized("menu name"), "Menu name");
    EXPECT_EQ(firstLetterCapitalized(""), "");
    EXPECT_TRUE(stringIsInteger("-12"));
    EXPECT_FALSE(stringIsInteger("1x"));
    EXPECT_TRUE(isIntegerVariant(QVariant(qulonglong(3))));
    EXPECT_FALSE(isIntegerVariant(QVariant(3.0)));
    EXPECT_EQ(joinPaths("/a", {"b", "d"}), "/a/b/d");
    // An absolute part starts the path anew, so everything before /x is dropped.
    EXPECT_EQ(joinPaths("/a", {"b", "/x", "d"}), "/x/d");
    EXPECT_EQ(joinPaths("/a", {}), "/a");

    // Paths are compared by whole components after resolving the dots: /x/proj2 is not inside
    // /x/proj. A directory counts as inside itself, and an empty directory name contains nothing.
    struct Inside { const char *path; const char *directory; bool inside; };
    const Inside insideCases[] = {
        {"/x/proj/a.png", "/x/proj", true}, {"/x/proj", "/x/proj/", true}, {"/x/proj/../proj/a", "/x/proj", true},
        {"/x/proj2/a.png", "/x/proj", false}, {"/x/pro", "/x/proj", false}, {"/a", "/", true},
        {"/x/proj/a", "", false},
    };
    for (const Inside &c : insideCases)
        EXPECT_EQ(pathIsInsideDirectory(c.path, c.directory), c.inside) << c.path << " in " << c.directory;
}

TEST(HashHelpers, VariantHashByType)
{
    // In Qt 5 these two variants compare equal, so their hashes must agree for sets to work.
    EXPECT_EQ(qHash(QVariant(3.0), 7u), qHash(QVariant(3u), 7u));
    EXPECT_EQ(qHash(QVariant(QString("x")), 7u), qHash(QString("x"), 7u));
    EXPECT_EQ(qHash(QVariant(QPoint(3, 5))), 3u ^ 5u);
    EXPECT_EQ(qHash(QStringList()), 0u);
    // The element hashes are joined by exclusive or, so an empty list gives 0 and the order of the
    // elements does not matter.
    EXPECT_EQ(qHash(QStringList{"a", "b"}, 1u), qHash(QString("a"), 1u) ^ qHash(QString("b"), 1u));
    // The last two values are the right and bottom edges, not the size: 1 + 3 - 1 = 3 and 2 + 4 -
    // 1 = 5.
    EXPECT_EQ(qHash(QRect(1, 2, 3, 4)), uint(1 ^ 2 ^ 3 ^ 5));

    LogCapture log;
    EXPECT_EQ(qHash(QVariant(QVariantList{1})), 0u);
    EXPECT_TRUE(log.contains("Trying to get hash of known but unsupported QVariant type: QVariantList"));
    EXPECT_EQ(qHash(QVariant()), 0u);
    EXPECT_TRUE(log.contains("Trying to get hash of invalid or null QVariant"));
    // A type outside the known ones gives all bits set, while the list and the invalid variant
    // above give 0.
    EXPECT_EQ(qHash(QVariant(QColor(Qt::red))), 0xFFFFFFFFu);
    EXPECT_TRUE(log.contains("Trying to get hash of unsupported QVariant type: QColor"));
}

TEST(HashHelpers, VariantsServeAsSetKeys)
{
    QSet<QVariant> keys{QVariant(QString("a")), QVariant(2), QVariant(QString("a"))};
    EXPECT_EQ(keys.size(), 2);
    EXPECT_TRUE(keys.contains(QVariant(2)));
}
