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
    // A key without a key code here (Print, Pause...), by its name; empty
    // when it has none.
    void unrecordableKeyEvent(const QString &keyName);
};

// Starts the event-filtering thread once; false when its taps could not be
// made or it is already running.
bool initializeEventFiltering();
bool osxInitializeEventFiltering();
// `slot` is a slot signature text such as "1receiveKeystroke(long,Qt::KeyboardModifiers)";
// an empty set takes every keystroke. A receiver of every keystroke that has
// a slot "unrecordableKeyPressed(QString)" is also told of each key pressed
// that no keystroke can hold, by the key's name.
void beginInterceptingKeystrokes(QObject *receiver, const char *slot, const QSet<QString> &keystrokes);
void endInterceptingKeystrokes();
void osxBeginInterceptingKeystrokes(QObject *receiver, const char *slot, const QSet<QString> &keystrokes);
void osxEndInterceptingKeystrokes();
bool keystrokeInterceptionIsActive();
// The receiver of the interception running now; null when none runs.
const QObject *keystrokeInterceptionReceiver();
// Whether the event-filtering thread runs with both its taps.
bool eventFilteringIsRunning();
