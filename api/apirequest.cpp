/*
 * Builds requests, sends them and turns their failures into one last error for the library.
 * ApiRequest gathers entries and sends them as a driver message through a blocking SynchronousObj,
 * keeping the reply or the error text in itself. ApiGenericRequest joins its entries into one text
 * instead and passes that to InternalApiGeneric. Exceptions that reach an ApiBoundary end in
 * ApiReportException(), which reduces them to a text. The last error is shared by all threads
 * behind its own mutex, so a later failure on another thread replaces it.
 */
#include "apirequest.h"

#include "kvfargs.h"
#include "kvferror.h"
#include "kvflog.h"
#include "kvfprogram.h"
#include "request.h"
#include "synchronousobj.h"
#include "tactrelapiqt.h"

#include <cstring>
#include <mutex>
#include <new>

namespace {

constexpr int DriverRequestType = 6145;

std::mutex theLastErrorMutex;
QString theLastError;

} // namespace

void ApiSetLastError(const QString &text)
{
    std::lock_guard<std::mutex> lock(theLastErrorMutex);
    theLastError = text;
}

QString ApiLastError()
{
    std::lock_guard<std::mutex> lock(theLastErrorMutex);
    // The returned copy is made before the lock is released, so the caller holds a text that later
    // failures do not change.
    return theLastError;
}

void ApiCopyBounded(char *buffer, int length, const QByteArray &bytes)
{
    if (!buffer || length <= 0)
        return;
    // With length 16, a text of 5 bytes is copied and followed by 11 NULs. With length 4, a text
    // of 6 bytes gives 4 bytes, and the memset below has nothing left to fill.
    const int copied = qMin(length, bytes.size());
    std::memcpy(buffer, bytes.constData(), size_t(copied));
    std::memset(buffer + copied, 0, size_t(length - copied));
}

QString ApiText(const char *text)
{
    return text ? QString::fromLatin1(text) : QString();
}

void ApiTrace(const QString &aLine)
{
    KVFLog(KVFLog::Debug) << aLine;
}

void ApiSettingError(const QString &aText)
{
    ApiSetLastError(aText);
    ApiTrace(QStringLiteral("Setting error:") + aText);
}

const QString *ApiFirstValue(const KVFParsedArgs &aReply)
{
    const std::vector<QString> &values = aReply.NamedVector(QStringLiteral("value"));
    if (values.empty()) {
        ApiSettingError(QStringLiteral("Not found"));
        return nullptr;
    }
    // The pointer leads into the reply's own vector, so it may be used only while the reply lives
    // unchanged.
    return &values.front();
}

void ApiReportException(std::exception_ptr anException)
{
    QString text;
    try {
        // Rethrowing lets one chain of handlers sort the exception by type for both forms of
        // ApiBoundary.
        std::rethrow_exception(anException);
    } catch (const KVFError &error) {
        text = error.message();
    } catch (const KVFException &error) {
        text = error.OurFormatMessage();
    } catch (const std::bad_alloc &) {
        // std::bad_alloc derives from std::exception, so its handler has to stand before the
        // general one.
        text = QStringLiteral("Out of memory");
    } catch (const std::exception &error) {
        text = QString::fromLocal8Bit(error.what());
    } catch (...) {
        text = QStringLiteral("Unexpected error");
    }
    try {
        // A logging failure is swallowed, because the callers are noexcept: an exception leaving
        // here would end the program, and the last error below would not be set.
        KVFLog(KVFLog::Errors) << "Error: " << text;
    } catch (...) {
    }
    ApiSetLastError(text);
}

ApiRequest::ApiRequest(const QString &aServer)
    : theServer(aServer)
{
}

ApiRequest &ApiRequest::Arg(const QString &aName, const QString &aValue)
{
    KVFArgs::MakeArg(theEntries, aName, aValue);
    return *this;
}

ApiRequest &ApiRequest::Number(const QString &aName, qint64 aValue)
{
    return Arg(aName, QString::number(aValue));
}

ApiRequest &ApiRequest::Unsigned(const QString &aName, quint64 aValue)
{
    return Arg(aName, QString::number(aValue));
}

ApiRequest &ApiRequest::Flag(const QString &aName, bool aValue)
{
    KVFArgs::MakeBoolArg(theEntries, aName, aValue);
    return *this;
}

bool ApiRequest::Send(bool aStoreError)
{
    SynchronousObj call(theServer);
    // Before NWApiOpen and after NWApiClose there is no connection to use.
    if (!KVFGetMainObject1()) {
        theErrorText = QStringLiteral("Not Connected (c)");
    } else {
        call.theArgs = KVFRequest::StdArgs(KVFGetMainObject1(), theEntries);
        call.theMsgType = KVFMessageType(DriverRequestType);
        ApiTrace(QStringLiteral("Contacting server"));
        if (call.Exec()) {
            // The reply is filled on success alone, so callers check the result before they read
            // Reply().
            theReply = call.theResult;
            return true;
        }
        theErrorText = call.theError.message();
    }
    ApiTrace(QStringLiteral("Server reports error:") + theErrorText);
    // Without aStoreError the previous last error survives; the text of this failure stays
    // available through ErrorText().
    if (aStoreError)
        ApiSetLastError(theErrorText);
    return false;
}

ApiGenericRequest::ApiGenericRequest(const QString &aMode)
{
    Arg(QStringLiteral("mode"), aMode);
}

ApiGenericRequest &ApiGenericRequest::Arg(const QString &aName, const QString &aValue)
{
    KVFArgs::MakeArg(theEntries, aName, aValue);
    return *this;
}

ApiGenericRequest &ApiGenericRequest::Flag(const QString &aName, bool aValue)
{
    KVFArgs::MakeBoolArg(theEntries, aName, aValue);
    return *this;
}

bool ApiGenericRequest::Send(QByteArray &aReply, bool aUtf8) const
{
    const QString text = KVFArgs::AsString(theEntries, QChar(0x04));
    // The choice shows beyond ASCII: "é" goes as the byte E9 in Latin-1 and as the two bytes C3 A9
    // in UTF-8.
    const QByteArray bytes = aUtf8 ? text.toUtf8() : text.toLatin1();
    return InternalApiGeneric(bytes.constData(), aReply) != 0;
}

bool ApiGenericRequest::Send() const
{
    QByteArray reply;
    return Send(reply);
}

bool ApiGenericRequest::Send(KVFParsedArgs &aReply) const
{
    QByteArray raw;
    if (!Send(raw))
        return false;
    // Reached after a successful send, so a failure leaves the caller's aReply untouched.
    aReply.FromRaw(raw);
    return true;
}

ApiRequest ApiSettingRequest(uint8_t aDevice, const QString &aName)
{
    ApiRequest request;
    // Here is_device follows from the handle: device 3 sends "y" with id 3, device 0 sends "n"
    // with id 0.
    request.Mode(QStringLiteral("getsetting"))
        .Arg(QStringLiteral("name"), aName.toLower())
        .Flag(QStringLiteral("is_device"), aDevice != 0)
        .Number(QStringLiteral("id"), aDevice);
    return request;
}

ApiRequest ApiControllerSettingRequest(uint8_t aController, const QString &aName)
{
    ApiRequest request;
    request.Mode(QStringLiteral("getcontrollersetting"))
        .Arg(QStringLiteral("name"), aName.toLower())
        .Number(QStringLiteral("id"), aController);
    return request;
}

ApiRequest ApiSetSettingRequest(uint8_t aDevice, const QString &aName, const QString &aValue, bool anIsDevice,
                                bool anIsInt)
{
    // The caller chooses is_device here, independently of the handle, so a write can name device 0
    // and still set the flag.
    ApiRequest request;
    request.Mode(QStringLiteral("setsetting"))
        .Arg(QStringLiteral("name"), aName)
        .Number(QStringLiteral("id"), aDevice)
        .Flag(QStringLiteral("is_int"), anIsInt)
        .Flag(QStringLiteral("is_device"), anIsDevice)
        .Arg(QStringLiteral("value"), aValue);
    return request;
}
