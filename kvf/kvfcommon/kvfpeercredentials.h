#pragma once

#include <QHostAddress>

class QAbstractSocket;

// The operating system's account behind the other end of a TCP connection
// on this computer. A server uses it to trust an automatic login: the peer
// is the user whose process holds the connection, whatever it claims.

// The user id of the process that holds the connection `peer` -> `local`
// (as this end sees it); false when the connection is not on loopback or
// is not found.
bool KVFLoopbackPeerUid(const QHostAddress &peer, quint16 peerPort, const QHostAddress &local, quint16 localPort,
                        uint *uid);
bool KVFLoopbackPeerUid(const QAbstractSocket &socket, uint *uid);
// The login name of a user id; empty when there is none.
QString KVFUserNameOfUid(uint uid);
