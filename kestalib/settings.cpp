#include "settings.h"

#include "debug_note.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <string_view>

namespace kestalib {

namespace {

std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool same_word(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

const char* set_value(const Environment& environment, const char* name) {
    const char* value = environment(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

struct SettingsFile {
    std::string path;
    bool named = false;  // given by KESTALIB_CONFIG rather than found by default
};

std::optional<SettingsFile> settings_file(const Environment& environment) {
    if (const char* path = set_value(environment, "KESTALIB_CONFIG")) return SettingsFile{path, true};
    if (const char* config = set_value(environment, "XDG_CONFIG_HOME"); config != nullptr && *config == '/')
        return SettingsFile{std::string(config) + "/kesta/kestalib.conf"};
    if (const char* home = set_value(environment, "HOME"))
        return SettingsFile{std::string(home) + "/.config/kesta/kestalib.conf"};
    return std::nullopt;
}

// Notes name the file, the line and the key, never a value: a value may be
// the password.
void read_settings_file(const SettingsFile& file, ConnectionSettings& settings) {
    std::ifstream in(file.path);
    if (!in) {
        if (file.named) debug_note("settings file " + file.path + " cannot be read; using the defaults");
        return;
    }
    bool in_connection = false;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string_view text = trim(line);
        if (text.empty() || text.front() == '#' || text.front() == ';') continue;
        const std::string where = file.path + " line " + std::to_string(number);
        if (text.front() == '[') {
            if (text.back() != ']') {
                debug_note(where + " ignored: a section name needs a closing ']'");
                in_connection = false;
                continue;
            }
            in_connection = same_word(trim(text.substr(1, text.size() - 2)), "connection");
            continue;
        }
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            debug_note(where + " ignored: expected key = value");
            continue;
        }
        if (!in_connection) continue;
        const std::string_view key = trim(text.substr(0, equals));
        const std::string value(trim(text.substr(equals + 1)));
        if (same_word(key, "dsn")) {
            settings.data_source = value;
        } else if (same_word(key, "user")) {
            settings.user = value;
        } else if (same_word(key, "password")) {
            settings.password = value;
        } else {
            debug_note(where + " ignored: unknown key " + std::string(key));
        }
    }
}

}  // namespace

ConnectionSettings load_settings(const Environment& environment) {
    ConnectionSettings settings;
    if (const auto file = settings_file(environment)) read_settings_file(*file, settings);
    // An empty variable still counts: KESTALIB_PASSWORD= asks for no password.
    if (const char* value = environment("KESTALIB_DSN")) settings.data_source = value;
    if (const char* value = environment("KESTALIB_USER")) settings.user = value;
    if (const char* value = environment("KESTALIB_PASSWORD")) settings.password = value;
    return settings;
}

}  // namespace kestalib
