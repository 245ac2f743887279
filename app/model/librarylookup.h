#pragma once

#include "nwprojectentity.h"

#include <QStringList>

class NWAbstractLibraryItem;
class NWActionDirectory;
class NWMacroAction;

// Resolves a library path from its root: "@project" in the given project's
// library, "@global" and "@builtin" in the process-wide libraries. Null for
// an empty path, an unknown root or a missing item; with `warn` a missing
// item is logged.
NWAbstractLibraryItem *libraryItemAtPath(const QStringList &path, const NWProjectSharedPtr &project, bool warn);
// The same when the item is a macro, else null.
NWMacroAction *macroActionAtPath(const QStringList &path, const NWProjectSharedPtr &project, bool warn);
// The root folder of a project's library, or null.
NWActionDirectory *projectActionLibrary(NWProject *project);
