#include "x11gsettings.h"

// The precompiled Qt headers define a keyword that GIO uses as a name.
#undef signals
#include <gio/gio.h>

namespace {

// The schema when it is installed and has the key (the caller unrefs it).
GSettingsSchema *schemaWithKey(const std::string &schema, const std::string &key)
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return nullptr;
    GSettingsSchema *found = g_settings_schema_source_lookup(source, schema.c_str(), TRUE);
    if (found && !g_settings_schema_has_key(found, key.c_str())) {
        g_settings_schema_unref(found);
        return nullptr;
    }
    return found;
}

} // namespace

std::optional<bool> gsettingsBoolean(const std::string &schema, const std::string &key)
{
    GSettingsSchema *found = schemaWithKey(schema, key);
    if (!found)
        return std::nullopt;
    GSettings *settings = g_settings_new_full(found, nullptr, nullptr);
    const bool value = g_settings_get_boolean(settings, key.c_str());
    g_object_unref(settings);
    g_settings_schema_unref(found);
    return value;
}

bool setGsettingsBoolean(const std::string &schema, const std::string &key, bool value)
{
    GSettingsSchema *found = schemaWithKey(schema, key);
    if (!found)
        return false;
    GSettings *settings = g_settings_new_full(found, nullptr, nullptr);
    const bool written = g_settings_set_boolean(settings, key.c_str(), value);
    g_settings_sync();
    g_object_unref(settings);
    g_settings_schema_unref(found);
    return written;
}
