#pragma once

// Starting the program at login: a freedesktop autostart entry
// ("$XDG_CONFIG_HOME/autostart/quintaro.desktop").
bool currentApplicationIsLoginItem();
// False when the entry cannot be written or removed.
bool setCurrentApplicationStartAtLogin(bool startAtLogin);
