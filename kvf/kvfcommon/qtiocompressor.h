#ifndef QTIOCOMPRESSOR_H
#define QTIOCOMPRESSOR_H

#include <QIODevice>
#include <QScopedPointer>

#include <functional>

class QtIOCompressorPrivate;

// A QIODevice over another device that compresses what is written to it and
// uncompresses what is read from it, in zlib, gzip or raw deflate format.
// The inflated size of one stream is bounded (maxInflatedSize), so that a
// small hostile stream cannot expand without limit.
class QtIOCompressor : public QIODevice
{
    Q_OBJECT
public:
    enum StreamFormat { ZlibFormat = 0, GzipFormat = 1, RawZipFormat = 2 };

    static constexpr qint64 DefaultMaxInflatedSize = qint64(1) << 30;

    explicit QtIOCompressor(QIODevice *device, int compressionLevel = 6, int bufferSize = 65500);
    ~QtIOCompressor() override;

    void setStreamFormat(StreamFormat format);
    StreamFormat streamFormat() const;

    void setMaxInflatedSize(qint64 bytes);
    qint64 maxInflatedSize() const;

    static bool isGzipSupported();
    static bool checkGzipSupport(const char *version);

    bool isSequential() const override;
    bool open(OpenMode mode) override;
    void close() override;
    void flush();
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    Q_DISABLE_COPY(QtIOCompressor)
    friend class QtIOCompressorPrivate;
    QScopedPointer<QtIOCompressorPrivate> d;
};

#endif // QTIOCOMPRESSOR_H

// Hands `source` from its position to its end to `sink` in chunks; false
// when a read fails or the sink refuses a chunk.
bool forEachChunk(QIODevice *source, const std::function<bool(const char *, int)> &sink);

// Copies `in`, from its position to its end, into the closed device `out` as
// one gzip stream, and closes `out`. `progress`, when given, hears the bytes
// copied so far and cancels the copy by returning false. No input gives no
// stream at all. False when a read, the compression or a write fails.
bool gzipCopy(QIODevice *in, QIODevice *out, const std::function<bool(qint64)> &progress = {});

// Uncompresses the gzip stream in the closed device `in` into the open device
// `out`. False when the stream is damaged or cut short, or `out` refuses it.
bool gunzipCopy(QIODevice *in, QIODevice *out);

