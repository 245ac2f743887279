#include "inibytes.h"

#include "inistreamedforms.h"

#include <QColor>
#include <QDataStream>
#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

bool isPlainKeyCharacter(ushort c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '.';
}

// The blanks that QSettings skips before a line, and around a key or a
// section's name.
bool isIniBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

bool writeIniBytes(const QVector<IniEntry> &entries, QByteArray &text)
{
    text.clear();
    for (const IniEntry &entry : entries) {
        const QString &key = entry.key;
        // Keys that QSettings would first normalise or refuse.
        if (key.isEmpty() || key.startsWith(QLatin1Char('/')) || key.endsWith(QLatin1Char('/'))
            || key.contains(QLatin1String("//")))
            return false;
    }
    text = KVFIniText(entries);
    return true;
}

namespace {

// Reading

// A key or section name as stored. Writes the characters to `out` (room for
// to - from of them); returns how many, or -1 for forms left to QSettings.
// A blank inside the name is one of its characters.
int unescapedKey(const char *from, const char *to, QChar *out)
{
    QChar *const start = out;
    while (from < to) {
        const char c = *from;
        if (isPlainKeyCharacter(uchar(c)) || isIniBlank(c)) {
            *out++ = QLatin1Char(c);
            ++from;
        } else if (c == '\\') {
            *out++ = QLatin1Char('/');
            ++from;
        } else if (c == '%') {
            const bool wide = to - from > 1 && from[1] == 'U';
            const int digits = wide ? 4 : 2;
            const char *first = from + (wide ? 2 : 1);
            if (to - first < digits)
                return -1;
            int code = 0;
            for (int i = 0; i < digits; ++i) {
                if (!isIniHexDigit(uchar(first[i])))
                    return -1;
                code = code * 16 + iniDigitValue(first[i]);
            }
            if (code < 0x20)
                return -1;
            *out++ = QChar(ushort(code));
            from = first + digits;
        } else {
            return -1;
        }
    }
    return int(out - start);
}

// The key of a section or an entry: `prefix` (the section's key, empty or
// ending in "/", or what begins the first line) followed by the unescaped
// name. False for forms left to QSettings, among them empty keys and names
// that QSettings would read with empty path components.
bool unescapedKey(const QString &prefix, const char *from, const char *to, QString &key)
{
    key.resize(prefix.size() + int(to - from));
    QChar *data = key.data();
    std::copy(prefix.constBegin(), prefix.constEnd(), data);
    const int written = unescapedKey(from, to, data + prefix.size());
    if (written < 0)
        return false;
    key.truncate(prefix.size() + written);
    const QChar slash(QLatin1Char('/'));
    if (key.isEmpty() || key.startsWith(slash) || key.endsWith(slash))
        return false;
    const QChar *characters = key.constData();
    for (int i = prefix.size() > 0 ? prefix.size() - 1 : 0; i + 1 < key.size(); ++i) {
        if (characters[i] == slash && characters[i + 1] == slash)
            return false;
    }
    return true;
}

// The bytes of "@Name(...)" after `prefix`; false for a character past
// 0xFF, which QSettings would read as something else.
bool formBytes(const QString &text, int prefix, QByteArray &bytes)
{
    const int size = text.size() - prefix - 1;
    bytes.resize(size);
    const QChar *characters = text.constData() + prefix;
    for (int i = 0; i < size; ++i) {
        if (characters[i].unicode() > 0xFF)
            return false;
        bytes[i] = char(characters[i].unicode());
    }
    return true;
}

// The streamed variant of "@Variant(...)" or "@DateTime(...)", if it is
// whole, of one of the `types`, and nothing follows it.
bool streamedForm(const QString &text, int prefix, QDataStream::Version version, std::initializer_list<int> types,
                  QVariant &value)
{
    QByteArray bytes;
    if (!formBytes(text, prefix, bytes))
        return false;
    QDataStream stream(bytes);
    stream.setVersion(version);
    // The type is checked before the value is read, so that no other type's
    // counts (a list's, a map's) are trusted.
    quint32 type = 0;
    stream >> type;
    if (stream.status() != QDataStream::Ok || std::find(types.begin(), types.end(), int(type)) == types.end())
        return false;
    // Nor a value that could not be written back (a date in a time zone
    // that this system does not know).
    if (streamedVariantLength(bytes, version) != bytes.size())
        return false;
    stream.device()->seek(0);
    QVariant read;
    stream >> read;
    if (stream.status() != QDataStream::Ok || !stream.atEnd() || read.userType() != int(type))
        return false;
    value = read;
    return true;
}

// The numbers of "@Name(a b ...)", each written as QString::number writes it.
bool formNumbers(const QString &text, int prefix, int count, int *numbers)
{
    const QVector<QStringRef> parts = text.midRef(prefix, text.size() - prefix - 1).split(QLatin1Char(' '));
    if (parts.size() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).toInt(&ok);
        if (!ok || parts.at(i) != QString::number(numbers[i]))
            return false;
    }
    return true;
}

// The value of an "@Name(...)" form other than a byte array; false for a
// form left to QSettings.
bool decodedForm(const QString &text, QVariant &value)
{
    int n[4];
    if (text.startsWith(QLatin1String("@Variant(")))
        return streamedForm(text, 9, QDataStream::Qt_4_0,
                            {QMetaType::QPointF, QMetaType::QRectF, QMetaType::QSizeF, QMetaType::QColor}, value);
    if (text.startsWith(QLatin1String("@DateTime(")))
        return streamedForm(text, 10, QDataStream::Qt_5_6, {QMetaType::QDateTime}, value);
    if (text.startsWith(QLatin1String("@Rect(")) && formNumbers(text, 6, 4, n)) {
        value = QRect(n[0], n[1], n[2], n[3]);
        return true;
    }
    if (text.startsWith(QLatin1String("@Size(")) && formNumbers(text, 6, 2, n)) {
        value = QSize(n[0], n[1]);
        return true;
    }
    if (text.startsWith(QLatin1String("@Point(")) && formNumbers(text, 7, 2, n)) {
        value = QPoint(n[0], n[1]);
        return true;
    }
    return false;
}

bool isStreamedForm(const QString &text)
{
    return text.startsWith(QLatin1String("@Variant(")) || text.startsWith(QLatin1String("@DateTime("));
}

// A value as QSettings reads it: a text or, with unquoted commas, a list.
bool unescapedValue(const char *from, const char *to, IniStreamedValues streamed, QVariant &value)
{
    const auto asText = [&] {
        value = QVariant::fromValue(KVFIniValueText{QByteArray(from, int(to - from))});
        return true;
    };
    QString current;
    QStringList list;
    bool isList = false;
    bool inQuotes = false;
    bool currentQuoted = false;
    const char *i = from;
    const auto skipBlanks = [&] {
        while (i < to && (*i == ' ' || *i == '\t'))
            ++i;
    };
    skipBlanks();
    int chopLimit = 0;
    while (i < to) {
        const char c = *i;
        if (c == '\\') {
            if (++i >= to)
                return false;
            const char code = *i++;
            char plain = 0;
            switch (code) {
            case 'a': plain = '\a'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'v': plain = '\v'; break;
            case '"':
            case '?':
            case '\'':
            case '\\': plain = code; break;
            default: break;
            }
            if (plain) {
                current += QLatin1Char(plain);
            } else if (code == '0') {
                // QSettings writes a zero as "\0" and never an octal digit
                // after it; longer octal escapes are left to QSettings.
                if (i < to && *i >= '0' && *i <= '7')
                    return false;
                current += QChar(0);
            } else if (code == 'x') {
                // Bounded while reading: a longer run is left to QSettings
                // before it can overflow the character.
                int digits = 0;
                int character = 0;
                while (i < to && isIniHexDigit(uchar(*i))) {
                    if (++digits > 4)
                        return false;
                    character = character * 16 + iniDigitValue(*i++);
                }
                if (digits == 0)
                    return false;
                current += QChar(ushort(character));
            } else {
                return false;
            }
            chopLimit = current.size();
        } else if (c == '"') {
            ++i;
            currentQuoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                chopLimit = current.size();
            }
        } else if (c == ',' && !inQuotes) {
            if (!currentQuoted)
                chopIniTrailingBlanks(current, chopLimit);
            isList = true;
            list.append(current);
            current.clear();
            currentQuoted = false;
            ++i;
            skipBlanks();
            chopLimit = 0;
        } else {
            const char *j = i + 1;
            while (j < to && *j != '\\' && *j != '"' && *j != ',')
                ++j;
            current += QLatin1String(i, int(j - i));
            i = j;
        }
    }
    if (!currentQuoted)
        chopIniTrailingBlanks(current, chopLimit);

    if (isList) {
        list.append(current);
        if (streamed == IniStreamedValues::AsText && std::any_of(list.cbegin(), list.cend(), isStreamedForm))
            return asText();
        for (QString &item : list) {
            if (!item.startsWith(QLatin1Char('@')))
                continue;
            // Any other "@" form makes QSettings read a list of variants.
            if (item.size() < 2 || item.at(1) != QLatin1Char('@'))
                return false;
            item.remove(0, 1);
        }
        value = list;
        return true;
    }
    if (current.startsWith(QLatin1Char('@'))) {
        if (current.startsWith(QLatin1String("@@"))) {
            value = current.mid(1);
            return true;
        }
        if (current.endsWith(QLatin1Char(')'))) {
            if (current.startsWith(QLatin1String("@ByteArray("))) {
                value = current.midRef(11, current.size() - 12).toLatin1();
                return true;
            }
            if (current == QLatin1String("@Invalid()")) {
                value = QVariant();
                return true;
            }
            if (streamed == IniStreamedValues::AsText && isStreamedForm(current))
                return asText();
            return decodedForm(current, value);
        }
    }
    value = current;
    return true;
}

const char byteOrderMark[] = "\xEF\xBB\xBF";
constexpr int byteOrderMarkSize = int(sizeof(byteOrderMark)) - 1;

// Text after a byte-order mark. QSettings finds the sections after the mark,
// but reads the mark's bytes as the start of the first line: a first line
// without an entry (a section line, a comment, a blank line, the end) is
// badly formed; an entry's key begins with the mark's bytes.
IniReading readingAfterByteOrderMark(const char *from, const char *end)
{
    while (from < end && isIniBlank(*from))
        ++from;
    if (from == end || *from == '\n' || *from == '\r' || *from == ';' || *from == '[')
        return IniReading::BadlyFormed;
    return IniReading::Read;
}

// Where the line that begins at `from` ends: at its line feed or carriage
// return, or at the end of the text. Nothing after it is looked at, so that
// a text of many lines is walked once.
const char *iniLineEnd(const char *from, const char *end)
{
    while (from < end && *from != '\n' && *from != '\r')
        ++from;
    return from;
}

// Walks the lines of INI text as QSettings reads them: `section` is called
// at each section line, `entry` with each entry's key (the section's key and
// the unescaped name) and the bytes of its value. A line ends at a line feed
// or a carriage return; blanks before it are skipped, lines of blanks are
// empty. Read when the walk went through, or a call answered false.
template <typename Section, typename Entry>
IniReading walkIniLines(const QByteArray &text, Section &&section, Entry &&entry)
{
    const char *const begin = text.constData();
    const char *const end = begin + text.size();
    QString sectionKey;
    QString key;
    // With a byte-order mark (which switches QSettings to UTF-8), the first
    // line begins with the mark's bytes, each a character of its key.
    QString firstKey;
    if (text.startsWith(byteOrderMark)) {
        const IniReading reading = readingAfterByteOrderMark(begin + byteOrderMarkSize, end);
        if (reading != IniReading::Read)
            return reading;
        firstKey = QString::fromLatin1(byteOrderMark);
    }
    for (const char *line = begin; line < end;) {
        const char *const lineEnd = iniLineEnd(line, end);
        const char *const next = lineEnd < end ? lineEnd + 1 : end;
        const bool afterMark = line == begin && !firstKey.isEmpty();
        const char *start = line;
        if (afterMark) {
            start += byteOrderMarkSize;
        } else {
            while (start < lineEnd && isIniBlank(*start))
                ++start;
            // A comment runs to the line's end.
            if (start == lineEnd || *start == ';') {
                line = next;
                continue;
            }
        }
        // A key holds only printable ASCII and blanks; a value anything but
        // what ends or continues a line early in QSettings' reading (";"
        // outside quotes, a final "\", an open quote).
        bool inQuotes = false;
        const char *equals = nullptr;
        for (const char *c = start; c < lineEnd; ++c) {
            const uchar ch = uchar(*c);
            if (!equals && !isIniBlank(char(ch)) && (ch < 0x20 || ch >= 0x7F))
                return IniReading::LeftToQSettings;
            if (ch == ';' && !inQuotes)
                return IniReading::LeftToQSettings;
            if (ch == '\\') {
                if (++c >= lineEnd)
                    return IniReading::LeftToQSettings;
                if (uchar(*c) < 0x20 || uchar(*c) >= 0x7F)
                    return IniReading::LeftToQSettings;
            } else if (ch == '"') {
                inQuotes = !inQuotes;
            } else if (ch == '=' && !inQuotes && !equals) {
                equals = c;
            }
        }
        if (inQuotes)
            return IniReading::LeftToQSettings;

        if (*start == '[') {
            // What follows the first "]" is not read.
            const char *close = static_cast<const char *>(std::memchr(start, ']', size_t(lineEnd - start)));
            if (!close)
                return IniReading::LeftToQSettings;
            const char *nameFrom = start + 1;
            const char *nameTo = close;
            while (nameFrom < nameTo && isIniBlank(*nameFrom))
                ++nameFrom;
            while (nameTo > nameFrom && isIniBlank(nameTo[-1]))
                --nameTo;
            const QByteArray name = QByteArray::fromRawData(nameFrom, int(nameTo - nameFrom));
            if (name.compare("general", Qt::CaseInsensitive) == 0) {
                sectionKey.clear();
            } else {
                if (name.contains('\\') || name.compare("%general", Qt::CaseInsensitive) == 0)
                    return IniReading::LeftToQSettings;
                if (!unescapedKey(QString(), name.constData(), name.constData() + name.size(), sectionKey))
                    return IniReading::LeftToQSettings;
                sectionKey += QLatin1Char('/');
            }
            section();
            line = next;
            continue;
        }

        // Neither entry nor section nor comment: QSettings reads the rest,
        // but reports the text as badly formed.
        if (!equals)
            return IniReading::BadlyFormed;
        const char *keyEnd = equals;
        while (keyEnd > start && isIniBlank(keyEnd[-1]))
            --keyEnd;
        if (!unescapedKey(afterMark ? firstKey : sectionKey, start, keyEnd, key))
            return IniReading::LeftToQSettings;
        if (!entry(key, equals + 1, lineEnd))
            return IniReading::Read;
        line = next;
    }
    return IniReading::Read;
}

} // namespace

IniReading readIniBytes(const QByteArray &text, QVector<IniEntry> &entries, IniStreamedValues streamed)
{
    entries.clear();
    // Where the keys of each section begin: QSettings writes the keys of a
    // section in order, so the sorted keys are these runs merged.
    std::vector<int> runStarts{0};
    bool valueLeftToQSettings = false;
    // Values of printable ASCII: QSettings reads other bytes as Latin-1, or
    // as UTF-8 after a byte-order mark, and the store never writes them
    // (a file that holds them has been changed outside the program).
    const auto isPrintable = [](char c) { return (uchar(c) >= 0x20 && uchar(c) < 0x7F) || c == '\t'; };
    const IniReading reading = walkIniLines(
        text, [&] { runStarts.push_back(entries.size()); },
        [&](QString &key, const char *valueFrom, const char *valueTo) {
            IniEntry entry;
            entry.key = std::move(key);
            if (!std::all_of(valueFrom, valueTo, isPrintable)
                || !unescapedValue(valueFrom, valueTo, streamed, entry.value)) {
                valueLeftToQSettings = true;
                return false;
            }
            entries.append(std::move(entry));
            return true;
        });
    if (reading != IniReading::Read || valueLeftToQSettings) {
        entries.clear();
        return valueLeftToQSettings ? IniReading::LeftToQSettings : reading;
    }
    const int count = entries.size();
    runStarts.push_back(count);
    runStarts.erase(std::unique(runStarts.begin(), runStarts.end()), runStarts.end());
    std::vector<int> order(size_t(count), 0);
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = i;
    const auto less = [&](int a, int b) { return entries.at(a).key < entries.at(b).key; };
    bool runsSorted = true;
    for (size_t run = 0; runsSorted && run + 1 < runStarts.size(); ++run) {
        for (int i = runStarts[run] + 1; i < runStarts[run + 1]; ++i) {
            if (!less(i - 1, i)) {
                runsSorted = false;
                break;
            }
        }
    }
    if (!runsSorted) {
        std::sort(order.begin(), order.end(), less);
    } else {
        for (size_t width = 1; width + 1 < runStarts.size(); width *= 2) {
            for (size_t run = 0; run + width + 1 < runStarts.size(); run += 2 * width) {
                const size_t last = std::min(run + 2 * width, runStarts.size() - 1);
                std::inplace_merge(order.begin() + runStarts[run], order.begin() + runStarts[run + width],
                                   order.begin() + runStarts[last], less);
            }
        }
    }
    for (int i = 1; i < count; ++i) {
        if (entries.at(order[size_t(i - 1)]).key == entries.at(order[size_t(i)]).key) {
            entries.clear();
            return IniReading::LeftToQSettings;
        }
    }
    QVector<IniEntry> sorted;
    sorted.reserve(count);
    for (const int index : order)
        sorted.append(std::move(entries[index]));
    entries = std::move(sorted);
    return IniReading::Read;
}

IniReading forEachIniKey(const QByteArray &text, const std::function<bool(const QString &key)> &visit)
{
    return walkIniLines(
        text, [] {}, [&visit](const QString &key, const char *, const char *) { return visit(key); });
}

bool isIniHexDigit(ushort c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int iniDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

void chopIniTrailingBlanks(QString &text, int limit)
{
    int n = text.size();
    while (n > limit && (text.at(n - 1) == QLatin1Char(' ') || text.at(n - 1) == QLatin1Char('\t')))
        --n;
    text.truncate(n);
}
