/*
 * Drives QtIOCompressor through its three stream formats by compressing into memory or a file and
 * reading the result back. Most tests go through two helpers: compress() returns a finished
 * stream, and decompress() turns a stream into the bytes it yielded plus a failure flag and error
 * text. Other tests hold the compressor directly, because they check when a device is opened or
 * closed, what a read returns while input is still arriving, or how a failed state ends. The
 * external gzip and python3 programs serve as independent judges of the format, so an error made
 * equally in both directions cannot hide.
 */
#include "externaltool.h"
#include "logcapture.h"
#include "qtiocompressor.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

namespace {

using Format = QtIOCompressor::StreamFormat;

// The buffer is passed in closed, so the compressor opens it and closes it again. The checks are
// EXPECT and not ASSERT because ASSERT can only be used in functions that return void.
QByteArray compress(const QByteArray &data, Format format, int level = 6)
{
    QBuffer out;
    QtIOCompressor compressor(&out, level, 65500);
    compressor.setStreamFormat(format);
    EXPECT_TRUE(compressor.open(QIODevice::WriteOnly));
    EXPECT_EQ(compressor.write(data), data.size());
    // Closing completes the stream. Taking out.data() before this would give a stream without its
    // end, which decompress() would report as failed.
    compressor.close();
    return out.data();
}

// After a failure, data still holds whatever was read before the error, which lets a test check
// how much got through.
struct Inflated
{
    QByteArray data;
    bool failed = false;
    QString error;
};

// Reads until the decompressor returns 0 or a negative value. A 0 is taken as the end, which holds
// for a complete stream but not for a device that is still being fed, so the arrival test has its
// own loop. The decompressor goes out of scope on return, and a device that it opened itself is
// closed by then.
Inflated decompress(QIODevice *in, Format format, qint64 limit = QtIOCompressor::DefaultMaxInflatedSize)
{
    Inflated result;
    QtIOCompressor decompressor(in, 6, 65500);
    decompressor.setStreamFormat(format);
    decompressor.setMaxInflatedSize(limit);
    EXPECT_TRUE(decompressor.open(QIODevice::ReadOnly));
    char chunk[4096];
    for (;;) {
        const qint64 n = decompressor.read(chunk, sizeof chunk);
        if (n < 0) {
            result.failed = true;
            // The text has to be copied here, since the decompressor is gone once the function
            // returns.
            result.error = decompressor.errorString();
            break;
        }
        if (n == 0)
            break;
        result.data.append(chunk, int(n));
    }
    return result;
}

Inflated decompress(const QByteArray &bytes, Format format, qint64 limit = QtIOCompressor::DefaultMaxInflatedSize)
{
    QBuffer in;
    in.setData(bytes);
    return decompress(&in, format, limit);
}

// Text with repeats and random stretches, so that deflate has work to do.
QByteArray mixedData(int size, unsigned seed)
{
    QByteArray data;
    const QByteArray noise = randomBytes(size, seed);
    int i = 0;
    // Each round adds a numbered line and up to 17 random bytes taken from the offset data has
    // reached. Round 0 adds 28 bytes of text, then noise from offset 28, giving 45 bytes. Near the
    // end mid() returns fewer bytes or none, and the final left() cuts any overshoot, so the
    // result has exactly the requested size.
    while (data.size() < size) {
        data += "line " + QByteArray::number(i) + " of the framework log\n";
        data += noise.mid(data.size(), 17);
        ++i;
    }
    return data.left(size);
}

// A sequential device that hands out only what the test has fed it so far.
class TrickleDevice : public QIODevice
{
public:
    // Appends to what is still unread, so a test can feed a piece before the previous one is used
    // up.
    void feed(const QByteArray &bytes) { m_data += bytes; }
    // Being sequential tells the reader that running out of bytes may be temporary. A QBuffer is
    // not sequential, and a stream cut short in one is expected to fail.
    bool isSequential() const override { return true; }
    // The base class count covers bytes that QIODevice has already pulled into its own read
    // buffer, which m_data no longer holds.
    qint64 bytesAvailable() const override { return m_data.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // With nothing fed this returns 0 and not -1, so an empty device reads as "nothing yet"
        // and not as an error.
        const qint64 n = qMin<qint64>(maxSize, m_data.size());
        memcpy(data, m_data.constData(), size_t(n));
        m_data.remove(0, int(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
};

// The script and the window bits are appended to this list. Python puts what follows the script
// into sys.argv, so the bits arrive as sys.argv[1].
const QStringList kPython{"-c"};
const char *const kZlibCompress
    = "import sys,zlib;w=int(sys.argv[1]);c=zlib.compressobj(6,zlib.DEFLATED,w);"
      "sys.stdout.buffer.write(c.compress(sys.stdin.buffer.read())+c.flush())";
const char *const kZlibDecompress
    = "import sys,zlib;sys.stdout.buffer.write(zlib.decompress(sys.stdin.buffer.read(),int(sys.argv[1])))";

// The windowBits follow zlib's convention: 15 selects a zlib header, 15 + 16 = 31 a gzip header,
// and a negative value raw deflate without a header. They are passed to Python alone;
// QtIOCompressor gets the format.
const struct { Format format; const char *name; int windowBits; } kFormats[] = {
    {QtIOCompressor::ZlibFormat, "zlib", 15},
    {QtIOCompressor::GzipFormat, "gzip", 31},
    {QtIOCompressor::RawZipFormat, "raw", -15},
};

} // namespace

TEST(QtIOCompressor, RefusesModesOtherThanReadOrWrite)
{
    QBuffer buffer;
    for (auto mode : {QIODevice::ReadWrite, QIODevice::NotOpen}) {
        // A new capture and compressor for each mode ensure that the message found belongs to this
        // round.
        LogCapture log;
        QtIOCompressor compressor(&buffer);
        EXPECT_FALSE(compressor.open(mode));
        EXPECT_TRUE(log.contains("QtIOCompressor::open: QtIOCompressor can only be opened in the ReadOnly or WriteOnly modes"));
    }

    LogCapture log;
    QtIOCompressor compressor(&buffer);
    ASSERT_TRUE(compressor.open(QIODevice::WriteOnly));
    // A second open is refused even in the same mode, and the first one stays in force.
    EXPECT_FALSE(compressor.open(QIODevice::WriteOnly));
    EXPECT_TRUE(log.contains("QtIOCompressor::open: device already open"));
}

TEST(QtIOCompressor, UnderlyingDeviceMustBeOpenInTheSameDirection)
{
    LogCapture log;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QtIOCompressor compressor(&buffer);
    // A refused open must leave the compressor usable, since the same object is opened in the
    // matching direction below.
    EXPECT_FALSE(compressor.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.contains("QtIOCompressor::open: underlying device must be open in one of the ReadOnly or WriteOnly modes"));

    // Left open by the compressor that did not open it.
    ASSERT_TRUE(compressor.open(QIODevice::WriteOnly));
    compressor.write("abc");
    compressor.close();
    EXPECT_TRUE(buffer.isOpen());
}

TEST(QtIOCompressor, ReportsAnUnderlyingDeviceThatCannotOpen)
{
    // The parent folder does not exist, so QFile cannot open the path. Only the prefix is
    // compared, because the rest of the message depends on the system.
    QFile missing("/nonexistent-folder/file.gz");
    QtIOCompressor compressor(&missing);
    EXPECT_FALSE(compressor.open(QIODevice::ReadOnly));
    EXPECT_TRUE(compressor.errorString().startsWith("Error opening underlying device: "));
}

TEST(QtIOCompressor, RoundTripsEveryFormat)
{
    // The samples cover no input at all, a single byte, mixed text, random data that deflate
    // cannot shrink, and a long run that shrinks greatly. The last three are larger than the 65500
    // given to the constructor, so they cannot be handled in one step of that size.
    const QByteArray samples[] = {QByteArray(), QByteArray("x"), mixedData(100000, 1), randomBytes(200000, 2),
                                  QByteArray(300000, 'z')};
    for (const auto &f : kFormats) {
        for (const QByteArray &data : samples) {
            SCOPED_TRACE(std::string(f.name) + " size " + std::to_string(data.size()));
            const Inflated back = decompress(compress(data, f.format), f.format);
            EXPECT_FALSE(back.failed) << back.error.toStdString();
            EXPECT_EQ(back.data, data);
        }
    }
}

TEST(QtIOCompressor, OpensAndClosesAFileItself)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("data.gz"));
    const QByteArray data = mixedData(70000, 3);
    {
        QtIOCompressor compressor(&file);
        compressor.setStreamFormat(QtIOCompressor::GzipFormat);
        ASSERT_TRUE(compressor.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.isOpen());
        compressor.write(data);
        compressor.close();
        // The compressor opened the file, so it closes it too. A device that was already open is
        // left open, as the test above shows.
        EXPECT_FALSE(file.isOpen());
    }
    // The file is closed at this point, so the decompressor has to open it for reading itself.
    const Inflated back = decompress(&file, QtIOCompressor::GzipFormat);
    EXPECT_EQ(back.data, data);
    EXPECT_FALSE(file.isOpen());
}

TEST(QtIOCompressor, InteroperatesWithGzipAndZlibTools)
{
    const QByteArray data = mixedData(250000, 4);
    // Probing the tools first separates a missing program from a format error in the comparisons
    // below.
    ASSERT_TRUE(runTool("gzip", {"-c"}, "probe")) << "gzip does not run (Debian package gzip)";
    ASSERT_TRUE(runTool("python3", kPython + QStringList{"print()"})) << "python3 does not run (Debian package python3)";

    // Ours to theirs.
    const auto gunzipped = runTool("gzip", {"-d", "-c"}, compress(data, QtIOCompressor::GzipFormat));
    ASSERT_TRUE(gunzipped.has_value());
    EXPECT_EQ(*gunzipped, data);
    // Theirs to ours, at the fastest and the best level.
    for (const char *level : {"-1", "-9"}) {
        const auto gzipped = runTool("gzip", {level, "-c"}, data);
        ASSERT_TRUE(gzipped.has_value());
        EXPECT_EQ(decompress(*gzipped, QtIOCompressor::GzipFormat).data, data);
    }

    for (const auto &f : kFormats) {
        SCOPED_TRACE(f.name);
        const QString bits = QString::number(f.windowBits);
        const auto inflated = runTool("python3", kPython + QStringList{kZlibDecompress, bits}, compress(data, f.format));
        ASSERT_TRUE(inflated.has_value());
        EXPECT_EQ(*inflated, data);
        const auto deflated = runTool("python3", kPython + QStringList{kZlibCompress, bits}, data);
        ASSERT_TRUE(deflated.has_value());
        EXPECT_EQ(decompress(*deflated, f.format).data, data);
    }
}

TEST(QtIOCompressor, LeavesBytesAfterTheStreamOnTheDevice)
{
    for (const auto &f : kFormats) {
        SCOPED_TRACE(f.name);
        const QByteArray data = mixedData(5000, 5);
        QBuffer buffer;
        // The 14 extra bytes directly follow the stream. A decompressor that reads ahead in blocks
        // must give back what it did not use, or the readAll() below would miss them.
        buffer.setData(compress(data, f.format) + "TRAILING bytes");
        // Opening the buffer here keeps it open after decompress() returns, so the rest can be
        // read from the position the decompressor left.
        buffer.open(QIODevice::ReadOnly);
        const Inflated back = decompress(&buffer, f.format);
        EXPECT_EQ(back.data, data);
        EXPECT_EQ(buffer.readAll(), QByteArray("TRAILING bytes"));
    }
}

TEST(QtIOCompressor, ReadsAStreamAsItArrives)
{
    const QByteArray data = mixedData(40000, 6);
    const QByteArray stream = compress(data, QtIOCompressor::ZlibFormat);
    TrickleDevice device;
    device.open(QIODevice::ReadOnly);
    QtIOCompressor decompressor(&device);
    ASSERT_TRUE(decompressor.open(QIODevice::ReadOnly));

    char chunk[1000];
    EXPECT_EQ(decompressor.read(chunk, sizeof chunk), 0); // nothing has arrived yet
    EXPECT_EQ(decompressor.bytesAvailable(), 0);

    QByteArray back;
    for (int offset = 0; offset < stream.size(); offset += 333) {
        device.feed(stream.mid(offset, 333));
        // Drains the output after each 333-byte piece until a read returns 0. That 0 means that
        // more input is needed, and the next piece must make the same decompressor carry on.
        for (qint64 n; (n = decompressor.read(chunk, sizeof chunk)) > 0;)
            back.append(chunk, int(n));
    }
    EXPECT_EQ(back, data);
    EXPECT_EQ(decompressor.read(chunk, sizeof chunk), 0);
}

TEST(QtIOCompressor, FlushMakesWrittenDataReadable)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QtIOCompressor compressor(&out);
    ASSERT_TRUE(compressor.open(QIODevice::WriteOnly));
    compressor.write("first part\n");
    // The compressor is not closed, so out holds no end of stream. The flush alone has to push out
    // enough for a reader to recover the text.
    compressor.flush();

    TrickleDevice device;
    device.open(QIODevice::ReadOnly);
    device.feed(out.data());
    QtIOCompressor reader(&device);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    char chunk[100];
    const qint64 n = reader.read(chunk, sizeof chunk);
    // The qMax turns an error result of -1 into an empty array. QByteArray treats a negative size
    // as a request to look for a terminating zero, which the unset chunk may not have.
    EXPECT_EQ(QByteArray(chunk, int(qMax<qint64>(n, 0))), QByteArray("first part\n"));
}

// Damaged and hostile streams fail with the decompression error, never hang
// or read outside their buffers (this table also runs under AddressSanitizer).
TEST(QtIOCompressor, HostileInputFailsCleanly)
{
    const QByteArray data = mixedData(20000, 7);
    const QByteArray gz = compress(data, QtIOCompressor::GzipFormat);
    const QByteArray zl = compress(data, QtIOCompressor::ZlibFormat);
    // XOR with a nonzero constant always changes the byte. The array is taken by value, so gz and
    // zl stay intact for the other cases.
    auto flipped = [](QByteArray bytes, int at) {
        bytes[at] = char(bytes.at(at) ^ 0x5a);
        return bytes;
    };
    const QByteArray fextra = QByteArray::fromHex("1f8b0804000000000003ffff") + QByteArray(64, 'A');

    struct Case { const char *name; Format format; QByteArray bytes; };
    // A gzip stream ends in a 4-byte CRC followed by a 4-byte length, so size - 6 hits the CRC and
    // size - 2 the length, while cutting 3 bytes leaves the length incomplete. The first 10 bytes
    // are the fixed part of the header.
    const Case cases[] = {
        {"gzip bad magic", QtIOCompressor::GzipFormat, flipped(gz, 0)},
        {"gzip bad method", QtIOCompressor::GzipFormat, flipped(gz, 2)},
        {"gzip crc damaged", QtIOCompressor::GzipFormat, flipped(gz, gz.size() - 6)},
        {"gzip length damaged", QtIOCompressor::GzipFormat, flipped(gz, gz.size() - 2)},
        {"gzip body damaged", QtIOCompressor::GzipFormat, flipped(gz, gz.size() / 2)},
        {"gzip truncated body", QtIOCompressor::GzipFormat, gz.left(gz.size() / 2)},
        {"gzip truncated trailer", QtIOCompressor::GzipFormat, gz.left(gz.size() - 3)},
        {"gzip header only", QtIOCompressor::GzipFormat, gz.left(10)},
        {"gzip extra field longer than the file", QtIOCompressor::GzipFormat, fextra},
        {"zlib bad header check", QtIOCompressor::ZlibFormat, flipped(zl, 1)},
        {"zlib adler damaged", QtIOCompressor::ZlibFormat, flipped(zl, zl.size() - 1)},
        {"zlib preset dictionary", QtIOCompressor::ZlibFormat, QByteArray::fromHex("78bb0000000100")},
        {"zlib reserved block type", QtIOCompressor::ZlibFormat, QByteArray::fromHex("789c07000000ff")},
        {"zlib stored length mismatch", QtIOCompressor::ZlibFormat, QByteArray::fromHex("7801010500aaaa68656c6c6f")},
        {"raw random bytes", QtIOCompressor::RawZipFormat, randomBytes(5000, 8)},
        {"zlib random bytes", QtIOCompressor::ZlibFormat, randomBytes(5000, 9)},
        {"gzip random bytes", QtIOCompressor::GzipFormat, randomBytes(5000, 10)},
        {"gzip of a single byte", QtIOCompressor::GzipFormat, QByteArray("\x1f", 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Inflated back = decompress(c.bytes, c.format);
        EXPECT_TRUE(back.failed);
        EXPECT_TRUE(back.error.startsWith("Internal zlib error when decompressing: ")) << back.error.toStdString();
    }
}

TEST(QtIOCompressor, FailedStateHoldsUntilReopened)
{
    QBuffer in;
    in.setData(randomBytes(1000, 11));
    QtIOCompressor decompressor(&in);
    ASSERT_TRUE(decompressor.open(QIODevice::ReadOnly));
    char chunk[100];
    EXPECT_EQ(decompressor.read(chunk, sizeof chunk), -1);
    // The error is sticky: another read must fail again and not resume in the middle of the
    // damaged data.
    EXPECT_EQ(decompressor.read(chunk, sizeof chunk), -1);
    decompressor.close();

    // QBuffer ignores setData() while it is open, so the close() above has to come first. No
    // format is set in this test, so reading a zlib stream also relies on that being the default.
    in.setData(compress("good", QtIOCompressor::ZlibFormat));
    ASSERT_TRUE(decompressor.open(QIODevice::ReadOnly));
    EXPECT_EQ(decompressor.readAll(), QByteArray("good"));
}

TEST(QtIOCompressor, RefusesADecompressionBomb)
{
    const qint64 limit = 1 << 20;
    // The bound is inclusive: 1 << 20 = 1048576 bytes pass, and one byte more is refused.
    const QByteArray exact = compress(QByteArray(int(limit), '\0'), QtIOCompressor::GzipFormat);
    const QByteArray bomb = compress(QByteArray(int(limit) + 1, '\0'), QtIOCompressor::GzipFormat);

    EXPECT_EQ(decompress(exact, QtIOCompressor::GzipFormat, limit).data.size(), limit);
    const Inflated refused = decompress(bomb, QtIOCompressor::GzipFormat, limit);
    EXPECT_TRUE(refused.failed);
    EXPECT_TRUE(refused.error.startsWith("Internal zlib error when decompressing: "));
    // Data handed out before the refusal must stay within the limit as well.
    EXPECT_LE(refused.data.size(), limit);

    // The default bound is finite.
    QBuffer buffer;
    EXPECT_EQ(QtIOCompressor(&buffer).maxInflatedSize(), QtIOCompressor::DefaultMaxInflatedSize);
    EXPECT_GT(QtIOCompressor::DefaultMaxInflatedSize, 0);
}

TEST(QtIOCompressor, ChecksGzipSupportByVersion)
{
    struct Case { const char *version; bool supported; };
    // The parts are weighed as numbers with the major one first: 0.9 fails despite its high minor
    // part, while 2.0 passes with a minor part of 0. An incomplete or empty version counts as
    // unsupported.
    const Case cases[] = {{"1.1.4", false}, {"0.9", false}, {"1.0.4", false}, {"1.2.11", true},
                          {"1.3", true}, {"2.0", true}, {"1.", false}, {"", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(QtIOCompressor::checkGzipSupport(c.version), c.supported);
    }
    EXPECT_TRUE(QtIOCompressor::isGzipSupported());
}

TEST(QtIOCompressor, IsSequentialAndReportsWhatMayBeRead)
{
    QBuffer in;
    in.setData(compress("some data", QtIOCompressor::ZlibFormat));
    QtIOCompressor decompressor(&in);
    EXPECT_TRUE(decompressor.isSequential());
    EXPECT_EQ(decompressor.bytesAvailable(), 0); // closed
    ASSERT_TRUE(decompressor.open(QIODevice::ReadOnly));
    // Checks just for more than 0, since the inflated size is not known before the stream has been
    // read.
    EXPECT_GT(decompressor.bytesAvailable(), 0);
    EXPECT_EQ(decompressor.readAll(), QByteArray("some data"));
    EXPECT_EQ(decompressor.bytesAvailable(), 0);
}
