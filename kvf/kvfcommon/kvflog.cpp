/*
 * Turns streamed values into lines of one log file per program, splitting long text and starting a
 * new file once a size limit is passed. Constructing a line runs Init, which does nothing until
 * the settings exist and then sets up path, options and file once. When a line goes out of scope
 * it is written under theLogMutex or, with DebugHigh active, held in memory until Flush writes it.
 * Code that needs both mutexes takes theInitMutex before theLogMutex; keep that order, or two
 * threads can block each other.
 */
#include "kvflog.h"

#include "kvfmessagetype.h"
#include "kvfplatform.h"
#include "kvfprogram.h"
#include "kvfsettings.h"
#include "kvfutil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>

QString KVFLog::theLogPath;
FILE *KVFLog::theLogFile = nullptr;
std::mutex KVFLog::theLogMutex;
std::atomic<int> KVFLog::theActiveLogOptions{0};
int KVFLog::theMaxLogSize = 10;
std::vector<std::pair<QString, QString>> KVFLog::theHighLevelBuffer;
std::atomic<bool> KVFLog::theLoggingToConsole{false};
bool KVFLog::theAnyLogSetting = false;

namespace {

// Longer text is split. Only a forced cut goes beyond this, to 133 characters; stamp and indent
// come on top.
constexpr int kPieceLength = 132;
const QString kIndent = QStringLiteral("     ");
const QString kKvf = QStringLiteral("kvf");

std::mutex theInitMutex;
std::atomic<bool> theInitDone{false};
// Kept from first use, so a later change of the program name does not move the log until Reset()
// clears it.
QString theLogBaseName;

struct CategoryKey
{
    const char *key;
    int bit;
};

// Console has no entry here because Init() reads its setting separately, after deciding whether to
// open the file.
const CategoryKey kCategoryKeys[] = {
    {"loghttp", KVFLog::Http},      {"logsql", KVFLog::Sql},
    {"logerrors", KVFLog::Errors},  {"logcommands", KVFLog::Commands},
    {"logdebug", KVFLog::Debug},    {"logtrace", KVFLog::Trace},
    {"logdebughigh", KVFLog::DebugHigh},
};

struct Prefix
{
    int bit;
    const char *text;
};

// The first matching entry wins, so the order matters: Errors with Always gives "ERR: " because
// Always stands last.
const Prefix kPrefixes[] = {
    {KVFLog::Sql, "SQL: "},       {KVFLog::Commands, "CMD: "}, {KVFLog::Errors, "ERR: "},
    {KVFLog::Debug, "DBG: "},     {KVFLog::DebugHigh, "DBG: "}, {KVFLog::Trace, "TRC: "},
    {KVFLog::Http, "HTP: "},      {KVFLog::Always, "***: "},
};

QString prefixOf(int categories)
{
    if (categories & KVFLog::Indent)
        return kIndent;
    for (const Prefix &prefix : kPrefixes) {
        if (categories & prefix.bit)
            return QLatin1String(prefix.text);
    }
    return QString();
}

QString stampNow()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd-HH:mm:ss"));
}

bool isYes(const QString &value)
{
    return value.compare(QLatin1String("y"), Qt::CaseInsensitive) == 0;
}

QString setting(const char *key, const QString &defaultValue)
{
    return KVFSettings::GetSetting(kKvf, QLatin1String(key), defaultValue);
}

QString baseName()
{
    if (theLogBaseName.isEmpty()) {
        theLogBaseName = _KVFGetProgramNameBase();
        KVF_REQUIRE(theLogBaseName != QLatin1String("dizoduzor"),
                    "program name set before the log file is named");
    }
    return theLogBaseName;
}

// Opens the log file; the caller holds the log mutex or runs single-threaded.
bool openLogFile(const char *mode, const QString &path = QString())
{
    // Closing first means that a failed fopen leaves theLogFile null, which the rest of the class
    // reads as logging off.
    if (KVFLog::theLogFile) {
        std::fclose(KVFLog::theLogFile);
        KVFLog::theLogFile = nullptr;
    }
    const QString target = path.isEmpty() ? KVFLog::GetLogFilePath() : path;
    KVFLog::theLogFile = std::fopen(QFile::encodeName(target).constData(), mode);
    return KVFLog::theLogFile != nullptr;
}

void closeLogFile()
{
    if (KVFLog::theLogFile) {
        std::fclose(KVFLog::theLogFile);
        KVFLog::theLogFile = nullptr;
    }
}

// Text that is not a plain whole number counts as 0: " 10 " gives 10, "10MB" gives 0. For the size
// limit 0 stops all writing; for the retention it keeps only archives last changed today.
int wholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

KVFLog::KVFLog(int categories)
{
    // Has to come before the options are read, since the first line of a program may be what loads
    // them.
    Init();
    setString(&theLine, QIODevice::WriteOnly);
    // One shared bit is enough: Commands with Indent (0x082) against active options 0x002 leaves
    // 0x002, so the line is enabled. Always passes whatever the options are.
    theEnabled = (categories & (theActiveLogOptions | Always)) != 0;
    theLoggingToConsole = ((categories | theActiveLogOptions) & Console) != 0;
    // The cast picks the plain stream operator; the class's own template would drop the prefix of
    // a disabled line.
    static_cast<QTextStream &>(*this) << prefixOf(categories);
}

KVFLog::~KVFLog()
{
    flush();
    if (!theEnabled)
        return;
    // The file may be opened or closed on another thread at any time: it is
    // looked at only under the log mutex, which _Write() takes as well.
    if (theActiveLogOptions & DebugHigh) {
        // Taken before waiting for the mutex, so the stamp tells when the line ended and not when
        // the lock came free.
        const QString stamp = stampNow();
        std::lock_guard<std::mutex> lock(theLogMutex);
        // With no open file the line is dropped, so the buffer does not grow while logging is off.
        if (theLogFile)
            theHighLevelBuffer.emplace_back(stamp, theLine);
        return;
    }
    Write();
}

KVFLog &KVFLog::operator<<(const KVFMessageType &type)
{
    return *this << type.name;
}

// Does not look at theEnabled; the destructor has tested it before calling.
void KVFLog::Write()
{
    flush();
    _Write(theLine, stampNow());
}

// Tries a line feed, then the last comma, then the last blank, then a forced cut; each removes at
// least one character, so the loop ends. 200 characters with one comma at index 50 and one blank
// at index 120 give pieces of 51, 69 and 79: the comma stays in its piece, the blank is dropped.
std::vector<QString> KVFLog::SplitLine(const QString &text)
{
    std::vector<QString> pieces;
    QString rest = text;
    while (rest.size() > kPieceLength) {
        // The first line feed may lie far beyond the piece length; it is used only if the trimmed
        // text before it fits.
        const int lineFeed = rest.indexOf(QLatin1Char('\n'));
        if (lineFeed >= 0) {
            const QString piece = rest.left(lineFeed).trimmed();
            if (piece.size() <= kPieceLength) {
                pieces.push_back(piece);
                rest = rest.mid(lineFeed + 1);
                continue;
            }
        }
        // A comma at index 131 makes a piece of 132 characters, one over the limit used here,
        // unless trimming shortens it; the search then goes on to blanks.
        const int comma = rest.left(kPieceLength).lastIndexOf(QLatin1Char(','));
        if (comma >= 0) {
            const QString piece = rest.left(comma + 1).trimmed();
            if (piece.size() <= kPieceLength - 1) {
                pieces.push_back(piece);
                rest = rest.mid(comma + 1);
                continue;
            }
        }
        // The window is one character wider than a piece, so a blank at index 132 still closes a
        // full piece of 132.
        const int blank = rest.left(kPieceLength + 1).lastIndexOf(QLatin1Char(' '));
        if (blank >= 0) {
            const QString piece = rest.left(blank).trimmed();
            if (piece.size() <= kPieceLength) {
                pieces.push_back(piece);
                rest = rest.mid(blank + 1);
                continue;
            }
        }
        pieces.push_back(rest.left(kPieceLength + 1).trimmed());
        rest = rest.mid(kPieceLength + 1);
    }
    // Line feeds split only text that is too long. What is left here fits one line, so "a\nb"
    // becomes "a b".
    if (!rest.isEmpty())
        pieces.push_back(QString(rest).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return pieces;
}

// Takes theLogMutex itself, so it must not be called by code that already holds it; std::mutex
// cannot be locked twice by one thread.
void KVFLog::_Write(const QString &text, const QString &stamp)
{
    std::lock_guard<std::mutex> lock(theLogMutex);
    if (theMaxLogSize <= 0 || !theLogFile)
        return;
    // The size is asked of the file system, which does not see bytes still in the C library's
    // buffer.
    std::fflush(theLogFile);
    // The setting counts millions of bytes: 10 gives 10000000. The 64-bit product keeps settings
    // above 2147 from overflowing an int.
    const qint64 limit = qint64(theMaxLogSize) * 1000000;
    if (QFileInfo(GetLogFilePath()).size() > limit) {
        // ArchiveLog() copies and removes the file by its path, so the handle is closed first and
        // a new one opened afterwards. If that fails, this text is lost and logging stays off.
        closeLogFile();
        ArchiveLog();
        if (!openLogFile("wb"))
            return;
    }
    if (text.isEmpty())
        return;
    const std::vector<QString> pieces = SplitLine(text);
    // Each piece repeats the same stamp; those after the first are indented to show that they
    // continue the line.
    for (size_t i = 0; i < pieces.size(); ++i) {
        const QString piece = i == 0 ? pieces[i] : kIndent + pieces[i];
        const QByteArray line = (stamp + QStringLiteral(": ") + piece).toUtf8() + "\r\n";
        std::fwrite(line.constData(), 1, size_t(line.size()), theLogFile);
        if (theLoggingToConsole)
            qDebug("%s", piece.toLocal8Bit().constData());
    }
    // Hands the text to the operating system at once, so it is not lost in the buffer if the
    // program crashes.
    std::fflush(theLogFile);
}

void KVFLog::Flush()
{
    std::vector<std::pair<QString, QString>> held;
    {
        std::lock_guard<std::mutex> lock(theLogMutex);
        // The held lines are moved out and the lock released, because _Write() locks the same
        // mutex for each one. Lines arriving meanwhile go to the emptied buffer and wait for the
        // next Flush().
        held.swap(theHighLevelBuffer);
        theHighLevelBuffer.reserve(10000);
    }
    for (const auto &entry : held)
        _Write(entry.second, entry.first);
    std::lock_guard<std::mutex> lock(theLogMutex);
    if (theLogFile)
        std::fflush(theLogFile);
}

void KVFLog::Init()
{
    if (theInitDone.load(std::memory_order_acquire))
        return;
    // Code called from here on must not create a KVFLog: its constructor would come back to Init()
    // and wait for the mutex this thread holds.
    std::lock_guard<std::mutex> lock(theInitMutex);
    // Until the settings are known the log stays off and nothing on disk is touched.
    if (theInitDone || !KVFSettings::IsInitialised())
        return;

    // Old logs of this program are cleared by the retention of ArchiveLog(),
    // which only touches this program's archives in its own log folder.
    SetLogPath(KVFAppendPath(setting("logpath", KVFGetDataPath()), QStringLiteral("log")));
    // Needs the path set just above, and runs before the file is opened, so a program start begins
    // a new log instead of extending the last one.
    ArchiveLog();

    int options = 0;
    theAnyLogSetting = false;
    for (const CategoryKey &category : kCategoryKeys) {
        if (isYes(setting(category.key, QStringLiteral("n"))))
            options |= category.bit;
        // The second read has no default, so a setting that was given, even as "n", is told from
        // one left out.
        if (!setting(category.key, QString()).isEmpty())
            theAnyLogSetting = true;
    }
    theActiveLogOptions = options;
    std::lock_guard<std::mutex> fileLock(theLogMutex);
    if (_KVFGetProgramNameBase() == QLatin1String("doderevar")) {
        theActiveLogOptions |= Trace;
        openLogFile("ab");
    } else if (theActiveLogOptions != 0) {
        openLogFile("ab");
    }
    // Read after the file decision, so logconsole alone opens no file; and as _Write() returns
    // without a file, nothing reaches the console either.
    if (isYes(setting("logconsole", QStringLiteral("n"))))
        theActiveLogOptions |= Console;
    theMaxLogSize = wholeNumber(setting("maxlogsize", QStringLiteral("10")));
    theHighLevelBuffer.reserve(10000);
    // Must stay last: a thread that sees true on the lock-free path above also sees everything
    // stored before it.
    theInitDone.store(true, std::memory_order_release);
}

// Expects the log file to be closed. The copy is named after the program, "@" and the time, and
// the "@" keeps the live log out of the clean-up below.
void KVFLog::ArchiveLog()
{
    const QString logFile = GetLogFilePath();
    const QDir folder(theLogPath);
    if (QFile::exists(logFile)) {
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
        QString archive = folder.filePath(baseName() + QLatin1Char('@') + stamp + QStringLiteral(".log"));
        // A second archive within the same second gets a number; the live log
        // is removed only once its copy exists.
        for (int n = 1; QFile::exists(archive) && n < 1000; ++n)
            archive = folder.filePath(baseName() + QLatin1Char('@') + stamp + QLatin1Char('-')
                                      + QString::number(n) + QStringLiteral(".log"));
        if (QFile::copy(logFile, archive))
            QFile::remove(logFile);
    }
    // Age is counted in calendar days since the last change: with 4, an archive changed four days
    // ago stays and one of five days ago goes.
    const int retentionDays = wholeNumber(setting("logretentiondays", QStringLiteral("4")));
    const QDate today = QDate::currentDate();
    const QFileInfoList archives =
        folder.entryInfoList({baseName() + QStringLiteral("@*")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &info : archives) {
        if (info.lastModified().date().daysTo(today) > retentionDays)
            QFile::remove(info.filePath());
    }
}

QString KVFLog::GetLogFilePath()
{
    return KVFAppendPath(theLogPath, baseName() + QStringLiteral(".log"));
}

void KVFLog::LogStateReport(std::vector<QString> &out)
{
    std::lock_guard<std::mutex> lock(theLogMutex);
    // A size limit of 0 (or no number) writes nothing: that is logging off.
    if (!theLogFile || theMaxLogSize <= 0) {
        out.push_back(QStringLiteral("logging is off"));
        return;
    }
    out.push_back(QStringLiteral("logging is on (") + GetLogFilePath() + QStringLiteral(") for"));
    const Prefix reported[] = {
        {Errors, "  errors"}, {Commands, "  commands"}, {Sql, "  sql"}, {Trace, "  trace"}, {Debug, "  debug"},
    };
    bool any = false;
    for (const Prefix &entry : reported) {
        if (theActiveLogOptions & entry.bit) {
            out.push_back(QLatin1String(entry.text));
            any = true;
        }
    }
    if (!any)
        out.push_back(QStringLiteral("  none"));
}

// Appends to the given file or the usual one and leaves the options alone; with none active, only
// Always lines are written. If the open fails, a file that was open before is closed too.
void KVFLog::LoggingOn(std::vector<QString> &out, const QString &path)
{
    std::lock_guard<std::mutex> lock(theLogMutex);
    const QString target = path.isEmpty() ? GetLogFilePath() : path;
    if (!openLogFile("ab", target))
        out.push_back(QStringLiteral("Unable to open ") + target);
}

// The options stay set, so LoggingOn() resumes the same categories; lines ended in between are
// dropped.
void KVFLog::LoggingOff()
{
    std::lock_guard<std::mutex> lock(theLogMutex);
    closeLogFile();
}

void KVFLog::LoggingTruncate(std::vector<QString> &out)
{
    std::lock_guard<std::mutex> lock(theLogMutex);
    // Emptying the file means opening it, so a log that was off has to be closed again to stay
    // off.
    const bool wasOn = theLogFile != nullptr;
    if (!openLogFile("wb")) {
        out.push_back(QStringLiteral("Unable to open ") + GetLogFilePath());
        return;
    }
    if (!wasOn)
        closeLogFile();
}

// Replaces the whole set, Console included, and does not close the file when given 0. Call it
// after Init() has run, which stores its own options over earlier ones.
void KVFLog::SetOptions(int options)
{
    theActiveLogOptions = options;
    std::lock_guard<std::mutex> lock(theLogMutex);
    if (options != 0 && !theLogFile)
        openLogFile("ab");
}

// Creates missing parent folders too, since fopen does not. A file already open stays where it is.
void KVFLog::SetLogPath(const QString &path)
{
    theLogPath = path;
    QDir().mkpath(path);
}

// Held lines are thrown away, not written; call Flush() first to keep them.
void KVFLog::Reset()
{
    std::lock_guard<std::mutex> initLock(theInitMutex);
    std::lock_guard<std::mutex> lock(theLogMutex);
    closeLogFile();
    theInitDone = false;
    theLogBaseName.clear();
    theLogPath.clear();
    theActiveLogOptions = 0;
    theMaxLogSize = 10;
    theHighLevelBuffer.clear();
    theLoggingToConsole = false;
    theAnyLogSetting = false;
}
