#pragma once
// The project's settings file, read only, in place of the registry: INI
// style, one section per key path, names compared without regard to case as
// the registry does:
//
//     [software\Orlund\Kesta]
//     PortIndex = 1
//
// The file is $KESTA_CONFIG, else $XDG_CONFIG_HOME/kesta/kesta.conf
// (XDG_CONFIG_HOME defaulting to $HOME/.config).

#include "settings/settings_location.h"

#include <optional>
#include <string>

namespace platform::settings {

// The settings file's path; empty when no variable names a place for it.
std::string settings_path(const Environment& environment);

// The value of `name` in `section` of the file, trimmed; nothing when the
// file cannot be read or parsed or has no such value.
std::optional<std::string> read_value(const std::string& path, const std::string& section, const std::string& name);

}  // namespace platform::settings
