#pragma once

// The identity of the graphical framework program these tests run as, and
// the about information and hooks it supplies.

#include "kvfhooks.h"
#include "kvfwindowedtest.h"

#include <vector>

// What KVFLoggedIn, the login-screen hook and the notification hook saw.
struct ShellHookLog
{
    int loggedIn = 0;
    std::vector<QString> loggedInArgs;
    QList<bool> loginScreenShown;
    int notifications = 0;
};
extern ShellHookLog theHookLog;
extern std::vector<QString> theAboutInfo;

// Restores the shell's registries and login state of a fresh process.
void resetShellState();
