/*
 * Computes hash values by XOR-ing the hashes of a value's parts; the variant overload picks the
 * hash by the stored type and mostly hands on to the overload for that type. Different values may
 * share a hash, because QHash still compares the keys themselves, but equal values must give equal
 * hashes, so a change here has to keep to what operator== compares.
 */
#include "hashhelpers.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QHashFunctions>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <QTime>
#include <QUrl>
#include <QVariant>

uint qHash(const QStringList &list, uint seed)
{
    // XOR ignores order, so "a", "b" and "b", "a" hash alike; an empty list gives 0.
    uint hash = 0;
    for (const QString &string : list)
        hash ^= qHash(string, seed);
    return hash;
}

uint qHash(const QPoint &point, uint)
{
    return uint(point.y()) ^ uint(point.x());
}

uint qHash(const QPointF &point, uint seed)
{
    return qHash(point.x(), seed) ^ qHash(point.y(), seed);
}

uint qHash(const QRect &rect, uint)
{
    return uint(rect.left()) ^ uint(rect.top()) ^ uint(rect.right()) ^ uint(rect.bottom());
}

// Combines the four edges, as for QRect, but here right and bottom are x + width and y + height,
// without QRect's one-pixel offset.
uint qHash(const QRectF &rect, uint seed)
{
    return qHash(rect.x(), seed) ^ qHash(rect.y(), seed) ^ qHash(rect.x() + rect.width(), seed)
        ^ qHash(rect.y() + rect.height(), seed);
}

namespace {

template<typename Integer>
uint hashOfWideInteger(Integer value, uint seed)
{
    // Folds the upper bits in before the cut to 32 bits: 4294967296 shifted by 31 is 2, so it
    // hashes to seed ^ 2, where the cut alone would leave 0.
    return seed ^ uint(value ^ (value >> 31));
}

} // namespace

uint qHash(const QVariant &value, uint seed)
{
    // A variant that holds a type but a null value, such as a null QString, ends here too.
    if (!value.isValid() || value.isNull()) {
        qWarning() << "Trying to get hash of invalid or null QVariant";
        return 0;
    }

    switch (value.type()) {
    case QVariant::Bool:
    case QVariant::UInt:
    case QVariant::Double:
        return seed ^ value.toUInt();
    case QVariant::Int:
        return seed ^ uint(value.toInt());
    case QVariant::LongLong:
        return hashOfWideInteger(value.toLongLong(), seed);
    case QVariant::ULongLong:
        return hashOfWideInteger(value.toULongLong(), seed);
    case QVariant::Char:
        return seed ^ value.toChar().unicode();
    case QVariant::String:
    case QVariant::StringList:
    case QVariant::Locale:
    case QVariant::RegExp:
        return qHash(value.toString(), seed);
    case QVariant::ByteArray:
        return qHash(value.toByteArray(), seed);
    case QVariant::Date:
        return qHash(value.toDate(), seed);
    case QVariant::Time:
        return qHash(value.toTime(), seed);
    case QVariant::DateTime:
        return qHash(value.toDateTime(), seed);
    case QVariant::Url:
        return qHash(value.toUrl(), seed);
    case QVariant::Rect:
        return qHash(value.toRect(), seed);
    case QVariant::RectF:
        return qHash(value.toRectF(), seed);
    case QVariant::Size: {
        const QSize size = value.toSize();
        // Computed in place, without the seed, as for QPoint.
        return uint(size.width()) ^ uint(size.height());
    }
    case QVariant::SizeF: {
        const QSizeF size = value.toSizeF();
        return qHash(size.width(), seed) ^ qHash(size.height(), seed);
    }
    case QVariant::Point:
        return qHash(value.toPoint(), seed);
    case QVariant::PointF:
        return qHash(value.toPointF(), seed);
    case QVariant::Map:
    case QVariant::List:
    case QVariant::BitArray:
    case QVariant::Line:
    case QVariant::LineF:
    case QVariant::UserType:
        qWarning() << "Trying to get hash of known but unsupported QVariant type:" << value.typeName();
        // Values of these types share one hash, so in a QHash they land in one bucket and lookups
        // among them become linear.
        return 0;
    default:
        qWarning() << "Trying to get hash of unsupported QVariant type:" << value.typeName();
        return 0xFFFFFFFFu;
    }
}
