/*
 * Finds the user who owns the other end of a loopback TCP connection by searching the kernel's
 * socket tables in /proc/net. As both ends are on this computer, the peer's socket has a row of
 * its own, with the peer as its local address, and that row carries the user id. KVFUserNameOfUid
 * then turns the id into a login name.
 */
#include "kvfpeercredentials.h"

#include <QAbstractSocket>
#include <QFile>
#include <QStringList>
#include <QtEndian>

#include <pwd.h>

#include <cstring>

namespace {

// A socket address of /proc/net/tcp: the address as 32-bit words in host
// order, then the port, all hexadecimal.
bool parseEndpoint(const QByteArray &aText, QHostAddress *anAddress, quint16 *aPort)
{
    const int colon = aText.indexOf(':');
    if (colon != 8 && colon != 32)
        return false;
    bool ok = false;
    *aPort = quint16(aText.mid(colon + 1).toUInt(&ok, 16));
    if (!ok)
        return false;
    quint8 bytes[16];
    const int words = colon / 8;
    for (int i = 0; i < words; ++i) {
        const quint32 word = aText.mid(i * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return false;
        // Copying the word in host order restores the bytes as they lay in memory, which is
        // network order.
        std::memcpy(bytes + 4 * i, &word, 4);
    }
    if (words == 1)
        *anAddress = QHostAddress(qFromBigEndian<quint32>(bytes));
    else
        *anAddress = QHostAddress(bytes);
    return true;
}

bool sameAddress(const QHostAddress &a, const QHostAddress &b)
{
    return a.isEqual(b, QHostAddress::ConvertV4MappedToIPv4);
}

} // namespace

bool KVFLoopbackPeerUid(const QHostAddress &peer, quint16 peerPort, const QHostAddress &local, quint16 localPort,
                        uint *uid)
{
    if (!peer.isLoopback() || !local.isLoopback())
        return false;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file{QString::fromLatin1(table)};
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The first row holds the column titles.
        file.readLine();
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 8)
                continue;
            QHostAddress from;
            QHostAddress to;
            quint16 fromPort = 0;
            quint16 toPort = 0;
            // The peer's own entry: from the peer to this end.
            if (!parseEndpoint(fields[1], &from, &fromPort) || !parseEndpoint(fields[2], &to, &toPort))
                continue;
            if (fromPort != peerPort || toPort != localPort || !sameAddress(from, peer) || !sameAddress(to, local))
                continue;
            bool ok = false;
            // Column 7 is the user id of the socket's owner. The caller's variable is written only
            // on success.
            const uint owner = fields[7].toUInt(&ok);
            if (!ok)
                return false;
            *uid = owner;
            return true;
        }
    }
    return false;
}

bool KVFLoopbackPeerUid(const QAbstractSocket &socket, uint *uid)
{
    return KVFLoopbackPeerUid(socket.peerAddress(), socket.peerPort(), socket.localAddress(), socket.localPort(), uid);
}

QString KVFUserNameOfUid(uint uid)
{
    struct passwd entry;
    struct passwd *found = nullptr;
    char buffer[4096];
    // An unknown id is reported as success with a null result, so both are tested. The name lies
    // in the local buffer and must be copied before returning.
    if (getpwuid_r(uid_t(uid), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return QString();
    return QString::fromLocal8Bit(found->pw_name);
}
