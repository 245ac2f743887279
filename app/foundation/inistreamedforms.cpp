#include "inistreamedforms.h"

#include "inibytes.h"

#include <QDataStream>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Deeper values than any the store writes.
constexpr int maximumStreamDepth = 32;

// How far the walk of one streamed value got.
enum class Walk {
    Whole,   // read to its end; what follows it is read next
    Ended,   // the bytes ran out: every later read gives zeros, so no count
    Corrupt, // QDataStream stops there with an error and reads no further
    Opaque,  // safe to read, but where it ends is not known here
    Refused, // a count or length the bytes cannot carry, or an unknown form
};

// Follows a QVariant in QDataStream's form as QVariant::load reads it, for
// the types that a store's values are made of.
class StreamWalker
{
public:
    StreamWalker(const QByteArray &bytes, int version)
        : data(reinterpret_cast<const uchar *>(bytes.constData())), size(bytes.size()), version(version)
    {
    }

    int consumed() const { return position; }

    Walk variant(int depth)
    {
        if (depth > maximumStreamDepth)
            return Walk::Refused;
        quint32 stored = 0;
        if (!number(stored))
            return Walk::Ended;
        const quint32 typeNumber = version < QDataStream::Qt_5_0 ? typeOfQt4Stream(stored) : stored;
        // QVariant keeps the low 30 bits of any other number: a type with
        // its top bits set is read as the type below them.
        int type = int(typeNumber & 0x3FFFFFFF);
        // The null flag.
        if (version >= QDataStream::Qt_4_2 && !take(1))
            return Walk::Ended;
        if (typeNumber == QMetaType::User) {
            quint32 length = 0;
            if (!number(length))
                return Walk::Ended;
            QByteArray name;
            if (length != 0xFFFFFFFF) {
                if (length > quint32(left()))
                    return Walk::Refused;
                name = QByteArray(reinterpret_cast<const char *>(data + position), int(length));
                position += int(length);
            }
            type = QMetaType::type(name.constData());
            if (type == QMetaType::UnknownType)
                return Walk::Corrupt;
        }
        // A type nobody registered reads as an invalid variant.
        if (type == QMetaType::UnknownType || !QMetaType::isRegistered(type))
            return version < QDataStream::Qt_5_0 ? text() : Walk::Whole;
        return value(type, depth);
    }

private:
    const uchar *data;
    int size;
    int version;
    int position = 0;

    int left() const { return size - position; }

    // Reading past the end leaves the stream at its end, as QDataStream does.
    bool take(int count)
    {
        if (left() < count) {
            position = size;
            return false;
        }
        position += count;
        return true;
    }

    bool number(quint32 &result)
    {
        if (left() < 4) {
            position = size;
            return false;
        }
        result = qFromBigEndian<quint32>(data + position);
        position += 4;
        return true;
    }

    Walk skip(int count) { return take(count) ? Walk::Whole : Walk::Ended; }

    // Qt 4 numbered the types apart from Qt 5; QSettings' "@Variant" streams
    // are of Qt 4.0.
    static quint32 typeOfQt4Stream(quint32 stored)
    {
        if (stored == 127)
            return QMetaType::User;
        if (stored >= 128 && stored != quint32(QMetaType::User))
            return stored - 97;
        if (stored == 75)
            return QMetaType::QSizePolicy;
        if (stored > 75 && stored <= 86)
            return stored - 1;
        return stored;
    }

    // A byte length (0xFFFFFFFF for a null value), then that many bytes; a
    // text's length counts UTF-16 units, so it must be even.
    Walk sized(bool evenLength)
    {
        quint32 length = 0;
        if (!number(length))
            return Walk::Ended;
        if (length == 0xFFFFFFFF)
            return Walk::Whole;
        if (evenLength && (length & 1))
            return Walk::Corrupt;
        return length > quint32(left()) ? Walk::Refused : skip(int(length));
    }

    Walk text() { return sized(true); }
    Walk bytes() { return sized(false); }

    // A count, then that many items of at least `itemSize` bytes each.
    template <typename Item>
    Walk items(int itemSize, Item item)
    {
        quint32 count = 0;
        if (!number(count))
            return Walk::Ended;
        if (count > quint32(left() / itemSize))
            return Walk::Refused;
        for (quint32 i = 0; i < count; ++i) {
            const Walk walk = item();
            // A failed item ends the container's reading.
            if (walk != Walk::Whole)
                return walk == Walk::Opaque ? Walk::Refused : walk;
        }
        return Walk::Whole;
    }

    Walk value(int type, int depth)
    {
        switch (type) {
        case QMetaType::Bool:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return skip(1);
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::QChar:
            return skip(2);
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::QTime:
            return skip(4);
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Double:
        case QMetaType::QSize:
        case QMetaType::QPoint:
            return skip(8);
        case QMetaType::Float:
            return skip(version >= QDataStream::Qt_4_6 ? 8 : 4);
        case QMetaType::QDate:
            return skip(version >= QDataStream::Qt_5_0 ? 8 : 4);
        case QMetaType::QColor:
            return skip(11);
        case QMetaType::QRect:
        case QMetaType::QLine:
        case QMetaType::QSizeF:
        case QMetaType::QPointF:
        case QMetaType::QUuid:
            return skip(16);
        case QMetaType::QRectF:
        case QMetaType::QLineF:
            return skip(32);
        case QMetaType::QDateTime:
            return dateTime();
        case QMetaType::QString:
        case QMetaType::QLocale:
            return text();
        case QMetaType::QByteArray:
        case QMetaType::QUrl:
            return bytes();
        case QMetaType::QBitArray: {
            quint32 bits = 0;
            if (!number(bits))
                return Walk::Ended;
            const quint32 length = bits / 8 + (bits % 8 != 0);
            return length > quint32(left()) ? Walk::Refused : skip(int(length));
        }
        case QMetaType::QStringList:
            return items(4, [this] { return text(); });
        case QMetaType::QByteArrayList:
            return items(4, [this] { return bytes(); });
        case QMetaType::QPolygon:
            return items(8, [this] { return skip(8); });
        case QMetaType::QPolygonF:
            return items(16, [this] { return skip(16); });
        case QMetaType::QVariant:
            // A variant that holds a variant (QSettings reads "@DateTime"
            // cut short after the type's first bytes as one).
            return variant(depth + 1);
        case QMetaType::QVariantList:
            return items(4, [this, depth] { return variant(depth + 1); });
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash:
            return items(8, [this, depth] {
                const Walk key = text();
                // The value is read from wherever a broken key left off.
                if (key == Walk::Corrupt)
                    return Walk::Refused;
                return key == Walk::Whole ? variant(depth + 1) : key;
            });
        case QMetaType::QKeySequence: {
            quint32 count = 0;
            if (!number(count))
                return Walk::Ended;
            return skip(4 * int(std::min<quint32>(count, 4)));
        }
        case QMetaType::QPixmap:
        case QMetaType::QImage:
        case QMetaType::QBitmap: {
            // A zero marks a null image; any other an image file.
            quint32 notNull = 0;
            if (!number(notNull))
                return Walk::Ended;
            return notNull == 0 ? Walk::Whole : Walk::Opaque;
        }
        case QMetaType::QFont:
            // Texts and numbers only, in the forms of these stream versions.
            return version < QDataStream::Qt_5_13 ? Walk::Opaque : Walk::Refused;
        default:
            return Walk::Refused;
        }
    }

    Walk dateTime()
    {
        if (version < QDataStream::Qt_5_2) {
            // Date, time and the kind of time: no more.
            return skip((version >= QDataStream::Qt_5_0 ? 8 : 4) + 4 + 1);
        }
        if (!take(8 + 4))
            return Walk::Ended;
        if (!take(1))
            return Walk::Ended;
        const qint8 timeSpec = qint8(data[position - 1]);
        // Another number is kept as one of these, possibly as a time zone
        // that is not there.
        if (timeSpec < Qt::LocalTime || timeSpec > Qt::TimeZone)
            return Walk::Refused;
        if (timeSpec == Qt::OffsetFromUTC)
            return skip(4);
        if (timeSpec == Qt::TimeZone)
            return timeZone();
        return Walk::Whole;
    }

    // A time zone as QTimeZone reads it: a name, or "OffsetFromUtc" and a
    // zone of its own (a name, an offset, two texts, a country and a text).
    // Qt looks the name up as a file of the system's zone folder, and a zone
    // that it does not find there cannot be written back (QTimeZone crashes
    // on it). So a name that leaves the folder (one naming a pipe would be
    // read for ever) and one that makes no zone are refused.
    Walk timeZone()
    {
        const QByteArray rest = QByteArray::fromRawData(reinterpret_cast<const char *>(data + position), left());
        QDataStream names(rest);
        names.setVersion(version);
        QString name;
        names >> name;
        if (name == QLatin1String("OffsetFromUtc"))
            names >> name;
        const QVector<QStringRef> parts = name.splitRef(QLatin1Char('/'));
        if (std::any_of(parts.cbegin(), parts.cend(), [](const QStringRef &part) {
                return part == QLatin1String("..") || part == QLatin1String(".");
            }))
            return Walk::Refused;
        QDataStream stream(rest);
        stream.setVersion(version);
        QTimeZone zone;
        stream >> zone;
        if (!zone.isValid())
            return Walk::Refused;
        position += int(stream.device()->pos());
        switch (stream.status()) {
        case QDataStream::Ok:
            return Walk::Whole;
        case QDataStream::ReadPastEnd:
            return Walk::Ended;
        default:
            return Walk::Corrupt;
        }
    }
};

// The bytes of a streamed value as QSettings gives them to QDataStream, the
// closing parenthesis with them, and the stream version.
bool streamedBytes(const QString &item, QByteArray &bytes, int &version)
{
    if (!item.endsWith(QLatin1Char(')')))
        return false;
    int prefix = 0;
    if (item.startsWith(QLatin1String("@Variant("))) {
        prefix = 9;
        version = QDataStream::Qt_4_0;
    } else if (item.startsWith(QLatin1String("@DateTime("))) {
        prefix = 10;
        version = QDataStream::Qt_5_6;
    } else {
        return false;
    }
    bytes = item.midRef(prefix).toLatin1();
    return true;
}

bool itemIsSafe(const QString &item)
{
    QByteArray bytes;
    int version = 0;
    if (!streamedBytes(item, bytes, version))
        return true;
    // Nothing reads the stream after the value: an error or a form of
    // unknown length at its end stops harmlessly.
    return StreamWalker(bytes, version).variant(0) != Walk::Refused;
}

// The texts of a value as QSettings unescapes it: one, or a list's items.
QStringList unescapedItems(const char *from, const char *to, bool utf8)
{
    QString text;
    QStringList items;
    if (!unescapeIniValue(from, to, utf8, text, items))
        items.append(text);
    return items;
}

// Whether unescaping the value may give "@Variant(" or "@DateTime(". Only an
// escape by number makes an "@"; quotes and other escapes can join the
// letters, which else stand in the value as written.
bool mayHoldStreamedForm(const char *from, const char *to)
{
    const size_t size = size_t(to - from);
    const bool at = std::memchr(from, '@', size);
    if (std::memchr(from, '\\', size)) {
        if (at)
            return true;
        for (const char *c = from; c + 1 < to; ++c) {
            if (*c == '\\' && (c[1] == 'x' || (c[1] >= '0' && c[1] <= '7')))
                return true;
        }
        return false;
    }
    if (!at)
        return false;
    const std::string_view value(from, size);
    return std::memchr(from, '"', size) || value.find("Variant(") != std::string_view::npos
        || value.find("DateTime(") != std::string_view::npos;
}

} // namespace

int streamedVariantLength(const QByteArray &bytes, int version)
{
    StreamWalker walker(bytes, version);
    return walker.variant(0) == Walk::Whole ? walker.consumed() : -1;
}

namespace {

// Calls `unsafe` with the section (as the text writes it), the start and
// the length of each logical line whose value holds a streamed form that
// cannot be read safely, until it answers false; false when it did.
template<typename Visit>
bool visitUnsafeStreamedForms(const QByteArray &text, Visit unsafe)
{
    const char *const data = text.constData();
    // A byte order mark makes QSettings read the text as UTF-8.
    const bool utf8 = text.startsWith("\xEF\xBB\xBF");
    const char *position = data + (utf8 ? 3 : 0);
    IniLine line;
    QByteArray section;
    while (nextIniLine(position, data + text.size(), line)) {
        const int lineStart = int(line.start - data);
        const int lineLength = int(line.end - line.start);
        if (*line.start == '[') {
            const char *close = static_cast<const char *>(std::memchr(line.start, ']', size_t(lineLength)));
            section = QByteArray(line.start + 1, int((close ? close : line.end) - line.start) - 1);
            continue;
        }
        if (!line.equals)
            continue;
        if (!mayHoldStreamedForm(line.equals + 1, line.end))
            continue;
        const QStringList items = unescapedItems(line.equals + 1, line.end, utf8);
        if (!std::all_of(items.cbegin(), items.cend(), itemIsSafe)
            && !unsafe(section, lineStart, lineLength, int(line.equals - data)))
            return false;
    }
    return true;
}

} // namespace

bool iniStreamedFormsAreSafe(const QByteArray &text)
{
    return visitUnsafeStreamedForms(text, [](const QByteArray &, int, int, int) { return false; });
}

QByteArray iniTextWithoutUnsafeStreamedForms(const QByteArray &text, QStringList *droppedKeys)
{
    QByteArray kept;
    int copied = 0;
    visitUnsafeStreamedForms(text, [&](const QByteArray &section, int lineStart, int lineLength, int equals) {
        kept += QByteArray::fromRawData(text.constData() + copied, lineStart - copied);
        copied = lineStart + lineLength;
        if (droppedKeys) {
            const QByteArray key = text.mid(lineStart, equals - lineStart).trimmed();
            const bool general = section.isEmpty() || section.compare("general", Qt::CaseInsensitive) == 0;
            droppedKeys->append(QString::fromLatin1(general ? key : section + '/' + key));
        }
        return true;
    });
    if (copied == 0)
        return text;
    return kept + text.mid(copied);
}
