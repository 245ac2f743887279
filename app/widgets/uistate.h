#pragma once

#include "nwprojectentity.h"

#include <QMap>
#include <QPointer>
#include <QVariant>

#include <functional>

// An editor's page and selection, kept with each undo step. Each editor
// defines the bits of `flags` (which parts of its state a step restores) and
// the keys of `values`. The empty state has no flags and no values.
struct UIState
{
    int flags = 0;
    QMap<int, QVariant> values;

    bool operator==(const UIState &other) const { return flags == other.flags && values == other.values; }
    bool operator!=(const UIState &other) const { return !(*this == other); }
};

// Captures an editor's current UIState; stays safe to call after the editor
// is gone (it then returns the empty state).
using UIStateRetriever = std::function<UIState()>;

// The retriever of a step recorded in `project`'s history by an edit that
// began in `editor` showing `elsewhere`: the editor's state while it shows
// that project, else `elsewhere`.
template <class Editor>
UIStateRetriever uiStateRetrieverForProject(Editor *editor, const NWProjectSharedPtr &project, int flags,
                                            const UIState &elsewhere)
{
    const QPointer<Editor> window(editor);
    const NWProjectWeakPtr weakProject = project;
    return [window, weakProject, flags, elsewhere]() {
        if (!window)
            return UIState();
        const NWProjectSharedPtr shown = weakProject.toStrongRef();
        return shown && shown == window->currentProject() ? window->getUiState(flags) : elsewhere;
    };
}
