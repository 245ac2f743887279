/*
 * Turns colours, menu colours and pixmaps into text and back, and leaves other plain values to the
 * base class. Writing picks the encoding from the value's own type; reading picks it from the
 * declared type and, for variants, falls back on the type name stored beside the value. Menu
 * colours pass through a table of functions that must be registered before the first one is read
 * or written. Encoded PNG bytes are shared by all serializers of the process through one locked
 * cache.
 */
#include "quintaroqsettingsserializer.h"

#include "nwembeddedimage.h"
#include "reflectionhelpers.h"

#include <QBuffer>
#include <QCache>
#include <QColor>
#include <QDebug>
#include <QPixmap>
#include <QSettings>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

const QString typeKeySuffix = QStringLiteral("__type");

// Built on first use, so a registration during static initialisation finds it ready. It has no
// lock: register before other threads use a serializer.
MenuColorAccess &menuColorAccess()
{
    static MenuColorAccess access;
    return access;
}

QString colorText(const QColor &color)
{
    const QChar comma(QLatin1Char(','));
    return QString::number(color.red()) + comma + QString::number(color.green()) + comma
        + QString::number(color.blue()) + comma + QString::number(color.alpha());
}

// Splits "r,g,b,a[,...]" into its numbers; a part that is not a number is 0.
using Numbers = QVarLengthArray<int, 5>;

// A number as QString::toInt reads it, with the common form of plain
// digits read directly.
int numberOf(QStringView part)
{
    // Nine digits reach 999999999 at most, below the int limit of 2147483647, so the loop cannot
    // overflow. Empty, signed or longer parts go to toInt, which gives 0 when it fails.
    if (part.isEmpty() || part.size() > 9)
        return part.toString().toInt(nullptr, 10);
    int number = 0;
    for (const QChar c : part) {
        const ushort u = c.unicode();
        if (u < '0' || u > '9')
            return part.toString().toInt(nullptr, 10);
        number = number * 10 + (u - '0');
    }
    return number;
}

// The part after the last comma is added even when empty, so "1,2," gives 1, 2, 0 and empty text
// or an invalid variant gives a single 0. The readers rely on this count to reject malformed data.
Numbers numbersOf(const QVariant &stored)
{
    Numbers numbers;
    // Unquoted text with commas reads as a list.
    if (stored.userType() == QMetaType::QStringList) {
        for (const QString &part : stored.toStringList())
            numbers.append(numberOf(part));
        return numbers;
    }
    const QString text = stored.toString();
    const QStringView view(text);
    int start = 0;
    for (int comma = view.indexOf(QLatin1Char(',')); comma >= 0; comma = view.indexOf(QLatin1Char(','), start)) {
        numbers.append(numberOf(view.mid(start, comma - start)));
        start = comma + 1;
    }
    numbers.append(numberOf(view.mid(start)));
    return numbers;
}

// Needs at least four numbers; both callers check the count first. QColor's constructor makes an
// invalid colour of any out-of-range channel, while the setters clamp: "300,0,0,255" comes out as
// opaque red.
QColor colorOf(const Numbers &numbers)
{
    const auto inRange = [](int n) { return n >= 0 && n <= 255; };
    if (std::all_of(numbers.cbegin(), numbers.cbegin() + 4, inRange))
        return QColor(numbers.at(0), numbers.at(1), numbers.at(2), numbers.at(3));
    // Each channel on its own, as out-of-range values are clamped so.
    QColor color;
    color.setRed(numbers.at(0));
    color.setGreen(numbers.at(1));
    color.setBlue(numbers.at(2));
    color.setAlpha(numbers.at(3));
    return color;
}

QByteArray encodedAsPng(const QPixmap &pixmap)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "PNG");
    return png;
}

// Encoding is the dearest part of saving an image, and a project is saved
// again and again with the same images: the bytes are kept by the pixmap's
// cache key, which changes whenever the pixels do.
QByteArray pngBytesOf(const QPixmap &pixmap)
{
    // A null pixmap is thus stored as empty text.
    if (pixmap.isNull())
        return QByteArray();
    static std::mutex mutex;
    // The cost of an entry is its size in bytes, so the cache holds up to 32 MiB of PNG data. An
    // image larger than that is dropped at once by insert, which is why the local copy is returned
    // below.
    static QCache<qint64, QByteArray> encoded(32 * 1024 * 1024);
    const qint64 cacheKey = pixmap.cacheKey();
    {
        // A mere lookup needs the exclusive lock too, as QCache::object() reorders the entries by
        // recent use.
        std::lock_guard<std::mutex> lock(mutex);
        if (const QByteArray *bytes = encoded.object(cacheKey))
            return *bytes;
    }
    // Encoded outside the lock so that other threads need not wait for it. Two threads may encode
    // the same image at once; the later insert replaces the equal bytes of the earlier one.
    const QByteArray png = encodedAsPng(pixmap);
    std::lock_guard<std::mutex> lock(mutex);
    encoded.insert(cacheKey, new QByteArray(png), png.size());
    return png;
}

} // namespace

void registerMenuColorAccess(const MenuColorAccess &access)
{
    menuColorAccess() = access;
}

int menuColorTypeId()
{
    // Looking a type up by name searches the registry; an id once found
    // stays valid, while a name not yet registered is asked again.
    static std::atomic<int> known{0};
    // Relaxed order is enough, since the id guards no other data; at worst two threads both do the
    // lookup.
    int typeId = known.load(std::memory_order_relaxed);
    if (typeId == 0) {
        typeId = QMetaType::type("NWMenuColor");
        known.store(typeId, std::memory_order_relaxed);
    }
    return typeId;
}

QuintaroQSettingsSerializer::QuintaroQSettingsSerializer(const QString &fileName, Options options)
    : QSettingsSerializer(fileName, options)
{
}

QuintaroQSettingsSerializer::QuintaroQSettingsSerializer(const QSharedPointer<QSettings> &settings,
                                                         Options options)
    : QSettingsSerializer(settings, options)
{
}

QuintaroQSettingsSerializer::QuintaroQSettingsSerializer(Options options)
    : QSettingsSerializer(options)
{
}

// The comparison with QMetaType::User matters while menu colours are unregistered:
// menuColorTypeId() is then 0, and an unknown type, also 0, would pass for a menu colour.
QuintaroQSettingsSerializer::Encoding QuintaroQSettingsSerializer::encodingOfType(int typeId)
{
    if (typeId == QMetaType::QColor)
        return Encoding::Color;
    // A registered class is never one of Qt's built-in types.
    if (typeId >= QMetaType::User && typeId == menuColorTypeId())
        return Encoding::MenuColor;
    if (typeId == QMetaType::QPixmap)
        return Encoding::Pixmap;
    return Encoding::None;
}

void QuintaroQSettingsSerializer::writeValue(const QStringList &path, const QVariant &value, int declaredType)
{
    // The encoding follows the type the value really has; declaredType only decides whether a type
    // entry is written with it.
    const int valueType = value.userType();
    if (typeIsObjectOrStructure(valueType)) {
        qWarning() << "QuintaroQSettingsSerializer error: cannot write out complex data format for path:" << path;
        return;
    }
    const Encoding encoding = encodingOfType(valueType);
    if (encoding == Encoding::None) {
        QSettingsSerializer::writeValue(path, value, declaredType);
        return;
    }
    const QString key = encodedPathString(path);
    switch (encoding) {
    case Encoding::Color: writeColor(key, value.value<QColor>()); break;
    case Encoding::MenuColor: writeRadialMenuColor(key, value); break;
    case Encoding::Pixmap: writePixmap(key, value.value<QPixmap>()); break;
    case Encoding::None: break;
    }
    // In a variant the text alone would read back as text.
    if (declaredType == QMetaType::QVariant || declaredType == 0)
        storeValue(key + typeKeySuffix, QString::fromLatin1(value.typeName()));
}

QVariant QuintaroQSettingsSerializer::readValue(const QStringList &path, int declaredType)
{
    QString key;
    const QVariant stored = storedValueAtPath(path, key);
    // Worked out before declaredType is replaced by the stored type, after which an undeclared
    // value could no longer be told from a declared one.
    const bool variantValue = declaredType == QMetaType::QVariant || declaredType == 0;
    if (declaredType == 0)
        declaredType = stored.userType();
    if (typeIsObjectOrStructure(declaredType)) {
        qWarning() << "QuintaroQSettingsSerializer error: cannot read in complex data format for path:" << path;
        return QVariant();
    }
    Encoding encoding = encodingOfType(declaredType);
    // A colour held in a variant comes back from the file as plain text or a list; its type entry
    // "QColor" leads to readColor. A name that is not registered gives id 0, hence no encoding,
    // and the value is read as stored.
    if (encoding == Encoding::None && variantValue && stored.isValid()) {
        const QString typeName = storedTypeName(key);
        if (!typeName.isEmpty())
            encoding = encodingOfType(QMetaType::type(typeName.toUtf8().constData()));
    }
    // A missing value of a declared colour type comes here as well: it parses as one number, so
    // the reader warns and returns an invalid variant.
    if (encoding != Encoding::None)
        return readEncoded(encoding, key, stored);
    return readStoredValue(path, key, stored, declaredType);
}

QVariant QuintaroQSettingsSerializer::readEncoded(Encoding encoding, const QString &key, const QVariant &stored)
{
    switch (encoding) {
    case Encoding::Color: return readColor(key, stored);
    case Encoding::MenuColor: return readRadialMenuColor(key, stored);
    case Encoding::Pixmap: return readPixmap(key, stored);
    case Encoding::None: break;
    }
    return stored;
}

void QuintaroQSettingsSerializer::writeColor(const QString &key, const QColor &color)
{
    storeValue(key, colorText(color));
}

// Without registered functions this stores "0,0,0,255,0", the channels of a default QColor marked
// as undefined.
void QuintaroQSettingsSerializer::writeRadialMenuColor(const QString &key, const QVariant &menuColor)
{
    const MenuColorAccess &access = menuColorAccess();
    const QColor color = access.color ? access.color(menuColor) : QColor();
    const bool defined = access.defined && access.defined(menuColor);
    storeValue(key, colorText(color) + (defined ? QStringLiteral(",1") : QStringLiteral(",0")));
}

void QuintaroQSettingsSerializer::writePixmap(const QString &key, const QPixmap &pixmap)
{
    storeValue(key, pngBytesOf(pixmap).toBase64());
}

QVariant QuintaroQSettingsSerializer::readColor(const QString &key, const QVariant &stored)
{
    const Numbers numbers = numbersOf(stored);
    if (numbers.size() != 4) {
        qWarning() << "Error: invalid color data at:" << key;
        return QVariant();
    }
    return colorOf(numbers);
}

// Exactly five numbers are accepted, the last being the defined mark: "255,0,0,255,1" is a defined
// opaque red. A plain four-number colour is refused.
QVariant QuintaroQSettingsSerializer::readRadialMenuColor(const QString &key, const QVariant &stored)
{
    const Numbers numbers = numbersOf(stored);
    if (numbers.size() != 5) {
        qWarning() << "Error: invalid radial menu color data at:" << key;
        return QVariant();
    }
    const MenuColorAccess &access = menuColorAccess();
    return access.make ? access.make(colorOf(numbers), numbers.at(4) != 0) : QVariant();
}

QVariant QuintaroQSettingsSerializer::readPixmap(const QString &key, const QVariant &stored)
{
    return pixmapFromStoredText(stored.toByteArray(), key);
}

// Returns true whatever is stored; for a missing value the image is made from empty text.
bool QuintaroQSettingsSerializer::readEmbeddedImage(const QStringList &path, NWEmbeddedImage &image)
{
    QString key;
    const QByteArray stored = storedValueAtPath(path, key).toByteArray();
    image = NWEmbeddedImage::fromStoredText(stored, key);
    return true;
}

// Stored text at hand is written as it is, without encoding the pixels again; otherwise the pixmap
// goes through writePixmap and its cache.
bool QuintaroQSettingsSerializer::writeEmbeddedImage(const QStringList &path, const NWEmbeddedImage &image)
{
    // Text that does not decode is written as no image, as its pixels would.
    const QString key = encodedPathString(path);
    if (!image.isNull() && !image.storedText().isEmpty())
        storeValue(key, image.storedText());
    else
        writePixmap(key, image.pixmap());
    return true;
}
