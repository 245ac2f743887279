#include "translationmapping.h"

#include "applicationcatalogues.h"
#include "developerlog.h"
#include "platform.h"
#include "propertylist.h"
#include "standardtexts.h"
#include "threadhandoff.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {

// Nested bundles deeper than this are not followed (a guard against loops
// through links).
constexpr int maximumBundleDepth = 16;

const QString systemAccessibilityBundle = QStringLiteral(
    "/System/Library/Frameworks/ApplicationServices.framework/Frameworks/HIServices.framework");

// A mapping, read once by whichever thread asks first (the others wait for
// it), and asked under a lock of its own, so that reading one application's
// tables holds up no question about another's.
struct CachedMapping
{
    std::once_flag read;
    std::unique_ptr<TranslationMapping> mapping;
    std::mutex queryMutex;
};

struct MappingCache
{
    std::mutex mutex;   // the table; never held while a mapping is read
    std::map<QString, std::shared_ptr<CachedMapping>> mappings;
    std::once_flag standardTextsRead;
    std::unique_ptr<StandardTexts> standardTexts;
    // Bundles are read through the platform backend one at a time.
    std::mutex bundleMutex;

    // Preparing translations ahead of the questions.
    std::mutex preparingMutex;
    std::condition_variable prepared;
    int pending = 0;
    int launchObserver = 0;
    bool preparing = false;
};

MappingCache &mappingCache()
{
    static MappingCache cache;
    return cache;
}

CachedMapping &cachedMapping(const QString &bundlePath)
{
    MappingCache &cache = mappingCache();
    std::shared_ptr<CachedMapping> entry;
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        std::shared_ptr<CachedMapping> &slot = cache.mappings[bundlePath];
        if (!slot)
            slot = std::make_shared<CachedMapping>();
        entry = slot;   // entries stay for the life of the process
    }
    std::call_once(entry->read, [&] {
        const bool linuxApplication = isApplicationEntryOrProgram(bundlePath);
        std::unique_lock<std::mutex> bundles(cache.bundleMutex, std::defer_lock);
        if (!linuxApplication)
            bundles.lock();
        entry->mapping = TranslationMapping::translationMappingForBundleAtPath(bundlePath);
    });
    return *entry;
}

QSet<QString> translationsInBundle(const QString &text, const QString &bundlePath)
{
    CachedMapping &entry = cachedMapping(bundlePath);
    std::lock_guard<std::mutex> lock(entry.queryMutex);
    return entry.mapping->translationsForString(text);
}

StandardTexts &standardTexts()
{
    MappingCache &cache = mappingCache();
    std::call_once(cache.standardTextsRead, [&] {
        qCDebug(developerLog) << "Reading the desktop's standard texts";
        QElapsedTimer timer;
        timer.start();
        cache.standardTexts = StandardTexts::readDesktopCatalogues();
        qCDebug(developerLog) << "...Time elapsed:" << timer.elapsed() << "catalogues:" << cache.standardTexts->catalogueCount();
    });
    return *cache.standardTexts;
}

bool standardTextsInDesktopCatalogues()
{
    PlatformBackend *backend = platformBackend();
    return backend && backend->standardTextsInDesktopCatalogues();
}

// Runs `read` on the thread pool, counted until it is done.
void prepareInBackground(const std::function<void()> &read)
{
    MappingCache &cache = mappingCache();
    {
        std::lock_guard<std::mutex> lock(cache.preparingMutex);
        ++cache.pending;
    }
    executeInSeparateThread([read] {
        read();
        MappingCache &cache = mappingCache();
        std::lock_guard<std::mutex> lock(cache.preparingMutex);
        --cache.pending;
        cache.prepared.notify_all();
    });
}

// The tables of a Linux application are plain files, read on any thread;
// a bundle is read through the backend when it is first asked for.
void prepareApplication(const QString &path)
{
    if (!path.isEmpty() && isApplicationEntryOrProgram(path))
        prepareInBackground([path] { cachedMapping(path); });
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
    qCDebug(developerLog) << "Creating translation mapping for:" << path;
    QElapsedTimer timer;
    timer.start();
    mapping->findAndInsertTranslationsForBundleAtPath(path);
    qCDebug(developerLog) << "...Time elapsed:" << timer.elapsed();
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
    return translationsInBundle(text, bundlePath);
}

QSet<QString> translationsOfStringForAppAtPath(const QString &text, const QString &appPath)
{
    QSet<QString> result{text};
    if (standardTextsInDesktopCatalogues()) {
        // The desktop's catalogues hold the toolkits' labels, which an
        // application's own tables often hold too, translated its own way:
        // both are asked.
        result.unite(standardTexts().translationsOf(text));
        if (!appPath.isEmpty())
            result.unite(translationsInBundle(text, appPath));
        return result;
    }
    const QSet<QString> system = translationsInBundle(text, systemAccessibilityBundle);
    if (!system.isEmpty())
        return result.unite(system);
    return result.unite(translationsInBundle(text, appPath));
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

void beginPreparingTranslations()
{
    MappingCache &cache = mappingCache();
    {
        std::lock_guard<std::mutex> lock(cache.preparingMutex);
        if (cache.preparing)
            return;
        cache.preparing = true;
    }
    PlatformBackend *backend = platformBackend();
    if (backend->standardTextsInDesktopCatalogues())
        prepareInBackground([] { standardTexts(); });
    const int observer = backend->addWorkspaceObserver(
        WorkspaceNotification::DidLaunchApplication,
        [](const RunningApplication &application) { prepareApplication(application.bundlePath); });
    {
        std::lock_guard<std::mutex> lock(cache.preparingMutex);
        cache.launchObserver = observer;
    }
    for (const RunningApplication &application : backend->runningApplications())
        prepareApplication(application.bundlePath);
}

void endPreparingTranslations()
{
    MappingCache &cache = mappingCache();
    int observer = 0;
    {
        std::lock_guard<std::mutex> lock(cache.preparingMutex);
        if (!cache.preparing)
            return;
        cache.preparing = false;
        observer = cache.launchObserver;
        cache.launchObserver = 0;
    }
    if (PlatformBackend *backend = platformBackend())
        backend->removeWorkspaceObserver(observer);
}

bool waitForPreparedTranslations(int timeoutMs)
{
    MappingCache &cache = mappingCache();
    std::unique_lock<std::mutex> lock(cache.preparingMutex);
    return cache.prepared.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return cache.pending == 0; });
}
