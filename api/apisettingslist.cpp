// Setting sizes, listings, help texts, the index walk, resets, the local
// settings file, and the Qt-typed reads and writes of one setting.

#include "apirequest.h"
#include "kvfargs.h"
#include "kvfsettings.h"
#include "tactrelapiqt.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Answers questions about settings for C and Qt callers by sending a request and handing out the
// reply as a size, as text in a caller's buffer or as QStrings. Calls about one text send a fresh
// request each time and fail when the reply is empty or lacks a value. Listings by index differ:
// index 0 fetches the whole list into a stored walk, and later indexes read from that walk without
// another request. A caller therefore starts at 0 and counts up until the name comes back empty.
const QChar RequestSeparator(0x04);

uint16_t settingSize(const QString &aFunction, const QString &aName, ApiRequest aRequest, int *aSize)
{
    // Set before anything can fail, so a caller that ignores the return value still sees -1
    // instead of an old size.
    if (aSize)
        *aSize = -1;
    ApiTrace(QStringLiteral("Entering ") + aFunction + aName);
    if (!aRequest.Send())
        return 0;
    const QString *value = ApiFirstValue(aRequest.Reply());
    if (!value)
        return 0;
    // Counts the characters and one more for the NUL, so a value of five characters reports 6 and
    // an empty value reports 1.
    if (aSize)
        *aSize = value->size() + 1;
    ApiTrace(QStringLiteral("Leaving ") + aFunction);
    return 1;
}

// A null buffer asks for the size; a buffer gets the text only when it is
// longer than the text.
uint16_t copyWithLengthQuery(const QString &aText, char *aBuffer, int *aLength)
{
    // Checked before the buffer, because both the size query and the copy need the length pointer.
    if (!aLength) {
        ApiSetLastError(QStringLiteral("Buffer too small"));
        return 0;
    }
    if (!aBuffer) {
        *aLength = aText.size() + 1;
        return 1;
    }
    // A text of 5 characters passes with a length of 6, the figure the size query gives, and fails
    // with 5. The failure leaves the buffer and the length as they were.
    if (aText.size() >= *aLength) {
        ApiTrace(QStringLiteral("Buffer too small"));
        ApiSetLastError(QStringLiteral("Buffer too small"));
        return 0;
    }
    // Latin-1 yields one byte per QChar, so the size checked above is also the byte count. An
    // encoding with longer characters could write past the buffer here. The extra byte copied is
    // the NUL that QByteArray keeps behind its data.
    const QByteArray bytes = aText.toLatin1();
    std::memcpy(aBuffer, bytes.constData(), size_t(bytes.size()) + 1);
    return 1;
}

// A request whose one text reply is handed out by the length query; an
// empty text fails with anEmptyError.
template<typename ReadText>
uint16_t textRequest(const QString &aFunction, ApiRequest &aRequest, const QString &anEmptyError, char *aBuffer,
                     int *aLength, ReadText aRead)
{
    ApiTrace(QStringLiteral("Entering ") + aFunction);
    if (!aRequest.Send())
        return 0;
    const QString text = aRead(aRequest.Reply());
    if (text.isEmpty()) {
        ApiSettingError(anEmptyError);
        return 0;
    }
    // The size query and the copy are two calls with a request each. If the text grew in between,
    // the copy fails instead of cutting the text, and the caller has to ask for the size again.
    const uint16_t copied = copyWithLengthQuery(text, aBuffer, aLength);
    if (copied)
        ApiTrace(QStringLiteral("Leaving ") + aFunction);
    return copied;
}

// One walk through the settings of a device: the reply of its index-0
// request, kept until the walk passes the end or starts again.
class IndexWalk
{
public:
    explicit IndexWalk(bool anExtended)
        : theExtended(anExtended)
    {
    }

    // Fetches the settings for index 0; false when the request failed.
    bool Start(uint8_t aDevice, const QString &aPattern)
    {
        std::vector<QString> entries;
        KVFArgs::MakeArg(entries, QStringLiteral("mode"), QStringLiteral("tactrelutilsget"));
        KVFArgs::MakeArg(entries, QStringLiteral("id"), QString::number(aDevice));
        KVFArgs::MakeArg(entries, QStringLiteral("name"), aPattern);
        if (theExtended)
            KVFArgs::MakeBoolArg(entries, QStringLiteral("extended"), true);
        const QByteArray text = KVFArgs::AsString(entries, RequestSeparator).toLatin1();
        QByteArray reply;
        // Sent without holding the lock, so a slow reply does not block Take(). When the request
        // fails, the previous walk stays as it was.
        if (!InternalApiGeneric(text.constData(), reply))
            return false;
        // Parsed before it is stored, so Take() meets only finished replies and the lock covers no
        // more than the swap.
        auto parsed = std::make_unique<KVFParsedArgs>(reply);
        parsed->Parse();
        std::lock_guard<std::mutex> lock(theMutex);
        theReply = std::move(parsed);
        return true;
    }

    // The index-th element of each named vector; false past the end, which
    // also ends the walk. Without a walk every index is past the end.
    bool Take(uint16_t anIndex, const std::vector<QString> &aNames, std::vector<QString> &aValues)
    {
        std::lock_guard<std::mutex> lock(theMutex);
        // The "value" vector sets the length of the walk. With three values, indexes 0 to 2 are
        // served and index 3 drops the reply; after that even index 1 is past the end until
        // Start() runs again.
        if (!theReply || anIndex >= theReply->NamedVector(QStringLiteral("value")).size()) {
            theReply.reset();
            return false;
        }
        aValues.clear();
        for (const QString &name : aNames) {
            const std::vector<QString> &vector = theReply->NamedVector(name);
            // A vector shorter than "value" gives an empty string, so aValues has one entry for
            // each name, in the order of aNames, and callers index it without a check. The strings
            // are copied under the lock because another thread may replace the reply right
            // afterwards.
            aValues.push_back(anIndex < vector.size() ? vector[anIndex] : QString());
        }
        return true;
    }

private:
    const bool theExtended;
    std::mutex theMutex;
    std::unique_ptr<KVFParsedArgs> theReply;
};

// Each listing function has its own walk, so a plain and an extended listing can run side by side.
// Two callers of the same function share one walk, and index 0 from either replaces the list the
// other is reading.
IndexWalk thePlainWalk(false);
IndexWalk theExtendedWalk(true);

void clearText(char *aBuffer, int aLength)
{
    if (aBuffer && aLength > 0)
        aBuffer[0] = '\0';
}

// Fits when the buffer holds the text, its NUL and one byte more.
bool fits(const QByteArray &aText, int aLength)
{
    // For 4 bytes of text the test is 5 < aLength, so 5 is refused and 6 is the smallest length
    // that passes. Zero and negative lengths fail too, as the comparison is signed.
    return aText.size() + 1 < aLength;
}

} // namespace

extern "C" {

uint16_t NWApiGetSettingSize(uint8_t device, const char *name, int *size)
{
    return ApiBoundary(uint16_t(0), [&] {
        const QString settingName = ApiText(name);
        return settingSize(QStringLiteral("NWApiGetSettingSize"), settingName, ApiSettingRequest(device, settingName),
                           size);
    });
}

uint16_t NWApiGetControllerSettingSize(uint8_t controller, const char *name, int *size)
{
    return ApiBoundary(uint16_t(0), [&] {
        const QString settingName = ApiText(name);
        return settingSize(QStringLiteral("NWApiGetControllerSettingSize"), settingName,
                           ApiControllerSettingRequest(controller, settingName), size);
    });
}

uint16_t NWApiGetSettings(uint8_t device, uint16_t includeUnused, const char *pattern, char *buffer, int *length)
{
    return ApiBoundary(uint16_t(0), [&] {
        ApiRequest request;
        // The pattern is lowercased here, whereas NWApiGetSettingByIndex passes its pattern on as
        // given.
        request.Mode(QStringLiteral("getsettings"))
            .Number(QStringLiteral("id"), device)
            .Flag(QStringLiteral("include_unused"), includeUnused != 0)
            .Arg(QStringLiteral("pattern"), ApiText(pattern).toLower());
        return textRequest(QStringLiteral("NWApiGetSettings"), request, QStringLiteral("Not found"), buffer, length,
                           [](const KVFParsedArgs &reply) { return reply.NamedScalar(QStringLiteral("value")); });
    });
}

uint16_t NWApiGetSettingHelp(const char *name, char *buffer, int *length)
{
    return ApiBoundary(uint16_t(0), [&] {
        ApiRequest request;
        request.Mode(QStringLiteral("gethelp")).Arg(QStringLiteral("name"), ApiText(name).toLower());
        return textRequest(QStringLiteral("NWApiGetSettingHelp"), request,
                           QStringLiteral("No help text for this setting"), buffer, length,
                           [](const KVFParsedArgs &reply) {
                               return reply.NamedScalarFromVector(QStringLiteral("help_text"));
                           });
    });
}

uint16_t NWApiGetSettingByIndex(uint8_t device, const char *pattern, uint16_t index, char *name, int nameLength,
                                char *value, int valueLength)
{
    return ApiBoundary(uint16_t(0), [&] {
        // Device and pattern count only at index 0; later indexes continue the stored list
        // whatever is passed for them.
        if (index == 0 && !thePlainWalk.Start(device, ApiText(pattern)))
            return uint16_t(0);
        std::vector<QString> taken;
        if (!thePlainWalk.Take(index, {QStringLiteral("name"), QStringLiteral("value")}, taken)) {
            // The end of the list is a success with two empty strings, while 0 means a failed
            // request or buffers that are too small.
            clearText(name, nameLength);
            clearText(value, valueLength);
            return uint16_t(1);
        }
        // Checked in the bytes that are copied.
        const QByteArray nameBytes = taken[0].toUtf8();
        const QByteArray valueBytes = taken[1].toUtf8();
        // Both texts are checked before either is copied, so a failure leaves both buffers
        // untouched. The walk is kept, and the same index can be asked again with larger buffers;
        // only index 0 fetches the list anew.
        if (!fits(nameBytes, nameLength) || !fits(valueBytes, valueLength) || !name || !value) {
            ApiSetLastError(QStringLiteral("Error: Insufficient buffer size"));
            return uint16_t(0);
        }
        std::memcpy(name, nameBytes.constData(), size_t(nameBytes.size()) + 1);
        std::memcpy(value, valueBytes.constData(), size_t(valueBytes.size()) + 1);
        return uint16_t(1);
    });
}

void NWApiGetBootstrapSetting(const char *group, const char *key, char *buffer, int length)
{
    // Nothing is returned, so to the caller a library that is not open yet looks the same as an
    // empty value.
    ApiBoundary([&] {
        ApiTrace(QStringLiteral("NWApiGetBootstrapSetting"));
        // The settings file is known only once the library has been opened.
        const QString value = KVFSettings::IsInitialised()
                                  ? KVFSettings::GetSetting(ApiText(group), ApiText(key), QString())
                                  : QString();
        ApiCopyBounded(buffer, length, value.toUtf8());
    });
}

uint16_t NWApiResetSettings(void)
{
    return ApiBoundary(uint16_t(0), [] {
        ApiTrace(QStringLiteral("Entering NWApiResetSettings"));
        ApiRequest request;
        // The request names no device and no setting, so it cannot be narrowed to one of them.
        request.Mode(QStringLiteral("reset_settings"));
        if (!request.Send())
            return uint16_t(0);
        ApiTrace(QStringLiteral("Leaving NWApiResetSettings"));
        return uint16_t(1);
    });
}

} // extern "C"

bool NWApiGetSettingByIndex(uint8_t device, QString pattern, uint16_t index, QString &name, QString &value,
                            QString &defaultValue, QString &validValues, QString &helpText, QString &controlType,
                            bool &exists)
{
    return ApiBoundary(false, [&] {
        if (index == 0 && !theExtendedWalk.Start(device, pattern))
            return false;
        std::vector<QString> taken;
        if (!theExtendedWalk.Take(index,
                                  {QStringLiteral("name"), QStringLiteral("value"), QStringLiteral("default_value"),
                                   QStringLiteral("valid_values"), QStringLiteral("help_text"),
                                   QStringLiteral("control_type"), QStringLiteral("_exists")},
                                  taken)) {
            // Past the end only these two are cleared. The other outputs keep what the caller had
            // in them, so the name has to be tested first.
            name.clear();
            value.clear();
            return true;
        }
        // The order must match the names given to Take() above: the first six go out as text and
        // the seventh is converted below. A name added there shifts these positions.
        QString *const outputs[] = {&name, &value, &defaultValue, &validValues, &helpText, &controlType};
        for (size_t i = 0; i < 6; ++i)
            *outputs[i] = taken[i];
        // An empty or non-numeric text converts to 0 and so reads as false.
        exists = taken[6].toLongLong() != 0;
        return true;
    });
}

QString NWApiGetSetting(uint8_t device, QString name)
{
    return ApiBoundary(QString(), [&] {
        ApiTrace(QStringLiteral("Entering NWApiGetSetting (internal)") + name);
        ApiRequest request = ApiSettingRequest(device, name);
        if (!request.Send())
            return QString();
        const QString *value = ApiFirstValue(request.Reply());
        // The value is copied before the request that holds the reply goes away. A failed request,
        // a missing value and an empty value all come back as an empty string.
        return value ? *value : QString();
    });
}

uint16_t NWApiSetSetting(uint8_t device, QString name, QString value, uint16_t isDevice)
{
    return ApiBoundary(uint16_t(0), [&] {
        ApiTrace(QStringLiteral("Entering NWApiSetSetting (internal)"));
        ApiRequest request = ApiSetSettingRequest(device, name, value, isDevice != 0, false);
        // A failure here leaves the last error as it was.
        return uint16_t(request.Send(false) ? 1 : 0);
    });
}
