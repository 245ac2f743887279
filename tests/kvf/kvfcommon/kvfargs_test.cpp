/*
 * Pins down the name=value argument lists and their binary payload. KVFArgs works on a plain
 * vector of entries and searches it on each lookup, while KVFParsedArgs sorts the entries into
 * scalars and vectors first. The two differ on duplicates, booleans, missing names and zero bytes,
 * so much of the file fixes those differences in place. A payload made by AsByteArray is read back
 * by FromByteArray or by Parse, and the tests also give both decoders damaged payloads.
 */
#include "kvfargs.h"
#include "kvferror.h"
#include "kvfparsedargs.h"
#include "testbytes.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<QString>;

} // namespace

TEST(KVFArgs, MakersAppendInOrder)
{
    Args args;
    KVFArgs::MakeArg(args, "a", "1");
    KVFArgs::MakeArg(args, "v", Args{"x", "y", "z"});
    // The index is the largest unsigned 64-bit value, which would come out as -1 if it passed
    // through a signed type.
    KVFArgs::MakeIndexedArg(args, "i", 18446744073709551615ull, "big");
    KVFArgs::MakeIndexedArgs(args, "l", QStringList{"p", "q"});
    // An empty list adds nothing, not even an entry with the bare name, so a reader cannot tell it
    // from a list that was never sent.
    KVFArgs::MakeIndexedArgs(args, "none", QStringList{});
    KVFArgs::MakeBoolArg(args, "t", true);
    KVFArgs::MakeBoolArg(args, "f", false);
    const Args expected{"a=1",   "v:0=x", "v:1=y", "v:2=z", "i:18446744073709551615=big",
                        "l:0=p", "l:1=q", "t=y",   "f=n"};
    EXPECT_EQ(args, expected);
}

TEST(KVFArgs, LookupRulesDifferByOperation)
{
    const Args args{"key=one=two", "empty=", "noequals", "mode=x:y", "list:0=a", "list:1=b",
                    "key=later"};
    // An entry is split at its first "=", so the value keeps the second one. Of the two "key"
    // entries the first wins, whereas KVFParsedArgs keeps the last.
    EXPECT_EQ(KVFArgs::NamedArg(args, "key"), "one=two");
    EXPECT_EQ(KVFArgs::NamedArg(args, "empty"), "");
    EXPECT_TRUE(KVFArgs::HasNamedArg(args, "empty"));
    EXPECT_FALSE(KVFArgs::HasNamedArg(args, "noequals"));
    EXPECT_EQ(KVFArgs::NamedArg(args, "noequals", true), "");
    EXPECT_EQ(KVFArgs::NamedArg(args, "mode"), "x:y");
    EXPECT_TRUE(KVFArgs::HasNamedArg(args, "mode"));
    // The test for presence compares the whole name before "=", index included, so "list:0" is
    // found but "list" is not.
    EXPECT_FALSE(KVFArgs::HasNamedArg(args, "list"));
    EXPECT_TRUE(KVFArgs::HasNamedArg(args, "list:0"));

    Args values;
    // The vector form wants a colon in the name. In "mode=x:y" the colon belongs to the value, so
    // the entry does not count as an element.
    KVFArgs::NamedArg(args, "mode", values);
    EXPECT_TRUE(values.empty());
    KVFArgs::NamedArg(args, "list", values);
    EXPECT_EQ(values, (Args{"a", "b"}));
    EXPECT_EQ(KVFArgs::NamedScalarArgFromVector(args, "list"), "a");
    EXPECT_EQ(KVFArgs::NamedScalarArgFromVector(args, "missing"), "");
}

TEST(KVFArgs, BoolReadsOnlyY)
{
    // A "1" is false here and a missing name is simply false. KVFParsedArgs::NamedBool accepts "1"
    // and throws for a missing name.
    const Args args{"a=y", "b=Y", "c=1", "d=yes", "e=n"};
    struct Case { const char *name; bool value; };
    const Case cases[] = {{"a", true}, {"b", true}, {"c", false}, {"d", false}, {"e", false},
                          {"missing", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KVFArgs::NamedBoolArg(args, c.name), c.value);
    }
}

TEST(KVFArgs, RemoveNamedKeepsOrderAndDropsEntriesWithoutEquals)
{
    Args args{"a=1", "list:0=x", "b=2", "junk", "mode=x:y", "list:1=y", ":z=3", "c=3"};
    // Removing "list" takes out its indexed entries as well. "junk" goes too although nobody named
    // it, while "mode=x:y" stays because its colon comes after the "=".
    KVFArgs::RemoveNamed(args, "list");
    EXPECT_EQ(args, (Args{"a=1", "b=2", "mode=x:y", ":z=3", "c=3"}));
    // A name that starts with a colon is matched whole, so ":z" has to be given with its colon.
    KVFArgs::RemoveNamed(args, std::set<QString>{"mode", "c", ":z"});
    EXPECT_EQ(args, (Args{"a=1", "b=2"}));
}

TEST(KVFArgs, StringJoinAndSplit)
{
    EXPECT_EQ(KVFArgs::AsString(Args{"x=1", "y=2"}, ','), "x=1,y=2");
    EXPECT_EQ(KVFArgs::AsString(Args{}, ','), "");
    Args args{"keep=0"};
    // New entries are appended after "keep=0", and the empty pieces between and after the
    // separators are skipped.
    KVFArgs::FromString(args, "x=1,,y=2,", ",");
    EXPECT_EQ(args, (Args{"keep=0", "x=1", "y=2"}));
    // The separator is matched as a whole and by case: the text splits at "SEP" but not at "sep",
    // leaving "a" and "bsepc".
    KVFArgs::FromString(args, "aSEPbsepc", "SEP");
    EXPECT_EQ(args.back(), "bsepc");
}

TEST(KVFPayload, EncodesByteForByte)
{
    struct Case { const char *name; Args args; QByteArray payload; };
    // A payload is a two-byte count followed by the entries, each with a four-byte length and its
    // text. Both numbers have the low byte first, so the two characters of "a=" are preceded by 2,
    // 0, 0, 0.
    const Case cases[] = {
        {"empty", {}, bytes({0, 0})},
        {"one", {"x=1"}, bytes({1, 0, 3, 0, 0, 0, 'x', '=', '1'})},
        {"two", {"a=", "bc=d"},
         bytes({2, 0, 2, 0, 0, 0, 'a', '=', 4, 0, 0, 0, 'b', 'c', '=', 'd'})},
        // UTF-8 byte length, not character count: "ø" is C3 B8, "€" E2 82 AC.
        {"utf8", {QString::fromUtf8("n=ø€")},
         bytes({1, 0, 7, 0, 0, 0, 'n', '=', 0xC3, 0xB8, 0xE2, 0x82, 0xAC})},
        // Zero bytes are part of the text, both ways.
        {"nul", {QString::fromUtf8("a=b\0c", 5)}, bytes({1, 0, 5, 0, 0, 0, 'a', '=', 'b', 0, 'c'})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KVFArgs::AsByteArray(c.args), c.payload);
        Args decoded;
        KVFArgs::FromByteArray(c.payload, decoded);
        EXPECT_EQ(decoded, c.args);
    }
}

TEST(KVFPayload, CountWrapsAndDecoderReadsToTheEnd)
{
    // The count has 16 bits, so 65537 entries wrap to 65537 - 65536 = 1. The decoder must
    // therefore ignore the count and read to the end of the data to get them all back.
    Args many(65537, QStringLiteral("k=v"));
    const QByteArray payload = KVFArgs::AsByteArray(many);
    EXPECT_EQ(payload.left(2), bytes({1, 0}));
    Args decoded;
    KVFArgs::FromByteArray(payload, decoded);
    EXPECT_EQ(decoded.size(), 65537u);

    // The count says 0 but two entries follow. Both are decoded and added after what the vector
    // already holds.
    const QByteArray zeroCount = bytes({0, 0, 1, 0, 0, 0, 'a', 1, 0, 0, 0, 'b'});
    Args appended{"first=1"};
    KVFArgs::FromByteArray(zeroCount, appended);
    EXPECT_EQ(appended, (Args{"first=1", "a", "b"}));
}

// Malformed payloads: the decoders stop without reading past the data.
TEST(KVFPayload, HostileInputsAreBounded)
{
    struct Case { const char *name; QByteArray payload; Args entries; };
    // Three rules decide these cases. Fewer than four length bytes or a negative length ends the
    // decoding and keeps the earlier entries; a length beyond the end takes the bytes that are
    // left; a zero length gives an empty entry. In "zero lengths" the eight bytes after the count
    // make two entries, although the count says three.
    const Case cases[] = {
        {"nothing", QByteArray(), {}},
        {"one byte", bytes({5}), {}},
        {"count only", bytes({9, 9}), {}},
        {"short length", bytes({1, 0, 3}), {}},
        {"three length bytes", bytes({1, 0, 3, 0, 0}), {}},
        {"negative length", bytes({1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'a', '=', '1'}), {}},
        {"most negative", bytes({1, 0, 0, 0, 0, 0x80, 'a'}), {}},
        {"overlong", bytes({1, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a', '=', '1'}), {"a=1"}},
        {"length past end", bytes({1, 0, 9, 0, 0, 0, 'a', '=', '1'}), {"a=1"}},
        {"truncated tail", bytes({2, 0, 3, 0, 0, 0, 'a', '=', '1', 2, 0}), {"a=1"}},
        {"bad after good", bytes({2, 0, 3, 0, 0, 0, 'a', '=', '1', 0xFE, 0xFF, 0xFF, 0xFF, 'x'}),
         {"a=1"}},
        {"zero lengths", bytes({3, 0, 0, 0, 0, 0, 0, 0, 0, 0}), {"", ""}},
        {"invalid utf8", bytes({1, 0, 3, 0, 0, 0, 'a', '=', 0xFF}), {QString::fromUtf8("a=\xff")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Exact-size copies so that the sanitizer sees any read past the data.
        const QByteArray exact(c.payload.constData(), c.payload.size());
        Args decoded;
        KVFArgs::FromByteArray(exact, decoded);
        EXPECT_EQ(decoded, c.entries);
        KVFParsedArgs parsed(exact);
        parsed.Parse();
        EXPECT_TRUE(parsed.IsParsed());
    }
}

TEST(KVFParsedArgs, FilesScalarsAndVectors)
{
    KVFParsedArgs parsed(Args{"v:5=first", "s=1", "v:0=second", "s=2", ":x=1", "noeq",
                              "e=", "mode=x:y"});
    // Elements keep the order in which they arrive. The index is not used for sorting, so "v:5"
    // stays ahead of "v:0".
    EXPECT_EQ(parsed.NamedVector("v"), (Args{"first", "second"}));
    EXPECT_FALSE(parsed.HasNamedArg("v"));
    // A repeated scalar is overwritten, so the last value wins.
    EXPECT_EQ(parsed.NamedScalar("s"), "2");
    // In ":x=1" nothing stands before the colon, so the value is filed as a vector under the empty
    // name.
    EXPECT_EQ(parsed.NamedVector(""), (Args{"1"}));
    EXPECT_EQ(parsed.NamedScalar("e"), "");
    EXPECT_TRUE(parsed.HasNamedArg("e"));
    EXPECT_FALSE(parsed.HasNamedArg("noeq"));
    EXPECT_EQ(parsed.NamedScalar("mode"), "x:y");
    EXPECT_TRUE(parsed.NamedVector("missing").empty());
}

TEST(KVFParsedArgs, PayloadIsDecodedOnlyWhenParsed)
{
    const QByteArray payload = KVFArgs::AsByteArray(Args{"a=1", "v:0=x"});
    KVFParsedArgs parsed(payload);
    // The constructor just stores the payload. Until Parse() runs, lookups find nothing.
    EXPECT_FALSE(parsed.HasNamedArg("a"));
    parsed.Parse();
    EXPECT_EQ(parsed.NamedScalar("a"), "1");
    // Parsing again does not clear the earlier result: the scalar is overwritten with the same
    // value, but the vector gets its element a second time.
    parsed.Parse();
    EXPECT_EQ(parsed.NamedScalar("a"), "1");
    EXPECT_EQ(parsed.NamedVector("v"), (Args{"x", "x"}));
    // FromRaw starts afresh and decodes at once, so the element is there once and no Parse() call
    // is needed.
    parsed.FromRaw(payload);
    EXPECT_EQ(parsed.NamedVector("v"), (Args{"x"}));

    KVFParsedArgs tiny(bytes({1, 0}));
    tiny.Parse();
    EXPECT_TRUE(tiny.Scalars().empty());
}

TEST(KVFParsedArgs, EntriesEndAtAZeroByteAndLongLengthTakesTheRest)
{
    // The first entry is cut at its zero byte and gives a = "b". The third claims 50 bytes with
    // three left, so it takes those three and gives d = "1".
    const QByteArray payload = bytes({3, 0, 5, 0, 0, 0, 'a', '=', 'b', 0, 'c', 6, 0, 0, 0, 'v', ':', '0', 0, '=',
                                      'x', 50, 0, 0, 0, 'd', '=', '1'});
    KVFParsedArgs parsed(payload);
    parsed.Parse();
    EXPECT_EQ(parsed.Scalars(), (std::map<QString, QString>{{"a", "b"}, {"d", "1"}}));
    EXPECT_TRUE(parsed.Vectors().empty());  // "v:0" has no "=" before its zero byte
    // The argument list of the same payload keeps every byte.
    Args list;
    KVFArgs::FromByteArray(payload, list);
    EXPECT_EQ(list, (Args{QString::fromUtf8("a=b\0c", 5), QString::fromUtf8("v:0\0=x", 6), "d=1"}));
    // A set made from that list reads as the payload does.
    const KVFParsedArgs fromList(list);
    EXPECT_EQ(fromList.Scalars(), parsed.Scalars());
    EXPECT_TRUE(fromList.Vectors().empty());
}

TEST(KVFParsedArgs, BoolsAndRequiredLookups)
{
    const KVFParsedArgs parsed(Args{"a=y", "b=Y", "c=1", "d=yes", "e=n", "v:0=1", "v:1=2"});
    struct Case { const char *name; bool value; };
    const Case cases[] = {{"a", true}, {"b", true}, {"c", true}, {"d", false}, {"e", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parsed.NamedBool(c.name), c.value);
    }
    // The second argument allows the name to be missing, which then reads as false or as an empty
    // string. Without it the lookup throws, and the error names the missing scalar.
    EXPECT_FALSE(parsed.NamedBool("missing", true));
    EXPECT_EQ(parsed.NamedScalar("missing", true), "");
    try {
        parsed.NamedBool("missing");
        // Reached only if the call above did not throw, so a lookup that quietly succeeds fails
        // the test.
        FAIL() << "no throw";
    } catch (const KVFError &error) {
        EXPECT_EQ(QString(error), "Internal error missing scalar missing");
    }
    EXPECT_EQ(parsed.NamedScalarFromVector("absent"), "");
    // The vector has two elements. With the flag set the first one is returned; without it, asking
    // for a single value from several is an error. An absent vector gives an empty string even
    // without the flag.
    EXPECT_EQ(parsed.NamedScalarFromVector("v", true), "1");
    try {
        parsed.NamedScalarFromVector("v");
        FAIL() << "no throw";
    } catch (const KVFError &error) {
        EXPECT_EQ(QString(error), "Internal error");
    }
}

TEST(KVFParsedArgs, VectorAndPayloadFormsAnswerAlike)
{
    // The entries include a value with a second "=" and a name outside ASCII, where a direct
    // vector and a trip through UTF-8 bytes could come out differently.
    const Args args{"a=1", "b=x=y", "v:0=p", "v:1=q", QString::fromUtf8("ü=ß")};
    const KVFParsedArgs fromVector(args);
    KVFParsedArgs fromPayload(KVFArgs::AsByteArray(args));
    fromPayload.Parse();
    EXPECT_EQ(fromVector.Scalars(), fromPayload.Scalars());
    EXPECT_EQ(fromVector.Vectors(), fromPayload.Vectors());
    // The set built from a vector must encode to the same bytes that the other set was given.
    EXPECT_EQ(fromVector.Payload(), fromPayload.Payload());
}
