#pragma once
// Names for the cases of parametrised tests, made from a case's own words.
// GoogleTest takes letters, digits and underscores only: every run of other
// characters becomes one underscore.

#include <string>
#include <string_view>

namespace testing_support {

inline std::string test_name(std::string_view words) {
    std::string name;
    bool gap = false;
    for (const char c : words) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!kept) {
            gap = true;
            continue;
        }
        if (gap && !name.empty()) name += '_';
        name += c;
        gap = false;
    }
    return name.empty() ? "unnamed" : name;
}

}  // namespace testing_support
