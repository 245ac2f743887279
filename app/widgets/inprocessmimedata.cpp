/*
 * Tags MIME data with a random token and recognizes it by comparing the bytes.
 */
#include "inprocessmimedata.h"

#include <QByteArray>
#include <QMimeData>
#include <QRandomGenerator>

namespace {

const QString tokenMimeType = QStringLiteral("application/x-quintaro-process-token");

const QByteArray &processToken()
{
    // Initialized once per process, so marking and checking use the same token; its 16 bytes are
    // filled as four 32-bit values.
    static const QByteArray token = [] {
        QByteArray bytes(16, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        return bytes;
    }();
    return token;
}

} // namespace

void markAsFromThisProcess(QMimeData *data)
{
    if (data)
        data->setData(tokenMimeType, processToken());
}

bool isFromThisProcess(const QMimeData *data)
{
    return data && data->data(tokenMimeType) == processToken();
}
