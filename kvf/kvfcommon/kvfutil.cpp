/*
 * Small helpers that convert, split, normalise and format text, most of them working only on their
 * arguments and returning a new value. The overloads of RemoveVectorEntryIfExists share one search
 * and one guarded erase, and both path styles go through one routine that differs only in its
 * separators and starting point. Failures are raised through _KVFThrow, which logs the place
 * before it throws.
 */
#include "kvfutil.h"

#include "kvferror.h"
#include "kvflog.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegExp>

#include <algorithm>
#include <cstdio>
#include <strings.h>

std::string Q2S(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData());
}

int _stricmp(const char *a, const char *b)
{
    return strcasecmp(a, b);
}

int _strnicmp(const char *a, const char *b, size_t count)
{
    return strncasecmp(a, b, count);
}

const char *tr(const char *text)
{
    return text;
}

// Joins the values with commas, each in double quotes: a and b give "a","b". An empty vector gives
// an empty string, while an empty value still gives a pair of quotes.
QString StringVectorAsCSVQuoted(const std::vector<QString> &values)
{
    QStringList quoted;
    for (const QString &value : values)
        quoted << QLatin1Char('"') + value + QLatin1Char('"');
    return quoted.join(QLatin1Char(','));
}

namespace {

// Index of the first element equal to the text, or -1.
std::ptrdiff_t indexOf(const std::vector<QString> &values, const QString &text)
{
    const auto it = std::find(values.begin(), values.end(), text);
    return it == values.end() ? -1 : it - values.begin();
}

// Leaves a vector too short for the index alone, so a parallel vector may have fewer entries:
// index 2 in a vector of two changes nothing.
void eraseAt(std::vector<QString> &values, std::ptrdiff_t index)
{
    if (index < std::ptrdiff_t(values.size()))
        values.erase(values.begin() + index);
}

} // namespace

bool RemoveVectorEntryIfExists(std::vector<QString> &values, const QString &text)
{
    const std::ptrdiff_t index = indexOf(values, text);
    if (index < 0)
        return false;
    eraseAt(values, index);
    return true;
}

// Removes only the first match and the entry at the same index in the parallel vector, which keeps
// later entries paired. Without a match neither vector changes.
bool RemoveVectorEntryIfExists(std::vector<QString> &values, std::vector<QString> &parallel,
                               const QString &text)
{
    const std::ptrdiff_t index = indexOf(values, text);
    if (index < 0)
        return false;
    eraseAt(values, index);
    eraseAt(parallel, index);
    return true;
}

bool RemoveVectorEntryIfExists(std::vector<QString> &values, std::vector<QString> &parallel1,
                               std::vector<QString> &parallel2, const QString &text)
{
    const std::ptrdiff_t index = indexOf(values, text);
    if (index < 0)
        return false;
    eraseAt(values, index);
    eraseAt(parallel1, index);
    eraseAt(parallel2, index);
    return true;
}

void Tokenise(const QString &text, std::vector<QString> &pieces, const QString &separators,
              bool keepEmpty)
{
    // The separators become a character class, so ",;" splits at either character. Characters with
    // a meaning inside a class, such as a leading ^, keep that meaning here.
    const QRegExp separator(QLatin1Char('[') + separators + QLatin1Char(']'), Qt::CaseSensitive,
                            QRegExp::RegExp);
    // For "a,,b" split at commas, keepEmpty gives three pieces, the middle one empty; otherwise
    // there are two.
    const QStringList parts =
        text.split(separator, keepEmpty ? Qt::KeepEmptyParts : Qt::SkipEmptyParts);
    pieces.insert(pieces.end(), parts.begin(), parts.end());
}

QStringList ToQStringList(std::vector<QString> values)
{
    QStringList list;
    VectorToQStringList(std::move(values), list);
    return list;
}

// Appends to what the list already holds. The vector is taken by value, so its strings can be
// moved out without touching the caller's.
void VectorToQStringList(std::vector<QString> values, QStringList &list)
{
    list.reserve(list.size() + int(values.size()));
    for (QString &value : values)
        list.append(std::move(value));
}

// Puts an underscore before a leading digit and in place of whatever is neither letter nor number,
// so "2nd Name" becomes "_2nd_Name". The lower-case copy serves only the tests; the result keeps
// the original case.
QString EncodeXMLTag(const QString &text)
{
    const QString lower = text.toLower();
    QString result;
    if (!lower.isEmpty() && lower.at(0).isDigit())
        result += QLatin1Char('_');
    for (int i = 0; i < text.size(); ++i)
        result += lower.at(i).isLetterOrNumber() ? text.at(i) : QLatin1Char('_');
    return result;
}

QString EncodeXMLExtendedChars(const QString &text)
{
    QString result;
    // UCS-4 joins surrogate pairs, so a character beyond 16 bits yields one reference, not two.
    // ASCII, including & and <, passes through unchanged.
    const QVector<uint> codes = text.toUcs4();
    for (const uint code : codes) {
        if (code < 0x80)
            result += QChar(code);
        else
            result += QStringLiteral("&#") + QString::number(code) + QLatin1Char(';');
    }
    return result;
}

int MachineAddressX::Dotted(char *buffer) const
{
    // Six pairs of digits and five dots make 17 characters, and the NUL fills the 18th; the return
    // value is 17.
    return std::snprintf(buffer, 18, "%2.2X.%2.2X.%2.2X.%2.2X.%2.2X.%2.2X", bytes[0], bytes[1],
                         bytes[2], bytes[3], bytes[4], bytes[5]);
}

namespace {

// Lower-cases, turns separators into `separator`, halves doubled ones in one
// pass from `from` on and drops one trailing separator.
QString normalized(const QString &path, QChar separator, QChar other, int from)
{
    QString text = path.toLower();
    text.replace(other, separator);
    const QString pair(2, separator);
    // A single pass does not look again at what it has replaced: "a///b" becomes "a//b", not
    // "a/b".
    text = text.left(from) + text.mid(from).replace(pair, QString(separator));
    if (!text.isEmpty() && text.endsWith(separator))
        text.chop(1);
    return text;
}

} // namespace

QString NormalizePath(const QString &path)
{
    return normalized(path, QLatin1Char('/'), QLatin1Char('\\'), 0);
}

// Starting at 1 shields the first character from the halving, so the two leading backslashes of a
// network path such as \\server\share survive.
QString NormalizePathWin(const QString &path)
{
    return normalized(path, QLatin1Char('\\'), QLatin1Char('/'), 1);
}

QString NormalizePath(const QString &path, bool windows)
{
    return windows ? NormalizePathWin(path) : NormalizePath(path);
}

QString GetMonthAsXX(const QString &month)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) {
        if (month == QLatin1String(months[i]))
            return QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
    }
    // Matching is case-sensitive and knows only the English short names; other text, even empty,
    // ends here with an exception.
    KVFThrow(QCoreApplication::translate("QWidget", "Internal error"));
}

QString BuildDateTime(const QString &date, const QString &time)
{
    // The compiler pads a one-digit day with a second space, which must not count as a field: "Jan
    // 5 2024" gives month, day and year, and the result starts with 2024/01/05-.
    const QStringList fields = date.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString month = GetMonthAsXX(fields.value(0));
    const QString year = QString::asprintf("%4.4d", fields.value(2).toInt());
    const QString day = QString::asprintf("%2.2d", fields.value(1).toInt());
    return year + QLatin1Char('/') + month + QLatin1Char('/') + day + QLatin1Char('-') + time;
}

QString BuildDateTime()
{
    // These macros hold the time at which this source file was compiled, not that of the whole
    // program.
    return BuildDateTime(QStringLiteral(__DATE__), QStringLiteral(__TIME__));
}

QString KVFGetLocale()
{
    return QLocale().bcp47Name();
}

QString KVFFormatLocalCcy(double value)
{
    // Built on the first call and then kept, so a later change of the default locale does not
    // alter the format.
    static const QLocale locale;
    return locale.toString(value, 'f', 2);
}

QString KVFFormatLocalInt(int value)
{
    static const QLocale locale;
    return locale.toString(value);
}

// Text that is not a whole number in int range converts to 0 and is formatted as such.
QString KVFFormatLocalInt(const QString &value)
{
    return KVFFormatLocalInt(value.toInt());
}

void _KVFThrow(const QString &message, const char *file, long line)
{
    // Logged before the throw, so the place is on record even when a caller swallows the
    // exception.
    KVFLog(KVFLog::Errors) << "About to throw exception at line #" << line << " in file "
                           << file << '\n'
                           << message;
    throw KVFError(message, QString::fromLocal8Bit(file), static_cast<unsigned int>(line));
}
