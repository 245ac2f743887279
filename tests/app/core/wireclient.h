#pragma once

// The single-instance wire form, written for the tests from its description
// and independent of the code under test: a frame is a 4-byte big-endian
// length and that many bytes; the acknowledgement is the 3 bytes "ack".

#include "testenvironment.h"

#include <QByteArray>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSharedPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

inline QByteArray wireLength(qint64 length)
{
    const quint32 n = quint32(length);
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((n >> shift) & 0xFF));
    return bytes;
}

inline QByteArray wireFrame(const QByteArray &payload)
{
    return wireLength(payload.size()) + payload;
}

// The length announced by the 4 bytes at the start of `bytes`.
inline quint32 wireLengthOf(const QByteArray &bytes)
{
    quint32 n = 0;
    for (int i = 0; i < 4; ++i)
        n = (n << 8) | quint8(bytes.at(i));
    return n;
}

// Reads on `socket` from the event loop until `count` bytes are there or
// `timeoutMs` passed without new data.
inline QByteArray readAtLeast(QLocalSocket &socket, int count, int timeoutMs = 5000)
{
    QByteArray bytes = socket.readAll();
    while (bytes.size() < count) {
        QSignalSpy spy(&socket, &QLocalSocket::readyRead);
        if (!spy.wait(timeoutMs))
            break;
        bytes += socket.readAll();
    }
    return bytes;
}

// The payload of the frame at the start of `bytes`, or a null array when it
// is not complete.
inline QByteArray framePayload(const QByteArray &bytes)
{
    if (bytes.size() < 4 || quint32(bytes.size() - 4) < wireLengthOf(bytes))
        return QByteArray();
    return bytes.mid(4, int(wireLengthOf(bytes)));
}

// Reads one whole frame from `socket` and returns its payload; null when
// none arrives.
inline QByteArray readFrame(QLocalSocket &socket, int timeoutMs = 5000)
{
    QByteArray bytes = readAtLeast(socket, 4, timeoutMs);
    if (bytes.size() < 4)
        return QByteArray();
    bytes += readAtLeast(socket, int(4 + wireLengthOf(bytes)) - bytes.size(), timeoutMs);
    return framePayload(bytes);
}

// Leaves a socket file at `path` as an instance that crashed leaves it:
// bound and closed, so that nobody listens on it; false when it could not.
inline bool leaveSocketFile(const QString &path)
{
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
    const bool bound = left >= 0 && ::bind(left, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (left >= 0)
        ::close(left);
    return bound;
}

// A local server in a folder of its own, short enough for a socket address
// whatever TMPDIR names, whose clients' server ends are handed over as the
// running instance hands over a request's.
class LocalLink
{
public:
    // Connects `client` and returns the server's end of it; null, with the
    // test failed, when the connection did not come.
    QSharedPointer<QLocalSocket> connect(QLocalSocket &client)
    {
        if (!m_server.isListening() && !m_server.listen(m_folder.filePath(QStringLiteral("link")))) {
            ADD_FAILURE() << "cannot listen: " << qPrintable(m_server.errorString());
            return {};
        }
        client.connectToServer(m_server.fullServerName());
        if (!client.waitForConnected(5000) || !m_server.waitForNewConnection(5000)) {
            ADD_FAILURE() << "the client did not connect: " << qPrintable(client.errorString());
            return {};
        }
        QLocalSocket *accepted = m_server.nextPendingConnection();
        accepted->setParent(nullptr);
        return QSharedPointer<QLocalSocket>(accepted, &QObject::deleteLater);
    }

private:
    QTemporaryDir m_folder{QLatin1String(socketFolderTemplate)};
    QLocalServer m_server;
};
