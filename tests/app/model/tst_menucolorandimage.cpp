/*
 * Checks two building blocks of menus: a colour that carries a flag telling whether it was chosen,
 * and an image that comes from a path or from an embedded pixmap. The colour tests send a small
 * local entity through an in-memory save and load, and read hand-written texts through the
 * settings store. The image tests share a temporary project directory, because relative paths
 * resolve against the project of the entity that owns the image. They then cover which source
 * wins, what the caches keep, how failures are reported and how a file image becomes embedded.
 */
#include "entityfiles.h"
#include "geometryhelpers.h"
#include "nwmenucolor.h"
#include "nwmenuitemimage.h"
#include "nwproject.h"
#include "nwserializablevariantmap.h"
#include "quintaroqsettingsserializer.h"

#include <logcapture.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A project entity with a menu colour and a variant map, saved like menus.
class ColorHolder : public NWProjectEntity
{
    Q_OBJECT
    Q_PROPERTY(NWMenuColor color MEMBER color)
    Q_PROPERTY(NWSerializableVariantMap map MEMBER map)
public:
    // Q_INVOKABLE makes the constructor reachable through the meta object, so an instance can be
    // created from the class's QMetaObject.
    Q_INVOKABLE explicit ColorHolder(QObject *parent = nullptr) : NWProjectEntity(parent) {}
    NWMenuColor color;
    NWSerializableVariantMap map;
};

QPixmap filledPixmap(int width, int height, const QColor &color)
{
    QPixmap pixmap(width, height);
    pixmap.fill(color);
    return pixmap;
}

} // namespace

TEST(MenuColor, DefinedFlag)
{
    NWMenuColor color;
    EXPECT_FALSE(color.isDefined());
    color = QColor(1, 2, 3);
    EXPECT_TRUE(color.isDefined());
    // Assignment takes the flag from the validity of the colour, so assigning an invalid QColor
    // clears it again.
    color = QColor();
    EXPECT_FALSE(color.isDefined());
    EXPECT_FALSE(color.defined);
    NWMenuColor fallback;
    // set() takes the flag apart from the colour, so a valid colour can stay undefined.
    fallback.set(QColor(1, 2, 3), false);
    EXPECT_TRUE(fallback.color.isValid());
    EXPECT_FALSE(fallback.isDefined());
    NWMenuColor chosen;
    chosen = QColor(1, 2, 3);
    // Both hold QColor(1, 2, 3) and differ in the flag alone, which is enough to make them
    // unequal. The same has to hold inside a QVariant, the form in which a variant map stores
    // them.
    EXPECT_NE(fallback, chosen);
    EXPECT_EQ(QVariant::fromValue(chosen), QVariant::fromValue(chosen));
    EXPECT_NE(QVariant::fromValue(chosen), QVariant::fromValue(fallback));
}

TEST(MenuColor, FileFormAndRoundTrip)
{
    ColorHolder undefined;
    ColorHolder chosen;
    chosen.color = QColor(84, 80, 80, 236);
    NWMenuColor inMap;
    // A valid colour with the flag off: losing either half on the way through the map would make
    // the last comparison fail.
    inMap.set(QColor(1, 2, 3, 4), false);
    chosen.map.insert("shade", QVariant::fromValue(inMap));

    QByteArray bytes;
    ASSERT_EQ(serializeQuintaroObjectToByteArray(&undefined, bytes), NoError);
    // The five numbers are red, green, blue, alpha and the flag. An undefined colour is written as
    // opaque black with flag 0.
    EXPECT_TRUE(bytes.contains("\ncolor=\"0,0,0,255,0\"\n")) << bytes.constData();
    ColorHolder loadedUndefined;
    ASSERT_EQ(deserializeQuintaroObjectFromByteArray(&loadedUndefined, bytes, false), NoError);
    // The loaded colour is a valid black, so only the flag still tells that none was chosen.
    EXPECT_EQ(loadedUndefined.color.color, QColor(0, 0, 0, 255));
    EXPECT_FALSE(loadedUndefined.color.isDefined());

    ASSERT_EQ(serializeQuintaroObjectToByteArray(&chosen, bytes), NoError);
    EXPECT_TRUE(bytes.contains("\ncolor=\"84,80,80,236,1\"\n")) << bytes.constData();
    ColorHolder loaded;
    ASSERT_EQ(deserializeQuintaroObjectFromByteArray(&loaded, bytes, false), NoError);
    EXPECT_EQ(loaded.color, chosen.color);
    EXPECT_EQ(loaded.map.value("shade").value<NWMenuColor>(), inMap);
}

TEST(MenuColor, MalformedTextsAreInvalid)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("colors.ini");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("[General]\nfour=\"1,2,3,4\"\nfive=\"1,2,3,4,0\"\n");
    // Closing flushes the text to disk before the store opens the same path.
    file.close();
    QuintaroQSettingsSerializer store(path, QSettingsSerializer::DontCreateFile);
    LogCapture log;
    // Four numbers lack the flag, so the whole value is refused and the message names its key.
    // With a fifth number, 0, the same four become a colour that is not defined.
    EXPECT_FALSE(store.readValue({"four"}, qMetaTypeId<NWMenuColor>()).isValid());
    EXPECT_TRUE(log.contains("Error: invalid radial menu color data at: \"four\""));
    const NWMenuColor five = store.readValue({"five"}, qMetaTypeId<NWMenuColor>()).value<NWMenuColor>();
    EXPECT_EQ(five.color, QColor(1, 2, 3, 4));
    EXPECT_FALSE(five.defined);
}

// Gives each test a project whose directory holds icons/x.png, 8 by 6 pixels of one reddish
// colour. The project file itself is not written, since only its path is needed to resolve
// relative image paths.
class MenuItemImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QPixmap::save() creates no directories, so icons/ must exist first.
        ASSERT_TRUE(QDir().mkpath(dir.filePath("icons")));
        filledPixmap(8, 6, QColor(200, 10, 10)).save(dir.filePath("icons/x.png"), "PNG");
        project.setPath(dir.filePath("P.qnproj"));
    }

    QTemporaryDir dir;
    NWProject project;
    // A child of `project`, which deletes it. The project has to be declared above, as this
    // initializer uses it.
    NWProjectEntity *button = new NWProjectEntity(&project);
};

TEST_F(MenuItemImageTest, PathsResolveAgainstTheProject)
{
    NWMenuItemImage image(button);
    EXPECT_FALSE(image.hasImage());
    // Having no image at all is not a failed load, hence true.
    EXPECT_TRUE(image.loadImageIfNecessary());
    image.setImagePath("icons/x.png");
    // The temporary directory may be reached through a symbolic link, while the project answers
    // with the canonical path, so the expected path is made canonical too.
    EXPECT_EQ(image.fullImagePath(), QDir(QDir(dir.path()).canonicalPath()).filePath("icons/x.png"));
    EXPECT_EQ(image.asPixmap().size(), QSize(8, 6));
    EXPECT_FALSE(image.asIcon().isNull());
    EXPECT_TRUE(image.usingCustomImage());
    image.setImagePath("/abs/y.png");
    EXPECT_EQ(image.fullImagePath(), "/abs/y.png");
    image.setImagePath(":/images/z.png");
    EXPECT_EQ(image.fullImagePath(), ":/images/z.png");
    // An image from the application's resources does not count as a custom one. Converting it
    // reports success and leaves the path as it was.
    EXPECT_FALSE(image.usingCustomImage());
    EXPECT_TRUE(image.convertImageToEmbedded());
    EXPECT_EQ(image.imagePath(), ":/images/z.png");
}

TEST_F(MenuItemImageTest, EmbeddedPixmapWins)
{
    NWMenuItemImage image(button);
    image.setEmbeddedPixmap(filledPixmap(3, 3, Qt::green));
    EXPECT_TRUE(image.isEmbedded());
    image.setImagePath("icons/x.png");
    // Setting a path ends isEmbedded(), yet the embedded pixmap is still what is drawn: 3 by 3,
    // not the 8 by 6 of the file.
    EXPECT_FALSE(image.isEmbedded());
    EXPECT_EQ(image.asPixmap().size(), QSize(3, 3));
}

TEST_F(MenuItemImageTest, ReplacedEmbeddedPixmapIsWhatIsDrawn)
{
    NWMenuItemImage image(button);
    image.setEmbeddedPixmap(filledPixmap(3, 3, Qt::green));
    // The calls up to asIcon() fill what the image may have cached in green. After the red pixmap
    // is set, each form must show red, so none may keep an old copy.
    EXPECT_EQ(image.asPixmap().toImage().pixelColor(1, 1), QColor(Qt::green));
    EXPECT_EQ(image.scaledPixmap(QSize(6, 6), Qt::KeepAspectRatio).toImage().pixelColor(2, 2), QColor(Qt::green));
    image.asIcon();
    image.setEmbeddedPixmap(filledPixmap(3, 3, Qt::red));
    EXPECT_EQ(image.asPixmap().toImage().pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(image.scaledPixmap(QSize(6, 6), Qt::KeepAspectRatio).toImage().pixelColor(2, 2), QColor(Qt::red));
    // The selected form shifts the colour, so only a lower bound on red is checked.
    EXPECT_GT(image.scaledSelectedPixmap(QSize(6, 6), Qt::KeepAspectRatio).toImage().pixelColor(2, 2).red(), 200);
    EXPECT_EQ(image.asIcon().pixmap(3, 3).toImage().pixelColor(1, 1), QColor(Qt::red));
}

TEST_F(MenuItemImageTest, MissingFileIsReportedOnceUntilThePathChanges)
{
    NWMenuItemImage image(button);
    image.setImagePath("icons/missing.png");
    LogCapture log;
    // Ten failing lookups, two in each round, must leave a single message, as painting would
    // otherwise flood the log.
    for (int paint = 0; paint < 5; ++paint) {
        EXPECT_TRUE(image.asPixmap().isNull());
        EXPECT_TRUE(image.scaledPixmap(QSize(4, 4), Qt::KeepAspectRatio).isNull());
    }
    EXPECT_EQ(log.count("Warning: could not load image at: \"icons/missing.png\""), 1);
    EXPECT_FALSE(image.convertImageToEmbedded());
    EXPECT_EQ(image.imagePath(), "icons/missing.png");
    // Setting even the same path again makes the image try afresh, so the count goes from 1 to 2.
    image.setImagePath("icons/missing.png");
    image.asPixmap();
    EXPECT_EQ(log.count("Warning: could not load image at: \"icons/missing.png\""), 2);
}

TEST_F(MenuItemImageTest, ScaledCopiesAreCached)
{
    NWMenuItemImage image(button);
    image.setImagePath("icons/x.png");
    const double ratio = systemDevicePixelRatio();
    const QPixmap first = image.scaledPixmap(QSize(16, 16), Qt::KeepAspectRatio);
    EXPECT_EQ(first.devicePixelRatio(), ratio);
    // An 8 by 6 image fitted into 16 by 16 doubles to 16 by 12, and that is multiplied by the
    // device pixel ratio: at a ratio of 2 it has 32 by 24 pixels.
    EXPECT_EQ(first.size(), QSize(16, 12) * ratio);
    // Copies of one QPixmap share their cacheKey(), so an equal key proves that the pixmap was
    // reused. Another aspect mode or size must give a different one.
    EXPECT_EQ(image.scaledPixmap(QSize(16, 16), Qt::KeepAspectRatio).cacheKey(), first.cacheKey());
    EXPECT_NE(image.scaledPixmap(QSize(16, 16), Qt::IgnoreAspectRatio).cacheKey(), first.cacheKey());
    EXPECT_NE(image.scaledPixmap(QSize(20, 20), Qt::IgnoreAspectRatio).cacheKey(), first.cacheKey());

    const QImage pressed = image.scaledSelectedPixmap(QSize(8, 6), Qt::IgnoreAspectRatio).toImage();
    const QColor normal = image.scaledPixmap(QSize(8, 6), Qt::IgnoreAspectRatio).toImage().pixelColor(2, 2);
    // The source has a green value of 10, which the selected form must raise.
    EXPECT_GT(pressed.pixelColor(2, 2).green(), normal.green());

    QPixmap clear(6, 6);
    clear.fill(Qt::transparent);
    NWMenuItemImage transparent(button);
    transparent.setEmbeddedPixmap(clear);
    const QImage tinted = transparent.scaledSelectedPixmap(QSize(6, 6), Qt::IgnoreAspectRatio).toImage();
    // The selected look must not colour pixels that are fully transparent.
    EXPECT_EQ(tinted.pixelColor(3, 3).alpha(), 0);
}

TEST_F(MenuItemImageTest, ConvertingAFileImageEmbedsIt)
{
    NWMenuItemImage image(button);
    image.setImagePath("icons/x.png");
    // Taken before the conversion, so the embedded pixels can be compared with those of the file.
    const QImage before = image.asPixmap().toImage();
    EXPECT_TRUE(image.convertImageToEmbedded());
    EXPECT_TRUE(image.imagePath().isEmpty());
    EXPECT_TRUE(image.isEmbedded());
    EXPECT_TRUE(image.usingCustomImage());
    EXPECT_EQ(image.asPixmap().toImage(), before);
}

#include "tst_menucolorandimage.moc"
