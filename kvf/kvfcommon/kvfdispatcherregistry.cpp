/*
 * Maps ranges of message types to factory functions and creates the dispatcher for a received
 * type. The map behind imd() is shared state: registration, lookup and clearing each hold
 * theRegistryMutex while they use it, so a new caller of imd() must do the same.
 */
#include "kvfdispatcherregistry.h"

#include <map>
#include <mutex>

namespace {

using Key = std::pair<int, int>;

// Programs may register while dispatch threads of an open connection look up.
std::mutex theRegistryMutex;

std::map<Key, KVFDispatcherInstantiationFunc> &imd()
{
    static std::map<Key, KVFDispatcherInstantiationFunc> theRegistry;
    return theRegistry;
}

KVFDispatcherInstantiationFunc factoryFor(int type)
{
    std::lock_guard<std::mutex> lock(theRegistryMutex);
    const auto &registry = imd();
    const auto single = registry.find(Key(type, type));
    if (single != registry.end())
        return single->second;
    // Keys are ordered by low, then by high: with 10..20 and 12..14 registered, type 13 gets the
    // factory of 10..20.
    for (const auto &entry : registry) {
        if (entry.first.first <= type && type <= entry.first.second)
            return entry.second;
    }
    return nullptr;
}

} // namespace

void KVFRegisterDispatcherInstantiationFunc(KVFDispatcherInstantiationFunc factory, int low, int high)
{
    std::lock_guard<std::mutex> lock(theRegistryMutex);
    imd()[Key(low, high)] = factory;
}

MessageDispatcher *KVFInstantiateMessageDispatcher(const KVFParsedArgs &args,
                                                   std::vector<QString> &results,
                                                   const QString &peer, int messageType,
                                                   const KVFNODE &node, KVFDispatchThread &thread)
{
    // The lock is already released when the factory runs, so a factory may itself use the registry
    // without a deadlock.
    const KVFDispatcherInstantiationFunc factory = factoryFor(messageType);
    return factory ? factory(args, results, peer, node, thread) : nullptr;
}

void KVFClearDispatcherRegistry()
{
    std::lock_guard<std::mutex> lock(theRegistryMutex);
    imd().clear();
}
