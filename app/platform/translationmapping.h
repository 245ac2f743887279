#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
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

// One message of a catalogue that holds a text: the forms of its source
// text and of its translations, by language ("de", "pt_BR").
struct CatalogueEntryForms
{
    QSet<QString> source;
    QHash<QString, QSet<QString>> translations;
};

// The counterparts of a normalised text among the entries that hold it,
// within one language pair: a source text gives its translations in every
// language; a translation gives its source text and the other translations
// of that text in its own language, never those of another language. A
// text that `isSourceText` is read as a source text only, and a
// translation that is another entry's source text counts for neither: the
// Low German "OK" for "Apply" makes no English "OK" an "Apply".
QSet<QString> counterpartsInEntries(const QString &text, const QList<CatalogueEntryForms> &entries,
                                    const std::function<bool(const QString &form)> &isSourceText);

// The language of a catalogue's locale name: "de" of "de_CH.UTF-8@euro".
QString languageOfLocale(const QString &locale);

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
    // A normalised label and, where it has one, the label without its
    // mnemonic mark ("_Abbrechen" also as "Abbrechen"; the mark written
    // twice stands for itself, and one that ends the label stays).
    static QStringList labelForms(const QString &normalized, QChar mark);
    QList<TranslationLocation> findFileAndKeyForString(const QString &text) const;
    QSet<QString> translationsForString(const QString &text);

    // The catalogues of a Linux application: the messages that hold a text
    // in any form, and whether a form is one of a source text. A mark of
    // its catalogue's kind is a mnemonic ("_" in gettext's, "&" in Qt's).
    bool holdsCatalogues() const { return m_catalogues; }
    QList<CatalogueEntryForms> entriesHolding(const QString &text);
    bool isSourceText(const QString &form);

    // localisation -> bundle path -> table file -> key -> value
    const QMap<QString, BundleTables> &allStrings() const { return m_allStrings; }
    const QMap<QString, QSet<QString>> &translationCache() const { return m_translationCache; }
    QString path() const { return m_path; }

private:
    QMap<QString, BundleTables> m_allStrings;
    QMap<QString, QSet<QString>> m_translationCache;
    QString m_path;
    int m_depth = 0;   // nesting of the bundle being added
    bool m_catalogues = false;
    QHash<QString, QList<CatalogueEntryForms>> m_entryCache;
    std::unique_ptr<QSet<QString>> m_sourceForms;   // read when first asked
};
