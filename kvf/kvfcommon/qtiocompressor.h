#ifndef QTIOCOMPRESSOR_H
#define QTIOCOMPRESSOR_H

#include <QIODevice>
#include <QScopedPointer>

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
