/*
 * Takes a system-wide hotkey press to a single macro binding, although several open projects may
 * bind the same keystroke, and words the warnings about bindings that projects share. A binding
 * registers through the manager, which files it in a set for its keystroke text, and the set
 * registers itself with HotkeyManager. A press comes back to the set, which narrows its bindings
 * first by project and then by application before it runs one. The conflict functions are static
 * and work from the project lists handed to them, so they do not depend on which bindings are
 * registered.
 */
#include "hotkeyactionmanager.h"

#include "mainthreadobject.h"

#include "applicationmanager.h"
#include "hotkeymanager.h"
#include "menuactionmanager.h"
#include "nwproject.h"
#include "workspacemanager.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

// Caps the paragraphs in the dialog for many conflicts: with 8 conflicts, 6 are listed and the
// closing line counts 8 - 6 = 2 more.
const int listedConflictLimit = 6;

// This tells the user the rule that HotkeyActionSet::onHotkeyTriggered() follows, so a change to
// the choice there needs a change to this text. It is translated at each call, under the same
// context that tr() uses in the class.
QString informativeConflictText()
{
    return QCoreApplication::translate(
        "HotkeyActionManager",
        "If one of these keystrokes is typed, the hotkey from the active project will be used. If none of the "
        "conflicting hotkeys come from the active project, one will be chosen by project name.");
}

// Names are escaped here because both dialog texts insert the result into HTML as it stands. Null
// projects are skipped, and the order of the names is that of the QSet, which is unspecified.
QString projectNames(const QSet<NWProjectSharedPtr> &projects)
{
    QStringList names;
    for (const NWProjectSharedPtr &project : projects)
        if (project)
            names << project->name().toHtmlEscaped();
    return names.join(QStringLiteral(", "));
}

} // namespace

// ---- HotkeyActionSet ----

HotkeyActionSet::HotkeyActionSet(const QString &keystroke, QObject *parent)
    : QObject(parent)
    , text(keystroke)
{
    // The leading 1 is what Qt's SLOT() macro puts before a slot's signature; HotkeyManager hands
    // this text to a string-based connect(), which needs it. A false result leaves the set in use,
    // with isHeld() telling the caller.
    held = HotkeyManager::get()->registerForHotkeyNotifications(keystroke, this, "1onHotkeyTriggered()");
}

// Deregistering here, while the object is still a whole receiver, lets HotkeyManager disconnect it
// in the ordinary way and drop its watch on destroyed() before QObject's destructor emits that
// signal.
HotkeyActionSet::~HotkeyActionSet()
{
    HotkeyManager::get()->deregisterForHotkeyNotifications(this);
}

void HotkeyActionSet::onHotkeyTriggered()
{
    // A list copied from the set, in no defined order, so nothing below may depend on which
    // binding comes first.
    const QList<NWHotkeyAction *> all = bindings.values();
    if (all.isEmpty())
        return;
    // A lone binding needs no choice by project: it runs even when another project is active.
    if (all.size() == 1) {
        handleExecutingHotkeyList(all);
        return;
    }
    const NWProjectSharedPtr active = ApplicationManager::get()->activeProject();
    QList<NWHotkeyAction *> chosen;
    // Without an active project this step is skipped, so a binding whose project is null is not
    // taken for a match with a null active project.
    if (active)
        for (NWHotkeyAction *binding : all)
            if (binding->openedProject() == active)
                chosen << binding;
    // Reached when the active project has no binding for this key. With projects "Beta" and
    // "alpha", the lower-cased "alpha" sorts before "beta", so only the bindings of "alpha" go on.
    if (chosen.isEmpty()) {
        // The project whose lower-cased name comes first.
        NWHotkeyAction *first = nullptr;
        QString firstName;
        for (NWHotkeyAction *binding : all) {
            const QString name = binding->projectName().toLower();
            // The test for null takes the first binding whatever its name, since no name sorts
            // before the empty firstName. The strict comparison keeps the earlier binding when
            // names are equal.
            if (!first || name < firstName) {
                first = binding;
                firstName = name;
            }
        }
        // There are at least two bindings at this point, so first is set. Matching by project and
        // not by name keeps two projects with the same name apart.
        const NWProjectSharedPtr project = first->openedProject();
        for (NWHotkeyAction *binding : all)
            if (binding->openedProject() == project)
                chosen << binding;
    }
    handleExecutingHotkeyList(chosen);
}

void HotkeyActionSet::handleExecutingHotkeyList(const QList<NWHotkeyAction *> &list)
{
    if (list.isEmpty()) {
        qWarning() << "Failed to pick hotkey in HotkeyActionSet";
        return;
    }
    QList<NWHotkeyAction *> candidates;
    for (NWHotkeyAction *binding : list)
        if (binding->isActiveForOneApplication())
            candidates << binding;
    // Recorded before the fallback below fills candidates, because the wording of the warning
    // depends on which kind of binding was left over.
    const bool applicationSpecific = !candidates.isEmpty();
    // With no application-specific binding active, the whole list competes. For example, two
    // system-wide bindings and one active application-specific one leave a single candidate, which
    // runs; the two system-wide ones alone end in the warning.
    if (!applicationSpecific)
        candidates = list;
    if (candidates.size() == 1) {
        candidates.first()->onHotkeyTriggered();
        return;
    }
    // The key was pressed in whatever window the user works in.
    BoxesLeaveTheKeyboard leave;
    if (applicationSpecific)
        ApplicationManager::get()->displayErrorDialog(
            tr("There are multiple macros bound to that application-specific hotkey"),
            tr("Quintaro can only execute one macro at a time. Please edit your hotkeys so that there is only one "
               "macro that will execute for that application-specific hotkey."),
            QMessageBox::Warning);
    else
        ApplicationManager::get()->displayErrorDialog(
            tr("There are multiple macros bound to that hotkey"),
            tr("Quintaro can only execute one macro at a time. Please edit your hotkeys so that there is only one "
               "macro that will execute for that system-wide hotkey."),
            QMessageBox::Warning);
}

// ---- HotkeyActionManager ----

HotkeyActionManager *HotkeyActionManager::get()
{
    // The initialiser of a local static runs once, so creation and installation as host happen
    // together, at the first call and not again.
    static HotkeyActionManager *manager = [] {
        auto *created = movedToMainThread(new HotkeyActionManager);
        NWHotkeyBindingHost::install(created);
        return created;
    }();
    return manager;
}

void HotkeyActionManager::registerForHotkeyNotifications(const QString &keystroke, NWHotkeyAction *binding)
{
    // The reference points into the map, where a new keystroke text starts as a null pointer;
    // assigning to it below stores the new set.
    HotkeyActionSet *&set = sets[keystroke];
    if (!set) {
        set = new HotkeyActionSet(keystroke, this);
        // Checked only when the set is created, so a key that cannot be held is logged once, with
        // the project of its first binding, and not again for each later one. The binding is still
        // added to the set.
        if (!set->isHeld())
            qWarning().noquote() << HotkeyManager::unregisteredHotkeyLine(
                keystroke, QStringLiteral("of the project \"%1\"").arg(binding->projectName()));
    }
    set->bindings.insert(binding);
}

// The caller gives no keystroke, so every set is searched. The loop runs over a copy of the keys
// because entries are removed from the map on the way.
void HotkeyActionManager::deregisterForHotkeyNotifications(NWHotkeyAction *binding)
{
    const QStringList keys = sets.keys();
    for (const QString &key : keys) {
        HotkeyActionSet *set = sets.value(key);
        // Passes over the sets that did not hold the binding and those that still hold others;
        // only a set emptied by this very call is deleted.
        if (!set->bindings.remove(binding) || !set->bindings.isEmpty())
            continue;
        // The set's destructor gives up its registration with HotkeyManager, so the key is
        // released along with the last binding for it.
        delete set;
        sets.remove(key);
    }
}

void HotkeyActionManager::runMacro(NWHotkeyAction *binding)
{
    MenuActionManager::get()->invokeMacroActionAtPath(binding->macroPath(), binding->openedProject(), false,
                                                      nullptr, false);
}

QObject *HotkeyActionManager::workspace()
{
    return WorkspaceManager::get();
}

// Collects, for each key, the projects with an enabled, non-empty binding for it, then drops the
// keys with fewer than two projects. The values are sets, so a project that binds a key twice
// counts once and makes no conflict by itself.
HotkeyConflictMap HotkeyActionManager::constructConflictingHotkeyMap(const QList<NWProjectSharedPtr> &projects)
{
    HotkeyConflictMap map;
    for (const NWProjectSharedPtr &project : projects) {
        if (!project)
            continue;
        const NWHotkeyActionList hotkeys = project->hotkeys();
        for (NWHotkeyAction *binding : hotkeys)
            if (binding && binding->enabled() && !binding->keystroke().isEmpty())
                map[binding->key()].insert(project);
    }
    // erase() returns the next entry, so the iterator is advanced only when the entry stays.
    for (auto it = map.begin(); it != map.end();) {
        if (it->size() < 2)
            it = map.erase(it);
        else
            ++it;
    }
    return map;
}

// The project has to be in the list as well, since only listed projects are collected; otherwise
// the result is empty. Unlike the version for one hotkey, the project stays in the sets, so the
// dialog names it with the others.
HotkeyConflictMap HotkeyActionManager::constructConflictingHotkeyMapForProject(
    const NWProjectSharedPtr &project, const QList<NWProjectSharedPtr> &projects)
{
    HotkeyConflictMap map = constructConflictingHotkeyMap(projects);
    for (auto it = map.begin(); it != map.end();) {
        if (!it->contains(project))
            it = map.erase(it);
        else
            ++it;
    }
    return map;
}

// The result holds one entry at most, without the binding's own project: if A, B and C share the
// key and the binding is A's, the entry is B and C. The entry is not empty, because the full map
// keeps only sets of two or more.
HotkeyConflictMap HotkeyActionManager::constructConflictingHotkeyMapForHotkey(
    NWHotkeyAction *binding, const QList<NWProjectSharedPtr> &projects)
{
    const HotkeyConflictMap all = constructConflictingHotkeyMap(projects);
    HotkeyConflictMap map;
    const NWHotkeyAction::Key key = binding->key();
    auto it = all.find(key);
    if (it == all.end())
        return map;
    QSet<NWProjectSharedPtr> others = it.value();
    others.remove(binding->openedProject());
    map.insert(it.key(), others);
    return map;
}

// The keystroke shown comes from the binding and not from the map, so the map should be the one
// built for that binding.
QString HotkeyActionManager::singleHotkeyConflictText(NWHotkeyAction *binding, const HotkeyConflictMap &conflicts)
{
    QString text = tr("<p>The hotkey:</p><p>%1</p><p>conflicts with other hotkeys in the following open "
                      "projects:</p><p>")
                       .arg(binding->key().humanReadableDescription().toHtmlEscaped());
    for (auto it = conflicts.begin(); it != conflicts.end(); ++it)
        text += QStringLiteral("\n%1</br>").arg(projectNames(it.value()));
    text += QStringLiteral("</p>");
    return text;
}

QString HotkeyActionManager::hotkeyConflictsText(const HotkeyConflictMap &conflicts)
{
    QString text = tr("<p>The following open projects have conflicting hotkeys:</p>");
    int listed = 0;
    // Both values go into a single arg() call, which fills them in together; chained calls would
    // also replace a "%1" that happened to stand in a project's name.
    for (auto it = conflicts.begin(); it != conflicts.end() && listed < listedConflictLimit; ++it, ++listed)
        text += QStringLiteral("<p>%2:<br/>%1</p>")
                    .arg(it.key().humanReadableDescription().toHtmlEscaped(), projectNames(it.value()));
    if (conflicts.size() > listedConflictLimit)
        text += QStringLiteral("<p>%1</p>").arg(tr("(... %1 more not shown)</p>").arg(conflicts.size() - listedConflictLimit));
    return text;
}

void HotkeyActionManager::displaySingleHotkeyConflict(NWHotkeyAction *binding, const HotkeyConflictMap &conflicts,
                                                      const QString &preferenceKey)
{
    // An empty map means no dialog, so callers can pass on the result of a search without testing
    // it.
    if (conflicts.isEmpty())
        return;
    ApplicationManager::get()->displayMessageWithOptionToNotShowAgain(
        QMessageBox::Warning, singleHotkeyConflictText(binding, conflicts), informativeConflictText(), preferenceKey,
        QMessageBox::Ok, QMessageBox::Ok);
}

void HotkeyActionManager::displayHotkeyConflicts(const HotkeyConflictMap &conflicts, const QString &preferenceKey)
{
    if (conflicts.isEmpty())
        return;
    ApplicationManager::get()->displayMessageWithOptionToNotShowAgain(
        QMessageBox::Warning, hotkeyConflictsText(conflicts), informativeConflictText(), preferenceKey,
        QMessageBox::Ok, QMessageBox::Ok);
}

void HotkeyActionManager::displayHotkeyConflictsInProjects(const QList<NWProjectSharedPtr> &projects,
                                                           const QString &preferenceKey)
{
    displayHotkeyConflicts(constructConflictingHotkeyMap(projects), preferenceKey);
}

void HotkeyActionManager::displayHotkeyConflictsInProject(const NWProjectSharedPtr &project,
                                                          const QList<NWProjectSharedPtr> &projects,
                                                          const QString &preferenceKey)
{
    displayHotkeyConflicts(constructConflictingHotkeyMapForProject(project, projects), preferenceKey);
}

void HotkeyActionManager::displayHotkeyConflictsForHotkey(NWHotkeyAction *binding,
                                                          const QList<NWProjectSharedPtr> &projects,
                                                          const QString &preferenceKey)
{
    displaySingleHotkeyConflict(binding, constructConflictingHotkeyMapForHotkey(binding, projects), preferenceKey);
}
