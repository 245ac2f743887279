#pragma once

// The X server that the program shows on can go away under it (a logout
// that ends the server, the server's crash). Nothing of the program can
// show any more, so the process ends: from its main thread, between two of
// its steps (never while it writes a file), with one line on standard error
// and in the system log, and exit status 1, as endProcessQuickly() ends it.

#include <QByteArray>

// Any thread: the display named so is gone. The main thread ends the
// process when it next turns its event loop.
void reportDisplayLost(const QByteArray &display);
bool displayLost();
// Main thread: ends the process when the display is gone; returns otherwise.
void endIfDisplayLost();
