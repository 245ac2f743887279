#pragma once

// The shape that every exported request of the library shares: entries sent
// as message 6145 over a named connection (the empty name is the daemon's),
// the blocking wait, the last error, bounded copies into caller buffers, and
// the boundary at which every failure becomes a result and a last error.

#include "kvfparsedargs.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <vector>

// The library's last error: replaced whole by each call that fails.
void ApiSetLastError(const QString &text);
QString ApiLastError();

// Copies at most `length` bytes; a shorter text is followed by NUL bytes up
// to `length`, a longer one is cut without a NUL. A null buffer or a length
// below 1 writes nothing.
void ApiCopyBounded(char *buffer, int length, const QByteArray &bytes);
// A caller's NUL-terminated text as Latin-1; a null pointer is empty.
QString ApiText(const char *text);

// One request to the daemon.
class ApiRequest
{
public:
    explicit ApiRequest(const QString &aServer = QString());

    ApiRequest &Arg(const QString &aName, const QString &aValue);
    // Decimal text of a number.
    ApiRequest &Number(const QString &aName, qint64 aValue);
    ApiRequest &Unsigned(const QString &aName, quint64 aValue);
    // "y" or "n".
    ApiRequest &Flag(const QString &aName, bool aValue);
    ApiRequest &Mode(const QString &aMode) { return Arg(QStringLiteral("mode"), aMode); }
    // Replaces the entries by ones written out already.
    void SetEntries(const std::vector<QString> &anEntries) { theEntries = anEntries; }

    // Sends and blocks until the reply or a failure. A failure writes the
    // log line "Server reports error:" and, unless told not to, stores the
    // error text as the last error.
    bool Send(bool aStoreError = true);

    const KVFParsedArgs &Reply() const { return theReply; }
    const QString &ErrorText() const { return theErrorText; }

private:
    QString theServer;
    std::vector<QString> theEntries;
    KVFParsedArgs theReply;
    QString theErrorText;
};

// A request written out as one text, its entries separated by the byte
// 0x04, and sent through InternalApiGeneric, as the driver's tools send it.
class ApiGenericRequest
{
public:
    explicit ApiGenericRequest(const QString &aMode);

    ApiGenericRequest &Arg(const QString &aName, const QString &aValue);
    ApiGenericRequest &Number(const QString &aName, qint64 aValue) { return Arg(aName, QString::number(aValue)); }
    // "y" or "n".
    ApiGenericRequest &Flag(const QString &aName, bool aValue);

    // The text goes as Latin-1; with aUtf8 as its UTF-8 bytes, each of
    // which the daemon then receives as a character of its own. A failure
    // leaves its text in the last error.
    bool Send(QByteArray &aReply, bool aUtf8 = false) const;
    bool Send() const;
    // Sends and parses the reply.
    bool Send(KVFParsedArgs &aReply) const;

private:
    std::vector<QString> theEntries;
};

// The request for one setting's value, of a device (0: the global
// settings) or of a controller; the name goes in lower case.
ApiRequest ApiSettingRequest(uint8_t aDevice, const QString &aName);
ApiRequest ApiControllerSettingRequest(uint8_t aController, const QString &aName);

// The request that writes one setting; the name goes as it is.
ApiRequest ApiSetSettingRequest(uint8_t aDevice, const QString &aName, const QString &aValue, bool anIsDevice,
                                bool anIsInt);

// The handle of the daemon's device at the index counting from 0, 0 past the
// last one; false, with the last error, when the daemon could not tell.
bool ApiRelativeDevice(int anIndex, uint8_t &aHandle);

// The "Entering " and "Leaving " trace lines of an exported function.
void ApiTrace(const QString &aLine);

// A failure of a reply's copy-out: the last error and its log line
// "Setting error:".
void ApiSettingError(const QString &aText);
// The first element of the reply's vector "value"; null, after the setting
// error "Not found", when there is none.
const QString *ApiFirstValue(const KVFParsedArgs &aReply);

// Runs an exported function's body; a framework error or any other
// exception becomes the last error and the function's failure value.
void ApiReportException(std::exception_ptr anException);

template<typename Result, typename Body>
Result ApiBoundary(Result aFailure, Body &&aBody) noexcept
{
    try {
        return aBody();
    } catch (...) {
        ApiReportException(std::current_exception());
        return aFailure;
    }
}

template<typename Body>
void ApiBoundary(Body &&aBody) noexcept
{
    try {
        aBody();
    } catch (...) {
        ApiReportException(std::current_exception());
    }
}
