/*
 * Answers the toolkit's questions from the application manager's active project, looked up again
 * on each call, so switching projects also switches the action manager handed out. A name clash
 * goes into a list and gets the answer of a flag the test can set, with no dialog.
 */
#pragma once

#include "applicationmanager.h"
#include "editoractionmanager.h"
#include "editoractionmanagercollection.h"
#include "macroeditorservices.h"
#include "nwactiondirectory.h"
#include "nwproject.h"

#include <QAction>

// The macro editor as the toolkit's models see it: the active project's
// history, a UI state that names the requested bits, and a name question
// answered by the test.
class FakeMacroEditor : public MacroEditorServices
{
public:
    EditorActionManager *actionManager() const override
    {
        // With no active project the result is null, so a caller has to check it.
        const NWProjectSharedPtr project = currentProject();
        return project ? collection.managerForProject(project.data()) : nullptr;
    }
    UIStateRetriever getUIStateRetriever(int flags) const override
    {
        return [flags] {
            UIState state;
            state.flags = flags;
            return state;
        };
    }
    NWProjectSharedPtr currentProject() const override { return ApplicationManager::get()->activeProject(); }
    bool checkForAndHandleConflictingNames(const NWAbstractLibraryItemList &items, NWActionDirectory *folder,
                                           const QString &) override
    {
        QStringList clashing;
        // Null items are skipped, but the folder is used unchecked. A call without a clash returns
        // true and leaves the questions as they were.
        for (NWAbstractLibraryItem *item : items) {
            if (item && folder->itemWithName(item->name()))
                clashing.append(item->name());
        }
        if (clashing.isEmpty())
            return true;
        questions.append(clashing);
        return overwrite;
    }

    bool overwrite = true;
    QList<QStringList> questions;
    QAction undo{nullptr};
    QAction redo{nullptr};
    // Mutable because a const method asks it for managers. It takes the addresses of both actions,
    // so it must stay declared after them.
    mutable EditorActionManagerCollection collection{&undo, &redo, nullptr};
};
