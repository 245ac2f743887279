/*
 * Answers which texts an application shows for the same label in its other languages. A mapping is
 * read from a bundle's .strings files or a Linux application's catalogues into one nested table,
 * then queried; findings are kept, so questions change the mapping too. One process-wide cache
 * shares the mappings, each read once and queried under its own mutex. The free functions pair an
 * application's texts with the desktop's standard texts where the backend has those, and otherwise
 * ask the system accessibility bundle first. Preparation fills the cache ahead on the thread pool,
 * counting what is pending.
 */
#include "translationmapping.h"

#include "applicationcatalogues.h"
#include "platform.h"
#include "propertylist.h"
#include "standardtexts.h"
#include "threadhandoff.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {

// Nested bundles deeper than this are not followed (a guard against loops
// through links).
constexpr int maximumBundleDepth = 16;

// Asked before the application's own tables when the backend has no standard texts in desktop
// catalogues.
const QString systemAccessibilityBundle = QStringLiteral(
    "/System/Library/Frameworks/ApplicationServices.framework/Frameworks/HIServices.framework");

// A mapping, read once by whichever thread asks first (the others wait for
// it), and asked under a lock of its own, so that reading one application's
// tables holds up no question about another's.
struct CachedMapping
{
    std::once_flag read;
    // Set inside the call_once on `read` and not replaced afterwards, so the pointer itself needs
    // no lock; what it points to does.
    std::unique_ptr<TranslationMapping> mapping;
    // Even a lookup writes, because the mapping keeps what it finds. This mutex therefore guards
    // every query, and `withStandardTexts` as well.
    std::mutex queryMutex;
    // The translations of texts with the desktop's standard texts beside.
    QHash<QString, QSet<QString>> withStandardTexts;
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
    // Notified after each background read, not only the last; waiters check `pending` themselves.
    std::condition_variable prepared;
    // Background reads handed over and not yet done. Changed only under `preparingMutex`.
    int pending = 0;
    int launchObserver = 0;
    bool preparing = false;
};

MappingCache &mappingCache()
{
    // Made on first use; the language lets one thread build it while others wait.
    static MappingCache cache;
    return cache;
}

// Finds or makes the entry under the table's mutex, then reads the mapping outside it, so a slow
// read holds up only those who ask for the same path. The reference returned stays valid because
// the table keeps its own shared pointer.
CachedMapping &cachedMapping(const QString &bundlePath)
{
    MappingCache &cache = mappingCache();
    std::shared_ptr<CachedMapping> entry;
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        // A path asked for the first time gets an empty pointer here, filled just below while the
        // mutex is still held, so two threads cannot make two entries for one path.
        std::shared_ptr<CachedMapping> &slot = cache.mappings[bundlePath];
        if (!slot)
            slot = std::make_shared<CachedMapping>();
        entry = slot;   // entries stay for the life of the process
    }
    std::call_once(entry->read, [&] {
        const bool linuxApplication = isApplicationEntryOrProgram(bundlePath);
        // Created unlocked and locked only for bundles: the catalogues of several Linux
        // applications can be read side by side, while reads through the backend queue up.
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

// Whether `value`, a label of a catalogue whose mnemonic is `mark`, is
// `wanted` in one of its forms.
bool labelHoldsForm(const QString &value, QChar mark, const QString &wanted)
{
    if (value == wanted)
        return true;
    // Run for every stored string, so the cheap tests come first. Dropping a mark only shortens a
    // label: "_Open" (5) can become "Open" (4), but a value no longer than the wanted text cannot
    // become it and needs no forms built.
    return !mark.isNull() && value.size() > wanted.size() && value.contains(mark)
        && TranslationMapping::labelForms(value, mark).contains(wanted);
}

StandardTexts &standardTexts()
{
    MappingCache &cache = mappingCache();
    // Callers that arrive during the first read wait here for it to end, so the pointer returned
    // below is set for each of them.
    std::call_once(cache.standardTextsRead, [&] {
        qDebug() << "Reading the desktop's standard texts";
        QElapsedTimer timer;
        timer.start();
        cache.standardTexts = StandardTexts::readDesktopCatalogues();
        qDebug() << "...Time elapsed:" << timer.elapsed() << "catalogues:" << cache.standardTexts->catalogueCount();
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
        // Counted before the hand-over. Were it counted inside the task, a wait begun straight
        // after this call could see zero and return before the read had started.
        ++cache.pending;
    }
    // The function is copied into the task, which may run after the caller's own object is gone.
    executeInSeparateThread([read] {
        read();
        MappingCache &cache = mappingCache();
        // The count changes under the mutex that the waiter holds while it checks, so the change
        // cannot slip in between its check and its sleep.
        std::lock_guard<std::mutex> lock(cache.preparingMutex);
        --cache.pending;
        cache.prepared.notify_all();
    });
}

// The tables of a Linux application are plain files, read on any thread;
// a bundle is read through the backend when it is first asked for.
void prepareApplication(const QString &path)
{
    // The result is dropped on purpose: the call leaves the mapping in the cache, where a later
    // question finds it.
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

// Gives a mapping even when the bundle cannot be read; its tables are then empty and questions
// find nothing, so callers need no null check.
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

// Adds the tables of one bundle, then goes through its frameworks and plug-ins, which call back
// here for each nested bundle. All of them land in the same table, kept apart by bundle path.
void TranslationMapping::findAndInsertTranslationsForBundleAtPath(const QString &bundlePath)
{
    // A Linux application: its .desktop entry and its catalogues.
    if (isApplicationEntryOrProgram(bundlePath)) {
        // Switches translationsForString() from matching keys to pairing whole messages with their
        // source texts.
        m_catalogues = true;
        readApplicationCatalogues(bundlePath, [this, &bundlePath](const QString &locale, const QString &file,
                                                                  const QString &key, const QString &value) {
            // Values are normalised as they are stored, so that a search need only normalise the
            // wanted text once.
            m_allStrings[locale][bundlePath][file].insert(key, normalizeString(value));
        });
        return;
    }
    PlatformBackend *backend = platformBackend();
    const std::optional<BundleInfo> bundle = backend->bundleAtPath(bundlePath);
    if (!bundle) {
        qWarning().noquote() << "Error: failed to create translation mapping for the application at path: " + bundlePath;
        return;
    }
    for (const QString &locale : bundle->localizations) {
        FileTables &files = m_allStrings[locale][bundlePath];
        // A bundle reached a second time starts its tables afresh instead of mixing in older keys.
        files.clear();
        const QString folder = backend->resolveBundlePath(
            bundle->resourcePath + QLatin1Char('/') + locale + QStringLiteral(".lproj"));
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (QFileInfo(file).suffix() != QLatin1String("strings"))
                continue;
            // Tables are keyed by their path inside the locale's folder: "Main.strings" under
            // de.lproj and under fr.lproj get the same name. translationsForString() relies on
            // that to find the same table in every locale.
            KeyTable &table = files[QDir(folder).relativeFilePath(file)];
            const QVariantMap entries = PropertyList::readFile(file).toMap();
            for (auto e = entries.cbegin(); e != entries.cend(); ++e) {
                // Entries of another type, such as nested dictionaries, are left out, since they
                // hold no single label to compare.
                if (e.value().type() == QVariant::String)
                    table.insert(e.key(), normalizeString(e.value().toString()));
            }
        }
    }
    // The outermost bundle has depth 0, so bundles at depths 0 to 15 are searched for nested ones;
    // one at depth 16 still has its own tables read, but nothing inside it.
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
    // Only the listing uses the resolved directory. Nested bundles are handed on, and become keys
    // of the table, under the path as it was given.
    const QDir dir(platformBackend()->resolveBundlePath(directory));
    if (!dir.exists())
        return;
    for (const QString &entry : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
        if (extensions.contains(QFileInfo(entry).suffix()))
            findAndInsertTranslationsForBundleAtPath(directory + QLatin1Char('/') + entry);
    }
}

// Swaps each white-space character for one space and so keeps the length: a line break or a
// no-break space matches a plain space, while two spaces in a row stay two.
QString TranslationMapping::normalizeString(const QString &text)
{
    QString normalized = text;
    for (QChar &c : normalized) {
        if (c.isSpace())
            c = QLatin1Char(' ');
    }
    return normalized;
}

QStringList TranslationMapping::labelForms(const QString &normalized, QChar mark)
{
    if (mark.isNull() || !normalized.contains(mark))
        return {normalized};
    QString plain;
    plain.reserve(normalized.size());
    for (int i = 0; i < normalized.size(); ++i) {
        // Steps over the mark and copies the next character unexamined, which is why a doubled
        // mark leaves one: "A__B" gives "A_B".
        if (normalized.at(i) == mark && i + 1 < normalized.size())
            ++i;
        plain += normalized.at(i);
    }
    // Where nothing was dropped, as in "Name_", the label is returned once and not twice.
    return plain == normalized ? QStringList{normalized} : QStringList{normalized, plain};
}

// Walks through every stored string, so its cost grows with all the tables together;
// translationsForString() keeps the outcome to avoid a second walk. A text that is the same in
// several locales gives one location for each.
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

// Results are kept under the text exactly as passed, empty ones too, so a text that is not found
// is searched for only once.
QSet<QString> TranslationMapping::translationsForString(const QString &text)
{
    const auto cached = m_translationCache.constFind(text);
    if (cached != m_translationCache.cend())
        return *cached;
    QSet<QString> translations;
    if (m_catalogues) {
        translations = counterpartsInEntries(normalizeString(text), entriesHolding(text),
                                             [this](const QString &form) { return isSourceText(form); });
        m_translationCache.insert(text, translations);
        return translations;
    }
    // Each place found is looked up again by bundle, file and key in all locales. If "Cancel"
    // stands under a key whose German value is "Abbrechen", both come back; a locale without that
    // file or key adds nothing.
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

// Works in two passes: first the messages that hold the text in any locale, then all forms of
// those messages from every locale. The result is kept under the text as passed.
QList<CatalogueEntryForms> TranslationMapping::entriesHolding(const QString &text)
{
    const auto cached = m_entryCache.constFind(text);
    if (cached != m_entryCache.cend())
        return *cached;
    const QString wanted = normalizeString(text);
    // The messages, by bundle, file and key, that hold the text.
    QList<TranslationLocation> messages;
    for (auto locale = m_allStrings.cbegin(); locale != m_allStrings.cend(); ++locale) {
        for (auto bundle = locale->cbegin(); bundle != locale->cend(); ++bundle) {
            for (auto file = bundle->cbegin(); file != bundle->cend(); ++file) {
                const QChar mark = mnemonicMarkOfCatalogue(file.key());
                for (auto entry = file->cbegin(); entry != file->cend(); ++entry) {
                    if (!labelHoldsForm(entry.value(), mark, wanted))
                        continue;
                    // The locale is left out of the comparison: a message that reads the same in
                    // three locales matches three times but must count once.
                    const bool seen = std::any_of(messages.cbegin(), messages.cend(), [&](const TranslationLocation &m) {
                        return m.bundlePath == bundle.key() && m.file == file.key() && m.key == entry.key();
                    });
                    if (!seen)
                        messages << TranslationLocation{bundle.key(), QString(), file.key(), entry.key()};
                }
            }
        }
    }
    QList<CatalogueEntryForms> entries;
    const QString source = catalogueSourceLocale();
    for (const TranslationLocation &message : qAsConst(messages)) {
        CatalogueEntryForms forms;
        const QChar mark = mnemonicMarkOfCatalogue(message.file);
        for (auto locale = m_allStrings.cbegin(); locale != m_allStrings.cend(); ++locale) {
            const QString value = locale->value(message.bundlePath).value(message.file).value(message.key);
            // The chained value() calls give a null string when the locale lacks the bundle, the
            // file or the key.
            if (value.isNull())
                continue;
            QSet<QString> &into = locale.key() == source ? forms.source : forms.translations[locale.key()];
            for (const QString &form : labelForms(value, mark))
                into.insert(form);
        }
        entries << forms;
    }
    m_entryCache.insert(text, entries);
    return entries;
}

bool TranslationMapping::isSourceText(const QString &form)
{
    // Gathers the forms of all source texts on the first question and answers later ones from the
    // set. It writes to the mapping, so the caller must hold the lock that guards it. `form` is
    // compared as given and has to be normalised already.
    if (!m_sourceForms) {
        m_sourceForms = std::make_unique<QSet<QString>>();
        for (const FileTables &files : m_allStrings.value(catalogueSourceLocale())) {
            for (auto file = files.cbegin(); file != files.cend(); ++file) {
                const QChar mark = mnemonicMarkOfCatalogue(file.key());
                for (const QString &value : *file) {
                    for (const QString &f : labelForms(value, mark))
                        m_sourceForms->insert(f);
                }
            }
        }
    }
    return m_sourceForms->contains(form);
}

QString languageOfLocale(const QString &locale)
{
    // Without any of the three signs the search ends at the end and the whole name is returned;
    // "sr@latin" gives "sr".
    const auto end = std::find_if(locale.cbegin(), locale.cend(), [](QChar c) {
        return c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('@');
    });
    return locale.left(int(end - locale.cbegin()));
}

QSet<QString> counterpartsInEntries(const QString &text, const QList<CatalogueEntryForms> &entries,
                                    const std::function<bool(const QString &form)> &isSourceText)
{
    QSet<QString> counterparts;
    // Decided once for the text and not per entry, so all entries read it the same way.
    const bool source = isSourceText(text);
    for (const CatalogueEntryForms &entry : entries) {
        // The languages whose translations pair with the text.
        QSet<QString> languages;
        if (source) {
            if (!entry.source.contains(text))
                continue;
        } else {
            for (auto t = entry.translations.cbegin(); t != entry.translations.cend(); ++t) {
                if (t->contains(text))
                    languages.insert(languageOfLocale(t.key()));
            }
            // The text is no translation in this entry, so nothing in the entry pairs with it.
            if (languages.isEmpty())
                continue;
        }
        counterparts.unite(entry.source);
        for (auto t = entry.translations.cbegin(); t != entry.translations.cend(); ++t) {
            // Languages are compared without their region: a text found in "pt_BR" also brings in
            // the forms of "pt_PT", but none of "es".
            if (!source && !languages.contains(languageOfLocale(t.key())))
                continue;
            for (const QString &form : *t) {
                // A form equal to this entry's own source text stays, as when a language leaves
                // "OK" untranslated; one that is the source text of some other message is dropped.
                if (entry.source.contains(form) || !isSourceText(form))
                    counterparts.insert(form);
            }
        }
    }
    return counterparts;
}

// ---- free functions ----

QSet<QString> translationsOfStringForBundleAtPath(const QString &text, const QString &bundlePath)
{
    return translationsInBundle(text, bundlePath);
}

QSet<QString> translationsOfStringForAppAtPath(const QString &text, const QString &appPath)
{
    // The text itself is always part of the answer, so the result is never empty, even when no
    // table knows it.
    QSet<QString> result{text};
    if (standardTextsInDesktopCatalogues()) {
        // The desktop's catalogues hold the toolkits' labels, which an
        // application's own tables often hold too, translated its own way:
        // both are asked, and a text that either has as a source text is
        // read as one in both.
        StandardTexts &desktop = standardTexts();
        // Without a Linux application there are no messages to pair. The desktop's answer stands
        // alone for an empty path and is joined with the bundle's for any other.
        if (appPath.isEmpty() || !isApplicationEntryOrProgram(appPath)) {
            result.unite(desktop.translationsOf(text));
            if (!appPath.isEmpty())
                result.unite(translationsInBundle(text, appPath));
            return result;
        }
        CachedMapping &application = cachedMapping(appPath);
        std::lock_guard<std::mutex> lock(application.queryMutex);
        auto cached = application.withStandardTexts.constFind(text);
        // insert() returns the position of the new element, so `cached` points at the answer on
        // either way through.
        if (cached == application.withStandardTexts.cend()) {
            const QList<CatalogueEntryForms> entries =
                desktop.entriesHolding(text) + application.mapping->entriesHolding(text);
            cached = application.withStandardTexts.insert(
                text, counterpartsInEntries(TranslationMapping::normalizeString(text), entries, [&](const QString &form) {
                    return desktop.isSourceText(form) || application.mapping->isSourceText(form);
                }));
        }
        return result.unite(*cached);
    }
    // The first table that knows the text decides: the application's own is not even read when the
    // system bundle has an answer.
    const QSet<QString> system = translationsInBundle(text, systemAccessibilityBundle);
    if (!system.isEmpty())
        return result.unite(system);
    return result.unite(translationsInBundle(text, appPath));
}

QSet<QString> translationsOfStringForProcess(const QString &text, int pid)
{
    // Stays empty when no running application has that pid; with desktop catalogues the standard
    // texts then still answer.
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
        // Tested and set under one lock, so a second call, even from another thread, adds no
        // second observer.
        if (cache.preparing)
            return;
        cache.preparing = true;
    }
    PlatformBackend *backend = platformBackend();
    if (backend->standardTextsInDesktopCatalogues())
        prepareInBackground([] { standardTexts(); });
    // Observing starts before the running applications are listed, so one that launches in between
    // is not missed. If it turns up in both, the cache still reads it once. The mutex is not held
    // here, since the handler locks it when it counts a read.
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

// Stops watching for launches only. Reads already handed over run to their end and are still
// counted, and whatever was read stays in the cache.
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

// Returns true at once when nothing is pending, also when preparing never began, and false when
// time runs out first. The condition is checked again on each wake-up, so one finished read among
// several does not end the wait.
bool waitForPreparedTranslations(int timeoutMs)
{
    MappingCache &cache = mappingCache();
    std::unique_lock<std::mutex> lock(cache.preparingMutex);
    return cache.prepared.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return cache.pending == 0; });
}
