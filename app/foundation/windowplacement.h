#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// The frame of a window moved, and first shrunk where it is larger, into
// `area`; nothing changes for a frame that lies inside.
QRect frameWithinArea(const QRect &frame, const QRect &area);

// Keeps a top-level window within the available geometry of its screen
// (the work area, without panels): each time it is shown its size is
// limited to the screen's, its minimum size too, and where the window
// manager placed it its frame is moved inside (a place the program chose
// stays; Qt puts restored geometries on a screen). Every window that
// restores or picks its own geometry installs it once.
void keepWithinScreen(QWidget *window);
