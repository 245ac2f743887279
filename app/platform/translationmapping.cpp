#include "translationmapping.h"

#include "applicationcatalogues.h"
#include "platform.h"
#include "propertylist.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>

#include <map>

namespace {

// Nested bundles deeper than this are not followed (a guard against loops
// through links).
constexpr int maximumBundleDepth = 16;

const QString systemAccessibilityBundle = QStringLiteral(
    "/System/Library/Frameworks/ApplicationServices.framework/Frameworks/HIServices.framework");

struct MappingCache
{
    QMutex mutex;
    std::map<QString, std::unique_ptr<TranslationMapping>> mappings;
};

MappingCache &mappingCache()
{
    static MappingCache cache;
    return cache;
}

// The cached mapping of a bundle path; the caller holds the cache mutex.
TranslationMapping &mappingForPath(const QString &bundlePath)
{
    auto &mappings = mappingCache().mappings;
    auto it = mappings.find(bundlePath);
    if (it == mappings.end())
        it = mappings.emplace(bundlePath, TranslationMapping::translationMappingForBundleAtPath(bundlePath)).first;
    return *it->second;
}

QSet<QString> translationsInBundleLocked(const QString &text, const QString &bundlePath)
{
    return mappingForPath(bundlePath).translationsForString(text);
}

} // namespace

TranslationLocation TranslationLocation::translationLocationWithBundlePath(const QString &bundlePath,
                                                                           const QString &locale,
                                                                           const QString &file,
                                                                           const QString &key)
{
    return {bundlePath, locale, file, key};
}

std::unique_ptr<TranslationMapping> TranslationMapping::translationMappingForBundleAtPath(const QString &path)
{
    std::unique_ptr<TranslationMapping> mapping(new TranslationMapping);
    mapping->m_path = path;
    qDebug() << "Creating translation mapping for:" << path;
    QElapsedTimer timer;
    timer.start();
    mapping->findAndInsertTranslationsForBundleAtPath(path);
    qDebug() << "...Time elapsed:" << timer.elapsed();
    return mapping;
}

void TranslationMapping::findAndInsertTranslationsForBundleAtPath(const QString &bundlePath)
{
    // A Linux application: its .desktop entry and its catalogues.
    if (isApplicationEntryOrProgram(bundlePath)) {
        readApplicationCatalogues(bundlePath, [this, &bundlePath](const QString &locale, const QString &file,
                                                                  const QString &key, const QString &value) {
            m_allStrings[locale][bundlePath][file].insert(key, normalizeString(value));
        });
        return;
    }
    PlatformBackend *backend = platformBackend();
    const std::optional<BundleInfo> bundle = backend->bundleAtPath(bundlePath);
    if (!bundle) {
        qWarning().noquote() << "Error: failed to create translation mapping for bundle at path: " + bundlePath;
        return;
    }
    for (const QString &locale : bundle->localizations) {
        FileTables &files = m_allStrings[locale][bundlePath];
        files.clear();
        const QString folder = backend->resolveBundlePath(
            bundle->resourcePath + QLatin1Char('/') + locale + QStringLiteral(".lproj"));
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (QFileInfo(file).suffix() != QLatin1String("strings"))
                continue;
            KeyTable &table = files[QDir(folder).relativeFilePath(file)];
            const QVariantMap entries = PropertyList::readFile(file).toMap();
            for (auto e = entries.cbegin(); e != entries.cend(); ++e) {
                if (e.value().type() == QVariant::String)
                    table.insert(e.key(), normalizeString(e.value().toString()));
            }
        }
    }
    if (m_depth >= maximumBundleDepth)
        return;
    ++m_depth;
    const QStringList frameworksAndBundles{QStringLiteral("framework"), QStringLiteral("bundle")};
    findAndInsertTranslationsForBundlesInDirectory(bundle->privateFrameworksPath, frameworksAndBundles);
    findAndInsertTranslationsForBundlesInDirectory(bundle->sharedFrameworksPath, frameworksAndBundles);
    findAndInsertTranslationsForBundlesInDirectory(bundle->builtInPlugInsPath,
                                                   {QStringLiteral("appex"), QStringLiteral("bundle")});
    --m_depth;
}

void TranslationMapping::findAndInsertTranslationsForBundlesInDirectory(const QString &directory,
                                                                        const QStringList &extensions)
{
    const QDir dir(platformBackend()->resolveBundlePath(directory));
    if (!dir.exists())
        return;
    for (const QString &entry : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
        if (extensions.contains(QFileInfo(entry).suffix()))
            findAndInsertTranslationsForBundleAtPath(directory + QLatin1Char('/') + entry);
    }
}

QString TranslationMapping::normalizeString(const QString &text)
{
    QString normalized = text;
    for (QChar &c : normalized) {
        if (c.isSpace())
            c = QLatin1Char(' ');
    }
    return normalized;
}

QList<TranslationLocation> TranslationMapping::findFileAndKeyForString(const QString &text) const
{
    const QString wanted = normalizeString(text);
    QList<TranslationLocation> locations;
    for (auto locale = m_allStrings.cbegin(); locale != m_allStrings.cend(); ++locale) {
        for (auto bundle = locale->cbegin(); bundle != locale->cend(); ++bundle) {
            for (auto file = bundle->cbegin(); file != bundle->cend(); ++file) {
                for (auto entry = file->cbegin(); entry != file->cend(); ++entry) {
                    if (entry.value() == wanted) {
                        locations << TranslationLocation::translationLocationWithBundlePath(
                            bundle.key(), locale.key(), file.key(), entry.key());
                    }
                }
            }
        }
    }
    return locations;
}

QSet<QString> TranslationMapping::translationsForString(const QString &text)
{
    const auto cached = m_translationCache.constFind(text);
    if (cached != m_translationCache.cend())
        return *cached;
    QSet<QString> translations;
    for (const TranslationLocation &location : findFileAndKeyForString(text)) {
        for (const BundleTables &bundles : m_allStrings) {
            const auto files = bundles.constFind(location.bundlePath);
            if (files == bundles.cend())
                continue;
            const auto table = files->constFind(location.file);
            if (table == files->cend())
                continue;
            const auto value = table->constFind(location.key);
            if (value != table->cend())
                translations.insert(*value);
        }
    }
    m_translationCache.insert(text, translations);
    return translations;
}

// ---- free functions ----

QSet<QString> translationsOfStringForBundleAtPath(const QString &text, const QString &bundlePath)
{
    QMutexLocker locker(&mappingCache().mutex);
    return translationsInBundleLocked(text, bundlePath);
}

QSet<QString> translationsOfStringForAppAtPath(const QString &text, const QString &appPath)
{
    QMutexLocker locker(&mappingCache().mutex);
    QSet<QString> result{text};
    const QSet<QString> system = translationsInBundleLocked(text, systemAccessibilityBundle);
    if (!system.isEmpty())
        return result.unite(system);
    return result.unite(translationsInBundleLocked(text, appPath));
}

QSet<QString> translationsOfStringForProcess(const QString &text, int pid)
{
    QString bundlePath;
    for (const RunningApplication &app : platformBackend()->runningApplications()) {
        if (app.pid == pid) {
            bundlePath = app.bundlePath;
            break;
        }
    }
    return translationsOfStringForAppAtPath(text, bundlePath);
}

QSet<QString> translationsOfStringForApplicationWithID(const QString &text, const QString &bundleIdentifier)
{
    return translationsOfStringForAppAtPath(text, applicationPathForIdentifier(bundleIdentifier));
}

QSet<QString> findTranslationsOfStringForApplicationWithID(const QString &text, const QString &bundleIdentifier)
{
    return translationsOfStringForApplicationWithID(text, bundleIdentifier);
}
