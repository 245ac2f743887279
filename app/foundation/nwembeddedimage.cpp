/*
 * Holds an image as base64 text until its pixels are asked for, then decodes it once and keeps
 * both. fromStoredText sets `pending` for text that is not empty, and isNull and pixmap go through
 * decode, which clears it.
 */
#include "nwembeddedimage.h"

#include <QDebug>

QPixmap pixmapFromStoredText(const QByteArray &text, const QString &key)
{
    if (text.isEmpty())
        return QPixmap();
    const QByteArray png = QByteArray::fromBase64(text);
    if (png.isEmpty()) {
        qWarning() << "Error: invalid base64 pixmap data at:" << key;
        return QPixmap();
    }
    QPixmap pixmap;
    if (!pixmap.loadFromData(png, "PNG")) {
        qWarning() << "Error: failed to read pixmap value at:" << key;
        return QPixmap();
    }
    return pixmap;
}

NWEmbeddedImage::NWEmbeddedImage(const QPixmap &pixmap)
    : decoded(pixmap)
{
}

NWEmbeddedImage NWEmbeddedImage::fromStoredText(const QByteArray &text, const QString &key)
{
    NWEmbeddedImage image;
    image.text = text;
    image.key = key;
    image.pending = !text.isEmpty();
    return image;
}

void NWEmbeddedImage::decode() const
{
    if (!pending)
        return;
    // Cleared whatever the outcome, so text that fails to decode is neither tried nor reported
    // again.
    pending = false;
    decoded = pixmapFromStoredText(text, key);
}

bool NWEmbeddedImage::isNull() const
{
    decode();
    return decoded.isNull();
}

QPixmap NWEmbeddedImage::pixmap() const
{
    decode();
    return decoded;
}

// A copy of the decoded pixmap shares its cache key and keeps the text. Equal pixels built
// separately have another key, so the text is dropped.
void NWEmbeddedImage::setPixmap(const QPixmap &pixmap)
{
    // Pixels not decoded yet cannot be those of `pixmap`.
    if (!pending && !text.isEmpty() && !decoded.isNull() && pixmap.cacheKey() == decoded.cacheKey())
        return;
    *this = NWEmbeddedImage(pixmap);
}
