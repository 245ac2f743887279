#pragma once

#include <QHash>
#include <QMetaType>
#include <QPointer>

#include <mutex>

class NWEntity;

// A copyable value naming an entity by its address, usable as a hash key.
// Creating one enters the entity into a process-wide registry, which drops
// it when the entity is destroyed; the identifier itself never changes.
class NWEntityIdentifier
{
public:
    explicit NWEntityIdentifier(NWEntity *entity = nullptr);
    explicit NWEntityIdentifier(const QPointer<NWEntity> &entity);

    bool isNull() const { return m_entityAddress == nullptr; }
    const void *entityAddress() const { return m_entityAddress; }

    bool operator==(const NWEntityIdentifier &other) const { return address() == other.address(); }
    bool operator!=(const NWEntityIdentifier &other) const { return address() != other.address(); }
    bool operator<(const NWEntityIdentifier &other) const { return address() < other.address(); }
    bool operator>(const NWEntityIdentifier &other) const { return address() > other.address(); }

    static void removeDestroyedEntity(const NWEntity *entity);
    static bool isTracked(const void *entityAddress);
    // The live entity registered at that address, else null: the way to
    // turn an address that came from outside back into an object.
    static NWEntity *trackedEntity(const void *entityAddress);

private:
    quintptr address() const { return reinterpret_cast<quintptr>(m_entityAddress); }
    void track(NWEntity *entity);

    const void *m_entityAddress = nullptr;

    static QHash<const void *, QPointer<NWEntity>> trackedEntities;
    // A standard mutex rather than QMutex so that ThreadSanitizer sees the
    // locking (Qt itself is not instrumented).
    static std::mutex trackedEntitiesMutex;
};

inline uint qHash(const NWEntityIdentifier &identifier, uint seed = 0)
{
    const quint64 address = reinterpret_cast<quintptr>(identifier.entityAddress());
    return seed ^ uint(address) ^ uint(address >> 31);
}

Q_DECLARE_METATYPE(NWEntityIdentifier)
