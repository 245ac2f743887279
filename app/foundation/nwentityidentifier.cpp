/*
 * Keeps a process-wide table of live entities by address, so that an address can be looked up
 * without following it. Creating an identifier enters its entity, and the entity's destroyed
 * signal takes it out again. One mutex guards the table.
 */
#include "nwentityidentifier.h"

#include "nwentity.h"

#include <QDebug>
#include <QThread>

QHash<const void *, QPointer<NWEntity>> NWEntityIdentifier::trackedEntities;
std::mutex NWEntityIdentifier::trackedEntitiesMutex;

NWEntityIdentifier::NWEntityIdentifier(NWEntity *entity)
    : m_entityAddress(entity)
{
    track(entity);
}

NWEntityIdentifier::NWEntityIdentifier(const QPointer<NWEntity> &entity)
    : NWEntityIdentifier(entity.data())
{
}

void NWEntityIdentifier::track(NWEntity *entity)
{
    if (!entity)
        return;
    std::lock_guard<std::mutex> lock(trackedEntitiesMutex);
    if (QThread::currentThread() != entity->thread())
        qWarning() << "Warning: creating NWEntityIdentifier in different thread than entity.";
    // A second identifier for the same entity must not add another connection.
    if (trackedEntities.contains(entity))
        return;
    trackedEntities.insert(entity, QPointer<NWEntity>(entity));
    const NWEntity *address = entity;
    // The direct connection removes the entry before the memory is released, so a new object at
    // the same address cannot meet the old entry. The address serves only as a key.
    QObject::connect(entity, &QObject::destroyed, entity, [address] {
        removeDestroyedEntity(address);
    }, Qt::DirectConnection);
}

void NWEntityIdentifier::removeDestroyedEntity(const NWEntity *entity)
{
    std::lock_guard<std::mutex> lock(trackedEntitiesMutex);
    trackedEntities.remove(entity);
}

bool NWEntityIdentifier::isTracked(const void *entityAddress)
{
    std::lock_guard<std::mutex> lock(trackedEntitiesMutex);
    return trackedEntities.contains(entityAddress);
}

NWEntity *NWEntityIdentifier::trackedEntity(const void *entityAddress)
{
    std::lock_guard<std::mutex> lock(trackedEntitiesMutex);
    // An unknown address gives a default QPointer, hence null.
    return trackedEntities.value(entityAddress).data();
}
