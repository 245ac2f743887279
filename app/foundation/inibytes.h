#pragma once

#include "kvfinitext.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

// The INI text of QSettings (IniFormat, no text codec) written and read in
// memory, byte for byte as QSettings writes a new file and as it reads one.
// The reader takes what QSettings takes, but for a few forms that the store
// never writes; of those it says so, and the caller leaves the work to
// QSettings or, for text that QSettings finds badly formed, refuses it at
// once.

using IniEntry = KVFIniEntry;

// The text that QSettings writes for these keys and values into a new file;
// a later entry replaces an earlier one of the same key. False for a key
// that QSettings would first normalise or refuse ("", "/a", "a/", "a//b").
bool writeIniBytes(const QVector<IniEntry> &entries, QByteArray &text);

// How the reader gives a value that holds a streamed form ("@Variant(...)"
// or "@DateTime(...)", alone or in a list): decoded, or as the text of its
// line (KVFIniValueText), for a caller that decodes it only when it is asked
// for and else writes it back as it stands.
enum class IniStreamedValues { Decoded, AsText };

// How this reader takes INI text.
enum class IniReading {
    // As QSettings reads it.
    Read,
    // As text that QSettings reports as badly formed, whatever else it
    // holds: a line that is no entry, section or comment (such as a "#"
    // line), or a byte-order mark before one.
    BadlyFormed,
    // Not at all: forms that only QSettings reads.
    LeftToQSettings,
};

// The keys and values that QSettings reads from the text, sorted by key,
// when the text is Read: every form of line, comment, key and value that
// QSettings reads (line ends of any system, blanks, a byte-order mark, ";"
// comments, quotes and escapes that carry a line on, keys of any byte, a key
// given twice, of which the last counts as in QSettings), but for keys that
// QSettings would normalise and "@" forms that it decodes in ways not
// followed here. `plainForms`, where given, tells whether a Read text holds
// only the forms that a writer of INI text writes, each of which reads back
// as it stands: lines of printable ASCII, one to an entry, no comment after
// one, the escapes and "@" forms that QSettings writes, each key once (a
// changed byte in a file that holds anything else may have turned into
// something that still reads). The text is walked once, in time linear in
// its size.
IniReading readIniBytes(const QByteArray &text, QVector<IniEntry> &entries,
                        IniStreamedValues streamed = IniStreamedValues::Decoded, bool *plainForms = nullptr);

// The key of every entry that QSettings reads from the text, in the text's
// order (a key written twice comes twice) and as QSettings keeps it (not
// normalised), without reading the values; `visit` ends the walk by
// answering false, and the text then counts as Read. Never LeftToQSettings.
IniReading forEachIniKey(const QByteArray &text, const std::function<bool(const QString &key)> &visit);

// Pieces of INI text shared by the readers of this folder.

// One logical line of INI text as QSettings cuts the text into lines.
struct IniLine
{
    const char *start = nullptr;  // past the blanks and line ends before it
    const char *end = nullptr;    // at its line break, at a ";" that ends it, or at the text's end
    const char *equals = nullptr; // its first "=" outside quotes, or null
};
// The next logical line from `position`, which moves past it; false at the
// text's end. A line goes on past a line break inside quotes or after a "";
// comments are skipped.
bool nextIniLine(const char *&position, const char *end, IniLine &line);
// A value's text as QSettings unescapes it (its bytes UTF-8 after a
// byte-order mark, else Latin-1): true for a list, whose items are then in
// `items`; else the text is in `text`.
// `plain`, where given, goes false for escapes that QSettings never writes.
bool unescapeIniValue(const char *from, const char *to, bool utf8, QString &text, QStringList &items,
                      bool *plain = nullptr);
bool isIniHexDigit(ushort c);
// The value of a hexadecimal (or octal) digit.
int iniDigitValue(char c);
// Drops trailing blanks and tabs, but none of the first `limit` characters.
void chopIniTrailingBlanks(QString &text, int limit);
