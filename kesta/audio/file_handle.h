#pragma once
// A FileHandle carries a descriptor plus one, so that no open file is ever the
// null handle, and the all-ones value stays free for a failed open.

#include "kesta/kesta.h"

#include <climits>
#include <cstdint>

namespace kesta::audio {

inline FileHandle handle_of(int descriptor) {
    return descriptor < 0 ? INVALID_FILE_HANDLE
                          : reinterpret_cast<FileHandle>(static_cast<std::intptr_t>(descriptor) + 1);
}

// -1 for the null handle, the invalid handle, and anything no open could
// have given.
inline int descriptor_of(FileHandle handle) {
    const std::intptr_t value = reinterpret_cast<std::intptr_t>(handle) - 1;
    return value < 0 || value > INT_MAX ? -1 : static_cast<int>(value);
}

}  // namespace kesta::audio
