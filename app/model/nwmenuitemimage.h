#pragma once

#include "nwembeddedimage.h"

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

class NWProjectEntity;

// The image of a button or of a menu's desktop icon: a path (relative to the
// project, absolute, or a built-in resource path beginning with ":") or a
// pixmap embedded in the project, which wins when set. Loaded on first use,
// with one scaled copy kept for normal and one for pressed drawing. Its
// holder stores the path and the embedded pixmap as properties of its own.
// Main thread only.
class NWMenuItemImage
{
public:
    explicit NWMenuItemImage(NWProjectEntity *owner);
    NWMenuItemImage(const NWMenuItemImage &) = delete;
    NWMenuItemImage &operator=(const NWMenuItemImage &) = delete;

    QString imagePath() const { return path; }
    // Unloads the image; the embedded pixmap stays.
    void setImagePath(const QString &newPath);
    QPixmap embeddedPixmap() const { return embedded.pixmap(); }
    // Like a new path, a new embedded image unloads what was drawn from the old one.
    void setEmbeddedPixmap(const QPixmap &pixmap)
    {
        embedded.setPixmap(pixmap);
        unload();
    }
    // The embedded image as a file held it, decoded when first used.
    const NWEmbeddedImage &embeddedImage() const { return embedded; }
    void setEmbeddedImage(const NWEmbeddedImage &image)
    {
        embedded = image;
        unload();
    }

    QString fullImagePath() const;
    // True when an image is available or none is set. A file that failed to
    // load is not tried again until the path changes.
    bool loadImageIfNecessary();
    bool hasImage() const;
    bool isEmbedded() const;
    bool usingCustomImage() const;
    QPixmap asPixmap();
    QIcon asIcon();
    // Scaled to `size` logical pixels at the screen's pixel ratio, smoothly;
    // cached while size, mode and ratio stay the same.
    QPixmap scaledPixmap(const QSize &size, Qt::AspectRatioMode mode);
    // The same, lightened for the pressed state.
    QPixmap scaledSelectedPixmap(const QSize &size, Qt::AspectRatioMode mode);
    // Makes a file image embedded; false when the file cannot be read.
    bool convertImageToEmbedded();

    static bool isNativePath(const QString &path);

private:
    struct ScaledCache
    {
        QPixmap pixmap;
        QSize size = QSize(-1, -1);
        Qt::AspectRatioMode mode = Qt::IgnoreAspectRatio;
        bool used = false;
    };

    QPixmap scaled(ScaledCache &cache, const QSize &size, Qt::AspectRatioMode mode, bool selected);
    void unload();

    NWProjectEntity *owner;
    QString path;
    QPixmap loaded;
    ScaledCache scaledCache;
    ScaledCache selectedCache;
    QIcon icon;
    NWEmbeddedImage embedded;
    bool loadFailed = false;
};
