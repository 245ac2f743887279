/*
 * Keeps a macro's ordered action list and walks it to relay option changes, rewrite stored paths
 * and find the macros it runs. setActions() makes the listed actions children of the macro and
 * connects their optionsChanged, which onOptionsChanged() passes on with the action's index.
 * Nested macros are linked by library path, not by pointer, so collectNestedMacros() resolves
 * paths in the opened project and descends depth first with a chain of callers to detect
 * recursion. The export with nested macros builds a temporary tree of copies from that result and
 * points the stored paths at the copies before saving.
 */
#include "nwmacroaction.h"

#include "applicationmanager.h"
#include "entityfiles.h"
#include "librarylookup.h"
#include "platform.h"
#include "nwactiondirectory.h"
#include "nwmetatyperegistrar.h"

#include <QChildEvent>
#include <QScopedPointer>

#include <algorithm>
#include <atomic>

template class NWMetaTypeObjectRegistrar<NWMacroAction>;
template class NWMetaTypeRegistrar<NWMacroActionList>;

NWMacroActionList::~NWMacroActionList() = default;

bool NWMacroActionList::isSequentialStructure() const
{
    return true;
}

const QString NWMacroAction::fileExtension = QStringLiteral("qnmacro");
const QString NWMacroAction::nestedMacrosFileExtension = QStringLiteral("qnmacros");

NWMacroAction::NWMacroAction(QObject *parent)
    : NWMacroAction(QString(), parent)
{
}

NWMacroAction::NWMacroAction(const QString &inName, QObject *parent)
    : NWAbstractLibraryItem(inName, parent)
{
}

NWActionList NWMacroAction::actions() const
{
    return m_actions;
}

// An action that leaves the list is disconnected but neither deleted nor given another parent
// here, so it stays a child of the macro until other code moves or deletes it. Null entries stay
// in the list and are skipped when marking, parenting and connecting.
void NWMacroAction::setActions(const NWActionList &list)
{
    // Reordering a long list would otherwise cost two connection changes per
    // action: only the actions that enter or leave the list are connected or
    // disconnected. Those before and after the changed stretch stay; within
    // it, marks fresh for this call tell the actions of the old stretch only,
    // of both and of the new one only.
    const NWActionList oldList = m_actions;
    int first = 0;
    const int common = qMin(oldList.size(), list.size());
    while (first < common && oldList.at(first) == list.at(first))
        ++first;
    int oldEnd = oldList.size();
    int newEnd = list.size();
    // The tail scan stops at `first`, so no entry counts as both head and tail: from [A, A] to
    // [A], the changed stretch is the second A alone.
    while (oldEnd > first && newEnd > first && oldList.at(oldEnd - 1) == list.at(newEnd - 1)) {
        --oldEnd;
        --newEnd;
    }
    static std::atomic<quint64> lastMark{0};
    // Three consecutive marks per call: the first call uses 1, 2 and 3, the next 4, 5 and 6. Marks
    // left on actions by earlier calls are thus smaller than onlyOld and need no clearing. The
    // counter is shared by all macros because an action can move from one to another.
    const quint64 onlyOld = lastMark.fetch_add(3) + 1;
    const quint64 both = onlyOld + 1;
    const quint64 onlyNew = onlyOld + 2;
    bool repeated = false;
    for (int i = first; i < oldEnd; ++i) {
        if (NWAction *action = oldList.at(i)) {
            repeated = repeated || action->m_listMark == onlyOld;
            action->m_listMark = onlyOld;
        }
    }
    bool entering = false;
    for (int i = first; i < newEnd; ++i) {
        if (NWAction *action = list.at(i)) {
            // From [A, B, C] to [A, C, D] the stretches are [B, C] and [C, D]: C turns from
            // onlyOld to both, D gets onlyNew and B keeps onlyOld. Meeting both or onlyNew again
            // means that the new stretch lists the action twice.
            const quint64 mark = action->m_listMark;
            repeated = repeated || mark == both || mark == onlyNew;
            action->m_listMark = mark == onlyOld || mark == both ? both : onlyNew;
            entering = entering || action->m_listMark == onlyNew;
        }
    }
    // Without repeats, stretches of one length whose new actions are all old
    // ones hold the same actions.
    const bool membershipChanges = entering || oldEnd != newEnd;

    // Stored before the parenting and the signal, so that code reacting to either reads the new
    // list.
    m_actions = list;
    // The listed actions were all made children, and stay so unless a child
    // has left since; an action both outside the stretch and in it is
    // listed twice, which matters only when actions enter or leave.
    if (m_childMayHaveLeft || membershipChanges) {
        for (int i = 0; i < list.size(); ++i) {
            NWAction *action = list.at(i);
            if (!action)
                continue;
            // From [A, A] to [A], the A that stays lies outside the stretch but carries the mark
            // of the removed one. Without this test the disconnect below would also cut the
            // connection of the entry that stays.
            if (i < first || i >= newEnd)
                repeated = repeated || action->m_listMark >= onlyOld;
            if (action->parent() != this)
                action->setParent(this);
        }
    }
    m_childMayHaveLeft = false;

    if (repeated) {
        // An action listed twice is connected once per entry.
        for (NWAction *action : oldList) {
            // Disconnecting by signal and slot drops all connections of the pair at once, so a
            // single entry of a repeated action cannot be undone; the whole list is connected
            // afresh instead.
            if (action)
                disconnectAction(action);
        }
        for (NWAction *action : list) {
            if (action)
                connectAction(action);
        }
    } else if (membershipChanges) {
        for (int i = first; i < oldEnd; ++i) {
            NWAction *action = oldList.at(i);
            if (action && action->m_listMark == onlyOld)
                disconnectAction(action);
        }
        for (int i = first; i < newEnd; ++i) {
            NWAction *action = list.at(i);
            if (action && action->m_listMark == onlyNew)
                connectAction(action);
        }
    }
    emit actionsChanged();
}

// ChildRemoved comes when a child is deleted or reparented. The child is not examined, since it
// may already be partly destroyed; one that is not an action merely costs a parent check in the
// next setActions().
void NWMacroAction::childEvent(QChildEvent *event)
{
    if (event->type() == QEvent::ChildRemoved)
        m_childMayHaveLeft = true;
    NWAbstractLibraryItem::childEvent(event);
}

void NWMacroAction::connectAction(NWAction *action)
{
    connect(action, &NWAction::optionsChanged, this, &NWMacroAction::onOptionsChanged);
}

void NWMacroAction::disconnectAction(NWAction *action)
{
    disconnect(action, &NWAction::optionsChanged, this, &NWMacroAction::onOptionsChanged);
}

QString NWMacroAction::info() const
{
    return m_info;
}

void NWMacroAction::setInfo(const QString &newInfo)
{
    nwSetPropertyAndNotify(this, m_info, newInfo, &NWMacroAction::infoChanged,
                           &NWMacroAction::infoChangedToValue);
}

// sender() is set only while a signal is being delivered, so this has to be reached through
// connectAction(). For an action listed twice the index is that of its first entry.
void NWMacroAction::onOptionsChanged()
{
    emit optionsChanged(m_actions.indexOf(qobject_cast<NWAction *>(sender())));
}

QString NWMacroAction::fileName() const
{
    return fileNameWithExtension(::sanitizeFileName(name()), fileExtension);
}

bool NWMacroAction::isNoAction() const
{
    return actions().isEmpty();
}

QString NWMacroAction::description() const
{
    const QString text = info();
    return text.isEmpty() ? tr("Macro \"%1\"").arg(name()) : text;
}

// An empty list counts as repeatable, while the two nested-macro queries below answer false for
// it. Null entries do not affect the result of the three.
bool NWMacroAction::actionsCanBeRepeated() const
{
    return std::all_of(m_actions.cbegin(), m_actions.cend(),
                       [](const NWAction *action) { return !action || action->actionCanBeRepeated(); });
}

bool NWMacroAction::hasNestedMacros() const
{
    return std::any_of(m_actions.cbegin(), m_actions.cend(),
                       [](const NWAction *action) { return action && action->isNestedMacro(); });
}

bool NWMacroAction::hasNonBuiltInNestedMacros() const
{
    return std::any_of(m_actions.cbegin(), m_actions.cend(),
                       [](const NWAction *action) { return action && action->isNonBuiltInNestedMacro(); });
}

// Goes through the virtual actions(), not m_actions, so that an override can supply the list. The
// loop runs over a returned copy, which later changes to the macro's list do not disturb.
void NWMacroAction::updateNestedMacroActionPath(const QStringList &oldPath, const QStringList &newPath)
{
    for (NWAction *action : actions()) {
        if (action)
            action->updateNestedMacroActionPath(oldPath, newPath);
    }
}

void NWMacroAction::updateMenuName(const QString &oldName, const QString &newName)
{
    for (NWAction *action : actions()) {
        if (action)
            action->updateMenuName(oldName, newName);
    }
}

// Looks one level deep and compares library paths, so another object with the same path matches
// too. Built-in macros count here, unlike in the recursive search below.
bool NWMacroAction::containsNestedMacro(const NWMacroAction *macro) const
{
    if (!macro)
        return false;
    const QStringList path = macro->fullPath();
    for (const NWAction *action : actions()) {
        if (action && action->isNestedMacro()
            && action->options()->getOption(QStringLiteral("macroActionPath")).toStringList() == path)
            return true;
    }
    return false;
}

bool NWMacroAction::containsAnyNestedMacro(const QSet<NWMacroAction *> &macros) const
{
    return std::any_of(macros.cbegin(), macros.cend(),
                       [this](const NWMacroAction *macro) { return containsNestedMacro(macro); });
}

// The macro's own path starts the chain, so that a nested macro running this one is reported as
// recursion. If A runs B then C, and both run D, the list receives B, D, C.
NestedMacroSearchResult NWMacroAction::recursivelyGetNonBuiltInNestedMacros(NWMacroActionList &list) const
{
    QList<QStringList> callers;
    const QStringList ownPath = fullPath();
    if (!ownPath.isEmpty())
        callers.append(ownPath);
    QSet<QStringList> collected;
    return collectNestedMacros(list, callers, collected);
}

NestedMacroSearchResult NWMacroAction::collectNestedMacros(NWMacroActionList &list, QList<QStringList> &callers,
                                                           QSet<QStringList> &collected) const
{
    for (NWAction *action : actions()) {
        if (!action || !action->isNonBuiltInNestedMacro())
            continue;
        const QStringList path = action->options()->getOption(QStringLiteral("macroActionPath")).toStringList();
        NWMacroAction *self = const_cast<NWMacroAction *>(this);
        // Has to come before the test of `collected`: nested macros on the chain are in that set
        // as well, so with A running B, B running C and C running B, the other order would skip B
        // and miss the recursion.
        if (callers.contains(path))
            return {NestedMacroSearchResult::kNestedMacroRecursion, self, action};
        if (collected.contains(path))
            continue;
        NWMacroAction *nested = macroActionAtPath(path, openedProject(), true);
        if (!nested)
            return {NestedMacroSearchResult::kNestedMacroNotFound, self, action};
        collected.insert(path);
        list.append(nested);
        callers.append(path);
        const NestedMacroSearchResult result = nested->collectNestedMacros(list, callers, collected);
        // Popped before the status is looked at, so the chain is back to this level on failure
        // too. The list then keeps what was gathered up to that point.
        callers.removeLast();
        if (result.status != NestedMacroSearchResult::kNestedMacrosOk)
            return result;
    }
    return {};
}

NWDataError NWMacroAction::exportMacroAction(const QString &path)
{
    const NWDataError result = saveObjectToFileWithSourceHashAndChecksum(path, this);
    ApplicationManager::get()->displayGeneralFileErrorDialog(path, tr("export"), tr("macro"), result);
    return result;
}

bool NWMacroAction::exportMacroActionWithNestedMacros(const QString &path)
{
    // The folder and the copies are created as children of root, so the early return and the
    // normal end both free the temporary tree.
    QScopedPointer<NWActionDirectory> root(new NWActionDirectory(QStringLiteral("@root")));
    // Library path of each original, and its copy in the exported tree.
    QList<QPair<QStringList, NWMacroAction *>> copies;

    auto *exported = new NWMacroAction(root.data());
    duplicateQuintaroEntities(this, exported, false);
    root->addItem(exported);
    copies.append({fullPath(), exported});

    auto *nestedFolder = new NWActionDirectory(root.data());
    nestedFolder->setName(QStringLiteral("%1 Nested Macros").arg(name()));
    root->addItem(nestedFolder);

    NWMacroActionList nestedMacros;
    // Searches the original macro, whose stored paths still lead into the opened project.
    const NestedMacroSearchResult search = recursivelyGetNonBuiltInNestedMacros(nestedMacros);
    if (search.status != NestedMacroSearchResult::kNestedMacrosOk) {
        const QString text = search.status == NestedMacroSearchResult::kNestedMacroNotFound
            ? tr("An error occurred while exporting the macro.\n\nThe following nested macro was not "
                 "found:\n\n%1 (Action #%2)")
            : tr("An error occurred while exporting the macro.\n\nThe following nested macro resulted in "
                 "infinite recursion:\n\n%1 (Action #%2)");
        // Turns the index into a position counted from 1: the third action is reported as #3.
        const int position = search.macro->actions().indexOf(search.action) + 1;
        ApplicationManager::get()->displayErrorDialog(tr("Error Exporting Macro"),
                                                      text.arg(search.macro->name(), QString::number(position)),
                                                      QMessageBox::Warning);
        return false;
    }

    for (NWMacroAction *nested : qAsConst(nestedMacros)) {
        auto *copy = new NWMacroAction(root.data());
        duplicateQuintaroEntities(nested, copy, false);
        // Macros from different folders may share a name but end up in one folder here. The name
        // has to be settled before fullPath() is read for the rewriting below.
        copy->setName(nestedFolder->uniqueName(nested->name()));
        nestedFolder->addItem(copy);
        copies.append({nested->fullPath(), copy});
    }

    // Longer paths first, so that a macro's path is never rewritten through
    // a folder of the same name as a shorter exported path.
    std::stable_sort(copies.begin(), copies.end(), [](const auto &a, const auto &b) {
        return a.first.size() > b.first.size();
    });
    for (const auto &pair : qAsConst(copies))
        root->updateNestedMacroActionPath(pair.first, pair.second->fullPath());

    const NWDataError result = saveObjectToFileWithSourceHashAndChecksum(path, root.data());
    ApplicationManager::get()->displayGeneralFileErrorDialog(path, tr("export"), tr("macro"), result);
    return result == NoError;
}
