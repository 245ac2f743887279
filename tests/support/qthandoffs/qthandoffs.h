#pragma once

// Under ThreadSanitizer, states the order in which Qt hands signals and
// events between threads; without it, does nothing. Called once before the
// application object is made; a program that links this folder's object
// library also gets it at start-up.
void stateQtHandOffs();
