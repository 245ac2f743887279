#include "standardtexts.h"

#include "applicationcatalogues.h"
#include "translationmapping.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A file mapped read-only for as long as the object lives.
class MappedFile
{
public:
    explicit MappedFile(const QString &path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0
            && info.st_size <= maximumCatalogueSize) {
            void *mapped = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) {
                m_data = mapped;
                m_size = info.st_size;
            }
        }
        ::close(fd);
    }
    ~MappedFile()
    {
        if (m_data)
            ::munmap(m_data, size_t(m_size));
    }
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    // The bytes, without a copy; empty when the file could not be mapped.
    QByteArray bytes() const
    {
        return m_data ? QByteArray::fromRawData(static_cast<const char *>(m_data), int(m_size)) : QByteArray();
    }

private:
    void *m_data = nullptr;
    qint64 m_size = 0;
};

QString withoutMnemonic(const QString &text, QChar mark)
{
    QString plain;
    plain.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == mark && i + 1 < text.size())
            ++i;
        plain += text.at(i);
    }
    return plain;
}

// The forms a text is found by: normalised, and also without its mnemonic.
QStringList formsOf(const QString &text, Mnemonic mnemonic)
{
    const QString normalized = TranslationMapping::normalizeString(text);
    if (mnemonic == Mnemonic::None)
        return {normalized};
    const QString plain =
        withoutMnemonic(normalized, QLatin1Char(mnemonic == Mnemonic::Underscore ? '_' : '&'));
    return plain == normalized ? QStringList{normalized} : QStringList{normalized, plain};
}

} // namespace

struct StandardTexts::Index
{
    struct Catalogue
    {
        std::unique_ptr<MappedFile> file;
        Mnemonic mnemonic;
    };
    struct Text
    {
        quint32 catalogue;
        CatalogueSpan span;
    };

    std::vector<Catalogue> catalogues;
    // The texts of every entry, an entry's together: entry e holds
    // texts[entryStart[e]] up to texts[entryStart[e + 1]].
    std::vector<Text> texts;
    std::vector<quint32> entryStart;
    // The hash of each form of a text, and its entry; sorted.
    std::vector<std::pair<uint, quint32>> entryOfHash;

    QStringList forms(const Text &text) const
    {
        const Catalogue &catalogue = catalogues[text.catalogue];
        return formsOf(text.span.text(catalogue.file->bytes()), catalogue.mnemonic);
    }
};

StandardTexts::StandardTexts(const QStringList &dataFolders, const QStringList &qtFolders)
    : d(std::make_unique<Index>())
{
    struct File
    {
        QString path;
        int domain;
    };
    QList<File> files;
    QSet<QString> seen;
    const auto take = [&](const QString &path, int domain) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical))
            return;
        seen.insert(canonical);
        files.append({canonical, domain});
    };
    QStringList qmFolders;
    for (const QString &folder : dataFolders) {
        const QDir locales(folder + QStringLiteral("/locale"));
        const QStringList languages = locales.exists() ? locales.entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                                       : QStringList();
        for (const QString &language : languages) {
            for (int domain = 0; domain < domainCount - 1; ++domain) {
                take(locales.filePath(language + QStringLiteral("/LC_MESSAGES/")
                                      + QLatin1String(gettextDomains[domain].name) + QStringLiteral(".mo")),
                     domain);
            }
        }
        qmFolders << folder + QStringLiteral("/qt5/translations") << folder + QStringLiteral("/qt6/translations");
    }
    qmFolders << qtFolders;
    const QString qmPattern = QLatin1String(qtDomain.name) + QStringLiteral("_*.qm");
    for (const QString &folder : qAsConst(qmFolders)) {
        const QDir dir(folder);
        for (const QString &name : dir.entryList({qmPattern}, QDir::Files))
            take(dir.filePath(name), domainCount - 1);
    }

    // Entries are told apart by domain and key; every catalogue of a domain
    // adds its translation to the entry of the same key.
    std::vector<QHash<QByteArray, quint32>> entryOfKey(domainCount);
    std::vector<std::pair<quint32, Index::Text>> collected;
    quint32 entries = 0;
    for (const File &file : qAsConst(files)) {
        auto mapped = std::make_unique<MappedFile>(file.path);
        const QByteArray data = mapped->bytes();
        if (data.isEmpty())
            continue;
        countCatalogueRead();
        const bool qt = file.domain == domainCount - 1;
        const quint32 catalogue = quint32(d->catalogues.size());
        QHash<QByteArray, quint32> &keys = entryOfKey[size_t(file.domain)];
        bool used = false;
        const auto add = [&](const CatalogueEntry &entry) {
            used = true;
            auto found = keys.constFind(entry.key);
            quint32 index;
            if (found == keys.cend()) {
                index = entries++;
                // The key points into the mapped file, which stays.
                keys.insert(entry.key, index);
                collected.push_back({index, {catalogue, entry.source}});
            } else {
                index = *found;
            }
            collected.push_back({index, {catalogue, entry.translation}});
        };
        // A catalogue that turns out broken keeps what was read before.
        qt ? visitQtCatalogue(data, add) : visitGettextCatalogue(data, add);
        if (used)
            d->catalogues.push_back({std::move(mapped), qt ? qtDomain.mnemonic : gettextDomains[file.domain].mnemonic});
    }
    std::stable_sort(collected.begin(), collected.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    d->texts.reserve(collected.size());
    d->entryStart.assign(entries + 1, quint32(collected.size()));
    for (size_t i = collected.size(); i-- > 0;)
        d->entryStart[collected[i].first] = quint32(i);
    for (const auto &c : collected)
        d->texts.push_back(c.second);
    for (quint32 entry = 0; entry < entries; ++entry) {
        for (quint32 t = d->entryStart[entry]; t < d->entryStart[entry + 1]; ++t) {
            for (const QString &form : d->forms(d->texts[t]))
                d->entryOfHash.emplace_back(qHash(form), entry);
        }
    }
    std::sort(d->entryOfHash.begin(), d->entryOfHash.end());
    d->entryOfHash.erase(std::unique(d->entryOfHash.begin(), d->entryOfHash.end()), d->entryOfHash.end());
}

StandardTexts::~StandardTexts() = default;

std::unique_ptr<StandardTexts> StandardTexts::readDesktopCatalogues()
{
    return std::make_unique<StandardTexts>(QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation),
                                           QStringList{QLibraryInfo::location(QLibraryInfo::TranslationsPath)});
}

QSet<QString> StandardTexts::translationsOf(const QString &text)
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    const auto cached = m_cache.constFind(text);
    if (cached != m_cache.cend())
        return *cached;
    const QString wanted = TranslationMapping::normalizeString(text);
    QSet<QString> translations;
    const auto byHash = [](const std::pair<uint, quint32> &a, const std::pair<uint, quint32> &b) {
        return a.first < b.first;
    };
    const auto range = std::equal_range(d->entryOfHash.cbegin(), d->entryOfHash.cend(),
                                        std::make_pair(qHash(wanted), quint32(0)), byHash);
    for (auto it = range.first; it != range.second; ++it) {
        QSet<QString> forms;
        for (quint32 t = d->entryStart[it->second]; t < d->entryStart[it->second + 1]; ++t) {
            for (const QString &form : d->forms(d->texts[t]))
                forms.insert(form);
        }
        // Another text of the same hash is no match.
        if (forms.contains(wanted))
            translations.unite(forms);
    }
    m_cache.insert(text, translations);
    return translations;
}

int StandardTexts::catalogueCount() const
{
    return int(d->catalogues.size());
}
