/*
 * Checks two forms of a Blowfish stream with one block layout: BlowFishZ, which converts a whole
 * device at once, and the piecewise functions, which append pieces and read lines back through a
 * zlib layer. The layout is a check block, the data, padding taken from the check text and a last
 * byte that counts the data bytes in the final block. The helpers build and open such streams with
 * the bare cipher, so the layout is tested independently of the code that writes it. The piecewise
 * functions keep their progress per device between calls, so several tests are about when that
 * state ends.
 */
#include "blowfishz.h"
#include "cblowfish.h"
#include "cryptoenv.h"
#include "externaltool.h"
#include "kvferror.h"
#include "qtiocompressor.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include <new>
#include <stdexcept>

namespace {

// Check text of the stream format.
const QByteArray kCheck("KVFBlowZ");

// Uses the bytes as the key just as they are, without the shortening that BlowFishZ applies to a
// password.
CBlowFish cipherFor(const QByteArray &key)
{
    return CBlowFish(reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()));
}

// Runs the bare cipher over whole 8-byte blocks, which is what callers must pass. The array is
// taken by value and data() detaches it, so the caller's bytes stay as they were.
QByteArray ecb(const QByteArray &key, QByteArray data, bool encrypt)
{
    const CBlowFish cipher = cipherFor(key);
    auto *p = reinterpret_cast<unsigned char *>(data.data());
    if (encrypt)
        cipher.Encrypt(p, size_t(data.size()));
    else
        cipher.Decrypt(p, size_t(data.size()));
    return data;
}

struct Result
{
    bool ok = false;
    QByteArray out;
};

// Returns the output on failure as well, so that a test can check how much was written before the
// refusal.
Result run(bool encrypt, const QString &password, const QByteArray &input, bool compress = false)
{
    QBuffer in;
    in.setData(input);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    Result r;
    r.ok = BlowFishZ(encrypt, password, &in, &out, compress);
    r.out = out.data();
    return r;
}

// Compresses with level 6; the size of the result predicts the length of a compressed stream.
QByteArray gzipSize6(const QByteArray &data)
{
    QBuffer out;
    QtIOCompressor compressor(&out, 6, 65500);
    compressor.setStreamFormat(QtIOCompressor::GzipFormat);
    compressor.open(QIODevice::WriteOnly);
    compressor.write(data);
    compressor.close();
    return out.data();
}

// The same without a stream format, which makes QtIOCompressor write zlib. With this the tests can
// wrap blocks of their own for the line reader.
QByteArray zlibOf(const QByteArray &data)
{
    QBuffer out;
    QtIOCompressor compressor(&out, 6, 65500);
    compressor.open(QIODevice::WriteOnly);
    compressor.write(data);
    compressor.close();
    return out.data();
}

class BlowFishZTest : public CryptoEnv
{
};

} // namespace

// Anything but empty input takes 8 * (length / 8 + 2) bytes: one check block, the full blocks and
// one final block. So 7 bytes give 16, while 8 bytes give 24, because a full block still needs a
// final one for the count. Empty input gives an empty stream, which also decrypts successfully.
TEST_F(BlowFishZTest, StreamSizesFollowTheBlockLayout)
{
    struct Case { int length; int encrypted; };
    const Case cases[] = {{0, 0}, {1, 16}, {7, 16}, {8, 24}, {9, 24}, {16, 32}, {17, 32}, {1000, 1016}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        const Result r = run(true, "password", randomBytes(c.length, unsigned(c.length)));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.out.size(), c.encrypted);
    }
    const Result empty = run(false, "password", QByteArray());
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.out.isEmpty());
}

// "abc" leaves room for four padding bytes before the count 3. "abcdefgh" fills its block, so the
// final block is seven padding bytes and the count 0.
TEST_F(BlowFishZTest, BlocksHoldCheckTextDataPaddingAndCount)
{
    const Result three = run(true, "pw", "abc");
    EXPECT_EQ(ecb("pw", three.out, false), kCheck + "abc" + kCheck.left(4) + '\x03');

    const Result eight = run(true, "pw", "abcdefgh");
    EXPECT_EQ(ecb("pw", eight.out, false), kCheck + "abcdefgh" + kCheck.left(7) + '\x00');
}

// Lengths 1 to 17 cover every fill of the final block, with none, one and two full blocks before
// it. A wrong password does not reproduce the check block, so it is refused with nothing written.
TEST_F(BlowFishZTest, RoundTripsEveryShortLengthAndRefusesAWrongPassword)
{
    for (int length = 1; length <= 17; ++length) {
        SCOPED_TRACE(length);
        const QByteArray plain = randomBytes(length, 100 + unsigned(length));
        const Result encrypted = run(true, "right", plain);
        const Result back = run(false, "right", encrypted.out);
        EXPECT_TRUE(back.ok);
        EXPECT_EQ(back.out, plain);

        const Result wrong = run(false, "wrong", encrypted.out);
        EXPECT_FALSE(wrong.ok);
        EXPECT_TRUE(wrong.out.isEmpty());
    }
}

// The key length is the number of UTF-16 units in the password, but the key is cut from its UTF-8
// form. For plain ASCII the two agree; otherwise the tail of the password has no effect. Streams
// written elsewhere depend on this rule, so changing it would make them unreadable.
TEST_F(BlowFishZTest, KeyIsAsManyUtf8BytesAsThePasswordHasCharacters)
{
    struct Case { const char *utf8; QByteArray key; };
    const Case cases[] = {
        {"password", "password"},
        // 10 characters, 14 bytes: "p", "ä" (C3 A4), "sswort" and the C3 of
        // the second "ä"; its A4 and the euro sign are left out.
        {"p\xc3\xa4sswort\xc3\xa4\xe2\x82\xac", QByteArray("p\xc3\xa4sswort\xc3", 10)},
        // A character outside the basic plane counts two: F0 9F 94 91.
        {"\xf0\x9f\x94\x91k", QByteArray("\xf0\x9f\x94", 3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.utf8);
        const QString password = QString::fromUtf8(c.utf8);
        const Result encrypted = run(true, password, "text");
        // Opening the stream with the expected bytes as a bare key proves which bytes were used.
        // The four data bytes are followed by three of padding and the count 4.
        EXPECT_EQ(ecb(c.key, encrypted.out, false), kCheck + "text" + kCheck.left(3) + '\x04');
        // A stream keyed so elsewhere opens here.
        QByteArray foreign = kCheck + "plain" + kCheck.left(2) + '\x05';
        EXPECT_EQ(run(false, password, ecb(c.key, foreign, true)).out, "plain");
    }

    // Passwords that differ only in bytes beyond their character count share
    // their key.
    const QString a = QString::fromUtf8("\xc3\xa4\xc3\xa4x");
    const QString b = QString::fromUtf8("\xc3\xa4\xc3\xa4y");
    // Both have 3 characters in 5 bytes. The key is C3 A4 C3, and the differing x and y are the
    // fifth byte.
    EXPECT_TRUE(run(false, b, run(true, a, "secret").out).ok);
}

// The error comes out of the cipher as an exception, not as a false return, so callers that take
// passwords from users have to expect both.
TEST_F(BlowFishZTest, EmptyPasswordIsTheCipherKeyError)
{
    try {
        run(true, QString(), "data");
        FAIL() << "empty password accepted";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Incorrect key length");
    }
}

// Compression comes before encryption, so the block formula applies to the gzip length, not to the
// length of the text.
TEST_F(BlowFishZTest, CompressedStreamFollowsTheGzipSize)
{
    const QByteArray plain = QByteArray("a line of a compressible log file\n").repeated(3000);
    const Result encrypted = run(true, "pw", plain, true);
    ASSERT_TRUE(encrypted.ok);
    const int gzipLength = gzipSize6(plain).size();
    EXPECT_EQ(encrypted.out.size(), 8 * (gzipLength / 8 + 2));
    EXPECT_LT(encrypted.out.size(), plain.size() / 10);

    const Result back = run(false, "pw", encrypted.out, true);
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.out, plain);
    EXPECT_FALSE(run(false, "other", encrypted.out, true).ok);

    // The inner layer is plain gzip.
    const auto gunzipped = runTool("gzip", {"-d", "-c"}, run(false, "pw", encrypted.out).out);
    ASSERT_TRUE(gunzipped.has_value()) << "gzip (Debian package gzip) did not take the inner layer";
    EXPECT_EQ(*gunzipped, plain);

    // Nothing is left in the scratch folder.
    EXPECT_EQ(QDir(KVFTempFile::theTempFolder->path()).entryList(QDir::Files).size(), 0);
}

TEST_F(BlowFishZTest, CompressionFailuresAreFailures)
{
    // Decrypts fine, but the plain bytes are no gzip stream.
    const Result notGzip = run(true, "pw", "this is not gzip data");
    // The password is right and the blocks are intact, so it is the unpacking that has to report
    // the failure.
    EXPECT_FALSE(run(false, "pw", notGzip.out, true).ok);

    // A gzip stream cut short.
    const QByteArray gz = gzipSize6(randomBytes(5000, 3));
    // A gzip stream ends in 8 bytes of checksum and length. Cutting 10 takes these and the last 2
    // bytes of the compressed data.
    EXPECT_FALSE(run(false, "pw", run(true, "pw", gz.left(gz.size() - 10)).out, true).ok);

    // An input that cannot be read.
    QBuffer unreadable;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // The input buffer was never opened, so reading from it fails.
    EXPECT_FALSE(BlowFishZ(true, "pw", &unreadable, &out, true));
}

// A refused stream may have put out data before the fault was found, but never more than its
// length without the check block. A check block alone is refused for want of a count, unlike an
// empty stream.
TEST_F(BlowFishZTest, MalformedStreamsStopWithoutWritingPastTheirEnd)
{
    const QByteArray good = run(true, "pw", "0123456789").out; // 24 bytes

    QByteArray badCount = ecb("pw", good, false);
    // Ten data bytes make three blocks, so byte 23 is the count. It is changed in the plain text
    // and encrypted again, which leaves the other blocks intact.
    badCount[23] = char(0xff);
    const QByteArray badCountStream = ecb("pw", badCount, true);

    struct Case { const char *name; QByteArray stream; };
    const Case cases[] = {
        {"length not a multiple of 8", good.left(good.size() - 3)},
        {"count byte above 7", badCountStream},
        {"check block alone", good.left(8)},
        {"less than a block", good.left(5)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(false, "pw", c.stream);
        EXPECT_FALSE(r.ok);
        // For the 5-byte stream the difference is -3, so the limit is held at zero.
        EXPECT_LE(r.out.size(), qMax(0, c.stream.size() - 8));
    }
}

// A failing output device is reported by an exception, unlike a wrong password or a malformed
// stream, which return false.
TEST_F(BlowFishZTest, ShortWriteIsAFileError)
{
    QBuffer in;
    in.setData("some data to encrypt");
    in.open(QIODevice::ReadOnly);
    QBuffer readOnlyOut;
    readOnlyOut.open(QIODevice::ReadOnly);
    try {
        BlowFishZ(true, "pw", &in, &readOnlyOut, false);
        FAIL() << "short write not reported";
    } catch (const KVFError &e) {
        EXPECT_EQ(QString(e), "File error");
    }
}

TEST_F(BlowFishZTest, LargeStreamRoundTrips)
{
    const QByteArray plain = randomBytes(300001, 5);
    const Result encrypted = run(true, "long password for a big file", plain);
    // 300001 is 37500 full blocks and one byte, which makes 37502 blocks or 300016 bytes.
    EXPECT_EQ(encrypted.out.size(), 8 * (300001 / 8 + 2));
    EXPECT_EQ(run(false, "long password for a big file", encrypted.out).out, plain);
}

// The last argument marks the final piece; until then a partly filled block waits for more. Here 6
// and 2 bytes join into one full block, so the stream ends in a block with the count 0, just as if
// the text had been written in one call.
TEST_F(BlowFishZTest, PiecewiseStreamReadsBackLineByLine)
{
    const CBlowFish cipher = cipherFor("pw");
    QBuffer stream;
    BlowFishEncryptZ(cipher, "ab\ncd\n", &stream, false);
    BlowFishEncryptZ(cipher, "ef", &stream, true);
    EXPECT_FALSE(stream.isOpen()); // opened and closed by the compressor

    QByteArray line;
    EXPECT_TRUE(BlowFishDecryptLineZ(cipher, line, &stream));
    EXPECT_EQ(line, "ab\n");
    EXPECT_TRUE(BlowFishDecryptLineZ(cipher, line, &stream));
    EXPECT_EQ(line, "cd\n");
    // False means that no complete line follows, not that nothing was read: the rest after the
    // last line feed is in the line, and a caller that ignores it loses "ef".
    EXPECT_FALSE(BlowFishDecryptLineZ(cipher, line, &stream));
    EXPECT_EQ(line, "ef");

    // The plain sequence inside the zlib layer is the block layout.
    QBuffer raw;
    raw.setData(stream.data());
    QtIOCompressor inflater(&raw);
    inflater.open(QIODevice::ReadOnly);
    EXPECT_EQ(ecb("pw", inflater.readAll(), false), kCheck + "ab\ncd\nef" + kCheck.left(7) + '\x00');
}

// After a closing line feed the final call still returns false and empties the line, so a loop
// that adds the remainder afterwards adds nothing. The 4200 bytes of the second piece also make
// lines that cross block borders.
TEST_F(BlowFishZTest, PiecewiseStreamEndingInALineFeedEndsWithAnEmptyLine)
{
    const CBlowFish cipher = cipherFor("pw");
    QFile file(tmp() + "/lines.enc");
    BlowFishEncryptZ(cipher, "one\n", &file, false);
    BlowFishEncryptZ(cipher, QByteArray("two is a longer line\n").repeated(200), &file, true);

    QByteArray line;
    ASSERT_TRUE(BlowFishDecryptLineZ(cipher, line, &file));
    EXPECT_EQ(line, "one\n");
    int count = 0;
    while (BlowFishDecryptLineZ(cipher, line, &file)) {
        EXPECT_EQ(line, "two is a longer line\n");
        ++count;
    }
    EXPECT_EQ(count, 200);
    EXPECT_EQ(line, QByteArray());
}

// The reset comes after one of two lines, so without it the next call would return "second". The
// caller has opened the device here, and the reset has to work on it in that state as well.
TEST_F(BlowFishZTest, ResetReadsTheStreamAgain)
{
    const CBlowFish cipher = cipherFor("pw");
    QBuffer stream;
    BlowFishEncryptZ(cipher, "first\nsecond\n", &stream, true);
    stream.open(QIODevice::ReadOnly);

    QByteArray line;
    ASSERT_TRUE(BlowFishDecryptLineZ(cipher, line, &stream));
    EXPECT_EQ(line, "first\n");
    EXPECT_TRUE(BlowFishDecryptReset(&stream));
    ASSERT_TRUE(BlowFishDecryptLineZ(cipher, line, &stream));
    EXPECT_EQ(line, "first\n");
}

// A wrong password returns false like the end of a stream, but leaves the line as it was. A caller
// that reuses its line variable should therefore clear it first, or it may take old content for a
// last line.
TEST_F(BlowFishZTest, PiecewiseWrongPasswordLeavesTheLine)
{
    QBuffer stream;
    BlowFishEncryptZ(cipherFor("right"), "text\n", &stream, true);
    QByteArray line = "unchanged";
    EXPECT_FALSE(BlowFishDecryptLineZ(cipherFor("wrong"), line, &stream));
    EXPECT_EQ(line, "unchanged");
    // The state was dropped: the right password reads from the start.
    EXPECT_TRUE(BlowFishDecryptLineZ(cipherFor("right"), line, &stream));
    EXPECT_EQ(line, "text\n");
}

// Both buffers are built in the same storage, so they share an address. The first is destroyed
// with its stream unfinished; if state were found by address alone, "stale piece" would come out
// ahead of "fresh".
TEST_F(BlowFishZTest, PiecewiseStateDiesWithItsDevice)
{
    const CBlowFish cipher = cipherFor("pw");
    // Storage for placement new: it needs the alignment of the type, and the objects in it are
    // ended by explicit destructor calls, not by delete.
    alignas(QBuffer) unsigned char storage[sizeof(QBuffer)];

    auto *first = new (storage) QBuffer;
    BlowFishEncryptZ(cipher, "stale piece", first, false);
    first->~QBuffer();

    // A new device at the same address starts a stream of its own.
    auto *second = new (storage) QBuffer;
    BlowFishEncryptZ(cipher, "fresh\n", second, true);
    QByteArray line;
    EXPECT_TRUE(BlowFishDecryptLineZ(cipher, line, second));
    EXPECT_EQ(line, "fresh\n");
    EXPECT_FALSE(BlowFishDecryptLineZ(cipher, line, second));
    second->~QBuffer();
}

// Faults after a good check block are thrown, while a plain end returns false. The count 9 exceeds
// the 7 data bytes that a final block can hold. The line feed is the byte value 10, so it is a bad
// count too and must not be taken for the end of a line.
TEST_F(BlowFishZTest, PiecewiseReaderRefusesMalformedEnds)
{
    const CBlowFish cipher = cipherFor("pw");
    const QByteArray checkBlock = ecb("pw", kCheck, true);
    struct Case { const char *name; QByteArray plainAfterCheck; };
    const Case cases[] = {
        {"count byte above 7", QByteArray("abcdefg") + char(9)},
        {"count byte a line feed", QByteArray("abcdefg") + '\n'},
        {"not whole blocks", QByteArray("abcdefgh") + "xyz"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Integer division gives the part that can be encrypted: 11 bytes give 8, and the
        // remaining "xyz" is appended as it is to make an incomplete block. The other cases have 8
        // bytes and no remainder.
        const int whole = c.plainAfterCheck.size() / 8 * 8;
        const QByteArray body = ecb("pw", c.plainAfterCheck.left(whole), true) + c.plainAfterCheck.mid(whole);
        QBuffer stream;
        stream.setData(zlibOf(checkBlock + body));
        QByteArray line;
        EXPECT_THROW(while (BlowFishDecryptLineZ(cipher, line, &stream)) {}, std::invalid_argument);
        // The state is gone: a new reading starts from the check block.
        EXPECT_TRUE(BlowFishDecryptReset(&stream));
    }

    QBuffer corrupt;
    corrupt.setData(randomBytes(500, 4));
    QByteArray line;
    // Random bytes are no zlib stream, so this fails in the unpacking, before a check block is
    // seen, and with the framework's own error.
    EXPECT_THROW(BlowFishDecryptLineZ(cipher, line, &corrupt), KVFError);
}

// Random and damaged streams end in false or the framework's error, never in
// a crash or a read outside the data (this runs under AddressSanitizer too),
// and never in success with other bytes than the stream was made of; a
// reading that ended leaves no state behind for its device.
TEST_F(BlowFishZTest, DamagedStreamsNeverCrash)
{
    const CBlowFish cipher = cipherFor("pw");
    const QByteArray plain = QByteArray("line of text\n").repeated(40);
    const QByteArray whole = run(true, "pw", plain, true).out;
    QBuffer piecewise;
    BlowFishEncryptZ(cipher, plain, &piecewise, true);

    // Counts the streams that did not give back the full text. A replaced byte can happen to equal
    // the old one, so not all 60 have to be refused.
    int refused = 0;
    for (unsigned seed = 0; seed < 60; ++seed) {
        SCOPED_TRACE(seed);
        // Odd seeds damage the gzip form for BlowFishZ, even seeds the zlib form for the line
        // reader.
        QByteArray damaged = seed % 2 ? whole : piecewise.data();
        const QByteArray noise = randomBytes(4, seed);
        // Two random bytes make an offset from 0 to 65535, reduced to the stream's length; the
        // third is the new value.
        damaged[int(quint8(noise[0]) * 256 + quint8(noise[1])) % damaged.size()] = noise[2];
        // Every third seed, 20 of the 60, also cuts the stream to at most 255 bytes, possibly to
        // none.
        const bool cut = seed % 3 == 0;
        if (cut)
            damaged.truncate(int(quint8(noise[3])) % damaged.size());

        bool threw = false;
        if (seed % 2) {
            Result r;
            try {
                r = run(false, "pw", damaged, true);
            } catch (const KVFError &e) {
                EXPECT_FALSE(QString(e).isEmpty());
                threw = true;
            }
            // Cut down to its check block and a last block that counts no
            // bytes, it is the stream of an empty file.
            if (r.ok) {
                EXPECT_TRUE(r.out == plain || (cut && r.out.isEmpty()))
                    << "damaged bytes passed: " << r.out.size() << " bytes";
            }
            refused += threw || !r.ok;
            continue;
        }
        QBuffer stream;
        stream.setData(damaged);
        QByteArray line;
        QByteArray text;
        try {
            int lines = 0;
            while (BlowFishDecryptLineZ(cipher, line, &stream)) {
                text += line;
                // The text has 40 lines, so this limit is reached only by a reader that has
                // stopped advancing.
                ASSERT_LT(++lines, 100000) << "the reading never ends";
            }
            // The call that returned false may have left an unfinished last line. After a failed
            // check block the line is untouched and still empty.
            text += line;
        } catch (const KVFError &e) {
            EXPECT_FALSE(QString(e).isEmpty());
            threw = true;
        }
        // Ended without an error: all of it, or nothing when the check block
        // did not match.
        if (!threw) {
            EXPECT_TRUE(text == plain || text.isEmpty()) << "damaged lines passed: " << text.size() << " bytes";
        }
        refused += threw || text != plain;

        // The device starts afresh: the good stream reads back whole.
        stream.close();
        // QBuffer ignores setData while it is open, so the device is closed first.
        stream.setData(piecewise.data());
        QByteArray back;
        while (BlowFishDecryptLineZ(cipher, line, &stream))
            back += line;
        // The remainder is added because the loop ends before it can append the content of the
        // last call.
        EXPECT_EQ(back + line, plain);
    }
    // The changes reach the error paths: hardly one leaves a stream intact.
    EXPECT_GE(refused, 55) << refused;
}
