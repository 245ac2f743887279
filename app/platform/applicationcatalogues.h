#pragma once

// The translations of a Linux application, read without changing the
// process's locale: the localised names of its .desktop entry ("Name[xx]",
// "GenericName[xx]"), and the messages of its gettext catalogues (.mo) and Qt
// catalogues (.qm) under the XDG data folders. Each catalogue gives its
// entries twice over: in the locale "C" the untranslated text under its key,
// and in the catalogue's own locale the translation under the same key, so
// that a text is found in any language and its counterparts come from the
// same key of the other locales.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <string_view>

// One message of a catalogue: its key (context and source text, as unique
// as the catalogue makes them), the source text and the translation.
struct CatalogueMessage
{
    QString key;
    QString source;
    QString translation;
};

// Where a text lies in a catalogue's data, in UTF-8 or in UTF-16 (big
// endian).
struct CatalogueSpan
{
    quint32 offset = 0;
    quint32 length = 0;
    bool utf16 = false;

    QString text(const QByteArray &data) const;
};

// One message as it lies in a catalogue: its key in UTF-8 (valid while the
// visit runs, as it points into the data where it can) and its two texts.
struct CatalogueEntry
{
    std::string_view key;
    CatalogueSpan source;
    CatalogueSpan translation;
};
using CatalogueVisit = std::function<void(const CatalogueEntry &entry)>;

// Visits the messages of a compiled gettext catalogue; false (and none)
// when the data is not one. Every offset and length is checked against the
// data; an entry that does not fit is skipped, a table that does not fit
// rejects the catalogue. The header entry and untranslated entries are left
// out; of a plural, its first form.
bool visitGettextCatalogue(const QByteArray &data, const CatalogueVisit &visit);
// The same for a Qt catalogue.
bool visitQtCatalogue(const QByteArray &data, const CatalogueVisit &visit);

// Reads again, from an open catalogue file of `fileSize` bytes, a text that
// a visit gave at `offset` (its span's offset), knowing only that: in a
// gettext catalogue it ends at the NUL that follows it, in a Qt catalogue
// the field before it gives its length and encoding. False where no text
// can be there (every length is checked against the file); a text that a
// visit ended without a NUL after it is not found again.
bool readCatalogueTextAt(int fd, qint64 fileSize, bool qt, quint32 offset, QString &text);

// The messages of a catalogue, read as the visits above read them.
bool readGettextCatalogue(const QByteArray &data, QList<CatalogueMessage> &messages);
bool readQtCatalogue(const QByteArray &data, QList<CatalogueMessage> &messages);

// How many catalogue files were read whole in this process, and how many of
// them on the main thread.
struct CatalogueReads
{
    int files = 0;
    int filesOnMainThread = 0;
};
CatalogueReads catalogueReads();
// Counts one catalogue file read on the calling thread.
void countCatalogueRead();

// The locale under which a catalogue's untranslated texts are given.
inline QString catalogueSourceLocale()
{
    return QStringLiteral("C");
}
// The mnemonic mark of the labels of a catalogue file, by its kind: "_"
// in gettext's (.mo), "&" in Qt's (.qm), none in a .desktop entry.
QChar mnemonicMarkOfCatalogue(const QString &file);

// Where a catalogue's entries go: locale, file (the same for every locale of
// one catalogue), key, value.
using CatalogueInsert =
    std::function<void(const QString &locale, const QString &file, const QString &key, const QString &value)>;

// The text domains of an application: those its .desktop entry names, its
// executable's name, the entry's name.
QStringList textDomainsOfApplication(const QString &applicationPath);
// Reads the catalogues of an application given by its .desktop file or its
// executable.
void readApplicationCatalogues(const QString &applicationPath, const CatalogueInsert &insert);
// Whether a path names a Linux application (a .desktop file or a program)
// rather than a bundle folder.
bool isApplicationEntryOrProgram(const QString &path);
