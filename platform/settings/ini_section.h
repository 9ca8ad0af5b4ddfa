#pragma once
// One section of an INI-style settings file, read with inih. Names are
// compared without regard to case, as the registry the files stand in for
// does. A file with a line that is not a setting is not trusted for any of
// its values, so callers fall back to their defaults as a whole rather than
// mixing a half-read file with them.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::settings {

struct SectionRead {
    enum class Outcome { read, cannot_open, malformed };
    Outcome outcome = Outcome::cannot_open;
    int bad_line = 0;  // the first line that is not a setting, when malformed
    // Names in lower case, values trimmed, in file order; empty unless read.
    std::vector<std::pair<std::string, std::string>> values;

    // The value of `name`, whatever its case; of repeated names the last
    // counts, as a later registry write would.
    std::optional<std::string> value(const std::string& name) const;
};

SectionRead read_section(const std::string& path, const std::string& section);

}  // namespace platform::settings
