/*
 * Checks that images embedded in menu entities as base64 PNG text pass through a load and a save
 * without being encoded again. The fixture saves entities built from striped pixmaps and swaps
 * each PNG text for one of the same pixels at another compression, so a needless new encoding
 * shows up as different bytes. The tests load those bytes, save them again and compare, then paint
 * on, replace or break the images. The order of checks matters: whether an image is still
 * undecoded has to be asked before its pixels are read.
 */
#include "deepcopy.h"
#include "entityfiles.h"
#include "nwmenu.h"
#include "nwmenuitem.h"

#include <logcapture.h>

#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Lines run from (x, 0) to (23 - x, 15) for x = 0, 4, ... 20, so the first goes from corner to
// corner and the last from (20, 0) to (3, 15). foreignText() needs pixels whose PNG bytes differ
// between two compressions.
QPixmap stripedPixmap(const QColor &color)
{
    QPixmap pixmap(24, 16);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::white);
    for (int x = 0; x < 24; x += 4)
        painter.drawLine(x, 0, 23 - x, 15);
    return pixmap;
}

// Base64 PNG text of `pixmap` at a compression of its own (-1: the one the
// files write).
QByteArray pngText(const QPixmap &pixmap, int quality)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // For PNG, 0 asks Qt for small files and -1 for its default compression. The pixels are the
    // same either way, as PNG is lossless.
    pixmap.save(&buffer, "PNG", quality);
    return png.toBase64();
}

// A failed save is recorded but does not end the test, because gtest's ASSERT macros need a
// function that returns void.
QByteArray savedBytes(NWQuintaroEntity *entity)
{
    QByteArray bytes;
    EXPECT_EQ(serializeQuintaroObjectToByteArray(entity, bytes), NoError);
    return bytes;
}

// A button and a menu whose four embedded images are PNG text that another
// encoder wrote: loading must keep the text, and saving must write it back.
class EmbeddedImages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::darkYellow};
        // The pixmaps must be in place first, as both the setters and foreignText() pick them by
        // index.
        for (const QColor &color : colors)
            pixmaps.append(stripedPixmap(color));
        NWMenuItem item;
        item.setEmbeddedIcon(pixmaps.at(0));
        item.setEmbeddedBackgroundImage(pixmaps.at(1));
        item.setEmbeddedBackgroundPressedImage(pixmaps.at(2));
        itemBytes = foreignText(savedBytes(&item), {0, 1, 2});
        NWMenu menu;
        menu.setDesktopIconEmbeddedIcon(pixmaps.at(3));
        menuBytes = foreignText(savedBytes(&menu), {3});
    }

    // Replaces the default PNG text of the pixmaps at the given indices. Both checks guard against
    // an empty test: were the two texts equal, or the first one not in `bytes`, nothing would be
    // replaced and a new encoding would go unnoticed.
    QByteArray foreignText(QByteArray bytes, const QList<int> &which) const
    {
        for (int i : which) {
            const QByteArray ours = pngText(pixmaps.at(i), -1);
            const QByteArray theirs = pngText(pixmaps.at(i), 0);
            EXPECT_NE(ours, theirs);
            EXPECT_TRUE(bytes.contains(ours));
            bytes.replace(ours, theirs);
        }
        return bytes;
    }

    static QList<const NWMenuItemImage *> imagesOf(const NWMenuItem &item)
    {
        return {item.icon(), item.backgroundImage(), item.backgroundPressedImage()};
    }

    // 0 is the item's icon, 1 its background, 2 its pressed background and 3 the menu's desktop
    // icon.
    QList<QPixmap> pixmaps;
    // Both the input of the loads and the exact bytes expected from later saves.
    QByteArray itemBytes;
    QByteArray menuBytes;
};

TEST_F(EmbeddedImages, LoadingKeepsTheTextAndSavingWritesItBack)
{
    // CRLF line ends are read by QSettings instead of the store's own reader.
    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "read by QSettings" : "read in memory");
        // Only the copies get CRLF line ends. A save writes LF in both rounds, so the results are
        // compared with the unchanged members.
        QByteArray itemText = itemBytes;
        QByteArray menuText = menuBytes;
        if (crlf) {
            itemText.replace("\n", "\r\n");
            menuText.replace("\n", "\r\n");
        }
        NWMenuItem item;
        NWMenu menu;
        LogCapture log;
        ASSERT_EQ(deserializeQuintaroObjectFromByteArray(&item, itemText, false), NoError);
        ASSERT_EQ(deserializeQuintaroObjectFromByteArray(&menu, menuText, false), NoError);
        // Asked before any pixels are read, since the first use of an image decodes its text.
        for (const NWMenuItemImage *image : imagesOf(item))
            EXPECT_FALSE(image->embeddedImage().isDecoded());
        EXPECT_FALSE(menu.desktopIconImage()->embeddedImage().isDecoded());
        // Copies take the text along.
        NWMenuItem copy;
        deepCopyObject(&item, &copy, true);
        for (const NWMenuItemImage *image : imagesOf(copy))
            EXPECT_FALSE(image->embeddedImage().isDecoded());
        EXPECT_EQ(savedBytes(&copy), itemBytes);

        // Saved while the images are undecoded, and once more below after their pixels were read
        // and set again.
        EXPECT_EQ(savedBytes(&item), itemBytes);
        EXPECT_EQ(savedBytes(&menu), menuBytes);
        EXPECT_EQ(item.embeddedIcon().toImage(), pixmaps.at(0).toImage());
        EXPECT_EQ(item.backgroundPressedImagePixmap().toImage(), pixmaps.at(2).toImage());
        EXPECT_EQ(menu.desktopIconEmbeddedIcon().toImage(), pixmaps.at(3).toImage());
        EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();

        // Drawn, or set again to the same pixels, the text still stands.
        item.setEmbeddedIcon(item.embeddedIcon());
        menu.setDesktopIconEmbeddedIcon(menu.desktopIconEmbeddedIcon());
        EXPECT_EQ(savedBytes(&item), itemBytes);
        EXPECT_EQ(savedBytes(&menu), menuBytes);
    }
}

TEST_F(EmbeddedImages, ChangedPixelsAreEncodedAnew)
{
    NWMenuItem item;
    ASSERT_EQ(deserializeQuintaroObjectFromByteArray(&item, itemBytes, false), NoError);
    // The pixmap is implicitly shared, so painting detaches this copy and the item keeps its old
    // icon until setEmbeddedIcon() is called.
    QPixmap painted = item.embeddedIcon();
    {
        // The inner block ends the painter before the pixmap is handed on.
        QPainter painter(&painted);
        painter.fillRect(0, 0, 4, 4, Qt::magenta);
    }
    item.setEmbeddedIcon(painted);
    item.setEmbeddedBackgroundImage(pixmaps.at(3));

    const QByteArray saved = savedBytes(&item);
    // The two images that were set carry the default encoding, while the untouched pressed
    // background keeps the foreign text of compression 0.
    EXPECT_TRUE(saved.contains(pngText(painted, -1)));
    EXPECT_TRUE(saved.contains(pngText(pixmaps.at(3), -1)));
    EXPECT_TRUE(saved.contains(pngText(pixmaps.at(2), 0)));

    // Set from pixels before a load, the images are encoded as before.
    NWMenuItem fresh;
    fresh.setEmbeddedIcon(painted);
    fresh.setEmbeddedBackgroundImage(pixmaps.at(3));
    fresh.setEmbeddedBackgroundPressedImage(pixmaps.at(2));
    // The fresh item encodes all three images by default. Swapping only index 2 gives the mix that
    // `saved` must have, so the rest of the file is compared too.
    EXPECT_EQ(saved, foreignText(savedBytes(&fresh), {2}));
}

// Text that is no image is found out when the image is first used, with the
// message that loading gave, and is then written as no image.
TEST(EmbeddedImageText, ThatDoesNotDecodeIsNoImageFromItsFirstUse)
{
    NWMenuItem item;
    LogCapture log;
    // The two values fail at different stages: the first gets past base64 and then yields no
    // pixmap, the second is already refused as base64.
    ASSERT_EQ(deserializeQuintaroObjectFromByteArray(
                  &item, "[General]\nembeddedIcon=@ByteArray(aGVsbG8=)\nembeddedBackgroundImage=@ByteArray(!!!!)\n", false),
              NoError);
    EXPECT_TRUE(log.messages().isEmpty());
    EXPECT_FALSE(item.hasIcon());
    EXPECT_TRUE(item.iconPixmap().isNull());
    EXPECT_TRUE(item.embeddedBackgroundImage().isNull());
    // The icon was asked for twice, yet its message appears once.
    EXPECT_EQ(log.messages(), QStringList({"Error: failed to read pixmap value at: \"embeddedIcon\"",
                                           "Error: invalid base64 pixmap data at: \"embeddedBackgroundImage\""}));

    // Nothing reads this item's icon, so the save is the first use that finds the text to be no
    // image.
    NWMenuItem untouched;
    ASSERT_EQ(deserializeQuintaroObjectFromByteArray(&untouched, "[General]\nembeddedIcon=@ByteArray(aGVsbG8=)\n", false),
              NoError);
    const QByteArray saved = savedBytes(&untouched);
    EXPECT_TRUE(saved.contains("\nembeddedIcon=@ByteArray()\n")) << saved.constData();
    EXPECT_FALSE(saved.contains("aGVsbG8="));
}

} // namespace
