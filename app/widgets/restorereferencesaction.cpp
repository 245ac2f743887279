/*
 * Fetches the project's restorer once, at construction, and calls it on undo; the action itself
 * keeps no project pointer.
 */
#include "restorereferencesaction.h"

#include "nwproject.h"

RestoreReferencesAction::RestoreReferencesAction(const NWProject *project)
{
    if (project)
        m_restore = project->referenceRestorer();
}

void RestoreReferencesAction::undoIt()
{
    if (m_restore)
        m_restore();
}
