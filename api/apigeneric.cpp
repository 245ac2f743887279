// Requests written out as one text, sent over the daemon's or a named
// connection, with the raw reply handed back.

#include "apirequest.h"
#include "kvfargs.h"
#include "tactrelapiqt.h"

#include <QThread>

namespace {

const QString RequestSeparator(QChar(0x04));

// An empty target stands for the daemon's own connection, as InternalApiGeneric uses it.
uint16_t sendGeneric(const QString &aTarget, const char *anArgs, QByteArray &aReply)
{
    ApiTrace(QStringLiteral("Entering InternalApiGeneric"));
    std::vector<QString> entries;
    KVFArgs::FromString(entries, ApiText(anArgs), RequestSeparator);
    ApiRequest request(aTarget);
    request.SetEntries(entries);
    if (!request.Send())
        return 0;
    // Written only after a successful send; on failure the caller's buffer keeps its content.
    aReply = request.Reply().Payload();
    ApiTrace(QStringLiteral("Leaving InternalApiGeneric"));
    return 1;
}

} // namespace

uint16_t InternalApiGeneric(const char *args, QByteArray &reply)
{
    return ApiBoundary(uint16_t(0), [&] { return sendGeneric(QString(), args, reply); });
}

uint16_t InternalApiGenericWithTarget(QString target, const char *args, QByteArray &reply)
{
    return ApiBoundary(uint16_t(0), [&] { return sendGeneric(target, args, reply); });
}

void InternalApiSleep(int milliseconds)
{
    // Negative times become 0. Unclamped, -1 would turn into 4294967295 ms as an unsigned number,
    // a sleep of about 49 days.
    QThread::msleep(unsigned(qMax(0, milliseconds)));
}
