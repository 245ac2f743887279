/*
 * Keeps a registry that ties each normalised keystroke text to one global shortcut and the
 * receivers connected to it. The first registration for a text creates the shortcut, later ones
 * connect to it, and removing the last receiver deletes it. A receiver's destroyed() signal leads
 * to the same removal, with dyingReceiver telling the per-key step that the connections are
 * already gone.
 */
#include "hotkeymanager.h"

#include "mainthreadobject.h"

#include "platform.h"
#include "qxtglobalshortcut.h"
#include "uiutilities.h"

#include <QCoreApplication>
#include <QDebug>

HotkeyManager *HotkeyManager::get()
{
    static HotkeyManager *manager = movedToMainThread(new HotkeyManager);
    return manager;
}

QString HotkeyManager::normalizeHotkey(const QString &hotkey)
{
    return hotkey.toLower().trimmed();
}

int HotkeyManager::receiverCount(const QString &hotkey) const
{
    // value() gives an empty registration for an unknown text, so the count is 0 and no entry is
    // created.
    return registry.value(normalizeHotkey(hotkey)).receivers.size();
}

bool HotkeyManager::hotkeyIsAvailable(const QString &hotkey)
{
    const QString normalized = normalizeHotkey(hotkey);
    if (registry.contains(normalized))
        return true;
    return QxtGlobalShortcut::isAvailable(correctKeySequenceFromString(normalized));
}

QString HotkeyManager::unregisteredHotkeyLine(const QString &hotkey, const QString &owner)
{
    const QString line =
        QStringLiteral("Could not register the hot key \"%1\"").arg(singleKeystrokeTextForDisplay(hotkey));
    return owner.isEmpty() ? line : line + QLatin1Char(' ') + owner;
}

bool HotkeyManager::registerForHotkeyNotifications(const QString &hotkey, QObject *receiver, const char *slot)
{
    const QString normalized = normalizeHotkey(hotkey);
    // This inserts an empty entry for a new text, which is why the failure path below has to
    // remove it again.
    HotkeyRegistration &registration = registry[normalized];
    if (!registration.shortcut) {
        const QKeySequence sequence = correctKeySequenceFromString(normalized);
        // Here false also means that the receiver was not registered, unlike the false returned
        // for a key that could not be held.
        if (sequence.isEmpty()) {
            qWarning() << "Could not generate hotkey from:" << hotkey;
            registry.remove(normalized);
            return false;
        }
        registration.shortcut = new QxtGlobalShortcut(this);
        // The outcome is stored with the entry, so later receivers get the same answer without
        // another attempt.
        registration.held = registration.shortcut->setShortcut(sequence);
        registration.shortcut->setEnabled(true);
    }
    // Has to be read before the append, after which the answer would always be true and the
    // destruction watch would never be connected. One watch serves all of a receiver's
    // registrations.
    const bool watched = isRegistered(receiver);
    registration.receivers.append({receiver, QByteArray(slot)});
    connect(registration.shortcut, SIGNAL(activated()), receiver, slot);
    if (!watched)
        connect(receiver, SIGNAL(destroyed(QObject*)), this, SLOT(deregisterForHotkeyNotifications(QObject*)));
    return registration.held;
}

void HotkeyManager::deregisterForHotkeyNotifications(QString hotkey, QObject *receiver)
{
    hotkey = normalizeHotkey(hotkey);
    auto it = registry.find(hotkey);
    if (it == registry.end())
        return;
    QList<HotkeyReceiver> &receivers = it->receivers;
    for (int i = 0; i < receivers.size(); ++i) {
        if (receivers.at(i).receiver != receiver)
            continue;
        // A receiver being destroyed has lost its connections already.
        if (receiver != dyingReceiver)
            disconnect(it->shortcut, SIGNAL(activated()), receiver, receivers.at(i).slot.constData());
        receivers.removeAt(i);
        break;
    }
    // The shortcut goes first, while the iterator still reaches it; after erase() neither the
    // iterator nor the receivers reference may be used.
    if (receivers.isEmpty()) {
        delete it->shortcut;
        registry.erase(it);
    }
    // The destruction watch goes with the receiver's last registration.
    if (receiver != dyingReceiver && !isRegistered(receiver))
        disconnect(receiver, SIGNAL(destroyed(QObject*)), this, SLOT(deregisterForHotkeyNotifications(QObject*)));
}

bool HotkeyManager::isRegistered(QObject *receiver) const
{
    for (const HotkeyRegistration &registration : registry)
        for (const HotkeyReceiver &entry : registration.receivers)
            if (entry.receiver == receiver)
                return true;
    return false;
}

void HotkeyManager::deregisterForHotkeyNotifications(QObject *receiver)
{
    // True when the call comes from the receiver's destroyed() signal and not directly; the
    // pointer then serves for comparison only.
    if (sender() == receiver)
        dyingReceiver = receiver;
    // A copy of the keys, since the other overload erases entries that run empty.
    const QStringList keys = registry.keys();
    for (const QString &key : keys)
        deregisterForHotkeyNotifications(key, receiver);
    // Cleared so that a later object at the same address is not taken for a dying one.
    dyingReceiver = nullptr;
}
