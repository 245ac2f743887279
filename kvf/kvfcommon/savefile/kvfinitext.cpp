/*
 * Turns a list of keys and variants into INI text by way of a sorted index. KVFIniText() splits
 * each key into section and key, sorts, skips replaced duplicates and writes a header whenever the
 * section changes. appendValue() gets the form of a value from valueText() and then escapes it
 * with appendEscapedString(), so tags such as @Rect( are made before the escaping. A
 * KVFIniValueText bypasses both steps. The append functions add to one growing buffer and must not
 * take it to be empty.
 */
#include "kvfinitext.h"

#include <QDataStream>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

const char hexDigits[] = "0123456789ABCDEF";

bool isPlainKeyCharacter(ushort c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '.';
}

bool isHexDigit(ushort c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A key or section name: "/" as "\", other characters than letters, digits,
// "_", "-" and "." as %XX or %UXXXX.
void appendEscapedKey(const QStringRef &key, QByteArray &out)
{
    for (const QChar c : key) {
        ushort ch = c.unicode();
        // Such a slash comes after the one that ends the section: a/b/c becomes the key b\c in
        // section a.
        if (ch == '/') {
            out += '\\';
        } else if (isPlainKeyCharacter(ch)) {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += hexDigits[ch / 16];
            out += hexDigits[ch % 16];
        } else {
            // The four digits are filled from the right while ch is shifted down: U+20AC gives
            // %U20AC. A character of two UTF-16 units gets two such codes.
            char code[6] = {'%', 'U', 0, 0, 0, 0};
            for (int i = 5; i >= 2; --i, ch >>= 4)
                code[i] = hexDigits[ch % 16];
            out.append(code, 6);
        }
    }
}

// One value: control characters, "\" and the double quote escaped, anything
// from 0x7F up as \x and lower-case hexadecimal (with the hexadecimal digits
// right after such an escape escaped too); in double quotes when it holds
// ";", "," or "=" or begins or ends with a blank.
void appendEscapedString(const QString &text, QByteArray &out)
{
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    // The buffer may already hold the key and earlier list items, so the blank check and the
    // opening quote need the place where this value begins.
    const int start = out.size();
    for (const QChar c : text) {
        const ushort ch = c.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        // For U+00E9 followed by 1, the text is \xe9\x31, because \xe91 would read as one longer
        // number. The flag stays set, so a whole run of digits is escaped.
        if (escapeNextIfDigit && isHexDigit(ch)) {
            out += "\\x";
            out += QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0':
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            if (ch <= 0x1F || ch >= 0x7F) {
                out += "\\x";
                out += QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else {
                out += char(ch);
            }
        }
    }
    // Unquoted, a comma would split the value and outer blanks would be lost on reading. The size
    // check covers empty text, which is written as nothing at all.
    if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.at(out.size() - 1) == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// "@Name(" + the bytes, one character each + ")".
void bytesText(const char *name, const QByteArray &bytes, QString &text)
{
    // 12 covers the longest tag, the 11 characters of @ByteArray(, and the closing parenthesis.
    text.reserve(bytes.size() + 12);
    text = QLatin1String(name);
    text += QLatin1String(bytes.constData(), bytes.size());
    text += QLatin1Char(')');
}

// The variant in a data stream of the version that QSettings writes it with.
QByteArray streamedVariant(const QVariant &value, QDataStream::Version version)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The layout of the streamed bytes depends on this version, so a reader must use the same one.
    stream.setVersion(version);
    stream << value;
    return bytes;
}

// "@Name(a b ...)" with the numbers in decimal.
void numbersText(const char *name, std::initializer_list<int> numbers, QString &text)
{
    text = QLatin1String(name);
    bool first = true;
    for (const int number : numbers) {
        if (!first)
            text += QLatin1Char(' ');
        first = false;
        text += QString::number(number);
    }
    text += QLatin1Char(')');
}

// The text of one value before it is escaped.
void valueText(const QVariant &value, QString &text)
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
        text = QStringLiteral("@Invalid()");
        return;
    case QMetaType::QByteArray:
        bytesText("@ByteArray(", value.toByteArray(), text);
        return;
    case QMetaType::QRect: {
        const QRect rect = value.toRect();
        numbersText("@Rect(", {rect.x(), rect.y(), rect.width(), rect.height()}, text);
        return;
    }
    case QMetaType::QSize: {
        const QSize size = value.toSize();
        numbersText("@Size(", {size.width(), size.height()}, text);
        return;
    }
    case QMetaType::QPoint: {
        const QPoint point = value.toPoint();
        numbersText("@Point(", {point.x(), point.y()}, text);
        return;
    }
    case QMetaType::QDateTime:
        bytesText("@DateTime(", streamedVariant(value, QDataStream::Qt_5_6), text);
        return;
    case QMetaType::QKeySequence:
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Double:
        text = value.toString();
        if (text.contains(QChar(0))) {
            text.prepend(QLatin1String("@String("));
            text += QLatin1Char(')');
        } else if (text.startsWith(QLatin1Char('@'))) {
            // Doubling the sign keeps plain text from being read as a tagged value: @Rect(1) is
            // written as @@Rect(1).
            text.prepend(QLatin1Char('@'));
        }
        return;
    default:
        bytesText("@Variant(", streamedVariant(value, QDataStream::Qt_4_0), text);
        return;
    }
}

void appendValue(const QVariant &value, QByteArray &out)
{
    QString text;
    const int type = value.userType();
    // This text is not escaped, so a line break in it would damage the lines that follow.
    if (type == qMetaTypeId<KVFIniValueText>()) {
        out += value.value<KVFIniValueText>().text;
        return;
    }
    // A list of one variant is a variant of its own.
    if (type == QMetaType::QStringList || (type == QMetaType::QVariantList && value.toList().size() != 1)) {
        const QVariantList items = value.toList();
        // Nothing after the equals sign would read as an empty string, so an empty list gets the
        // invalid form.
        if (items.isEmpty()) {
            out += "@Invalid()";
            return;
        }
        for (int i = 0; i < items.size(); ++i) {
            if (i != 0)
                out += ", ";
            // Each item is escaped and quoted by itself, which keeps the separator outside the
            // quotes: the items a,b and c give "a,b", c.
            valueText(items.at(i), text);
            appendEscapedString(text, out);
        }
        return;
    }
    valueText(value, text);
    appendEscapedString(text, out);
}

// The references point into the key strings of the caller's entries and own nothing, so the
// entries must stay unchanged while these are used.
struct SortedEntry
{
    QStringRef section;
    QStringRef key;
    int index;
};

} // namespace

QByteArray KVFIniText(const QVector<KVFIniEntry> &entries)
{
    std::vector<SortedEntry> sorted;
    sorted.reserve(size_t(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        const QString &key = entries.at(i).key;
        // Only the first slash separates section and key. A key without one gets an empty section,
        // which sorts before the others and is written as [General].
        const int slash = key.indexOf(QLatin1Char('/'));
        if (slash < 0)
            sorted.push_back({QStringRef(), key.midRef(0), i});
        else
            sorted.push_back({key.midRef(0, slash), key.midRef(slash + 1), i});
    }
    // The sort must be stable: equal keys keep the order of the entries, so the last of a run is
    // the latest. Case counts, and Z comes before a.
    std::stable_sort(sorted.begin(), sorted.end(), [](const SortedEntry &a, const SortedEntry &b) {
        const int bySection = a.section.compare(b.section);
        return bySection != 0 ? bySection < 0 : a.key.compare(b.key) < 0;
    });

    QByteArray text;
    text.reserve(entries.size() * 48);
    const SortedEntry *lastWritten = nullptr;
    // The entries b/x=1, a=2 and b/x=3 give [General], a=2, a blank line, [b] and x=3.
    for (size_t i = 0; i < sorted.size(); ++i) {
        const SortedEntry &entry = sorted[i];
        // The last of equal keys holds.
        if (i + 1 < sorted.size() && sorted[i + 1].section == entry.section && sorted[i + 1].key == entry.key)
            continue;
        if (!lastWritten || lastWritten->section != entry.section) {
            if (lastWritten)
                text += '\n';
            if (entry.section.isEmpty()) {
                text += "[General]";
            } else if (entry.section.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) {
                // The keys of the unnamed section are the ones of [General].
                text += "[%General]";
            } else {
                text += '[';
                appendEscapedKey(entry.section, text);
                text += ']';
            }
            text += '\n';
        }
        appendEscapedKey(entry.key, text);
        text += '=';
        appendValue(entries.at(entry.index).value, text);
        text += '\n';
        lastWritten = &entry;
    }
    return text;
}
