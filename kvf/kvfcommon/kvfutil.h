#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// Latin-1 text of a string, ending at its first NUL character.
std::string Q2S(const QString &text);

int _stricmp(const char *a, const char *b);
int _strnicmp(const char *a, const char *b, size_t count);
// Marks a literal for translation and returns it unchanged.
const char *tr(const char *text);

QString StringVectorAsCSVQuoted(const std::vector<QString> &values);
bool RemoveVectorEntryIfExists(std::vector<QString> &values, const QString &text);
bool RemoveVectorEntryIfExists(std::vector<QString> &values, std::vector<QString> &parallel,
                               const QString &text);
bool RemoveVectorEntryIfExists(std::vector<QString> &values, std::vector<QString> &parallel1,
                               std::vector<QString> &parallel2, const QString &text);
// Splits at single characters of the separator set, appending the pieces.
void Tokenise(const QString &text, std::vector<QString> &pieces, const QString &separators,
              bool keepEmpty);
QStringList ToQStringList(std::vector<QString> values);
void VectorToQStringList(std::vector<QString> values, QStringList &list);
QString EncodeXMLTag(const QString &text);
// Replaces every character beyond ASCII with its numeric character reference.
QString EncodeXMLExtendedChars(const QString &text);

// A network hardware address of six bytes in transmission order.
struct MachineAddressX
{
    unsigned char bytes[6] = {};
    // Writes "XX.XX.XX.XX.XX.XX" and its NUL into a buffer of at least 18 bytes.
    int Dotted(char *buffer) const;
};

QString NormalizePath(const QString &path);
QString NormalizePathWin(const QString &path);
QString NormalizePath(const QString &path, bool windows);

QString GetMonthAsXX(const QString &month);
QString BuildDateTime();
// The same from given compiler date and time texts.
QString BuildDateTime(const QString &date, const QString &time);

QString KVFGetLocale();
QString KVFFormatLocalCcy(double value);
QString KVFFormatLocalInt(int value);
QString KVFFormatLocalInt(const QString &value);

// Logs where a failure arose and throws it as a KVFError.
[[noreturn]] void _KVFThrow(const QString &message, const char *file, long line);

#define KVFThrow(message) _KVFThrow((message), __FILE__, __LINE__)

// Broken preconditions of the framework stop the process, in every build.
#define KVF_REQUIRE(condition, what)                                                   \
    do {                                                                               \
        if (!(condition))                                                              \
            qFatal("KVF precondition failed: %s (%s:%d)", what, __FILE__, __LINE__);   \
    } while (false)
