#pragma once

#include "abstractaction.h"

#include <functional>

class NWProject;

// The first action of a step that renames a menu or renames or moves a
// library item. Reverting the rename rewrites every reference to the new
// name, also ones that named another item before the step; undo runs this
// action last and puts the project's references back as they were when the
// step was made. Doing the step changes nothing here, and without a project
// the action does nothing.
class RestoreReferencesAction : public AbstractAction
{
    Q_OBJECT
public:
    explicit RestoreReferencesAction(const NWProject *project);

    void doIt() override {}
    void undoIt() override;

private:
    std::function<void()> m_restore;
};
