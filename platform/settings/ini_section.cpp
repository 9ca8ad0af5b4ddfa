/*
 * Parsing is driven by inih, which calls take_value for each setting in the file. That callback
 * keeps the settings of the wanted section in a Collect, and read_section moves them into its
 * result only after the whole file has parsed. Lookups then scan the kept list.
 */
#include "settings/ini_section.h"

#include <ini.h>

#include <algorithm>
#include <cctype>

namespace platform::settings {
namespace {

std::string lower(std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return text;
}

// "[ Connection ]" names the section "connection".
std::string section_name(const char* written) {
    std::string name = lower(written);
    // Takes unsigned char because isspace is undefined for negative values other than EOF.
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!name.empty() && blank(static_cast<unsigned char>(name.back()))) name.pop_back();
    const auto first = std::ranges::find_if_not(name, blank);
    return name.substr(static_cast<std::size_t>(first - name.begin()));
}

struct Collect {
    std::string section;  // lower case
    std::vector<std::pair<std::string, std::string>> values;
};

int take_value(void* user, const char* section, const char* name, const char* value) {
    auto& collect = *static_cast<Collect*>(user);
    // The wanted section is lowered but not trimmed, so it must come without outer blanks. A
    // section that appears twice adds to the same list.
    if (section_name(section) == collect.section) collect.values.emplace_back(lower(name), value);
    // Nonzero tells inih that the setting was accepted; 0 would be reported as an error on that
    // line.
    return 1;
}

}  // namespace

std::optional<std::string> SectionRead::value(const std::string& name) const {
    const std::string wanted = lower(name);
    std::optional<std::string> found;
    for (const auto& [key, text] : values) {
        // No early exit: with "a=1" and later "A=2", the second overwrites the first and 2 is
        // returned.
        if (key == wanted) found = text;
    }
    return found;
}

SectionRead read_section(const std::string& path, const std::string& section) {
    SectionRead read;
    Collect collect{lower(section), {}};
    const int result = ini_parse(path.c_str(), take_value, &collect);
    // The outcome still has its initial value, cannot_open.
    if (result < 0) return read;
    if (result > 0) {
        read.outcome = SectionRead::Outcome::malformed;
        read.bad_line = result;
        return read;
    }
    read.outcome = SectionRead::Outcome::read;
    read.values = std::move(collect.values);
    return read;
}

}  // namespace platform::settings
