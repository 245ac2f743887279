/*
 * Pins down the exact output of the small text, vector, path, date and locale helpers, mostly
 * through tables of input and expected result. The odd cases are deliberate parts of the tables,
 * as callers may depend on them.
 */
#include "kvferror.h"
#include "kvfutil.h"

#include <QLocale>

#include <gtest/gtest.h>

using Texts = std::vector<QString>;

TEST(KVFUtil, TextHelpers)
{
    // The six bytes are a, b, the two of ø, the null and c. The result stops at the null and holds
    // ø as the single Latin-1 byte F8.
    EXPECT_EQ(Q2S(QString::fromUtf8("abø\0cd", 6)), std::string("ab\xf8"));
    EXPECT_EQ(_stricmp("ABC", "abc"), 0);
    EXPECT_LT(_stricmp("abc", "ABD"), 0);
    EXPECT_EQ(_strnicmp("abcX", "ABCy", 3), 0);
    const char *literal = "x";
    EXPECT_EQ(tr(literal), literal);
    // Quotes inside a text are not doubled or escaped.
    EXPECT_EQ(StringVectorAsCSVQuoted(Texts{"a", "b\"c", ""}), "\"a\",\"b\"c\",\"\"");
    EXPECT_EQ(StringVectorAsCSVQuoted(Texts{}), "");
    QStringList list{"keep"};
    VectorToQStringList(Texts{"a", "b"}, list);
    EXPECT_EQ(list, QStringList({"keep", "a", "b"}));
    EXPECT_EQ(ToQStringList(Texts{"x"}), QStringList{"x"});
}

TEST(KVFUtil, RemoveVectorEntryRemovesFirstMatchAcrossParallelVectors)
{
    Texts values{"a", "b", "a"};
    Texts p1{"1", "2", "3"};
    Texts p2{"x", "y", "z", "extra"};
    // Only the first "a" goes, and the same index is removed from each parallel vector. A longer
    // vector keeps its surplus entries.
    EXPECT_TRUE(RemoveVectorEntryIfExists(values, p1, p2, "a"));
    EXPECT_EQ(values, (Texts{"b", "a"}));
    EXPECT_EQ(p1, (Texts{"2", "3"}));
    EXPECT_EQ(p2, (Texts{"y", "z", "extra"}));
    // The match is by exact case, and a miss leaves the vectors as they were.
    EXPECT_FALSE(RemoveVectorEntryIfExists(values, p1, "A"));
    EXPECT_EQ(values.size(), 2u);
    EXPECT_TRUE(RemoveVectorEntryIfExists(values, "a"));
    EXPECT_EQ(values, Texts{"b"});
}

TEST(KVFUtil, TokeniseSplitsAtSingleSeparators)
{
    struct Case { const char *text; const char *separators; bool keepEmpty; Texts pieces; };
    // Pieces are appended after what the vector already holds. With empty pieces kept, a separator
    // at either end yields one too: ",a;b," gives "", a, b and "".
    const Case cases[] = {
        {"a,,b", ",", true, {"keep", "a", "", "b"}},
        {"a,,b", ",", false, {"keep", "a", "b"}},
        {",a;b,", ",;", true, {"keep", "", "a", "b", ""}},
        {"a-b^c", "-^", false, {"keep", "a", "b", "c"}},
        // The separators form a character class: a leading "^" negates it.
        {"a-b^c", "^-", false, {"keep", "-"}},
        {"a]b", "]", false, {"keep", "a", "b"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Texts pieces{"keep"};
        Tokenise(c.text, pieces, c.separators, c.keepEmpty);
        EXPECT_EQ(pieces, c.pieces);
    }
}

TEST(KVFUtil, EncodeXMLTag)
{
    struct Case { const char *in; const char *out; };
    // A leading digit, of any script shown here, gets an underscore in front, and characters not
    // allowed in a tag become underscores. Letters such as ö and ß stay.
    const Case cases[] = {
        {"3D Size%", "_3D_Size_"}, {"9lives", "_9lives"}, {"Größe 2", "Größe_2"}, {"", ""},
        {"٣x", "_٣x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(EncodeXMLTag(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
    // The emoji takes two UTF-16 units but must become one reference to its whole code point.
    EXPECT_EQ(EncodeXMLExtendedChars(QString::fromUtf8("aé😀")), "a&#233;&#128512;");
}

TEST(KVFUtil, NormalizePaths)
{
    struct Case { const char *in; const char *unix; const char *win; };
    // Lower-cases, drops one trailing separator and halves doubled ones in a single pass, so
    // "A///B/" keeps two. Only the Windows form preserves the leading pair of a server path.
    const Case cases[] = {
        {"C:\\Data\\Logs\\", "c:/data/logs", "c:\\data\\logs"},
        {"/", "", ""},
        {"A///B/", "a//b", "a\\\\b"},
        {"//server/share/", "/server/share", "\\\\server\\share"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(NormalizePath(c.in), c.unix);
        EXPECT_EQ(NormalizePathWin(c.in), c.win);
        EXPECT_EQ(NormalizePath(c.in, true), c.win);
        EXPECT_EQ(NormalizePath(c.in, false), c.unix);
    }
}

TEST(KVFUtil, MonthsAndBuildStamp)
{
    EXPECT_EQ(GetMonthAsXX("Jan"), "01");
    EXPECT_EQ(GetMonthAsXX("Dec"), "12");
    // Anything but the exact three-letter form throws.
    for (const char *bad : {"jan", "", "January"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(GetMonthAsXX(bad), KVFError);
    }
    EXPECT_EQ(BuildDateTime("May 20 2021", "14:55:46"), "2021/05/20-14:55:46");
    // The compiler's date pads a one-digit day with a blank, which has to become a zero.
    EXPECT_EQ(BuildDateTime("Feb  5 2024", "01:02:03"), "2024/02/05-01:02:03");
    EXPECT_TRUE(QRegExp("\\d{4}/\\d\\d/\\d\\d-\\d\\d:\\d\\d:\\d\\d").exactMatch(BuildDateTime()));
}

TEST(KVFUtil, MachineAddressDotted)
{
    const MachineAddressX address{{0, 17, 34, 51, 170, 255}};
    // Six pairs of digits and five dots make 17 characters, and the null fills the 18th byte.
    char buffer[18];
    EXPECT_EQ(address.Dotted(buffer), 17);
    EXPECT_STREQ(buffer, "00.11.22.33.AA.FF");
}

TEST(KVFUtil, LocaleFormatsKeepTheirFirstLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The language code follows the default locale at each call, but the number formats keep the
    // locale of their first use. The German results hold only if nothing in the process formatted
    // a number earlier.
    EXPECT_EQ(KVFGetLocale(), "de");
    EXPECT_EQ(KVFFormatLocalCcy(1234.5), "1.234,50");
    EXPECT_EQ(KVFFormatLocalInt(1234567), "1.234.567");
    // Text that is no number is formatted as zero.
    EXPECT_EQ(KVFFormatLocalInt(QString("nan")), "0");
    EXPECT_EQ(KVFFormatLocalInt(QString("-42")), "-42");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(KVFFormatLocalCcy(1234.5), "1.234,50");
    EXPECT_EQ(KVFGetLocale(), "en");
    QLocale::setDefault(saved);
}
