#pragma once
// The library's string tables, by text number, in its two languages.

#include <string_view>

namespace kesta::resources {

enum class Language { english, korean };

// The text with this number, or an empty view when the table has none.
std::string_view string_table(Language language, int text_number);

}  // namespace kesta::resources
