/*
 * Carries errors in two forms. KVFError keeps message, file and line as named arguments and can be
 * tested like a pointer, where an empty message means no error. KVFException keeps a numeric code
 * and positional arguments: file, line, then the texts for the message. Its message is looked up
 * in kMessages by code, translated at the time of the call and filled with those texts, while
 * AsArgs flattens code and arguments into an argument list.
 */
#include "kvferror.h"

#include "kvfargs.h"
#include "kvflog.h"
#include "kvfprogram.h"

#include <QCoreApplication>


namespace {

const QString kMsg = QStringLiteral("msg");
const QString kFileId = QStringLiteral("file_id");

} // namespace

KVFError::KVFError(const QString &message, const QString &file, unsigned int line)
    : theMessage(message)
{
    KVFArgs::MakeArg(theArgs, kMsg, message);
    KVFArgs::MakeArg(theArgs, QStringLiteral("file"), file);
    KVFArgs::MakeArg(theArgs, QStringLiteral("line"), QString::number(line));
}

// Compares the whole text, case included, with fixed English wordings, so it needs the text as it
// was before translation. Anything else gives eNoCode, and so does null, which qstrcmp accepts.
KVFError::Code KVFError::CodeOfText(const char *untranslated)
{
    static const struct
    {
        const char *text;
        Code code;
    } kCodes[] = {
        {"Failed: connection error", eConnectionFailed},
        {"Not connected", eNotConnected},
        {"Abort", eAborted},
        {"Aborted", eAborted},
        {"Cancelled by user", eCancelled},
        {"Timeout waiting for response", eTimeout},
    };
    for (const auto &entry : kCodes) {
        if (qstrcmp(entry.text, untranslated) == 0)
            return entry.code;
    }
    return eNoCode;
}

void KVFError::SetFileId(const QString &id)
{
    KVFArgs::MakeArg(theArgs, kFileId, id);
}

QString KVFError::GetFileId() const
{
    // The lookup is quiet: an error that was given no file id yields an empty text without a log
    // line.
    return KVFArgs::NamedArg(theArgs, kFileId, true);
}

bool KVFError::operator!() const
{
    // The check for an empty list comes first, since NamedArg is not quiet here and would log the
    // missing "msg".
    return theArgs.empty() || KVFArgs::NamedArg(theArgs, kMsg).isEmpty();
}

KVFError::operator void *() const
{
    // The pointer serves as a truth value: non-null means that an error is present. The const_cast
    // is needed because the result is a plain void *.
    return operator!() ? nullptr : const_cast<KVFError *>(this);
}

namespace {

struct MessageEntry
{
    unsigned int code;
    const char *text;
};

// The context "QObject" must equal the one passed to translate(), or no translation is found. The
// codes have gaps, and a code that is not listed gives kUnknown.
const MessageEntry kMessages[] = {
    {0, QT_TRANSLATE_NOOP("QObject", "OK!")},
    {1, QT_TRANSLATE_NOOP("QObject", "Compression library error: %s")},
    {2, QT_TRANSLATE_NOOP("QObject", "Compression library failed to open file (read) %s")},
    {3, QT_TRANSLATE_NOOP("QObject", "Compression library failed to open file (write) %s")},
    {4, QT_TRANSLATE_NOOP("QObject", "Out of memory")},
    {6, QT_TRANSLATE_NOOP("QObject", "Unexpected error")},
    {7, QT_TRANSLATE_NOOP("QObject", "No connection with server")},
    {8, QT_TRANSLATE_NOOP("QObject", "The connection with the server was lost")},
    {9, QT_TRANSLATE_NOOP("QObject", "The entry already exists")},
    {10, QT_TRANSLATE_NOOP("QObject", "Database error")},
    {11, QT_TRANSLATE_NOOP("QObject", "User not found")},
    {12, QT_TRANSLATE_NOOP("QObject", "Not authorized")},
    {22, QT_TRANSLATE_NOOP("QObject", "Incorrect password")},
    {23, QT_TRANSLATE_NOOP("QObject", "The user account is disabled")},
    {24, QT_TRANSLATE_NOOP("QObject", "Syntax error")},
    {25, QT_TRANSLATE_NOOP("QObject", "%s already exists")},
    {26, QT_TRANSLATE_NOOP("QObject", "%s not found")},
    {31, QT_TRANSLATE_NOOP("QObject", "Status %s not supported")},
    {35, QT_TRANSLATE_NOOP("QObject", "Not found")},
    {36, QT_TRANSLATE_NOOP("QObject", "File error")},
    {37, QT_TRANSLATE_NOOP("QObject", "Error accessing database")},
    {45, QT_TRANSLATE_NOOP("QObject", "Timeout waiting for SQL connection")},
    {47, QT_TRANSLATE_NOOP("QObject", "Operation cancelled")},
    {51, QT_TRANSLATE_NOOP("QObject", "File error - %s")},
    {52, QT_TRANSLATE_NOOP("QObject", "Operation not possible, file is not checked out by you")},
    {53, QT_TRANSLATE_NOOP("QObject", "Operation not possible, file is checked by another user")},
    {54, QT_TRANSLATE_NOOP("QObject", "This folder has contents, so can not be deleted")},
    {55, QT_TRANSLATE_NOOP("QObject", "%s already exists and is not checked out here")},
    {56, QT_TRANSLATE_NOOP("QObject", "Operation not availble on checked out files")},
    {57, QT_TRANSLATE_NOOP("QObject", "This predefined folder can not be deleted")},
    {58, QT_TRANSLATE_NOOP("QObject", "User cancelled the operation")},
    {60, QT_TRANSLATE_NOOP("QObject", "User already logged in at %s")},
    {63, QT_TRANSLATE_NOOP("QObject",
                           "Can not move this file, \n%s already exists.\n\nPlease choose another "
                           "location or delete the existing file")},
    {64, QT_TRANSLATE_NOOP("QObject",
                           "This folder has content checked out or last revised by another user, "
                           "only user \"admin\" can delete")},
    {65, QT_TRANSLATE_NOOP("QObject",
                           "File mismatch, the file being saved does not match that in the "
                           "database, perhaps you are trying to import a file to an incorrect "
                           "location?")},
    {66, QT_TRANSLATE_NOOP("QObject", "This BOM revision has already been imported")},
};

const char kUnknown[] = QT_TRANSLATE_NOOP("QObject", "Unknown error");

} // namespace

KVFException::KVFException(unsigned int code, const QString &file, unsigned long line,
                           const QString &a1, const QString &a2, const QString &a3)
    : theCode(code)
{
    // File and line must come first: OurFormatMessage takes its texts from index 2 on, and AsArgs
    // numbers the entries by position.
    theArgs.push_back(file);
    theArgs.push_back(QString::number(line));
    for (const QString *extra : {&a1, &a2, &a3}) {
        // An empty text is skipped and later ones move up: with a1 empty and a2 "x", the first
        // "%s" becomes "x".
        if (!extra->isEmpty())
            theArgs.push_back(*extra);
    }
    // Logging has to wait until theArgs is complete, because the formatted text draws on it.
    if (gIsServer)
        KVFLog(KVFLog::Errors) << OurFormatMessage();
}

QString KVFException::GetErrorMessage(unsigned int code)
{
    for (const MessageEntry &entry : kMessages) {
        if (entry.code == code)
            return QCoreApplication::translate("QObject", entry.text);
    }
    return QCoreApplication::translate("QObject", kUnknown);
}

QString KVFException::OurFormatMessage(unsigned int code)
{
    return GetErrorMessage(code);
}

QString KVFException::OurFormatMessage() const
{
    const QString text = GetErrorMessage(theCode);
    // With file and line alone there is nothing to fill in, so a "%s" in the text stays as it is.
    if (theArgs.size() <= 2)
        return text;
    // Placeholders are filled in order as formatted printing would, but in
    // Unicode throughout so that texts beyond ASCII survive; "%%" is a "%".
    QString result;
    size_t next = 2;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('%') && i + 1 < text.size()) {
            const QChar kind = text.at(i + 1);
            if (kind == QLatin1Char('s')) {
                // Code 26 with "bolt" turns "%s not found" into "bolt not found". Once the texts
                // run out, a further "%s" becomes nothing. Inserted text is not scanned again, so
                // a "%" inside it stays.
                if (next < theArgs.size())
                    result += theArgs[next++];
                ++i;
                continue;
            }
            if (kind == QLatin1Char('%')) {
                result += kind;
                ++i;
                continue;
            }
        }
        result += text.at(i);
    }
    return result;
}

bool KVFException::IsTransient(unsigned int)
{
    return false;
}

void KVFException::AsArgs(std::vector<QString> &args) const
{
    // The code is written in base 16 without a prefix, so 26 becomes "rc=1a" and a reader must
    // parse it as hexadecimal. File and line go out as rc_arg:0 and rc_arg:1, the message texts
    // from rc_arg:2 on.
    KVFArgs::MakeArg(args, QStringLiteral("rc"), QString::number(theCode, 16));
    for (size_t i = 0; i < theArgs.size(); ++i)
        KVFArgs::MakeIndexedArg(args, QStringLiteral("rc_arg"), i, theArgs[i]);
}
