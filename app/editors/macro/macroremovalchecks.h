#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>

class NWActionDirectory;
class NWMacroAction;
class NWMenu;
class NWProject;

// What in a project still uses macros that are about to be removed.
namespace MacroRemovalChecks {

// The macros below `library`, other than the removed ones, of which an
// action runs one of the removed macros directly, in library order.
QList<NWMacroAction *> macrosRunningRemovedMacros(const NWActionDirectory *library,
                                                  const QSet<NWMacroAction *> &removed);

// The buttons (menu, position from 0) of the project's menus, menus in name
// order by character code, of which a click runs one of the removed macros.
QList<QPair<NWMenu *, int>> buttonsRunningRemovedMacros(const NWProject *project,
                                                        const QSet<NWMacroAction *> &removed);

// At most eight lines, then "(n more)" for the rest.
QStringList limitedListing(const QStringList &lines);

} // namespace MacroRemovalChecks
