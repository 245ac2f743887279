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
QSet<QString> acceptAndCancel();
QSet<QString> acceptCancelAndMove();
// "{ACCEPT}" and "{CANCEL}" replaced by the current keystrokes as shown.
QString substituted(QString instructions);

// Replaces the window held in `window` by a new one over `owner` showing
// the text as it stands.
void showInfoWindow(QPointer<QWidget> &window, const QString &text, QWidget *owner);
// Hides the window and deletes it later.
void dismissInfoWindow(QPointer<QWidget> &window);

} // namespace PickingKeystrokes
