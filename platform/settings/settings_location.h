#pragma once
// Where a settings file is: the file a variable names, else
// $XDG_CONFIG_HOME/kesta/FILE (XDG_CONFIG_HOME defaulting to $HOME/.config).

#include <functional>
#include <string>

namespace platform::settings {

// Looks up one environment variable; null when unset.
using Environment = std::function<const char*(const char* name)>;

struct SettingsLocation {
    std::string path;    // empty when no variable names a place for it
    bool named = false;  // given by the variable rather than found by default
};

SettingsLocation locate_settings(const Environment& environment, const char* variable, const char* file_name);

}  // namespace platform::settings
