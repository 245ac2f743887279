#pragma once

#include <QSet>
#include <QString>

// The keystrokes that end a capture, as the preferences name them: accept
// and cancel, and with `withHierarchyMoves` the keys that walk up and down a
// UI element's ancestry.
QSet<QString> captureKeystrokes(bool withHierarchyMoves);
