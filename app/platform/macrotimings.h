#pragma once

// The time constants of running macros, in milliseconds. Tests shorten them;
// the program keeps the defaults.
struct MacroTimings
{
    // The run loop.
    int escapePollInterval = 50;
    int retryInterval = 100;
    int failureTimeout = 2000;
    // The main thread's bounded waits for the action thread.
    int cancelWait = 1000;
    int threadStopWait = 1000;
    // How long a started program may take to be running.
    int processStartWait = 5000;
    // How long the desktop's opener may run only its own helpers, neither
    // ending nor starting the program that opens a file or address, before
    // the opening fails: without a known desktop a busy machine takes some
    // twenty seconds to find that nothing opens it.
    int openerLimit = 60000;
    // Lookups handed to the main thread.
    int uiElementTaskTimeout = 15000;
    int windowScreenRectTimeout = 100;
    // The pause after each posted mouse event.
    int mouseEventPause = 12;
    // How long a window manager may hold a posted click back before it
    // passes it on to the window.
    int mouseButtonsTakenWait = 5000;
    // Focusing another application's window: rounds and the time between them.
    int focusWindowRounds = 100;
    int focusWindowRoundInterval = 20;
};

// The timings in force; safe on any thread.
MacroTimings macroTimings();
// Replaces them; call while no macro runs.
void setMacroTimings(const MacroTimings &timings);
