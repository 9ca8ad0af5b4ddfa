#pragma once
// Path pieces as the player manager's paths come: '/' or '\' between folders,
// possibly behind a drive prefix ("C:").

#include <string_view>

namespace kesta::audio {

// The file name with its extension: everything after the last separator.
std::string_view file_name_of(std::string_view path);

}  // namespace kesta::audio
