#pragma once

#include "kvfinitext.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

// The INI text of QSettings (IniFormat, no text codec) written and read in
// memory, byte for byte as QSettings writes a new file and as it reads one.
// The reader takes the forms that the store's files are made of, with the
// line ends, blanks and byte-order mark that QSettings takes too; on
// anything else it says so, and the caller leaves the work to QSettings or,
// for text that QSettings finds badly formed, refuses it at once.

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
// when the text is Read. Line ends may be line feeds, carriage returns or
// both, and blanks (spaces and tabs) may stand before a line and around a
// key, as QSettings takes them; a byte-order mark before the first entry
// begins its key, as in QSettings. The text is walked once, in time linear
// in its size.
IniReading readIniBytes(const QByteArray &text, QVector<IniEntry> &entries,
                        IniStreamedValues streamed = IniStreamedValues::Decoded);

// The key of every entry that readIniBytes or QSettings reads from the
// text, in the text's order (a key written twice comes twice), without
// reading the values (which may then hold any bytes, also after a
// byte-order mark); `visit` ends the walk by answering false, and the text
// then counts as Read.
IniReading forEachIniKey(const QByteArray &text, const std::function<bool(const QString &key)> &visit);

// Pieces of INI text shared by the readers of this folder.
bool isIniHexDigit(ushort c);
// The value of a hexadecimal (or octal) digit.
int iniDigitValue(char c);
// Drops trailing blanks and tabs, but none of the first `limit` characters.
void chopIniTrailingBlanks(QString &text, int limit);
