#pragma once

#include "resources/strings.h"

#include <cstdint>
#include <string_view>

namespace kesta::errors {

// Text number of an error number; 0 for a number that is no error of ours.
int text_number(std::int32_t error);

// The user's language: Korean when LC_ALL, LC_MESSAGES or LANG (the first one
// set) names a Korean locale, English otherwise.
resources::Language user_language();

std::string_view error_text(std::int32_t error, resources::Language language);

}  // namespace kesta::errors
