#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QxtGlobalShortcut;

// The one place where keystroke texts become system-wide hot keys: one hot
// key per normalised text, shared by every receiver registered for it, and
// released with the last of them. Main thread only.
class HotkeyManager : public QObject
{
    Q_OBJECT
public:
    static HotkeyManager *get();

    // Lower-cased and trimmed: the registry's key.
    static QString normalizeHotkey(const QString &hotkey);
    // Whether this application can use the hotkey system-wide: one of its
    // own is; another is probed with a grab given back at once, silently.
    bool hotkeyIsAvailable(const QString &hotkey);
    // `slot` is a slot signature text such as "1toggle()". True when the
    // key is held system-wide; otherwise the receiver is registered all the
    // same (it hears nothing), and the caller tells the user with
    // `unregisteredHotkeyLine`.
    bool registerForHotkeyNotifications(const QString &hotkey, QObject *receiver, const char *slot);
    // "Could not register the hot key "Ctrl+Super+M"", the key as the
    // editors show it, followed by `owner` where given ("of the menu …").
    static QString unregisteredHotkeyLine(const QString &hotkey, const QString &owner = QString());
    void deregisterForHotkeyNotifications(QString hotkey, QObject *receiver);

    // The normalised texts registered now, and their receivers.
    QStringList registeredHotkeys() const { return registry.keys(); }
    int receiverCount(const QString &hotkey) const;

public slots:
    void deregisterForHotkeyNotifications(QObject *receiver);

private:
    HotkeyManager() = default;
    bool isRegistered(QObject *receiver) const;

    struct HotkeyReceiver
    {
        QObject *receiver = nullptr;
        QByteArray slot;
    };
    struct HotkeyRegistration
    {
        QxtGlobalShortcut *shortcut = nullptr;
        bool held = false;
        QList<HotkeyReceiver> receivers;
    };
    QMap<QString, HotkeyRegistration> registry;
    QObject *dyingReceiver = nullptr;
};
