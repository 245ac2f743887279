#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// The application's persistent preferences, kept in QSettings("nordwell",
// "quintaro") and read from its files as QSettings reads them: the user's
// own first, then the system-wide ones that an administrator sets for every
// user; a file that cannot be read (no regular file, such as a pipe or a
// device, or one refused to the user) is said once in the log and gone
// without. A key is read from the store once and then from memory; every write
// reaches the user's file at once, in one piece, so a write that fails (a
// full disk) leaves the file as it was. Readers may run on any thread;
// writers run on the main thread.

// The stored value, else the key's built-in default, else an invalid value
// (with a warning for a key that has no default).
QVariant getAppPreference(const QString &key);
// True when the file holds the value. A write that failed is logged as an
// error and its reason kept for appPreferencesWriteError; the run goes on
// with the value. Every write is flushed, whatever `flush` says.
bool setAppPreference(const QString &key, const QVariant &value, bool flush = false);
// A value of the store that is no preference (a program's setting), as its
// files hold it now; what cannot be read or written back safely is absent.
QVariant appSettingValue(const QString &key, const QVariant &defaultValue = QVariant());
// The user's own file of the preferences, the one that is written, as
// QSettings names it; found without reading any file (QSettings reads them
// all, and would wait on one that is a pipe).
QString appPreferencesFile();
// The reason why the last write of the preferences failed.
QString appPreferencesWriteError();
// Forgets what was read, so that the next reads go to the store again: for
// code that changed the store behind these functions.
void reloadAppPreferences();

// Process-wide notifier of preference changes.
class ApplicationPreferencesSignaller : public QObject
{
    Q_OBJECT
public:
    static ApplicationPreferencesSignaller *get();

    // Emits the signals a write of `key` would emit, without writing.
    void notifyPreferenceChanged(const QString &key);

signals:
    void preferenceChanged(QString prefName);
    void warningDialogPreferenceChanged(QString prefName);
    void messageBoxDontShowAgainPreferencesChanged();

private:
    ApplicationPreferencesSignaller() = default;
};

// True for the paths of the built-in projects (Qt resources).
bool isBuiltInProjectPath(const QString &path);

QStringList getRecentProjects();
void addRecentProject(const QString &path);
void purgeDeletedRecentProjects();

void setSavedWindowGeometry(const QString &windowName, const QByteArray &geometry);
QByteArray getSavedWindowGeometry(const QString &windowName);

// The Dock icon mode of this run, fixed by its first read (a stored 0 reads as 1).
int getDockIconPreferenceForRunningInstance();

bool sourceIsTrusted(const QString &source);
void addTrustedSource(const QString &source);

void setLastOpenedProjects(const QStringList &paths, const QString &activePath);
void clearLastOpenedProjects();
QStringList getLastOpenedProjects();

const QStringList &warningDialogPreferenceKeys();
bool anyWarningDialogPreferencesSet();
// False when a change could not be saved.
bool resetAllWarningDialogPreferences();

// Whether a message box identifier may name a remembered choice: only the
// braced form of a UUID, so that no stored text reaches another key.
bool isMessageBoxIdentifier(const QString &identifier);
QString messageBoxDontShowAgainKey(const QString &identifier);
// The three ignore any other identifier (get answers false).
void setMessageBoxActionDontShowAgain(const QString &identifier, bool dontShowAgain);
bool getMessageBoxActionDontShowAgain(const QString &identifier);
void clearMessageBoxActionDontShowAgain(const QString &identifier);
