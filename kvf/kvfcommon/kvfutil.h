#pragma once

#include "kvfexport.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// Latin-1 text of a string, ending at its first NUL character.
KVF_EXPORT std::string Q2S(const QString &text);

KVF_EXPORT int _stricmp(const char *a, const char *b);
KVF_EXPORT int _strnicmp(const char *a, const char *b, size_t count);
// Marks a literal for translation and returns it unchanged.
KVF_EXPORT const char *tr(const char *text);

KVF_EXPORT QString StringVectorAsCSVQuoted(const std::vector<QString> &values);
KVF_EXPORT bool RemoveVectorEntryIfExists(std::vector<QString> &values, const QString &text);
KVF_EXPORT bool RemoveVectorEntryIfExists(std::vector<QString> &values, std::vector<QString> &parallel,
                                          const QString &text);
KVF_EXPORT bool RemoveVectorEntryIfExists(std::vector<QString> &values, std::vector<QString> &parallel1,
                                          std::vector<QString> &parallel2, const QString &text);
// Splits at single characters of the separator set, appending the pieces.
KVF_EXPORT void Tokenise(const QString &text, std::vector<QString> &pieces, const QString &separators,
                         bool keepEmpty);
KVF_EXPORT QStringList ToQStringList(std::vector<QString> values);
KVF_EXPORT void VectorToQStringList(std::vector<QString> values, QStringList &list);
KVF_EXPORT QString EncodeXMLTag(const QString &text);
// Replaces every character beyond ASCII with its numeric character reference.
KVF_EXPORT QString EncodeXMLExtendedChars(const QString &text);

// A network hardware address of six bytes in transmission order.
struct MachineAddressX
{
    unsigned char bytes[6] = {};
    // Writes "XX.XX.XX.XX.XX.XX" and its NUL into a buffer of at least 18 bytes.
    KVF_EXPORT int Dotted(char *buffer) const;
};

KVF_EXPORT QString NormalizePath(const QString &path);
KVF_EXPORT QString NormalizePathWin(const QString &path);
KVF_EXPORT QString NormalizePath(const QString &path, bool windows);

KVF_EXPORT QString GetMonthAsXX(const QString &month);
KVF_EXPORT QString BuildDateTime();
// The same from given compiler date and time texts.
QString BuildDateTime(const QString &date, const QString &time);

KVF_EXPORT QString KVFGetLocale();
KVF_EXPORT QString KVFFormatLocalCcy(double value);
KVF_EXPORT QString KVFFormatLocalInt(int value);
KVF_EXPORT QString KVFFormatLocalInt(const QString &value);

// Logs where a failure arose and throws it as a KVFError.
[[noreturn]] KVF_EXPORT void _KVFThrow(const QString &message, const char *file, long line);

#define KVFThrow(message) _KVFThrow((message), __FILE__, __LINE__)

// Broken preconditions of the framework stop the process, in every build.
#define KVF_REQUIRE(condition, what)                                                   \
    do {                                                                               \
        if (!(condition))                                                              \
            qFatal("KVF precondition failed: %s (%s:%d)", what, __FILE__, __LINE__);   \
    } while (false)
