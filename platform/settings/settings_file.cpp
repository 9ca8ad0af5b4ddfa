/*
 * Lookups go through read_section on each call, with nothing cached, so an edit to the file shows
 * at the next read. Failures become an empty result plus a debug note.
 */
#include "settings/settings_file.h"

#include "debug/debug_sink.h"
#include "settings/ini_section.h"

namespace platform::settings {

std::string settings_path(const Environment& environment) {
    return locate_settings(environment, "KESTA_CONFIG", "kesta.conf").path;
}

std::optional<std::string> read_value(const std::string& path, const std::string& section, const std::string& name) {
    // No place for a file is an ordinary state, so it leaves no note.
    if (path.empty()) return std::nullopt;
    const SectionRead read = read_section(path, section);
    switch (read.outcome) {
        case SectionRead::Outcome::cannot_open:
            debug_note("settings file %s cannot be read", path.c_str());
            return std::nullopt;
        case SectionRead::Outcome::malformed:
            debug_note("settings file %s: line %d is not a setting", path.c_str(), read.bad_line);
            return std::nullopt;
        case SectionRead::Outcome::read:
            break;
    }
    // A missing name also gives nothing, without a note.
    return read.value(name);
}

}  // namespace platform::settings
