#pragma once

#include "nwhotkeyaction.h"
#include "nwprojectentity.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

// One keystroke text's registered bindings; the receiver of its hot key,
// which picks the one binding to run.
class HotkeyActionSet : public QObject
{
    Q_OBJECT
public:
    HotkeyActionSet(const QString &keystroke, QObject *parent);
    ~HotkeyActionSet() override;

    QString keystroke() const { return text; }
    // Whether its key is held system-wide.
    bool isHeld() const { return held; }
    QSet<NWHotkeyAction *> bindings;

    // The last step of the dispatch: application-specific bindings before
    // system-wide ones; two or more left run nothing and warn.
    static void handleExecutingHotkeyList(const QList<NWHotkeyAction *> &bindings);

public slots:
    void onHotkeyTriggered();

private:
    QString text;
    bool held = false;
};

using HotkeyConflictMap = QMap<NWHotkeyAction::Key, QSet<NWProjectSharedPtr>>;

// Groups the registered bindings of open projects by keystroke text and
// reports bindings that several projects share. Main thread.
class HotkeyActionManager : public QObject, public NWHotkeyBindingHost
{
    Q_OBJECT
public:
    // Created on first use; installs itself as the bindings' host.
    static HotkeyActionManager *get();

    void registerForHotkeyNotifications(const QString &keystroke, NWHotkeyAction *binding) override;
    void deregisterForHotkeyNotifications(NWHotkeyAction *binding) override;
    void runMacro(NWHotkeyAction *binding) override;
    QObject *workspace() override;

    // Keystroke texts with a set now.
    QStringList keystrokes() const { return sets.keys(); }
    HotkeyActionSet *setForKeystroke(const QString &keystroke) const { return sets.value(keystroke); }

    static HotkeyConflictMap constructConflictingHotkeyMap(const QList<NWProjectSharedPtr> &projects);
    static HotkeyConflictMap constructConflictingHotkeyMapForProject(const NWProjectSharedPtr &project,
                                                                     const QList<NWProjectSharedPtr> &projects);
    static HotkeyConflictMap constructConflictingHotkeyMapForHotkey(NWHotkeyAction *binding,
                                                                    const QList<NWProjectSharedPtr> &projects);
    // The dialogs' texts (HTML, with names and keystrokes escaped).
    static QString singleHotkeyConflictText(NWHotkeyAction *binding, const HotkeyConflictMap &conflicts);
    static QString hotkeyConflictsText(const HotkeyConflictMap &conflicts);
    static void displaySingleHotkeyConflict(NWHotkeyAction *binding, const HotkeyConflictMap &conflicts,
                                            const QString &preferenceKey);
    static void displayHotkeyConflicts(const HotkeyConflictMap &conflicts, const QString &preferenceKey);
    static void displayHotkeyConflictsInProjects(const QList<NWProjectSharedPtr> &projects,
                                                 const QString &preferenceKey);
    static void displayHotkeyConflictsInProject(const NWProjectSharedPtr &project,
                                                const QList<NWProjectSharedPtr> &projects,
                                                const QString &preferenceKey);
    static void displayHotkeyConflictsForHotkey(NWHotkeyAction *binding, const QList<NWProjectSharedPtr> &projects,
                                                const QString &preferenceKey);

private:
    HotkeyActionManager() = default;

    QMap<QString, HotkeyActionSet *> sets;
};
