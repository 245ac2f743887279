#pragma once

#include <QString>

#include <vector>

class ClientSocket;

// The automatic login: once its connection is up, the client signs in as the
// user logged in to the operating system. It carries no password: the
// server takes the user from the operating system's credentials of the
// loopback peer.

// The only name the automatic login accepts.
extern const QString kKVFAutoLoginWindowsUser;

void KVFAutoLoginAs(const QString &aName);
// The login command's arguments, for the primary main object or (with
// `secondary`) for the second test window.
std::vector<QString> KVFAutoLoginArgs(bool secondary);
// Dispatches the automatic login of the primary main object.
void KVFDoLogin();
// Marks the main objects connected and logs in when a name is set; runs on
// the connection's thread each time the connection has been acknowledged.
void KVFClientConnected(ClientSocket &aSocket);
