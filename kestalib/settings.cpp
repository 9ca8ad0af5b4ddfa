/*
 * Builds the connection settings in layers, each written over the one before: the defaults, then
 * the file's keys, then the environment. load_settings() locates the file and hands its own
 * settings object to read_settings_file(), which fills it in place. A malformed file ends the load
 * before the environment is looked at, so variables cannot make up for it.
 */
#include "settings.h"

#include "debug_note.h"
#include "settings/ini_section.h"
#include "settings/settings_location.h"

namespace kestalib {

namespace {

// Notes name the file, the line and the key, never a value: a value may be
// the password. False when the file is malformed.
bool read_settings_file(const platform::settings::SettingsLocation& file, ConnectionSettings& settings) {
    using platform::settings::SectionRead;
    const SectionRead read = platform::settings::read_section(file.path, "connection");
    switch (read.outcome) {
        case SectionRead::Outcome::cannot_open:
            // Failing to open the file does not stop the load: the settings stay untouched, and
            // only a file with `named` set earns a note.
            if (file.named) debug_note("settings file " + file.path + " cannot be read; using the defaults");
            return true;
        case SectionRead::Outcome::malformed:
            debug_note("settings file " + file.path + " line " + std::to_string(read.bad_line) +
                       " is not a setting; not connecting");
            return false;
        case SectionRead::Outcome::read:
            break;
    }
    for (const auto& [key, value] : read.values) {
        if (key == "dsn") {
            settings.data_source = value;
        } else if (key == "user") {
            settings.user = value;
        } else if (key == "password") {
            settings.password = value;
        } else {
            // Unlike a malformed line, an unknown key costs only a note, and the other keys still
            // take effect.
            debug_note("settings file " + file.path + ": unknown key " + key + " in [connection] ignored");
        }
    }
    return true;
}

}  // namespace

std::optional<ConnectionSettings> load_settings(const Environment& environment) {
    ConnectionSettings settings;
    const auto file = platform::settings::locate_settings(environment, "KESTALIB_CONFIG", "kestalib.conf");
    if (!file.path.empty() && !read_settings_file(file, settings)) return std::nullopt;
    // An empty variable still counts: KESTALIB_PASSWORD= asks for no password.
    if (const char* value = environment("KESTALIB_DSN")) settings.data_source = value;
    if (const char* value = environment("KESTALIB_USER")) settings.user = value;
    if (const char* value = environment("KESTALIB_PASSWORD")) settings.password = value;
    return settings;
}

}  // namespace kestalib
