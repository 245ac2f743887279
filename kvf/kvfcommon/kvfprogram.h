#pragma once

// Set while the program listens as a server; errors are then logged as made.
extern bool gIsServer;
