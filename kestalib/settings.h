// The connection settings: data source, user and password. Each comes from
// the environment (KESTALIB_DSN, KESTALIB_USER, KESTALIB_PASSWORD), else from
// the settings file, else the shipped default.
//
// The settings file is $KESTALIB_CONFIG, else
// $XDG_CONFIG_HOME/kesta/kestalib.conf (XDG_CONFIG_HOME defaulting to
// $HOME/.config), INI style (a file with a line that is not a setting is
// ignored as a whole):
//
//     [connection]
//     dsn = Kesta
//     user = admin
//     password = secret
#pragma once

#include "settings/settings_location.h"

#include <string>

namespace kestalib {

struct ConnectionSettings {
    std::string data_source = "Kesta";
    std::string user = "admin";
    std::string password;
};

using platform::settings::Environment;

ConnectionSettings load_settings(const Environment& environment);

}  // namespace kestalib
