#include "standardtexts.h"

#include "applicationcatalogues.h"
#include "translationmapping.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Larger files are not catalogues of interface texts.
constexpr qint64 maximumCatalogueSize = 64 << 20;

// How a toolkit marks the mnemonic of a label: "_Open" (GTK), "&Open" (Qt);
// the mark written twice stands for itself.
enum class Mnemonic : quint8 { None, Underscore, Ampersand };

struct Domain
{
    const char *name;
    Mnemonic mnemonic;
};

const Domain gettextDomains[] = {
    {"at-spi2-core", Mnemonic::None},
    {"gtk30", Mnemonic::Underscore},
    {"gtk40", Mnemonic::Underscore},
};
const Domain qtDomain = {"qtbase", Mnemonic::Ampersand};
constexpr int domainCount = int(std::size(gettextDomains)) + 1;

char markOf(Mnemonic mnemonic)
{
    return mnemonic == Mnemonic::Underscore ? '_' : mnemonic == Mnemonic::Ampersand ? '&' : '\0';
}

// What tells one version of a file from another.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0;   // ns

    bool operator==(const FileIdentity &other) const
    {
        return device == other.device && inode == other.inode && size == other.size && modified == other.modified;
    }
    bool operator!=(const FileIdentity &other) const { return !(*this == other); }
};

// A catalogue file, open for as long as the object lives.
class OpenCatalogue
{
public:
    explicit OpenCatalogue(const QByteArray &path) : m_fd(::open(path.constData(), O_RDONLY | O_CLOEXEC))
    {
        struct stat info;
        if (m_fd >= 0 && ::fstat(m_fd, &info) == 0)
            m_identity = identityOf(info);
    }
    // The identity of the file at the path now; empty when there is none.
    static FileIdentity identityAt(const QByteArray &path)
    {
        struct stat info;
        return ::stat(path.constData(), &info) == 0 ? identityOf(info) : FileIdentity();
    }
    ~OpenCatalogue()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenCatalogue(const OpenCatalogue &) = delete;
    OpenCatalogue &operator=(const OpenCatalogue &) = delete;

    // Read rather than mapped: unmapping would stop every thread of the
    // process to flush its address translations.
    bool readAll(QByteArray &bytes) const
    {
        if (m_identity.size == 0)
            return false;
        bytes.resize(int(m_identity.size));
        for (qint64 done = 0; done < m_identity.size;) {
            const ssize_t read = ::pread(m_fd, bytes.data() + done, size_t(m_identity.size - done), done);
            if (read <= 0)
                return false;
            done += read;
        }
        return true;
    }
    bool readText(bool qt, quint32 offset, QString &text) const
    {
        return readCatalogueTextAt(m_fd, m_identity.size, qt, offset, text);
    }
    // Empty (size 0) when the file could not be opened.
    const FileIdentity &identity() const { return m_identity; }

private:
    static FileIdentity identityOf(const struct stat &info)
    {
        if (!S_ISREG(info.st_mode) || info.st_size <= 0 || info.st_size > maximumCatalogueSize)
            return {};
        return {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    }

    const int m_fd;
    FileIdentity m_identity;
};

// A 64-bit hash of bytes (multiply and shift, eight bytes at a time).
quint64 hashBytes(const char *bytes, size_t length, quint64 seed)
{
    constexpr quint64 m = 0xc6a4a7935bd1e995ull;
    const auto mix = [](quint64 k) {
        k *= m;
        k ^= k >> 47;
        return k * m;
    };
    quint64 h = seed ^ (length * m);
    for (; length >= 8; bytes += 8, length -= 8) {
        quint64 k;
        memcpy(&k, bytes, 8);
        h = (h ^ mix(k)) * m;
    }
    if (length > 0) {
        quint64 k = 0;
        memcpy(&k, bytes, length);
        h = (h ^ k) * m;
    }
    return mix(h ^ h >> 47) ^ h >> 29;
}

// The hash of a form by which the index finds its entries: of its UTF-8.
quint32 formHash(const char *utf8, size_t length)
{
    return quint32(hashBytes(utf8, length, 0) >> 32);
}

quint32 formHash(const QString &form)
{
    const QByteArray utf8 = form.toUtf8();
    return formHash(utf8.constData(), size_t(utf8.size()));
}

// What normalizeString() turns into a blank. It looks at UTF-16 units, and
// no surrogate is a space.
inline bool isSpace(uint codePoint)
{
    if (codePoint < 0x80)
        return codePoint == ' ' || codePoint - '\t' <= '\r' - '\t';
    // QChar's answer for every other unit, asked once.
    static const std::bitset<0x10000> spaces = [] {
        std::bitset<0x10000> table;
        for (uint unit = 0x80; unit < 0x10000; ++unit)
            table[unit] = QChar::isSpace(unit);
        return table;
    }();
    return codePoint < 0x10000 && spaces[codePoint];
}

// The forms a text is found by: normalised, and also without its mnemonic.
QStringList formsOf(const QString &text, Mnemonic mnemonic)
{
    const char mark = markOf(mnemonic);
    return TranslationMapping::labelForms(TranslationMapping::normalizeString(text),
                                          mark ? QChar(QLatin1Char(mark)) : QChar());
}

// The top bit of a place, and of an entry's number beside a form's hash,
// tells an entry's source text from its translations.
constexpr quint32 sourceBit = 0x80000000u;
constexpr quint32 placeLimit = sourceBit;

// The UTF-8 of both forms of a text, written code point by code point as
// formsOf() makes them from the decoded text, so that the index is built
// without decoding every text into a QString.
class FormWriter
{
public:
    explicit FormWriter(Mnemonic mnemonic) : m_mark(markOf(mnemonic)) {}

    void add(uint codePoint)
    {
        if (isSpace(codePoint))
            codePoint = ' ';
        append(m_normalized, codePoint);
        if (!m_marked) {
            if (!m_mark || codePoint != uint(m_mark))
                return;
            // Up to the first mark both forms are the same.
            m_marked = true;
            m_plain.append(m_normalized.constData(), m_normalized.size() - 1);
            m_markPending = true;
            return;
        }
        if (m_markPending)
            m_markPending = false;
        else if (codePoint == uint(m_mark))
            m_markPending = true;
        if (!m_markPending)
            append(m_plain, codePoint);
    }
    // Adds the hashes of the forms; a mark that ends the text stays.
    template<typename Add>
    void finish(const Add &add)
    {
        const quint32 normalized = formHash(m_normalized.constData(), size_t(m_normalized.size()));
        add(normalized);
        if (!m_marked)
            return;
        if (m_markPending)
            m_plain.append(m_mark);
        const quint32 plain = formHash(m_plain.constData(), size_t(m_plain.size()));
        if (plain != normalized)
            add(plain);
    }

private:
    using Buffer = QVarLengthArray<char, 256>;
    static void append(Buffer &buffer, uint c)
    {
        if (c < 0x80) {
            buffer.append(char(c));
            return;
        }
        char bytes[4];
        int length;
        if (c < 0x800) {
            bytes[0] = char(0xc0 | c >> 6);
            length = 2;
        } else if (c < 0x10000) {
            bytes[0] = char(0xe0 | c >> 12);
            bytes[1] = char(0x80 | (c >> 6 & 0x3f));
            length = 3;
        } else {
            bytes[0] = char(0xf0 | c >> 18);
            bytes[1] = char(0x80 | (c >> 12 & 0x3f));
            bytes[2] = char(0x80 | (c >> 6 & 0x3f));
            length = 4;
        }
        bytes[length - 1] = char(0x80 | (c & 0x3f));
        buffer.append(bytes, length);
    }

    Buffer m_normalized;
    Buffer m_plain;
    const char m_mark;
    bool m_marked = false;   // a mark was seen: the forms part
    bool m_markPending = false;
};

// Decodes the UTF-8 code point at `p`. False for malformed bytes and for
// what QString::fromUtf8() may treat apart (it drops a leading byte order
// mark; non-characters are left to it too): such a text is decoded as a
// QString instead.
inline bool decodeUtf8(const uchar *&p, const uchar *end, uint &codePoint)
{
    const uchar lead = *p;
    if (lead < 0xc2 || lead > 0xf4)
        return false;
    const int more = lead < 0xe0 ? 1 : lead < 0xf0 ? 2 : 3;
    if (end - p <= more)
        return false;
    codePoint = lead & (0x3f >> more);
    for (int i = 1; i <= more; ++i) {
        if ((p[i] & 0xc0) != 0x80)
            return false;
        codePoint = codePoint << 6 | (p[i] & 0x3f);
    }
    static constexpr uint lowest[] = {0, 0x80, 0x800, 0x10000};
    if (codePoint < lowest[more] || codePoint > 0x10ffff || QChar::isSurrogate(codePoint) || codePoint == 0xfeff
        || QChar::isNonCharacter(codePoint))
        return false;
    p += more + 1;
    return true;
}

// Feeds the code points of a span to the writer; false where the text must
// be decoded as a QString to be hashed as the query side hashes it.
bool writeForms(const QByteArray &data, const CatalogueSpan &span, FormWriter &writer)
{
    const auto *p = reinterpret_cast<const uchar *>(data.constData()) + span.offset;
    const uchar *end = p + span.length;
    if (span.utf16) {
        for (; p + 1 < end; p += 2) {
            uint unit = uint(p[0]) << 8 | p[1];
            if (QChar::isSurrogate(unit)) {
                if (!QChar::isHighSurrogate(unit) || end - p < 4)
                    return false;
                const uint low = uint(p[2]) << 8 | p[3];
                if (!QChar::isLowSurrogate(low))
                    return false;
                unit = QChar::surrogateToUcs4(ushort(unit), ushort(low));
                p += 2;
            }
            writer.add(unit);
        }
        return true;
    }
    while (p < end) {
        uint codePoint = *p;
        if (codePoint < 0x80)
            ++p;
        else if (!decodeUtf8(p, end, codePoint))
            return false;
        writer.add(codePoint);
    }
    return true;
}

// What a UTF-8 text needs before its forms are hashed.
enum class Utf8Text {
    Normalized,   // its bytes are its normalised form, which has no mark
    Marked,       // its bytes are its normalised form, which has marks
    ToWrite,      // white space to normalise, or bytes for the writer to judge
};

Utf8Text classify(const uchar *p, const uchar *end, char mark)
{
    bool marked = false;
    // Eight bytes at a time while they hold printable ASCII and no mark.
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highs = 0x8080808080808080ull;
    const quint64 marks = uchar(mark) * ones;
    for (quint64 word; end - p >= 8; p += 8) {
        memcpy(&word, p, 8);
        const quint64 control = (word - 0x20 * ones) & ~word;
        const quint64 withoutMarks = word ^ marks;
        const quint64 markBytes = (withoutMarks - ones) & ~withoutMarks;
        if ((word | control | (mark ? markBytes : 0)) & highs)
            break;
    }
    while (p < end) {
        uint codePoint = *p;
        if (codePoint < 0x80) {
            ++p;
            if (codePoint == uint(mark))
                marked = true;
        } else if (!decodeUtf8(p, end, codePoint)) {
            return Utf8Text::ToWrite;
        }
        if (codePoint != ' ' && isSpace(codePoint))
            return Utf8Text::ToWrite;
    }
    return marked ? Utf8Text::Marked : Utf8Text::Normalized;
}

// The catalogue files under the data folders and in the Qt folders, each
// once (by its canonical path).
struct CatalogueSource
{
    QString path;
    int domain;
    qint64 size;
    QString language;
};

QList<CatalogueSource> catalogueFiles(const QStringList &dataFolders, const QStringList &qtFolders)
{
    QList<CatalogueSource> files;
    QSet<QString> seen;
    const auto take = [&](const QString &path, int domain, const QString &language) {
        const QFileInfo file(path);
        const QString canonical = file.canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical))
            return;
        seen.insert(canonical);
        files.append({canonical, domain, file.size(), language});
    };
    QStringList qmFolders;
    for (const QString &folder : dataFolders) {
        const QDir locales(folder + QStringLiteral("/locale"));
        const QStringList languages = locales.exists() ? locales.entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                                       : QStringList();
        for (const QString &language : languages) {
            for (int domain = 0; domain < domainCount - 1; ++domain) {
                take(locales.filePath(language + QStringLiteral("/LC_MESSAGES/"))
                         + QLatin1String(gettextDomains[domain].name) + QStringLiteral(".mo"),
                     domain, language);
            }
        }
        qmFolders << folder + QStringLiteral("/qt5/translations") << folder + QStringLiteral("/qt6/translations");
    }
    qmFolders << qtFolders;
    const QString qmPattern = QLatin1String(qtDomain.name) + QStringLiteral("_*.qm");
    for (const QString &folder : qAsConst(qmFolders)) {
        const QDir dir(folder);
        const int prefix = int(qstrlen(qtDomain.name)) + 1;
        for (const QString &name : dir.entryList({qmPattern}, QDir::Files))
            take(dir.filePath(name), domainCount - 1, name.mid(prefix).chopped(3));
    }
    return files;
}

// The top bits of a form's hash choose its bucket, the rest are kept.
constexpr int bucketBits = 16;
static_assert(bucketBits % 8 == 0, "the forms are sorted a byte at a time");

} // namespace

struct StandardTexts::Index
{
    struct Catalogue
    {
        QByteArray path;
        FileIdentity identity;
        // Where the catalogue's bytes begin among the places of texts.
        quint32 base;
        Mnemonic mnemonic;
        bool qt;
        QString language;
    };

    std::vector<Catalogue> catalogues;   // by base
    // Where the texts of every entry lie, an entry's together: entry e's
    // are places[entryStart[e]] up to places[entryStart[e + 1]], each the
    // base of its catalogue plus the text's offset there, with sourceBit
    // on the entry's source text.
    std::vector<quint32> places;
    std::vector<quint32> entryStart;
    // The entries of each form, by the form's hash: those of hashes with
    // bucket b lie at bucketStart[b] up to bucketStart[b + 1], sorted by
    // the hash's low bits, held in `residues`; an entry's number has
    // sourceBit where the form is one of its source text.
    std::vector<quint32> bucketStart;
    std::vector<quint16> residues;
    std::vector<quint32> entriesOfForms;

    template<typename Visit>
    void visitEntriesOfHash(quint32 hash, const Visit &visit) const
    {
        const auto first = residues.cbegin() + bucketStart[hash >> (32 - bucketBits)];
        const auto last = residues.cbegin() + bucketStart[(hash >> (32 - bucketBits)) + 1];
        const auto range = std::equal_range(first, last, quint16(hash));
        for (auto it = range.first; it != range.second; ++it)
            visit(entriesOfForms[size_t(it - residues.cbegin())]);
    }
    std::vector<quint32> entriesOfHash(quint32 hash) const
    {
        std::vector<quint32> entries;
        visitEntriesOfHash(hash, [&](quint32 entry) { entries.push_back(entry & ~sourceBit); });
        std::sort(entries.begin(), entries.end());
        entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
        return entries;
    }

    // Whether a catalogue is gone or is another file now: a text that only
    // its new version has is in no entry of the index.
    bool anyCatalogueChanged() const
    {
        return std::any_of(catalogues.cbegin(), catalogues.cend(),
                           [](const Catalogue &c) { return OpenCatalogue::identityAt(c.path) != c.identity; });
    }

    // Reads the texts at the places again, a catalogue at a time, and gives
    // each with the number that came with its place. False when a catalogue
    // is gone or has changed since it was read: it gives none.
    template<typename Give>
    bool readAgain(std::vector<std::pair<quint32, size_t>> places, const Give &give) const
    {
        const auto position = [](quint32 place) { return place & ~sourceBit; };
        std::sort(places.begin(), places.end(),
                  [&](const auto &a, const auto &b) { return position(a.first) < position(b.first); });
        bool unchanged = true;
        for (auto place = places.cbegin(); place != places.cend();) {
            const auto catalogue =
                std::upper_bound(catalogues.cbegin(), catalogues.cend(), position(place->first),
                                 [](quint32 at, const Catalogue &c) { return at < c.base; })
                - 1;
            const quint64 end = catalogue + 1 == catalogues.cend() ? std::numeric_limits<quint64>::max()
                                                                   : (catalogue + 1)->base;
            const auto next = std::find_if(place, places.cend(), [&](const auto &p) { return position(p.first) >= end; });
            const OpenCatalogue file(catalogue->path);
            if (file.identity() == catalogue->identity) {
                for (; place != next; ++place) {
                    QString text;
                    if (file.readText(catalogue->qt, position(place->first) - catalogue->base, text))
                        give(place->second, text, *catalogue, (place->first & sourceBit) != 0);
                }
            } else {
                unchanged = false;
            }
            place = next;
        }
        return unchanged;
    }
};

namespace {

// The number of each entry by the hash of its domain and key, given in
// order (open addressing, at most half full).
class EntryNumbers
{
public:
    // The entry's number; `added` when it is a new one.
    quint32 entry(quint64 key, bool &added)
    {
        if ((size_t(m_count) + 1) * 2 > m_slots.size())
            grow();
        Slot *slot = find(key);
        added = slot->entry == none;
        if (added)
            *slot = {key, m_count++};
        return slot->entry;
    }
    quint32 size() const { return m_count; }

private:
    static constexpr quint32 none = std::numeric_limits<quint32>::max();
    struct Slot
    {
        quint64 key = 0;
        quint32 entry = none;
    };

    Slot *find(quint64 key)
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = key & mask;; i = (i + 1) & mask) {
            if (m_slots[i].entry == none || m_slots[i].key == key)
                return &m_slots[i];
        }
    }
    void grow()
    {
        std::vector<Slot> old(std::max<size_t>(m_slots.size() * 2, 1024));
        old.swap(m_slots);
        for (const Slot &slot : old) {
            if (slot.entry != none)
                *find(slot.key) = slot;
        }
    }

    std::vector<Slot> m_slots;
    quint32 m_count = 0;
};

// Builds the index a catalogue at a time: entries are told apart by domain
// and key, and every catalogue of a domain adds its translation to the
// entry of the same key.
class IndexBuilder
{
public:
    // Room for the texts that catalogues of this many bytes usually hold
    // (about one in 80 bytes, with two forms), so that the build seldom
    // moves what it has collected.
    explicit IndexBuilder(qint64 catalogueBytes)
    {
        m_places.reserve(size_t(catalogueBytes / 64));
        m_forms.reserve(size_t(catalogueBytes / 32));
    }

    void add(const CatalogueSource &source)
    {
        const QByteArray path = QFile::encodeName(source.path);
        const OpenCatalogue file(path);
        if (!file.readAll(m_data) || quint64(m_nextBase) + quint64(m_data.size()) > placeLimit)
            return;
        countCatalogueRead();
        const bool qt = source.domain == domainCount - 1;
        const Mnemonic mnemonic = qt ? qtDomain.mnemonic : gettextDomains[source.domain].mnemonic;
        const quint32 base = m_nextBase;
        bool used = false;
        const auto add = [&](const CatalogueEntry &entry) {
            used = true;
            const quint64 key = hashBytes(entry.key.data(), entry.key.size(), quint64(source.domain));
            bool added;
            const quint32 index = m_entryOfKey.entry(key, added);
            if (added)
                addText(index, base, entry.source, qt, mnemonic, sourceBit);
            addText(index, base, entry.translation, qt, mnemonic, 0);
        };
        // A catalogue that turns out broken keeps what was read before.
        qt ? visitQtCatalogue(m_data, add) : visitGettextCatalogue(m_data, add);
        if (!used)
            return;
        m_index->catalogues.push_back({path, file.identity(), base, mnemonic, qt, source.language});
        m_nextBase += quint32(m_data.size());
    }

    std::unique_ptr<StandardTexts::Index> finish()
    {
        const quint32 entries = m_entryOfKey.size();
        m_entryOfKey = {};
        sortPlaces(entries);
        sortForms();
        return std::move(m_index);
    }

private:
    // `source` is sourceBit for the entry's source text, else 0.
    void addText(quint32 entry, quint32 base, const CatalogueSpan &span, bool qt, Mnemonic mnemonic, quint32 source)
    {
        // Found again from its offset alone; in a broken gettext catalogue
        // a text may lack the NUL that ends it.
        if (!qt && (span.offset + span.length >= quint32(m_data.size()) || m_data.at(int(span.offset + span.length))))
            return;
        m_places.push_back(quint64(entry) << 32 | source | (base + span.offset));
        const auto add = [&](quint32 hash) { m_forms.push_back(quint64(hash) << 32 | source | entry); };
        const char *bytes = m_data.constData() + span.offset;
        const char mark = markOf(mnemonic);
        const Utf8Text utf8 = span.utf16 ? Utf8Text::ToWrite
                                         : classify(reinterpret_cast<const uchar *>(bytes),
                                                    reinterpret_cast<const uchar *>(bytes) + span.length, mark);
        if (utf8 != Utf8Text::ToWrite) {
            const quint32 normalized = formHash(bytes, span.length);
            add(normalized);
            if (utf8 == Utf8Text::Marked) {
                // A mark is one byte, and so is the lead byte of what it marks.
                QVarLengthArray<char, 256> plain;
                for (quint32 i = 0; i < span.length; ++i) {
                    if (bytes[i] == mark && i + 1 < span.length)
                        ++i;
                    plain.append(bytes[i]);
                }
                const quint32 hash = formHash(plain.constData(), size_t(plain.size()));
                if (hash != normalized)
                    add(hash);
            }
            return;
        }
        FormWriter writer(mnemonic);
        if (writeForms(m_data, span, writer)) {
            writer.finish(add);
        } else {
            for (const QString &form : formsOf(span.text(m_data), mnemonic))
                add(formHash(form));
        }
    }

    // The places by entry, each entry's in the order they were read.
    void sortPlaces(quint32 entries)
    {
        std::vector<quint32> &start = m_index->entryStart;
        start.assign(entries + 1, 0);
        for (const quint64 place : m_places)
            ++start[(place >> 32) + 1];
        std::partial_sum(start.begin(), start.end(), start.begin());
        std::vector<quint32> next(start.cbegin(), start.cend() - 1);
        m_index->places.resize(m_places.size());
        for (const quint64 place : m_places)
            m_index->places[next[place >> 32]++] = quint32(place);
    }

    // The forms' hashes by bucket, each bucket sorted, without repeats.
    void sortForms()
    {
        constexpr size_t buckets = size_t(1) << bucketBits;
        constexpr int bucketShift = 64 - bucketBits;
        // By the bucket's bits, a byte at a time from the lower one, moved
        // to and fro the places' buffer, which is no longer needed.
        {
            std::vector<quint64> moved = std::move(m_places);
            moved.resize(m_forms.size());
            for (int shift = bucketShift; shift < 64; shift += 8) {
                std::array<size_t, 257> next{};
                for (const quint64 form : m_forms)
                    ++next[(form >> shift & 0xff) + 1];
                std::partial_sum(next.begin(), next.end(), next.begin());
                for (const quint64 form : m_forms)
                    moved[next[form >> shift & 0xff]++] = form;
                m_forms.swap(moved);
            }
        }
        std::vector<quint32> &start = m_index->bucketStart;
        start.assign(buckets + 1, 0);
        for (const quint64 form : m_forms)
            ++start[(form >> bucketShift) + 1];
        std::partial_sum(start.begin(), start.end(), start.begin());
        auto kept = m_forms.begin();
        for (size_t bucket = 0; bucket < buckets; ++bucket) {
            const auto first = m_forms.begin() + start[bucket];
            const auto last = m_forms.begin() + start[bucket + 1];
            start[bucket] = quint32(kept - m_forms.begin());
            std::sort(first, last);
            kept = std::copy(first, std::unique(first, last), kept);
        }
        start[buckets] = quint32(kept - m_forms.begin());
        StandardTexts::Index &index = *m_index;
        index.residues.reserve(start[buckets]);
        index.entriesOfForms.reserve(start[buckets]);
        for (auto form = m_forms.cbegin(); form != kept; ++form) {
            index.residues.push_back(quint16(*form >> 32));
            index.entriesOfForms.push_back(quint32(*form));
        }
        m_forms = {};
    }

    std::unique_ptr<StandardTexts::Index> m_index = std::make_unique<StandardTexts::Index>();
    EntryNumbers m_entryOfKey;
    std::vector<quint64> m_places;   // entry << 32 | source | place
    std::vector<quint64> m_forms;   // hash << 32 | source | entry
    quint32 m_nextBase = 0;
    QByteArray m_data;   // the catalogue being read
};

} // namespace

namespace {

std::unique_ptr<StandardTexts::Index> buildIndex(const QStringList &dataFolders, const QStringList &qtFolders)
{
    std::unique_ptr<StandardTexts::Index> index;
    {
        const QList<CatalogueSource> files = catalogueFiles(dataFolders, qtFolders);
        IndexBuilder builder(std::accumulate(files.cbegin(), files.cend(), qint64(0),
                                             [](qint64 sum, const CatalogueSource &file) { return sum + file.size; }));
        for (const CatalogueSource &file : files)
            builder.add(file);
        index = builder.finish();
    }
#ifdef __GLIBC__
    // The building thread's arena would keep what the build freed.
    malloc_trim(0);
#endif
    return index;
}

} // namespace

StandardTexts::StandardTexts(const QStringList &dataFolders, const QStringList &qtFolders, int changeCheckMs)
    : m_dataFolders(dataFolders), m_qtFolders(qtFolders), m_changeCheckMs(changeCheckMs),
      d(buildIndex(dataFolders, qtFolders))
{
    // The build took every catalogue as it was.
    m_changesChecked.start();
}

StandardTexts::~StandardTexts() = default;

std::unique_ptr<StandardTexts> StandardTexts::readDesktopCatalogues()
{
    return std::make_unique<StandardTexts>(QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation),
                                           QStringList{QLibraryInfo::location(QLibraryInfo::TranslationsPath)});
}

QList<CatalogueEntryForms> StandardTexts::readEntries(const QString &wanted, bool &changed) const
{
    const std::vector<quint32> entries = d->entriesOfHash(formHash(wanted));
    std::vector<std::pair<quint32, size_t>> places;
    for (size_t i = 0; i < entries.size(); ++i) {
        for (quint32 t = d->entryStart[entries[i]]; t < d->entryStart[entries[i] + 1]; ++t)
            places.emplace_back(d->places[t], i);
    }
    std::vector<CatalogueEntryForms> forms(entries.size());
    changed = !d->readAgain(std::move(places), [&](size_t entry, const QString &found, const Index::Catalogue &catalogue,
                                                   bool source) {
        QSet<QString> &into = source ? forms[entry].source : forms[entry].translations[catalogue.language];
        for (const QString &form : formsOf(found, catalogue.mnemonic))
            into.insert(form);
    });
    QList<CatalogueEntryForms> holding;
    for (CatalogueEntryForms &entry : forms) {
        // Another text of the same hash is no match.
        bool holds = entry.source.contains(wanted);
        for (auto t = entry.translations.cbegin(); !holds && t != entry.translations.cend(); ++t)
            holds = t->contains(wanted);
        if (holds)
            holding << std::move(entry);
    }
    return holding;
}

QList<CatalogueEntryForms> StandardTexts::entriesHolding(const QString &text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto cached = m_cache.constFind(text);
    if (cached != m_cache.cend())
        return *cached;
    const QString wanted = TranslationMapping::normalizeString(text);
    // The catalogues that the look-up reads are checked as they are read;
    // the others, which may have a text only in their new version, now and
    // then.
    bool changed = false;
    if (m_changesChecked.elapsed() >= m_changeCheckMs) {
        changed = d->anyCatalogueChanged();
        m_changesChecked.start();
    }
    QList<CatalogueEntryForms> entries;
    if (!changed)
        entries = readEntries(wanted, changed);
    if (changed) {
        // Read what is there now, once; a catalogue that changes again
        // meanwhile has it built again at a later question.
        d = buildIndex(m_dataFolders, m_qtFolders);
        m_changesChecked.start();
        entries = readEntries(wanted, changed);
    }
    m_cache.insert(text, entries);
    return entries;
}

bool StandardTexts::isSourceText(const QString &form) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    bool source = false;
    d->visitEntriesOfHash(formHash(form), [&](quint32 entry) { source = source || (entry & sourceBit); });
    return source;
}

QSet<QString> StandardTexts::translationsOf(const QString &text)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto cached = m_translations.constFind(text);
        if (cached != m_translations.cend())
            return *cached;
    }
    const QSet<QString> translations = counterpartsInEntries(
        TranslationMapping::normalizeString(text), entriesHolding(text),
        [this](const QString &form) { return isSourceText(form); });
    std::lock_guard<std::mutex> lock(m_mutex);
    m_translations.insert(text, translations);
    return translations;
}

int StandardTexts::catalogueCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(d->catalogues.size());
}
