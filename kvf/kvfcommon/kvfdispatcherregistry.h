#pragma once

#include <QString>

#include <utility>
#include <vector>

class KVFDispatchThread;
class KVFParsedArgs;
class MessageDispatcher;

// Identity of a peer node: its node number and its computer key.
using KVFNODE = std::pair<qint64, QString>;

// Creates the dispatcher that serves one received command; the caller owns it.
using KVFDispatcherInstantiationFunc = MessageDispatcher *(*)(const KVFParsedArgs &args,
                                                              std::vector<QString> &results,
                                                              const QString &peer,
                                                              const KVFNODE &node,
                                                              KVFDispatchThread &thread);

// Registers a factory for the message types low..high (one type when equal);
// a second registration of the same pair replaces the first. Registrations
// are made at start-up, before any dispatch thread runs.
void KVFRegisterDispatcherInstantiationFunc(KVFDispatcherInstantiationFunc factory, int low, int high);

// A dispatcher for the message type from the factory of the single type, else
// of the first covering range; null when no registration covers the type.
MessageDispatcher *KVFInstantiateMessageDispatcher(const KVFParsedArgs &args,
                                                   std::vector<QString> &results,
                                                   const QString &peer, int messageType,
                                                   const KVFNODE &node, KVFDispatchThread &thread);

// Empties the registry.
void KVFClearDispatcherRegistry();
