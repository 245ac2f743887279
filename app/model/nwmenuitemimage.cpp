/*
 * Turns a path or an embedded pixmap into a pixmap, an icon and scaled copies, and does the work
 * when one is first asked for. The drawing getters go through loadImageIfNecessary(), which fills
 * the shared pixmap and icon and empties both scaled caches. A change of source goes through
 * unload(), so nothing drawn from the old image survives it.
 */
#include "nwmenuitemimage.h"

#include "geometryhelpers.h"
#include "nwprojectentity.h"

#include <QDebug>
#include <QDir>
#include <QPainter>

#include <cmath>

NWMenuItemImage::NWMenuItemImage(NWProjectEntity *owner)
    : owner(owner)
{
}

bool NWMenuItemImage::isNativePath(const QString &path)
{
    // An empty path also counts as native, so callers test for emptiness first where it matters.
    return !path.startsWith(QLatin1Char(':'));
}

void NWMenuItemImage::setImagePath(const QString &newPath)
{
    path = newPath;
    unload();
}

void NWMenuItemImage::unload()
{
    loaded = QPixmap();
    scaledCache = ScaledCache();
    selectedCache = ScaledCache();
    icon = QIcon();
    // Clearing the failure mark is what allows another attempt at reading a file.
    loadFailed = false;
}

QString NWMenuItemImage::fullImagePath() const
{
    if (owner && isNativePath(path) && QDir::isRelativePath(path))
        return QDir(owner->projectDirectory()).filePath(path);
    return path;
}

bool NWMenuItemImage::loadImageIfNecessary()
{
    if (path.isEmpty() && embedded.isNull())
        return true;
    // Both are tested because asPixmap() and asIcon() rely on this one call.
    if (!loaded.isNull() && !icon.isNull())
        return true;
    if (!embedded.isNull()) {
        loaded = embedded.pixmap();
    } else {
        if (loadFailed)
            return false;
        loaded = QPixmap(fullImagePath());
        if (loaded.isNull()) {
            qWarning() << "Warning: could not load image at:" << path;
            loadFailed = true;
            return false;
        }
    }
    icon = QIcon(loaded);
    scaledCache = ScaledCache();
    selectedCache = ScaledCache();
    return true;
}

bool NWMenuItemImage::hasImage() const
{
    return !path.isEmpty() || !embedded.isNull();
}

bool NWMenuItemImage::isEmbedded() const
{
    return path.isEmpty() && !embedded.isNull();
}

bool NWMenuItemImage::usingCustomImage() const
{
    // A built-in resource is an image but not a custom one, so hasImage() can be true while this
    // is false.
    if (!path.isEmpty())
        return isNativePath(path);
    return !embedded.isNull();
}

QPixmap NWMenuItemImage::asPixmap()
{
    loadImageIfNecessary();
    return loaded;
}

QIcon NWMenuItemImage::asIcon()
{
    loadImageIfNecessary();
    return icon;
}

QPixmap NWMenuItemImage::scaledPixmap(const QSize &size, Qt::AspectRatioMode mode)
{
    return scaled(scaledCache, size, mode, false);
}

QPixmap NWMenuItemImage::scaledSelectedPixmap(const QSize &size, Qt::AspectRatioMode mode)
{
    return scaled(selectedCache, size, mode, true);
}

QPixmap NWMenuItemImage::scaled(ScaledCache &cache, const QSize &size, Qt::AspectRatioMode mode, bool selected)
{
    const double ratio = systemDevicePixelRatio();
    // Rounds to the nearest device pixel: 33 logical pixels at ratio 1.5 give 49.5, hence 50.
    const QSize target(int(std::floor(size.width() * ratio + 0.5)), int(std::floor(size.height() * ratio + 0.5)));
    // Must come before the cache test, since a fresh load empties the caches.
    loadImageIfNecessary();
    // The ratio is compared as well as the size: 100 pixels at ratio 1 and 50 at ratio 2 have the
    // same target of 100.
    if (cache.used && !cache.pixmap.isNull() && cache.size == target && cache.mode == mode
        && cache.pixmap.devicePixelRatio() == ratio)
        return cache.pixmap;

    QPixmap result = loaded.isNull() ? QPixmap() : loaded.scaled(target, mode, Qt::SmoothTransformation);
    if (selected && !result.isNull()) {
        QPainter painter(&result);
        // SourceAtop keeps the image's own alpha, so transparent parts stay transparent. White at
        // 64 of 255 lifts a channel of 100 in an opaque pixel to about 139.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 64));
        painter.drawRect(result.rect());
    }
    result.setDevicePixelRatio(ratio);
    cache.pixmap = result;
    cache.size = target;
    cache.mode = mode;
    cache.used = true;
    return result;
}

bool NWMenuItemImage::convertImageToEmbedded()
{
    if (!path.isEmpty() && !isNativePath(path))
        return true;
    if (path.isEmpty() && embedded.isNull())
        return true;
    if (embedded.isNull()) {
        if (!loadImageIfNecessary())
            return false;
        // Copy the pixmap before clearing the path, because setImagePath() unloads it.
        embedded = NWEmbeddedImage(loaded);
        setImagePath(QString());
    }
    return true;
}
