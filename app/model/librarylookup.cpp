/*
 * Turns a stored library path into a live item: the start of the path selects a root folder, and
 * that folder resolves the rest.
 */
#include "librarylookup.h"

#include "nwactiondirectory.h"
#include "nwfilesystemactiondirectory.h"
#include "nwproject.h"

NWActionDirectory *projectActionLibrary(NWProject *project)
{
    // A property that is absent or holds another type also yields null here.
    return project ? project->property("actionLibrary").value<NWActionDirectory *>() : nullptr;
}

NWAbstractLibraryItem *libraryItemAtPath(const QStringList &path, const NWProjectSharedPtr &project, bool warn)
{
    if (path.isEmpty())
        return nullptr;
    const NWActionDirectory *root = nullptr;
    if (NWActionDirectory::pathIsInProjectLibrary(path))
        root = projectActionLibrary(project.data());
    else if (NWActionDirectory::pathIsInGlobalLibrary(path))
        root = NWFilesystemActionDirectory::globalActionLibrary();
    else if (NWActionDirectory::pathIsInBuiltInLibrary(path))
        root = NWFilesystemActionDirectory::builtinActionLibrary();
    // The first element has only selected the root, so {"@global", "F", "M"} is looked up as {"F",
    // "M"}.
    return root ? root->getItemByPath(path.mid(1), warn) : nullptr;
}

NWMacroAction *macroActionAtPath(const QStringList &path, const NWProjectSharedPtr &project, bool warn)
{
    return qobject_cast<NWMacroAction *>(libraryItemAtPath(path, project, warn));
}
