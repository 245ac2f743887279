#include "inibytes.h"
#include "inistreamedforms.h"

#include <testdata.h>

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QLine>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

// The in-memory INI text is checked against QSettings itself: what the
// writer makes must be the bytes that QSettings writes, and what the reader
// takes must be what QSettings reads.
namespace {

class IniBytesAgainstQSettings : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    int files = 0;

    QString freshPath() { return dir.filePath(QStringLiteral("f%1.ini").arg(files++)); }

    QByteArray writtenByQSettings(const QVector<IniEntry> &entries)
    {
        const QString path = freshPath();
        {
            QSettings settings(path, QSettings::IniFormat);
            for (const IniEntry &entry : entries)
                settings.setValue(entry.key, entry.value);
            settings.sync();
        }
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // Keys and values as QSettings reads them; false when it reports an error.
    bool readByQSettings(const QByteArray &text, QVector<IniEntry> &entries)
    {
        const QString path = freshPath();
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        file.close();
        QSettings settings(path, QSettings::IniFormat);
        entries.clear();
        QStringList keys = settings.allKeys();
        std::sort(keys.begin(), keys.end());
        for (const QString &key : keys)
            entries.append({key, settings.value(key)});
        return settings.status() == QSettings::NoError;
    }

    // Reads the text both ways; true when the reader took it. Text that it
    // refuses as badly formed, QSettings must report so.
    bool expectSameReading(const QByteArray &text)
    {
        QVector<IniEntry> ours;
        const IniReading reading = readIniBytes(text, ours);
        if (reading == IniReading::LeftToQSettings)
            return false;
        QVector<IniEntry> theirs;
        if (reading == IniReading::BadlyFormed) {
            // Asked only where its streamed values are read safely.
            if (iniStreamedFormsAreSafe(text))
                EXPECT_FALSE(readByQSettings(text, theirs)) << text.toPercentEncoding().constData();
            return false;
        }
        EXPECT_TRUE(readByQSettings(text, theirs)) << text.constData();
        EXPECT_EQ(ours.size(), theirs.size()) << text.constData();
        for (int i = 0; i < qMin(ours.size(), theirs.size()); ++i) {
            EXPECT_EQ(ours.at(i).key, theirs.at(i).key) << text.constData();
            EXPECT_EQ(ours.at(i).value.userType(), theirs.at(i).value.userType()) << ours.at(i).key.toStdString();
            EXPECT_EQ(ours.at(i).value, theirs.at(i).value) << ours.at(i).key.toStdString();
        }
        return true;
    }

    // How the reader takes the text, that it reads it as QSettings does,
    // and that the walk of the keys gives the keys that QSettings keeps.
    void expectReading(const QByteArray &text, IniReading reading)
    {
        SCOPED_TRACE(text.toPercentEncoding(" =[]\\").constData());
        QVector<IniEntry> entries;
        EXPECT_EQ(readIniBytes(text, entries), reading);
        EXPECT_EQ(expectSameReading(text), reading == IniReading::Read);
        expectSameKeys(text);
    }

    // The walk of the keys takes every text that QSettings reads, and
    // finds the keys that QSettings keeps (not normalised).
    void expectSameKeys(const QByteArray &text)
    {
        QStringList walked;
        const IniReading reading = forEachIniKey(text, [&](const QString &key) { return walked.append(key), true; });
        ASSERT_NE(reading, IniReading::LeftToQSettings);
        // QSettings is asked only where it reads the streamed values safely.
        if (!iniStreamedFormsAreSafe(text))
            return;
        const QString path = freshPath();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        const QSettings settings(path, QSettings::IniFormat);
        QStringList keys = settings.allKeys();
        EXPECT_EQ(reading == IniReading::Read, settings.status() == QSettings::NoError);
        if (settings.status() != QSettings::NoError)
            return;
        walked.removeDuplicates();
        std::sort(walked.begin(), walked.end());
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(walked, keys);
    }
};

QString randomText(QRandomGenerator &random, const QString &alphabet, int maxLength)
{
    QString text;
    const int length = int(random.bounded(maxLength + 1));
    for (int i = 0; i < length; ++i)
        text += alphabet.at(int(random.bounded(alphabet.size())));
    return text;
}

QVariant randomValue(QRandomGenerator &random)
{
    static const QString alphabet = QString::fromUtf8("aZ09fF_@ ,;=\"\\\t\n\r/%()xü€\x01\x7f");
    const auto number = [&random] { return int(random.bounded(-70000, 70000)); };
    const auto real = [&random] { return random.bounded(2) == 1 ? random.bounded(-70000, 70000) : random.bounded(1e4) - 5e3; };
    switch (random.bounded(16)) {
    case 9: return QPointF(real(), real());
    case 10: return QRectF(real(), real(), real(), real());
    case 11: return QSizeF(real(), real());
    case 12: return QColor::fromRgba(random.generate());
    case 13: {
        if (random.bounded(8) == 0)
            return QDateTime();
        const qint64 msecs = qint64(random.bounded(4e12)) - qint64(1e12);
        return random.bounded(2) == 1 ? QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC)
                                      : QDateTime::fromMSecsSinceEpoch(msecs);
    }
    case 14: return QRect(number(), number(), number(), number());
    case 15: return random.bounded(2) == 1 ? QVariant(QSize(number(), number())) : QVariant(QPoint(number(), number()));
    case 0: return int(random.bounded(-1000, 1000));
    case 1: return random.bounded(2) == 1;
    case 2: return random.bounded(1000.0) - 500.0;
    case 3: {
        QByteArray bytes;
        for (int i = int(random.bounded(12)); i > 0; --i)
            bytes += char(random.bounded(256));
        return bytes;
    }
    case 4: {
        QStringList list;
        for (int i = int(random.bounded(4)); i > 0; --i)
            list.append(randomText(random, alphabet, 6));
        return list;
    }
    case 5: return QVariant();
    case 6: return QStringLiteral("@") + randomText(random, alphabet, 4);
    default: return randomText(random, alphabet, 10);
    }
}

QVector<IniEntry> randomEntries(QRandomGenerator &random)
{
    static const QString keyAlphabet = QString::fromUtf8("aZ09_-.@ %üx");
    QVector<IniEntry> entries;
    for (int i = int(random.bounded(1, 12)); i > 0; --i) {
        QStringList components;
        for (int c = int(random.bounded(1, 4)); c > 0; --c) {
            const QString component = randomText(random, keyAlphabet, 5);
            components.append(component.isEmpty() ? QStringLiteral("k") : component);
        }
        entries.append({components.join(QLatin1Char('/')), randomValue(random)});
    }
    return entries;
}

} // namespace

TEST_F(IniBytesAgainstQSettings, WrittenBytesAreThoseOfQSettings)
{
    const QVector<QVector<IniEntry>> table = {
        {{"title", "Demo"}, {"count", 3}, {"items/0/name", "first"}, {"items/1/name", "second"}},
        {{"a", QStringList{"x", " y", "z,w"}}, {"b", QStringList()}, {"c", QStringList{"@at"}}},
        {{"g/x", 1}, {"g-h/x", 2}, {"g/y", 3}, {"top", true}, {"g/x", 4}},
        {{"v", QVariant()}, {"d", 0.1}, {"big", qlonglong(1) << 40}, {"bytes", QByteArray("a\0b\xff", 4)}},
        {{"esc", QString::fromUtf8("é1a\x01" "f \"q\" \\")}, {"spaces", " padded "}, {"semi", "a;b"}},
        {{"menu/desktopIconLastPosition", QPointF(1.5, -2)}, {"ui/screenRect", QRect(1, -2, 30, 40)},
         {"ui/localInteractionPoint", QPoint(3, 4)}, {"size", QSize(5, 6)}, {"colour", QColor(1, 2, 3)},
         {"when", QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)}, {"area", QRectF(0.5, 1, 2, 3)}},
    };
    for (const QVector<IniEntry> &entries : table) {
        QByteArray ours;
        ASSERT_TRUE(writeIniBytes(entries, ours));
        EXPECT_EQ(ours, writtenByQSettings(entries));
    }
    QRandomGenerator random(23);
    int written = 0;
    for (int round = 0; round < 150; ++round) {
        const QVector<IniEntry> entries = randomEntries(random);
        QByteArray ours;
        if (!writeIniBytes(entries, ours))
            continue;
        ++written;
        ASSERT_EQ(ours, writtenByQSettings(entries)) << "round " << round;
    }
    EXPECT_GT(written, 110);
}

// Every value is written as QSettings writes it, and so is the section that
// QSettings renames; keys that QSettings would first normalise, and texts
// that the reader does not take, are left to QSettings.
TEST_F(IniBytesAgainstQSettings, WritesEveryValueAndLeavesOtherFormsToQSettings)
{
    QByteArray text;
    const QVector<QVector<IniEntry>> table = {
        {{"line", QLine(1, 2, 3, 4)}, {"list", QVariantList{1, "two", QByteArray("3")}}, {"one", QVariantList{1}},
         {"map", QVariantMap{{"a", 1}}}, {"nothing", QVariantList()}},
        {{"zero", QString(QChar(0))}, {"zeros", QStringList{QString(QChar(0)), "b"}}, {"float", float(1.5)},
         {"keys", QKeySequence(Qt::CTRL + Qt::Key_K)}, {"time", QTime(1, 2, 3)}},
        {{"General/x", 1}, {"GENERAL/y", 2}, {"top", 3}},
    };
    for (const QVector<IniEntry> &entries : table) {
        QByteArray ours;
        ASSERT_TRUE(writeIniBytes(entries, ours));
        EXPECT_EQ(ours, writtenByQSettings(entries));
    }
    for (const QString &key : {QString(), QStringLiteral("/a"), QStringLiteral("a//b"), QStringLiteral("a/")})
        EXPECT_FALSE(writeIniBytes({{key, 1}}, text)) << key.toStdString();

    // Streamed values of other types, "@" forms that QSettings reads
    // loosely, keys that it would normalise.
    QVector<IniEntry> entries;
    for (const char *odd : {"k=@Variant(x)\n", "k=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1)\n", "k=@Point(1  2)\n",
                            "k=@Variant(\\0\\0\\0\\t(\\a1)a0\\0)\n", "k=@Rect(1 2 3)\n",
                            "k=@Variant(\\0\\0\\0\\x1a\\0)\n", "k=@a,@Size(1 x)\n", "a\\\\b=1\n", "[]\nk=1\n",
                            "a\\ =1\n", "%2Fa=1\n"}) {
        EXPECT_EQ(readIniBytes(odd, entries), IniReading::LeftToQSettings) << odd;
        expectSameKeys(odd);
    }
}

// A text and how the reader takes it.
struct TextReading
{
    const char *text;
    IniReading reading;
};

// Every other form that QSettings reads, it is read as QSettings reads it:
// comments after an entry or a section's name, quotes and escapes that
// carry a line on, keys and section names of any byte and of the escapes
// that QSettings takes loosely, a key given twice (the last counts, the
// sections read in the order of their names), values of any byte and escape.
TEST_F(IniBytesAgainstQSettings, EveryFormOfLineKeyAndValueIsReadAsQSettingsReadsIt)
{
    const TextReading cases[] = {
        {"k=a;b\nl=1 ; note \"\n", IniReading::Read},
        {"[s] ; note\nk=1\n[t];x\nl=2\n", IniReading::Read},
        {"k=\"a;b\";c\n;c1\n  ;c2\r\n", IniReading::Read},
        {"k=\"open\nl=2\n", IniReading::Read},
        {"k=\"a\r\nb\"\nl=a\\\r\nb\nm=a\\\n\rc\n", IniReading::Read},
        {"k=a\\\n", IniReading::Read},
        {"k\\\n=1\n\"a=b\"=c\nd\\=e=f\ng\"h\"=i\n", IniReading::Read},
        {"k=1\nj\"k=l\nm=2\n", IniReading::BadlyFormed},
        {"k\xe9=1\n[caf\xe9]\nx=2\n#x=1\n!k\x01=2\n", IniReading::Read},
        {"a%=1\nb%4=2\nc%4G=3\nd% 41=4\ne%+41=5\nf%U0041=6\ng%U00e9x=7\nh%U 0x4=8\ni%-1=9\nj%0x=10\nk%U-0x1=11\n",
         IniReading::Read},
        {"k%00=1\nl%0a=2\nm%U004=3\nn%4 =4\n", IniReading::Read},
        {"[%General]\nk=1\n[%general]\nl=2\n[GENERAL]\nm=3\n", IniReading::Read},
        {"[a\\b]\nc=1\n[ \x0bs\x0c ]\nk=2\n[a]x\nl=3\n[b=c]\nm=4\n[%U00e9%zz]\nn=5\n", IniReading::Read},
        {"k=1\nk=2\n", IniReading::Read},
        {"[a]\nb=1\n[General]\na\\b=2\n", IniReading::Read},
        {"[a]\nb\\c=1\n[a\\b]\nc=2\n[a]\nb\\c=3\n", IniReading::Read},
        {"[b]\nk=1\n[a]\nk=2\n[b]\nk=3\n[a]\nb\\k=4\n[]x\n", IniReading::Read},
        {"k=caf\xc3\xa9\x01\x7f\nl=\\1\nm=\\01x\nn=\\x12345\no=\\xffffffffffffffff1\np=\\q\\\n", IniReading::Read},
        {"\xEF\xBB\xBFk=caf\xc3\xa9,\xe9\xff\nl=\"\xEF\xBB\xBFx\"\nm=\xc3\n", IniReading::Read},
        {"k=@String(x)\nl=@a,b\nm=@@a,@b\nn=a  \\\no=@Other(1)\np=@ByteArray(\xe9)\n", IniReading::Read},
        {"k=a \\x20\nl=\"a\" b , c\nm=\\x\nn= \\x4\n", IniReading::Read},
        {"[s\nk=1\n", IniReading::BadlyFormed},
        {"[s;]\nk=1\n", IniReading::BadlyFormed},
        {"[s\"\n]\"\nk=1\n", IniReading::Read},
    };
    for (const auto &c : cases)
        expectReading(c.text, c.reading);
}

// Of the texts it reads, the reader tells those that hold only forms that a
// writer of INI text writes, each of which reads back as it stands, from
// those where a changed byte may have turned into something that still
// reads.
TEST(IniBytesForms, TheWritersOwnFormsAreToldApart)
{
    const struct
    {
        const char *text;
        bool plain;
    } cases[] = {
        {"[General]\nk=1\nl=\"a, b\"\nm=a\\x41\\0\\n\n\n[a%40b]\nx%20y\\0=@@x\nz=@Rect(1 2 3 4)\n", true},
        {"\xEF\xBB\xBFk = 1\r\n  ;note\r\n\t[s]\r\nl=2", true},
        {"k=1\nk=1\n", false},
        {"[a]\nb=1\n[General]\na\\b=1\n", false},
        {"k=1 ;note\n", false},
        {"[s] ;note\nk=1\n", false},
        {"k=\"a\nb\"\n", false},
        {"k=a\\\nb\n", false},
        {"k=caf\xe9\n", false},
        {"caf\xe9=1\n", false},
        {"k@=1\n", false},
        {"k%01=1\n", false},
        {"k%4=1\n", false},
        {"[a\\b]\nk=1\n", false},
        {"[%General]\nk=1\n", false},
        {"k=\\q\n", false},
        {"k=\\01\n", false},
        {"k=\\x12345\n", false},
        {"k=a\\\n", false},
        {"k=@String(a)\n", false},
        {"k=@Other(a)\n", false},
        {"k=@a,b\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QByteArray(c.text).toPercentEncoding(" =[]\\").constData());
        QVector<IniEntry> entries;
        bool plain = !c.plain;
        EXPECT_EQ(readIniBytes(c.text, entries, IniStreamedValues::Decoded, &plain), IniReading::Read);
        EXPECT_EQ(plain, c.plain);
    }
}

// Line ends of other systems (a carriage return, with or without a line
// feed) and lines of blanks are read as QSettings reads them. A line that is
// no entry, section or comment, or a byte-order mark before such a line,
// makes QSettings report the text as badly formed whatever else it holds:
// the text is told so without being read further.
TEST_F(IniBytesAgainstQSettings, OtherLineEndsAreReadAndBadlyFormedTextIsToldApart)
{
    const TextReading cases[] = {
        {"[General]\r\nname=x\r\n\r\n[actions]\r\n0\\name=a\r\n1\\name=b\r\n", IniReading::Read},
        {"k=1\rl=2\r", IniReading::Read},
        {"k=1\r\r\nl=\"a, b\"\r\n; comment\r\nm=3", IniReading::Read},
        {"k=1\n   \n\t\n \t \r\nl=2\n", IniReading::Read},
        {"[General]\nname=x\n# a comment\n", IniReading::BadlyFormed},
        {"# a comment\n[General]\nname=x\n", IniReading::BadlyFormed},
        {"k=1\ngarbage\nl=2\n", IniReading::BadlyFormed},
        {"k=1\n\"a=b\"\n", IniReading::BadlyFormed},
        {"k=1\n [s]\nl=2\n", IniReading::Read},
        {"\xEF\xBB\xBF[General]\nname=x\n", IniReading::BadlyFormed},
        {"\xEF\xBB\xBF\r\nname=x\r\n", IniReading::BadlyFormed},
        {"\xEF\xBB\xBF;c\nname=x\n", IniReading::BadlyFormed},
        {"\xEF\xBB\xBF", IniReading::BadlyFormed},
        {"\xEF\xBB\xBFname=x\n", IniReading::Read},
        {"\xEF\xBB\xBF\"a\n=b\"\n", IniReading::BadlyFormed},
    };
    for (const auto &c : cases)
        expectReading(c.text, c.reading);
}

// Blanks (spaces and tabs) before a line, around a key and a section's
// name, inside them and around values; a byte-order mark before a key,
// whose bytes then begin the key: all read as QSettings reads them, without
// QSettings.
TEST_F(IniBytesAgainstQSettings, BlanksAndAByteOrderMarkBeforeAKeyAreReadAsQSettingsReadsThem)
{
    const TextReading cases[] = {
        {"\tk\t=\tv\t\n \t l = \" w \" \t\n", IniReading::Read},
        {"a b=1\na\tb\t=2\n", IniReading::Read},
        {"k=\"\ta\t\"\t,\tb\t\n", IniReading::Read},
        {"[ s ]\nk=1\n[s2]\t \nk=2\n[s3] x\nk=3\n\t[a\tb]\nk=4\n[ General ]\ng=5\n", IniReading::Read},
        {"[actions]\n\t0\\name\t=\tcomment\n\t0\\options\\text = Comment 0\t\n", IniReading::Read},
        {"  ;c\n\t; c\nk=1\n", IniReading::Read},
        {"\xEF\xBB\xBFinfo=1\nname=x\n", IniReading::Read},
        {"\xEF\xBB\xBF info=1\n", IniReading::Read},
        {"\xEF\xBB\xBF\tinfo = 1\n[s]\nk=2\n", IniReading::Read},
        {"\xEF\xBB\xBF=1\n", IniReading::Read},
        {"\xEF\xBB\xBF" "a\\b=1\n[General]\nc=2\n", IniReading::Read},
        {"k=1\n\t x\n", IniReading::BadlyFormed},
        {"\xEF\xBB\xBF[a=b]\nk=1\n", IniReading::BadlyFormed},
        {"\xEF\xBB\xBF \t[s]\nk=1\n", IniReading::BadlyFormed},
        {"\xEF\xBB\xBF \t;c\nk=1\n", IniReading::BadlyFormed},
        {"\xEF\xBB\xBF \t\nk=1\n", IniReading::BadlyFormed},
    };
    for (const auto &c : cases)
        expectReading(c.text, c.reading);
    // Values of other bytes than printable ASCII, which QSettings reads as
    // Latin-1, or as UTF-8 after the mark.
    for (const QByteArray &text : {QByteArray("k=caf\xC3\xA9\x01\x7f\n\tl = 1\n"),
                                  QByteArray("\xEF\xBB\xBFk=caf\xC3\xA9\n\tl = 1\n")})
        expectReading(text, IniReading::Read);
}

// The end of a line is found without a look past it, whatever ends the
// line: the walk takes time linear in the text, where a search for a line
// feed through the rest of the text at each line took the square of a text
// whose lines end in carriage returns alone. Past the lines read, the text
// here cannot be read at all: a look there ends the process.
TEST(IniBytesLines, ALineEndIsFoundWithoutALookPastIt)
{
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    char *const memory = static_cast<char *>(
        ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(memory, MAP_FAILED);
    ASSERT_EQ(::mprotect(memory + page, page, PROT_NONE), 0);
    const QByteArray lines = "k=1\rnote\r";
    std::memset(memory, 'x', page);
    std::memcpy(memory, lines.constData(), size_t(lines.size()));
    const QByteArray text = QByteArray::fromRawData(memory, int(2 * page));
    EXPECT_EXIT(
        {
            // The first key ends the walk; the second line ends the reading.
            QStringList keys;
            forEachIniKey(text, [&](const QString &key) { return keys.append(key), false; });
            QVector<IniEntry> entries;
            const IniReading reading = readIniBytes(text, entries);
            std::_Exit(keys == QStringList{"k"} && reading == IniReading::BadlyFormed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    ::munmap(memory, 2 * page);
}

TEST_F(IniBytesAgainstQSettings, ReadingMatchesQSettings)
{
    for (const char *text : {"[General]\ncount=3\nmargins=@@Margins(1 2 3 4)\n\n[items]\n0\\name=first\n",
                             "k=\"a, b\" , c ,\"\"\n", "k=  x  \nl=\" x \"\nm=a\\x20\n", "k=\\x41\\x4a1\nl=@Invalid()\n",
                             "k=@ByteArray(a\\x1b)\nl=@@x,@@y\n", "top=1\n[general]\nsecond=2\n; comment \"\n",
                             "[a%20b]\n%U20ACx=1\n", "k=\"a;b\"\nl=\"x;y\", z\n", "k=\\\"q\\\"\\t\\\\\n", "k=a=b\n",
                             "p=@Point(-3 4)\nr=@Rect(1 2 3 4)\ns=@Size(5 6)\nz=a\\0\\x62\n",
                             "pf=@Variant(\\0\\0\\0\\x1a?\\xf8\\0\\0\\0\\0\\0\\0\\xc0\\0\\0\\0\\0\\0\\0\\0)\n"})
        EXPECT_TRUE(expectSameReading(text)) << text;

    for (const QString &name : {QStringLiteral("serialization/worked-example.ini"),
                                QStringLiteral("serialization/worked-example-typed.ini")}) {
        QFile file(testDataPath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(expectSameReading(file.readAll())) << name.toStdString();
    }
    // Every hostile file the reader takes, it reads as QSettings does.
    const QDir hostile(testDataPath("serialization/hostile"));
    for (const QString &name : hostile.entryList({"*.ini"}, QDir::Files)) {
        QFile file(hostile.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        expectSameReading(file.readAll());
    }

    // Random trees written by QSettings, and the same text with bytes changed.
    QRandomGenerator random(7);
    int taken = 0;
    for (int round = 0; round < 100; ++round) {
        QByteArray text = writtenByQSettings(randomEntries(random));
        taken += expectSameReading(text) ? 1 : 0;
        if (text.isEmpty())
            continue;
        static const char bytes[] = " ,\"\\=;[]%\n@x\r\t#\xe9\x01";
        text[int(random.bounded(text.size()))] = bytes[random.bounded(int(sizeof(bytes) - 1))];
        expectSameReading(text);
        expectSameKeys(text);
    }
    EXPECT_GT(taken, 50);
}
