#include "fuzzsupport.h"
#include "fuzztargets.h"

#include "qtservice.h"
#include "qtunixsocket.h"

#include <QDir>

#include <sys/socket.h>

int fuzzServiceChannel(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static QtServiceSysPrivate *server = [] {
        auto *channel = new QtServiceSysPrivate;
        channel->setPath(QDir(scratchFolder()).filePath(QStringLiteral("services/fuzz.user")));
        return channel;
    }();
    if (server->path().isEmpty())
        return 0;
    // The first byte: whether the service may pause, and where the rest is
    // cut into two writes. A stop would end the process's event loops, so
    // this service cannot be stopped.
    server->serviceFlags = QtServiceBase::CannotBeStopped | ((data[0] & 1) ? QtServiceBase::CanBeSuspended : 0);
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    const int cut = bytes.isEmpty() ? 0 : int((data[0] >> 1) % (bytes.size() + 1));

    QtUnixSocket client;
    if (!client.connectTo(server->path()))
        return 0;
    for (const QByteArray &piece : {bytes.left(cut), bytes.mid(cut)}) {
        client.write(piece);
        client.flush();
        processEventsUntil([&] { return client.bytesToWrite() == 0; });
    }
    // The end of the input: the service reads to it, answers and lets the
    // connection go; every answer is one of its two words.
    ::shutdown(int(client.socketDescriptor()), SHUT_WR);
    QByteArray answers;
    if (!processEventsUntil([&] {
            answers += client.readAll();
            return client.state() == QAbstractSocket::UnconnectedState;
        }))
        fuzzFinding(QStringLiteral("the service kept a connection whose peer had ended"));
    const int answered = answers.count("true") + answers.count("false");
    answers.replace("true", "").replace("false", "");
    if (!answers.isEmpty())
        fuzzFinding(QStringLiteral("the service answered %1").arg(QString::fromLatin1(answers.toHex())));
    // Every line gets its answer, an empty one too, unless a line too long
    // to hold back made the service drop the connection.
    int commands = 0;
    int longest = 0;
    for (int from = 0;;) {
        const int end = bytes.indexOf("\r\n", from);
        longest = qMax(longest, (end < 0 ? bytes.size() : end) - from);
        if (end < 0)
            break;
        ++commands;
        from = end + 2;
    }
    if (longest < QtServiceSysPrivate::MaxPendingCommand && answered != commands)
        fuzzFinding(QStringLiteral("the service answered %1 of %2 commands").arg(answered).arg(commands));
    return 0;
}
