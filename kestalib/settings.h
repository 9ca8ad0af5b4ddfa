// The connection settings: data source, user and password. Each comes from
// the environment (KESTALIB_DSN, KESTALIB_USER, KESTALIB_PASSWORD), else from
// the settings file, else the shipped default.
//
// The settings file is $KESTALIB_CONFIG, else
// $XDG_CONFIG_HOME/kesta/kestalib.conf (XDG_CONFIG_HOME defaulting to
// $HOME/.config), INI style. A file with a line that is not a setting is
// trusted for none of its values, and the defaults do not stand in for it:
// no settings at all, so that the library does not connect to a data source
// or as a user the file did not mean.
//
//     [connection]
//     dsn = Kesta
//     user = admin
//     password = secret
#pragma once

#include "settings/settings_location.h"

#include <optional>
#include <string>

namespace kestalib {

struct ConnectionSettings {
    std::string data_source = "Kesta";
    std::string user = "admin";
    std::string password;
};

using platform::settings::Environment;

// Nothing when the settings file is malformed.
std::optional<ConnectionSettings> load_settings(const Environment& environment);

}  // namespace kestalib
