#pragma once

// What the UI-element editors share while the user points at something on
// screen: the keystrokes that accept, cancel and walk the element hierarchy
// (read from the preferences at every use), and the information window that
// tells the user about them.

#include <QPointer>
#include <QSet>
#include <QString>

class QWidget;

namespace PickingKeystrokes {

QString accept();
QString cancel();
QString moveUp();
QString moveDown();
// Accepts as well: an open menu of another application holds the keyboard
// and takes the keys that the picker takes, so the accept key would choose
// the item pointed at. A menu does nothing on this one: F8, or where F8
// cancels or moves, the next of F9, F7 and F6 that does neither.
QString menuAccept();
// Whether the keystroke accepts: the accept key or the menu's.
bool accepts(const QString &keystroke);
QSet<QString> acceptAndCancel();
QSet<QString> acceptCancelAndMove();
// "{ACCEPT}", "{MENUACCEPT}" and "{CANCEL}" replaced by the current
// keystrokes as shown.
QString substituted(QString instructions);

// Replaces the window held in `window` by a new one over `owner` showing
// the text as it stands.
void showInfoWindow(QPointer<QWidget> &window, const QString &text, QWidget *owner);
// Hides the window and deletes it later.
void dismissInfoWindow(QPointer<QWidget> &window);

} // namespace PickingKeystrokes
