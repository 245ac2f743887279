#pragma once

// Keystroke interception: while a receiver wants them, chosen keystrokes (or
// all) are taken from the system-wide stream before any application sees
// them and delivered to the receiver's slot in its own thread.

#include <QObject>
#include <QSet>
#include <QString>

class EventFilteringProxy : public QObject
{
    Q_OBJECT
signals:
    void keystrokeEvent(long keycode, Qt::KeyboardModifiers modifiers);
    void modifierEvent(Qt::KeyboardModifiers modifiers);
};

// Starts the event-filtering thread once; false when its taps could not be
// made or it is already running.
bool initializeEventFiltering();
bool osxInitializeEventFiltering();
// `slot` is a slot signature text such as "1receiveKeystroke(long,Qt::KeyboardModifiers)";
// an empty set takes every keystroke.
void beginInterceptingKeystrokes(QObject *receiver, const char *slot, const QSet<QString> &keystrokes);
void endInterceptingKeystrokes();
void osxBeginInterceptingKeystrokes(QObject *receiver, const char *slot, const QSet<QString> &keystrokes);
void osxEndInterceptingKeystrokes();
bool keystrokeInterceptionIsActive();
// The receiver of the interception running now; null when none runs.
const QObject *keystrokeInterceptionReceiver();
// Whether the event-filtering thread runs with both its taps.
bool eventFilteringIsRunning();
