/*
 * Tests the log through the file it writes: which categories get in, how long lines are split,
 * when a file is archived and what is masked. A test writes a settings file, starts the program,
 * logs some lines and compares the file with the time stamps taken off. Switching logging on and
 * off, holding lines back and logging from a second thread are covered as well. The last test
 * shows which messages other classes send to the log on their own.
 */
#include "kvfargs.h"
#include "kvferror.h"
#include "kvflog.h"
#include "kvfutil.h"
#include "kvfmessagetype.h"
#include "kvfparsedargs.h"
#include "kvftestenv.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

namespace {

struct Key { const char *key; const char *value; };

} // namespace

class KVFLogTest : public KVFTestEnv
{
protected:
    // Starts the program "prog" with these keys in its group "kvf".
    void startWith(std::initializer_list<Key> keys)
    {
        QDir().mkpath(path("userroot/prog"));
        QSettings ini(path("userroot/prog/client.ini"), QSettings::IniFormat);
        for (const Key &k : keys)
            ini.setValue(QStringLiteral("kvf/") + k.key, k.value);
        // The settings must be on disk before startProgram(), which runs while this object still
        // exists.
        ini.sync();
        startProgram();
    }

    QString logFile() const { return path("userroot/prog/log/prog.log"); }

    // Returns the lines without their CR LF ends. A missing file gives an empty list, just as an
    // empty file does.
    QStringList fileLines() const
    {
        QFile file(logFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
        // The file ends with a line break, so split() leaves one empty piece at the end, which is
        // not a line.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    // The line texts without their stamps.
    QStringList bodies() const
    {
        QStringList result;
        static const QRegularExpression stamp("^\\d{4}/\\d\\d/\\d\\d-\\d\\d:\\d\\d:\\d\\d: ");
        for (const QString &line : fileLines()) {
            EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
            // The stamp takes 21 characters: 10 for the date, a dash, 8 for the time, then a colon
            // and a blank.
            result << line.mid(21);
        }
        return result;
    }
};

TEST_F(KVFLogTest, CategoriesDecideWhatIsWrittenAndItsPrefix)
{
    startWith({{"logcommands", "Y"}});
    KVFLog(KVFLog::Always) << "always " << 42;
    KVFLog(KVFLog::Commands) << "command";
    // Indent replaces the prefix with five blanks, the width of "CMD: ", so the text lines up with
    // the line before it.
    KVFLog(KVFLog::Commands | KVFLog::Indent) << "follow-up";
    KVFLog(KVFLog::Sql) << "dropped";
    EXPECT_EQ(bodies(), QStringList({"***: always 42", "CMD: command", "     follow-up"}));
}

TEST_F(KVFLogTest, NothingIsWrittenWhenNoCategoryIsOn)
{
    startWith({});
    // Even the category Always is written only while some other category is switched on.
    KVFLog(KVFLog::Always) << "not written";
    EXPECT_FALSE(QFile::exists(logFile()));
    std::vector<QString> report;
    KVFLog::LogStateReport(report);
    EXPECT_EQ(report, std::vector<QString>{"logging is off"});
}

TEST_F(KVFLogTest, SplitsLongLines)
{
    struct Case { QString text; std::vector<QString> pieces; };
    const QString a300(300, 'a');
    const QString lf = QString(40, 'b') + '\n' + QString(159, 'c');
    const QString commas = QString(100, 'd') + ',' + QString(50, 'e');
    const QString blanks = QString(120, 'f') + ' ' + QString(50, 'g');
    // Pieces hold at most 133 characters: 300 gives 133 + 133 + 34. A long text breaks first at a
    // line feed, after a comma, which stays, or at a blank, which is dropped. A text that fits in
    // one piece is not broken, and its line feed becomes a blank.
    const Case cases[] = {
        {a300, {QString(133, 'a'), QString(133, 'a'), QString(34, 'a')}},
        {lf, {QString(40, 'b'), QString(133, 'c'), QString(26, 'c')}},
        {"short\nline", {"short line"}},
        {commas, {QString(100, 'd') + ',', QString(50, 'e')}},
        {blanks, {QString(120, 'f'), QString(50, 'g')}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.left(20).toStdString());
        EXPECT_EQ(KVFLog::SplitLine(c.text), c.pieces);
    }
}

TEST_F(KVFLogTest, SplitPiecesAreIndentedInTheFile)
{
    startWith({{"logerrors", "y"}});
    // The stamp is passed in, which lets the test check that a continued piece carries the same
    // one, followed by five blanks.
    KVFLog::_Write(QString(300, 'a'), "2026/01/02-03:04:05");
    const QStringList lines = bodies();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(fileLines()[2].startsWith("2026/01/02-03:04:05:      a"));
    EXPECT_EQ(lines[0], QString(133, 'a'));
    EXPECT_EQ(lines[1], "     " + QString(133, 'a'));
    EXPECT_EQ(lines[2], "     " + QString(34, 'a'));
}

TEST_F(KVFLogTest, ZeroOrInvalidMaximumSizeIsLoggingOff)
{
    // A size that is not a number has the same effect as 0: logging is off although a category is
    // switched on.
    for (const char *size : {"0", "ten"}) {
        SCOPED_TRACE(size);
        // Log and settings are reset in each round, so the second start reads the new size and not
        // the one from before.
        KVFLog::Reset();
        KVFSettings::Reset();
        KVFSettings::theApplicationFolder = path("bin");
        startWith({{"logerrors", "y"}, {"maxlogsize", size}});
        KVFLog(KVFLog::Errors) << "x";
        EXPECT_TRUE(fileLines().isEmpty());
        std::vector<QString> report;
        KVFLog::LogStateReport(report);
        EXPECT_EQ(report, std::vector<QString>{"logging is off"});
    }
}

TEST_F(KVFLogTest, OversizedLogIsArchivedBeforeTheNextLine)
{
    startWith({{"logerrors", "y"}});
    KVFLog(KVFLog::Errors) << "first";
    {
        QFile file(logFile());
        ASSERT_TRUE(file.open(QIODevice::Append));
        // Fills the file up to 10000001 bytes whatever the first line took. No maximum is
        // configured, so the built-in limit applies.
        file.write(QByteArray(10000001 - int(file.size()), 'z'));
    }
    KVFLog(KVFLog::Errors) << "second";
    // The size is checked before a line is written: the full file is moved away first, and
    // "second" begins the new one.
    EXPECT_EQ(bodies(), QStringList({"ERR: second"}));
    const QStringList archives = QDir(path("userroot/prog/log")).entryList({"prog@*.log"});
    ASSERT_EQ(archives.size(), 1);
    EXPECT_TRUE(QRegularExpression("^prog@\\d{14}\\.log$").match(archives[0]).hasMatch());
    EXPECT_EQ(QFileInfo(path("userroot/prog/log/" + archives[0])).size(), 10000001);
}

TEST_F(KVFLogTest, StartUpArchivesLastRunAndKeepsOnlyRecentArchivesOfThisProgram)
{
    const QString logDir = path("userroot/prog/log");
    QDir().mkpath(logDir);
    const QDateTime now = QDateTime::currentDateTime();
    auto makeFile = [&](const QString &name, int daysBack) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old\r\n");
        // Written out before the time is set; data still in the buffer would otherwise be written
        // on closing and make the file look new.
        file.flush();
        file.setFileTime(now.addDays(-daysBack), QFileDevice::FileModificationTime);
    };
    // Age is judged by modification time, not by the date in the name: of two names from 2020, the
    // file 5 days old goes and the one 4 days old stays.
    makeFile(logDir + "/prog@20200101000000.log", 5);
    makeFile(logDir + "/prog@20200102000000.log", 4);
    // Belongs to another program, so it stays even at 9 days.
    makeFile(logDir + "/other@20200101000000.log", 9);
    makeFile(logDir + "/prog.log", 9);
    makeFile(path("userroot/prog/keep.log.1"), 9);
    makeFile(path("userroot/prog/other.log"), 9);

    startWith({});
    // No category is on, so this line is not written and prog.log does not come back after being
    // archived.
    KVFLog(KVFLog::Errors) << "start";

    EXPECT_FALSE(QFile::exists(logDir + "/prog@20200101000000.log"));
    EXPECT_TRUE(QFile::exists(logDir + "/prog@20200102000000.log"));
    EXPECT_TRUE(QFile::exists(logDir + "/other@20200101000000.log"));
    EXPECT_TRUE(QFile::exists(path("userroot/prog/keep.log.1")));
    EXPECT_TRUE(QFile::exists(path("userroot/prog/other.log")));
    EXPECT_FALSE(QFile::exists(logDir + "/prog.log"));
    // The last run's log became an archive with today's copy time.
    EXPECT_EQ(QDir(logDir).entryList({"prog@2*.log"}).size(), 2);
}

TEST_F(KVFLogTest, HighVolumeLinesWaitForFlush)
{
    startWith({{"logdebughigh", "y"}});
    KVFLog(KVFLog::DebugHigh) << "held one";
    KVFLog(KVFLog::DebugHigh) << "held two";
    // Lines of this category are held back until Flush(), which then writes them in their original
    // order.
    EXPECT_TRUE(fileLines().isEmpty());
    KVFLog::Flush();
    EXPECT_EQ(bodies(), QStringList({"DBG: held one", "DBG: held two"}));
}

TEST_F(KVFLogTest, LinesOfOtherThreadsMeetTheFileSwitchedOnAndOff)
{
    // Run under ThreadSanitizer this shows a line that looks at the file
    // while another thread opens or closes it.
    startWith({});
    constexpr int Lines = 200;
    std::thread writer([] {
        for (int i = 0; i < Lines; ++i) {
            KVFLog(KVFLog::Debug) << "line " << i;
            KVFLog(KVFLog::DebugHigh) << "held " << i;
        }
    });
    for (int i = 0; i < Lines; ++i) {
        // Even rounds switch on DebugHigh and odd rounds Debug, so both kinds of line meet a file
        // that is being opened and closed.
        KVFLog::SetOptions(i % 2 ? KVFLog::Debug : KVFLog::DebugHigh);
        KVFLog::LoggingOff();
    }
    writer.join();
    KVFLog::Flush();
    // How many lines get through depends on timing, so the count is not checked, only that those
    // in the file start as they should.
    for (const QString &line : bodies())
        EXPECT_TRUE(line.startsWith("DBG: line ") || line.startsWith("DBG: held ")) << line.toStdString();
}

TEST_F(KVFLogTest, TruncateWhileOffLeavesLoggingOff)
{
    startWith({{"logerrors", "y"}});
    KVFLog(KVFLog::Errors) << "some";
    KVFLog::LoggingOff();
    std::vector<QString> out;
    // Empties the file without switching logging back on, so the next line is dropped even though
    // its category is Always.
    KVFLog::LoggingTruncate(out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(QFileInfo(logFile()).size(), 0);
    KVFLog(KVFLog::Always) << "dropped";
    EXPECT_EQ(QFileInfo(logFile()).size(), 0);
    KVFLog::LoggingOn(out);
    KVFLog(KVFLog::Always) << "back";
    EXPECT_EQ(bodies(), QStringList({"***: back"}));
    KVFLog::LoggingOn(out, path("missing/dir/x.log"));
    // A file that cannot be opened is reported as text in the list, not thrown. The exact match
    // also shows that the earlier calls added nothing.
    EXPECT_EQ(out, std::vector<QString>{"Unable to open " + path("missing/dir/x.log")});
}

TEST_F(KVFLogTest, StateReportListsCategoriesInOrder)
{
    // The categories are given out of order, while the report has its own fixed order. The console
    // option is on too but is not listed as a category.
    startWith({{"logtrace", "y"}, {"logerrors", "y"}, {"logconsole", "y"}});
    KVFLog(KVFLog::Errors) << "on";
    std::vector<QString> report;
    KVFLog::LogStateReport(report);
    const std::vector<QString> expected{"logging is on (" + logFile() + ") for", "  errors", "  trace"};
    EXPECT_EQ(report, expected);
}

TEST_F(KVFLogTest, ParsedArgumentsAreLoggedWithSecretsMasked)
{
    startWith({{"logcommands", "y"}});
    KVFMessageType::AddBuiltinNames();
    // Arguments are logged sorted by name, and "v:0" appears as "v[0]". The four masked values
    // have 7, 1, 1 and 6 characters but all show eight asterisks, so their length is hidden too.
    const KVFParsedArgs args(std::vector<QString>{"user=bob", "password=hunter2", "oldpassword=a",
                                                  "newpassword=b", "pwdigest=c0ffee", "v:0=x",
                                                  "v:1=y"});
    args.Log(KVFMessageType(KVFMessageType::eMsgLogin));
    const QStringList expected{"CMD: eMsgLogin",
                               "     newpassword: ********",
                               "     oldpassword: ********",
                               "     password: ********",
                               "     pwdigest: ********",
                               "     user: bob",
                               "     v[0]: x",
                               "     v[1]: y"};
    EXPECT_EQ(bodies(), expected);
}

TEST_F(KVFLogTest, FrameworkMessagesReachTheLog)
{
    startWith({{"logerrors", "y"}});
    KVFArgs::NamedArg(std::vector<QString>{"a=1"}, "wanted");
    // The last argument silences the message about a missing name, so only "wanted" is logged.
    KVFArgs::NamedArg(std::vector<QString>{"a=1"}, "quiet", true);
    EXPECT_THROW(_KVFThrow("Broken", "f.cpp", 12), KVFError);
    // Creating this exception logs nothing until gIsServer is set, so the report line is expected
    // once, not twice. The flag is global and is cleared again afterwards for the tests that
    // follow.
    KVFException(25, "g.cpp", 3, "Report");
    gIsServer = true;
    KVFException(25, "g.cpp", 3, "Report");
    gIsServer = false;
    const QStringList expected{"***: KVFArgs::NamedArg missing expected: wanted",
                               "ERR: About to throw exception at line #12 in file f.cpp Broken",
                               "ERR: Report already exists"};
    EXPECT_EQ(bodies(), expected);
}
