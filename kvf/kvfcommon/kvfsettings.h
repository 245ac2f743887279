#pragma once

#include <QDateTime>
#include <QSettings>
#include <QString>

// The program's INI settings file, found once by Init(), read and written one
// key at a time. A default-constructed object is instead the per-user store
// of the program's company and product.
class KVFSettings : public QSettings
{
public:
    KVFSettings();

    static void Init();
    static bool IsInitialised();
    static QString SettingsFile();

    static QString GetSetting(const QString &group, const QString &key, const QString &defaultValue);
    static int GetSetting(const QString &group, const QString &key, int defaultValue);
    // Each change is written to the file at once, in one piece: false (the
    // file as it was, the reason logged) when it cannot be written.
    static bool SetSetting(const QString &group, const QString &key, const QString &value);
    static bool RemoveSetting(const QString &group, const QString &key);

    static QString GetUserSetting(const QString &name, const QString &defaultValue);
    static int GetUserSetting(const QString &name, int defaultValue);
    static bool SetUserSetting(const QString &name, const QString &value);

    static QString MakeFilePath(const QString &path);
    static QString MakeSaveFilePath(const QString &path);

    static void SetApplicationFolderPath(int argc, char **argv);
    static QString GetApplicationBaseName();

    // Forgets the chosen file and the recorded executable.
    static void Reset();

    static QString theApplicationFolder;
    static QString theApplicationFileName;
    static QDateTime theStartupTime;
    static QString theServerInfo;
};

// Root folder below which every program keeps its data folder.
QString KVFGetDataRoot();

// Environment variables that replace the default data roots.
constexpr const char *kKVFAllUsersDataRootVariable = "KVF_ALLUSERS_DATAROOT";
constexpr const char *kKVFUserDataRootVariable = "KVF_USER_DATAROOT";
