#include "settings/settings_file.h"

#include "debug/debug_sink.h"

#include <ini.h>

#include <algorithm>
#include <cctype>

namespace platform::settings {
namespace {

bool same_name(const std::string& a, const char* b) {
    const std::string other(b);
    return std::ranges::equal(a, other, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

struct Lookup {
    const std::string& section;
    const std::string& name;
    std::optional<std::string> value;
};

int take_value(void* user, const char* section, const char* name, const char* value) {
    auto& lookup = *static_cast<Lookup*>(user);
    if (same_name(lookup.section, section) && same_name(lookup.name, name)) lookup.value = value;
    return 1;
}

const char* set_value(const Environment& environment, const char* name) {
    const char* value = environment(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::string settings_path(const Environment& environment) {
    if (const char* path = set_value(environment, "KESTA_CONFIG")) return path;
    if (const char* config = set_value(environment, "XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        return std::string(config) + "/kesta/kesta.conf";
    }
    if (const char* home = set_value(environment, "HOME")) return std::string(home) + "/.config/kesta/kesta.conf";
    return {};
}

std::optional<std::string> read_value(const std::string& path, const std::string& section, const std::string& name) {
    if (path.empty()) return std::nullopt;
    Lookup lookup{section, name, std::nullopt};
    const int result = ini_parse(path.c_str(), take_value, &lookup);
    if (result < 0) {
        debug_note("settings file %s cannot be read", path.c_str());
        return std::nullopt;
    }
    if (result > 0) {
        // A file that does not parse is not trusted for any of its values.
        debug_note("settings file %s: line %d is not a setting", path.c_str(), result);
        return std::nullopt;
    }
    return lookup.value;
}

}  // namespace platform::settings
