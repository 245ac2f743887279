#pragma once

#include <QMap>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>

class QObject;

// The system-wide hot keys as the application core uses them: one callback
// per key text and receiver. The program installs the implementation at
// start-up; this base takes every key text and never fires.
class GlobalHotkeys
{
public:
    virtual ~GlobalHotkeys() = default;

    // The installed implementation, else the base.
    static GlobalHotkeys *get();
    // Installs `hotkeys` (not owned); null restores the base.
    static void install(GlobalHotkeys *hotkeys);

    // Runs `callback` whenever the keystroke `text` is pressed; false when
    // the text gives no key sequence or the key cannot be had.
    virtual bool registerHotkey(const QString &text, QObject *receiver, const std::function<void()> &callback);
    virtual void deregisterHotkey(const QString &text, QObject *receiver);
};

// The hot keys of the running program, held by HotkeyManager. A receiver's
// keys go with it when it is destroyed. Main thread only.
class HotkeyManagerHotkeys : public GlobalHotkeys
{
public:
    ~HotkeyManagerHotkeys() override;

    bool registerHotkey(const QString &text, QObject *receiver, const std::function<void()> &callback) override;
    void deregisterHotkey(const QString &text, QObject *receiver) override;

private:
    // By normalised text and receiver: the object that HotkeyManager calls.
    QMap<QPair<QString, QObject *>, QPointer<QObject>> relays;
};
