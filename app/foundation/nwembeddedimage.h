#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>

// An image embedded in a file: either the base64 PNG text that a file held,
// decoded into pixels on first use, or pixels set in memory. Text that was
// read is written back as it stands for as long as the pixels stay those it
// decodes to. Main thread only (pixmaps are).
class NWEmbeddedImage
{
public:
    NWEmbeddedImage() = default;
    explicit NWEmbeddedImage(const QPixmap &pixmap);
    // `key` names the value in messages about text that does not decode.
    static NWEmbeddedImage fromStoredText(const QByteArray &text, const QString &key);

    // Both decode text not decoded yet.
    bool isNull() const;
    QPixmap pixmap() const;
    // Replaces the image; the same pixels (a copy of `pixmap()`) keep the
    // text.
    void setPixmap(const QPixmap &pixmap);

    bool isDecoded() const { return !pending; }
    // The text as read, empty when the image was set in memory.
    QByteArray storedText() const { return text; }

private:
    void decode() const;

    mutable QPixmap decoded;
    QByteArray text;
    QString key;
    mutable bool pending = false;
};

// The pixels of base64 PNG text; a null pixmap, with a message naming `key`,
// when the text does not decode.
QPixmap pixmapFromStoredText(const QByteArray &text, const QString &key);
