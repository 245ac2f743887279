/*
 * Pins down the error value, the exception with numbered messages and the throwing helper. An
 * error is a list of "key=value" entries that also converts to its message text and to a truth
 * value. An exception looks up a text by code, puts extra arguments into its placeholders and can
 * append itself to an argument list.
 */
#include "kvferror.h"
#include "kvfutil.h"

#include <gtest/gtest.h>

TEST(KVFError, DefaultHoldsNoError)
{
    const KVFError error;
    EXPECT_TRUE(!error);
    EXPECT_FALSE(error);
    EXPECT_EQ(QString(error), "ok!");
    EXPECT_TRUE(error.args().empty());
}

TEST(KVFError, EmptyMessageCountsAsNoErrorDespiteEntries)
{
    const KVFError error(QString(), "a.cpp", 7);
    // The truth value follows the message text, not the number of entries: three entries with an
    // empty message still mean no error.
    EXPECT_TRUE(!error);
    const std::vector<QString> expected{"msg=", "file=a.cpp", "line=7"};
    EXPECT_EQ(static_cast<const std::vector<QString> &>(error), expected);
}

TEST(KVFError, MessageMakesItTrueAndComparable)
{
    const KVFError error("Disk full", "b.cpp", 12);
    EXPECT_FALSE(!error);
    EXPECT_TRUE(error);
    EXPECT_EQ(QString(error), "Disk full");
    EXPECT_TRUE(error == QString("Disk full"));
    EXPECT_TRUE(error != QString("ok!"));
}

TEST(KVFError, FirstFileIdWins)
{
    KVFError error("x", "c.cpp", 1);
    EXPECT_EQ(error.GetFileId(), "");
    error.SetFileId("a");
    // The second call must change nothing, so the identifier set first is kept.
    error.SetFileId("b");
    EXPECT_EQ(error.GetFileId(), "a");
}

TEST(KVFException, TableTextsAndUnknownCodes)
{
    // Codes 5, 13 and 70 have no text of their own and fall back to "Unknown error".
    struct Case { unsigned code; const char *text; };
    const Case cases[] = {
        {0, "OK!"},
        {26, "%s not found"},
        {64, "This folder has content checked out or last revised by another user, only user "
             "\"admin\" can delete"},
        {5, "Unknown error"},
        {13, "Unknown error"},
        {70, "Unknown error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(KVFException::GetErrorMessage(c.code), c.text);
        EXPECT_EQ(KVFException::OurFormatMessage(c.code), c.text);
        EXPECT_FALSE(KVFException::IsTransient(c.code));
    }
}

TEST(KVFException, FormatsExtraArgumentsIntoPlaceholders)
{
    EXPECT_EQ(KVFException(25, "f.cpp", 3, "Report").OurFormatMessage(), "Report already exists");
    // Without an extra argument the placeholder stays in the text as it is.
    EXPECT_EQ(KVFException(25, "f.cpp", 3).OurFormatMessage(), "%s already exists");
    // The argument is inserted as plain text: its own "%d" must not be read as another
    // placeholder.
    EXPECT_EQ(KVFException(51, "f.cpp", 3, "Größe %d").OurFormatMessage(), "File error - Größe %d");
    EXPECT_EQ(KVFException(63, "f.cpp", 3, "x.txt").OurFormatMessage(),
              "Can not move this file, \nx.txt already exists.\n\nPlease choose another location "
              "or delete the existing file");
}

TEST(KVFException, AsArgsAppendsCodeInHexAndIndexedArguments)
{
    std::vector<QString> args{"keep=1"};
    // Code 26 is written in hexadecimal as 1a. File and line take indexes 0 and 1; the empty
    // argument is left out without using up an index, so "Extra" gets 3.
    KVFException(26, "g.cpp", 44, "Part", QString(), "Extra").AsArgs(args);
    const std::vector<QString> expected{"keep=1", "rc=1a", "rc_arg:0=g.cpp", "rc_arg:1=44",
                                        "rc_arg:2=Part", "rc_arg:3=Extra"};
    EXPECT_EQ(args, expected);
}

TEST(KVFThrow, ThrowsErrorWithPlace)
{
    try {
        _KVFThrow("Broken", "h.cpp", 99);
        // Reached only if the helper returns instead of throwing.
        FAIL() << "no throw";
    } catch (const KVFError &error) {
        EXPECT_EQ(QString(error), "Broken");
        const std::vector<QString> expected{"msg=Broken", "file=h.cpp", "line=99"};
        EXPECT_EQ(error.args(), expected);
    }
}
