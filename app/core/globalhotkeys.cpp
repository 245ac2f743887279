#include "globalhotkeys.h"

#include "hotkeymanager.h"
#include "uiutilities.h"

#include <QObject>

#include <utility>

namespace {

// Runs one callback when HotkeyManager reports its key; a child of the
// receiver, so it goes (and leaves the key) with it.
class HotkeyRelay : public QObject
{
    Q_OBJECT
public:
    HotkeyRelay(std::function<void()> callback, QObject *receiver)
        : QObject(receiver)
        , callback(std::move(callback))
    {
    }

public slots:
    void fire()
    {
        if (callback)
            callback();
    }

private:
    std::function<void()> callback;
};

} // namespace

HotkeyManagerHotkeys::~HotkeyManagerHotkeys()
{
    for (const QPointer<QObject> &relay : qAsConst(relays))
        delete relay.data();
}

bool HotkeyManagerHotkeys::registerHotkey(const QString &text, QObject *receiver,
                                          const std::function<void()> &callback)
{
    deregisterHotkey(text, receiver);
    const QString key = HotkeyManager::normalizeHotkey(text);
    HotkeyManager *manager = HotkeyManager::get();
    // Refused: a text without a key, and a key another program holds (it
    // would be registered without ever firing).
    if (correctKeySequenceFromString(key).isEmpty() || !manager->hotkeyIsAvailable(key))
        return false;
    auto *relay = new HotkeyRelay(callback, receiver);
    manager->registerForHotkeyNotifications(key, relay, "1fire()");
    if (!manager->registeredHotkeys().contains(key)) {
        delete relay;
        return false;
    }
    relays.insert(qMakePair(key, receiver), relay);
    return true;
}

void HotkeyManagerHotkeys::deregisterHotkey(const QString &text, QObject *receiver)
{
    const QString key = HotkeyManager::normalizeHotkey(text);
    const QPointer<QObject> relay = relays.take(qMakePair(key, receiver));
    if (!relay)
        return;
    HotkeyManager::get()->deregisterForHotkeyNotifications(key, relay);
    delete relay.data();
}

#include "globalhotkeys.moc"
