#pragma once

// Changes the desktop once the look-up of a click has found its element
// clickable, before the pointer goes there: after the look-up's own check,
// so that only the check right before the press can see the change.

#include "actiontargetfinder.h"

#include <functional>
#include <utility>

class ChangedAfterLookup : public ActionTargetFinder
{
public:
    // `change` tells whether it changed the desktop; it is tried once.
    explicit ChangedAfterLookup(std::function<bool()> change) : m_change(std::move(change))
    {
        m_previous = ActionTargetFinder::install(this);
    }
    ~ChangedAfterLookup() override { ActionTargetFinder::install(m_previous); }
    ChangedAfterLookup(const ChangedAfterLookup &) = delete;
    ChangedAfterLookup &operator=(const ChangedAfterLookup &) = delete;

    int findInteractionPoint(const UIElementIdentifier *identifier, QPoint &point, bool clickable,
                             UIElementSearchOptions options, const QVariant &hint, UIElement **matched,
                             UIElementPressTarget *pressTarget) override
    {
        const int code = ActionTargetFinder::findInteractionPoint(identifier, point, clickable, options, hint, matched,
                                                                  pressTarget);
        if (code == UIElementFound && !changed)
            changed = m_change();
        return code;
    }

    bool changed = false;

private:
    std::function<bool()> m_change;
    ActionTargetFinder *m_previous = nullptr;
};
