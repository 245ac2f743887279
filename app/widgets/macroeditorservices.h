#pragma once

#include "nwprojectentity.h"
#include "uistate.h"

class EditorActionManager;
class NWAbstractLibraryItemList;
class NWActionDirectory;
class QString;

// What the toolkit's macro models need of the macro editor window that owns
// them. The window (in the macro editor's folder) implements it.
class MacroEditorServices
{
public:
    // Bits of the editor's UIState.
    enum UIStateFlags {
        kLibrarySelectionState = 0x20, // value key 3: the library browser's selection
        kActionSelectionState = 0x40,  // value keys 1 and 2: selected action rows, current action
    };

    virtual ~MacroEditorServices() = default;

    // The undo history of the active project; null without one.
    virtual EditorActionManager *actionManager() const = 0;
    // Captures the window's state for the flag bits; the empty state once
    // the window is gone.
    virtual UIStateRetriever getUIStateRetriever(int flags) const = 0;
    virtual NWProjectSharedPtr currentProject() const = 0;
    // True when no item's name is taken in the folder, or the user agreed to
    // overwrite the items that have them.
    virtual bool checkForAndHandleConflictingNames(const NWAbstractLibraryItemList &items, NWActionDirectory *folder,
                                                   const QString &text) = 0;
};
