#include "testobjects.h"

#include "entityfiles.h"
#include "inistreamedforms.h"
#include "objecttreeserialization.h"

#include <logcapture.h>
#include <pipehangup.h>

#include <QBitArray>
#include <QBuffer>
#include <QColor>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QKeySequence>
#include <QLine>
#include <QLocale>
#include <QPixmap>
#include <QPolygon>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>

// QSettings reads "@Variant(...)" and "@DateTime(...)" with QDataStream,
// which reserves a list's count before reading its items: text whose
// streamed values cannot be read safely is refused before QSettings sees it.
namespace {

// A Qt 4.0 stream (the form of "@Variant") put together by hand.
class Stream
{
public:
    explicit Stream(int version = QDataStream::Qt_4_0)
        : stream(&bytes, QIODevice::WriteOnly)
    {
        stream.setVersion(version);
    }
    Stream &n(quint32 value)
    {
        stream << value;
        return *this;
    }
    Stream &raw(const QByteArray &data)
    {
        stream.writeRawData(data.constData(), data.size());
        return *this;
    }
    QByteArray bytes;

private:
    QDataStream stream;
};

// An INI value of the form with every byte escaped, as QSettings reads it.
QByteArray escapedForm(const char *prefix, const QByteArray &stream)
{
    QByteArray text = prefix;
    for (const char byte : stream)
        text += "\\x" + QByteArray::number(uchar(byte), 16);
    return text + ')';
}

QByteArray variantForm(const QByteArray &stream)
{
    return escapedForm("@Variant(", stream);
}

QByteArray nestedLists(int levels)
{
    Stream stream;
    for (int level = 0; level < levels; ++level)
        stream.n(QMetaType::QVariantList).n(1);
    return stream.n(QMetaType::Int).n(7).bytes;
}

// A "@DateTime" stream of a date in the time zone of that name, as
// QDataStream writes one (a zone that no name finds cannot be written).
QByteArray dateInZone(const QString &name)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_6);
    stream << quint32(QMetaType::QDateTime) << qint8(0) << qint64(2461391) << quint32(3600000)
           << qint8(Qt::TimeZone) << name;
    return bytes;
}

QImage smallImage()
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30, 40));
    return image;
}

} // namespace

TEST(IniStreamedForms, AcceptsWhatQSettingsWrites)
{
    QTemporaryDir dir;
    const QVariantMap map{{"a", 1}, {"b", QVariantList{QStringLiteral("x"), QVariantMap{{"c", 2.5}}}}};
    const QDateTime when(QDate(2026, 12, 14), QTime(12, 30, 1, 5));
    // QSettings reads a "@DateTime" cut short after its type's first bytes
    // as a variant that holds one.
    const QVariant inner(5);
    const QVariant nested(QMetaType::QVariant, &inner);
    constexpr int never = 99;
    struct Case
    {
        QVariant value;
        // From this stream version on, the check cannot tell where the value
        // ends (images, fonts): it is accepted only where nothing is read
        // after it.
        int opaqueFrom = never;
    };
    const Case cases[] = {
        {QVariantList{1}},
        {QVariantList{map}},
        {QVariantList{map, QVariantList{}, 3}},
        {map},
        {QVariantHash{{"h", QVariant::fromValue(QByteArrayList{"p", "q"})}}},
        {QVariantList{QStringList{"s", "t"}}},
        {QVariantList{QVariant()}},
        {nested},
        {when},
        {when.toUTC()},
        {QDateTime(when.date(), when.time(), Qt::OffsetFromUTC, 3600)},
        {QDateTime(when.date(), when.time(), QTimeZone("Europe/Berlin"))},
        {QDateTime(when.date(), when.time(), QTimeZone("UTC+05:30"))},
        {QDateTime(when.date(), when.time(), QTimeZone("Own/Zone", 5400, "Own", "OZ", QLocale::Norway, "c"))},
        {QDate(2026, 1, 2)},
        {QTime(1, 2, 3)},
        {QUrl("https://example.org/a?b")},
        {QLocale(QLocale::German, QLocale::Austria)},
        {QUuid::createUuid()},
        {QBitArray(13, true)},
        {QChar(0x20AC)},
        {3.25f},
        {qlonglong(-5)},
        {QLine(1, 2, 3, 4)},
        {QLineF(1.5, 2, 3, 4)},
        {QRectF(1.5, 2, 3, 4)},
        {QSizeF(1.5, 2)},
        {QPointF(-1.25, 8)},
        {QColor(1, 2, 3, 4)},
        {QPolygon(QVector<QPoint>{QPoint(1, 2), QPoint(3, 4)})},
        {QPolygonF(QVector<QPointF>{QPointF(1, 2.5)})},
        {QKeySequence(QStringLiteral("Ctrl+Shift+K, Alt+X"))},
        {QPixmap()},
        {QFont(QStringLiteral("DejaVu Sans"), 11), QDataStream::Qt_4_0},
        {QPixmap::fromImage(smallImage()), QDataStream::Qt_4_0},
        {smallImage(), QDataStream::Qt_4_0},
        {QVariantList{QVariantMap{{"deep", QVariantList{QVariantList{QVariantList{1}}}}}}},
    };
    int file = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.typeName());
        // The check follows each nesting value to its last byte.
        for (const int version : {int(QDataStream::Qt_4_0), int(QDataStream::Qt_5_6)}) {
            QByteArray streamed;
            QDataStream stream(&streamed, QIODevice::WriteOnly);
            stream.setVersion(version);
            stream << c.value;
            EXPECT_EQ(streamedVariantLength(streamed + ")", version), version < c.opaqueFrom ? streamed.size() : -1)
                << version;
        }
        const QString path = dir.filePath(QString::number(file++) + QStringLiteral(".ini"));
        {
            QSettings settings(path, QSettings::IniFormat);
            settings.setValue(QStringLiteral("group/value"), c.value);
            settings.setValue(QStringLiteral("group/list"), QVariantList{c.value, c.value});
            if (c.opaqueFrom == never)
                settings.setValue(QStringLiteral("group/map"), QVariantMap{{"v", c.value}, {"w", 1}});
        }
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        EXPECT_TRUE(text.contains("@Variant(") || text.contains("@DateTime(")) << text.constData();
        EXPECT_TRUE(iniStreamedFormsAreSafe(text)) << text.constData();
    }
}

// Values of variant properties that the store writes through QSettings load
// back the same.
TEST(IniStreamedForms, StoredVariantsLoadBack)
{
    QTemporaryDir dir;
    const QVariant values[] = {
        QVariantList{QVariantMap{{"a", QVariantList{1, "b"}}}},
        QVariantMap{{"k", QPointF(1, 2)}, {"l", QStringList{"x", "y"}}},
        QDateTime(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC),
        QVariant::fromValue(QPolygonF(QVector<QPointF>{QPointF(1, 2)})),
    };
    for (const QVariant &value : values) {
        SCOPED_TRACE(value.typeName());
        RichObject saved;
        saved.variant = value;
        const QString path = dir.filePath(QStringLiteral("object.ini"));
        ASSERT_EQ(saveObjectToFile(path, &saved), NoError);
        RichObject loaded;
        ASSERT_EQ(loadObjectFromFile(path, &loaded), NoError);
        EXPECT_EQ(loaded.variant, value);
    }
}

TEST(IniStreamedForms, HostileStreamsFailToLoadCleanly)
{
    QTemporaryDir dir;
    // A zone name that leaves the system's zone folder for a pipe, which no
    // one writes to.
    const QString pipe = dir.filePath(QStringLiteral("zone"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString pipeZone = QStringLiteral("../../..") + pipe;
    const QByteArray hugeString = Stream().n(QMetaType::QString).n(0x7FFFFFF0).raw("ab").bytes;
    struct Case
    {
        const char *name;
        QByteArray value;
    };
    const Case cases[] = {
        // The file of the report, with the bytes as they stand.
        {"list count", QByteArray("@Variant(\0\0\0\t(\a1)a0\0)", 21)},
        {"list count, escaped", variantForm(Stream().n(QMetaType::QVariantList).n(0x28073129).raw("a0").bytes)},
        {"list count in a date-time form",
         escapedForm("@DateTime(", Stream(QDataStream::Qt_5_6).n(QMetaType::QVariantList).raw(QByteArray(1, 0))
                                       .n(0x10000000).bytes)},
        {"map count", variantForm(Stream().n(QMetaType::QVariantMap).n(0xFFFFFFF0).n(0).bytes)},
        {"string list count", variantForm(Stream().n(QMetaType::QStringList).n(1u << 30).bytes)},
        {"polygon count", variantForm(Stream().n(QMetaType::QPolygon).n(1u << 28).raw("xyz").bytes)},
        {"string length", variantForm(hugeString)},
        {"string length in a list", variantForm(Stream().n(QMetaType::QVariantList).n(1).raw(hugeString).bytes)},
        {"byte array length in a map",
         variantForm(Stream().n(QMetaType::QVariantMap).n(1).n(0).n(QMetaType::QByteArray).n(0x40000000).bytes)},
        {"user type name length", variantForm(Stream().n(127).n(0xFFFFFF00).raw("QPolygonF").bytes)},
        {"count behind a user type name",
         variantForm(Stream().n(127).n(16).raw(QByteArray("QList<QVariant>", 16)).n(0x30000000).bytes)},
        {"nested lists", variantForm(nestedLists(100))},
        // Read as a list: QVariant keeps 30 bits of the type.
        {"list count behind a type number with its top bits set",
         variantForm(Stream().n(0xC0000000u + QMetaType::QVariantList + 97).n(0x28073129).raw("a0").bytes)},
        {"type whose form is not known here", variantForm(Stream().n(QMetaType::QBrush).n(0).bytes)},
        {"image inside a list", variantForm(Stream().n(QMetaType::QVariantList).n(2).n(QMetaType::QPixmap).n(1)
                                                .raw("\x89PNG").bytes)},
        {"list item", "a, " + variantForm(Stream().n(QMetaType::QVariantList).n(0x20000000).bytes)},
        {"quoted and written with octal escapes", "\"\\100Variant(\\0\\0\\0\\t\\177\\377\\377\\377)\""},
        // Read, but QDataStream crashes writing such a date back.
        {"date in a time zone that this system does not know", escapedForm("@DateTime(", dateInZone("Nowhere/Atlantis"))},
        {"date in an unknown time zone inside a list",
         escapedForm("@DateTime(", Stream(QDataStream::Qt_5_6).n(QMetaType::QVariantList).raw(QByteArray(1, 0)).n(1).bytes
                                       + dateInZone("Nowhere/Atlantis"))},
        {"date in a time zone named outside the zone folder", escapedForm("@DateTime(", dateInZone(pipeZone))},
        {"date of a kind of time that Qt does not have",
         escapedForm("@DateTime(", Stream(QDataStream::Qt_5_6).n(QMetaType::QDateTime).raw(QByteArray(1, 0)).n(0).n(2461391)
                                       .n(3600000).raw(QByteArray(1, 107)).bytes)},
    };
    LogCapture log;
    // A check that followed the zone name would wait on the pipe.
    const bool inTime = returnsWithoutWaitingOnPipes({pipe}, [&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const QByteArray text = "[General]\ntitle=t\nvariant=" + c.value + "\n";
            EXPECT_FALSE(iniStreamedFormsAreSafe(text));
            // Only the line of the value goes, for readers that take it as absent.
            QStringList dropped;
            EXPECT_EQ(iniTextWithoutUnsafeStreamedForms(text + "after=1\n", &dropped),
                      "[General]\ntitle=t\n\nafter=1\n");
            EXPECT_EQ(dropped, QStringList{"variant"});
            const QString path = dir.filePath(QStringLiteral("hostile.ini"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text);
            file.close();
            RichObject object;
            EXPECT_EQ(loadObjectFromFile(path, &object), InvalidFormat);
            EXPECT_FALSE(object.variant.isValid());
        }
    });
    EXPECT_TRUE(inTime) << "a zone name was followed to the pipe";
    EXPECT_TRUE(log.contains("Error: refused INI text with a streamed value that cannot be read safely"));

    // The same forms with counts their bytes carry, and forms that end early
    // or name no known type, read as QSettings reads them.
    const QByteArray harmless[] = {
        variantForm(Stream().n(QMetaType::QVariantList).n(1).n(QMetaType::Int).n(7).bytes),
        variantForm(nestedLists(20)),
        variantForm(Stream().n(0xFFFFFFFF).bytes),
        variantForm(Stream().n(127).n(8).raw(QByteArray("NoSuch\0", 8)).n(0x30000000).bytes),
        "@Variant(\\0\\0)",
        "@@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)",
        "\"@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff) \"",
    };
    for (const QByteArray &value : harmless) {
        SCOPED_TRACE(value.constData());
        const QByteArray text = "[General]\nvariant=" + value + "\n";
        EXPECT_TRUE(iniStreamedFormsAreSafe(text));
        QStringList dropped;
        EXPECT_EQ(iniTextWithoutUnsafeStreamedForms(text, &dropped), text);
        EXPECT_TRUE(dropped.isEmpty());
    }
}
