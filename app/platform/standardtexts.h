#pragma once

// The desktop's standard interface texts in every language it has: the role
// names that AT-SPI translates (the gettext domain "at-spi2-core"), and the
// standard labels of GTK 3 and 4 (the domains "gtk30" and "gtk40") and of Qt
// ("qtbase"), read from their catalogues. Each catalogue is read once, whole,
// into a compact index and let go: the entries (one per domain and message
// key), where each text of an entry lies in its catalogue, and the hashes of
// every form of every text. A text asked for is looked up by its hash, and
// the texts of the entries found are read again from the files and compared
// in full. A file that is gone or has changed since (a package upgrade
// renames new catalogues over the old ones) has the index built again: the
// files that a look-up reads are checked as it reads them, the others at
// most once in a while, so that a text found only in a new version is
// found too.

#include "translationmapping.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class StandardTexts
{
public:
    // The catalogues under `dataFolders` ("locale/<language>/LC_MESSAGES/",
    // "qt5/translations/", "qt6/translations/") and in `qtFolders`; every
    // catalogue is checked for a change before a look-up at most once in
    // `changeCheckMs`.
    StandardTexts(const QStringList &dataFolders, const QStringList &qtFolders, int changeCheckMs = 1000);
    ~StandardTexts();
    StandardTexts(const StandardTexts &) = delete;
    StandardTexts &operator=(const StandardTexts &) = delete;

    // The XDG data folders and Qt's own translations folder.
    static std::unique_ptr<StandardTexts> readDesktopCatalogues();

    // The entries that hold the text, with every form of their texts, as
    // normalised: blanks for white space, and a label also without its
    // mnemonic mark ("_Abbrechen" also as "Abbrechen"), so that a text is
    // found in either form. The same text asked again is answered from a
    // cache (any thread).
    QList<CatalogueEntryForms> entriesHolding(const QString &text);
    // Whether a normalised form is one of an entry's source text (told by
    // its hash: a form that shares one with a source text counts as one).
    bool isSourceText(const QString &form) const;
    // The counterparts of the text within one language pair
    // (counterpartsInEntries()); empty when no entry holds it. Cached too.
    QSet<QString> translationsOf(const QString &text);

    int catalogueCount() const;

    struct Index;

private:
    QList<CatalogueEntryForms> readEntries(const QString &wanted, bool &changed) const;

    const QStringList m_dataFolders;
    const QStringList m_qtFolders;
    const int m_changeCheckMs;
    mutable std::mutex m_mutex;   // the index, the cache and the time of the last check
    std::unique_ptr<Index> d;
    QElapsedTimer m_changesChecked;
    QHash<QString, QList<CatalogueEntryForms>> m_cache;
    QHash<QString, QSet<QString>> m_translations;
};
