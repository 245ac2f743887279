/*
 * Collects an application's interface texts and their translations from its desktop entry, gettext
 * catalogues and Qt catalogues, and passes each to a callback as locale, file label, key and text.
 * Two visitors walk the raw bytes of a catalogue and hand out entries that point into those bytes;
 * the list readers decode these entries, and a separate reader fetches one text again from an open
 * file by the offset that a visitor gave. The search for files starts from the text domains
 * derived from the application's path. Bounds are checked before bytes are touched, since the
 * visitors' spans carry plain offsets. The shared mutable state is a pair of atomic counters of
 * catalogue reads.
 */
#include "applicationcatalogues.h"

#include "desktopentry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>

#include <unistd.h>

namespace {

// Larger files are not catalogues of an application's interface.
constexpr qint64 maximumCatalogueSize = 64 << 20;

const QString sourceLocale = catalogueSourceLocale();

// Gives empty data for a file that cannot be opened or is too large; both catalogue visitors
// reject that as too short.
QByteArray readBounded(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumCatalogueSize)
        return {};
    // The limit is repeated here because the file can grow after its size was checked.
    return file.read(maximumCatalogueSize);
}

// Reads integers at checked offsets of the data.
class BoundedData
{
public:
    BoundedData(const QByteArray &data, bool bigEndian) : m_data(data), m_bigEndian(bigEndian) {}

    bool fits(quint64 offset, quint64 length) const
    {
        // Subtracting after the first test cannot wrap, whereas offset + length could. With 100
        // bytes, offset 96 and length 4 fit, length 5 does not, and offset 101 already fails the
        // first test.
        return offset <= quint64(m_data.size()) && length <= quint64(m_data.size()) - offset;
    }
    bool u8(quint64 offset, quint8 &value) const
    {
        if (!fits(offset, 1))
            return false;
        value = quint8(m_data.at(int(offset)));
        return true;
    }
    // Leaves `value` untouched when the four bytes do not fit, so callers either check the result
    // or have checked the range before.
    bool u32(quint64 offset, quint32 &value) const
    {
        if (!fits(offset, 4))
            return false;
        const auto *p = reinterpret_cast<const uchar *>(m_data.constData()) + offset;
        // Assembling single bytes needs no alignment and does not depend on the machine's byte
        // order. The bytes 00 00 01 02 give 258 when read as big endian.
        value = m_bigEndian ? quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]
                            : quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
        return true;
    }
private:
    // A reference, not a copy: the data must outlive this reader.
    const QByteArray &m_data;
    bool m_bigEndian;
};

// "Name[de]" gives ("Name", "de").
const QRegularExpression &localisedKey()
{
    static const QRegularExpression pattern(QStringLiteral("^(Name|GenericName)\\[([^\\]]+)\\]$"));
    return pattern;
}

// A text domain names a file: no folders, nothing hidden.
bool usableDomain(const QString &domain)
{
    // The test for a leading dot also turns away "..", which would lead out of the folder.
    return !domain.isEmpty() && !domain.contains(QLatin1Char('/')) && !domain.startsWith(QLatin1Char('.'))
        && domain.size() <= 255;
}

// The source text goes in again with the catalogue of each language; the shared file and key tie
// it to its translation.
void insertMessages(const QList<CatalogueMessage> &messages, const QString &locale, const QString &file,
                    const CatalogueInsert &insert)
{
    for (const CatalogueMessage &message : messages) {
        insert(sourceLocale, file, message.key, message.source);
        insert(locale, file, message.key, message.translation);
    }
}

// `file` is the label passed on, not the path. It leaves out the language, so that the German and
// the French catalogue of one domain share a label and their messages can be matched by key.
void readCatalogueFile(const QString &path, const QString &locale, const QString &file,
                       const CatalogueInsert &insert)
{
    if (!QFileInfo(path).isFile())
        return;
    const QByteArray data = readBounded(path);
    // Counts the attempt, even when the data turns out to be unreadable; paths that are no file
    // have returned before.
    countCatalogueRead();
    QList<CatalogueMessage> messages;
    const bool read = path.endsWith(QLatin1String(".qm")) ? readQtCatalogue(data, messages)
                                                          : readGettextCatalogue(data, messages);
    if (read)
        insertMessages(messages, locale, file, insert);
}

} // namespace

// Checks no bounds: the span must already be known to lie within the data.
QString CatalogueSpan::text(const QByteArray &data) const
{
    if (!utf16)
        return QString::fromUtf8(data.constData() + offset, int(length));
    const auto *p = reinterpret_cast<const uchar *>(data.constData()) + offset;
    QString text(int(length / 2), Qt::Uninitialized);
    // UTF-16 is stored high byte first, so 00 41 gives "A". An odd last byte is dropped by the
    // halved length.
    for (int i = 0; i < text.size(); ++i)
        text[i] = QChar(ushort(p[2 * i] << 8 | p[2 * i + 1]));
    return text;
}

// A bad header or table gives false before any visit, while a single bad entry is skipped and the
// rest still visited. Keys and spans refer to `data`, which must stay alive and unchanged while
// they are used.
bool visitGettextCatalogue(const QByteArray &data, const CatalogueVisit &visit)
{
    // The header takes 28 bytes, so the reads of its fields below cannot fail and their results
    // are not checked.
    if (data.size() < 28)
        return false;
    // The magic is read as little endian first; finding it byte-swapped shows that the file's
    // numbers are big endian.
    quint32 magic = 0;
    BoundedData(data, false).u32(0, magic);
    bool bigEndian;
    if (magic == 0x950412deu)
        bigEndian = false;
    else if (magic == 0xde120495u)
        bigEndian = true;
    else
        return false;
    const BoundedData in(data, bigEndian);
    quint32 revision = 0, count = 0, originals = 0, translations = 0;
    in.u32(4, revision);
    in.u32(8, count);
    in.u32(12, originals);
    in.u32(16, translations);
    // The upper half of the revision is the major version; 0 and 1 are accepted. The table size is
    // computed in 64 bits, because a count of 0x20000000 times 8 would wrap to 0 in 32 bits and
    // pass the check.
    if (revision >> 16 > 1 || !in.fits(originals, quint64(count) * 8) || !in.fits(translations, quint64(count) * 8))
        return false;
    const char *bytes = data.constData();
    // The length of the text at `offset` up to its first NUL.
    const auto firstPart = [bytes](quint32 offset, quint32 length) {
        const void *nul = memchr(bytes + offset, 0, length);
        return nul ? quint32(static_cast<const char *>(nul) - (bytes + offset)) : length;
    };
    for (quint32 i = 0; i < count; ++i) {
        quint32 originalLength = 0, originalOffset = 0, translationLength = 0, translationOffset = 0;
        in.u32(originals + quint64(i) * 8, originalLength);
        in.u32(originals + quint64(i) * 8 + 4, originalOffset);
        in.u32(translations + quint64(i) * 8, translationLength);
        in.u32(translations + quint64(i) * 8 + 4, translationOffset);
        if (!in.fits(originalOffset, originalLength) || !in.fits(translationOffset, translationLength))
            continue;
        // The first form of a plural; the header entry has an empty original.
        const quint32 translated = firstPart(translationOffset, translationLength);
        if (originalLength == 0 || translated == 0)
            continue;
        // "context\x04singular\0plural"
        const void *contextEnd = memchr(bytes + originalOffset, '\x04', originalLength);
        // Offsets here count from the start of the data. For "menu\x04Open\0Opens" at 100, 15
        // bytes long, the separator is at 104 and the singular starts at 105; of the 10 bytes
        // left, the source takes the 4 before the NUL.
        const quint32 singular = contextEnd ? quint32(static_cast<const char *>(contextEnd) - bytes) + 1 : originalOffset;
        CatalogueEntry entry;
        // The key keeps the whole original with context and plural, so equal source texts in
        // different contexts stay apart.
        entry.key = std::string_view(bytes + originalOffset, originalLength);
        entry.source = {singular, firstPart(singular, originalOffset + originalLength - singular), false};
        entry.translation = {translationOffset, translated, false};
        visit(entry);
    }
    return true;
}

namespace {

// The fields of a Qt catalogue's messages: a tag, a 32-bit length (big
// endian), the bytes.
enum QtField : quint8 { End = 1, SourceText16, Translation, Context16, Obsolete1, SourceText, Context, Comment };
// One byte of tag and four of length. A span's offset points behind this header, and
// readCatalogueTextAt steps back over it.
constexpr int qtFieldHeader = 5;

bool isUtf16QtField(quint8 field)
{
    return field == Translation || field == SourceText16 || field == Context16;
}

// Appends a text in UTF-8, as decoding and encoding it again would give it.
QByteArray &appendUtf8(QByteArray &to, const QByteArray &data, const CatalogueSpan &span)
{
    const char *bytes = data.constData() + span.offset;
    // Plain ASCII is the same before and after decoding, so it is copied without building a
    // QString.
    if (!span.utf16 && std::all_of(bytes, bytes + span.length, [](char c) { return uchar(c) < 0x80; }))
        return to.append(bytes, int(span.length));
    return to.append(span.text(data).toUtf8());
}

} // namespace

// Gathers the fields of a message until its End tag, then visits it. Damage found later in the
// data gives false after earlier messages were already visited, so a caller that needs all or
// nothing must discard what it received.
bool visitQtCatalogue(const QByteArray &data, const CatalogueVisit &visit)
{
    static const uchar magic[16] = {0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                                    0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};
    if (data.size() < 16 || memcmp(data.constData(), magic, 16) != 0)
        return false;
    const BoundedData in(data, true);
    constexpr quint8 messagesBlock = 0x69;
    quint64 block = 16;
    while (in.fits(block, 5)) {
        quint8 tag = 0;
        quint32 length = 0;
        in.u8(block, tag);
        in.u32(block + 1, length);
        const quint64 start = block + 5;
        if (!in.fits(start, length))
            return false;
        // Advanced before the block is examined, so that skipping a block of another kind still
        // moves on. A block at 16 with length 9 has its contents at 21 and the next block at 30.
        block = start + length;
        if (tag != messagesBlock)
            continue;
        const quint64 end = start + length;
        quint64 at = start;
        CatalogueSpan translation, source, context, comment;
        bool translated = false;
        QByteArray key;
        while (at < end) {
            quint8 item = 0;
            in.u8(at++, item);
            if (item == End) {
                if (translated && source.length > 0 && translation.length > 0) {
                    // The key is built in one buffer as context, source and comment, each part set
                    // off by \x04, and refilled for the next message. The view in the entry
                    // therefore holds only during the visit.
                    key.resize(0);
                    appendUtf8(key, data, context).append('\x04');
                    appendUtf8(key, data, source).append('\x04');
                    appendUtf8(key, data, comment);
                    CatalogueEntry entry;
                    entry.key = std::string_view(key.constData(), size_t(key.size()));
                    entry.source = source;
                    entry.translation = translation;
                    visit(entry);
                }
                // Without this, a message that lacks a context or comment would inherit that of
                // the message before it.
                translation = source = context = comment = CatalogueSpan();
                translated = false;
                continue;
            }
            // This tag is followed by four bytes and no length, so it must be handled before a
            // length is read.
            if (item == Obsolete1) {
                at += 4;
                continue;
            }
            quint32 size = 0;
            // The length of an unknown field cannot be known, so nothing after it could be located
            // and the walk gives up.
            if (item < SourceText16 || item > Comment || !in.u32(at, size))
                return false;
            at += 4;
            // No bytes follow this length. It has to be caught before the bounds check, which
            // would reject the whole catalogue.
            if (item == Translation && size == 0xFFFFFFFFu)
                continue;   // a null translation
            // A field may fit in the data and still run past its own block, so both ends are
            // checked.
            if (!in.fits(at, size) || at + size > end)
                return false;
            const bool utf16 = isUtf16QtField(item);
            // An odd UTF-16 size loses its last byte, 7 becoming 6, while `at` later advances by
            // the full size to stay on the next tag.
            const CatalogueSpan span{quint32(at), utf16 ? size & ~1u : size, utf16};
            switch (item) {
            case Translation:
                // The first form of a plural.
                if (!translated)
                    translation = span;
                translated = true;
                break;
            case SourceText16:
            case SourceText:
                source = span;
                break;
            case Context16:
            case Context:
                context = span;
                break;
            default:
                comment = span;
                break;
            }
            at += size;
        }
    }
    return true;
}

// Fetches a single source or translation by the offset in its span, without loading the catalogue.
// A Qt text gets its length and encoding from the field header in front of it; a gettext text runs
// to its NUL. `text` is set on success alone, and pread leaves the descriptor's position as it
// was.
bool readCatalogueTextAt(int fd, qint64 fileSize, bool qt, quint32 offset, QString &text)
{
    const qint64 start = qt ? qint64(offset) - qtFieldHeader : qint64(offset);
    if (start < 0 || start >= fileSize)
        return false;
    // Reads the bytes from `start` up to `size` of them.
    QByteArray bytes;
    // Keeps what is already read and fetches the rest, stopping at the end of the file; false when
    // nothing is left or the read falls short. With 300 bytes left, asking for 256 and then 1024
    // reads 256 and then 44.
    const auto readUpTo = [&](qint64 size) {
        const int had = bytes.size();
        bytes.resize(int(std::min(size, fileSize - start)));
        return bytes.size() > had
            && ::pread(fd, bytes.data() + had, size_t(bytes.size() - had), start + had) == bytes.size() - had;
    };
    // Most texts are short: the first read holds them whole.
    if (!readUpTo(256))
        return false;
    if (qt) {
        if (bytes.size() < qtFieldHeader)
            return false;
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
        const quint8 field = p[0];
        quint32 length = quint32(p[1]) << 24 | quint32(p[2]) << 16 | quint32(p[3]) << 8 | p[4];
        // The length is held against the file's size before the buffer grows, so a damaged length
        // cannot demand a huge allocation. A text of 300 bytes needs 305 with its header, hence a
        // second read of 49.
        if ((field != Translation && field != SourceText16 && field != SourceText) || length > fileSize - offset
            || (bytes.size() < qtFieldHeader + qint64(length) && !readUpTo(qtFieldHeader + qint64(length))))
            return false;
        const bool utf16 = isUtf16QtField(field);
        text = CatalogueSpan{quint32(qtFieldHeader), utf16 ? length & ~1u : length, utf16}.text(bytes);
        return true;
    }
    for (int searched = 0;;) {
        const void *nul = memchr(bytes.constData() + searched, 0, size_t(bytes.size() - searched));
        if (nul) {
            text = QString::fromUtf8(bytes.constData(), int(static_cast<const char *>(nul) - bytes.constData()));
            return true;
        }
        // Bytes already searched are not searched again, and the buffer grows fourfold, from 256
        // to 1024 to 4096. A text that reaches the end of the file without a NUL gives false.
        searched = bytes.size();
        if (!readUpTo(qint64(bytes.size()) * 4))
            return false;
    }
}

bool readGettextCatalogue(const QByteArray &data, QList<CatalogueMessage> &messages)
{
    messages.clear();
    return visitGettextCatalogue(data, [&](const CatalogueEntry &e) {
        messages.append(
            {QString::fromUtf8(e.key.data(), int(e.key.size())), e.source.text(data), e.translation.text(data)});
    });
}

// On false the list may hold the messages that came before the damage; readCatalogueFile ignores
// it then.
bool readQtCatalogue(const QByteArray &data, QList<CatalogueMessage> &messages)
{
    messages.clear();
    return visitQtCatalogue(data, [&](const CatalogueEntry &e) {
        messages.append(
            {QString::fromUtf8(e.key.data(), int(e.key.size())), e.source.text(data), e.translation.text(data)});
    });
}

namespace {

// Atomic, so that catalogues can be counted from several threads.
std::atomic<int> filesRead{0};
std::atomic<int> filesReadOnMainThread{0};

} // namespace

CatalogueReads catalogueReads()
{
    // Two separate loads: a read counted in between can show in one number and not in the other.
    return {filesRead.load(), filesReadOnMainThread.load()};
}

void countCatalogueRead()
{
    ++filesRead;
    const QCoreApplication *application = QCoreApplication::instance();
    // Without an application object there is no main thread to compare with, and the read enters
    // the total alone.
    if (application && QThread::currentThread() == application->thread())
        ++filesReadOnMainThread;
}

// Gives the character that marks an access key in the file's texts, as in "_Open" or "&Open"; the
// null character for other files, such as desktop entries.
QChar mnemonicMarkOfCatalogue(const QString &file)
{
    if (file.endsWith(QLatin1String(".mo")))
        return QLatin1Char('_');
    if (file.endsWith(QLatin1String(".qm")))
        return QLatin1Char('&');
    return {};
}

bool isApplicationEntryOrProgram(const QString &path)
{
    return path.endsWith(QLatin1String(".desktop")) || QFileInfo(path).isFile();
}

// Lists the candidates from the most explicit to the most guessed: domains that the entry
// declares, the name of its program, then its own name. A plain program path offers its file name
// alone.
QStringList textDomainsOfApplication(const QString &applicationPath)
{
    QStringList domains;
    if (applicationPath.endsWith(QLatin1String(".desktop"))) {
        const QMap<QString, QString> keys = readDesktopEntryGroup(applicationPath);
        for (const char *key : {"X-GNOME-Gettext-Domain", "X-Ubuntu-Gettext-Domain", "X-Gettext-Domain"})
            domains << keys.value(QLatin1String(key));
        domains << QFileInfo(desktopEntryProgram(keys.value(QStringLiteral("Exec")))).fileName();
        const QString id = QFileInfo(applicationPath).completeBaseName();
        // For "org.example.Viewer.desktop" this adds "org.example.Viewer" and "Viewer".
        domains << id << id.section(QLatin1Char('.'), -1);
    } else {
        domains << QFileInfo(applicationPath).fileName();
    }
    QStringList usable;
    for (const QString &domain : qAsConst(domains)) {
        // Keys missing from the entry arrive here as empty strings and drop out; of equal names
        // the first keeps its place.
        if (usableDomain(domain) && !usable.contains(domain))
            usable << domain;
    }
    return usable;
}

void readApplicationCatalogues(const QString &applicationPath, const CatalogueInsert &insert)
{
    if (applicationPath.endsWith(QLatin1String(".desktop"))) {
        const QMap<QString, QString> keys = readDesktopEntryGroup(applicationPath);
        const QString file = QFileInfo(applicationPath).fileName();
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            const QRegularExpressionMatch localised = localisedKey().match(it.key());
            // A localised name without its plain counterpart is passed over, as there would be no
            // source text to pair it with.
            if (localised.hasMatch() && keys.contains(localised.captured(1))) {
                insert(sourceLocale, file, localised.captured(1), keys.value(localised.captured(1)));
                insert(localised.captured(2), file, localised.captured(1), it.value());
            }
        }
    }
    const QStringList domains = textDomainsOfApplication(applicationPath);
    // Each data folder is searched to the end: a catalogue found in one does not stop the search
    // in the others.
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QDir locales(folder + QStringLiteral("/locale"));
        const QStringList languages = locales.exists() ? locales.entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                                       : QStringList();
        for (const QString &domain : domains) {
            for (const QString &language : languages) {
                const QString messages = locales.filePath(language + QStringLiteral("/LC_MESSAGES/"));
                // The paths are tried for each pairing of domain and language; those that do not
                // exist return at once and are not counted as read.
                readCatalogueFile(messages + domain + QStringLiteral(".mo"), language,
                                  QStringLiteral("LC_MESSAGES/%1.mo").arg(domain), insert);
                for (const QString &qm : {domain + QStringLiteral(".qm"), domain + QStringLiteral("_qt.qm")})
                    readCatalogueFile(messages + qm, language, QStringLiteral("LC_MESSAGES/%1").arg(qm), insert);
            }
            // A Qt application's own folder: translations/<domain>_<language>.qm
            const QDir translations(folder + QLatin1Char('/') + domain + QStringLiteral("/translations"));
            const QString prefix = domain + QLatin1Char('_');
            for (const QString &qm : translations.entryList({prefix + QStringLiteral("*.qm")}, QDir::Files)) {
                // With the prefix "viewer_", "viewer_pt_BR.qm" leaves "pt_BR.qm", and without the
                // three characters of the suffix "pt_BR".
                const QString language = qm.mid(prefix.size()).chopped(3);
                readCatalogueFile(translations.filePath(qm), language,
                                  QStringLiteral("translations/%1.qm").arg(domain), insert);
            }
        }
    }
}
