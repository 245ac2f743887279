/*
 * Turns the bytes of a property list into a tree of QVariant maps, lists and plain values.
 * PropertyList::parse looks at the first bytes and hands the data either to the XML functions,
 * which pull elements from one shared QXmlStreamReader, or to TextParser, which walks the decoded
 * text with a single position. Both descend recursively and count the depth. A failure deep inside
 * is recorded in the reader or the parser, the levels above unwind with partial values, and the
 * outermost function then returns an invalid variant instead.
 */
#include "propertylist.h"

#include <QFile>
#include <QTextCodec>
#include <QXmlStreamReader>

namespace {

// Bound on nesting so that hostile files cannot exhaust the stack.
constexpr int maximumDepth = 64;

QString decodeText(const QByteArray &data)
{
    // The UTF-16 codec takes the byte order from the mark itself, so one call serves both orders.
    if (data.startsWith("\xff\xfe") || data.startsWith("\xfe\xff"))
        return QTextCodec::codecForName("UTF-16")->toUnicode(data);
    QString text = QString::fromUtf8(data);
    // A mark left in the text would fail the parse: it is neither white space nor a character of
    // an unquoted word.
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    return text;
}

// ---- XML form ----

QVariant readXmlValue(QXmlStreamReader &xml, int depth);

QVariant readXmlDict(QXmlStreamReader &xml, int depth)
{
    QVariantMap map;
    QString key;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("key")) {
            key = xml.readElementText();
        } else {
            map.insert(key, readXmlValue(xml, depth + 1));
            // Cleared so that a second value without a key of its own cannot replace the entry
            // just stored.
            key.clear();
        }
    }
    return map;
}

QVariant readXmlValue(QXmlStreamReader &xml, int depth)
{
    // After raiseError further reads fail, so the loops of the enclosing levels end and parseXml
    // sees the error.
    if (depth > maximumDepth) {
        xml.raiseError(QStringLiteral("too deep"));
        return {};
    }
    const auto name = xml.name();
    if (name == QLatin1String("dict"))
        return readXmlDict(xml, depth);
    if (name == QLatin1String("array")) {
        QVariantList list;
        while (xml.readNextStartElement())
            list.append(readXmlValue(xml, depth + 1));
        return list;
    }
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        const bool value = name == QLatin1String("true");
        // Each branch has to leave the reader on the end tag of its value; otherwise the caller's
        // loop would take this element's end for the end of its own container.
        xml.skipCurrentElement();
        return value;
    }
    if (name == QLatin1String("integer"))
        return xml.readElementText().toLongLong();
    if (name == QLatin1String("real"))
        return xml.readElementText().toDouble();
    if (name == QLatin1String("data"))
        return QByteArray::fromBase64(xml.readElementText().toLatin1());
    return xml.readElementText(QXmlStreamReader::SkipChildElements);
}

QVariant parseXml(const QByteArray &data)
{
    QXmlStreamReader xml(data);
    QVariant result;
    if (xml.readNextStartElement() && xml.name() == QLatin1String("plist")
        && xml.readNextStartElement()) {
        result = readXmlValue(xml, 0);
    }
    if (xml.hasError())
        return {};
    return result;
}

// ---- text form ----

class TextParser
{
public:
    explicit TextParser(const QString &text) : m_text(text) {}

    QVariant parseDocument()
    {
        skipSpace();
        // Text holding nothing but white space and comments is an empty table, not a failure.
        if (atEnd())
            return QVariantMap();
        QVariant result;
        if (peek() == QLatin1Char('{')) {
            result = parseValue(0);
        } else {
            // A table without braces: a sequence of entries.
            result = parseEntries(QChar(), 0);
        }
        skipSpace();
        if (m_failed || !atEnd())
            return {};
        return result;
    }

private:
    // Closing characters are stepped over even when the text has run out, so m_pos can lie beyond
    // the size.
    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }

    void skipSpace()
    {
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace()) {
                ++m_pos;
            } else if (m_text.midRef(m_pos, 2) == QLatin1String("//")) {
                const int end = m_text.indexOf(QLatin1Char('\n'), m_pos);
                m_pos = end < 0 ? m_text.size() : end + 1;
            } else if (m_text.midRef(m_pos, 2) == QLatin1String("/*")) {
                const int end = m_text.indexOf(QLatin1String("*/"), m_pos + 2);
                m_pos = end < 0 ? m_text.size() : end + 2;
            } else {
                break;
            }
        }
    }

    // Reads entries up to the terminator, which is left for the caller to consume; a null
    // terminator means up to the end of the text. The semicolon is required after the last entry
    // too: "{a = 1;}" is read, "{a = 1}" fails. A repeated key keeps its last value.
    QVariantMap parseEntries(QChar terminator, int depth)
    {
        QVariantMap map;
        for (;;) {
            skipSpace();
            if (atEnd() || m_failed)
                break;
            if (!terminator.isNull() && peek() == terminator)
                break;
            const QString key = parseString();
            skipSpace();
            if (peek() != QLatin1Char('=')) {
                m_failed = true;
                break;
            }
            ++m_pos;
            skipSpace();
            const QVariant value = parseValue(depth + 1);
            skipSpace();
            if (peek() != QLatin1Char(';')) {
                m_failed = true;
                break;
            }
            ++m_pos;
            map.insert(key, value);
        }
        return map;
    }

    // Chooses by the current character, so callers skip white space first. Numbers stay strings:
    // "count = 3;" stores "3".
    QVariant parseValue(int depth)
    {
        if (depth > maximumDepth) {
            m_failed = true;
            return {};
        }
        const QChar c = peek();
        if (c == QLatin1Char('{')) {
            ++m_pos;
            QVariantMap map = parseEntries(QLatin1Char('}'), depth);
            if (peek() != QLatin1Char('}'))
                m_failed = true;
            ++m_pos;
            return map;
        }
        if (c == QLatin1Char('(')) {
            ++m_pos;
            QVariantList list;
            for (;;) {
                skipSpace();
                if (atEnd()) {
                    m_failed = true;
                    break;
                }
                if (peek() == QLatin1Char(')')) {
                    ++m_pos;
                    break;
                }
                list.append(parseValue(depth + 1));
                // The comma is optional, so "(a, b,)" and "(a b)" both give two items.
                skipSpace();
                if (peek() == QLatin1Char(','))
                    ++m_pos;
                // A failed word consumes nothing; without this exit the loop would append empty
                // values forever.
                if (m_failed)
                    break;
            }
            return list;
        }
        return parseString();
    }

    QString parseString()
    {
        if (peek() != QLatin1Char('"')) {
            // Unquoted word.
            const int start = m_pos;
            while (!atEnd() && (peek().isLetterOrNumber() || QStringLiteral("_$+/:.-").contains(peek())))
                ++m_pos;
            if (start == m_pos)
                m_failed = true;
            return m_text.mid(start, m_pos - start);
        }
        ++m_pos;
        QString out;
        while (!atEnd() && peek() != QLatin1Char('"')) {
            QChar c = m_text.at(m_pos++);
            if (c == QLatin1Char('\\') && !atEnd()) {
                const QChar e = m_text.at(m_pos++);
                switch (e.unicode()) {
                case 'n': out += QLatin1Char('\n'); break;
                case 't': out += QLatin1Char('\t'); break;
                case 'r': out += QLatin1Char('\r'); break;
                case 'U': {
                    const QString hex = m_text.mid(m_pos, 4);
                    bool ok = false;
                    const ushort code = hex.toUShort(&ok, 16);
                    // Each escape gives one UTF-16 unit: \U0041 is "A", and two in a row can form
                    // a surrogate pair. When the four characters are not a hexadecimal number,
                    // they are read on as ordinary text.
                    if (ok) {
                        out += QChar(code);
                        m_pos += 4;
                    }
                    break;
                }
                default: out += e; break;
                }
            } else {
                out += c;
            }
        }
        // Tested before stepping over the quote, or a string that closes on the last character
        // would count as unterminated.
        if (atEnd())
            m_failed = true;
        ++m_pos;
        return out;
    }

    const QString m_text;
    int m_pos = 0;
    // Once set it stays set, so a parser serves one document.
    bool m_failed = false;
};

} // namespace

QVariant PropertyList::parse(const QByteArray &data)
{
    const QByteArray head = data.left(64).trimmed();
    if (head.startsWith("<?xml") || head.startsWith("<plist") || head.startsWith("<!DOCTYPE"))
        return parseXml(data);
    // The binary form is not read; it gives an invalid variant.
    if (data.startsWith("bplist"))
        return {};
    return TextParser(decodeText(data)).parseDocument();
}

QVariant PropertyList::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}
