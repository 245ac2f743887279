#include "inibytes.h"

#include "inistreamedforms.h"

#include <QColor>
#include <QDataStream>
#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QTextCodec>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Keys that QSettings keeps as they are (no empty component); it would
// first normalise or refuse others.
bool isNormalIniKey(const QString &key)
{
    const QChar slash(QLatin1Char('/'));
    return !key.isEmpty() && !key.startsWith(slash) && !key.endsWith(slash) && !key.contains(QLatin1String("//"));
}

} // namespace

bool writeIniBytes(const QVector<IniEntry> &entries, QByteArray &text)
{
    text.clear();
    if (!std::all_of(entries.cbegin(), entries.cend(), [](const IniEntry &entry) { return isNormalIniKey(entry.key); }))
        return false;
    text = KVFIniText(entries);
    return true;
}

// Reading, as QSettings reads INI text: the text falls into logical lines;
// a line that begins with "[" names a section, any other is an entry whose
// key ends at its first "=" outside quotes.

namespace {

enum IniByteClass : uchar { LineSpace = 1, Special = 2 };

// The bytes that QSettings skips before a line, and those that end,
// continue or split one.
constexpr std::array<uchar, 256> iniByteClasses = [] {
    std::array<uchar, 256> classes{};
    classes[uchar(' ')] = LineSpace;
    classes[uchar('\t')] = LineSpace;
    classes[uchar('\n')] = LineSpace | Special;
    classes[uchar('\r')] = LineSpace | Special;
    for (const char c : {'"', ';', '=', '\\'})
        classes[uchar(c)] = Special;
    return classes;
}();

bool isLineSpace(char c)
{
    return iniByteClasses[uchar(c)] & LineSpace;
}

// The blanks of QByteArray's trimming and number reading.
bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The blanks that QSettings skips around a key and a value.
bool isIniBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The character of a "%" escape in a key, read from its two (or, after
// "%U", four) bytes as QSettings reads them, as a number by
// QByteArray::toInt(16) cut to 16 bits: blanks around it, a sign or "0x"
// before its digits, a zero byte ending it.
bool iniEscapeCode(const char *from, const char *to, ushort &code)
{
    const char *const end = std::find(from, to, '\0');
    const char *c = from;
    while (c < end && isAsciiSpace(*c))
        ++c;
    const bool negative = c < end && *c == '-';
    if (c < end && (*c == '+' || *c == '-'))
        ++c;
    if (end - c > 2 && c[0] == '0' && (c[1] == 'x' || c[1] == 'X') && isIniHexDigit(uchar(c[2])))
        c += 2;
    const char *const digits = c;
    uint value = 0;
    while (c < end && isIniHexDigit(uchar(*c)))
        value = value * 16 + uint(iniDigitValue(*c++));
    if (c == digits)
        return false;
    while (c < end && isAsciiSpace(*c))
        ++c;
    code = ushort(negative ? 0u - value : value);
    return c == end;
}

// Appends a key or section name as QSettings reads it: "\" is "/", a "%"
// escape the character it gives, any other byte its Latin-1 character.
void appendIniKey(const char *from, const char *to, QString &key)
{
    const int start = key.size();
    key.resize(start + int(to - from));
    QChar *const data = key.data();
    QChar *out = data + start;
    while (from < to) {
        const char c = *from;
        if (c == '\\') {
            *out++ = QLatin1Char('/');
            ++from;
            continue;
        }
        if (c == '%' && to - from > 1) {
            const bool wide = from[1] == 'U';
            const char *const first = from + (wide ? 2 : 1);
            const int digits = wide ? 4 : 2;
            ushort code = 0;
            if (to - first >= digits && iniEscapeCode(first, first + digits, code)) {
                *out++ = QChar(code);
                from = first + digits;
                continue;
            }
        }
        *out++ = QLatin1Char(c);
        ++from;
    }
    key.truncate(int(out - data));
}

// Bytes of a value: Latin-1, or UTF-8 after a byte-order mark, decoded as
// QSettings decodes them (by its text codec, a piece at a time).
void appendValueBytes(const char *from, const char *to, bool utf8, QString &text)
{
    if (utf8 && std::any_of(from, to, [](char c) { return uchar(c) >= 0x80; })) {
        static QTextCodec *const codec = QTextCodec::codecForName("UTF-8");
        text += codec->toUnicode(from, int(to - from));
        return;
    }
    text.append(QLatin1String(from, int(to - from)));
}

} // namespace

bool nextIniLine(const char *&position, const char *end, IniLine &line)
{
    const char *start = position;
    while (start < end && isLineSpace(*start))
        ++start;
    const char *equals = nullptr;
    bool inQuotes = false;
    const char *i = start;
    while (i < end) {
        while (i < end && !(iniByteClasses[uchar(*i)] & Special))
            ++i;
        if (i == end)
            break;
        const char c = *i++;
        if (c == '=') {
            if (!inQuotes && !equals)
                equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            // The next byte belongs to the line, a line break too (with
            // the other half of its pair).
            if (i < end) {
                const char escaped = *i++;
                if (i < end && ((escaped == '\n' && *i == '\r') || (escaped == '\r' && *i == '\n')))
                    ++i;
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (i == start + 1) {
            // A ";" that begins a line makes it a comment...
            while (i < end && *i != '\n' && *i != '\r')
                ++i;
            while (i < end && isLineSpace(*i))
                ++i;
            start = i;
        } else if (!inQuotes) {
            // ...and one outside quotes the rest of its line.
            --i;
            break;
        }
    }
    position = i;
    line = {start, i, equals};
    return i > start;
}

bool unescapeIniValue(const char *from, const char *to, bool utf8, QString &text, QStringList &items, bool *plain)
{
    const auto notPlain = [plain] {
        if (plain)
            *plain = false;
    };
    static const char plainEscapes[] = "a\ab\bf\fn\nr\rt\tv\v\"\"??''\\\\";
    text.clear();
    items.clear();
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    // A value cut short by an escape keeps its trailing blanks.
    bool cutShort = false;
    const char *i = from;
    const auto skipBlanks = [&] {
        while (i < to && isIniBlank(*i))
            ++i;
    };
    skipBlanks();
    int chopLimit = 0;
    while (i < to && !cutShort) {
        const char c = *i;
        if (c == '\\') {
            if (++i == to) {
                notPlain();
                cutShort = true;
                break;
            }
            const char code = *i++;
            const char *plain = nullptr;
            for (const char *p = plainEscapes; *p; p += 2) {
                if (*p == code) {
                    plain = p + 1;
                    break;
                }
            }
            if (plain) {
                text += QLatin1Char(*plain);
            } else if ((code == 'x' && i < to && isIniHexDigit(uchar(*i))) || (code >= '0' && code <= '7')) {
                // Digits as long as they come; the character keeps the low
                // 16 bits. The writer writes "\0" alone and "\x" with four
                // digits at most.
                const bool hex = code == 'x';
                const char *const digits = i;
                uint character = hex ? 0 : uint(code - '0');
                while (i < to && (hex ? isIniHexDigit(uchar(*i)) : (*i >= '0' && *i <= '7')))
                    character = character * (hex ? 16 : 8) + uint(iniDigitValue(*i++));
                if (hex ? i - digits > 4 : code != '0' || i != digits)
                    notPlain();
                text += QChar(ushort(character));
                cutShort = i == to;
            } else {
                // Dropped, or a line carried on.
                notPlain();
                if (code == 'x') {
                    cutShort = i == to;
                } else if (code == '\n' || code == '\r') {
                    if (i < to && (*i == '\n' || *i == '\r') && *i != code)
                        ++i;
                }
            }
            // Any other escaped byte is dropped.
            chopLimit = text.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                chopLimit = text.size();
            }
        } else if (c == ',' && !inQuotes) {
            if (!quoted)
                chopIniTrailingBlanks(text, chopLimit);
            isList = true;
            items.append(text);
            text.clear();
            quoted = false;
            ++i;
            skipBlanks();
            chopLimit = 0;
        } else {
            const char *j = i + 1;
            while (j < to && *j != '\\' && *j != '"' && *j != ',')
                ++j;
            appendValueBytes(i, j, utf8, text);
            i = j;
        }
    }
    if (!cutShort && !quoted)
        chopIniTrailingBlanks(text, chopLimit);
    if (isList)
        items.append(text);
    return isList;
}

namespace {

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

// The value of an "@Name(...)" form of a type; false for a form left to
// QSettings.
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

// A value's unescaped text as QSettings reads it: text, or the value of an
// "@" form; false for forms left to QSettings. `plain` goes false for an
// "@" form that QSettings never writes.
bool textValue(const QString &text, QVariant &value, bool &plain)
{
    if (text.startsWith(QLatin1Char('@'))) {
        if (text.endsWith(QLatin1Char(')'))) {
            if (text.startsWith(QLatin1String("@ByteArray("))) {
                value = text.midRef(11, text.size() - 12).toLatin1();
                return true;
            }
            if (text.startsWith(QLatin1String("@String("))) {
                plain = false;
                value = text.mid(8, text.size() - 9);
                return true;
            }
            if (text == QLatin1String("@Invalid()")) {
                value = QVariant();
                return true;
            }
            for (const char *form : {"@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point("}) {
                if (text.startsWith(QLatin1String(form)))
                    return decodedForm(text, value);
            }
            plain = false;
        }
        if (text.startsWith(QLatin1String("@@"))) {
            value = text.mid(1);
            return true;
        }
    }
    value = text;
    return true;
}

// The bytes that a writer of INI text puts into a line: printable ASCII.
bool isPrintableIniByte(char c)
{
    return (uchar(c) >= 0x20 && uchar(c) < 0x7F) || c == '\t';
}

// A value as QSettings reads it: a text or, with unquoted commas, a list;
// false for forms left to QSettings. `plain` goes false for forms that
// QSettings never writes.
bool readIniValue(const char *from, const char *to, bool utf8, IniStreamedValues streamed, QVariant &value,
                  bool &plain)
{
    QString text;
    QStringList items;
    const bool isList = unescapeIniValue(from, to, utf8, text, items, &plain);
    if (streamed == IniStreamedValues::AsText
        && (isList ? std::any_of(items.cbegin(), items.cend(), isStreamedForm) : isStreamedForm(text))) {
        // Kept as the line's text, which a writer puts on one line of a
        // text without a byte-order mark: only where it reads the same there.
        if (!std::all_of(from, to, isPrintableIniByte))
            return false;
        value = QVariant::fromValue(KVFIniValueText{QByteArray(from, int(to - from))});
        return true;
    }
    if (!isList)
        return textValue(text, value, plain);
    // An item that begins with one "@" makes every item a value of its own;
    // otherwise the list holds texts, an "@" doubled at the start read as one.
    const auto ownValue = [](const QString &item) {
        return item.startsWith(QLatin1Char('@')) && (item.size() < 2 || item.at(1) != QLatin1Char('@'));
    };
    if (std::none_of(items.cbegin(), items.cend(), ownValue)) {
        for (QString &item : items) {
            if (item.startsWith(QLatin1Char('@')))
                item.remove(0, 1);
        }
        value = items;
        return true;
    }
    plain = false;
    QVariantList values;
    values.reserve(items.size());
    for (const QString &item : qAsConst(items)) {
        QVariant itemValue;
        if (!textValue(item, itemValue, plain))
            return false;
        values.append(itemValue);
    }
    value = values;
    return true;
}

const char byteOrderMark[] = "\xEF\xBB\xBF";
constexpr int byteOrderMarkSize = int(sizeof(byteOrderMark)) - 1;

// Text after a byte-order mark. QSettings finds the sections after the mark,
// but reads the mark's bytes as the start of the first line: a first line
// without an entry (a section line, a comment, a blank line, the end) is
// badly formed; an entry's key begins with the mark's bytes.
bool isReadAfterByteOrderMark(const char *from, const char *end)
{
    while (from < end && isIniBlank(*from))
        ++from;
    return from != end && *from != '\n' && *from != '\r' && *from != ';' && *from != '[';
}

// Walks the lines of INI text as QSettings reads them: `section` is called
// with the key of each section line ("" or ending in "/"), the bytes of its
// name and its line, `entry` with each entry's key (the section's key and
// the unescaped name, as QSettings keeps it), the bytes of its name and its
// line (whose value follows the "="). Read when the walk went through, or a
// call answered false; BadlyFormed at the first line that makes QSettings report
// the text as badly formed (a line that is no entry, section or comment, a
// section line without its "]"). The text is walked once, in time linear in
// its size.
template <typename Section, typename Entry>
IniReading walkIniLines(const QByteArray &text, Section &&section, Entry &&entry)
{
    const char *const begin = text.constData();
    const char *const end = begin + text.size();
    const bool mark = text.startsWith(byteOrderMark);
    if (mark && !isReadAfterByteOrderMark(begin + byteOrderMarkSize, end))
        return IniReading::BadlyFormed;
    QString sectionKey;
    QString key;
    const char *position = begin + (mark ? byteOrderMarkSize : 0);
    IniLine line;
    for (bool first = true; nextIniLine(position, end, line); first = false) {
        // After a byte-order mark, the first line (an entry) begins with
        // the mark's bytes and the blanks after it.
        const char *const start = first && mark ? begin : line.start;
        if (*start == '[') {
            // What follows the first "]" is not read.
            const char *const close = static_cast<const char *>(std::memchr(start, ']', size_t(line.end - start)));
            if (!close)
                return IniReading::BadlyFormed;
            const char *nameFrom = start + 1;
            const char *nameTo = close;
            while (nameFrom < nameTo && isAsciiSpace(*nameFrom))
                ++nameFrom;
            while (nameTo > nameFrom && isAsciiSpace(nameTo[-1]))
                --nameTo;
            const QByteArray name = QByteArray::fromRawData(nameFrom, int(nameTo - nameFrom));
            sectionKey.clear();
            if (name.compare("general", Qt::CaseInsensitive) != 0) {
                if (name.compare("%general", Qt::CaseInsensitive) == 0)
                    sectionKey = QString::fromLatin1(name.mid(1));
                else
                    appendIniKey(nameFrom, nameTo, sectionKey);
                sectionKey += QLatin1Char('/');
            }
            section(sectionKey, nameFrom, nameTo, line);
            continue;
        }
        if (!line.equals)
            return IniReading::BadlyFormed;
        const char *keyEnd = line.equals;
        while (keyEnd > start && isIniBlank(keyEnd[-1]))
            --keyEnd;
        key = sectionKey;
        appendIniKey(start, keyEnd, key);
        if (!entry(key, start, keyEnd, line))
            return IniReading::Read;
    }
    return IniReading::Read;
}

} // namespace

namespace {

// A key or section name of the forms that a writer of INI text writes:
// letters, digits, "_", "-", ".", "\\" and blanks, other characters as "%"
// and two hexadecimal digits or "%U" and four.
bool isPlainIniName(const char *from, const char *to)
{
    while (from < to) {
        const char c = *from;
        if (c == '%') {
            const bool wide = to - from > 1 && from[1] == 'U';
            const char *const first = from + (wide ? 2 : 1);
            const int digits = wide ? 4 : 2;
            if (to - first < digits || !std::all_of(first, first + digits, [](char d) { return isIniHexDigit(uchar(d)); }))
                return false;
            ushort code = 0;
            if (!iniEscapeCode(first, first + digits, code) || code < 0x20)
                return false;
            from = first + digits;
            continue;
        }
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
              || c == '.' || c == '\\' || isIniBlank(c)))
            return false;
        ++from;
    }
    return true;
}

// A logical line that is one line of the text, without a comment after it.
bool isOneIniLine(const IniLine &line, const char *textEnd)
{
    const auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
    return (line.end == textEnd || isBreak(*line.end)) && std::none_of(line.start, line.end, isBreak);
}

} // namespace

IniReading readIniBytes(const QByteArray &text, QVector<IniEntry> &entries, IniStreamedValues streamed,
                        bool *plainForms)
{
    entries.clear();
    bool plain = true;
    const bool utf8 = text.startsWith(byteOrderMark);
    const char *const textEnd = text.constData() + text.size();
    // Where the keys of each section line begin (QSettings writes the keys
    // of a section in order, so the sorted keys are these runs merged), and
    // the section of each entry.
    std::vector<int> runStarts{0};
    QStringList sectionKeys{QString()};
    std::vector<int> sectionOfEntry;
    bool leftToQSettings = false;
    const IniReading reading = walkIniLines(
        text,
        [&](const QString &sectionKey, const char *nameFrom, const char *nameTo, const IniLine &line) {
            runStarts.push_back(entries.size());
            sectionKeys.append(sectionKey);
            const QByteArray name = QByteArray::fromRawData(nameFrom, int(nameTo - nameFrom));
            plain = plain && isOneIniLine(line, textEnd) && std::all_of(line.start, line.end, isPrintableIniByte)
                && isPlainIniName(nameFrom, nameTo) && !name.contains('\\')
                && name.compare("%general", Qt::CaseInsensitive) != 0;
        },
        [&](QString &key, const char *keyFrom, const char *keyTo, const IniLine &line) {
            IniEntry entry;
            const char *const valueFrom = line.equals + 1;
            if (!isNormalIniKey(key) || !readIniValue(valueFrom, line.end, utf8, streamed, entry.value, plain)) {
                leftToQSettings = true;
                return false;
            }
            // The bytes of a byte-order mark that begin the first key are
            // the text's own.
            const char *const nameFrom = utf8 && keyFrom == text.constData() ? keyFrom + byteOrderMarkSize : keyFrom;
            plain = plain && isOneIniLine(line, textEnd) && isPlainIniName(nameFrom, keyTo)
                && std::all_of(valueFrom, line.end, isPrintableIniByte);
            entry.key = std::move(key);
            entries.append(std::move(entry));
            sectionOfEntry.push_back(sectionKeys.size() - 1);
            return true;
        });
    if (reading != IniReading::Read || leftToQSettings) {
        entries.clear();
        return reading == IniReading::Read ? IniReading::LeftToQSettings : reading;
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
    // Of a key read more than once QSettings keeps the last value, reading
    // the sections in the order of their keys (a section named twice is one)
    // and each one's lines in the text's order.
    const auto readLater = [&](int a, int b) {
        const QString &sectionA = sectionKeys.at(sectionOfEntry[size_t(a)]);
        const QString &sectionB = sectionKeys.at(sectionOfEntry[size_t(b)]);
        return sectionA < sectionB || (sectionA == sectionB && a < b);
    };
    QVector<IniEntry> sorted;
    sorted.reserve(count);
    for (int i = 0; i < count;) {
        int kept = order[size_t(i)];
        int next = i + 1;
        for (; next < count && entries.at(order[size_t(next)]).key == entries.at(kept).key; ++next) {
            if (readLater(kept, order[size_t(next)]))
                kept = order[size_t(next)];
        }
        plain = plain && next == i + 1;
        sorted.append(std::move(entries[kept]));
        i = next;
    }
    entries = std::move(sorted);
    if (plainForms)
        *plainForms = plain;
    return IniReading::Read;
}

IniReading forEachIniKey(const QByteArray &text, const std::function<bool(const QString &key)> &visit)
{
    return walkIniLines(
        text, [](const QString &, const char *, const char *, const IniLine &) {},
        [&visit](const QString &key, const char *, const char *, const IniLine &) { return visit(key); });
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
