#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

// One place where a text occurs in a bundle's localisation tables.
struct TranslationLocation
{
    QString bundlePath;
    QString locale;
    QString file;
    QString key;

    static TranslationLocation translationLocationWithBundlePath(const QString &bundlePath,
                                                                 const QString &locale,
                                                                 const QString &file,
                                                                 const QString &key);
};

// The localisation tables of one bundle and the bundles nested in it, and the
// translations found so far.
class TranslationMapping
{
public:
    using KeyTable = QMap<QString, QString>;
    using FileTables = QMap<QString, KeyTable>;
    using BundleTables = QMap<QString, FileTables>;

    static std::unique_ptr<TranslationMapping> translationMappingForBundleAtPath(const QString &path);

    void findAndInsertTranslationsForBundleAtPath(const QString &bundlePath);
    void findAndInsertTranslationsForBundlesInDirectory(const QString &directory,
                                                        const QStringList &extensions);
    static QString normalizeString(const QString &text);
    QList<TranslationLocation> findFileAndKeyForString(const QString &text) const;
    QSet<QString> translationsForString(const QString &text);

    // localisation -> bundle path -> table file -> key -> value
    const QMap<QString, BundleTables> &allStrings() const { return m_allStrings; }
    const QMap<QString, QSet<QString>> &translationCache() const { return m_translationCache; }
    QString path() const { return m_path; }

private:
    QMap<QString, BundleTables> m_allStrings;
    QMap<QString, QSet<QString>> m_translationCache;
    QString m_path;
    int m_depth = 0;   // nesting of the bundle being added
};
