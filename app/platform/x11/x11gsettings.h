#pragma once

// A boolean of the desktop's settings (GSettings, as GNOME keeps them),
// through GIO. Kept apart from Qt's headers, whose keywords GIO's clash
// with. Main thread.

#include <optional>
#include <string>

// The value, or nullopt when no installed schema has the key.
std::optional<bool> gsettingsBoolean(const std::string &schema, const std::string &key);
// False when the key is missing or cannot be written.
bool setGsettingsBoolean(const std::string &schema, const std::string &key, bool value);
