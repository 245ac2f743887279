// Blowfish and the compression device side by side with their peers:
// OpenSSL's Blowfish (the code behind "openssl enc"), in the same process,
// and the gzip program and zlib itself on the same data. Run by hand; the
// ratios (ours / peer, lower is better) are printed at the end.

#include "cblowfish.h"
#include "qtiocompressor.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/provider.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace {

// 64 MiB is a whole number of Blowfish's 8-byte blocks, so the input can be encrypted without
// padding.
const int kCipherBytes = 64 << 20;
const int kCompressBytes = 100 << 20;
const QByteArray kKey = QByteArray::fromHex("00112233445566778899aabbccddeeff");
const QByteArray kIv = QByteArray::fromHex("0102030405060708");

// Fills whole 32-bit words, so size must be a multiple of 4 or the last bytes stay uninitialized.
// The fixed seed gives the same bytes in every run.
QByteArray randomBytes(int size)
{
    std::mt19937 engine(42);
    QByteArray bytes(size, Qt::Uninitialized);
    auto *words = reinterpret_cast<quint32 *>(bytes.data());
    for (int i = 0; i < size / 4; ++i)
        words[i] = engine();
    return bytes;
}

// Log-like text with numbers, interleaved with short random stretches.
const QByteArray &mixedData()
{
    // Built on the first call and kept for the process. The benchmarks reach it before their timed
    // loops, so generating it is not measured.
    static const QByteArray data = [] {
        std::mt19937 engine(7);
        QByteArray out;
        // The last append can overshoot the target by one line or one random stretch; the spare
        // 4096 bytes spare a reallocation of the whole buffer for it.
        out.reserve(kCompressBytes + 4096);
        const char *words[] = {"device", "touch", "monitor", "config", "event", "pointer", "calibration",
                               "connected", "settings", "request", "reply", "error", "timeout", "value"};
        while (out.size() < kCompressBytes) {
            const unsigned r = engine();
            if (r % 10 == 0) {
                for (int i = 0; i < 64; ++i)
                    out.append(char(engine()));
            } else {
                out += "2026-12-13 12:";
                out += QByteArray::number(r % 60) + ':' + QByteArray::number((r >> 8) % 60) + ' ';
                for (int w = 0; w < 6; ++w) {
                    // Each word takes r shifted four bits further, modulo the 14 words. For r =
                    // 1001 the indexes are 7, 6, 3, 0, 0, 0: "connected calibration config device
                    // device device".
                    out += words[(r >> (w * 4)) % 14];
                    out += ' ';
                }
                out += QByteArray::number(uint(engine() % 100000)) + '\n';
            }
        }
        out.truncate(kCompressBytes);
        return out;
    }();
    return data;
}

const QByteArray &cipherInput()
{
    static const QByteArray data = randomBytes(kCipherBytes);
    return data;
}

// Encrypts the shared input into a separate buffer, so every pass starts from the same plain
// bytes.
void blowfishOurs(benchmark::State &state, int mode)
{
    const QByteArray &in = cipherInput();
    QByteArray out(in.size(), Qt::Uninitialized);
    const auto *iv = reinterpret_cast<const unsigned char *>(kIv.constData());
    // Packs the IV into two big-endian halves, 0x01020304 and 0x05060708, the byte order in which
    // OpenSSL's Blowfish reads the same eight bytes.
    const SBlock chain((quint32(iv[0]) << 24) | (iv[1] << 16) | (iv[2] << 8) | iv[3],
                       (quint32(iv[4]) << 24) | (iv[5] << 16) | (iv[6] << 8) | iv[7]);
    const CBlowFish cipher(reinterpret_cast<const unsigned char *>(kKey.constData()), size_t(kKey.size()), chain);
    for (auto _ : state) {
        cipher.Encrypt(reinterpret_cast<const unsigned char *>(in.constData()),
                       reinterpret_cast<unsigned char *>(out.data()), size_t(in.size()), mode);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * in.size());
}

void blowfishOpenSsl(benchmark::State &state, const char *name)
{
    // OpenSSL 3 keeps Blowfish in its legacy provider, and loading one provider explicitly stops
    // the automatic loading of the default one, so both are loaded. The statics keep them for
    // later calls.
    static OSSL_PROVIDER *legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER *base = OSSL_PROVIDER_load(nullptr, "default");
    EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
    if (!legacy || !base || !cipher) {
        state.SkipWithError("OpenSSL has no Blowfish here");
        return;
    }
    const QByteArray &in = cipherInput();
    // EVP_EncryptUpdate may need up to one block less a byte beyond the input length; 16 spare
    // bytes cover that for 8-byte blocks.
    QByteArray out(in.size() + 16, Qt::Uninitialized);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        // Initialized in two steps: the key length can be set only once the context has a cipher,
        // and must be set before the key is given. Repeating this in each pass also restarts the
        // CBC chain from the IV.
        EVP_EncryptInit_ex2(ctx, cipher, nullptr, nullptr, nullptr);
        EVP_CIPHER_CTX_set_key_length(ctx, kKey.size());
        EVP_EncryptInit_ex2(ctx, nullptr, reinterpret_cast<const unsigned char *>(kKey.constData()),
                            reinterpret_cast<const unsigned char *>(kIv.constData()), nullptr);
        // The input is whole blocks, so with padding off the update writes all the output and no
        // final call is needed.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        int n = 0;
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n,
                          reinterpret_cast<const unsigned char *>(in.constData()), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(state.iterations() * in.size());
}

// Discards what is written, as a compressed payload on its way out would leave.
class NullDevice : public QIODevice
{
protected:
    qint64 readData(char *, qint64) override { return -1; }
    // Reports every write as complete, so the compressor has no short writes to handle and no
    // storage cost is timed.
    qint64 writeData(const char *, qint64 size) override { return size; }
};

// The mixed data as one gzip stream, made once. It is the input for both decompression benchmarks
// and the source of the reported compression ratio.
const QByteArray &gzipped()
{
    static const QByteArray data = [] {
        QBuffer out;
        QtIOCompressor compressor(&out, 6, 65500);
        compressor.setStreamFormat(QtIOCompressor::GzipFormat);
        compressor.open(QIODevice::WriteOnly);
        compressor.write(mixedData());
        // Closing writes the end of the stream, so it has to come before the buffer is taken.
        compressor.close();
        return out.data();
    }();
    return data;
}

void compressOurs(benchmark::State &state)
{
    const QByteArray &in = mixedData();
    for (auto _ : state) {
        NullDevice sink;
        sink.open(QIODevice::WriteOnly);
        QtIOCompressor compressor(&sink, 6, 65500);
        compressor.setStreamFormat(QtIOCompressor::GzipFormat);
        compressor.open(QIODevice::WriteOnly);
        // Feeds 64 KiB at a time, as a streaming caller would; 100 MiB makes 1600 writes. qMin
        // keeps the last write within the input if the size is not a multiple.
        for (int offset = 0; offset < in.size(); offset += 65536)
            compressor.write(in.constData() + offset, qMin(65536, in.size() - offset));
        compressor.close();
    }
    state.SetBytesProcessed(state.iterations() * in.size());
    // Compressed size as a percentage of the input. It is read after the loop, so a first call to
    // gzipped() does not count as compression time.
    state.counters["ratio_pct"] = 100.0 * gzipped().size() / in.size();
}

void uncompressOurs(benchmark::State &state)
{
    const QByteArray &in = gzipped();
    QByteArray chunk(65536, Qt::Uninitialized);
    for (auto _ : state) {
        QBuffer source;
        source.setData(in);
        QtIOCompressor decompressor(&source, 6, 65500);
        decompressor.setStreamFormat(QtIOCompressor::GzipFormat);
        decompressor.open(QIODevice::ReadOnly);
        qint64 total = 0;
        // Ends on 0 at the end of the stream or on a negative value on error; either way the total
        // then shows whether the full length came back.
        for (qint64 n; (n = decompressor.read(chunk.data(), chunk.size())) > 0;)
            total += n;
        if (total != mixedData().size())
            state.SkipWithError("round trip lost data");
    }
    // Counts uncompressed bytes, so the rate is on the same scale as that of the compression
    // benchmarks.
    state.SetBytesProcessed(state.iterations() * mixedData().size());
}

void compressZlib(benchmark::State &state)
{
    const QByteArray &in = mixedData();
    QByteArray out(65536, Qt::Uninitialized);
    for (auto _ : state) {
        z_stream zs{};
        // Window bits 31 are 15 for a 32 KiB window plus 16 for a gzip wrapper, which matches the
        // format and level of the other two compressors.
        deflateInit2(&zs, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        zs.avail_in = uInt(in.size());
        int status;
        do {
            zs.next_out = reinterpret_cast<Bytef *>(out.data());
            zs.avail_out = uInt(out.size());
            // With Z_FINISH, Z_OK means that the output buffer filled up and more is pending, so
            // the loop offers the same buffer again and overwrites it. Z_STREAM_END or an error
            // ends it.
            status = deflate(&zs, Z_FINISH);
        } while (status == Z_OK);
        deflateEnd(&zs);
    }
    state.SetBytesProcessed(state.iterations() * in.size());
}

// The gzip program over files in a temporary folder, output discarded.
void gzipProgram(benchmark::State &state, bool decompress)
{
    static QTemporaryDir dir;
    const QString plainPath = dir.filePath("plain");
    const QString gzPath = dir.filePath("plain.gz");
    // Both directions share the folder, so the first call writes both files. The QFile objects
    // close at the end of this block, which flushes the data before gzip reads it.
    if (!QFile::exists(plainPath)) {
        QFile plain(plainPath);
        plain.open(QIODevice::WriteOnly);
        plain.write(mixedData());
        QFile gz(gzPath);
        gz.open(QIODevice::WriteOnly);
        gz.write(gzipped());
    }
    for (auto _ : state) {
        QProcess gzip;
        gzip.setStandardOutputFile(QProcess::nullDevice());
        gzip.start("gzip", decompress ? QStringList{"-d", "-c", gzPath} : QStringList{"-6", "-c", plainPath});
        // Waits without a time limit; a program that could not be started also ends up here. The
        // measured time includes starting the process and reading the file.
        if (!gzip.waitForFinished(-1) || gzip.exitCode() != 0) {
            state.SkipWithError("gzip did not run");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * mixedData().size());
}

// Remembers each benchmark's time per iteration and prints the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // Failed runs are left out, so a pair with a failed side prints no ratio instead of a
            // misleading one.
            if (!run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }

    void printRatio(const std::string &ours, const std::string &peer) const
    {
        const auto a = find(ours);
        const auto b = find(peer);
        if (a != times.end() && b != times.end())
            std::printf("%-28s / %-30s = %.2f\n", ours.c_str(), peer.c_str(), a->second / b->second);
    }

    std::map<std::string, double>::const_iterator find(const std::string &prefix) const
    {
        // Names are sorted, so the first one not less than the prefix is a match if any is. The
        // library appends run settings: "Compress/gzip6/ours/" finds
        // "Compress/gzip6/ours/iterations:2/real_time".
        const auto it = times.lower_bound(prefix);
        return it != times.end() && it->first.compare(0, prefix.size(), prefix) == 0 ? it : times.end();
    }

    std::map<std::string, double> times;
};

} // namespace

// Both sides of a pair use the same time unit, since the ratio divides the stored times directly.
// Real time is needed for the gzip program, whose work is done in a child process.
BENCHMARK_CAPTURE(blowfishOurs, ecb, int(CBlowFish::ECB))->Name("Blowfish/ECB/ours")->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(blowfishOpenSsl, ecb, "BF-ECB")->Name("Blowfish/ECB/openssl")->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(blowfishOurs, cbc, int(CBlowFish::CBC))->Name("Blowfish/CBC/ours")->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(blowfishOpenSsl, cbc, "BF-CBC")->Name("Blowfish/CBC/openssl")->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(compressOurs)->Name("Compress/gzip6/ours")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(gzipProgram, compress, false)->Name("Compress/gzip6/gzip-program")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(compressZlib)->Name("Compress/gzip6/zlib")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(uncompressOurs)->Name("Uncompress/gzip/ours")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(gzipProgram, uncompress, true)->Name("Uncompress/gzip/gzip-program")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (ours / peer):\n");
    // The closing slash ends the benchmark's own name, so a longer name with the same beginning
    // cannot match. Pairs left out by a filter print nothing.
    reporter.printRatio("Blowfish/ECB/ours/", "Blowfish/ECB/openssl/");
    reporter.printRatio("Blowfish/CBC/ours/", "Blowfish/CBC/openssl/");
    reporter.printRatio("Compress/gzip6/ours/", "Compress/gzip6/gzip-program/");
    reporter.printRatio("Compress/gzip6/ours/", "Compress/gzip6/zlib/");
    reporter.printRatio("Uncompress/gzip/ours/", "Uncompress/gzip/gzip-program/");
    return 0;
}
