#include "apppreferences.h"

#include "inibytes.h"
#include "inistreamedforms.h"
#include "kvfsavefile.h"
#include "kvfsettingsfile.h"
#include "privatetemporaryfile.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>

namespace {

const char *const organisation = "nordwell";
const char *const messageBoxGroup = "messageBox_dontShowAgain";
const char *const recentProjectsKey = "recentProjects";
const char *const lastOpenedProjectsKey = "lastOpenedProjects";
const char *const trustedSourcesKey = "trustedSources";
const int maximumRecentProjects = 10;

// The keys and values of INI text as QSettings reads them.
bool readIniValues(const QByteArray &text, KVFSettingsFile::Values &values, IniStreamedValues streamed)
{
    values.clear();
    QVector<IniEntry> entries;
    if (readIniBytes(text, entries, streamed) == IniReading::Read) {
        for (IniEntry &entry : entries)
            values.insert(entry.key, std::move(entry.value));
        return true;
    }
    // Forms that only QSettings reads.
    const PrivateTemporaryFile file;
    if (!file.isValid() || file.write(text) != QFileDevice::NoError)
        return false;
    const QSettings settings(file.path(), QSettings::IniFormat);
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return true;
}

// The preferences as QSettings reads them, but without the streamed values
// that it cannot read or write back safely (a crafted "@Variant(" would make
// it reserve what no memory holds, a date in a time zone that this system
// does not know crashes its writer): each is logged and taken as absent.
// The others are kept as their text until they are asked for (see
// decodedValue): a big image is neither decoded nor encoded again by a read
// or a write of another preference.
bool readStoreText(const QByteArray &text, KVFSettingsFile::Values &values)
{
    QStringList dropped;
    const QByteArray safe = iniTextWithoutUnsafeStreamedForms(text, &dropped);
    for (const QString &key : qAsConst(dropped))
        qWarning().noquote() << QStringLiteral("Warning: the preference \"%1\" cannot be read and is taken as absent")
                                    .arg(key);
    return readIniValues(safe, values, IniStreamedValues::AsText);
}

// The value that a stored one stands for, decoded from its text where the
// store kept that.
QVariant decodedValue(const QVariant &stored)
{
    if (stored.userType() != qMetaTypeId<KVFIniValueText>())
        return stored;
    KVFSettingsFile::Values values;
    const QByteArray line = "[General]\nvalue=" + stored.value<KVFIniValueText>().text + '\n';
    return readIniValues(line, values, IniStreamedValues::Decoded) ? values.value(QStringLiteral("value"))
                                                                   : QVariant();
}

// The files of the store in the order that QSettings reads them: the
// user's own (the one written), the organisation's beside it, then the
// program's in each system-wide configuration folder (XDG_CONFIG_DIRS, else
// /etc/xdg) and the organisation's in each. A key is read from the first
// file that holds it. Found once; the files are then read as above, and what
// saves of the user's file that died left beside it is removed.
QStringList findStoreFiles()
{
    KVFSettingsFile::SetReader(readStoreText);
    const QString user = appPreferencesFile();
    KVFSaveFile::RemoveLeftBehind(user);
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    // The user's own folder comes first.
    if (!folders.isEmpty())
        folders.removeFirst();
    QStringList files{user, QFileInfo(user).path() + QStringLiteral(".conf")};
    for (const QString &folder : qAsConst(folders))
        files.append(folder + QLatin1Char('/') + QLatin1String(organisation) + QLatin1Char('/')
                     + QFileInfo(user).fileName());
    for (const QString &folder : qAsConst(folders))
        files.append(folder + QLatin1Char('/') + QLatin1String(organisation) + QStringLiteral(".conf"));
    return files;
}

// What the store holds for the keys read so far: each key is read from the
// store once and then from here, and every write goes to the store and
// here. Readers run on the main thread and on the action thread.
class StoredValues
{
public:
    // The user's file, the one that is written.
    QString file() { return files().constFirst(); }

    // The store's values as they are now; from `first` on, the values that
    // the files after the user's would give.
    KVFSettingsFile::Values all(int first = 0)
    {
        const QStringList paths = files();
        KVFSettingsFile::Values values;
        for (int i = first; i < paths.size(); ++i) {
            KVFSettingsFile::Values read;
            if (const int error = KVFSettingsFile::Read(paths.at(i), read))
                reportUnreadable(paths.at(i), error);
            if (values.isEmpty()) {
                values = std::move(read);
                continue;
            }
            // An earlier file's value stands.
            for (auto it = read.cbegin(); it != read.cend(); ++it) {
                if (!values.contains(it.key()))
                    values.insert(it.key(), it.value());
            }
        }
        return values;
    }

    // The stored value of the key; false when the store holds none.
    bool read(const QString &key, QVariant *value)
    {
        {
            QMutexLocker locker(&mutex);
            const auto it = values.constFind(key);
            if (it != values.constEnd()) {
                *value = it->value;
                return it->stored;
            }
        }
        const Entry read = entryOf(all(), key);
        QMutexLocker locker(&mutex);
        // A write made meanwhile is newer than what was read.
        const Entry &kept = *values.insert(key, values.value(key, read));
        *value = kept.value;
        return kept.stored;
    }

    // Each change reaches the file at once, in one piece. One that cannot
    // be written is logged and told; the run goes on with it all the same.
    bool write(const QString &key, const QVariant &value)
    {
        const bool saved = saveChange(KVFSettingsFile::SetValue(file(), key, value));
        QMutexLocker locker(&mutex);
        values.insert(key, Entry{true, value});
        return saved;
    }

    // Removes the key and every key of the group that it names from the
    // user's file; what the other files hold for them reads again.
    bool remove(const QString &key)
    {
        const bool saved = saveChange(KVFSettingsFile::Remove(file(), key));
        const KVFSettingsFile::Values others = all(1);
        const QString group = key + QLatin1Char('/');
        QMutexLocker locker(&mutex);
        for (auto it = values.begin(); it != values.end();)
            it = it.key().startsWith(group) ? values.erase(it) : std::next(it);
        values.insert(key, entryOf(others, key));
        return saved;
    }

    QString writeError()
    {
        QMutexLocker locker(&mutex);
        return lastWriteError;
    }

    void forget()
    {
        QMutexLocker locker(&mutex);
        values.clear();
        storeFiles.clear();
        unreadableFiles.clear();
    }

private:
    struct Entry
    {
        bool stored;
        QVariant value;
    };

    static Entry entryOf(const KVFSettingsFile::Values &stored, const QString &key)
    {
        const auto found = stored.constFind(key);
        return found != stored.constEnd() ? Entry{true, decodedValue(*found)} : Entry{false, QVariant()};
    }

    QStringList files()
    {
        QMutexLocker locker(&mutex);
        if (storeFiles.isEmpty())
            storeFiles = findStoreFiles();
        return storeFiles;
    }

    // Said once per file: every read of a key that is not kept yet reads
    // the files again.
    void reportUnreadable(const QString &path, int error)
    {
        {
            QMutexLocker locker(&mutex);
            if (unreadableFiles.contains(path))
                return;
            unreadableFiles.insert(path);
        }
        qWarning().noquote() << QStringLiteral("Error: the preferences cannot be read from \"%1\": %2")
                                    .arg(path, KVFSettingsFile::ErrorText(path, error));
    }

    bool saveChange(int error)
    {
        if (error == 0)
            return true;
        // Only Quintaro writes its preferences.
        const QString reason = error == KVFSettingsFile::LockedByAnotherWriter
            ? QStringLiteral("Another Quintaro is saving the preferences")
            : KVFSettingsFile::ErrorText(file(), error);
        qWarning().noquote() << QStringLiteral("Error: the preferences could not be saved to \"%1\": %2")
                                    .arg(file(), reason);
        QMutexLocker locker(&mutex);
        lastWriteError = reason;
        return false;
    }

    QMutex mutex;
    QHash<QString, Entry> values;
    QStringList storeFiles;
    QSet<QString> unreadableFiles;
    QString lastWriteError;
};

StoredValues &storedValues()
{
    static StoredValues values;
    return values;
}

QVariant storedValue(const QString &key, const QVariant &defaultValue = QVariant())
{
    QVariant value;
    return storedValues().read(key, &value) ? value : defaultValue;
}

// Built once on first use; never changed afterwards.
const QHash<QString, QVariant> &appPreferenceDefaults()
{
    static const QHash<QString, QVariant> defaults = {
        {"keystrokeEditorLastPauseDuration", 200},
        {"keystrokeEditorInsertPausedChecked", false},
        {"keystrokeEditorRecordMethod", 0},
        {"reopenLastProjectsAtLaunch", true},
        {"acceptKeystroke", QStringLiteral("Return")},
        {"cancelKeystroke", QStringLiteral("Esc")},
        {"moveUpKeystroke", QStringLiteral("Down")},
        {"moveDownKeystroke", QStringLiteral("Up")},
        {"showDockIcon", 1},
        {"showMenuBarOrSystemTrayIcon", true},
        {"automaticUpdates", true},
        // The appcast feed's https:// address; none unless a distributor or
        // the user sets one.
        {"updateFeedURL", QString()},
        {"platformBackend", QStringLiteral("auto")},
        {"trustedSources", QStringList()},
        {"lastOpenedProjects", QStringList()},
        {"dontShowConflictingHotKeyWarningWhenEditing", false},
        {"dontShowConflictingHotKeyWarningWhenOpening", false},
        {"dontShowGlobalMacroWarning", false},
        {"dontShowProjectBackupWarning", false},
        {"dontShowNullUIElementWarning", false},
        {"dontAskAboutImportingMenus", false},
        {"dontAskAboutImportingButtons", false},
        {"dontAskAboutImportingMacros", false},
        {"automaticallyFindTranslations", true},
        {"defaultMIDIDevice", QString()},
        {"showProToolsHack", false},
        {"firstTimeLaunch", true},
        {"runMacroKeystroke", QStringLiteral("Cmd+Ctrl+M")},
        {"runActionKeystroke", QStringLiteral("Cmd+Ctrl+A")},
    };
    return defaults;
}

bool removeAppPreference(const QString &key)
{
    return storedValues().remove(key);
}

QStringList messageBoxDontShowAgainKeys()
{
    const QString group = QLatin1String(messageBoxGroup) + QLatin1Char('/');
    const KVFSettingsFile::Values values = storedValues().all();
    QStringList keys;
    for (auto it = values.lowerBound(group); it != values.constEnd() && it.key().startsWith(group); ++it) {
        // Keys directly in the group.
        if (it.key().indexOf(QLatin1Char('/'), group.size()) < 0)
            keys.append(it.key());
    }
    return keys;
}

int dockIconModeOfThisRun = -1;

} // namespace

QVariant getAppPreference(const QString &key)
{
    const QVariant defaultValue = appPreferenceDefaults().value(key);
    if (!defaultValue.isValid())
        qWarning().noquote() << "Error: tried to get default value for non-existent app preference:"
                             << QStringLiteral("\"%1\"").arg(key);
    return storedValue(key, defaultValue);
}

bool setAppPreference(const QString &key, const QVariant &value, bool)
{
    const bool saved = storedValues().write(key, value);
    ApplicationPreferencesSignaller::get()->notifyPreferenceChanged(key);
    return saved;
}

QVariant appSettingValue(const QString &key, const QVariant &defaultValue)
{
    const KVFSettingsFile::Values values = storedValues().all();
    const auto found = values.constFind(key);
    return found != values.constEnd() ? decodedValue(*found) : defaultValue;
}

QString appPreferencesFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + QLatin1String(organisation) + QStringLiteral("/quintaro.conf");
}

QString appPreferencesWriteError()
{
    return storedValues().writeError();
}

void reloadAppPreferences()
{
    storedValues().forget();
}

ApplicationPreferencesSignaller *ApplicationPreferencesSignaller::get()
{
    static ApplicationPreferencesSignaller signaller;
    return &signaller;
}

void ApplicationPreferencesSignaller::notifyPreferenceChanged(const QString &key)
{
    emit preferenceChanged(key);
    if (warningDialogPreferenceKeys().contains(key))
        emit warningDialogPreferenceChanged(key);
}

bool isBuiltInProjectPath(const QString &path)
{
    return path.startsWith(QLatin1Char(':'));
}

QStringList getRecentProjects()
{
    return storedValue(QLatin1String(recentProjectsKey)).toStringList();
}

static void writeRecentProjects(const QStringList &paths)
{
    storedValues().write(QLatin1String(recentProjectsKey), paths);
    emit ApplicationPreferencesSignaller::get()->preferenceChanged(QLatin1String(recentProjectsKey));
}

void addRecentProject(const QString &path)
{
    if (isBuiltInProjectPath(path))
        return;
    QStringList paths = getRecentProjects();
    paths.removeAll(path);
    paths.prepend(path);
    while (paths.size() > maximumRecentProjects)
        paths.removeLast();
    writeRecentProjects(paths);
}

void purgeDeletedRecentProjects()
{
    QStringList kept;
    for (const QString &path : getRecentProjects()) {
        if (QFileInfo::exists(path))
            kept.append(path);
    }
    writeRecentProjects(kept);
}

void setSavedWindowGeometry(const QString &windowName, const QByteArray &geometry)
{
    storedValues().write(QStringLiteral("savedWindowGeometry/") + windowName, geometry);
}

QByteArray getSavedWindowGeometry(const QString &windowName)
{
    return storedValue(QStringLiteral("savedWindowGeometry/") + windowName).toByteArray();
}

int getDockIconPreferenceForRunningInstance()
{
    if (dockIconModeOfThisRun < 0) {
        const int stored = getAppPreference(QStringLiteral("showDockIcon")).toInt();
        dockIconModeOfThisRun = stored == 0 ? 1 : stored;
    }
    return dockIconModeOfThisRun;
}

bool sourceIsTrusted(const QString &source)
{
    return getAppPreference(QLatin1String(trustedSourcesKey)).toStringList().contains(source);
}

void addTrustedSource(const QString &source)
{
    QStringList sources = getAppPreference(QLatin1String(trustedSourcesKey)).toStringList();
    sources.append(source);
    setAppPreference(QLatin1String(trustedSourcesKey), sources);
}

void setLastOpenedProjects(const QStringList &paths, const QString &activePath)
{
    QStringList stored;
    for (const QString &path : paths) {
        if (!isBuiltInProjectPath(path))
            stored.append(path);
    }
    if (!activePath.isEmpty() && !isBuiltInProjectPath(activePath)) {
        stored.removeAll(activePath);
        stored.append(activePath);
    }
    setAppPreference(QLatin1String(lastOpenedProjectsKey), stored, true);
}

void clearLastOpenedProjects()
{
    setAppPreference(QLatin1String(lastOpenedProjectsKey), QStringList());
}

QStringList getLastOpenedProjects()
{
    return getAppPreference(QLatin1String(lastOpenedProjectsKey)).toStringList();
}

const QStringList &warningDialogPreferenceKeys()
{
    static const QStringList keys = {
        QStringLiteral("dontShowConflictingHotKeyWarningWhenEditing"),
        QStringLiteral("dontShowConflictingHotKeyWarningWhenOpening"),
        QStringLiteral("dontShowGlobalMacroWarning"),
        QStringLiteral("dontShowProjectBackupWarning"),
        QStringLiteral("dontShowNullUIElementWarning"),
        QStringLiteral("dontAskAboutImportingMenus"),
        QStringLiteral("dontAskAboutImportingButtons"),
        QStringLiteral("dontAskAboutImportingMacros"),
    };
    return keys;
}

bool anyWarningDialogPreferencesSet()
{
    if (!messageBoxDontShowAgainKeys().isEmpty())
        return true;
    for (const QString &key : warningDialogPreferenceKeys()) {
        if (getAppPreference(key).toBool())
            return true;
    }
    return false;
}

bool resetAllWarningDialogPreferences()
{
    bool saved = true;
    for (const QString &key : warningDialogPreferenceKeys()) {
        if (getAppPreference(key).toBool())
            saved = setAppPreference(key, false) && saved;
    }
    const QStringList keys = messageBoxDontShowAgainKeys();
    if (keys.isEmpty())
        return saved;
    for (const QString &key : keys)
        saved = removeAppPreference(key) && saved;
    emit ApplicationPreferencesSignaller::get()->messageBoxDontShowAgainPreferencesChanged();
    return saved;
}

QString messageBoxDontShowAgainKey(const QString &identifier)
{
    return QStringLiteral("%1/%2").arg(QLatin1String(messageBoxGroup), identifier);
}

bool isMessageBoxIdentifier(const QString &identifier)
{
    const QUuid uuid = QUuid::fromString(identifier);
    return !uuid.isNull() && identifier.size() == 38 && identifier.startsWith(QLatin1Char('{'));
}

void setMessageBoxActionDontShowAgain(const QString &identifier, bool dontShowAgain)
{
    if (!isMessageBoxIdentifier(identifier))
        return;
    setAppPreference(messageBoxDontShowAgainKey(identifier), dontShowAgain);
    emit ApplicationPreferencesSignaller::get()->messageBoxDontShowAgainPreferencesChanged();
}

bool getMessageBoxActionDontShowAgain(const QString &identifier)
{
    if (!isMessageBoxIdentifier(identifier))
        return false;
    return storedValue(messageBoxDontShowAgainKey(identifier), false).toBool();
}

void clearMessageBoxActionDontShowAgain(const QString &identifier)
{
    if (!isMessageBoxIdentifier(identifier))
        return;
    removeAppPreference(messageBoxDontShowAgainKey(identifier));
    emit ApplicationPreferencesSignaller::get()->messageBoxDontShowAgainPreferencesChanged();
}
