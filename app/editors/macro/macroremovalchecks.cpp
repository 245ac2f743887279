/*
 * Searches a project for what still runs macros that are about to be removed, and shortens long
 * lists of lines for display. Nested-macro actions refer to their target by path, so macros are
 * matched by path; menu buttons hand out macro pointers, so buttons are matched by pointer. Both
 * searches change nothing and return an empty list for a null library or project or an empty set.
 */
#include "macroremovalchecks.h"

#include "nwactiondirectory.h"
#include "nwmacroaction.h"
#include "nwmenu.h"
#include "nwmenuitem.h"
#include "nwproject.h"

#include <QCoreApplication>

#include <algorithm>

namespace MacroRemovalChecks {

QList<NWMacroAction *> macrosRunningRemovedMacros(const NWActionDirectory *library,
                                                  const QSet<NWMacroAction *> &removed)
{
    QList<NWMacroAction *> users;
    if (!library || removed.isEmpty())
        return users;
    // One path per removed macro, looked up once per nested-macro action.
    QSet<QStringList> removedPaths;
    // The paths are read from the macros themselves, so this has to run while they are still in
    // their folders.
    for (NWMacroAction *macro : removed)
        removedPaths.insert(macro->fullPath());
    const QString pathOption = QStringLiteral("macroActionPath");
    const NWMacroActionList macros = library->recursivelyGetMacroActions();
    for (NWMacroAction *macro : macros) {
        // A macro that is removed as well needs no mention, even if it runs another removed one.
        if (removed.contains(macro))
            continue;
        const NWActionList actions = macro->actions();
        const bool runsRemoved = std::any_of(actions.cbegin(), actions.cend(), [&](const NWAction *action) {
            // The order of the tests matters: a null action is skipped first, and the path option
            // is read for nested-macro actions only.
            return action && action->isNestedMacro()
                && removedPaths.contains(action->options()->getOption(pathOption).toStringList());
        });
        if (runsRemoved)
            users.append(macro);
    }
    return users;
}

QList<QPair<NWMenu *, int>> buttonsRunningRemovedMacros(const NWProject *project,
                                                        const QSet<NWMacroAction *> &removed)
{
    QList<QPair<NWMenu *, int>> buttons;
    if (!project || removed.isEmpty())
        return buttons;
    QList<NWMenu *> menus = project->menus().values();
    std::sort(menus.begin(), menus.end(),
              [](const NWMenu *a, const NWMenu *b) { return a->menuName() < b->menuName(); });
    for (NWMenu *menu : qAsConst(menus)) {
        const NWMenuItemVector items = menu->menuItems();
        for (int i = 0; i < items.size(); ++i) {
            // Empty slots are passed over but still counted, so i remains the button's position in
            // the menu.
            if (!items.at(i))
                continue;
            const QList<NWMacroAction *> macros = items.at(i)->allMacroActions();
            // One match is enough, so a button that runs several removed macros is listed once.
            if (std::any_of(macros.cbegin(), macros.cend(),
                            [&removed](NWMacroAction *macro) { return removed.contains(macro); }))
                buttons.append({menu, i});
        }
    }
    return buttons;
}

QStringList limitedListing(const QStringList &lines)
{
    const int shown = 8;
    QStringList listing = lines.mid(0, shown);
    // Eight lines come back unchanged; eleven give the first eight and "(3 more)", nine entries in
    // all.
    if (lines.size() > shown)
        listing.append(QCoreApplication::translate("QtMacroEditorWindow", "(%1 more)").arg(lines.size() - shown));
    return listing;
}

} // namespace MacroRemovalChecks
