#pragma once
// Path pieces as the player manager's paths come: '/' or '\' between folders,
// possibly behind a drive prefix ("C:"). Only the splitting knows about '\'
// and drives; paths handed to the system are used as they are.

#include <string_view>

namespace kesta::audio {

// A path cut the way the Windows run-time library cuts it. The four pieces,
// in order, make up the whole path.
struct PathParts {
    std::string_view drive;      // "C:" or empty
    std::string_view folder;     // up to and with the last separator, or empty
    std::string_view base_name;  // what follows, up to the last dot
    std::string_view extension;  // from the last dot of the name on, or empty
};

PathParts split_path(std::string_view path);

// The file name with its extension: everything after the drive and folder.
std::string_view file_name_of(std::string_view path);

}  // namespace kesta::audio
