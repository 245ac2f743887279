#pragma once

#include <QString>
#include <Qt>

// Keystroke texts: modifier words ending in "+" (matched without regard to
// case), then a key name of the current layout or a position key "[n]" with
// a native key code. A sequence is a list of blank-separated items, pause
// items ("pause=250") included.

// The key code of a position key "[n]", or -1.
int keycodeFromPositionKeyString(const QString &text);

// Parses one keystroke text; keyCode is -1 when it cannot be typed.
void keystrokeStringToKeycodeAndModifiers(int &keyCode, Qt::KeyboardModifiers &modifiers,
                                          QString keystroke);

// The text shown for a sequence: modifier words name this keyboard's keys
// (keystrokeTextForDisplay), position keys carry the layout's name of their
// key in brackets; every item is followed by a blank.
QString convertKeystrokeToDisplayKeystroke(const QString &sequence);

// The sequence for a shown text: modifier words go back to their stored form
// (keystrokeTextFromDisplay), a position key shown as "[name]" gets back the
// code of the first key of the current layout with that name; every other
// item stays as typed. A null text when a shown position key names no key of
// the layout.
QString convertDisplayKeystrokeToKeystroke(const QString &display);
