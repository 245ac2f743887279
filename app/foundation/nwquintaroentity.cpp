#include "nwquintaroentity.h"

#include "nwmetatyperegistrar.h"

#include <QChildEvent>

template class NWMetaTypeObjectRegistrar<NWQuintaroEntity>;

NWQuintaroEntity::NWQuintaroEntity(QObject *parent)
    : NWEntity(parent)
{
}

void NWQuintaroEntity::parentEntityChanged(NWQuintaroEntity *)
{
}

void NWQuintaroEntity::setupObjectAfterDuplication()
{
}

// The parent's side notifies: a child under construction or destruction is
// no NWQuintaroEntity to the cast and is not told.
bool NWQuintaroEntity::event(QEvent *event)
{
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (NWQuintaroEntity *entity = qobject_cast<NWQuintaroEntity *>(child))
            entity->parentEntityChanged(event->type() == QEvent::ChildAdded ? this : nullptr);
    }
    return NWEntity::event(event);
}
