#include "settings/settings_location.h"

namespace platform::settings {
namespace {

// Set and not empty.
const char* set_value(const Environment& environment, const char* name) {
    const char* value = environment(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

SettingsLocation locate_settings(const Environment& environment, const char* variable, const char* file_name) {
    if (const char* path = set_value(environment, variable)) return {path, true};
    // XDG paths must be absolute; a relative one is ignored.
    if (const char* config = set_value(environment, "XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        return {std::string(config) + "/kesta/" + file_name};
    }
    if (const char* home = set_value(environment, "HOME")) return {std::string(home) + "/.config/kesta/" + file_name};
    return {};
}

}  // namespace platform::settings
